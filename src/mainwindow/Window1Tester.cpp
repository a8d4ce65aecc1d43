// The activity log and the Command Tester tab: the log's and the
// terminal's clipboard commands (context menu and Ctrl keys), sending a
// typed command or a macro with its green echo, "Clear", and the macro
// editor's opener. Replies reach the terminal through the receive events.

#include "macros/CommandMacroWin.h"
#include "mainwindow/MenuBar1.h"
#include "mainwindow/Window1.h"
#include "platform/Keyboard.h"
#include "platform/Prompts.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QPointer>
#include <QScrollBar>
#include <QTextCharFormat>
#include <QTextCursor>

namespace {

// Sent commands are echoed in this green; everything else is black.
const QColor kEchoColour(0, 136, 0);

// Read-only only stops typing: the user may still cut and delete.
void removeSelection(QTextEdit* area)
{
    QTextCursor cursor = area->textCursor();
    cursor.removeSelectedText();
}

void cutSelection(QTextEdit* area)
{
    area->copy();
    removeSelection(area);
}

// "Copy", "Cut" and "Delete" on the area's selection, all disabled when
// nothing is selected. The click is consumed whatever is chosen.
bool clipboardMenu(platform::TextArea* area, int x, int y)
{
    if (!platform::ContextualClick())
        return false;
    // This menu replaces the area's standard one, which would follow it.
    area->setContextMenuPolicy(Qt::PreventContextMenu);
    const bool selected = area->textCursor().hasSelection();
    // No parent: the area may go while the menu waits for a choice.
    QMenu menu;
    QAction* copy = menu.addAction(QStringLiteral("Copy"));
    QAction* cut = menu.addAction(QStringLiteral("Cut"));
    QAction* del = menu.addAction(QStringLiteral("Delete"));
    for (QAction* item : {copy, cut, del})
        item->setEnabled(selected);
    QPointer<platform::TextArea> guard(area);
    QAction* chosen = platform::prompts().PopUpMenu(menu, area->mapToGlobal(QPoint(x, y)));
    if (!guard || !chosen)
        return true;
    if (chosen == copy)
        area->copy();
    else if (chosen == cut)
        cutSelection(area);
    else if (chosen == del)
        removeSelection(area);
    return true;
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
    if (!platform::CommandKeyDown() || !field->textCursor().hasSelection())
        return false;
    const QString letter = key.toLower();
    if (letter == QLatin1String("a"))
        field->selectAll();
    else if (letter == QLatin1String("c"))
        field->copy();
    else if (letter == QLatin1String("x"))
        cutSelection(field);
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
        cutSelection(field);
    return false;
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
    QTextCharFormat black;
    black.setForeground(QColor(0, 0, 0));
    QTextCharFormat green;
    green.setForeground(kEchoColour);
    end.insertText(lead, black);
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
    EchoToTerminal({}, QLatin1Char('\n') + typed + sendKey);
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
    EchoToTerminal(QStringLiteral("\n"), command);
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
            button->setText(caption);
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
