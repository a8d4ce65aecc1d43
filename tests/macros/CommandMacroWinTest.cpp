/*
 * Drives the macro editor through its fields, buttons, keys and context menu, with a fake owner
 * standing where the main window would be. The editor reads the owner's two string lists when it
 * opens and writes them back on Save, along with the button captions; the tests compare those
 * lists before and after. Prompts and menus go through the scripted prompts, so an answer has to
 * be queued before the click that needs it. The clipboard is the application's shared one, and
 * tests that depend on its content set it first.
 */
#include "macros/CommandMacroWin.h"

#include "support/TestEnvironment.h"

#include <QAction>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using macros::CommandMacroWin;

namespace {

// The main window's side of the editor: its two arrays and its buttons'
// captions.
struct FakeOwner {
    QObject window;
    QStringList captions;
    QStringList commands;
    QMap<int, QString> shown; // captions set on the buttons

    // The result points into this object and its caption callback captures this, so the FakeOwner
    // has to outlive an editor opened with it. In the fixture that holds because the editor is
    // deleted in TearDown, before the members are destroyed.
    macros::MacroOwner owner()
    {
        macros::MacroOwner o;
        o.window = &window;
        o.buttonText = &captions;
        o.commandText = &commands;
        o.setButtonCaption = [this](int i, const QString& c) { shown[i] = c; };
        // Only File and Quit are made, each with an object name, because the editor's accessors
        // look the items up by name. An item left out here, such as the zoom entry, comes back as
        // null.
        o.menuBar = [](QWidget* parent) {
            auto* bar = new QMenuBar(parent);
            QMenu* file = bar->addMenu(QStringLiteral("File"));
            file->menuAction()->setObjectName(QStringLiteral("FileMenu"));
            file->addAction(QStringLiteral("Quit"))->setObjectName(QStringLiteral("FileQuit"));
            return bar;
        };
        return o;
    }

    // Each row gets its own values, for example "Cap 3" and "^c3;" for row 3, so a value saved to
    // the wrong row or list shows up in the comparison.
    void fill()
    {
        captions.clear();
        commands.clear();
        for (int i = 0; i < macros::kMacroCount; ++i) {
            captions << QStringLiteral("Cap %1").arg(i);
            commands << QStringLiteral("^c%1;").arg(i);
        }
    }
};

// Each test starts with no editor open and ends with none.
class MacroEditor : public testing::Test {
protected:
    // An editor left open by a test would otherwise be returned by the next test's Instance call,
    // still tied to this test's model.
    void TearDown() override
    {
        if (CommandMacroWin* open = CommandMacroWin::Current())
            delete open;
    }
    FakeOwner model;
};

// Collects one column of the editor in row order, commands or captions, so it can be compared with
// an owner's list in one step.
QStringList texts(const CommandMacroWin& w, bool commands)
{
    QStringList out;
    for (int i = 0; i < macros::kMacroCount; ++i)
        out << (commands ? w.MacroCommandField(i)->text() : w.MacroField(i)->text());
    return out;
}

} // namespace

