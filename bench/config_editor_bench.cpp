// The configuration editor: how long its open sequence (every query) and a
// full apply (every write, each with its query) take against the time
// their characters need on the wire, 10 bits each.
//
//   bench_config_editor                    simulator at firmware 1.54, paced at 38400 bit/s
//   bench_config_editor --port PATH        opens the editor on a real amplifier on a serial
//   bench_config_editor --tcp HOST:PORT    port or on the network and prints every setting it
//                                          read, one name=value a line; nothing is written
//   bench_config_editor --ok [target]      opens the editor, moves the focus through every field
//                                          with Return and Tab, presses OK and prints every write
//                                          sent, then "result ok writes N" (0 expected: nothing
//                                          was edited); without a target against the simulator
//                                          holding values the editor would not produce itself
//   bench_config_editor --round-trip [target]
//                                          types a value a user would into every setting the
//                                          editor writes and applies it, opens the editor again
//                                          and compares what it reads, then types back the values
//                                          first read and checks them too; prints each setting
//                                          as written and as read, then "result ok written N" or
//                                          "result failed" and the settings that did not read
//                                          back. Before it writes, it checks that every value
//                                          read can be typed back and leaves out one that
//                                          cannot ("gw: held empty: not written"); a refused
//                                          restore puts the settings back one at a time; at the
//                                          end it reads every setting again and compares with
//                                          what it found ("end: ..."); "result ok" only when
//                                          equal. Without a target against the simulator, set
//                                          by --control LINE as by a line on vla2200-sim's
//                                          standard input ("setting bt 73 \xB0C\nQRV",
//                                          "setting gw \x20", "reply cp silent")

#include "ConfigBenchRig.h"

#include "ampsim/FaultControl.h"
#include "ampsim/ProtocolEngine.h"
#include "cfgedit/EditConfig.h"
#include "cfgedit/EditConfigSettings.h"
#include "cfgedit/FieldWalk.h"
#include "cfgedit/RoundTrip.h"

#include <QStringList>

#include <memory>

