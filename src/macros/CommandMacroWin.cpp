#include "macros/CommandMacroWin.h"

#include "link/Protocol.h"
#include "platform/Keyboard.h"
#include "platform/Prompts.h"
#include "platform/ScreenReader.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpression>

namespace macros {
namespace {

using platform::ControlRow;

const QString kMacroCommandKind = QStringLiteral("MacroCommand");

// The command column's kind: a text field with the field's settings and
// a MouseDown event besides KeyDown.
void registerMacroCommandKind()
{
    if (platform::FindKind(kMacroCommandKind))
        return;
    const platform::KindSpec* field = platform::FindKind(QStringLiteral("TextField"));
    if (!field)
        return;
    platform::KindSpec spec = *field;
    spec.create = [](QWidget* parent) { return new MacroCommand(parent); };
    spec.bind = [](QObject* object, const QString& event, const platform::HandlerCall& call) {
        auto* f = qobject_cast<MacroCommand*>(object);
        if (!f)
            return false;
        if (event == QLatin1String("KeyDown"))
            f->SetKeyDownHook([call](const QString& key) { return call({key}); });
        else if (event == QLatin1String("MouseDown"))
            f->SetMouseDownHook([call](int x, int y) { return call({x, y}); });
        else
            return false;
        return true;
    };
    platform::RegisterKind(kMacroCommandKind, spec);
}

// Rows 0 to 9 are 28 pixels apart, and so are rows 10 to 15, but row 10
// sits only 27 below row 9.
int rowTop(int row)
{
    return row < 10 ? 39 + 28 * row : 38 + 28 * row;
}

ControlRow captionRow(int i)
{
    return {.name = "MacroField", .index = i, .kind = "TextField", .left = 20, .top = rowTop(i), .width = 97,
            .height = 22, .tabIndex = 2 + 2 * i};
}

ControlRow commandRow(int i)
{
    return {.name = "MacroCommand", .index = i, .kind = kMacroCommandKind, .left = 129, .top = rowTop(i),
            .width = 445, .height = 22, .tabIndex = 3 + 2 * i, .events = {"KeyDown", "MouseDown"}};
}

// In creation order: the last row's fields come after the buttons, its
// command field first; the tab order is set by the stored tab indices.
std::vector<ControlRow> table()
{
    std::vector<ControlRow> rows = {
        {.name = "StaticText1", .kind = "Label", .left = 20, .top = 14, .width = 100, .height = 20, .tabIndex = 0,
         .text = "Macro Label", .props = {{"Selectable", false}}},
        {.name = "StaticText2", .kind = "Label", .left = 129, .top = 14, .width = 193, .height = 20, .tabIndex = 1,
         .text = "Macro Commands", .props = {{"Selectable", false}}},
    };
    for (int i = 0; i < kMacroCount - 1; ++i) {
        rows.push_back(captionRow(i));
        rows.push_back(commandRow(i));
    }
    rows.push_back({.name = "PushButton1", .kind = "PushButton", .left = 382, .top = 492, .width = 90, .height = 20,
                    .locks = "L T", .tabIndex = 34, .text = "Save", .events = {"Action"}});
    rows.push_back({.name = "PushButton2", .kind = "PushButton", .left = 484, .top = 492, .width = 90, .height = 20,
                    .locks = "L T", .tabIndex = 35, .text = "Cancel", .props = {{"Cancel", true}},
                    .events = {"Action"}});
    rows.push_back(commandRow(kMacroCount - 1));
    rows.push_back(captionRow(kMacroCount - 1));
    return rows;
}

QPointer<CommandMacroWin>& instanceSlot()
{
    static QPointer<CommandMacroWin> instance;
    return instance;
}

bool clipboardHasText()
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    return data && data->hasText();
}

void copySelection(QLineEdit* field)
{
    QGuiApplication::clipboard()->setText(field->selectedText());
}

} // namespace

