#pragma once
// One look at the desktop before the application object is made. The
// toolkit reaches the desktop's services on the window's own thread, in
// calls that wait as long as a service takes: the session bus (its
// handshake) as soon as the first control is named or a menu bar made, the
// accessibility bus the desktop names, the global menu's registrar when the
// menu bar is made. One that takes the connection and never answers would
// keep the window away for a long time or for good. So each is asked
// first, the whole way the toolkit will ask it, by a helper process (this
// program started again) that is ended at one bound; whatever did not
// answer within it is left out for the run, in the way the toolkit reads.

#include "app/DesktopLookProtocol.h"

#include <QString>

#include <chrono>
#include <vector>

namespace app {

// How long the desktop has, for all its services together.
inline constexpr std::chrono::milliseconds kDesktopLookBound{2000};

// What the look found of each service.
struct DesktopLook {
    Verdict session = Verdict::Absent;
    Verdict accessibility = Verdict::Absent;
    Verdict menu = Verdict::Absent;
    // The helper ended on its own, or was ended at the bound; false when it
    // could not be run or ended otherwise (what it did not say is then
    // unknown, not late).
    bool helperRan = true;
};

// Runs the helper with this process's environment and reads what it says
// within `bound`; the helper is ended then whatever it is doing.
DesktopLook LookAtTheDesktop(std::chrono::milliseconds bound = kDesktopLookBound);

// A service left out for the run, and why.
struct LeftOut {
    Service service;
    bool late; // no answer within the bound; else the look itself failed
    friend bool operator==(const LeftOut&, const LeftOut&) = default;
};

// What `look` leaves out: a session bus that did not answer; an accessibility
// bus or a global menu that did not, where the toolkit would ask them.
std::vector<LeftOut> WhatToLeaveOut(const DesktopLook& look);

// Leaves out, for this process and the programs it starts, what `look`
// leaves out; gives it. Call it before the application object is made.
std::vector<LeftOut> LeaveOut(const DesktopLook& look);

// The Activity Log's line for a service left out.
QString LeftOutText(const LeftOut& left);

} // namespace app
