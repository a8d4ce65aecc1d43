/*
 * Predicts from the command line and the environment whether a window could open, and words the
 * refusal when none could. DisplaySettingOf gathers the values, Platforms turns them into an
 * ordered list of names, and NoDisplayLine walks that list until an entry looks usable. Only an X
 * display is really tried, through the callback; a Wayland entry passes on its variable alone.
 */
#include "app/NoDisplay.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string_view>

namespace app {

namespace {

// Unset and empty come out alike, so an empty DISPLAY counts as not set.
std::string Variable(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

// The platforms the toolkit tries, in its order: the command line's, else
// QT_QPA_PLATFORM's, else Wayland in a Wayland session and the X server.
std::vector<std::string> Platforms(const DisplaySetting& setting)
{
    std::string list = !setting.platformArgument.empty() ? setting.platformArgument
                       : !setting.qpaPlatform.empty()    ? setting.qpaPlatform
                       : setting.sessionType == "wayland" ? "wayland;xcb"
                                                          : "xcb";
    std::vector<std::string> names;
    size_t from = 0;
    // For "wayland;xcb" `from` goes 0, 8, 12 and stops past the size of 11. After a closing
    // semicolon it equals the size, where substr gives an empty name that is dropped.
    while (from <= list.size()) {
        const size_t end = std::min(list.find(';', from), list.size());
        // A platform's options follow its name after a colon.
        std::string name = list.substr(from, end - from);
        name = name.substr(0, name.find(':'));
        if (!name.empty())
            names.push_back(name);
        from = end + 1;
    }
    return names;
}

} // namespace

DisplaySetting DisplaySettingOf(int argc, char** argv)
{
    DisplaySetting setting {.qpaPlatform = Variable("QT_QPA_PLATFORM"),
                            .display = Variable("DISPLAY"),
                            .waylandDisplay = Variable("WAYLAND_DISPLAY"),
                            .sessionType = Variable("XDG_SESSION_TYPE")};
    // Stops one short of argc, so an option in last place, without a value, is ignored. A repeated
    // option keeps its last value.
    for (int i = 1; i + 1 < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "-platform" || arg == "--platform")
            setting.platformArgument = argv[i + 1];
        else if (arg == "-display" || arg == "--display")
            setting.displayArgument = argv[i + 1];
    }
    return setting;
}

bool XDisplayAnswers(const std::string& display)
{
    int screen = 0;
    const std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> x(xcb_connect(display.c_str(), &screen),
                                                                          &xcb_disconnect);
    // xcb_connect reports a failure in the connection object rather than by a null pointer, so the
    // error state decides; a failed connection needs its disconnect too.
    return x && xcb_connection_has_error(x.get()) == 0;
}

std::optional<std::string> NoDisplayLine(const DisplaySetting& setting,
                                         const std::function<bool(const std::string&)>& answers)
{
    // The X platform opens the display its command-line option names, else DISPLAY's.
    const std::string& display = !setting.displayArgument.empty() ? setting.displayArgument : setting.display;
    for (const std::string& name : Platforms(setting)) {
        if (name == "xcb") {
            // A display that does not answer only moves the walk on: "xcb;offscreen" still lets
            // the program start.
            if (!display.empty() && answers(display))
                return std::nullopt;
        } else if (name.starts_with("wayland")) {
            if (!setting.waylandDisplay.empty())
                return std::nullopt;
        } else {
            // offscreen, minimal, vnc, a frame buffer: no display to open.
            return std::nullopt;
        }
    }
    const std::string tail = "): start VLA2200 Utility from a desktop session";
    if (display.empty() && setting.waylandDisplay.empty())
        return "no graphical display (DISPLAY/WAYLAND_DISPLAY not set" + tail;
    if (display.empty())
        return "no graphical display (DISPLAY not set" + tail;
    return "no graphical display (cannot open display " + display + tail;
}

} // namespace app
