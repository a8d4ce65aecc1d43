#include "platform/Events.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <utility>
#include <vector>

namespace platform {
namespace {

const QElapsedTimer& processClock()
{
    static const QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock;
}

void runEvents(int ms, QEventLoop::ProcessEventsFlags flags)
{
    if (ms < 0) {
        QCoreApplication::processEvents(flags);
        return;
    }
    // processEvents(flags, ms) returns as soon as nothing is pending, so it
    // is no timed wait: a local loop quit by a timer is.
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec(flags);
}

} // namespace

void DoEvents(int ms)
{
    runEvents(ms, QEventLoop::AllEvents);
}

void DoEventsWithoutInput(int ms)
{
    const HeldInput held;
    runEvents(ms, QEventLoop::AllEvents);
}

// Sees every event first (an application event filter). The window system's
// input arrives as spontaneous events to a window, before the window hands
// it to a widget: that is where it is taken. A key that is a shortcut never
// reaches the window: the shortcut's own event to its action, button or
// shortcut object is taken instead, and fires it when handed on.
class HeldInput::Filter : public QObject {
public:
    ~Filter() override
    {
        for (auto& [receiver, event] : m_held) {
            if (receiver)
                QCoreApplication::postEvent(receiver, event.release());
        }
    }

    bool eventFilter(QObject* receiver, QEvent* event) override
    {
        const bool shortcut = event->type() == QEvent::Shortcut;
        if (!shortcut && (!event->spontaneous() || !receiver->isWindowType() || !isInput(event->type())))
            return false;
        m_held.emplace_back(receiver, std::unique_ptr<QEvent>(event->clone()));
        event->accept();
        return true;
    }

private:
    static bool isInput(QEvent::Type type)
    {
        switch (type) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TouchCancel:
        case QEvent::TabletPress:
        case QEvent::TabletMove:
        case QEvent::TabletRelease:
        case QEvent::ContextMenu:
        case QEvent::Close:
            return true;
        default:
            return false;
        }
    }

    std::vector<std::pair<QPointer<QObject>, std::unique_ptr<QEvent>>> m_held;
};

HeldInput::HeldInput() : m_filter(std::make_unique<Filter>())
{
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installEventFilter(m_filter.get());
}

HeldInput::~HeldInput()
{
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeEventFilter(m_filter.get());
    // The filter's end posts what it held.
}

void SleepMs(int ms)
{
    if (ms > 0)
        QThread::msleep(static_cast<unsigned long>(ms));
}

qint64 Ticks()
{
    return processClock().elapsed() * 60 / 1000;
}

qint64 Microseconds()
{
    return processClock().nsecsElapsed() / 1000;
}

qint64 Milliseconds()
{
    return processClock().elapsed();
}

} // namespace platform
