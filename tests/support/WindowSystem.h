#pragma once
// What the window system asks of the program's windows, through the
// toolkit's public means.

#include <QCloseEvent>
#include <QCoreApplication>
#include <QWindow>

namespace testsupport {

// The window manager asking `window` to close (its close box): a close
// event to the window, which a widget's window hands its widget as one
// that came from the window system. True where the window took it.
inline bool CloseAsTheWindowManagerAsks(QWindow* window)
{
    QCloseEvent close;
    QCoreApplication::sendEvent(window, &close);
    return close.isAccepted();
}

} // namespace testsupport
