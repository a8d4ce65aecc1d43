// The whole editor at firmware 1.52, 1.53 and 1.54 over both links: the
// queries of its opening, the writes of an OK after an edit of every
// setting, a silent amplifier and a version that changes under it.

#include "EditorFixture.h"
#include "FieldWalk.h"
#include "RoundTrip.h"

#include "cfgedit/ABcc.h"
#include "cfgedit/PFcc.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

using namespace cfgedittest;

namespace {

class WholeEditor : public OverEachLink {};

// The words of the commands in `log` that carry a value (the writes), in
// order: "^pf1^on1,^fq;^pf1;" gives "pf1".
QList<QByteArray> WrittenWords(const QByteArray& log)
{
    static const QList<QByteArray> words = {"pf1", "pf2", "abab", "dh", "cp", "ip", "nm", "gw", "aeab", "apab",
                                            "hsab", "aa", "xk", "bt", "stbab", "stnab", "staab", "stsab"};
    QList<QByteArray> out;
    for (const QByteArray& command : log.split(';')) {
        if (!command.startsWith('^'))
            continue;
        for (const QByteArray& w : words)
            if (command.mid(1).startsWith(w) && command.size() > w.size() + 1) {
                out << w;
                break;
            }
    }
    return out;
}

// `thresholds`: whether the threshold page reads its four settings (it is
// built apart from the rest of the editor).
QByteArray Queries(int firmware, bool thresholds)
{
    QByteArray q = "^aeab;^apab;^hsab;^aa;^xk;^bt;";
    if (thresholds)
        q += "^stbab;^stnab;^staab;^stsab;";
    q += "^ip;^cp;^nm;^gw;^ma;^dh;";
    if (firmware >= 153)
        q += "^wl;^pf1;^pf2;";
    if (firmware >= 154)
        q += "^abab;";
    return q;
}

// Changes every setting the editor writes, through its controls where the
// page has them.
void EditEverything(EditConfig& e)
{
    e.AntPreferred(2)->click();
    e.AntEnabled(0)->click();
    e.RetuneBand(0)->click();
    e.ATUModeSwitch(1)->click();
    e.ATUXcvrKey(1)->click();
    e.BannerLine2()->setText("GO");
    for (cfgedit::BandArray* a : {&e.m_BypassThresholdPending, &e.m_NoMatchThresholdPending,
                                  &e.m_RetuneThresholdPending, &e.m_StopThresholdPending})
        a->fill(QStringLiteral("025"));
    e.IPField()->setText("192.0.2.20");
    e.PortNumField()->setText("1501");
    e.SubNetField()->setText("255.255.0.0");
    e.GatewayField()->setText("192.0.2.2");
    e.DHCP()->click();
    if (e.cc_PF) {
        e.cc_PF->PF1Text()->setPlainText("^on1;");
        e.cc_PF->PF2Text()->setPlainText("^on0;");
    }
    if (e.cc_AB)
        e.cc_AB->ATUSettingsPerBin(0)->setText("12");
}

} // namespace

TEST_P(WholeEditor, OpensWithTheQueriesOfItsFirmwareAndWritesEverySettingInOrder)
{
    for (const int firmware : {152, 153, 154}) {
        fresh();
        SimHarness sim;
        ASSERT_TRUE(Connect(sim, GetParam(), firmware));
        EditConfig& e = OpenEditor();
        const bool thresholds = e.IsRead(cfgedit::Setting::StopThreshold);
        EXPECT_EQ(sim.received(), Queries(firmware, thresholds)) << firmware;
        EXPECT_FALSE(e.ApplyButton()->isEnabled()) << firmware;

        EditEverything(e);
        EXPECT_TRUE(e.ApplyButton()->isEnabled());
        sim.clearLog();
        e.SaveButton()->click();
        QList<QByteArray> expected = {"dh", "cp", "ip", "nm", "gw", "aeab", "apab", "hsab", "aa", "xk", "bt"};
        if (thresholds)
            expected += QList<QByteArray>{"stbab", "stnab", "staab", "stsab"};
        if (firmware >= 154)
            expected.prepend("abab");
        if (firmware >= 153)
            expected = QList<QByteArray>{"pf1", "pf2"} + expected;
        EXPECT_EQ(WrittenWords(sim.received()), expected) << firmware << ": " << sim.received().toStdString();
        // Every value came back from the amplifier as written, in its own
        // spelling (the banner's line feed, the bins' blanks): no message,
        // and OK closed the editor.
        EXPECT_EQ(prompts().Texts("message"), QStringList()) << firmware;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(EditConfig::Current(), nullptr) << firmware;
        CloseEditor();
    }
}

