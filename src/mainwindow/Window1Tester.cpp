// The activity log and the Command Tester tab: the log's and the
// terminal's clipboard commands (context menu and Ctrl keys), sending a
// typed command or a macro with its green echo, "Clear", and the macro
// editor's opener. Replies reach the terminal through the receive events.

#include "link/Protocol.h"
#include "macros/CommandMacroWin.h"
#include "mainwindow/MenuBar1.h"
#include "mainwindow/Window1.h"
#include "operate/ReceiveEvents.h"
#include "platform/KeyAccess.h"
#include "platform/Keyboard.h"
#include "platform/LogClipboard.h"
#include "platform/Prompts.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QPointer>
#include <QScrollBar>
#include <QTextCharFormat>
#include <QTextCursor>

namespace {

// Sent commands are echoed in this green (made lighter or darker where it
// would not read on the terminal's background); everything else takes the
// terminal's own text colour.
const QColor kEchoColour(0, 136, 0);

using platform::CutSelection;

bool clipboardMenu(platform::TextArea* area, int x, int y)
{
    return platform::LogClipboardMenu(area, x, y);
}

} // namespace

// --- activity log ------------------------------------------------------

void Window1::StatusField_TextChange(platform::TextArea* field)
{
    // Keep the caret after the last line.
    QTextCursor cursor = field->textCursor();
    cursor.movePosition(QTextCursor::End);
    field->setTextCursor(cursor);
}

bool Window1::StatusField_MouseDown(platform::TextArea* field, int x, int y)
{
    return clipboardMenu(field, x, y);
}

bool Window1::StatusField_KeyDown(platform::TextArea* field, const QString& key)
{
    platform::LogClipboardKey(field, key);
    return false;
}

// --- terminal ----------------------------------------------------------

bool Window1::TesterTermField_MouseDown(platform::TextArea* field, int x, int y)
{
    return clipboardMenu(field, x, y);
}

bool Window1::TesterTermField_KeyDown(platform::TextArea* field, const QString& key)
{
    if (!platform::CommandKeyDown())
        return false;
    const QString letter = key.toLower();
    const bool selected = field->textCursor().hasSelection();
    if (letter == QLatin1String("a"))
        field->selectAll();
    else if (letter == QLatin1String("c") && selected)
        field->copy();
    else if (letter == QLatin1String("x") && selected)
        CutSelection(field);
    return false;
}

// The echo shows the bytes that go, as the terminal shows the replies:
// a control character, and an accent composed with its letter, as the
// amplifier receives them.
QString Window1::ShownAsSent(const QString& text)
{
    return Operate::EscapeForTerminal(devlink::AmpBytes(text).value_or(QByteArray()));
}

void Window1::EchoToTerminal(const QString& lead, const QString& echo)
{
    platform::TextArea* terminal = TesterTermField();
    if (!terminal)
        return;
    // The echo goes after everything the terminal holds, never over what
    // the user has selected; a selection stays as it was.
    const QTextCursor user = terminal->textCursor();
    const bool keepSelection = user.hasSelection();
    const int anchor = user.anchor();
    const int position = user.position();

    QTextCursor end(terminal->document());
    end.movePosition(QTextCursor::End);
    const QTextCharFormat green = terminal->DesignFormat(kEchoColour);
    end.insertText(lead, QTextCharFormat());
    end.insertText(echo, green);

    if (keepSelection) {
        QTextCursor selection(terminal->document());
        selection.setPosition(anchor);
        selection.setPosition(position, QTextCursor::KeepAnchor);
        terminal->setTextCursor(selection);
    } else {
        terminal->moveCursor(QTextCursor::End);
    }
    if (QScrollBar* bar = terminal->verticalScrollBar())
        bar->setValue(bar->maximum());
}

bool Window1::TesterField_KeyDown(platform::TextField* field, const QString& key)
{
    const QString kReturn(QChar(13));
    const QString kEnter(QChar(3));
    if (key != QLatin1String(";") && key != kReturn && key != kEnter)
        return false;
    // The keypad's Enter sends like Return: a control byte (code 3) on
    // the line would reach the amplifier as part of the command.
    const QString sendKey = key == kEnter ? kReturn : key;
    const QString typed = field->text();
    // A sign the amplifier has no byte for, or one that would go as a "^"
    // or ";" the user did not type, is refused here and taken out of the
    // line, as the other roads take it out; the rest of the line stays for
    // the user, the cursor where the first one stood. Nothing is sent.
    if (const devlink::CommandRefusal refusal = devlink::RefuseCommandText(typed); !refusal.words.isEmpty()) {
        field->setText(devlink::WithoutSigns(typed, refusal.named));
        field->setCursorPosition(int(refusal.named.first().from));
        platform::prompts().Message(refusal.words, {}, this);
        return true;
    }
    EchoToTerminal({}, QLatin1Char('\n') + ShownAsSent(typed) + sendKey);
    // Only the outer white space goes (the Return with it): no "^" or ";"
    // is added and nothing else changes.
    const QString command = (typed + sendKey).trimmed();
    if (!command.isEmpty())
        DataIO1()->Write(command);
    field->clear();
    return true;
}

void Window1::ClearButton_Action(QPushButton*)
{
    platform::TextArea* terminal = TesterTermField();
    if (!terminal)
        return;
    if (QScrollBar* bar = terminal->verticalScrollBar())
        bar->setValue(0);
    terminal->clear();
}

// --- macros ------------------------------------------------------------

void Window1::CommandMacroButton_Action(QPushButton* button)
{
    ProcessCommandMacro(platform::IndexOf(button));
}

void Window1::ProcessCommandMacro(int index)
{
    // Sent as stored: the user's string carries its own "^" and ";", and
    // may hold several commands or deliberate spaces.
    const QString command = mCommandMacroCommandText.value(index);
    if (command.isEmpty())
        return;
    if (const QString refusal = devlink::CommandTextRefusal(command); !refusal.isEmpty()) {
        platform::prompts().Message(refusal, {}, this);
        return;
    }
    EchoToTerminal(QStringLiteral("\n"), ShownAsSent(command));
    DataIO1()->Write(command);
}

void Window1::EditMacrosButton_Action(QPushButton*)
{
    MacroEditor().ShowModal();
}

bool Window1::EditCommandMacros_Action()
{
    MacroEditor().Show();
    return false;
}

macros::CommandMacroWin& Window1::MacroEditor()
{
    macros::MacroOwner owner;
    owner.window = this;
    owner.buttonText = &mCommandMacroButtonText;
    owner.commandText = &mCommandMacroCommandText;
    owner.setButtonCaption = [window = QPointer<Window1>(this)](int index, const QString& caption) {
        if (QPushButton* button = window ? window->CommandMacroButton(index) : nullptr)
            platform::SetUserCaption(button, caption);
    };
    owner.menuBar = [](QWidget* editor) { return MenuBar1(editor); };

    macros::CommandMacroWin& editor = macros::CommandMacroWin::Instance(owner);
    // Centred over the main window, 40 pixels below its top. The tab
    // panel stays enabled: the editor is modal by itself.
    const QRect main = geometry();
    const int left = static_cast<int>(main.left() + main.width() / 2.0 - editor.width() / 2.0);
    editor.setGeometry(left, main.top() + 40, editor.width(), editor.height());
    return editor;
}