QString OneLine(QString text)
{
    static const QRegularExpression breaks(QStringLiteral("[\\r\\n\\x{2028}\\x{2029}]+"));
    return text.replace(breaks, QStringLiteral(" "));
}

// --- MacroCommand ------------------------------------------------------

MacroCommand::MacroCommand(QWidget* parent)
    : platform::TextField(parent)
{
    // The editor's own menu stands in for the field's standard one.
    setContextMenuPolicy(Qt::PreventContextMenu);
}

void MacroCommand::mousePressEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    if (m_mouseDown && m_mouseDown(at.x(), at.y())) {
        event->accept();
        return;
    }
    platform::TextField::mousePressEvent(event);
}

// --- CommandMacroWin ---------------------------------------------------

CommandMacroWin& CommandMacroWin::Instance(const MacroOwner& owner)
{
    QPointer<CommandMacroWin>& slot = instanceSlot();
    if (!slot || slot->Ended()) {
        auto* editor = new CommandMacroWin(owner);
        slot = editor;
        editor->Open();
    }
    return *slot;
}

CommandMacroWin* CommandMacroWin::Current()
{
    const QPointer<CommandMacroWin>& slot = instanceSlot();
    return slot && !slot->Ended() ? slot.data() : nullptr;
}

CommandMacroWin::CommandMacroWin(const MacroOwner& owner)
    : DialogWindow(QSize(kWidth, kHeight), Frame::Sheet, QStringLiteral("Edit Macros"))
    , m_owner(owner)
{
    // A sheet that can be closed and minimised, never zoomed.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                   | Qt::WindowMinimizeButtonHint);
    if (m_owner.menuBar)
        SetMenuBar(m_owner.menuBar(this));
    registerMacroCommandKind();
    BuildControls(table());
    // Each row's two fields under the columns' captions: named by column
    // and row, as the user counts them.
    const std::pair<const char*, const char*> columns[] = {{"MacroField", "StaticText1"},
                                                           {"MacroCommand", "StaticText2"}};
    for (const auto& [column, caption] : columns) {
        const QLabel* heading = Control<QLabel>(caption);
        for (int i = 0; heading && i < kMacroCount; ++i)
            if (auto* field = Builder().Get<QWidget>(QLatin1String(column), i))
                field->setAccessibleName(
                    QStringLiteral("%1 %2").arg(platform::NameFromCaption(heading->text())).arg(i + 1));
    }
}

void CommandMacroWin::ShowModal()
{
    ShowModalOver(qobject_cast<QWidget*>(m_owner.window.data()));
}

void CommandMacroWin::Open()
{
    DialogWindow::Open();
    Event_Open();
}

QLabel* CommandMacroWin::StaticText1() const
{
    return Control<QLabel>("StaticText1");
}

QLabel* CommandMacroWin::StaticText2() const
{
    return Control<QLabel>("StaticText2");
}

platform::TextField* CommandMacroWin::MacroField(int index) const
{
    return Builder().Get<platform::TextField>(QStringLiteral("MacroField"), index);
}

MacroCommand* CommandMacroWin::MacroCommandField(int index) const
{
    return Builder().Get<MacroCommand>(QStringLiteral("MacroCommand"), index);
}

QPushButton* CommandMacroWin::PushButton1() const
{
    return Control<QPushButton>("PushButton1");
}

QPushButton* CommandMacroWin::PushButton2() const
{
    return Control<QPushButton>("PushButton2");
}

void CommandMacroWin::Event_Open()
{
    const QStringList captions = m_owner.buttonText ? *m_owner.buttonText : QStringList();
    const QStringList commands = m_owner.commandText ? *m_owner.commandText : QStringList();
    for (int i = 0; i < kMacroCount; ++i) {
        // Arrays not yet filled from the preferences show the buttons'
        // captions at creation and no command.
        MacroField(i)->setText(i < captions.size() ? captions[i] : QStringLiteral("Macro %1").arg(i + 1));
        MacroCommandField(i)->setText(commands.value(i));
    }
    MacroField(0)->selectAll();
}

