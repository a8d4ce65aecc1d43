#pragma once
// The clock of the fuzz targets whose scripted amplifier answers in step
// with the program (FuzzClock.cpp, linked in place of the platform's own
// waits): time moves only when the program pauses, by the pause it asks
// for, and only once the amplifier has answered what the program wrote
// before the pause. The program's time limits then cost no real time, and
// what it has read by each of its deadlines is the same on every run,
// however loaded the machine.

#include <functional>

namespace fuzzsupport {

// Runs at each of the program's pauses, with the pause's length in ms
// (0 for a single pass of the event loop), before the clock moves on.
inline std::function<void(int)>& PauseHook()
{
    static std::function<void(int)> hook;
    return hook;
}

} // namespace fuzzsupport
