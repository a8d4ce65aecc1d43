#pragma once
// Waits for the pages the help windows are preparing: a help window
// returns at once from a page's load and shows the page when its
// page-layout helper has answered, so a test that looks at the page shown
// runs the event loop until then.

#include "help/HelpView.h"

#include <QApplication>
#include <QElapsedTimer>

namespace testsupport {

// Runs events until no help view prepares a page (false if one still does
// after two minutes), then lets the views report what they did.
inline bool WaitForHelpPages()
{
    const auto preparing = [] {
        for (QWidget* widget : QApplication::allWidgets())
            if (const auto* view = qobject_cast<help::HelpView*>(widget); view && view->LoadPending())
                return true;
        return false;
    };
    QElapsedTimer clock;
    clock.start();
    bool done = true;
    while (preparing()) {
        if (clock.elapsed() > 120000) {
            done = false;
            break;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    for (int i = 0; i < 3; ++i)
        QCoreApplication::sendPostedEvents();
    return done;
}

} // namespace testsupport
