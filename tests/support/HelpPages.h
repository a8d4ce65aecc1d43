#pragma once
// Waits for the pages the help windows are preparing: a help window
// returns at once from a page's load and shows the page when its
// page-layout helper has answered, so a test that looks at the page shown
// runs the event loop until then.

#include "help/HelpView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <functional>

namespace testsupport {

// Runs the event loop, asleep between events, until `done` holds; false
// if it does not within `limitMs`.
inline bool RunEventsUntil(const std::function<bool()>& done, qint64 limitMs)
{
    if (done())
        return true;
    QElapsedTimer clock;
    clock.start();
    bool held = false;
    QEventLoop loop;
    QTimer look;
    look.setInterval(10);
    QObject::connect(&look, &QTimer::timeout, &loop, [&] {
        held = done();
        if (held || clock.elapsed() > limitMs)
            loop.quit();
    });
    look.start();
    loop.exec();
    return held;
}

// Runs events until no help view prepares a page (false if one still does
// after two minutes), then lets the views report what they did.
inline bool WaitForHelpPages()
{
    const bool done = RunEventsUntil(
        [] {
            for (QWidget* widget : QApplication::allWidgets())
                if (const auto* view = qobject_cast<help::HelpView*>(widget); view && view->LoadPending())
                    return false;
            return true;
        },
        120000);
    for (int i = 0; i < 3; ++i)
        QCoreApplication::sendPostedEvents();
    return done;
}

} // namespace testsupport
