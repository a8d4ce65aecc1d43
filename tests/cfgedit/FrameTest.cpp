// The editor's window, its frame and its open sequence.

#include "EditorFixture.h"
#include "help/PageLayout.h"

#include "cfgedit/ABcc.h"
#include "cfgedit/PFcc.h"
#include "help/CorvaneEngine.h"
#include "support/HelpPages.h"
#include "mainwindow/TesterFixture.h"
#include "platform/WindowBuilder.h"

#include <QApplication>
#include <QDir>
#include <QPointer>
#include <QTest>
#include <QTimer>

using namespace cfgedittest;
using platform::ControlInfo;

namespace {

// Tests on plain Frame use at most one link, mostly Tcp, and the fixture below repeats its test
// over Pty and Tcp. One test builds an EditConfig directly to see the stored window. The others go
// through OpenEditor(), which runs the open sequence against a simulator, so the simulator's
// faults and the firmware number must be set before that call.
class Frame : public EditorTest {};
class FrameOverEachLink : public OverEachLink {};

const QStringList kFrameControls = {"SaveButton", "CancelButton", "ApplyButton", "HelpButton",
                                    "StatusLabel", "BasePanel",    "TabPanel1",   "TabPanel2"};
// These are matched against a control's parent, unlike the list above, which is matched against a
// control's own name. TabPanel1 therefore stands in both.
const QStringList kAntennaParents = {"TabPanel1", "BandAntennaGroup", "EnabledAntennaGroup", "PreferredAntennaGroup"};

QString FrameDump(const EditConfig& e)
{
    return platform::LayoutDump(e.Builder(),
                                [](const ControlInfo& info) { return kFrameControls.contains(info.name); });
}

QString AntennaDump(const EditConfig& e)
{
    return platform::LayoutDump(e.Builder(), [](const ControlInfo& info) {
        // Both conditions must hold: a control with a listed parent but another panel number is
        // left out of the dump.
        return info.panel == 1 && kAntennaParents.contains(info.parent);
    });
}

} // namespace

// The constructor is called directly instead of EditConfig::Instance(), and no simulator is
// connected, so whatever the checks find comes from building the window alone.
TEST_F(Frame, BuiltWindowMatchesItsStoredLayoutAndRanNoHandler)
{
    // Built but not opened: the stored state of every control.
    EditConfig e(&mainWindow);
    ASSERT_TRUE(e.BuildError().isEmpty()) << e.BuildError().toStdString();
    // ReadFixture returns a "<missing fixture ...>" text when the file cannot be opened, so an
    // absent layout file fails here as a text difference.
    EXPECT_EQ(FrameDump(e).toStdString(), ReadFixture("frame").toStdString());
    EXPECT_EQ(AntennaDump(e).toStdString(), ReadFixture("antenna").toStdString());
    EXPECT_EQ(e.windowTitle(), "VLA2200 Configuration");
    EXPECT_EQ(e.size(), QSize(612, 439));
    EXPECT_EQ(e.minimumSize(), e.maximumSize());

    // The "All" buttons are stored selected, yet no handler ran: nothing
    // was stored as edited and no box changed.
    EXPECT_TRUE(e.AntennaBandButton(11)->Value());
    // Index 11 follows the eleven single bands, 0 to 10, which are also the eleven digits of an
    // enable code.
    EXPECT_TRUE(e.ThresholdsBandButton(11)->Value());
    // After an opening these two strings hold eleven digits each. Empty strings show that neither
    // a query nor a click handler has filled them.
    EXPECT_TRUE(e.m_currentAntEnablePending.isEmpty());
    EXPECT_TRUE(e.m_currentAntPreferredPending.isEmpty());
    EXPECT_FALSE(e.m_startup);
    for (const char* handler : {"AntennaBandButton_Action", "AntEnabled_Action", "AntPreferred_Action",
                                "SaveButton_Action", "CancelButton_Action", "BasePanel_Change"})
        EXPECT_TRUE(e.Builder().BoundHandlers().contains(handler)) << handler;

    // The 30 m button, made last, is still index 4 and fifth in its column.
    EXPECT_EQ(e.AntennaBandButton(4)->text(), "30");
    EXPECT_EQ(e.AntennaBandButton(4)->mapTo(&e, QPoint()), QPoint(128, 272));
}