TEST_F(MacroEditor, StandsAsLaidOutWithItsTabOrder)
{
    CommandMacroWin& w = CommandMacroWin::Instance(model.owner());
    EXPECT_EQ(w.windowTitle(), "Edit Macros");
    EXPECT_EQ(w.size(), QSize(594, 525));
    EXPECT_EQ(w.minimumSize(), w.maximumSize()); // not resizable
    EXPECT_TRUE(w.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(w.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(w.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(w.StaticText1()->text(), "Macro Label");
    EXPECT_EQ(w.StaticText2()->text(), "Macro Commands");
    EXPECT_EQ(w.StaticText2()->geometry(), QRect(129, 14, 193, 20));
    EXPECT_EQ(w.PushButton1()->text(), "Save");
    EXPECT_EQ(w.PushButton1()->geometry(), QRect(382, 492, 90, 20));
    EXPECT_EQ(w.PushButton2()->text(), "Cancel");
    EXPECT_EQ(w.PushButton2()->geometry(), QRect(484, 492, 90, 20));
    EXPECT_FALSE(w.PushButton1()->isDefault() || w.PushButton2()->isDefault());

    // Row 10 sits 27 pixels below row 9; all other rows 28 apart.
    const int tops[] = {39, 67, 95, 123, 151, 179, 207, 235, 263, 291, 318, 346, 374, 402, 430, 458};
    for (int i = 0; i < macros::kMacroCount; ++i) {
        EXPECT_EQ(w.MacroField(i)->geometry(), QRect(20, tops[i], 97, 22)) << i;
        EXPECT_EQ(w.MacroCommandField(i)->geometry(), QRect(129, tops[i], 445, 22)) << i;
    }

    // Caption, command, caption, ... then Save and Cancel, although the
    // last row is built after the buttons.
    QList<QWidget*> expected;
    for (int i = 0; i < macros::kMacroCount; ++i)
        expected << w.MacroField(i) << w.MacroCommandField(i);
    expected << w.PushButton1() << w.PushButton2();
    QList<QWidget*> chain = w.Builder().TabChain();
    // The chain also contains the labels, which are not stops of interest here. The cast is
    // non-null for a QLabel and null for a field or button, so just the labels are removed.
    chain.removeIf([](QWidget* widget) { return qobject_cast<QLabel*>(widget); });
    EXPECT_EQ(chain, expected);

    // The shared menu bar's items are found by name.
    EXPECT_NE(w.FileMenu(), nullptr);
    EXPECT_NE(w.FileQuit(), nullptr);
    EXPECT_EQ(w.WindowZoom(), nullptr); // not in this test's bar
}

TEST_F(MacroEditor, OpensFromTheArraysWithTheFirstCaptionSelected)
{
    model.fill();
    CommandMacroWin& w = CommandMacroWin::Instance(model.owner());
    EXPECT_EQ(texts(w, false), model.captions);
    EXPECT_EQ(texts(w, true), model.commands);
    EXPECT_EQ(w.MacroField(0)->selectedText(), "Cap 0");
    // A second call while the editor is open returns the same window, although it is given a newly
    // built owner.
    EXPECT_EQ(&CommandMacroWin::Instance(model.owner()), &w); // one editor at a time
}

TEST_F(MacroEditor, ArraysNotYetFilledShowTheButtonsDefaults)
{
    // The model is left unfilled, so both lists are empty. The captions then count from 1 while
    // the rows count from 0: row 0 shows "Macro 1" and row 15 shows "Macro 16".
    CommandMacroWin& w = CommandMacroWin::Instance(model.owner());
    for (int i = 0; i < macros::kMacroCount; ++i) {
        EXPECT_EQ(w.MacroField(i)->text(), QStringLiteral("Macro %1").arg(i + 1));
        EXPECT_TRUE(w.MacroCommandField(i)->text().isEmpty());
    }
    // Saving then fills both arrays to sixteen entries.
    w.MacroCommandField(15)->setText(QStringLiteral("^rv;"));
    w.PushButton1()->click();
    // These size checks are asserts because the lines after them index entry 15, which would be
    // out of range in a shorter list.
    ASSERT_EQ(model.captions.size(), 16);
    ASSERT_EQ(model.commands.size(), 16);
    EXPECT_EQ(model.captions[15], "Macro 16");
    EXPECT_EQ(model.commands[15], "^rv;");
}

TEST_F(MacroEditor, SaveWritesEveryRowBackAndClosesAsIs)
{
    model.fill();
    CommandMacroWin* w = &CommandMacroWin::Instance(model.owner());
    // Free text: empty, unframed, padded and long values are kept as typed.
    w->MacroField(2)->setText(QStringLiteral("Version"));
    w->MacroCommandField(2)->setText(QStringLiteral("  ^rv  "));
    w->MacroField(5)->clear();
    w->MacroCommandField(5)->clear();
    const QString longCaption(300, QLatin1Char('x'));
    w->MacroField(9)->setText(longCaption);
    // A QPointer turns null when its object is destroyed, so it can be tested after the window is
    // gone, where the raw pointer w could not be used.
    QPointer<CommandMacroWin> guard(w);
    w->PushButton1()->click();
    // A deferred deletion waits for an event loop, and none is running in the test body. Sending
    // the pending DeferredDelete events carries it out here, so the checks below see the finished
    // state.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull()); // closed and gone
    EXPECT_EQ(CommandMacroWin::Current(), nullptr);

    EXPECT_EQ(model.captions[2], "Version");
    EXPECT_EQ(model.commands[2], "  ^rv  ");
    EXPECT_EQ(model.captions[5], "");
    EXPECT_EQ(model.commands[5], "");
    EXPECT_EQ(model.captions[9], longCaption);
    EXPECT_EQ(model.commands[0], "^c0;");
    // The map has one entry for each index the callback was called with, so 16 entries mean that
    // unchanged rows were captioned again as well.
    ASSERT_EQ(model.shown.size(), 16); // every button re-captioned
    EXPECT_EQ(model.shown[2], "Version");
    EXPECT_EQ(model.shown[5], "");

    // The next opening starts from the saved arrays.
    EXPECT_EQ(CommandMacroWin::Instance(model.owner()).MacroCommandField(2)->text(), "  ^rv  ");
}

// A command holding a sign the amplifier has no byte for is refused where
// it was typed: Save names the sign and the macro, keeps the editor open
// on it, and stores nothing; a degree sign (one byte) is stored as typed.
TEST_F(MacroEditor, SaveRefusesACommandWithASignTheAmplifierHasNoByteFor)
{
    model.fill();
    CommandMacroWin* w = &CommandMacroWin::Instance(model.owner());
    // The degree sign is U+00B0 and fits in one byte, so row 1 is acceptable. The euro sign in row
    // 4 is U+20AC and does not fit, so row 4 is the one to be refused, and the message calls it
    // "Macro 5" because it counts from 1.
    w->MacroCommandField(1)->setText(QStringLiteral("^bt73 \u00b0C;"));
    w->MacroCommandField(4)->setText(QStringLiteral("^bt5 \u20ac;"));
    // Emptied so that the one message expected below can only come from this Save.
    testsupport::Prompts().Clear();
    QPointer<CommandMacroWin> guard(w);
    w->PushButton1()->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // An assert, because the test goes on to use w, which would dangle if the refused Save had
    // closed the editor.
    ASSERT_FALSE(guard.isNull());
    const QStringList said = testsupport::Prompts().Texts("message");
    ASSERT_EQ(said.size(), 1) << said.join('|').toStdString();
    EXPECT_TRUE(said[0].startsWith(QStringLiteral("Macro 5: \"\u20ac\" (U+20AC) cannot go to the VLA2200"))) << said[0].toStdString();
    // The stored entry is still the "^c4;" from fill. Row 1 was valid, but it too is only checked
    // as stored after the second Save, which succeeds once row 4 is corrected.
    EXPECT_NE(model.commands.value(4), QStringLiteral("^bt5 \u20ac;"));
    w->MacroCommandField(4)->setText(QStringLiteral("^bt5 EUR;"));
    w->PushButton1()->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull());
    EXPECT_EQ(model.commands[1], QStringLiteral("^bt73 \u00b0C;"));
    EXPECT_EQ(model.commands[4], "^bt5 EUR;");
}

TEST_F(MacroEditor, CancelEscapeAndTheCloseBoxCopyNothingBack)
{
    const struct {
        const char* how;
        std::function<void(CommandMacroWin&)> end;
    } ways[] = {
        {"Cancel", [](CommandMacroWin& w) { w.PushButton2()->click(); }},
        {"Escape", [](CommandMacroWin& w) { QTest::keyClick(w.MacroCommandField(3), Qt::Key_Escape); }},
        {"close box", [](CommandMacroWin& w) { w.close(); }},
    };
    // The three ways share one model, so the lists are refilled and the recorded captions emptied
    // at the start of each round. An edit that leaked through in one way of closing then cannot
    // affect the verdict on the next.
    for (const auto& way : ways) {
        model.fill();
        model.shown.clear();
        CommandMacroWin& w = CommandMacroWin::Instance(model.owner());
        w.show();
        w.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
        w.MacroField(3)->setText(QStringLiteral("edited"));
        w.MacroCommandField(3)->setText(QStringLiteral("^edited;"));
        way.end(w);
        EXPECT_EQ(CommandMacroWin::Current(), nullptr) << way.how;
        EXPECT_EQ(model.captions[3], "Cap 3") << way.how;
        EXPECT_EQ(model.commands[3], "^c3;") << way.how;
        // An empty map shows that the caption callback was not called at all, not merely that it
        // was called with the old texts.
        EXPECT_TRUE(model.shown.isEmpty()) << way.how;
        // Opening again shows the values from before the edit.
        CommandMacroWin& again = CommandMacroWin::Instance(model.owner());
        EXPECT_NE(&again, &w) << way.how;
        EXPECT_EQ(again.MacroCommandField(3)->text(), "^c3;") << way.how;
        // Removes the reopened editor so that the next round's Instance call builds a new one from
        // the refilled lists.
        delete &again;
    }
}

// Return is sent to a field of each kind after an edit. The editor staying current rules out
// Cancel, and the stored "^c0;" rules out Save.
TEST_F(MacroEditor, ReturnPressesNeitherButton)
{
    model.fill();
    CommandMacroWin& w = CommandMacroWin::Instance(model.owner());
    w.show();
    w.MacroCommandField(0)->setText(QStringLiteral("^changed;"));
    QTest::keyClick(w.MacroCommandField(0), Qt::Key_Return);
    QTest::keyClick(w.MacroField(0), Qt::Key_Return);
    EXPECT_EQ(CommandMacroWin::Current(), &w);
    EXPECT_EQ(model.commands[0], "^c0;");
}

namespace {

// One key press and its expected outcome. The field's text, its selection and the clipboard are
// set up from the row before the key is sent, and the text and the clipboard are both compared
// afterwards, so a key that should do nothing is checked for side effects on either.
struct KeyCase {
    const char* name;
    const char* text;  // the field's text before
    int selStart;      // selection before (-1: none, caret at the end)
    int selLength;
    const char* clipboard; // nullptr: a picture, no text
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    const char* textAfter;
    const char* clipboardAfter; // nullptr: still the picture
};

// A null text puts a picture on the clipboard instead, which gives paste content that holds no
// text.
void setClipboard(const char* text)
{
    if (text) {
        QGuiApplication::clipboard()->setText(QString::fromUtf8(text));
    } else {
        QImage picture(4, 4, QImage::Format_RGB32);
        picture.fill(Qt::red);
        QGuiApplication::clipboard()->setImage(picture);
    }
}

} // namespace

TEST_F(MacroEditor, CtrlKeysInCommandFieldsWorkTheClipboardAndNothingElse)
{
    const Qt::KeyboardModifiers none = Qt::NoModifier;
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    // The expected results follow from the selection. Cutting 4 characters from 0 in "^fq;^rv;"
    // leaves "^rv;" and puts "^fq;" on the clipboard. With nothing selected, copy and cut leave
    // the clipboard as it was. Pasting a picture over a selection must not delete the selected
    // text, so "^fq;" stays whole. Pasted line breaks become spaces in the field, with "\r\n"
    // giving one space, while the clipboard keeps its original text.
    const KeyCase cases[] = {
        {"plain caret", "^fq", -1, 0, "clip", Qt::Key_AsciiCircum, none, "^fq^", "clip"},
        {"plain semicolon", "^fq", -1, 0, "clip", Qt::Key_Semicolon, none, "^fq;", "clip"},
        {"plain space", "^fq", -1, 0, "clip", Qt::Key_Space, none, "^fq ", "clip"},
        {"copy selection", "^fq;^rv;", 4, 4, "clip", Qt::Key_C, ctrl, "^fq;^rv;", "^rv;"},
        {"copy nothing", "^fq;", -1, 0, "clip", Qt::Key_C, ctrl, "^fq;", "clip"},
        {"cut selection", "^fq;^rv;", 0, 4, "clip", Qt::Key_X, ctrl, "^rv;", "^fq;"},
        {"cut nothing", "^fq;", -1, 0, "clip", Qt::Key_X, ctrl, "^fq;", "clip"},
        {"paste over selection", "^fq;^rv;", 0, 4, "^sn;", Qt::Key_V, ctrl, "^sn;^rv;", "^sn;"},
        {"paste at caret", "^fq;", -1, 0, "^sn;", Qt::Key_V, ctrl, "^fq;^sn;", "^sn;"},
        {"paste makes line breaks spaces", "", -1, 0, "^fq;\r\n^rv;\n", Qt::Key_V, ctrl, "^fq; ^rv; ", "^fq;\r\n^rv;\n"},
        {"paste a picture", "^fq;", 0, 2, nullptr, Qt::Key_V, ctrl, "^fq;", nullptr},
        {"undo is not the field's", "^fq;", -1, 0, "clip", Qt::Key_Z, ctrl, "^fq;", "clip"},
        {"other letters do nothing", "^fq;", -1, 0, "clip", Qt::Key_B, ctrl, "^fq;", "clip"},
        {"shift makes no difference", "^fq;", 0, 1, "clip", Qt::Key_X, ctrl | Qt::ShiftModifier, "fq;", "^"},
    };
    CommandMacroWin& w = CommandMacroWin::Instance(model.owner());
    w.show();
    for (const KeyCase& c : cases) {
        // The same field serves each case, so anything a case depends on has to be set again here.
        macros::MacroCommand* field = w.MacroCommandField(7);
        field->setFocus();
        field->setText(QString::fromUtf8(c.text)); // also clears the undo history
        // A start of -1 means that there is no selection; the caret then goes to the end, where
        // typed or pasted text is expected to appear.
        if (c.selStart >= 0)
            field->setSelection(c.selStart, c.selLength);
        else
            field->end(false);
        setClipboard(c.clipboard);
        QTest::keyClick(field, c.key, c.mods);
        EXPECT_EQ(field->text(), QString::fromUtf8(c.textAfter)) << c.name;
        if (c.clipboardAfter)
            EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf8(c.clipboardAfter)) << c.name;
        else
            EXPECT_TRUE(QGuiApplication::clipboard()->mimeData()->hasImage()) << c.name;
    }

    // Typing can not be undone with Ctrl-Z in a command field.
    macros::MacroCommand* typed = w.MacroCommandField(8);
    // Setting the text starts an empty undo history and the typed ";" then adds a step to it.
    // Without that step Ctrl-Z would have nothing to undo and the check would pass for the wrong
    // reason.
    typed->setText(QStringLiteral("^fq"));
    typed->end(false);
    QTest::keyClicks(typed, QStringLiteral(";"));
    QTest::keyClick(typed, Qt::Key_Z, ctrl);
    EXPECT_EQ(typed->text(), "^fq;");

    // Ctrl-A selects the whole text, in either case of the letter.
    for (Qt::KeyboardModifiers mods : {ctrl, ctrl | Qt::ShiftModifier}) {
        macros::MacroCommand* field = w.MacroCommandField(7);
        field->setText(QStringLiteral("^fq;^rv;"));
        // Puts the caret in the middle with nothing selected, so the full selection found
        // afterwards must come from the key.
        field->setCursorPosition(2);
        QTest::keyClick(field, Qt::Key_A, mods);
        EXPECT_EQ(field->selectedText(), "^fq;^rv;");
    }
}

namespace {

// One opening of the context menu: the selection and clipboard before it, the item chosen, which
// items must be enabled, and the state left behind.
struct MenuCase {
    const char* name;
    int selStart; // -1: nothing selected
    int selLength;
    const char* clipboard; // nullptr: a picture
    const char* choice;    // "": dismissed
    std::vector<bool> enabled; // Cut, Copy, Paste, Delete, -, Select All
    const char* textAfter;
    const char* selectedAfter;
    const char* clipboardAfter; // nullptr: still the picture
};

} // namespace

TEST_F(MacroEditor, ContextMenuOfCommandFields)
{
    // Cut, Copy and Delete are enabled when there is a selection, Paste when the clipboard holds
    // text, and Select All in each of these cases. The fifth flag belongs to the separator and is
    // not compared. An empty choice dismisses the menu, so those rows expect the text and
    // clipboard unchanged.
    const MenuCase cases[] = {
        {"nothing selected, text on the clipboard", -1, 0, "^sn;", "", {false, false, true, false, false, true},
         "^fq;^rv;", "", "^sn;"},
        {"nothing selected, a picture", -1, 0, nullptr, "", {false, false, false, false, false, true},
         "^fq;^rv;", "", nullptr},
        {"cut", 0, 4, "old", "Cut", {true, true, true, true, false, true}, "^rv;", "", "^fq;"},
        {"copy", 4, 4, "old", "Copy", {true, true, true, true, false, true}, "^fq;^rv;", "^rv;", "^rv;"},
        {"paste", 0, 4, "^sn;", "Paste", {true, true, true, true, false, true}, "^sn;^rv;", "", "^sn;"},
        {"delete leaves the clipboard", 0, 4, "old", "Delete", {true, true, true, true, false, true}, "^rv;", "",
         "old"},
        {"select all", -1, 0, "old", "Select All", {false, false, true, false, false, true}, "^fq;^rv;",
         "^fq;^rv;", "old"},
    };
    CommandMacroWin& w = CommandMacroWin::Instance(model.owner());
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    platform::ScriptedPrompts& prompts = testsupport::Prompts();
    for (const MenuCase& c : cases) {
        macros::MacroCommand* field = w.MacroCommandField(4);
        // Moves the focus to another field first; otherwise the focus check at the end of the
        // round could pass on focus left over from the previous case.
        w.MacroField(0)->setFocus();
        field->setText(QStringLiteral("^fq;^rv;"));
        if (c.selStart >= 0)
            field->setSelection(c.selStart, c.selLength);
        else
            field->setCursorPosition(0);
        setClipboard(c.clipboard);
        // The recorded menus pile up over the rounds, so one opening is recognised by the count
        // growing by exactly one.
        const size_t menusBefore = prompts.Menus().size();
        // Must come before the click, because the menu is opened and answered while the click is
        // being handled.
        prompts.QueueMenuChoice(QString::fromUtf8(c.choice));
        QTest::mouseClick(field, Qt::RightButton, Qt::NoModifier, QPoint(30, 10));
        // An assert, since back() on the next line needs at least one recorded menu.
        ASSERT_EQ(prompts.Menus().size(), menusBefore + 1) << c.name;
        const auto& items = prompts.Menus().back();
        const QStringList wantedTexts = {"Cut", "Copy", "Paste", "Delete", "-", "Select All"};
        ASSERT_EQ(items.size(), 6u) << c.name;
        for (size_t i = 0; i < items.size(); ++i) {
            EXPECT_EQ(items[i].text, wantedTexts[int(i)]) << c.name;
            if (items[i].text != QLatin1String("-")) {
                EXPECT_EQ(items[i].enabled, c.enabled[i]) << c.name << " " << items[i].text.toStdString();
            }
        }
        EXPECT_EQ(field->text(), QString::fromUtf8(c.textAfter)) << c.name;
        EXPECT_EQ(field->selectedText(), QString::fromUtf8(c.selectedAfter)) << c.name;
        if (c.clipboardAfter)
            EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf8(c.clipboardAfter)) << c.name;
        else
            EXPECT_TRUE(QGuiApplication::clipboard()->mimeData()->hasImage()) << c.name;
        // The field has the keyboard focus, chosen or not.
        EXPECT_TRUE(field->hasFocus()) << c.name;
    }

    // Ctrl with the primary button is a contextual click too; a plain
    // click is the field's own.
    const size_t before = prompts.Menus().size();
    QTest::mouseClick(w.MacroCommandField(1), Qt::LeftButton, Qt::ControlModifier, QPoint(10, 10));
    EXPECT_EQ(prompts.Menus().size(), before + 1);
    QTest::mouseClick(w.MacroCommandField(1), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    EXPECT_EQ(prompts.Menus().size(), before + 1);
}

// Shows that the command fields' special handling of keys and clicks does not reach the caption
// fields: a right click records no scripted menu, and undo works.
TEST_F(MacroEditor, CaptionFieldsAreLeftToThemselves)
{
    CommandMacroWin& w = CommandMacroWin::Instance(model.owner());
    w.show();
    platform::TextField* caption = w.MacroField(6);
    caption->setText(QStringLiteral("abc"));
    caption->setSelection(0, 1);
    QGuiApplication::clipboard()->setText(QStringLiteral("old"));
    const size_t before = testsupport::Prompts().Menus().size();
    QTest::mouseClick(caption, Qt::RightButton, Qt::NoModifier, QPoint(10, 10));
    EXPECT_EQ(testsupport::Prompts().Menus().size(), before);
    // The platform's own Ctrl-Z undoes typing in a caption field, which a
    // command field would not let happen.
    caption->setCursorPosition(3);
    // Typing turns "abc" into "abcd", and the undo step takes it back to "abc". The earlier
    // setText is not part of the undo history, so the text does not go back any further.
    QTest::keyClicks(caption, QStringLiteral("d"));
    QTest::keyClick(caption, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(caption->text(), "abc");
}

// A run counts as one break whatever it is made of: the four characters "\r\n\r\n" give one space,
// and a final line feed gives a trailing space that is not trimmed. The Unicode line and paragraph
// separators count as breaks too, while ordinary blanks are left alone.
TEST(MacroEditorText, OneLineMakesEachRunOfLineBreaksOneSpace)
{
    EXPECT_EQ(macros::OneLine(QStringLiteral("a\r\nb")), "a b");
    EXPECT_EQ(macros::OneLine(QStringLiteral("^fq;\r\n\r\n^rv;\r^sn;\n")), "^fq; ^rv; ^sn; ");
    EXPECT_EQ(macros::OneLine(QStringLiteral("a\u2028b\u2029c")), "a b c");
    EXPECT_EQ(macros::OneLine(QStringLiteral("  ^rv  ")), "  ^rv  ");
}

// Two line feeds in a row end up as a single space, as OneLine does it. The cleaned caption has to
// reach both the stored list and the button, or the two would differ until the next start.
TEST_F(MacroEditor, SaveTurnsEveryLineBreakInAnyFieldIntoOneSpace)
{
    model.fill();
    CommandMacroWin& w = CommandMacroWin::Instance(model.owner());
    w.MacroField(4)->setText(QStringLiteral("two\r\nlines"));
    w.MacroCommandField(9)->setText(QStringLiteral("^fq;\n\n^rv;"));
    w.PushButton1()->click();
    EXPECT_EQ(model.captions[4], "two lines");
    EXPECT_EQ(model.shown.value(4), "two lines");
    EXPECT_EQ(model.commands[9], "^fq; ^rv;");
}

TEST_F(MacroEditor, LayoutEqualsItsStoredFixture)
{
    CommandMacroWin& w = CommandMacroWin::Instance(model.owner());
    // The source root is joined to the path as adjacent string literals, so the macro has to
    // expand to a literal. The file is opened without text translation, which makes its line
    // endings part of the comparison.
    QFile fixture(QStringLiteral(VLA_SOURCE_ROOT "/tests/macros/fixtures/editor.layout"));
    ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
    EXPECT_EQ(platform::LayoutDump(w.Builder()).toStdString(), fixture.readAll().toStdString());
}