TEST_P(WholeEditor, AnAmplifierSilentFromTheBannerStopsTheChainAndLeavesAUsableEditor)
{
    SimHarness sim;
    ASSERT_TRUE(Connect(sim, GetParam(), 154));
    ampsim::Faults f;
    f.replyFaults["bt"].silentFromHere = true;
    sim.setFaults(f);
    // While the settings are read the program shows that it is busy.
    bool waitCursorWhileReading = false;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        if (sim.received().contains("^bt;") && QApplication::overrideCursor())
            waitCursorWhileReading = QApplication::overrideCursor()->shape() == Qt::WaitCursor;
    });
    look.start(5);
    EditConfig& e = OpenEditor();
    look.stop();
    EXPECT_TRUE(waitCursorWhileReading);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    ASSERT_EQ(prompts().Texts("message").size(), 1);
    EXPECT_TRUE(prompts().Texts("message")[0].startsWith(
        "The VLA2200 did not answer, so these settings are disabled: Banner, Bypass Threshold, "))
        << prompts().Texts("message")[0].toStdString();
    // Only settings a page shows are named: Wake-on-LAN has no control.
    EXPECT_TRUE(prompts().Texts("message")[0].endsWith("DHCP, PF1 Key, PF2 Key, ATU Settings/Bin."))
        << prompts().Texts("message")[0].toStdString();
    const QByteArray log = sim.received();
    EXPECT_TRUE(log.startsWith("^aeab;^apab;^hsab;^aa;^xk;^bt;")) << log.toStdString();
    for (const char* later : {"^stbab;", "^ip;", "^dh;", "^wl;", "^pf1;", "^abab;"})
        EXPECT_FALSE(log.contains(later)) << later;
    EXPECT_TRUE(e.SaveButton()->isEnabled());
    EXPECT_TRUE(e.CancelButton()->isEnabled());
    EXPECT_FALSE(e.ApplyButton()->isEnabled());
    EXPECT_TRUE(e.ATUXcvrKey(1)->isEnabled());
    EXPECT_FALSE(e.BannerLine1()->isEnabled());
    EXPECT_FALSE(e.IPField()->isEnabled());
    EXPECT_EQ(e.PortNumField()->text(), "1500");
    EXPECT_FALSE(e.cc_PF->PF1Text()->isEnabled());
    EXPECT_FALSE(e.cc_AB->ATUSettingsPerBin(0)->isEnabled());
    e.ATUXcvrKey(1)->click();
    EXPECT_TRUE(e.ApplyButton()->isEnabled());
}

TEST_P(WholeEditor, AVersionReadDuringARefreshChangesNoGate)
{
    SimHarness sim;
    ASSERT_TRUE(Connect(sim, GetParam(), 154));
    ampsim::Faults f;
    f.replyFaults["abab"].silent = true;   // the last query fails and refreshes the device state
    sim.setFaults(f);
    // The amplifier reports another version from the per-bin query on,
    // after the function keys were read.
    QTimer changer;
    QObject::connect(&changer, &QTimer::timeout, [&] {
        if (sim.received().contains("^abab;")) {
            sim.updateState([](ampsim::AmpState& s) { s.version = "01.52"; });
            changer.stop();
        }
    });
    changer.start(2);
    EditConfig& e = OpenEditor();
    EXPECT_TRUE(e.IsRead(cfgedit::Setting::PF1));
    EXPECT_EQ(Globals::m_dwMcuVersion, 152);
    EXPECT_EQ(e.Firmware(), 154);
    EXPECT_EQ(e.TabPanel2()->Captions().size(), 5);
    e.cc_PF->PF1Text()->setPlainText("^on1");
    EXPECT_TRUE(e.ApplyButton()->isEnabled());
    // The amplifier answers function keys again; the editor's gate alone
    // decides whether it writes them.
    sim.updateState([](ampsim::AmpState& s) { s.version = "01.54"; });
    sim.clearLog();
    e.SaveButton()->click();
    EXPECT_EQ(sim.received(), "^pf1^on1;^pf1;");
}

