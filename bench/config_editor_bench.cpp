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
//                                          first read; prints each setting as written and as
//                                          read. At the start and at the end it reads every
//                                          setting's own bytes through the link and compares
//                                          them: "end: every setting as found, byte for byte",
//                                          then "result ok written N"; else the settings that
//                                          differ and "result failed". A setting whose bytes the
//                                          editor cannot carry whole is left out and named before
//                                          anything is written, its bytes escaped ("bt: held
//                                          \"A\nB\nC\": not written (...)"). A link lost on the
//                                          way is opened again (at most 4 times, 20 tries each)
//                                          and, when the amplifier reached has the serial number
//                                          and the unwritten settings read at the start, what it
//                                          holds other than found is put back; where it cannot be
//                                          reached again, or another amplifier answers (nothing
//                                          is written into it), the last lines name each setting
//                                          left ("left ip: written; found \"\x20192.0.2.10\"").
//                                          After any silence of a second or more, closed or not,
//                                          the serial number is read again before the next write.
//                                          Without a target against the simulator, set by
//                                          --control LINE as by a line on vla2200-sim's
//                                          standard input ("setting bt 73 \xB0C\nQRV",
//                                          "setting gw \x20", "reply cp silent")

#include "ConfigBenchRig.h"

#include "ampsim/FaultControl.h"
#include "ampsim/ProtocolEngine.h"
#include "cfgedit/EditConfig.h"
#include "cfgedit/EditConfigSettings.h"
#include "cfgedit/FieldWalk.h"
#include "cfgedit/RoundTrip.h"
#include "link/SaveRestoreConfig.h"

#include <QElapsedTimer>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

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

// A text of the program as the amplifier's bytes, written for a person:
// "\n", "\xB0", "\\"; a control byte is never printed raw.
QString Shown(const QString& text)
{
    return ampsim::EscapedValue(devlink::AmpBytes(text).value_or(text.toUtf8()));
}

// The command words of every setting the editor reads at this firmware.
QList<QByteArray> SettingWords(double firmware)
{
    QList<QByteArray> words;
    for (int i = 0; i < static_cast<int>(Setting::Count); ++i) {
        const cfgedit::SettingOps& ops = cfgedit::Ops(static_cast<Setting>(i));
        if (ops.fromFirmware <= firmware)
            words << QByteArray(ops.name);
    }
    return words;
}

// Every setting's value as the amplifier holds it, its own bytes, read
// through the link by each setting's query: what stands between the reply's
// letters and its ";".
struct RawSettings {
    QMap<QByteArray, QByteArray> bytes;
    QList<QByteArray> unread;
    bool lost = false; // the link closed under the reading
};

RawSettings ReadRaw(const QList<QByteArray>& words)
{
    RawSettings raw;
    for (const QByteArray& word : words) {
        const devlink::Waited waited = devlink::Ask("^" + word + ";", {.passMs = 10, .looks = 101});
        const QByteArray head = "^" + word.toUpper();
        const QByteArray reply = waited.answer.reply;
        if (reply.startsWith(head) && reply.endsWith(';')) {
            raw.bytes[word] = reply.mid(head.size(), reply.size() - head.size() - 1);
            continue;
        }
        if (waited.Closed()) {
            raw.lost = true;
            return raw;
        }
        raw.unread << word;
    }
    return raw;
}

// Why the editor cannot carry `raw`, a setting's bytes as the amplifier
// holds them, whole through the trip (type it, write it, type it back);
// empty when it can. `first` is the value the editor read from them.
QString NotCarriedWhole(Setting s, const QString& first, const QByteArray& raw)
{
    const QString held = devlink::AmpText(raw);
    switch (s) {
    case Setting::Banner: {
        if (held.isEmpty())
            return QStringLiteral("an empty banner without a line break: the set command's empty banner is two "
                                  "empty lines, and \"^bt;\" only asks for the banner");
        const cfgedit::BannerLines lines = cfgedit::BannerFromReply(QStringLiteral("^BT") + held + QLatin1Char(';'));
        for (int line : {0, 1})
            if (const QString why = cfgedit::BannerLineKeptWhy(lines, line); !why.isEmpty())
                return why;
        break;
    }
    case Setting::NetIP:
    case Setting::NetPort:
    case Setting::NetMask:
    case Setting::NetGateway:
        // The set form puts one blank before the value, as the query shows it.
        if (held != QLatin1Char(' ') + first)
            return QStringLiteral("the editor would write it as \"%1\"").arg(Shown(QLatin1Char(' ') + first));
        break;
    default: break;
    }
    return cfgedittest::TypedBackRefusal(s, first);
}

