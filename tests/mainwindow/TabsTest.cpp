// Changing tabs switches the program between the Operate poll and the
// request/reply work of the other tabs without losing or misrouting a byte,
// and enables each tab's amplifier-dependent controls by the firmware state.

#include "OperateFixture.h"

#include "cfgedit/EditConfig.h"
#include "firmware/LocalFirmware.h"
#include "link/LinkHost.h"
#include "link/Protocol.h"
#include "platform/Prompts.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QSignalBlocker>
#include <QTimer>

using optabtest::OperateRig;
using optabtest::Path;
using optabtest::WaitFor;

namespace {

constexpr int kPort = 0, kFirmware = 1, kOperate = 2, kConfiguration = 3, kCommandTester = 4;

// Leaving the Operate tab just after a batch went out, while its replies
// are still on their way: they drain into the poll and the rest is flushed,
// whichever tab comes next. No batch is written after the change, the
// terminal shows no poll reply and the tools find no stale input.
TEST(Tabs, LeavingOperateDrainsLatePollRepliesForEveryTab)
{
    for (const int next : {kCommandTester, kConfiguration, kPort, kFirmware}) {
        OperateRig rig;
        ampsim::Faults slow;
        slow.delayMs = 150;
        rig.sim.setFaults(slow);
        ASSERT_TRUE(rig.Open(Path::Pty)) << rig.sim.error().toStdString();
        rig.w.TabPanel1()->SetValue(kOperate);
        EXPECT_TRUE(rig.w.OperatePollTimer()->isActive());
        // Two batches answered, the third just written.
        ASSERT_TRUE(WaitFor([&] { return rig.sim.receivedRecords().size() >= 3; }, 5000));
        const int written = int(rig.sim.receivedRecords().size());

        rig.w.TabPanel1()->SetValue(next);
        EXPECT_EQ(next, Globals::m_TabPanel);
        EXPECT_FALSE(rig.w.OperatePollTimer()->isActive());
        EXPECT_FALSE(rig.w.m_threadRunning);
        platform::DoEvents(400);
        EXPECT_EQ(written, rig.sim.receivedRecords().size()) << "tab " << next;
        EXPECT_TRUE(rig.w.m_VLAdata.isEmpty()) << "tab " << next;
        EXPECT_TRUE(rig.w.TesterTermField()->toPlainText().isEmpty()) << "tab " << next;
        EXPECT_EQ(QString(), rig.w.DataIO1()->ReadAll()) << "tab " << next;
    }
}

TEST(Tabs, CommandTesterShowsTheRepliesToItsOwnCommands)
{
    OperateRig rig;
    ASSERT_TRUE(rig.Open(Path::Tcp)) << rig.sim.error().toStdString();
    rig.w.TabPanel1()->SetValue(kOperate);
    ASSERT_TRUE(WaitFor([&] { return rig.sim.receivedRecords().size() >= 2; }, 5000));
    rig.w.TabPanel1()->SetValue(kCommandTester);
    rig.w.DataIO1()->Write("^an;");
    ASSERT_TRUE(WaitFor([&] { return !rig.w.TesterTermField()->toPlainText().isEmpty(); }, 3000));
    platform::DoEvents(50);
    EXPECT_EQ(QString("^AN1;"), rig.w.TesterTermField()->toPlainText());

    // Back on the Operate tab the poll goes on with the next batch.
    rig.sim.clearLog();
    const qint64 last = rig.w.m_batchCount;
    rig.w.TabPanel1()->SetValue(kOperate);
    ASSERT_TRUE(WaitFor([&] { return !rig.sim.received().isEmpty(); }, 3000));
    EXPECT_TRUE(rig.sim.received().startsWith(optabtest::Batch(int(last % 7) + 1)));
}

// The amplifier answers the poll later than the change to the Command
// Tester waits for it: the late batch is no reply to the user and never
// reaches the terminal, which shows the reply to the user's own command.
// A batch the amplifier never answers holds back nothing the user asks
// once the poll itself would have given it up.
TEST(Tabs, LatePollRepliesStayOutOfTheCommandTester)
{
    for (const Path path : {Path::Pty, Path::Tcp}) {
        for (const bool neverAnswered : {false, true}) {
            SCOPED_TRACE(std::string(path == Path::Tcp ? "TCP" : "serial") +
                         (neverAnswered ? ", batch never answered" : ", batch answered late"));
            OperateRig rig;
            ASSERT_TRUE(rig.Open(path)) << rig.sim.error().toStdString();
            Window1& w = rig.w;
            w.TabPanel1()->SetValue(kOperate);
            ASSERT_TRUE(WaitFor([&] { return rig.sim.receivedRecords().size() >= 2; }, 5000));
            ampsim::Faults late;
            late.delayMs = 700; // well past the change's 250 ms drain
            late.silent = neverAnswered;
            rig.sim.setFaults(late);
            const qsizetype before = rig.sim.receivedRecords().size();
            ASSERT_TRUE(WaitFor([&] { return rig.sim.receivedRecords().size() > before; }, 5000));

            w.TabPanel1()->SetValue(kCommandTester);
            if (neverAnswered) {
                // The poll's own recovery time passes; then the amplifier
                // answers again.
                platform::DoEvents(Operate::PollCycle::kRecoveryTicks * Operate::PollCycle::kPeriodMs + 100);
                late.silent = false;
                rig.sim.setFaults(late);
            } else {
                platform::DoEvents(1000);
            }
            EXPECT_EQ(w.TesterTermField()->toPlainText(), QString());

            w.TesterField()->setText(QStringLiteral("^an;"));
            QTest::keyClick(w.TesterField(), Qt::Key_Return);
            EXPECT_TRUE(WaitFor([&] { return w.TesterTermField()->toPlainText().endsWith("^AN1;"); }, 3000));
            EXPECT_EQ(w.TesterTermField()->toPlainText(), QStringLiteral("\n^an;\n^AN1;"));
        }
    }
}

// A keyboard user opens the editor the moment the Operate tab is left
// (Ctrl+Tab, Tab, Space within a tenth of a second): the Space is taken
// while the change still lets the poll's last batch arrive, and the editor
// asks its questions under it. It reads every setting, whatever the batch
// in flight brings meanwhile.
TEST(Tabs, TheEditorOpenedAsTheOperateTabIsLeftReadsEverySetting)
{
    for (const Path path : {Path::Pty, Path::Tcp}) {
        SCOPED_TRACE(path == Path::Tcp ? "TCP" : "serial");
        OperateRig rig;
        // Each batch's last reply comes late: a batch is in flight as the
        // tab changes.
        ampsim::Faults lateDisplay;
        lateDisplay.replyFaults["ds"].delayMs = 150;
        rig.sim.setFaults(lateDisplay);
        rig.sim.updateState([](ampsim::AmpState& s) { s.settings["bt"] = "CQ DX\nQRV"; });
        ASSERT_TRUE(rig.Open(path)) << rig.sim.error().toStdString();
        rig.w.TabPanel1()->SetValue(kOperate);
        ASSERT_TRUE(WaitFor([&] { return rig.sim.receivedRecords().size() >= 3; }, 5000));

        auto& prompts = testsupport::Prompts();
        prompts.Clear();
        QString banner;
        bool opened = false;
        prompts.QueueModalAction([&](QDialog& dialog) {
            if (auto* editor = qobject_cast<EditConfig*>(&dialog)) {
                opened = true;
                banner = editor->BannerLine1()->text();
                editor->close();
            }
        });
        // The Space typed on the editor's button waits in the queue while
        // the change runs.
        QPushButton* edit = rig.w.EditConfigButton();
        ASSERT_TRUE(edit->isEnabled());
        QCoreApplication::postEvent(edit, new QKeyEvent(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " "));
        QCoreApplication::postEvent(edit, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, " "));
        rig.w.TabPanel1()->SetValue(kConfiguration);
        ASSERT_TRUE(WaitFor([&] { return opened; }, 10000)) << "the editor never opened";

        EXPECT_EQ(prompts.Texts("message").join(" | ").toStdString(), "");
        EXPECT_EQ(banner.toStdString(), "CQ DX");
        EXPECT_EQ(kConfiguration, Globals::m_TabPanel);
    }
}

