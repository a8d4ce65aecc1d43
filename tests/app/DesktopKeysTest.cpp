// The program on an X display as a keyboard user has it: keys typed the
// user's way (through the X server's own input, to the focused window)
// open the menus by their Alt letters.

#include "BusPeers.h"
#include "support/ProcessSignal.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

#include <csignal>

namespace {

// Runs xdotool on `display`; its output, or nothing where it failed.
QString XDo(const QString& display, const QStringList& arguments)
{
    QProcess tool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display);
    tool.setProcessEnvironment(env);
    tool.start(QStringLiteral("xdotool"), arguments);
    if (!tool.waitForFinished(30000) || tool.exitCode() != 0)
        return {};
    return QString::fromLocal8Bit(tool.readAllStandardOutput()).trimmed();
}

} // namespace

TEST(DesktopKeys, OnAnXDisplayAltAndAMenusLetterOpensThatMenu)
{
    busdesk::XServer x;
    ASSERT_TRUE(x.Start()) << x.Error().toStdString();
    const QString home = testsupport::TempRoot() + "/home-keys";
    // No session bus: the menu bar stays in the window.
    QProcessEnvironment env = busdesk::ProgramEnvironment(home, x.Display(), "unix:path=" + home + "/no-bus");
    env.insert("QT_PLUGIN_PATH", VLA_TEST_DESKTOP_PLUGINS);
    env.insert("QT_QPA_PLATFORMTHEME", "vla-test-desktop");
    QProcess program;
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(QStringLiteral(VLA_BUILD_TREE "/vla2200-utility"), {});
    ASSERT_TRUE(program.waitForStarted(30000));
    QString said;
    const auto saw = [&](const QString& line) {
        said += QString::fromLocal8Bit(program.readAll());
        return said.contains(line);
    };
    // Bounds that only end a hang.
    const bool settled = QTest::qWaitFor([&] { return saw("\nsettled") || program.state() == QProcess::NotRunning; }, 60000);
    const QString window = XDo(x.Display(), {"search", "--onlyvisible", "--name", "^Vantorel VLA2200 Utility"}).section('\n', 0, 0);
    ASSERT_TRUE(settled && !window.isEmpty()) << said.toStdString();

    struct Case {
        const char* keys;
        const char* menu;
    };
    for (const Case& c : {Case{"alt+f", "File"}, Case{"alt+v", "View"}, Case{"alt+w", "Window"}, Case{"alt+h", "Help"}}) {
        said.clear();
        // No window manager gives the focus here: the test does, as a
        // click on the window would.
        XDo(x.Display(), {"windowfocus", "--sync", window});
        XDo(x.Display(), {"key", "--clearmodifiers", c.keys});
        EXPECT_TRUE(QTest::qWaitFor([&] { return saw(QStringLiteral("shown QMenu %1\n").arg(c.menu)); }, 20000))
            << c.keys << " opened no " << c.menu << " menu; the program said: " << said.toStdString();
        XDo(x.Display(), {"key", "Escape"});
        EXPECT_TRUE(QTest::qWaitFor([&] { return saw(QStringLiteral("hidden QMenu %1\n").arg(c.menu)); }, 20000))
            << "Escape left the " << c.menu << " menu open";
    }
    testsupport::SignalProcess(program.processId(), SIGKILL);
    program.waitForFinished(10000);
}
