#pragma once
// What the program and its desktop-look helper say to each other: the
// helper's command line and the lines it answers with. Both sides build and
// read them here.
//
// The helper is this very program started with kDesktopLookArgument and the
// bound in milliseconds. It writes one line for each of the desktop's
// services once it knows: "<service> answered" (it answered the whole way
// the toolkit will ask it) or "<service> absent" (there is none, or it
// refused at once: the toolkit finds none at once either; a service asked
// on a session bus that is absent is absent). A service that holds the
// helper gets no line, and neither do those it would have asked after it.

#include <optional>
#include <string>
#include <string_view>

namespace app {

inline constexpr char kDesktopLookArgument[] = "--desktop-look";

// The desktop's services the first window asks for, in the order the helper
// asks them.
enum class Service { SessionBus, AccessibilityBus, GlobalMenu };
inline constexpr Service kServices[] = {Service::SessionBus, Service::AccessibilityBus, Service::GlobalMenu};

enum class Verdict {
    Answered, // answered the whole way
    Absent,   // none there, or refused at once
    Late,     // no answer within the bound
};

namespace lookwire {

inline constexpr std::string_view kAnswered = "answered";
inline constexpr std::string_view kAbsent = "absent";

inline std::string_view Word(Service service)
{
    switch (service) {
    case Service::SessionBus:
        return "session";
    case Service::AccessibilityBus:
        return "accessibility";
    case Service::GlobalMenu:
        return "menu";
    }
    return {};
}

inline std::string Line(Service service, bool answered)
{
    return std::string(Word(service)) + ' ' + std::string(answered ? kAnswered : kAbsent) + '\n';
}

struct Heard {
    Service service;
    Verdict verdict;
};

// One line of the helper's, without its end; nothing for a line it would
// not write.
inline std::optional<Heard> ReadLine(std::string_view line)
{
    for (const Service service : kServices) {
        const std::string_view word = Word(service);
        if (line.size() <= word.size() || line.substr(0, word.size()) != word || line[word.size()] != ' ')
            continue;
        const std::string_view said = line.substr(word.size() + 1);
        if (said == kAnswered)
            return Heard{service, Verdict::Answered};
        if (said == kAbsent)
            return Heard{service, Verdict::Absent};
    }
    return std::nullopt;
}

} // namespace lookwire
} // namespace app
