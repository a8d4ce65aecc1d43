#pragma once
// One look at the desktop before the application object is made. The
// toolkit reaches the desktop's services on the window's own thread, in
// calls that wait as long as a service takes: the session bus (its
// handshake) as soon as the first control is named or a menu bar made, the
// accessibility bus the desktop names and its registry (which the window's
// opening registers with), the global menu's registrar when the menu bar is
// made. One that takes the connection and never answers would keep the
// window away for a long time or for good. So each is asked first, with a
// call its own code must answer, by a helper process (a small program
// beside this one) that is ended at one bound; whatever did not answer
// within it is left out for the run, in the way the toolkit reads.

#include "app/DesktopLookProtocol.h"

#include <QString>

#include <chrono>
#include <string>
#include <vector>

namespace app {

// How long the desktop has, for all its services together, counted from
// when the helper is ready to ask.
inline constexpr std::chrono::milliseconds kDesktopLookBound{2000};
// How long the helper itself may take to start before the look is given up
// as not made in time: far beyond a small program's start on a busy
// machine, it catches a helper that cannot start.
inline constexpr std::chrono::milliseconds kDesktopLookReadyBound = kServiceStartBound;

// What the look found of one use: its verdict and, for one that did not
// answer, the service it was waiting on.
struct Finding {
    Verdict verdict = Verdict::Absent;
    Service heldBy = Service::SessionBus;
};

// How the helper went.
enum class LookRun {
    Asked,      // it said what it knew, or was ended at the bound
    NotStarted, // it could not be started, nor the look made from the
                // program's own image
    Failed,     // it ended or was stopped before saying (what it did not say
                // is then unknown, not late)
    NotReady,   // it was not ready to ask within kDesktopLookReadyBound
};

// What the look found of each use.
struct DesktopLook {
    Finding session;
    Finding accessibility;
    Finding menu;
    LookRun run = LookRun::Asked;
    // How long the helper took to be ready to ask, from its start.
    std::chrono::milliseconds readyAfter{0};
    // The helper's file, and why it could not be started where it could
    // not (the look was then made from the program's own image).
    std::string program;
    std::string notStarted;
};

// Runs the helper (by default kDesktopLookProgram in the folder that holds
// this program's image; `helper` is given this process's id as its last
// word) with this process's environment and reads what it
// says within `bound` of its saying it is ready, and that within
// `readyBound` of its start; the helper is ended then whatever it is doing.
// Where the default helper cannot be started, the same look is made by a
// process forked from this program's image: call it while this process
// has no other thread.
// Where there is nothing to ask (NothingToAsk), the default look starts no
// helper and finds every use absent.
DesktopLook LookAtTheDesktop(std::chrono::milliseconds bound = kDesktopLookBound,
                             std::chrono::milliseconds readyBound = kDesktopLookReadyBound,
                             const std::vector<std::string>& helper = {});

// Whether the look would find nothing to ask, known without asking: no
// accessibility bus is named (AT_SPI_BUS_ADDRESS), and every way the bus's
// client library has to a session bus fails at once, as the toolkit's will.
bool NothingToAsk();

// Why a service is left out for the run.
enum class Why {
    Late,       // it did not answer within the bound
    NotStarted, // the look could not be started
    NotAsked,   // the look itself failed before it asked it
    NotInTime,  // the look was not ready to ask it in time
};

// A service left out for the run (with it, what uses it), and why; for a
// look that failed, the look's own file.
struct LeftOut {
    Service service;
    Why why;
    std::string look = {};
    friend bool operator==(const LeftOut&, const LeftOut&) = default;
};

// What `look` leaves out: the service that held each use the toolkit would
// make and that did not answer; the session bus where it held any.
std::vector<LeftOut> WhatToLeaveOut(const DesktopLook& look);

// Leaves out, for this process and the programs it starts, what `look`
// leaves out; gives it. Call it before the application object is made.
std::vector<LeftOut> LeaveOut(const DesktopLook& look);

// The Activity Log's line for a service left out.
QString LeftOutText(const LeftOut& left);

// The Activity Log's line for a look made from the program's own image
// because its own file could not be started; empty for none.
QString LookNote(const DesktopLook& look);

} // namespace app