namespace {

using cfgedit::Setting;

using cfgedittest::ValueRead;

// A new value as edited for every setting the editor writes.
void EditEverything(EditConfig& e)
{
    e.m_currentAntEnablePending = QStringLiteral("00000000000");
    e.m_currentAntPreferredPending = QStringLiteral("11111111111");
    e.m_currentHiSwrRetunePending = QStringLiteral("01010101010");
    e.m_currentAtuModeSwitchPending = QStringLiteral("1");
    e.m_currentXcvrKeyPending = QStringLiteral("1");
    e.m_currentBannerPending = QStringLiteral("BENCH\\nRUN");
    for (cfgedit::BandArray* a : {&e.m_BypassThresholdPending, &e.m_NoMatchThresholdPending,
                                  &e.m_RetuneThresholdPending, &e.m_StopThresholdPending})
        a->fill(QStringLiteral("025"));
    // The amplifier's own network settings, written to the simulator as
    // text: addresses from the documentation range, never contacted.
    e.m_currentNetIPPending = QStringLiteral("192.0.2.20");
    e.m_currentNetPortPending = QStringLiteral("1501");
    e.m_currentNetMaskPending = QStringLiteral("255.255.0.0");
    e.m_currentNetGatewayPending = QStringLiteral("192.0.2.1");
    e.m_currentDHCPPending = 1;
    e.m_currentPF1Pending = QStringLiteral("^on1,^fq");
    e.m_currentPF2Pending = QStringLiteral("^on0");
    e.m_currentATUSettingsPerBinPending.fill(QStringLiteral("12"));
}

// Characters on the wire for the commands in `sent`: the commands and the
// replies the amplifier gives them (from a copy of its state).
double WireCharacters(const ampsim::AmpState& before, const QByteArray& sent)
{
    ampsim::ProtocolEngine engine;
    engine.state() = before;
    qsizetype replies = 0;
    for (const QByteArray& r : engine.feed(ampsim::Channel::Pty, sent, 0))
        replies += r.size();
    return double(sent.size() + replies);
}

// --ok: OK after no edit; every write it sent is printed.
int RunOk(configbench::Rig& rig)
{
    Globals::m_Verbose = true;   // the exchanges log what they send
    EditConfig& editor = EditConfig::Instance(&rig.mainWindow);
    cfgedittest::ReturnAndTabThroughEveryField(editor);
    rig.host.activity.clear();
    editor.SaveButton_Action(editor.SaveButton());
    int writes = 0;
    const QString sent = QStringLiteral("Sent: ");
    for (const QString& line : rig.host.activity) {
        const qsizetype at = line.indexOf(sent);
        if (at < 0)
            continue;
        const QString command = line.mid(at + sent.size()).trimmed();
        // A write is a set command and its query in one: two ";".
        if (command.count(QLatin1Char(';')) < 2)
            continue;
        ++writes;
        std::printf("write %s\n", qPrintable(command));
    }
    std::printf("result %s writes %d\n", writes == 0 ? "ok" : "changed", writes);
    return writes == 0 ? 0 : 1;
}

// One pass of --round-trip: opens the editor, types `values` and applies
// them, opens it again and compares. False when a setting did not read
// back; `failed` names it.
bool WriteAndReadBack(configbench::Rig& rig, const QList<cfgedittest::UserValue>& values, const char* pass,
                      QStringList& failed, int& written)
{
    bool ok = true;
    {
        EditConfig& editor = EditConfig::Instance(&rig.mainWindow);
        rig.prompts->Clear();
        for (const cfgedittest::UserValue& v : values) {
            if (!editor.IsRead(v.setting))
                continue;
            // A refusal is what the user reads before typing on.
            for (const QString& said : cfgedittest::TypeAsUser(editor, v, *rig.prompts))
                std::printf("%s %s refused: %s\n", pass, cfgedit::Ops(v.setting).name, qPrintable(said));
            rig.prompts->Clear();
        }
        editor.ApplyButton_Action(editor.ApplyButton());
        for (const QString& said : rig.prompts->Texts(QStringLiteral("message"))) {
            std::printf("%s apply said: %s\n", pass, qPrintable(said));
            ok = false;
        }
        editor.close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EditConfig& again = EditConfig::Instance(&rig.mainWindow);
    for (const cfgedittest::UserValue& v : values) {
        const char* name = cfgedit::Ops(v.setting).name;
        const QString read = again.IsRead(v.setting) ? ValueRead(again, v.setting) : QStringLiteral("(not read)");
        const bool same = read == v.read;
        std::printf("%s %s typed \"%s\" written \"%s\" read \"%s\"%s\n", pass, name, qPrintable(v.typed),
                    qPrintable(v.read), qPrintable(read), same ? "" : " DIFFERS");
        if (!same) {
            failed << QStringLiteral("%1 (%2)").arg(QLatin1String(name), QLatin1String(pass));
            ok = false;
        } else {
            ++written;
        }
    }
    again.close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return ok;
}

// Every setting the editor reads at `firmware`, as it reads it; a setting
// it could not read is "(not read)".
QMap<Setting, QString> ReadEverySetting(configbench::Rig& rig)
{
    QMap<Setting, QString> found;
    EditConfig& editor = EditConfig::Instance(&rig.mainWindow);
    for (int i = 0; i < static_cast<int>(Setting::Count); ++i) {
        const auto s = static_cast<Setting>(i);
        if (cfgedit::Ops(s).fromFirmware > editor.Firmware())
            continue;
        found[s] = editor.IsRead(s) ? ValueRead(editor, s) : QStringLiteral("(not read)");
    }
    editor.close();   // Cancel: nothing is written
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return found;
}

// --round-trip: every setting a user can edit written, read back, then
// the values first read written back and checked. A setting whose value
// as found cannot be typed back is left out of the trip; at the end every
// setting is read again and compared with what was found.
int RunRoundTrip(configbench::Rig& rig, testsupport::SimHarness* sim)
{
    std::printf("firmware=%s\n", qPrintable(Globals::m_strMcuVersion));
    const QMap<QByteArray, QByteArray> heldBytes = sim ? sim->state().settings : QMap<QByteArray, QByteArray>();
    const QMap<Setting, QString> found = ReadEverySetting(rig);
    QList<cfgedittest::UserValue> before;
    QList<cfgedittest::UserValue> values;
    for (const cfgedittest::UserValue& v : cfgedittest::UserValues(Globals::m_dwMcuVersion)) {
        const char* name = cfgedit::Ops(v.setting).name;
        const QString first = found.value(v.setting, QStringLiteral("(not read)"));
        if (first == QLatin1String("(not read)")) {
            std::printf("%s: not read: not written\n", name);
            continue;
        }
        // Only a value the editor can be given again is changed: the
        // amplifier must end as it was found.
        if (const QString why = cfgedittest::TypedBackRefusal(v.setting, first); !why.isEmpty()) {
            const QString held = first.isEmpty() ? QStringLiteral("empty") : QStringLiteral("\"%1\"").arg(first);
            std::printf("%s: held %s: not written (%s)\n", name, qPrintable(held), qPrintable(why));
            continue;
        }
        // Typed back as a user would: the thresholds band by band, a
        // function key in its user text.
        QString retype = first;
        if (v.setting == Setting::PF1 || v.setting == Setting::PF2)
            retype = cfgedit::PFToUserText(first);
        before.append({v.setting, retype, first});
        values.append(v);
    }
    QStringList failed;
    int written = 0;
    bool ok = WriteAndReadBack(rig, values, "round", failed, written);
    int restored = 0;
    if (!WriteAndReadBack(rig, before, "restore", failed, restored)) {
        ok = false;
        // What one refused value held back goes back on its own.
        std::printf("restore: putting the settings back one at a time\n");
        for (const cfgedittest::UserValue& v : before) {
            QStringList unused;
            int one = 0;
            WriteAndReadBack(rig, {v}, "one", unused, one);
        }
    }

    const QMap<Setting, QString> now = ReadEverySetting(rig);
    QStringList changed;
    for (auto it = found.begin(); it != found.end(); ++it) {
        const QString after = now.value(it.key(), QStringLiteral("(not read)"));
        if (after == it.value())
            continue;
        const char* name = cfgedit::Ops(it.key()).name;
        std::printf("end %s found \"%s\" now \"%s\" DIFFERS\n", name, qPrintable(it.value()), qPrintable(after));
        changed << QLatin1String(name);
    }
    // The simulator's own memory, byte for byte.
    if (sim) {
        const QMap<QByteArray, QByteArray> heldNow = sim->state().settings;
        for (auto it = heldBytes.begin(); it != heldBytes.end(); ++it)
            if (heldNow.value(it.key()) != it.value()) {
                std::printf("end %s holds other bytes than it did\n", it.key().constData());
                changed << QString::fromLatin1(it.key());
            }
    }
    changed.removeDuplicates();
    for (const QString& f : failed)
        std::printf("not read back: %s\n", qPrintable(f));
    if (changed.isEmpty())
        std::printf("end: every setting as found (%lld read again)\n", static_cast<long long>(found.size()));
    else
        std::printf("end: not as found: %s\n", qPrintable(changed.join(QStringLiteral(", "))));
    if (ok && failed.isEmpty() && changed.isEmpty()) {
        std::printf("result ok written %d\n", written);
        return 0;
    }
    std::printf("result failed\n");
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const configbench::Target target = configbench::ParseArguments(app.arguments(), "--out");
    const bool okMode = app.arguments().contains(QStringLiteral("--ok"));
    const bool roundTrip = app.arguments().contains(QStringLiteral("--round-trip"));

    if (roundTrip) {
        configbench::Rig rig;
        std::unique_ptr<testsupport::SimHarness> sim;
        if (!target.external()) {
            sim = std::make_unique<testsupport::SimHarness>();
            sim->updateState([](ampsim::AmpState& s) { s.version = "01.54"; });
            // --control LINE: what the simulator holds and how it answers, in
            // the lines vla2200-sim reads on its standard input ("setting gw
            // \x20": no gateway; "reply cp silent").
            const QStringList args = app.arguments();
            for (qsizetype i = 1; i + 1 < args.size(); ++i) {
                if (args[i] != QLatin1String("--control"))
                    continue;
                const QString said = ampsim::ApplyControlCommand(sim->sim(), args[++i]);
                if (!said.startsWith(QLatin1String("ok: "))) {
                    std::printf("--control %s: %s\n", qPrintable(args[i]), qPrintable(said));
                    return 2;
                }
            }
            if (!rig.OpenSimulator(*sim, 38400)) {
                std::printf("simulator did not answer\n");
                return 1;
            }
        } else if (!rig.OpenTarget(target)) {
            std::printf("no amplifier in main firmware answered\n");
            return 1;
        }
        return RunRoundTrip(rig, sim.get());
    }

    if (okMode && target.external()) {
        configbench::Rig rig;
        if (!rig.OpenTarget(target)) {
            std::printf("no amplifier in main firmware answered\n");
            return 1;
        }
        return RunOk(rig);
    }

    if (target.external()) {
        configbench::Rig rig;
        if (!rig.OpenTarget(target)) {
            std::printf("no amplifier in main firmware answered\n");
            return 1;
        }
        std::printf("firmware=%s\n", qPrintable(Globals::m_strMcuVersion));
        EditConfig& editor = EditConfig::Instance(&rig.mainWindow);
        for (int i = 0; i < static_cast<int>(Setting::Count); ++i) {
            const auto s = static_cast<Setting>(i);
            if (editor.IsRead(s))
                std::printf("%s=%s\n", cfgedit::Ops(s).name, qPrintable(ValueRead(editor, s)));
            else
                std::printf("%s (not read)\n", cfgedit::Ops(s).name);
        }
        editor.close();   // Cancel: nothing is written
        return 0;
    }

    constexpr int kSpeed = 38400;
    ampsim::Options options;
    options.tcp = false;
    options.pacing = true;
    options.speed = kSpeed;
    testsupport::SimHarness sim(options);
    sim.updateState([okMode](ampsim::AmpState& s) {
        s.version = "01.54";
        if (okMode) {
            // Read values the editor never writes itself.
            s.settings["stsab"] = " 005 005 005 005 005 005 005 005 005 005 005";
            s.settings["stbab"] = " 15 15 15 15 15 15 15 15 15 15 15";
            s.settings["staab"] = " 020 021 022 023 024 025 026 027 028 029 030";
            s.settings["ip"] = " 192.0.2.10 ";
        }
    });
    configbench::Rig rig;
    if (!rig.OpenSimulator(sim, kSpeed)) {
        std::printf("simulator at %d bit/s did not answer\n", kSpeed);
        return 1;
    }
    if (okMode)
        return RunOk(rig);

    ampsim::AmpState before = sim.state();
    sim.clearLog();
    qint64 t0 = platform::Microseconds();
    EditConfig& editor = EditConfig::Instance(&rig.mainWindow);
    const double openSeconds = double(platform::Microseconds() - t0) / 1e6;
    for (int i = 0; i < static_cast<int>(Setting::Count); ++i)
        if (!editor.IsRead(static_cast<Setting>(i)) && editor.Firmware() >= cfgedit::Ops(static_cast<Setting>(i)).fromFirmware) {
            std::printf("open: %s not read\n", cfgedit::Ops(static_cast<Setting>(i)).name);
        }
    configbench::ReportTimes("open", openSeconds, WireCharacters(before, sim.received()) * 10.0 / kSpeed);

    EditEverything(editor);
    before = sim.state();
    sim.clearLog();
    t0 = platform::Microseconds();
    editor.ApplyButton_Action(editor.ApplyButton());
    const double applySeconds = double(platform::Microseconds() - t0) / 1e6;
    if (editor.isDirty()) {
        std::printf("apply: a write failed (%s)\n", qPrintable(rig.LastStatus()));
        return 1;
    }
    configbench::ReportTimes("apply", applySeconds, WireCharacters(before, sim.received()) * 10.0 / kSpeed);
    editor.close();
    return 0;
}