// The user goes back to the Operate tab while the change away from it still
// lets late replies drain. That change is superseded: it must not flush the
// link under the poll that the return to Operate started, or a reply in
// flight is lost.
TEST(Tabs, ReturningToOperateDuringTheDrainKeepsThePollsReplies)
{
    OperateRig rig;
    ampsim::Faults silent;
    silent.silent = true; // the replies are injected by the test
    rig.sim.setFaults(silent);
    ASSERT_TRUE(rig.Open(Path::Tcp)) << rig.sim.error().toStdString();
    rig.w.TabPanel1()->SetValue(kOperate);
    ASSERT_TRUE(WaitFor([&] { return rig.sim.receivedRecords().size() >= 1; }, 3000));

    QTimer::singleShot(50, &rig.w, [&] { rig.w.TabPanel1()->SetValue(kOperate); });
    QTimer::singleShot(150, &rig.w, [&] { rig.sim.inject("^DSback", ampsim::Channel::Tcp); });
    rig.w.TabPanel1()->SetValue(kCommandTester);
    EXPECT_EQ(kOperate, Globals::m_TabPanel);
    EXPECT_TRUE(rig.w.OperatePollTimer()->isActive());

    rig.sim.inject(";", ampsim::Channel::Tcp);
    EXPECT_TRUE(WaitFor([&] { return rig.w.OperateState().m_currentDisplay == "back"; }, 2000))
        << "reply buffer: " << rig.w.m_VLAdata.toStdString();
}

