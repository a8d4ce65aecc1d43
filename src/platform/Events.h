#pragma once
// Waiting without threads: the program runs every handler, poll and
// request/reply loop on the one UI thread, so every wait either runs the
// event loop (timers, socket and serial events keep flowing) or sleeps the
// thread outright.

#include <QtGlobal>

namespace platform {

// Let the event loop run for `ms` milliseconds: timers fire, sockets and
// serial ports deliver data, windows repaint, user actions run. A negative
// value runs a single pass over what is pending and returns.
void DoEvents(int ms = -1);

// As DoEvents(ms), but keys and clicks wait for a later pass: windows
// repaint, timers fire and ports deliver, yet the user can start nothing.
void DoEventsWithoutInput(int ms);

// Sleep the current thread; the event loop does not run.
void SleepMs(int ms);

// The milliseconds of pause the calling thread has asked for so far
// (DoEvents, DoEventsWithoutInput and SleepMs, each with its `ms`). A wait
// made of counted pauses is as long as its count by this measure, however
// long a loaded machine stretches each pause.
qint64 PausedMs();

// Ticks of 1/60 s since the process started.
qint64 Ticks();

// Microseconds since the process started.
qint64 Microseconds();

// Milliseconds since the process started.
qint64 Milliseconds();

} // namespace platform
