// The program started as on a desktop whose session bus takes connections
// and never answers. The desktop is Qt's own theme for an X11 session,
// loaded as a theme plugin on the offscreen platform: it asks the bus for a
// global menu when a menu bar is made. The bus is a listener that accepts
// and never writes a byte.

#include "support/ProcessSignal.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QLocalServer>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

#include <csignal>

TEST(DesktopBus, TheMainWindowShowsWhenTheSessionBusNeverAnswers)
{
    const QString bus = testsupport::TempRoot() + "/bus";
    QLocalServer silent;
    ASSERT_TRUE(silent.listen(bus)) << silent.errorString().toStdString();

    const QString home = testsupport::TempRoot() + "/home";
    QDir().mkpath(home);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("VLA2200_EXTRA_PORTS");
    env.insert("HOME", home);
    env.insert("XDG_CONFIG_HOME", home + "/config");
    env.insert("XDG_DATA_HOME", home + "/data");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("QT_PLUGIN_PATH", VLA_TEST_DESKTOP_PLUGINS);
    env.insert("QT_QPA_PLATFORMTHEME", "vla-test-desktop");
    env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + bus);

    QProcess program;
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::SeparateChannels);
    program.start(QStringLiteral(VLA_BUILD_TREE "/vla2200-utility"), {});
    ASSERT_TRUE(program.waitForStarted()) << program.errorString().toStdString();
    QByteArray said;
    const auto windowShown = [&] { return said.contains("shown Window1\n"); };
    // A start-up takes a second or two; the bound only ends a hang.
    static_cast<void>(QTest::qWaitFor(
        [&] {
            said += program.readAllStandardOutput();
            return windowShown() || program.state() == QProcess::NotRunning;
        },
        60000));
    const bool ended = program.state() == QProcess::NotRunning;
    testsupport::SignalProcess(program.processId(), SIGKILL);
    program.waitForFinished(10000);

    EXPECT_TRUE(windowShown()) << (ended ? "the program ended" : "no main window within 60 s")
                               << "; it said: " << (said + program.readAllStandardError()).toStdString();
}