TEST_P(FrameOverEachLink, OpensOverTheMainWindowReadyWithApplyOffAlsoAfterAFailedQuery)
{
    for (const bool silent : {false, true}) {
        fresh();
        SimHarness sim;
        ASSERT_TRUE(Connect(sim, GetParam()));
        if (silent) {
            ampsim::Faults f;
            // Set after Connect, whose own exchange must succeed, and before OpenEditor, which
            // sends the queries.
            f.replyFaults["aeab"].silent = true;
            sim.setFaults(f);
        }
        EditConfig& e = OpenEditor();
        // 100 + 801 / 2 - 306 = 194.5, truncated; 55 below the main window's top.
        EXPECT_EQ(e.geometry().topLeft(), QPoint(194, 175)) << silent;
        EXPECT_TRUE(e.SaveButton()->isEnabled()) << silent;
        EXPECT_TRUE(e.CancelButton()->isEnabled()) << silent;
        EXPECT_TRUE(e.HelpButton()->isEnabled()) << silent;
        EXPECT_FALSE(e.ApplyButton()->isEnabled()) << silent;
        EXPECT_TRUE(e.BasePanel()->isEnabled()) << silent;
        EXPECT_FALSE(e.m_startup);
        EXPECT_EQ(e.StatusLabel()->text(), "");
        // Unread settings keep their controls disabled.
        EXPECT_EQ(e.AntEnabled(0)->isEnabled(), !silent);
        // Only aeab was silenced, yet the preferred antenna is disabled too: a query with no
        // answer ends the chain, so apab is never asked.
        EXPECT_EQ(e.AntPreferred(0)->isEnabled(), !silent);
        // The editor must be gone before the next round, since Instance() would otherwise hand
        // back the open one. It also has to close while this round's simulator still exists.
        CloseEditor();
    }
}

TEST_F(Frame, TabPanel2GetsThePanePagesOfItsFirmwareAndKeepsItsSelection)
{
    const struct {
        int firmware;
        QStringList pages;
    } cases[] = {
        {0, {"ATU XCVR Key", "Network", "Banner"}},
        {152, {"ATU XCVR Key", "Network", "Banner"}},
        {153, {"ATU XCVR Key", "Network", "PF Keys", "Banner"}},
        {154, {"ATU Settings/Bin", "ATU XCVR Key", "Network", "PF Keys", "Banner"}},
    };
    for (const auto& c : cases) {
        fresh();
        SimHarness sim;
        // Firmware 0 stands for a version the editor does not know. The simulator still needs a
        // version to report, so it runs as 152 in that case.
        ASSERT_TRUE(Connect(sim, Channel::Tcp, c.firmware == 0 ? 152 : c.firmware));
        // Connect has just set this global, so the case's number must be put in after it and
        // before the editor opens and picks its pages.
        Globals::m_dwMcuVersion = c.firmware;
        EditConfig& e = OpenEditor();
        EXPECT_EQ(e.TabPanel2()->Captions(), c.pages) << c.firmware;
        // Compared by caption because the index moves: "ATU XCVR Key" is page 0 up to firmware 153
        // and page 1 at 154, where "ATU Settings/Bin" comes before it.
        EXPECT_EQ(e.TabPanel2()->Captions().value(e.TabPanel2()->Value()), "ATU XCVR Key") << c.firmware;
        EXPECT_EQ(e.cc_PF.isNull(), c.firmware < 153) << c.firmware;
        EXPECT_EQ(e.cc_AB.isNull(), c.firmware < 154) << c.firmware;
        if (e.cc_PF) {
            EXPECT_EQ(e.cc_PF->mapTo(&e, QPoint()), QPoint(145, 75));
            EXPECT_EQ(e.cc_PF->size(), QSize(304, 197));
        }
        if (e.cc_AB) {
            EXPECT_EQ(e.cc_AB->mapTo(&e, QPoint()), QPoint(135, 45));
            EXPECT_EQ(e.cc_AB->size(), QSize(332, 332));
        }
        CloseEditor();
    }
}

