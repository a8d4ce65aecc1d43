#pragma once
// The About box: title, revision, the program's icon, the maker's lines,
// "View License Agreement" and "Ok". A click on the window's own surface
// (where no control is) closes it when the mouse button is released.

#include "dialogs/DialogWindow.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

namespace dialogs {

class AboutWindow : public DialogWindow {
    Q_OBJECT
public:
    AboutWindow();

    static AboutWindow& Instance() { return SharedInstance<AboutWindow>::Get(); }
    static AboutWindow* Current() { return SharedInstance<AboutWindow>::Current(); }

    QGroupBox* GroupBox1() const;
    QLabel* StaticText1() const;
    QLabel* StaticText2() const;
    QLabel* StaticText3() const;
    QLabel* StaticText4() const;
    QLabel* StaticText5() const;
    QLabel* StaticText6() const;
    QWidget* Canvas1() const;
    QPushButton* PushButton1() const;
    QPushButton* PushButton2() const;

    Q_INVOKABLE void StaticText2_Open(QLabel* label);
    Q_INVOKABLE void PushButton1_Action(QPushButton* button);
    Q_INVOKABLE void PushButton2_Action(QPushButton* button);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool m_pressedOnSurface = false;
};

// The name of the operating system the program runs on, for texts that
// name the platform.
QString PlatformName();

} // namespace dialogs
