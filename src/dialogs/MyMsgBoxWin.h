#pragma once
// The message box: the program's icon, a bold message and "OK". It tells
// the user of a failure or a result without holding up the code that
// reports it: MyMsgBox shows it non-modally and returns at once. There is
// never more than one; a second message replaces the first.
//
// The yes/cancel question, by contrast, is modal and goes through the
// prompt interface (AskYesCancel).

#include "dialogs/DialogWindow.h"

#include <QLabel>
#include <QPushButton>

namespace dialogs {

class MyMsgBoxWin : public DialogWindow {
    Q_OBJECT
public:
    MyMsgBoxWin();

    static MyMsgBoxWin& Instance() { return SharedInstance<MyMsgBoxWin>::Get(); }
    static MyMsgBoxWin* Current() { return SharedInstance<MyMsgBoxWin>::Current(); }

    QWidget* Canvas1() const;
    QLabel* MyMsgBoxText() const;
    QPushButton* PushButton1() const;

    Q_INVOKABLE void PushButton1_Action(QPushButton* button);
};

// Shows `text` in the message box (creating it when none is open) and
// returns without waiting for the user. Lines are separated by "\n"; "\r\n"
// and "\r" count as line ends too.
void MyMsgBox(const QString& text);

// The yes/cancel question: `question` in bold, `detail` below it, and the
// buttons "Yes" and "Cancel". True only for "Yes"; Escape and closing the
// box are "Cancel"; Return presses neither.
bool AskYesCancel(const QString& question, const QString& detail, QWidget* parent = nullptr);

} // namespace dialogs
