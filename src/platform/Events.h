#pragma once
// Waiting without threads: the program runs every handler, poll and
// request/reply loop on the one UI thread, so every wait either runs the
// event loop (timers, socket and serial events keep flowing) or sleeps the
// thread outright.

#include <QtGlobal>

#include <memory>

namespace platform {

// Let the event loop run for `ms` milliseconds: timers fire, sockets and
// serial ports deliver data, windows repaint, user actions run. A negative
// value runs a single pass over what is pending and returns.
void DoEvents(int ms = -1);

// As DoEvents(ms), but keys and clicks wait for a later pass: windows
// repaint, timers fire and ports deliver, yet the user can start nothing.
// What the user did meanwhile is handed on when it returns (HeldInput).
void DoEventsWithoutInput(int ms);

// While one lives, the user's input that reaches the program's windows
// (keys, clicks, drags, the wheel, touch, a close asked of the window
// system) is held back instead of run; when it ends, what was held is
// handed on to the same windows in the order it came, and the next event
// pass delivers it. Held by the program itself rather than left to the
// window system, whose queue may keep such input until something else
// wakes it. Lives on the stack of the UI thread, one at a time.
class HeldInput {
public:
    HeldInput();
    ~HeldInput();
    HeldInput(const HeldInput&) = delete;
    HeldInput& operator=(const HeldInput&) = delete;

private:
    class Filter;
    std::unique_ptr<Filter> m_filter;
};

// Sleep the current thread; the event loop does not run.
void SleepMs(int ms);

// Ticks of 1/60 s since the process started.
qint64 Ticks();

// Microseconds since the process started.
qint64 Microseconds();

// Milliseconds since the process started.
qint64 Milliseconds();

} // namespace platform
