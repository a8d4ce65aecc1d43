#pragma once
// The message box: the program's icon, a bold message and "OK". It tells
// the user of a failure or a result without holding up the code that
// reports it: MyMsgBox shows it non-modally and returns at once. There is
// never more than one; a second message replaces the first.
//
// The yes/cancel question, by contrast, is modal: the asking code waits
// for the answer (AskYesCancel).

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

// The yes/cancel question: the program's icon, a bold question, a plain
// line of detail, "Yes" and "Cancel". Every question is a new window, so
// an earlier "Yes" is never the answer to a later question.
class MyYesWindow : public DialogWindow {
    Q_OBJECT
public:
    MyYesWindow();

    static MyYesWindow& Instance() { return SharedInstance<MyYesWindow>::Get(); }
    static MyYesWindow* Current() { return SharedInstance<MyYesWindow>::Current(); }

    QWidget* GroupBox1() const;
    QLabel* LabelText2() const;
    QLabel* LabelText() const;
    QWidget* Canvas1() const;
    QPushButton* YesButton() const;
    QPushButton* CancelButton() const;

    // Shows `question` in bold and `detail` below it; the window grows
    // downward for a detail longer than the design's room.
    void SetQuestion(const QString& question, const QString& detail);

    // "Yes" closes the window with the answer yes (QDialog::Accepted);
    // "Cancel", Escape and the close box leave it at no.
    Q_INVOKABLE void YesButton_Action(QPushButton* button);
    Q_INVOKABLE void CancelButton_Action(QPushButton* button);

protected:
    // The focus goes back to "Cancel" each time the window becomes active,
    // so a stray key never answers yes.
    void changeEvent(QEvent* event) override;
};

// The flag that holds the question's answer for the code that asked (the
// main window's m_MyYesWindowResponse): each new question sets it false,
// "Yes" sets it true. nullptr (the default) keeps no flag.
void SetYesWindowResponse(bool* answer);

// Shows `text` in the message box (creating it when none is open) and
// returns without waiting for the user. Lines are separated by "\n"; "\r\n"
// and "\r" count as line ends too.
void MyMsgBox(const QString& text);

// When the message box is open showing `shown` (as MyMsgBox was given it),
// it shows `text` instead, where it stands, without coming to the front.
// False when it shows something else or is not open.
bool ReplaceMyMsgBoxText(const QString& shown, const QString& text);

// Asks the yes/cancel question modally: `question` in bold, `detail`
// below it. True only for "Yes"; Escape and closing the window are
// "Cancel"; Return presses neither.
bool AskYesCancel(const QString& question, const QString& detail);

} // namespace dialogs