TEST_P(WholeEditor, EverySettingTypedAndAppliedReadsBackAtTheNextOpeningInTheSameRun)
{
    for (const int firmware : {152, 153, 154}) {
        fresh();
        SimHarness sim;
        ASSERT_TRUE(Connect(sim, GetParam(), firmware));
        const QList<UserValue> values = UserValues(firmware);
        {
            EditConfig& e = OpenEditor();
            for (const UserValue& v : values)
                EXPECT_EQ(TypeAsUser(e, v, prompts()).size(), v.refusals) << cfgedit::Ops(v.setting).name;
            prompts().Clear();
            e.ApplyButton()->click();
            // Every write was answered with the value written.
            EXPECT_EQ(prompts().Texts("message"), QStringList()) << firmware;
            EXPECT_FALSE(e.ApplyButton()->isEnabled()) << firmware;
            CloseEditor();
        }
        // The program's own record of the second opening.
        QList<QByteArray> asked;
        QList<DataIO::WaitEnd> ends;
        QObject context;
        QObject::connect(&host->io, &DataIO::RequestWritten, &context, [&](const QByteArray& r) { asked << r; });
        QObject::connect(&host->io, &DataIO::AnswerWaitEnded, &context,
                         [&](const DataIO::WaitRecord& r) { ends << r.end; });
        EditConfig& again = OpenEditor();
        for (int i = 0; i < static_cast<int>(Setting::Count); ++i) {
            const auto s = static_cast<Setting>(i);
            EXPECT_EQ(again.IsRead(s), cfgedit::Ops(s).fromFirmware <= firmware)
                << firmware << " " << cfgedit::Ops(s).name;
        }
        for (const UserValue& v : values)
            EXPECT_EQ(ValueRead(again, v.setting).toStdString(), v.read.toStdString())
                << firmware << " " << cfgedit::Ops(v.setting).name << " typed \"" << v.typed.toStdString() << '"';
        // Each question once, each answered: no repeat, no speed probe, no
        // identification.
        EXPECT_EQ(asked.join(), Queries(firmware, true)) << firmware;
        EXPECT_EQ(ends, QList<DataIO::WaitEnd>(asked.size(), DataIO::WaitEnd::Answered)) << firmware;
        EXPECT_EQ(prompts().Texts("message"), QStringList()) << firmware;
        CloseEditor();
    }
}

INSTANTIATE_TEST_SUITE_P(Links, WholeEditor, testing::Values(Channel::Pty, Channel::Tcp),
                         [](const auto& info) { return std::string(ChannelName(info.param)); });


TEST_P(WholeEditor, ReturnAndTabThroughEveryFieldWriteNothingAndOneEditWritesOnlyItself)
{
    // Values an amplifier may hold that the editor would never produce:
    // below 1.0, two digits, differing per band, an address with a blank
    // behind it, a function key with a line the editor would rewrite.
    const auto configure = [](ampsim::AmpState& s) {
        s.settings["stsab"] = " 005 005 005 005 005 005 005 005 005 005 005";
        s.settings["stbab"] = " 15 15 15 15 15 15 15 15 15 15 15";
        s.settings["staab"] = " 020 021 022 023 024 025 026 027 028 029 030";
        s.settings["ip"] = " 192.0.2.10 ";
        s.settings["pf1"] = "^on1,,^fq";
    };
    for (const bool editOne : {false, true}) {
        fresh();
        SimHarness sim;
        sim.updateState(configure);
        ASSERT_TRUE(Connect(sim, GetParam(), 154));
        EditConfig& e = OpenEditor();
        ASSERT_TRUE(e.IsRead(cfgedit::Setting::StopThreshold));
        ReturnAndTabThroughEveryField(e);
        EXPECT_FALSE(e.ApplyButton()->isEnabled());
        QByteArray expected;
        if (editOne) {
            // Band "40" of Retune, typed and left with Tab.
            e.BasePanel()->SetValue(0);
            e.TabPanel1()->SetValue(1);
            e.ThresholdsBandButton(3)->click();
            e.RetuneThreshold()->setFocus();
            e.RetuneThreshold()->selectAll();
            QTest::keyClicks(e.RetuneThreshold(), "4.5");
            QTest::keyClick(e.RetuneThreshold(), Qt::Key_Tab);
            expected = "^staab 020 021 022 045 024 025 026 027 028 029 030;^staab;";
        }
        sim.clearLog();
        e.SaveButton()->click();
        EXPECT_EQ(sim.received().toStdString(), expected.toStdString()) << editOne;
        EXPECT_TRUE(prompts().Texts("message").isEmpty()) << prompts().Texts("message").join("|").toStdString();
        CloseEditor();
    }
}