// What one apply of a pass did: the settings whose write the amplifier's
// answer confirmed, the one whose answer never came (the link lost under
// it), and whether it ended with nothing said.
struct Applied {
    QList<Setting> confirmed;
    std::optional<Setting> unanswered;
    QList<Setting> sent; // every write that went out, answered or not
    bool clean = true;
};

// Opens the editor, types `values` as a user does and applies them.
// `silenced` says whether the amplifier fell silent under the apply (the
// link open all the while).
Applied Apply(configbench::Rig& rig, const QList<cfgedittest::UserValue>& values, const char* pass,
              const std::function<bool()>& silenced)
{
    Applied applied;
    EditConfig& editor = EditConfig::Instance(&rig.mainWindow);
    rig.prompts->Clear();
    QList<Setting> edited;
    for (const cfgedittest::UserValue& v : values) {
        if (!editor.IsRead(v.setting)) {
            applied.clean = false;
            continue;
        }
        // A refusal is what the user reads before typing on.
        for (const QString& said : cfgedittest::TypeAsUser(editor, v, *rig.prompts))
            std::printf("%s %s refused: %s\n", pass, cfgedit::Ops(v.setting).name,
                        qPrintable(cfgedit::WithControlsEscaped(said)));
        rig.prompts->Clear();
        if (cfgedit::Ops(v.setting).differs(editor))
            edited << v.setting;
    }
    editor.ApplyButton_Action(editor.ApplyButton());
    for (const QString& said : rig.prompts->Texts(QStringLiteral("message"))) {
        std::printf("%s apply said: %s\n", pass, qPrintable(cfgedit::WithControlsEscaped(said)));
        applied.clean = false;
    }
    applied.confirmed = editor.m_writtenLast;
    // The apply writes in its order and stops at a write that got no answer.
    const bool lost = rig.LinkLost() || silenced();
    for (const Setting s : cfgedit::kApplyOrder) {
        if (!edited.contains(s))
            continue;
        applied.sent << s;
        if (lost && !applied.confirmed.contains(s)) {
            applied.unanswered = s;
            break;
        }
    }
    QStringList names;
    for (const Setting s : applied.confirmed)
        names << QLatin1String(cfgedit::Ops(s).name);
    std::printf("%s written (the amplifier's answer confirmed): %s\n", pass,
                names.isEmpty() ? "none" : qPrintable(names.join(QStringLiteral(", "))));
    editor.close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return applied;
}