// Entering the Operate tab without main firmware polls nothing. A boot
// loader gets its own "I;" and, while the panel still records the amplifier
// as on, the power-off command; the timer runs all the same.
TEST(Tabs, EnteringOperateWithoutMainFirmwarePollsNothing)
{
    const struct {
        const char* status;
        int powerStatus;
        bool ticked; // POWER ON as last painted
        const char* written;
    } cases[] = {
        {"BootLoader", 1, false, "I;^on0;"},
        {"Bootloader", 1, true, "I;^on0;"},
        {"Bootloader", 0, false, "I;"},
        {"Unknown", 1, false, ""},
    };
    for (const auto& c : cases) {
        OperateRig rig;
        rig.sim.setMode(QByteArray(c.status).toLower() == "bootloader" ? ampsim::FirmwareMode::BootLoader
                                                                         : ampsim::FirmwareMode::Main);
        ASSERT_TRUE(rig.Open(Path::Pty)) << rig.sim.error().toStdString();
        Globals::m_FirmwareStatus = QString::fromLatin1(c.status);
        rig.w.OperateState().m_currentPowerStatus = quint8(c.powerStatus);
        rig.w.OperateCBPower()->SetValue(c.ticked); // agrees with the status: sends nothing
        rig.w.TabPanel1()->SetValue(kOperate);
        platform::DoEvents(600);
        EXPECT_EQ(QByteArray(c.written), rig.sim.received()) << c.status;
        EXPECT_TRUE(rig.w.OperatePollTimer()->isActive()) << c.status;
        EXPECT_FALSE(rig.w.OperateCBPower()->Value()) << c.status;
        for (QWidget* control : std::initializer_list<QWidget*>{
                 rig.w.OperateCBPower(), rig.w.OperateModeButton(), rig.w.OperateBandGroup(), rig.w.OperateDisplay(),
                 rig.w.OperateCapacitanceGroup(), rig.w.OperateStoreButton()})
            EXPECT_FALSE(control->isEnabled()) << c.status << " " << control->objectName().toStdString();
        EXPECT_FALSE(rig.w.mStartup);
    }
}

