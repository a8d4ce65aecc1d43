#pragma once
// Whether the program can open a window at all, looked at before the
// application object is made: the toolkit, started where no display can be
// opened, ends the program with an abort and words about reinstalling it.
// Here the program says what is missing, in one line, and ends.

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace app {

// What the toolkit's choice of platform reads.
struct DisplaySetting {
    std::string platformArgument {}; // "-platform NAME" on the command line
    std::string displayArgument {};  // "-display :N" on the command line (the X platform's)
    std::string qpaPlatform {};      // QT_QPA_PLATFORM
    std::string display {};          // DISPLAY
    std::string waylandDisplay {};   // WAYLAND_DISPLAY
    std::string sessionType {};      // XDG_SESSION_TYPE
};

// The setting of this process: its command line and environment.
DisplaySetting DisplaySettingOf(int argc, char** argv);

// Whether an X display answers: a connection to it is made and dropped.
bool XDisplayAnswers(const std::string& display);

// The line to say and end with when the platform the toolkit would take
// needs a display and none can be opened; nothing when the program can
// start (a display that answers, or a platform that needs none, such as
// offscreen). `answers` tells whether an X display answers.
std::optional<std::string> NoDisplayLine(const DisplaySetting& setting,
                                         const std::function<bool(const std::string&)>& answers = XDisplayAnswers);

} // namespace app