// Opens the editor again and compares what it reads with what `values`
// should have left. False when a setting did not read back; `failed`
// names it.
bool ReadBack(configbench::Rig& rig, const QList<cfgedittest::UserValue>& values, const char* pass,
              QStringList& failed, int& written)
{
    bool ok = true;
    EditConfig& again = EditConfig::Instance(&rig.mainWindow);
    for (const cfgedittest::UserValue& v : values) {
        const char* name = cfgedit::Ops(v.setting).name;
        const QString read = again.IsRead(v.setting) ? ValueRead(again, v.setting) : QStringLiteral("(not read)");
        const bool same = read == v.read;
        std::printf("%s %s typed \"%s\" written \"%s\" read \"%s\"%s\n", pass, name, qPrintable(Shown(v.typed)),
                    qPrintable(Shown(v.read)), qPrintable(Shown(read)), same ? "" : " DIFFERS");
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

// How many times a lost link is opened again before the trip gives up.
constexpr int kReopenings = 4;

// The amplifier's serial number for a person, as the title shows it:
// "S/N 01234", or what stands for one not read whole.
QString SerialText(int serial)
{
    return serial > 0 ? QStringLiteral("S/N %1").arg(serial, 5, 10, QLatin1Char('0'))
                      : QStringLiteral("no serial number read whole");
}

// Whether the amplifier has been silent for a second or more since the
// last look at its serial number: a wait for an answer that ended without
// one, or a request after a second without any answer. The link may stay
// open all the while and another amplifier answer on it after.
class SilenceWatch {
public:
    explicit SilenceWatch(DataIO& io)
    {
        m_heard.start();
        QObject::connect(&io, &DataIO::AnswerWaitEnded, &m_context, [this](const DataIO::WaitRecord& record) {
            if (record.end == DataIO::WaitEnd::Answered)
                m_heard.restart();
            else
                silent = true;
        });
        QObject::connect(&io, &DataIO::RequestWritten, &m_context, [this] {
            if (m_heard.elapsed() >= 1000)
                silent = true;
        });
    }

    bool silent = false;

private:
    QObject m_context;
    QElapsedTimer m_heard;
};

// The last lines when the trip cannot put back what it changed: each
// setting that may hold a test value, what is known of it and its value
// found, for the user to put back.
void PrintLeft(const QMap<Setting, QString>& left, const RawSettings& start)
{
    for (const Setting s : cfgedit::kApplyOrder) {
        if (!left.contains(s))
            continue;
        const char* name = cfgedit::Ops(s).name;
        std::printf("left %s: %s; found \"%s\"\n", name, qPrintable(left.value(s)),
                    qPrintable(ampsim::EscapedValue(start.bytes.value(name))));
    }
}

// Whether the amplifier reached again after a lost link is the one read at
// the start: its serial number, and the settings the trip has not written
// (`sent` names those it has) as they were read then. Empty when it is;
// else why not, naming both.
QString AnotherAmplifier(int serialFound, const RawSettings& start, const RawSettings& now,
                         const QSet<QByteArray>& sent)
{
    const int serial = Globals::m_SerialNumber;
    if (serialFound > 0 && serial != serialFound)
        return QStringLiteral("another amplifier answered: %1, where %2 was read at the start")
            .arg(SerialText(serial), SerialText(serialFound));
    QStringList unlike;
    for (auto it = start.bytes.begin(); it != start.bytes.end(); ++it)
        if (!sent.contains(it.key()) && (now.unread.contains(it.key()) || now.bytes.value(it.key()) != it.value()))
            unlike << QString::fromLatin1(it.key());
    if (unlike.isEmpty())
        return {};
    return QStringLiteral("the amplifier that answered (%1) holds other values than %2 did at the start in "
                          "settings the trip has not written (%3): taken for another amplifier")
        .arg(SerialText(serial), SerialText(serialFound), unlike.join(QStringLiteral(", ")));
}

// What the trip prints were the program to end by a fatal error of its own
// or of a library (an assertion) while the amplifier may hold its values:
// the settings left, so that no end leaves the user without them.
std::function<void()> g_onFatal;
QtMessageHandler g_previousHandler = nullptr;

void FatalSaysWhatIsLeft(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (g_previousHandler)
        g_previousHandler(type, context, text);
    if (type == QtFatalMsg && g_onFatal) {
        const std::function<void()> say = std::exchange(g_onFatal, {});
        say();
        std::printf("result failed\n");
        std::fflush(stdout);
    }
}

// --round-trip: every setting a user can edit written, read back, then
// the values first read written back. The amplifier's own bytes of every
// setting are read at the start and at the end and compared; a setting the
// editor cannot carry whole is left out, named before anything is written.
// A link lost on the way is opened again and, when the amplifier reached is
// the one read at the start, what it then holds other than found is put
// back; where it cannot be reached again, or another amplifier answers, the
// last lines name what is left and its value found.
int RunRoundTrip(configbench::Rig& rig)
{
    std::printf("firmware=%s\n", qPrintable(Globals::m_strMcuVersion));
    const int serialFound = Globals::m_SerialNumber;
    const QList<QByteArray> words = SettingWords(Globals::m_dwMcuVersion);
    const RawSettings start = ReadRaw(words);
    if (start.lost || !start.unread.isEmpty()) {
        QStringList names;
        for (const QByteArray& w : start.unread)
            names << QString::fromLatin1(w);
        std::printf("start: %s: nothing written\n",
                    start.lost ? "the link was lost" : qPrintable(QStringLiteral("not read: ") + names.join(", ")));
        std::printf("result failed\n");
        return 1;
    }
    std::printf("start: %s, %lld settings read, byte for byte\n", qPrintable(SerialText(serialFound)),
                static_cast<long long>(start.bytes.size()));
    const QMap<Setting, QString> found = ReadEverySetting(rig);
    QList<cfgedittest::UserValue> before;
    QList<cfgedittest::UserValue> values;
    for (cfgedittest::UserValue v : cfgedittest::UserValues(Globals::m_dwMcuVersion)) {
        const char* name = cfgedit::Ops(v.setting).name;
        const QByteArray raw = start.bytes.value(name);
        const QString first = found.value(v.setting, QStringLiteral("(not read)"));
        if (first == QLatin1String("(not read)")) {
            std::printf("%s: not read by the editor: not written\n", name);
            continue;
        }
        // Only a value the editor can give back whole is changed: the
        // amplifier must end as it was found.
        if (const QString why = NotCarriedWhole(v.setting, first, raw); !why.isEmpty()) {
            std::printf("%s: held \"%s\": not written (%s)\n", name, qPrintable(ampsim::EscapedValue(raw)),
                        qPrintable(cfgedit::WithControlsEscaped(why)));
            continue;
        }
        // A banner of one line stays one line: the user types a new one,
        // and the editor writes it, and the found one after it, without a
        // line break.
        if (v.setting == Setting::Banner && !raw.contains('\n')) {
            v.typed = v.typed.left(v.typed.indexOf(QLatin1String("\\n")));
            v.read = v.read.left(v.read.indexOf(QLatin1String("\\n")));
            v.refusals = 0;
        }
        // Typed back as a user would: the thresholds band by band, a
        // function key in its user text.
        QString retype = first;
        if (v.setting == Setting::PF1 || v.setting == Setting::PF2)
            retype = cfgedit::PFToUserText(first);
        before.append({v.setting, retype, first});
        values.append(v);
    }
    const auto beforeOf = [&before](Setting s) {
        return *std::find_if(before.begin(), before.end(), [s](const cfgedittest::UserValue& b) { return b.setting == s; });
    };

    // What may hold a value other than found, and what is known of it:
    // written (the amplifier's answer confirmed it), or sent with its answer
    // lost. A full reading of the amplifier replaces what was known.
    QMap<Setting, QString> left;
    // The settings of the pass under way: any of them may be written.
    QList<Setting> passing;
    // Every setting a write was sent for: the others must read at the
    // start's values on an amplifier reached again.
    QSet<QByteArray> sent;
    g_onFatal = [&left, &passing, &start] {
        QMap<Setting, QString> now = left;
        for (const Setting s : passing)
            if (!now.contains(s))
                now[s] = QStringLiteral("may be written");
        std::printf("end: the trip ended by a fatal error; not put back:\n");
        PrintLeft(now, start);
    };
    g_previousHandler = qInstallMessageHandler(FatalSaysWhatIsLeft);
    QString another;
    SilenceWatch watch(rig.host.io);
    // Nothing is written after a silence until the serial number read then
    // is the one read at the start, and the settings not written hold what
    // they held then (`now`, read after the silence).
    const auto sameAfterSilence = [&](const RawSettings& now) {
        if (!watch.silent)
            return true;
        std::printf("the amplifier was silent: reading its serial number again\n");
        Globals::m_SerialNumber = SaveRestoreConfig::ReadSerialNumber().value_or(0);
        watch.silent = false;
        another = AnotherAmplifier(serialFound, start, now, sent);
        return another.isEmpty();
    };
    const auto apply = [&](const QList<cfgedittest::UserValue>& pass, const char* name) {
        if (watch.silent && !sameAfterSilence(ReadRaw(words))) {
            Applied none;
            none.clean = false;
            return none;
        }
        for (const cfgedittest::UserValue& v : pass)
            passing << v.setting;
        const Applied applied = Apply(rig, pass, name, [&watch] { return watch.silent; });
        passing.clear();
        for (const Setting s : applied.sent)
            sent << QByteArray(cfgedit::Ops(s).name);
        return applied;
    };

    QStringList failed;
    int written = 0;
    const Applied round = apply(values, "round");
    for (const Setting s : round.confirmed)
        left[s] = QStringLiteral("written");
    if (round.unanswered)
        left[*round.unanswered] = QStringLiteral("sent, its answer lost");
    bool ok = round.clean && !rig.LinkLost() && ReadBack(rig, values, "round", failed, written);

    // Put back whatever the amplifier holds other than found, the link
    // opened again as often as it is lost, within a bound, and only into
    // the amplifier found.
    bool reached = true;
    bool reopened = false;
    RawSettings end;
    for (int lost = 0;;) {
        if (rig.LinkLost()) {
            ok = false;
            if (++lost > kReopenings || (std::printf("link lost: opening it again\n"), !rig.Reopen())) {
                reached = false;
                break;
            }
            reopened = true;
        }
        end = ReadRaw(words);
        if (end.lost)
            continue;
        if (!sameAfterSilence(end))
            break;
        if (reopened) {
            another = AnotherAmplifier(serialFound, start, end, sent);
            if (!another.isEmpty())
                break;
            reopened = false;
        }
        QList<cfgedittest::UserValue> back;
        left.clear();
        for (const cfgedittest::UserValue& v : values) {
            const QByteArray word = cfgedit::Ops(v.setting).name;
            if (end.bytes.value(word) != start.bytes.value(word) || end.unread.contains(word)) {
                back << beforeOf(v.setting);
                left[v.setting] = end.unread.contains(word) ? QStringLiteral("not read again")
                                                            : QStringLiteral("holds other bytes than found");
            }
        }
        if (back.isEmpty())
            break;
        const Applied restore = apply(back, "restore");
        if (!another.isEmpty())
            break;
        if (!restore.clean)
            ok = false;
        for (const Setting s : restore.confirmed)
            left.remove(s);
        if (restore.unanswered)
            left[*restore.unanswered] = QStringLiteral("being put back, its answer lost");
        if (!rig.LinkLost() && restore.confirmed.size() == back.size()) {
            end = ReadRaw(words);
            if (!end.lost)
                break;
        }
        if (!rig.LinkLost() && restore.confirmed.size() != back.size()) {
            // Refused while the link works: once more one at a time, then
            // the end says what is left.
            std::printf("restore: putting the settings back one at a time\n");
            for (const cfgedittest::UserValue& b : back)
                if (!restore.confirmed.contains(b.setting) && another.isEmpty())
                    apply({b}, "one");
            if (!another.isEmpty())
                break;
            end = ReadRaw(words);
            if (!end.lost)
                break;
        }
    }
    g_onFatal = {};
    qInstallMessageHandler(g_previousHandler);

    for (const QString& f : failed)
        std::printf("not read back: %s\n", qPrintable(f));
    if (!another.isEmpty()) {
        // Nothing goes into an amplifier the trip did not read: what the
        // one found may hold, with its values found, for the user.
        std::printf("%s; nothing written into it\n", qPrintable(another));
        std::printf("end: %s was not reached again; not put back:\n", qPrintable(SerialText(serialFound)));
        PrintLeft(left, start);
        std::printf("result failed\n");
        return 1;
    }
    if (!reached) {
        // The amplifier could not be reached again: what may hold a test
        // value, with the value found, for the user to put back.
        std::printf("end: the link could not be opened again; not put back:\n");
        PrintLeft(left, start);
        std::printf("result failed\n");
        return 1;
    }
    QStringList changed;
    for (const QByteArray& word : words) {
        if (end.bytes.value(word) == start.bytes.value(word) && !end.unread.contains(word))
            continue;
        std::printf("end %s found \"%s\" now \"%s\" DIFFERS\n", word.constData(),
                    qPrintable(ampsim::EscapedValue(start.bytes.value(word))),
                    end.unread.contains(word) ? "(not read)" : qPrintable(ampsim::EscapedValue(end.bytes.value(word))));
        changed << QString::fromLatin1(word);
    }
    if (changed.isEmpty())
        std::printf("end: every setting as found, byte for byte (%lld read again)\n",
                    static_cast<long long>(end.bytes.size()));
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
    // Line by line: a run watched through a pipe sees each line as it comes.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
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
        return RunRoundTrip(rig);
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