// The Operate controls that entering the tab enables for main firmware
// only; POWER ON apart, as it also depends on the link.
const char* const kOperateControls[] = {
    "OperateATUTuneButton", "OperateATUModeButton", "OperateATUInButton", "OperateATUBypassButton",
    "OperateStoreButton", "OperatePACurrent", "OperatePAVoltage", "OperateForwardPower", "OperateEfficiency",
    "OperateDissPower", "OperateInputPower", "OperateReflectedPower", "OperateSWR", "OperateBypassSWR",
    "OperateFrequency", "OperateTemperature", "OperateBandGroup", "OperateFaultButton", "OperateAntennaButton",
    "OperateATUGroup", "OperateCapacitanceGroup", "OperateInductanceGroup", "OperateCBTXSide",
    "OperateStatusButton", "OperateMenuButton", "OperateEditButton", "OperateUpButton", "OperateDnButton",
    "OperateResetButton", "OperateInfoButton", "OperateOvrButton", "OperateButton", "OperateStandbyButton",
    "OperateModeButton", "OperatePF1Button", "OperatePF2Button", "OperateAnt1Button", "OperateAnt2Button",
    "OperateDisplay",
};

// A tab's controls by the firmware state as the tab is entered.
TEST(Tabs, EachTabEnablesItsControlsByTheFirmwareState)
{
    Globals::Reset();
    VersionedFilename::m_mstrPath.clear(); // no folder checked: no file known to be missing
    Window1 w;
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    const QList<QWidget*> configuration = {w.EditConfigButton(),   w.SaveConfig(),           w.RestoreConfig(),
                                           w.DisplayFaultTable(),  w.ATUMemoryEraseButton(), w.ResetConfigButton(),
                                           w.SetDateTimeButton()};
    QList<QWidget*> tester = {w.TesterField()};
    for (int i = 0; i < 16; ++i)
        tester << w.CommandMacroButton(i);

    const struct {
        const char* status;
        bool networked;
        bool firmware;     // the firmware-send button
        bool operate;      // the Operate panel
        bool power;        // POWER ON
        bool configuration;
        bool tester;
    } cases[] = {
        {"Main", false, true, true, true, true, true},
        {"Main", true, true, true, false, true, true},
        {"BootLoader", false, true, false, false, false, true},
        {"bootloader", false, true, false, false, false, true},
        {"Unknown", false, false, false, false, false, false},
    };
    for (const auto& c : cases) {
        Globals::m_FirmwareStatus = QString::fromLatin1(c.status);
        Globals::m_Networked = c.networked;
        const std::string label = std::string(c.status) + (c.networked ? " networked" : "");
        w.TesterField()->clearFocus();
        w.TabPanel1()->SetValue(kFirmware);
        EXPECT_EQ(c.firmware, w.SendVLA2200Button()->isEnabled()) << label;

        w.TabPanel1()->SetValue(kOperate);
        for (const char* name : kOperateControls) {
            const QWidget* control = w.findChild<QWidget*>(QString::fromLatin1(name));
            ASSERT_NE(nullptr, control) << name;
            EXPECT_EQ(c.operate, control->isEnabled()) << label << " " << name;
        }
        EXPECT_EQ(c.operate, w.OperateBand(11)->isEnabled()) << label;
        EXPECT_EQ(c.power, w.OperateCBPower()->isEnabled()) << label;

        w.TabPanel1()->SetValue(kConfiguration);
        for (QWidget* b : configuration)
            EXPECT_EQ(c.configuration, b->isEnabled()) << label << " " << b->objectName().toStdString();

        w.TabPanel1()->SetValue(kCommandTester);
        for (QWidget* b : tester)
            EXPECT_EQ(c.tester, b->isEnabled()) << label << " " << b->objectName().toStdString();
        EXPECT_EQ(c.tester, w.TesterField()->hasFocus()) << label;
        EXPECT_TRUE(w.EditMacrosButton()->isEnabled()) << label;
        EXPECT_TRUE(w.ClearButton()->isEnabled()) << label; // the terminal can always be emptied

        w.TabPanel1()->SetValue(kPort);
    }
    Globals::Reset();
}

