// What the program holds when its main window first shows, against a plain
// Qt widgets program's main window on the same X display: the help's
// page-layout heap (32 MB grown and written through) is made when the help
// opens, not before the window of a user who came to operate the amplifier.

#include "BusPeers.h"
#include "WindowWatch.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace {

constexpr std::chrono::milliseconds kShownWithin{busdesk::kWindowWithin};

} // namespace

TEST(StartMemory, TheMainWindowShowsWithoutTheHelpsHeap)
{
#ifdef VLA_SANITIZED
    GTEST_SKIP() << "the sanitizer's shadow and quarantine grow with the program's own instrumented code, "
                    "which the plain window has little of";
#endif
    busdesk::XServer x;
    ASSERT_TRUE(x.Start()) << x.Error().toStdString();
    const auto started = [&](const QString& name, const QString& program, const std::string& title) {
        const QString home = testsupport::TempRoot() + "/home-" + name;
        // No session bus: neither start waits on a desktop's services.
        const QProcessEnvironment env =
            busdesk::ProgramEnvironment(home, x.Display(), "unix:path=" + home + "/no-bus");
        return windowwatch::WatchStart(program, {}, env, x.Display(), title, kShownWithin);
    };
    const windowwatch::Start plain = started("plain", VLA_PLAIN_WINDOW, "Plain Qt Window");
    ASSERT_TRUE(plain.shown && plain.residentKb > 0) << plain.said.toStdString();
    const windowwatch::Start program =
        started("program", VLA_BUILD_TREE "/vla2200-utility", "Vantorel VLA2200 Utility");
    ASSERT_TRUE(program.shown && program.residentKb > 0) << program.said.toStdString();
    // The program's own libraries and controls come on top of the plain
    // window's (a quarter more); the heap alone would add as much again as
    // the whole plain window holds.
    EXPECT_LT(double(program.residentKb) / double(plain.residentKb), 1.5)
        << "program " << program.residentKb << " kB, plain window " << plain.residentKb << " kB";
}
