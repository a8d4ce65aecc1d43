#pragma once
// The macro editor "Edit Macros": two columns of sixteen fields, the
// captions of the Command Tester tab's macro buttons and the command
// strings those buttons send. It copies the sixteen pairs from the main
// window when it opens and back, with the buttons' new captions, on
// "Save"; it sends nothing and writes no file (the main window stores the
// macros in its shutdown, which every end of the program goes through: a
// close, a signal, the session's end, the display's loss).
//
// The command fields have their own clipboard handling: Ctrl-A, C, X and V
// and a context menu. The caption fields are plain text fields.

#include "dialogs/DialogWindow.h"
#include "dialogs/MenuBarItems.h"
#include "platform/Controls.h"

#include <QPointer>
#include <QPushButton>
#include <QStringList>
#include <functional>

class QAction;
class QLabel;
class QMenuBar;

namespace macros {

inline constexpr int kMacroCount = 16;

// What the editor edits; all of it belongs to the main window.
struct MacroOwner {
    // The main window; once it is gone, Save writes nothing back.
    QPointer<QObject> window;
    // Captions and command strings, index 0 to 15.
    QStringList* buttonText = nullptr;
    QStringList* commandText = nullptr;
    // Show `caption` on macro button `index`.
    std::function<void(int index, const QString& caption)> setButtonCaption;
    // The application's menu bar, built for the editor window.
    std::function<QMenuBar*(QWidget* window)> menuBar;
};

// A member of the command column: a text field whose key and mouse
// presses reach the editor first.
class MacroCommand : public platform::TextField {
    Q_OBJECT
public:
    explicit MacroCommand(QWidget* parent = nullptr);
    void SetMouseDownHook(platform::MouseDownHook hook) { m_mouseDown = std::move(hook); }

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    platform::MouseDownHook m_mouseDown;
};

class CommandMacroWin : public dialogs::DialogWindow, public dialogs::MenuBarItems {
    Q_OBJECT
public:
    static constexpr int kWidth = 594;
    static constexpr int kHeight = 525;

    // The single editor: the open one, or a new one filled from `owner`.
    static CommandMacroWin& Instance(const MacroOwner& owner);
    // The open editor, or nullptr.
    static CommandMacroWin* Current();

    explicit CommandMacroWin(const MacroOwner& owner);

    // Shows the editor modally; returns when it has closed.
    void ShowModal();

    // Controls.
    QLabel* StaticText1() const;
    QLabel* StaticText2() const;
    platform::TextField* MacroField(int index) const;
    MacroCommand* MacroCommandField(int index) const;
    QPushButton* PushButton1() const;
    QPushButton* PushButton2() const;

    void Open() override;

public slots:
    bool MacroCommand_KeyDown(macros::MacroCommand* field, const QString& key);
    bool MacroCommand_MouseDown(macros::MacroCommand* field, int x, int y);
    void PushButton1_Action(QPushButton* button);
    void PushButton2_Action(QPushButton* button);
    void Event_Open();

private:
    MacroOwner m_owner;
};

// A text as the stored macros hold it, on one line: each run of line
// breaks becomes one space (commands carry their own ";" framing, so the
// space only separates what stood on two lines).
QString OneLine(QString text);

} // namespace macros
