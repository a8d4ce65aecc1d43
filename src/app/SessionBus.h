#pragma once
// The desktop's session bus, asked once before the application object is
// made. Qt reaches the bus on the window's own thread, in calls that wait
// as long as the bus takes to answer: the accessibility bridge as soon as
// the first control gets an accessible name, the platform theme when a
// menu bar is made (the desktop's global menu). A bus that takes
// connections and never answers (a hung or stopped daemon) would keep
// every window away for good. So the bus is asked for its greeting first,
// under a bound; one that does not answer is set aside for the run, and
// everything that would have asked it finds no bus at once.

#include <chrono>
#include <string>
#include <vector>

namespace app {

// How long the bus has to answer the greeting.
inline constexpr std::chrono::milliseconds kSessionBusBound{2000};

// Where a client of the bus would connect, in the order it would try:
// one place an entry of the address that names a socket.
struct BusPlace {
    enum class Kind { Path, Abstract, Tcp };
    Kind kind = Kind::Path;
    std::string where; // the socket's path or abstract name, or the host
    std::string port;  // Tcp only
    bool operator==(const BusPlace&) const = default;
};

// The places `address` names (a D-Bus address list: entries separated by
// ";", each "transport:key=value,…" with values %-escaped). `runtimeDir`
// stands for $XDG_RUNTIME_DIR in "unix:runtime=yes". Entries that name no
// socket to connect to (autolaunch, a listening-only form) give none.
std::vector<BusPlace> BusPlaces(const std::string& address, const std::string& runtimeDir);

enum class BusAnswer {
    NoBus,     // nothing takes a connection: a client finds no bus at once
    Answered,  // the first place that took the connection answered the greeting
    NoAnswer,  // the first place that took the connection said nothing within the bound
};

// Connects to the first of `places` that takes a connection, as a client of
// the bus would, and asks it to authenticate us; any answer within `bound`
// counts.
BusAnswer AskBus(const std::vector<BusPlace>& places, std::chrono::milliseconds bound);

// Asks the session bus the environment names (the one a client would use
// when none is named) and, when it does not answer, sets it aside for this
// process and those it starts. Gives true when it was set aside. Call it
// before the application object is made.
bool SetAsideUnansweringSessionBus(std::chrono::milliseconds bound = kSessionBusBound);

// Whether SetAsideUnansweringSessionBus set the bus aside in this run.
bool SessionBusSetAside();

// What the status line says when it did.
inline constexpr const char* kSessionBusSetAsideText =
    "The desktop's session bus did not answer: the program runs without it (no screen reader, no global menu).";

} // namespace app