// UIElementsEnable(False) disables a fixed set across the tabs and nothing
// else; entering a tab again enables its controls by the firmware state.
TEST(Tabs, UIElementsEnableFalseDisablesItsSetUntilTheTabIsEnteredAgain)
{
    Globals::Reset();
    VersionedFilename::m_mstrPath.clear(); // no folder checked: no file known to be missing
    Globals::m_FirmwareStatus = QStringLiteral("Main");
    Window1 w;
    w.show();
    for (const int tab : {kFirmware, kOperate, kConfiguration, kCommandTester})
        w.TabPanel1()->SetValue(tab);
    w.TabPanel1()->SetValue(kPort);

    QList<QWidget*> disabled = {w.SendVLA2200Button(), w.OperatePAVoltage(), w.OperatePACurrent(),
                                w.OperateTemperature(), w.OperateBandGroup(), w.OperateInputPower(),
                                w.OperateSWR(),         w.SaveConfig(),       w.RestoreConfig(),
                                w.DisplayFaultTable(),  w.TesterField()};
    for (int i = 0; i < 16; ++i)
        disabled << w.CommandMacroButton(i);
    const QList<QWidget*> kept = {w.EditConfigButton(),    w.ATUMemoryEraseButton(), w.ResetConfigButton(),
                                  w.SetDateTimeButton(),   w.EditMacrosButton(),     w.OperateModeButton(),
                                  w.OperateForwardPower(), w.OperateCapacitanceGroup(), w.OperateCBPower(),
                                  w.ClearButton()};
    for (QWidget* c : disabled + kept)
        ASSERT_TRUE(c->isEnabled()) << c->objectName().toStdString();

    w.UIElementsEnable(false);
    for (QWidget* c : disabled)
        EXPECT_FALSE(c->isEnabled()) << c->objectName().toStdString();
    for (QWidget* c : kept)
        EXPECT_TRUE(c->isEnabled()) << c->objectName().toStdString();

    for (const int tab : {kFirmware, kOperate, kConfiguration, kCommandTester})
        w.TabPanel1()->SetValue(tab);
    w.TabPanel1()->SetValue(kPort);
    for (QWidget* c : disabled)
        EXPECT_TRUE(c->isEnabled()) << c->objectName().toStdString();
    Globals::Reset();
}

// A batch run scheduled just before the user leaves the Operate tab, but
// not yet begun, already counts as running: the change lets it write its
// batch first (without waiting out the stop's full second), drains its
// replies, and nothing is written once the change has returned. (A batch
// that never ends is held to the full wait: see the poll's own tests.)
TEST(Tabs, ARunScheduledBeforeTheChangeIsWrittenFirstAndNothingAfter)
{
    OperateRig rig;
    ASSERT_TRUE(rig.Open(Path::Tcp)) << rig.sim.error().toStdString();
    {
        const QSignalBlocker quiet(rig.w.TabPanel1());
        rig.w.TabPanel1()->SetValue(kOperate);
    }
    Globals::m_TabPanel = kOperate;
    rig.sim.clearLog();
    rig.w.OperatePollThread()->Run();
    const qint64 pausedBefore = platform::PausedMs();
    QElapsedTimer t;
    t.start();
    rig.w.TabPanel1()->SetValue(kConfiguration);
    EXPECT_LT(platform::PausedMs() - pausedBefore, Operate::PollCycle::kStopPasses * Operate::PollCycle::kStopPassMs)
        << "the change waited out the stop for a run that ends at once";
    // What the count misses, the wall clock catches, with ten times room.
    EXPECT_LT(t.elapsed(), 10 * Operate::PollCycle::kStopPasses * Operate::PollCycle::kStopPassMs);
    EXPECT_FALSE(rig.w.m_threadRunning);
    const QString written = rig.sim.received();
    EXPECT_EQ(optabtest::Batch(1), written);
    platform::DoEvents(300);
    EXPECT_EQ(written, rig.sim.received());
    EXPECT_EQ(QString(), rig.w.DataIO1()->ReadAll()) << "the batch's replies were drained";
}

} // namespace

namespace {

QList<QWidget*> ConfigurationButtons(Window1& w)
{
    return {w.EditConfigButton(), w.SaveConfig(),           w.RestoreConfig(),    w.DisplayFaultTable(),
            w.ATUMemoryEraseButton(), w.ResetConfigButton(), w.SetDateTimeButton()};
}

} // namespace

