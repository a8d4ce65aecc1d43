// The Configuration tab's tool buttons: every tool runs with the tab
// panel disabled and the tab fixed; save and restore start from a
// flushed link.

#include "TesterFixture.h"

#include "cfgedit/EditConfig.h"
#include "cfgedit/EditConfigSettings.h"
#include "platform/KeyAccess.h"

#include <QTabBar>

using namespace testertab;

namespace {

// A row pairs a button getter with the std::function slot its click is expected to run, both as
// pointers to members, so one loop can drive every tool on whichever window it has.
struct ToolCase {
    const char* name;
    QPushButton* (Window1::*button)() const;
    std::function<void()> Window1::ConfigTools::*tool;
    bool flushes;
};

// Each name is compared with the button's caption after platform::Unmarked, so a caption change
// needs the same change here.
const ToolCase kTools[] = {
    {"Edit Configuration", &Window1::EditConfigButton, &Window1::ConfigTools::EditConfig, false},
    {"Save Configuration", &Window1::SaveConfig, &Window1::ConfigTools::SaveConfig, true},
    {"Restore Configuration", &Window1::RestoreConfig, &Window1::ConfigTools::RestoreConfig, true},
    {"Display Fault Table", &Window1::DisplayFaultTable, &Window1::ConfigTools::DisplayFaultTable, false},
    {"ATU Memory Erase", &Window1::ATUMemoryEraseButton, &Window1::ConfigTools::ATUMemoryErase, false},
    {"Reset Configuration", &Window1::ResetConfigButton, &Window1::ConfigTools::ResetConfig, false},
    {"Set Date and Time", &Window1::SetDateTimeButton, &Window1::ConfigTools::SetDateTime, false},
};

// A suite of its own, so its tests get their own instantiation below, apart from the tests written
// directly on OverEachLink.
class ConfigTools : public OverEachLink {};

} // namespace

TEST_P(ConfigTools, EachToolRunsWithTheTabPanelDisabledAndSaveAndRestoreFlushFirst)
{
    testsupport::SimHarness sim;
    ASSERT_TRUE(sim.isRunning()) << sim.error().toStdString();
    Window1& win = Open(sim, GetParam(), 3);
    // One exchange first, so the simulator knows the connection.
    win.DataIO1()->Write(QStringLiteral(";"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return win.DataIO1()->BytesAvailable() > 0; }, 2000));

    for (const ToolCase& c : kTools) {
        QPushButton* button = (win.*c.button)();
        ASSERT_NE(button, nullptr) << c.name;
        EXPECT_EQ(platform::Unmarked(button->text()), c.name);
        // Input the amplifier sent unasked waits in the port: on this tab
        // nothing reads it but the tools.
        sim.inject(QByteArrayLiteral("^STALE;"), GetParam());
        // "^STALE;" is 7 bytes. In the first pass the reply to the ";" is still unread ahead of
        // it, so the count may be higher.
        ASSERT_TRUE(QTest::qWaitFor([&] { return win.DataIO1()->BytesAvailable() >= 7; }, 2000)) << c.name;

        int runs = 0;
        // The starting values are ones a proper run must replace: if the tool never ran, the
        // checks on panelEnabled and tabAfterClick would fail too, not just the one on runs.
        bool panelEnabled = true;
        int tabAfterClick = -1;
        int pending = -1;
        // Replaces the real tool with a probe that records what a tool would see. It captures this
        // pass's locals by reference, which is sound because each slot is clicked only in its own
        // pass.
        win.mConfigTools.*c.tool = [&] {
            ++runs;
            panelEnabled = win.TabPanel1()->isEnabled();
            pending = win.DataIO1()->BytesAvailable();
            // The user tries another tab meanwhile.
            QTabBar* bar = win.TabPanel1()->TabBar();
            QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(0).center());
            tabAfterClick = win.TabPanel1()->Value();
        };
        ASSERT_TRUE(button->isEnabled()) << c.name;
        // click() returns after the handler has run, so the results can be checked at once. It
        // does nothing on a disabled button, hence the check before it.
        button->click();

        EXPECT_EQ(runs, 1) << c.name;
        EXPECT_FALSE(panelEnabled) << c.name;
        EXPECT_EQ(tabAfterClick, 3) << c.name;
        // For Save, 0 bytes waiting gives true, matching flushes; for Edit, the 7 stale bytes give
        // false, matching its false.
        EXPECT_EQ(pending == 0, c.flushes) << c.name << ": " << pending << " bytes waiting";
        EXPECT_TRUE(win.TabPanel1()->isEnabled()) << c.name;
        EXPECT_EQ(win.TabPanel1()->Value(), 3) << c.name;
        EXPECT_TRUE(win.TesterTermField()->toPlainText().isEmpty()) << c.name;
        // Tools that do not flush leave "^STALE;" behind, and those old bytes could satisfy the
        // next pass's wait too early.
        win.DataIO1()->Flush();
    }

    // After a tool the tabs change again.
    QTabBar* bar = win.TabPanel1()->TabBar();
    // The same click that had no effect while a tool ran.
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(0).center());
    EXPECT_EQ(win.TabPanel1()->Value(), 0);
}