TEST_F(Frame, OneInstanceAtATimeAndEveryOpeningReadsAfresh)
{
    SimHarness sim;
    ASSERT_TRUE(Connect(sim, Channel::Tcp));
    EditConfig& first = OpenEditor();
    EXPECT_EQ(&OpenEditor(), &first);
    EXPECT_EQ(EditConfig::Current(), &first);
    // Still one query after two calls: asking for the open editor again does not repeat the open
    // sequence.
    EXPECT_EQ(Count(sim.received(), "^aeab;"), 1);
    // An edit that is cancelled is gone at the next opening.
    first.AntPreferred(2)->click();
    // With the "All" band button selected, one click fills all eleven digits, from 00000000000 to
    // 22222222222.
    EXPECT_EQ(first.m_currentAntPreferredPending, "22222222222");
    QPointer<EditConfig> old(&first);
    first.CancelButton()->click();
    // Closing only posts the deletion. Without this the old editor would still exist at the next
    // check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(old.isNull());
    EXPECT_EQ(EditConfig::Current(), nullptr);
    // The digit after the word tells a write from the query "^apab;", which the opening did send.
    EXPECT_FALSE(sim.received().contains("^apab2"));

    EditConfig& second = OpenEditor();
    // The log was not cleared in between, so 2 means one query for each opening.
    EXPECT_EQ(Count(sim.received(), "^aeab;"), 2);
    EXPECT_EQ(second.m_currentAntPreferredPending, "00000000000");
    EXPECT_TRUE(second.AntPreferred(0)->Value());
    EXPECT_FALSE(second.ApplyButton()->isEnabled());
}

TEST_F(Frame, ReturnPressesNothingAndEscapePressesCancelOnlyWhileItIsEnabled)
{
    SimHarness sim;
    ASSERT_TRUE(Connect(sim, Channel::Tcp));
    EditConfig& e = OpenEditor();
    e.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&e));
    e.activateWindow();
    QPointer<EditConfig> guard(&e);
    // The base panel's page change hands the focus to the inner tab panel.
    e.BasePanel()->SetValue(1);
    EXPECT_TRUE(e.TabPanel2()->isAncestorOf(QApplication::focusWidget()));
    e.BasePanel()->SetValue(0);
    EXPECT_TRUE(e.TabPanel1()->isAncestorOf(QApplication::focusWidget()));
    // Leaves an edit pending, so that a Return reaching Apply or OK would send a write and show up
    // in the log.
    e.AntPreferred(2)->click();
    sim.clearLog();

    QTest::keyClick(&e, Qt::Key_Return);
    EXPECT_TRUE(guard && guard->isVisible());
    e.CancelButton()->setEnabled(false);
    QTest::keyClick(&e, Qt::Key_Escape);
    EXPECT_TRUE(guard && guard->isVisible());
    e.CancelButton()->setEnabled(true);
    QTest::keyClick(&e, Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull() || !guard->isVisible());
    // Gives a command sent by mistake time to reach the simulator before the log is checked.
    platform::DoEvents(50);
    EXPECT_TRUE(sim.received().isEmpty()) << sim.received().toStdString();
}

TEST_F(Frame, TheCloseBoxDoesNothingWhileTheOpenSequenceOrApplyWaits)
{
    SimHarness sim;
    ASSERT_TRUE(Connect(sim, Channel::Tcp));
    ampsim::Faults f;
    // Long enough for several ticks of the 20 ms timer to fall into the wait, and short enough for
    // the first attempt to get its answer.
    f.replyFaults["aeab"].delayMs = 150;
    sim.setFaults(f);
    // Tries to close the editor whenever one exists and waits.
    int refused = 0;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (EditConfig* e = EditConfig::Current(); e && e->Busy()) {
            e->close();
            // Only the address is compared, since e must not be used if the close went through.
            if (EditConfig::Current() == e)
                ++refused;
        }
    });
    closer.start(20);
    EditConfig& e = OpenEditor();
    QPointer<EditConfig> guard(&e);
    // Shows that a close was really tried during the wait; otherwise the test would pass without
    // testing anything.
    EXPECT_GT(refused, 0);
    ASSERT_TRUE(guard);
    EXPECT_EQ(e.m_currentAntEnable, "11111111111");

    e.AntEnabled(1)->click();
    // Counted afresh, so the refusals during the opening cannot stand in for those during Apply.
    refused = 0;
    e.ApplyButton()->click();
    EXPECT_GT(refused, 0);
    ASSERT_TRUE(guard);
    EXPECT_EQ(e.m_currentAntEnable, "00000000000");
    closer.stop();
}

