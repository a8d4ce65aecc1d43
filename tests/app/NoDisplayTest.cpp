// The program started where no window can be opened: one line that says
// so, and an end that is not the toolkit's abort.

#include "BusPeers.h"
#include "WindowWatch.h"
#include "app/NoDisplay.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

namespace {

const std::string kNotSet =
    "no graphical display (DISPLAY/WAYLAND_DISPLAY not set): start VLA2200 Utility from a desktop session";

struct SettingRow {
    const char* name;
    app::DisplaySetting setting;
    std::optional<std::string> line;
};

// Listed by its name, the same on every build.
void PrintTo(const SettingRow& row, std::ostream* out) { *out << row.name; }

class NoDisplaySettings : public testing::TestWithParam<SettingRow> {};

} // namespace

// An X display that answers only at ":0"; Wayland's is taken as given.
TEST_P(NoDisplaySettings, SayWhatIsMissingOnlyWhereNoWindowCanBeOpened)
{
    const auto answers = [](const std::string& display) { return display == ":0"; };
    EXPECT_EQ(app::NoDisplayLine(GetParam().setting, answers), GetParam().line);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, NoDisplaySettings,
    testing::Values(
        SettingRow {"NothingSet", {}, kNotSet},
        SettingRow {"XcbNamedNothingSet", {.qpaPlatform = "xcb"}, kNotSet},
        SettingRow {"XDisplay", {.display = ":0"}, std::nullopt},
        SettingRow {"XDisplayThatDoesNotAnswer", {.display = ":7"},
                    "no graphical display (cannot open display :7): start VLA2200 Utility from a desktop session"},
        SettingRow {"WaylandSession", {.waylandDisplay = "wayland-0", .sessionType = "wayland"}, std::nullopt},
        SettingRow {"WaylandNamed", {.qpaPlatform = "wayland", .waylandDisplay = "wayland-0"}, std::nullopt},
        SettingRow {"WaylandNamedOnlyXSet", {.qpaPlatform = "wayland;xcb", .display = ":0"}, std::nullopt},
        SettingRow {"XcbNamedOnlyWaylandSet", {.qpaPlatform = "xcb", .waylandDisplay = "wayland-0"},
                    "no graphical display (DISPLAY not set): start VLA2200 Utility from a desktop session"},
        // Platforms that need no display start without one.
        SettingRow {"Offscreen", {.qpaPlatform = "offscreen"}, std::nullopt},
        SettingRow {"VncWithOptions", {.qpaPlatform = "vnc:size=800x600"}, std::nullopt},
        SettingRow {"CommandLineOffscreen", {.platformArgument = "offscreen", .qpaPlatform = "xcb"}, std::nullopt},
        SettingRow {"CommandLineXcb", {.platformArgument = "xcb", .qpaPlatform = "offscreen"}, kNotSet},
        // The X platform's own option names the display it opens, over DISPLAY.
        SettingRow {"CommandLineDisplay", {.displayArgument = ":0"}, std::nullopt},
        SettingRow {"CommandLineDisplayOverDisplay", {.displayArgument = ":0", .display = ":7"}, std::nullopt},
        SettingRow {"CommandLineDisplayThatDoesNotAnswer", {.displayArgument = ":7", .display = ":0"},
                    "no graphical display (cannot open display :7): start VLA2200 Utility from a desktop session"}),
    [](const testing::TestParamInfo<SettingRow>& info) { return std::string(info.param.name); });