INSTANTIATE_TEST_SUITE_P(Links, ConfigTools, testing::Values(Channel::Pty, Channel::Tcp),
                         [](const testing::TestParamInfo<Channel>& info) { return ChannelName(info.param); });

TEST_P(ConfigTools, AWriteTypedInTheTesterIsReadBackByTheEditorOpenedAfterIt)
{
    testsupport::SimHarness sim;
    ASSERT_TRUE(sim.isRunning()) << sim.error().toStdString();
    Window1& win = Open(sim, GetParam());
    // Typed as a user types it: the ";" sends it.
    win.TesterField()->setFocus();
    // The "\\n" is a backslash and an n, two typed characters, not a line break; the editor must
    // later split the banner there.
    QTest::keyClicks(win.TesterField(), "^btHELLO\\nWORLD;");
    ASSERT_TRUE(sim.waitForReceived("^btHELLO\\nWORLD;"));

    win.TabPanel1()->SetValue(3);
    QList<QByteArray> asked;
    // Connected after the typed write has gone out, so asked holds only what is requested from
    // here on.
    QObject::connect(win.DataIO1(), &DataIO::RequestWritten, &win, [&](const QByteArray& r) { asked << r; });
    QStringList unread;
    QStringList lines;
    testsupport::Prompts().Clear();
    // Queued before the click, since the modal dialog opens inside it. If another dialog appears,
    // lines stays empty and the banner check fails.
    testsupport::Prompts().QueueModalAction([&](QDialog& dialog) {
        auto* editor = qobject_cast<EditConfig*>(&dialog);
        if (!editor)
            return;
        // Settings that need newer firmware than the editor reports are skipped; the others are
        // collected by caption, so a failure names them.
        for (int i = 0; i < static_cast<int>(cfgedit::Setting::Count); ++i) {
            const auto s = static_cast<cfgedit::Setting>(i);
            if (cfgedit::Ops(s).fromFirmware <= editor->Firmware() && !editor->IsRead(s))
                unread << cfgedit::Caption(s);
        }
        lines << editor->BannerLine1()->text() << editor->BannerLine2()->text();
    });
    win.EditConfigButton()->click();
    EXPECT_EQ(unread, QStringList());
    EXPECT_EQ(lines, (QStringList{"HELLO", "WORLD"}));
    EXPECT_EQ(testsupport::Prompts().Texts("message"), QStringList());
    // Each setting asked once, with no speed probe or identification.
    EXPECT_EQ(asked.join().toStdString(),
              "^aeab;^apab;^hsab;^aa;^xk;^bt;^stbab;^stnab;^staab;^stsab;^ip;^cp;^nm;^gw;^ma;^dh;");
}

TEST_F(TesterTab, ToolsNotYetInTheProgramLeaveTheTabPanelEnabled)
{
    Globals::m_FirmwareStatus = QStringLiteral("Main");
    Window1 win;
    win.show();
    win.TabPanel1()->SetValue(3);
    for (const ToolCase& c : kTools) {
        // Without a link a tool finds no amplifier, and the tab disables
        // its tools: each starts as if one had been identified.
        Globals::m_FirmwareStatus = QStringLiteral("Main");
        win.TabPanel1()->SetValue(0);
        win.TabPanel1()->SetValue(3);
        ASSERT_TRUE((win.*c.button)()->isEnabled()) << c.name;
        (win.*c.button)()->click();
        EXPECT_TRUE(win.TabPanel1()->isEnabled()) << c.name;
        EXPECT_EQ(win.TabPanel1()->Value(), 3) << c.name;
    }
}

TEST_F(TesterTab, ClosingTheMainWindowDuringAToolEndsTheFrameQuietly)
{
    Globals::m_FirmwareStatus = QStringLiteral("Main");
    // Not held in the fixture's smart pointer: with WA_DeleteOnClose the window deletes itself,
    // and a second owner would delete it again.
    auto* win = new Window1;
    win->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<Window1> guard(win);
    win->show();
    win->TabPanel1()->SetValue(3);
    bool ran = false;
    // The user closes the main window while the tool waits.
    win->mConfigTools.DisplayFaultTable = [win, &ran] {
        ran = true;
        win->close();
        // Runs the event loop inside the tool, so the window may already be gone when this
        // returns; nothing after it may touch win.
        QTest::qWait(20);
    };
    ASSERT_TRUE(win->DisplayFaultTable()->isEnabled());
    win->DisplayFaultTable()->click();
    EXPECT_TRUE(ran);
    QTest::qWait(20);
    // QPointer turns null only when the window is destroyed, so this proves deletion, not merely
    // hiding.
    EXPECT_TRUE(guard.isNull());
}
