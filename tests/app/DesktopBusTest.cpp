// The program started as on a desktop whose session bus takes connections
// and never answers, and as on one whose bus answers. On the offscreen
// platform the desktop is Qt's own theme for an X11 session, loaded as a
// theme plugin: it asks the bus for a global menu when a menu bar is made.
// On an X server (Xvfb) the program runs on the platform users have, whose
// accessibility bridge asks the bus too. The silent bus is a listener that
// accepts and never writes a byte; the answering one a real dbus-daemon.

#include "BusPeers.h"
#include "support/ProcessSignal.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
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

namespace {

// The main window's title from its start, as the window manager sees it.
const QString kMainWindowTitle = QStringLiteral("^Vantorel VLA2200 Utility (Revision|v)");

// The program on the test's X server, on Qt's platform for it, with fresh
// preferences and the session bus at `bus`; `desktop` names the desktop
// (XDG_CURRENT_DESKTOP), whose theme the toolkit takes.
class OnTheDisplay {
public:
    OnTheDisplay(const QString& display, const QString& bus, const char* desktop)
    {
        const QString home = testsupport::TempRoot() + "/home-" + (desktop ? desktop : "none");
        const QString runtime = home + "/runtime";
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"VLA2200_EXTRA_PORTS", "QT_QPA_PLATFORMTHEME", "QT_PLUGIN_PATH",
                                 "QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION"})
            env.remove(name);
        if (desktop)
            env.insert("XDG_CURRENT_DESKTOP", desktop);
        env.insert("HOME", home);
        env.insert("XDG_CONFIG_HOME", home + "/config");
        env.insert("XDG_DATA_HOME", home + "/data");
        env.insert("XDG_RUNTIME_DIR", runtime);
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.insert("DISPLAY", display);
        env.insert("DBUS_SESSION_BUS_ADDRESS", bus);
        m_program.setProcessEnvironment(env);
        m_program.setProcessChannelMode(QProcess::MergedChannels);
        m_program.start(QStringLiteral(VLA_BUILD_TREE "/vla2200-utility"), {});
    }
    ~OnTheDisplay()
    {
        testsupport::SignalProcess(m_program.processId(), SIGKILL);
        m_program.waitForFinished(10000);
    }
    bool Started() { return m_program.waitForStarted(30000); }
    bool Running() const { return m_program.state() != QProcess::NotRunning; }
    QString Said() { return QString::fromLocal8Bit(m_program.readAll()); }

private:
    QProcess m_program;
};

} // namespace

// On a real display the toolkit's accessibility bridge asks the session bus
// whether a screen reader is on as soon as the first control is named, on
// the window's thread, and the desktop's theme asks it for a global menu:
// whatever the desktop, a bus that never answers must not keep the window
// away.
TEST(DesktopBus, OnAnXDisplayTheMainWindowShowsWhenTheSessionBusNeverAnswers)
{
    busdesk::XServer x;
    ASSERT_TRUE(x.Start()) << x.Error().toStdString();
    QLocalServer silent;
    ASSERT_TRUE(silent.listen(testsupport::TempRoot() + "/silent-bus")) << silent.errorString().toStdString();

    for (const char* desktop : {static_cast<const char*>(nullptr), "GNOME", "KDE"}) {
        OnTheDisplay program(x.Display(), "unix:path=" + silent.fullServerName(), desktop);
        ASSERT_TRUE(program.Started());
        // Each of the toolkit's calls on the bus gives up after 25 s: a
        // window that comes only once one of them has given up comes after
        // this. The program starts in a second or two.
        const bool shown =
            QTest::qWaitFor([&] { return x.Shows(kMainWindowTitle) || !program.Running(); }, 20000) &&
            program.Running();
        EXPECT_TRUE(shown) << "desktop " << (desktop ? desktop : "unnamed")
                           << ": no main window; the program said: " << program.Said().toStdString();
    }
}

// A bus that answers keeps serving the desktop: the screen reader's bus is
// asked for, and the menu bar goes to the desktop's global menu.
TEST(DesktopBus, OnAnXDisplayABusThatAnswersServesAccessibilityAndTheGlobalMenu)
{
    busdesk::XServer x;
    ASSERT_TRUE(x.Start()) << x.Error().toStdString();
    busdesk::SessionBus bus;
    ASSERT_TRUE(bus.Start()) << bus.Error().toStdString();
    busdesk::DesktopServices desktop;
    ASSERT_TRUE(desktop.Register(bus.Address()));

    OnTheDisplay program(x.Display(), bus.Address(), nullptr);
    ASSERT_TRUE(program.Started());
    const auto asked = [&](const char* call) { return desktop.Calls().contains(QLatin1String(call)); };
    // The bound only ends a hang.
    static_cast<void>(QTest::qWaitFor(
        [&] {
            return !program.Running() || (x.Shows(kMainWindowTitle) && asked("org.a11y.Bus.GetAddress") &&
                                          asked("com.canonical.AppMenu.Registrar.RegisterWindow"));
        },
        60000));
    EXPECT_TRUE(program.Running()) << program.Said().toStdString();
    EXPECT_TRUE(x.Shows(kMainWindowTitle));
    EXPECT_TRUE(asked("org.a11y.Bus.GetAddress")) << desktop.Calls().join(' ').toStdString();
    EXPECT_TRUE(asked("com.canonical.AppMenu.Registrar.RegisterWindow")) << desktop.Calls().join(' ').toStdString();
}