TEST_F(Frame, HelpAsksTheHelpEngineForItsPageAndTheEditorStaysOpen)
{
    SimHarness sim;
    ASSERT_TRUE(Connect(sim, Channel::Tcp));
    // What the help shows, not how fast: bounds no machine or build misses.
    const help::ScopedLayoutBounds bounds(help::kRoomyLayoutBounds);
    CorvaneGlobals::Corvane = std::make_unique<CorvaneEngine>(QPoint(100, 120));
    CorvaneGlobals::Corvane->HelpFolder = QStringLiteral(VLA_HELP_SOURCE);
    Globals::appHelpFolder = QStringLiteral(VLA_HELP_SOURCE);
    EditConfig& e = OpenEditor();
    e.HelpButton()->click();
    const auto viewers = CorvaneGlobals::OpenViewers();
    ASSERT_EQ(viewers.size(), 1);
    ASSERT_TRUE(testsupport::WaitForHelpPages());
    EXPECT_EQ(QFileInfo(viewers.front()->CurrentPage()).fileName(), "EditConfiguration.htm");
    EXPECT_EQ(EditConfig::Current(), &e);
    EXPECT_TRUE(prompts().Texts("message").isEmpty()) << prompts().Texts("message").join('|').toStdString();
    viewers.front()->close();
    // The engine is a global and would otherwise outlive this test.
    CorvaneGlobals::Corvane.reset();
}

INSTANTIATE_TEST_SUITE_P(Links, FrameOverEachLink, testing::Values(Channel::Pty, Channel::Tcp),
                         [](const auto& info) { return std::string(ChannelName(info.param)); });

// The main window's button: the tab panel stays disabled while the editor
// is open and comes back when it closes.
class FromMainWindow : public testertab::TesterTab {};

TEST_F(FromMainWindow, EditConfigurationOpensTheEditorModallyWithTheTabPanelDisabled)
{
    SimHarness sim;
    ASSERT_TRUE(sim.isRunning());
    Window1& w = Open(sim, Channel::Tcp, 3);
    // Where the editor fits on the test screen, which keeps windows on it.
    w.setGeometry(0, 120, 801, w.height());
    Globals::m_dwMcuVersion = 154;
    // Starts as true, and modality below as NonModal, so the checks also fail if the queued action
    // never ran.
    bool panelEnabled = true;
    QPoint at;
    QRect main;
    Qt::WindowFlags flags;
    Qt::WindowModality modality = Qt::NonModal;
    // Queued before the click because the click returns only once the dialog has closed. What the
    // checks need is copied out while the dialog is still open.
    testsupport::Prompts().QueueModalAction([&](QDialog& dialog) {
        panelEnabled = w.TabPanel1()->isEnabled();
        flags = dialog.windowFlags();
        modality = dialog.windowModality();
        at = dialog.geometry().topLeft();
        dialog.close();
    });
    main = w.geometry();
    w.EditConfigButton()->click();
    EXPECT_EQ(testsupport::Prompts().Texts("modal"), QStringList{"VLA2200 Configuration"});
    EXPECT_FALSE(panelEnabled);
    // A document window that can be minimised, not zoomed; modal to the
    // main window only, so a help window opened from it takes input.
    EXPECT_TRUE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_EQ(modality, Qt::WindowModal);
    // The main window keeps its own width; the editor is centred across it.
    EXPECT_EQ(at, QPoint(static_cast<int>(main.left() + main.width() / 2.0 - 306), main.top() + 55));
    EXPECT_TRUE(w.TabPanel1()->isEnabled());
    // The last "^" asks for a further command right behind the query, so a log that ends with the
    // query fails.
    EXPECT_TRUE(sim.received().contains("^aeab;^"));
}