void CommandMacroWin::PushButton1_Action(QPushButton*)
{
    // A command holding a sign the amplifier has no byte for, or one that
    // would go as a "^" or ";" the user did not type, is refused here,
    // where it was typed: the editor stays open on it.
    for (int i = 0; i < kMacroCount; ++i) {
        if (const QString refusal = devlink::CommandTextRefusal(MacroCommandField(i)->text()); !refusal.isEmpty()) {
            MacroCommandField(i)->setFocus();
            platform::prompts().Message(QStringLiteral("Macro %1: ").arg(i + 1) + refusal, {}, this);
            return;
        }
    }
    if (m_owner.window && m_owner.buttonText && m_owner.commandText) {
        QStringList& captions = *m_owner.buttonText;
        QStringList& commands = *m_owner.commandText;
        while (captions.size() < kMacroCount)
            captions << QStringLiteral("Macro %1").arg(captions.size() + 1);
        while (commands.size() < kMacroCount)
            commands << QString();
        // The preferences file holds each value on one line: no field may
        // carry a line break into it, whatever was pasted or typed.
        for (int i = 0; i < kMacroCount; ++i) {
            captions[i] = OneLine(MacroField(i)->text());
            commands[i] = OneLine(MacroCommandField(i)->text());
            if (m_owner.setButtonCaption)
                m_owner.setButtonCaption(i, captions[i]);
        }
    }
    close();
}

void CommandMacroWin::PushButton2_Action(QPushButton*)
{
    close();
}

bool CommandMacroWin::MacroCommand_KeyDown(MacroCommand* field, const QString& key)
{
    if (!platform::CommandKeyDown())
        return false;
    // No Ctrl combination reaches the field itself: it would undo, redo or
    // paste line breaks behind the editor's back.
    const QString letter = key.toLower();
    if (letter == QLatin1String("a")) {
        field->selectAll();
    } else if (letter == QLatin1String("c")) {
        if (field->hasSelectedText())
            copySelection(field);
    } else if (letter == QLatin1String("x")) {
        if (field->hasSelectedText()) {
            copySelection(field);
            field->insert(QString());
        }
    } else if (letter == QLatin1String("v")) {
        if (clipboardHasText())
            field->insert(OneLine(QGuiApplication::clipboard()->text()));
    }
    return true;
}

bool CommandMacroWin::MacroCommand_MouseDown(MacroCommand* field, int x, int y)
{
    if (!platform::ContextualClick())
        return false;
    field->setFocus(Qt::MouseFocusReason);

    const bool selected = field->hasSelectedText();
    // No parent: the field may go while the menu waits for a choice.
    QMenu menu;
    QAction* cut = menu.addAction(QStringLiteral("Cut"));
    QAction* copy = menu.addAction(QStringLiteral("Copy"));
    QAction* paste = menu.addAction(QStringLiteral("Paste"));
    QAction* del = menu.addAction(QStringLiteral("Delete"));
    menu.addSeparator();
    QAction* selectAll = menu.addAction(QStringLiteral("Select All"));
    cut->setEnabled(selected);
    copy->setEnabled(selected);
    paste->setEnabled(clipboardHasText());
    del->setEnabled(selected);

    QPointer<MacroCommand> guard(field);
    QAction* chosen = platform::prompts().PopUpMenu(menu, field->mapToGlobal(QPoint(x, y)));
    if (!guard || !chosen)
        return true;
    if (chosen == cut) {
        copySelection(field);
        field->insert(QString());
    } else if (chosen == copy) {
        copySelection(field);
    } else if (chosen == paste) {
        field->insert(OneLine(QGuiApplication::clipboard()->text()));
    } else if (chosen == del) {
        field->insert(QString());
    } else if (chosen == selectAll) {
        field->selectAll();
    }
    return true;
}

} // namespace macros
