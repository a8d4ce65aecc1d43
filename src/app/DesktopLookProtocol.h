#pragma once
// What the program and its desktop-look helper say to each other: the
// helper's command line and the lines it answers with. Both sides build and
// read them here.
//
// The helper is a small program installed beside this one
// (kDesktopLookProgram), started with the program's process id: it dies
// with the program, and keeps no clock of its own. Once it can ask, it says
// "ready": the program's bound counts from there, not from its own start.
// Then, for each of the desktop's uses the toolkit makes, "<use> asks
// <service>" before it waits on a service for it, and once it knows, "<use>
// answered" (every service it needs answered the whole way the toolkit will
// ask, an error reply being an answer) or "<use> absent" (there is none, or
// it refused at once: the toolkit finds none at once either; what would be
// asked on a session bus that is absent is absent), or "<use> failed" (the
// look's own process that asked for it was killed or stopped before it
// knew: no service is to blame), or, for the accessibility, "accessibility
// unused" (the desktop names an accessibility bus, but its launcher's flags
// say no screen reader is on: the toolkit would greet that bus and never
// register with it, so nothing there was asked). "<use> starts <service>"
// says that the bus starts the service on demand before it is asked: a
// program's start, given kServiceStartBound from this line, or the bound
// again from the "asks" line that follows once it owns its name, whichever
// ends later. Owning its name is not answering: the verdict is still its
// own code's answer, which comes only once its start-up is over. A use
// whose call is still waiting at the bound gets no verdict; the service it
// last asked is the one that held it.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace app {

inline constexpr char kDesktopLookProgram[] = "vla2200-desktop-look";

// How long a service the bus starts on demand has to be there: a small
// program's start on a busy machine, as long as the look's helper has.
inline constexpr std::chrono::milliseconds kServiceStartBound{5000};

// What the first window uses of the desktop, in the order the helper asks.
enum class Use { SessionBus, Accessibility, GlobalMenu };
inline constexpr Use kUses[] = {Use::SessionBus, Use::Accessibility, Use::GlobalMenu};

// The desktop's services a use waits on.
enum class Service {
    SessionBus,            // the bus itself: its greeting, the calls it answers
    AccessibilityBus,      // the accessibility bus's service and the bus it gives
    AccessibilityRegistry, // the registry on the accessibility bus
    GlobalMenu,            // the global menu's registrar
};
inline constexpr Service kDesktopServices[] = {Service::SessionBus, Service::AccessibilityBus,
                                               Service::AccessibilityRegistry, Service::GlobalMenu};

enum class Verdict {
    Answered, // answered the whole way
    Absent,   // none there, or refused at once
    Late,     // no answer within the bound
    Failed,   // the look's own process for it failed before it knew
    Unused,   // not asked: the toolkit would not use it (the accessibility
              // bus the desktop names while no screen reader is on)
};

namespace lookwire {

inline constexpr std::string_view kReady = "ready";
inline constexpr std::string_view kAnswered = "answered";
inline constexpr std::string_view kAbsent = "absent";
inline constexpr std::string_view kFailed = "failed";
inline constexpr std::string_view kUnused = "unused";
inline constexpr std::string_view kAsks = "asks ";
inline constexpr std::string_view kStarts = "starts ";

inline std::string_view Word(Use use)
{
    switch (use) {
    case Use::SessionBus:
        return "session";
    case Use::Accessibility:
        return "accessibility";
    case Use::GlobalMenu:
        return "menu";
    }
    return {};
}

inline std::string_view Word(Service service)
{
    switch (service) {
    case Service::SessionBus:
        return "session-bus";
    case Service::AccessibilityBus:
        return "accessibility-bus";
    case Service::AccessibilityRegistry:
        return "accessibility-registry";
    case Service::GlobalMenu:
        return "menu-registrar";
    }
    return {};
}

inline std::string ReadyLine() { return std::string(kReady) + '\n'; }

inline std::string Line(Use use, bool answered)
{
    return std::string(Word(use)) + ' ' + std::string(answered ? kAnswered : kAbsent) + '\n';
}

inline std::string FailedLine(Use use) { return std::string(Word(use)) + ' ' + std::string(kFailed) + '\n'; }

inline std::string UnusedLine(Use use) { return std::string(Word(use)) + ' ' + std::string(kUnused) + '\n'; }

inline std::string AsksLine(Use use, Service service, std::string_view verb = kAsks)
{
    return std::string(Word(use)) + ' ' + std::string(verb) + std::string(Word(service)) + '\n';
}

// One line of the helper's, without its end.
struct Heard {
    enum class Kind { Ready, Verdict, Asks, Starts } kind = Kind::Ready;
    Use use = Use::SessionBus;
    Verdict verdict = Verdict::Absent; // for a verdict
    Service service = Service::SessionBus; // for an asks or starts line
};

// Nothing for a line the helper would not write.
inline std::optional<Heard> ReadLine(std::string_view line)
{
    if (line == kReady)
        return Heard{};
    for (const Use use : kUses) {
        const std::string_view word = Word(use);
        if (line.size() <= word.size() || line.substr(0, word.size()) != word || line[word.size()] != ' ')
            continue;
        const std::string_view said = line.substr(word.size() + 1);
        if (said == kAnswered)
            return Heard{Heard::Kind::Verdict, use, Verdict::Answered};
        if (said == kAbsent)
            return Heard{Heard::Kind::Verdict, use, Verdict::Absent};
        if (said == kFailed)
            return Heard{Heard::Kind::Verdict, use, Verdict::Failed};
        if (said == kUnused)
            return Heard{Heard::Kind::Verdict, use, Verdict::Unused};
        for (const auto& [verb, kind] : {std::pair{kAsks, Heard::Kind::Asks}, std::pair{kStarts, Heard::Kind::Starts}})
            if (said.substr(0, verb.size()) == verb)
                for (const Service service : kDesktopServices)
                    if (said.substr(verb.size()) == Word(service))
                        return Heard{kind, use, Verdict::Late, service};
    }
    return std::nullopt;
}

} // namespace lookwire
} // namespace app
