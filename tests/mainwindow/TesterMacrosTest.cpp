// The sixteen macro buttons send their command strings unchanged, in one
// write, with the echo in green; "Edit Macros" opens the editor over the
// main window and its Save takes effect at once.

#include "TesterFixture.h"

#include "macros/CommandMacroWin.h"
#include "platform/KeyAccess.h"

#include <QAction>

using namespace testertab;

namespace {

class Macros : public OverEachLink {};

} // namespace

TEST_P(Macros, AButtonSendsItsCommandUnchangedAndEchoesIt)
{
    testsupport::SimHarness sim;
    ASSERT_TRUE(sim.isRunning()) << sim.error().toStdString();
    Window1& win = Open(sim, GetParam());
    win.mCommandMacroCommandText = QStringList(16, QString());
    // Unterminated last: the amplifier waits for its ";".
    const struct {
        int index;
        const char* command;
        const char* reply;
    } cases[] = {
        {2, "^rv;^rv;", "^RV01.60;^RV01.60;"}, // several commands in one string
        {0, "  ^rv;  ", "^RV01.60;"}, // spaces are sent too
        {15, "^fq", ""},              // no ";" added
    };
    for (const auto& c : cases)
        win.mCommandMacroCommandText[c.index] = QString::fromUtf8(c.command);

    for (const auto& c : cases) {
        win.ClearButton()->click();
        sim.clearLog();
        win.CommandMacroButton(c.index)->click();
        const QByteArray command(c.command);
        ASSERT_TRUE(sim.waitForReceived(command)) << c.command;
        if (*c.reply) {
            EXPECT_TRUE(WaitForTerminalEnding(QString::fromUtf8(c.reply))) << c.command;
        }
        QTest::qWait(50);
        const auto records = sim.receivedRecords();
        ASSERT_EQ(records.size(), 1) << c.command;
        EXPECT_EQ(records[0].bytes, command);
        const QTextDocument& doc = *win.TesterTermField()->document();
        EXPECT_EQ(doc.toPlainText(), QStringLiteral("\n") + QString::fromUtf8(c.command) + QString::fromUtf8(c.reply));
        EXPECT_EQ(TextIn(doc, kGreen), QString::fromUtf8(c.command));
    }

    // An empty macro (every one not set) does nothing at all.
    win.ClearButton()->click();
    win.TesterTermField()->setPlainText(QStringLiteral("before"));
    sim.clearLog();
    win.CommandMacroButton(5)->click();
    QTest::qWait(100);
    EXPECT_TRUE(sim.received().isEmpty());
    EXPECT_EQ(win.TesterTermField()->toPlainText(), "before");
}

INSTANTIATE_TEST_SUITE_P(Links, Macros, testing::Values(Channel::Pty, Channel::Tcp),
                         [](const testing::TestParamInfo<Channel>& info) { return ChannelName(info.param); });

TEST_F(TesterTab, EditedMacroTakesEffectAtOnceAfterSave)
{
    testsupport::SimHarness sim;
    ASSERT_TRUE(sim.isRunning()) << sim.error().toStdString();
    Window1& win = Open(sim, Channel::Pty);
    win.move(31, 41); // the editor, centred over it, fits on the screen
    win.resize(731, win.height());
    QTest::qWait(10);
    const QRect main = win.geometry();
    ASSERT_EQ(main.width(), 731);

    bool checked = false;
    testsupport::Prompts().QueueModalAction([&](QDialog& dialog) {
        auto& editor = dynamic_cast<macros::CommandMacroWin&>(dialog);
        // Centred to the pixel (truncated), 40 pixels below the main
        // window's top; the tab panel is left enabled.
        EXPECT_EQ(editor.geometry().left(), static_cast<int>(main.left() + 731 / 2.0 - 594 / 2.0));
        EXPECT_EQ(editor.geometry().top(), main.top() + 40);
        EXPECT_TRUE(win.TabPanel1()->isEnabled());
        // The application's menu bar, found by name.
        for (QAction* item : {editor.HelpMenu(), editor.BrowserHelp(), editor.UntitledSeparator(),
                              editor.HelpAboutVLA2200Util(), editor.HelpReleaseNotes(), editor.HelpVLA2200UtilHelp(),
                              editor.WindowMenu(), editor.WindowSettodefaultposition(), editor.UntitledSeparator0(),
                              editor.WindowZoom(), editor.WindowMinimize(), editor.ViewMenu(),
                              editor.ViewVerboseLogging(), editor.ViewTraceMenu(), editor.ViewAdvancedMode(),
                              editor.FileMenu(), editor.FileQuit()})
            EXPECT_NE(item, nullptr);
        EXPECT_EQ(editor.MacroField(2)->text(), platform::Unmarked(win.CommandMacroButton(2)->text()));
        editor.MacroField(2)->setText(QStringLiteral("Serial No."));
        editor.MacroCommandField(2)->setText(QStringLiteral("^sn;"));
        editor.PushButton1()->click();
        checked = true;
    });
    win.EditMacrosButton()->click();
    ASSERT_TRUE(checked);
    EXPECT_EQ(testsupport::Prompts().Texts(QStringLiteral("modal")), QStringList({"Edit Macros"}));
    EXPECT_EQ(platform::Unmarked(win.CommandMacroButton(2)->text()), "Serial No.");
    EXPECT_EQ(win.mCommandMacroCommandText.value(2), "^sn;");

    sim.clearLog();
    win.CommandMacroButton(2)->click();
    EXPECT_TRUE(sim.waitForReceived("^sn;"));

    // Cancel changes nothing.
    testsupport::Prompts().QueueModalAction([](QDialog& dialog) {
        auto& editor = dynamic_cast<macros::CommandMacroWin&>(dialog);
        editor.MacroField(2)->setText(QStringLiteral("other"));
        editor.PushButton2()->click();
    });
    win.EditMacrosButton()->click();
    EXPECT_EQ(platform::Unmarked(win.CommandMacroButton(2)->text()), "Serial No.");
    EXPECT_EQ(win.mCommandMacroButtonText.value(2), "Serial No.");
}
