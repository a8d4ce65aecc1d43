// Macros edited in "Edit Macros" reach the buttons at once, the amplifier
// exactly as saved, and the preferences file at exit, one line each.

#include "ShellFixture.h"
#include "TesterFixture.h"

#include "macros/CommandMacroWin.h"

#include <QClipboard>
#include <QGuiApplication>

namespace {

class MacroRestart : public shelltest::ShellTest {};

// Edits the macros in the editor opened from `w`'s button: `edit` runs in
// the editor, then Save.
void EditAndSave(Window1& w, const std::function<void(macros::CommandMacroWin&)>& edit)
{
    testsupport::Prompts().QueueModalAction([&](QDialog& d) {
        auto& editor = dynamic_cast<macros::CommandMacroWin&>(d);
        edit(editor);
        editor.PushButton1()->click();
    });
    w.EditMacrosButton()->click();
}

} // namespace

TEST_F(MacroRestart, SavedPairsComeBackAfterARestartWithEveryLineBreakASpace)
{
    Window1& w = Start();
    QStringList captions;
    QStringList commands;
    for (int i = 0; i < macros::kMacroCount; ++i) {
        captions << QStringLiteral("Label %1").arg(i + 1);
        commands << QStringLiteral("^c%1;").arg(i);
    }
    captions[2] = QStringLiteral("Freq");
    commands[2] = QStringLiteral("^fq;");
    EditAndSave(w, [&](macros::CommandMacroWin& editor) {
        for (int i = 0; i < macros::kMacroCount; ++i) {
            editor.MacroField(i)->setText(captions[i]);
            editor.MacroCommandField(i)->setText(commands[i]);
        }
        // Pasted into a command field with its own Ctrl-V, and a label
        // that came to hold line breaks.
        QGuiApplication::clipboard()->setText(QStringLiteral("a\r\nb"));
        editor.MacroCommandField(5)->clear();
        editor.MacroCommandField(5)->setFocus();
        QTest::keyClick(editor.MacroCommandField(5), Qt::Key_V, Qt::ControlModifier);
        editor.MacroField(7)->setText(QStringLiteral("two\r\n\r\nlines"));
    });
    commands[5] = QStringLiteral("a b");
    captions[7] = QStringLiteral("two lines");
    EXPECT_EQ(w.CommandMacroButton(2)->text(), QStringLiteral("Freq"));
    EXPECT_EQ(w.mCommandMacroButtonText, captions);
    EXPECT_EQ(w.mCommandMacroCommandText, commands);

    w.close(); // writes the preferences file
    const auto prefs = shelltest::ReadPrefs();
    for (int i = 0; i < macros::kMacroCount; ++i) {
        EXPECT_EQ(prefs.value(QStringLiteral("Macro%1Button").arg(i + 1)), captions[i]) << i;
        EXPECT_EQ(prefs.value(QStringLiteral("Macro%1Command").arg(i + 1)), commands[i]) << i;
    }

    window.reset();
    TavoEasyPrefs::Reset();
    Window1& again = Start();
    EXPECT_EQ(again.mCommandMacroButtonText, captions);
    EXPECT_EQ(again.mCommandMacroCommandText, commands);
    for (int i = 0; i < macros::kMacroCount; ++i)
        EXPECT_EQ(again.CommandMacroButton(i)->text(), captions[i]) << i;
}

class MacroSend : public testertab::TesterTab {};

TEST_F(MacroSend, ASavedCommandGoesOutExactlyAsSaved)
{
    testsupport::SimHarness sim;
    ASSERT_TRUE(sim.isRunning()) << sim.error().toStdString();
    Window1& win = Open(sim, ampsim::Channel::Pty);
    EditAndSave(win, [](macros::CommandMacroWin& editor) {
        editor.MacroField(2)->setText(QStringLiteral("Freq"));
        editor.MacroCommandField(2)->setText(QStringLiteral("^fq;"));
    });
    sim.clearLog();
    win.CommandMacroButton(2)->click();
    EXPECT_TRUE(sim.waitForReceived("^fq;"));
    QTest::qWait(100);
    EXPECT_EQ(sim.received(), QByteArray("^fq;"));
}
