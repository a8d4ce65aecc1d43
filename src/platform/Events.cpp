#include "platform/Events.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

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

thread_local qint64 t_pausedMs = 0;

void runEvents(int ms, QEventLoop::ProcessEventsFlags flags)
{
    if (ms > 0)
        t_pausedMs += ms;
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
    runEvents(ms, QEventLoop::ExcludeUserInputEvents);
}

void SleepMs(int ms)
{
    if (ms > 0) {
        t_pausedMs += ms;
        QThread::msleep(static_cast<unsigned long>(ms));
    }
}

qint64 PausedMs()
{
    return t_pausedMs;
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
