#pragma once
// Makes `window` the application's active window at once (nullptr: none).
// Programs ask the window system for it (QWidget::activateWindow), and Qt
// 6.5 marks the direct call deprecated for them; a test on the offscreen
// platform, which has no window manager, wants the change made at once, as
// the program's code then sees it.

#include <QApplication>

namespace testsupport {

inline void SetActiveWindow(QWidget* window)
{
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    QApplication::setActiveWindow(window);
    QT_WARNING_POP
}

} // namespace testsupport
