// The platform's waits (platform/Events.h) on the fuzz targets' clock
// (FuzzClock.h): a pause runs the pause hook, lets the event loop take one
// pass where the real wait would run it, and moves the clock on. Nothing
// sleeps.

#include "FuzzClock.h"
#include "platform/Events.h"

#include <QCoreApplication>

#include <algorithm>

namespace {

qint64 g_nowMs = 0;
qint64 g_pausedMs = 0;

void pause(int ms)
{
    if (const std::function<void(int)>& hook = fuzzsupport::PauseHook())
        hook(std::max(ms, 0));
    if (ms > 0) {
        g_nowMs += ms;
        g_pausedMs += ms;
    }
}

} // namespace

namespace platform {

void DoEvents(int ms)
{
    pause(ms);
    QCoreApplication::processEvents();
}

void DoEventsWithoutInput(int ms)
{
    pause(ms);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void SleepMs(int ms)
{
    pause(ms);
}

qint64 PausedMs()
{
    return g_pausedMs;
}

qint64 Ticks()
{
    return g_nowMs * 60 / 1000;
}

qint64 Microseconds()
{
    return g_nowMs * 1000;
}

qint64 Milliseconds()
{
    return g_nowMs;
}

} // namespace platform