// The amplifier falls silent while the Operate tab polls it: every tab then
// treats it as unknown (no firmware send, no configuration tool, no tester,
// no identification in the title), until it answers again and is
// identified.
TEST(Tabs, AmplifierLostDuringThePollIsUnknownOnEveryTabUntilItAnswers)
{
    OperateRig rig;
    Window1& w = rig.w;
    Globals::m_strMcuVersion = QStringLiteral("01.52");
    Globals::m_SerialNumber = 1234;
    Globals::m_dwBaudRate = 38400;
    VersionedFilename::m_mstrPath = QStringLiteral("vla2200fw 0152.hex");
    ASSERT_TRUE(rig.Open(Path::Pty)) << rig.sim.error().toStdString();
    w.MCUinstalledText()->setText(QStringLiteral("01.52"));
    ASSERT_TRUE(rig.EnterOperateAndSweep());

    ampsim::Faults silent;
    silent.silent = true;
    rig.sim.setFaults(silent);
    ASSERT_TRUE(WaitFor([&] { return w.Poll().LinkLost(); }, 15000));
    EXPECT_EQ(w.windowTitle().toStdString(), devlink::RevisionTitle(devlink::host().ShortVersion()).toStdString());

    // The Firmware and Configuration tabs' tools, on or off with the
    // amplifier, and the installed version the Firmware tab shows.
    const auto expectTools = [&](bool on, const QString& installed) {
        w.TabPanel1()->SetValue(kFirmware);
        EXPECT_EQ(w.SendVLA2200Button()->isEnabled(), on);
        EXPECT_EQ(w.MCUinstalledText()->text(), installed);
        w.TabPanel1()->SetValue(kConfiguration);
        for (QWidget* b : ConfigurationButtons(w))
            EXPECT_EQ(b->isEnabled(), on) << b->objectName().toStdString();
    };
    expectTools(false, QStringLiteral("---"));
    w.TabPanel1()->SetValue(kCommandTester);
    EXPECT_FALSE(w.TesterField()->isEnabled());

    // Switched on again: back on the Operate tab it is found and
    // identified afresh; the window shows what it says now, not what it
    // said before it fell silent.
    rig.sim.setFaults({});
    w.TabPanel1()->SetValue(kOperate);
    ASSERT_TRUE(WaitFor([&] { return !w.Poll().LinkLost(); }, 15000));
    EXPECT_TRUE(Globals::IsMain());
    EXPECT_TRUE(w.windowTitle().endsWith(QStringLiteral(" - S/N 12345 on USB at 38400 bps")))
        << w.windowTitle().toStdString();
    expectTools(true, QStringLiteral("01.60"));
    VersionedFilename::m_mstrPath.clear();
}

// Send Firmware pressed while the amplifier has gone silent (unnoticed, off
// the Operate tab): the user is told it is not answering, not that it is
// some other device, and every tab now treats it as unknown.
TEST(Tabs, SendFirmwareToASilentAmplifierSaysItIsNotAnswering)
{
    OperateRig rig;
    Window1& w = rig.w;
    Globals::m_strMcuVersion = QStringLiteral("01.52");
    VersionedFilename::m_mstrPath = QStringLiteral("vla2200fw 0152.hex");
    ASSERT_TRUE(rig.Open(Path::Pty)) << rig.sim.error().toStdString();
    w.TabPanel1()->SetValue(kFirmware);
    ASSERT_TRUE(w.SendVLA2200Button()->isEnabled());

    ampsim::Faults silent;
    silent.silent = true;
    rig.sim.setFaults(silent);
    testsupport::Prompts().Clear();
    QTest::mouseClick(w.SendVLA2200Button(), Qt::LeftButton);
    const QStringList said = testsupport::Prompts().Texts(QStringLiteral("message"));
    EXPECT_EQ(said, QStringList{QStringLiteral("The VLA2200 is not answering")});
    EXPECT_FALSE(w.StatusField()->toPlainText().contains(QStringLiteral("does not appear")));
    EXPECT_TRUE(Globals::IsUnknown());
    EXPECT_FALSE(w.SendVLA2200Button()->isEnabled());
    EXPECT_EQ(w.MCUinstalledText()->text(), QStringLiteral("---"));
    w.TabPanel1()->SetValue(kConfiguration);
    for (QWidget* b : ConfigurationButtons(w))
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
    VersionedFilename::m_mstrPath.clear();
}