// The program itself, as started from a terminal with no desktop session:
// on the X platform (named, or the toolkit's own choice) it says the one
// line and ends with a failure of its own, not the toolkit's abort; so it
// does where DISPLAY names a display no X server serves.
TEST(NoDisplay, TheProgramSaysItNeedsADesktopAndEndsWithoutAnAbort)
{
    struct Start {
        const char* platform;
        const char* display;
        std::string line;
    };
    for (const Start& start :
         {Start {"xcb", "", kNotSet}, Start {"", "", kNotSet},
          Start {"xcb", ":54321",
                 "no graphical display (cannot open display :54321): start VLA2200 Utility from a desktop session"}}) {
        const char* platform = start.platform;
        SCOPED_TRACE(std::string("QT_QPA_PLATFORM=") + platform + " DISPLAY=" + start.display);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("DISPLAY");
        if (*start.display)
            env.insert("DISPLAY", start.display);
        env.remove("WAYLAND_DISPLAY");
        env.remove("XDG_SESSION_TYPE");
        if (*platform)
            env.insert("QT_QPA_PLATFORM", platform);
        else
            env.remove("QT_QPA_PLATFORM");
        QProcess program;
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(VLA_BUILD_TREE "/vla2200-utility"), {});
        ASSERT_TRUE(program.waitForStarted()) << program.errorString().toStdString();
        // The bound only ends a hang: the check takes no time.
        ASSERT_TRUE(program.waitForFinished(60000));
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << "it ended by a signal (an abort)";
        EXPECT_EQ(program.exitCode(), 1);
        EXPECT_EQ(program.readAllStandardError().toStdString(), start.line + "\n");
    }
}

// The X platform's own option from a terminal where DISPLAY is not set
// (`vla2200-utility -display :N`): the program starts on that display.
TEST(NoDisplay, TheDisplayOptionNamesTheDisplayTheProgramStartsOn)
{
    busdesk::XServer x;
    ASSERT_TRUE(x.Start()) << x.Error().toStdString();
    const QString home = testsupport::TempRoot() + "/home-display-option";
    QProcessEnvironment env = busdesk::ProgramEnvironment(home, x.Display(), "unix:path=" + home + "/no-bus");
    env.remove("DISPLAY");
    const windowwatch::Start start =
        windowwatch::WatchStart(QStringLiteral(VLA_BUILD_TREE "/vla2200-utility"), {"-display", x.Display()}, env,
                                x.Display(), "Vantorel VLA2200 Utility", std::chrono::milliseconds(busdesk::kWindowWithin));
    EXPECT_TRUE(start.shown) << start.said.toStdString();
}

// The start command from a terminal with no desktop session: it says so
// before it installs anything, still installs and builds, and does not start
// the program. Its two steps are played by scripts that note they ran, in a
// copy of the source tree's script folder.
TEST(NoDisplay, TheStartCommandSaysSoFirstBuildsAndDoesNotStartTheProgram)
{
    const QString root = testsupport::TempRoot() + "/tree";
    ASSERT_TRUE(QDir().mkpath(root + "/scripts"));
    ASSERT_TRUE(QDir().mkpath(root + "/build"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(VLA_SOURCE_ROOT "/scripts/start.sh"), root + "/scripts/start.sh"));
    const auto write = [](const QString& path, const QByteArray& text) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(text) == text.size() &&
               file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
    };
    ASSERT_TRUE(write(root + "/scripts/deps.sh", "echo deps ran >&2\n"));
    ASSERT_TRUE(write(root + "/scripts/build.sh", "echo build ran >&2\n"));
    ASSERT_TRUE(write(root + "/build/vla2200-utility", "#!/bin/sh\necho program started >&2\n"));

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    QProcess script;
    script.setProcessEnvironment(env);
    script.start("bash", {root + "/scripts/start.sh"});
    ASSERT_TRUE(script.waitForStarted());
    ASSERT_TRUE(script.waitForFinished(60000));
    const QStringList said = QString::fromUtf8(script.readAllStandardError()).split('\n', Qt::SkipEmptyParts);
    EXPECT_EQ(script.exitCode(), 1);
    ASSERT_FALSE(said.isEmpty());
    EXPECT_EQ(said.first().toStdString(), kNotSet) << "said first, before anything is installed";
    EXPECT_TRUE(said.contains("deps ran")) << said.join('|').toStdString();
    EXPECT_TRUE(said.contains("build ran")) << said.join('|').toStdString();
    EXPECT_FALSE(said.contains("program started")) << said.join('|').toStdString();
}
