// The program started as on a desktop whose session bus takes connections
// and never answers, and as on one whose bus answers. On the offscreen
// platform the desktop is qt6ct's theme, Qt's own theme for an X11 session
// underneath: it asks the bus for a global menu when a menu bar is made.
// On an X server (Xvfb) the program runs on the platform users have, whose
// accessibility bridge asks the bus too. The silent bus is a listener that
// accepts and never writes a byte; the answering one a real dbus-daemon;
// the others answer part of the bus's handshake, or only the handshake, or
// answer late, and the desktop's services may be owned by a client that
// never answers, or whose library answers Ping while its own code answers
// nothing; the accessibility bus the desktop gives may have a registry
// that never answers. The look's helper is watched too: it must not
// outlive the program, nor its own bound.

#include "BusPeers.h"
#include "DesktopReport.h"
#include "app/App.h"
#include "app/DesktopLook.h"
#include "support/ProcessSignal.h"
#include "support/ProgramKill.h"
#include "support/TestEnvironment.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <optional>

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
    busdesk::Reporting(env, QStringLiteral("qt6ct"));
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
    testsupport::KillProgram(program);

    EXPECT_TRUE(windowShown()) << (ended ? "the program ended" : "no main window within 60 s")
                               << "; it said: " << (said + program.readAllStandardError()).toStdString();
}

namespace {

using busdesk::kMainWindowTitle;
using busdesk::kWindowWithin;

// The program on the test's X server, on Qt's platform for it, with fresh
// preferences and the session bus at `bus`; `desktop` names the desktop
// (XDG_CURRENT_DESKTOP), whose theme the toolkit takes. `reporting` gives
// it the tests' theme (an unnamed desktop's own), which says what the main
// window shows once it is up. `also` is more of the desktop's environment.
class OnTheDisplay {
public:
    OnTheDisplay(const QString& display, const QString& bus, const char* desktop, bool reporting = false,
                 const QProcessEnvironment& also = {},
                 const QString& executable = QStringLiteral(VLA_BUILD_TREE "/vla2200-utility"))
    {
        const QString home = testsupport::TempRoot() + "/home-" + (desktop ? desktop : "none");
        const QString runtime = home + "/runtime";
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"VLA2200_EXTRA_PORTS", "QT_QPA_PLATFORMTHEME", "QT_PLUGIN_PATH",
                                 "QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION",
                                 "AT_SPI_BUS_ADDRESS"})
            env.remove(name);
        env.insert(also);
        if (desktop)
            env.insert("XDG_CURRENT_DESKTOP", desktop);
        env.insert("HOME", home);
        env.insert("XDG_CONFIG_HOME", home + "/config");
        env.insert("XDG_DATA_HOME", home + "/data");
        env.insert("XDG_RUNTIME_DIR", runtime);
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.insert("DISPLAY", display);
        env.insert("DBUS_SESSION_BUS_ADDRESS", bus);
        if (reporting) {
            busdesk::Reporting(env);
        }
        m_program.setProcessEnvironment(env);
        m_program.setProcessChannelMode(QProcess::MergedChannels);
        m_program.start(executable, {});
    }
    ~OnTheDisplay()
    {
        testsupport::KillProgram(m_program);
    }
    bool Started() { return m_program.waitForStarted(30000); }
    bool Running() const { return m_program.state() != QProcess::NotRunning; }
    qint64 Pid() const { return m_program.processId(); }
    QString Said() { return m_said += QString::fromLocal8Bit(m_program.readAll()); }

private:
    QProcess m_program;
    QString m_said;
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
        const bool shown =
            QTest::qWaitFor([&] { return x.Shows(kMainWindowTitle) || !program.Running(); }, kWindowWithin) &&
            program.Running();
        EXPECT_TRUE(shown) << "desktop " << (desktop ? desktop : "unnamed")
                           << ": no main window; the program said: " << program.Said().toStdString();
    }
}

// A bus that answers keeps serving the desktop: the screen reader's
// registry has the program embedded, and the menu bar goes to the
// desktop's global menu. Both calls are the toolkit's alone: the look
// only reads.
TEST(DesktopBus, OnAnXDisplayABusThatAnswersServesAccessibilityAndTheGlobalMenu)
{
    busdesk::XServer x;
    ASSERT_TRUE(x.Start()) << x.Error().toStdString();
    busdesk::WorkingDesktop desktop;
    ASSERT_TRUE(desktop.Start()) << desktop.Error().toStdString();

    OnTheDisplay program(x.Display(), desktop.bus.Address(), nullptr);
    ASSERT_TRUE(program.Started());
    const auto registered = [&] {
        return desktop.desktop.Calls().contains(QLatin1String("com.canonical.AppMenu.Registrar.RegisterWindow"));
    };
    // The bound only ends a hang.
    static_cast<void>(QTest::qWaitFor(
        [&] { return !program.Running() || (x.Shows(kMainWindowTitle) && desktop.Embedded() && registered()); },
        60000));
    EXPECT_TRUE(program.Running()) << program.Said().toStdString();
    EXPECT_TRUE(x.Shows(kMainWindowTitle));
    EXPECT_TRUE(desktop.Embedded()) << desktop.registry.Calls().join(' ').toStdString();
    EXPECT_TRUE(registered()) << desktop.desktop.Calls().join(' ').toStdString();
}

namespace {

// The bus a desktop names, from the peers a table row may use.
enum class Bus {
    None,          // nothing at the address
    Real,          // a dbus-daemon
    Mute,          // takes the connection, never says a byte
    FirstLineOnly, // answers the authentication's first line, then nothing
    AuthNotHello,  // answers the whole authentication, never Hello
    Late,          // the real bus, its answers held 2.5 s
    EachLate,      // the real bus, each connection's answers held 0.7 s
    GreetsOnly,    // the real bus, greets each client and answers nothing after
    KeyTwiceMuteFirst,
    KeyTwiceRealFirst,
    TrailingCommaMuteFirst,
    TrailingCommaRealFirst,
};

// What else the desktop has, on the real bus or on its X display.
enum class Also {
    Nothing,
    RootNamesMuteA11yBus, // the root window's AT_SPI_BUS names a mute bus, no screen reader is on
    ReaderOnRootNamesMuteA11yBus, // that, and the accessibility service says a screen reader is on
    MuteA11yService,      // org.a11y.Bus is owned by a client that never answers
    MuteRegistrar,        // the global menu's registrar owns its name, never answers
    StuckRegistrar,       // the registrar's library answers Ping, its own code no call
    HungA11yRegistry,     // the accessibility bus's registry owns its name, never answers
    EnvNamesA11yBus,      // the environment names the accessibility bus (AT_SPI_BUS_ADDRESS)
};

using busdesk::SetRootProperty;

QStringList LinesStarting(const QString& said, const QString& start)
{
    QStringList out;
    for (const QString& line : said.split('\n'))
        if (line.startsWith(start))
            out << line.mid(start.size()).trimmed();
    return out;
}

// The Activity Log's lines about the desktop, after their time stamps.
std::string DesktopLogLines(const QString& said)
{
    QStringList logged;
    for (const QString& line : LinesStarting(said, "log "))
        if (line.contains("desktop's") || line.contains("look at the desktop"))
            logged << line.section(' ', 1);
    return logged.join('\n').toStdString();
}

// Where the main window's menu bar was each time it was told.
std::string MenuBarLines(const QString& said) { return LinesStarting(said, "menubar ").join('\n').toStdString(); }

} // namespace

// Whatever the desktop's services do, the main window comes, and the
// Activity Log says what was left out and why; the menu bar is in the
// window, with its four menus, wherever no global menu takes it.
TEST(DesktopBus, OnAnXDisplayTheMainWindowComesWhateverTheDesktopsServicesDo)
{
    busdesk::XServer x;
    ASSERT_TRUE(x.Start()) << x.Error().toStdString();
    busdesk::SessionBus real;
    ASSERT_TRUE(real.Start()) << real.Error().toStdString();
    const QString root = testsupport::TempRoot();
    QLocalServer mute;
    ASSERT_TRUE(mute.listen(root + "/mute-bus")) << mute.errorString().toStdString();
    const QByteArray ok = "OK 0123456789abcdef0123456789abcdef\r\n";
    busdesk::ScriptedBus firstLineOnly;
    ASSERT_TRUE(firstLineOnly.Listen(root + "/first-line-only", {{"AUTH", ok}}));
    busdesk::ScriptedBus authNotHello;
    ASSERT_TRUE(authNotHello.Listen(root + "/auth-not-hello", {{"AUTH", ok}, {"NEGOTIATE_UNIX_FD", "AGREE_UNIX_FD\r\n"}}));
    busdesk::LateBus late;
    ASSERT_TRUE(late.Listen(root + "/late-bus", real.SocketPath(), 2500));
    busdesk::GreetingOnlyBus greetsOnly;
    ASSERT_TRUE(greetsOnly.Listen(root + "/greets-only-bus", real.SocketPath()));
    busdesk::LateBus eachLate;
    ASSERT_TRUE(eachLate.Listen(root + "/each-late-bus", real.SocketPath(), 700));
    // The accessibility bus the desktop's accessibility service gives.
    busdesk::SessionBus a11yBus;
    ASSERT_TRUE(a11yBus.Start(QStringLiteral("a11y-bus"))) << a11yBus.Error().toStdString();

    const QString mutePath = mute.fullServerName();
    const QString realPath = real.SocketPath();
    const auto address = [&](Bus bus) -> QString {
        switch (bus) {
        case Bus::None:
            return "unix:path=" + root + "/no-bus-here";
        case Bus::Real:
            return real.Address();
        case Bus::Mute:
            return "unix:path=" + mutePath;
        case Bus::FirstLineOnly:
            return firstLineOnly.Address();
        case Bus::AuthNotHello:
            return authNotHello.Address();
        case Bus::Late:
            return late.Address();
        case Bus::EachLate:
            return eachLate.Address();
        case Bus::GreetsOnly:
            return greetsOnly.Address();
        case Bus::KeyTwiceMuteFirst:
            return "unix:path=" + mutePath + ",path=" + realPath;
        case Bus::KeyTwiceRealFirst:
            return "unix:path=" + realPath + ",path=" + mutePath;
        case Bus::TrailingCommaMuteFirst:
            return "unix:path=" + mutePath + ",;unix:path=" + realPath + ",";
        case Bus::TrailingCommaRealFirst:
            return "unix:path=" + realPath + ",;unix:path=" + mutePath + ",";
        }
        return {};
    };

    using app::Service;
    const auto late2s = [](Service s) { return app::LeftOutText({s, app::Why::Late}); };
    struct Case {
        const char* what;
        Bus bus;
        Also also;
        QStringList logged; // the Activity Log's lines about the desktop
        const char* menubar = "window";
    };
    const Case cases[] = {
        {"no bus", Bus::None, Also::Nothing, {}},
        {"an answering bus", Bus::Real, Also::Nothing, {}},
        {"a bus that never answers", Bus::Mute, Also::Nothing, {late2s(Service::SessionBus)}},
        {"a bus that answers the authentication's first line only", Bus::FirstLineOnly, Also::Nothing,
         {late2s(Service::SessionBus)}},
        {"a bus that answers the authentication and not Hello", Bus::AuthNotHello, Also::Nothing,
         {late2s(Service::SessionBus)}},
        {"a key given twice, the mute bus first", Bus::KeyTwiceMuteFirst, Also::Nothing, {late2s(Service::SessionBus)}},
        {"a key given twice, the real bus first", Bus::KeyTwiceRealFirst, Also::Nothing, {}},
        {"a trailing comma, the mute bus first", Bus::TrailingCommaMuteFirst, Also::Nothing,
         {late2s(Service::SessionBus)}},
        {"a trailing comma, the real bus first", Bus::TrailingCommaRealFirst, Also::Nothing, {}},
        // With no screen reader on, the toolkit would only greet that bus:
        // it is left alone, and nothing is said of it.
        {"the root window names an accessibility bus that never answers", Bus::Real, Also::RootNamesMuteA11yBus, {}},
        {"a screen reader on, the root window naming an accessibility bus that never answers", Bus::Real,
         Also::ReaderOnRootNamesMuteA11yBus, {late2s(Service::AccessibilityBus)}, "native"},
        {"the accessibility service never answers", Bus::Real, Also::MuteA11yService,
         {late2s(Service::AccessibilityBus)}},
        {"a global-menu registrar that never answers", Bus::Real, Also::MuteRegistrar, {late2s(Service::GlobalMenu)}},
        {"a bus that answers in 2.5 s", Bus::Late, Also::Nothing, {late2s(Service::SessionBus)}},
        // Each connection costs the delay, the look's own ones too: no
        // service is blamed, least of all one that is not there.
        {"a bus that answers each connection 0.7 s late", Bus::EachLate, Also::Nothing, {}},
        // The bus held the look, not what was asked through it.
        {"a bus that greets and answers nothing after", Bus::GreetsOnly, Also::Nothing, {late2s(Service::SessionBus)}},
        // Only the menu asks that bus: the bus held it, not the registrar.
        {"a bus that greets and answers nothing after, the accessibility bus named apart", Bus::GreetsOnly,
         Also::EnvNamesA11yBus, {late2s(Service::SessionBus)}},
        {"a registrar whose library answers Ping and whose code never answers", Bus::Real, Also::StuckRegistrar,
         {late2s(Service::GlobalMenu)}},
        {"an accessibility registry that never answers", Bus::Real, Also::HungA11yRegistry,
         {late2s(Service::AccessibilityRegistry)}, "native"},
    };
    for (const Case& c : cases) {
        busdesk::MuteOwner owner;
        std::optional<busdesk::DesktopServices> desktop;
        if (c.also == Also::StuckRegistrar)
            desktop.emplace(QString(), busdesk::DesktopServices::Registrar::Stuck);
        else if (c.also == Also::HungA11yRegistry || c.also == Also::ReaderOnRootNamesMuteA11yBus)
            desktop.emplace(a11yBus.Address());
        const bool also = c.also == Also::MuteA11yService        ? owner.Own(real.Address(), "org.a11y.Bus")
                          : c.also == Also::MuteRegistrar        ? owner.Own(real.Address(), "com.canonical.AppMenu.Registrar")
                          : c.also == Also::RootNamesMuteA11yBus ? SetRootProperty(x.Display(), "AT_SPI_BUS", "unix:path=" + mutePath)
                          : c.also == Also::ReaderOnRootNamesMuteA11yBus
                              ? SetRootProperty(x.Display(), "AT_SPI_BUS", "unix:path=" + mutePath) &&
                                    desktop->Register(real.Address())
                          : c.also == Also::HungA11yRegistry
                              ? owner.Own(a11yBus.Address(), "org.a11y.atspi.Registry") && desktop->Register(real.Address())
                          : desktop ? desktop->Register(real.Address())
                                    : true;
        ASSERT_TRUE(also) << c.what;
        QProcessEnvironment named;
        if (c.also == Also::EnvNamesA11yBus)
            named.insert("AT_SPI_BUS_ADDRESS", a11yBus.Address());

        OnTheDisplay program(x.Display(), address(c.bus), nullptr, /*reporting=*/true, named);
        ASSERT_TRUE(program.Started()) << c.what;
        // An outer bound, not a measure.
        const bool shown = QTest::qWaitFor(
            [&] { return !program.Running() || (program.Said().contains("\nsettled") && x.Shows(kMainWindowTitle)); },
            kWindowWithin);
        const QString said = program.Said();
        if (c.also == Also::RootNamesMuteA11yBus || c.also == Also::ReaderOnRootNamesMuteA11yBus) {
            EXPECT_TRUE(SetRootProperty(x.Display(), "AT_SPI_BUS", {}));
        }

        EXPECT_TRUE(shown && program.Running()) << c.what << ": no main window within " << kWindowWithin / 1000
                                                << " s; the program said: "
                                                << said.toStdString();
        EXPECT_EQ(DesktopLogLines(said), c.logged.join('\n').toStdString()) << c.what;
        // Where the screen reader is what was left out, its user learns it
        // from the window's status line too.
        QStringList withoutReader;
        for (const QString& line : c.logged)
            if (line.contains("screen reader"))
                withoutReader << line;
        EXPECT_EQ(LinesStarting(said, "status ").join('\n').toStdString(),
                  withoutReader.isEmpty() ? std::string() : withoutReader.join(' ').toStdString())
            << c.what;
        EXPECT_EQ(MenuBarLines(said), std::string(c.menubar) + " File,View,Window,Help") << c.what;
    }
}

// A registrar that leaves the bus when the look asks it (its process
// ended, or restarted by its session): the bus answers at once that it
// left. That is the registrar's answer: the menu bar stays in the window,
// and the session bus and the accessibility registry serve as they
// answered, the program embedded in the registry.
TEST(DesktopBus, OnAnXDisplayARegistrarThatLeavesWhenAskedTakesOnlyTheGlobalMenu)
{
    busdesk::XServer x;
    ASSERT_TRUE(x.Start()) << x.Error().toStdString();
    busdesk::WorkingDesktop desktop;
    ASSERT_TRUE(desktop.Start(/*registrar=*/false)) << desktop.Error().toStdString();
    busdesk::Registrar registrar;
    ASSERT_TRUE(registrar.Start(desktop.bus.Address(), busdesk::Registrar::Leaves::OnTheFirstCall));

    OnTheDisplay program(x.Display(), desktop.bus.Address(), nullptr, /*reporting=*/true);
    ASSERT_TRUE(program.Started());
    // An outer bound, not a measure.
    static_cast<void>(QTest::qWaitFor(
        [&] { return !program.Running() || (program.Said().contains("\nsettled") && desktop.Embedded()); },
        kWindowWithin));
    const QString said = program.Said();
    EXPECT_TRUE(program.Running()) << said.toStdString();
    EXPECT_TRUE(registrar.Gone()) << "the registrar was not asked";
    EXPECT_EQ(DesktopLogLines(said), "");
    EXPECT_TRUE(desktop.Embedded()) << desktop.registry.Calls().join(' ').toStdString();
    EXPECT_EQ(MenuBarLines(said), "window File,View,Window,Help");
}

namespace {

// The program on `desktop` once its start-up is over: it runs, the
// Activity Log says `logged` about the desktop, the registry has it
// embedded and its menu bar went to the registrar.
void ExpectTheDesktopUsed(OnTheDisplay& program, busdesk::WorkingDesktop& desktop, const std::string& logged)
{
    const auto registered = [&] {
        return desktop.desktop.Calls().contains(QLatin1String("com.canonical.AppMenu.Registrar.RegisterWindow"));
    };
    // The bound only ends a hang.
    static_cast<void>(busdesk::WaitAwake(
        [&] {
            return !program.Running() || (program.Said().contains("\nsettled") && desktop.Embedded() && registered());
        },
        60000));
    const QString said = program.Said();
    EXPECT_TRUE(program.Running()) << said.toStdString();
    EXPECT_EQ(DesktopLogLines(said), logged);
    EXPECT_TRUE(desktop.Embedded()) << desktop.registry.Calls().join(' ').toStdString();
    EXPECT_TRUE(registered()) << desktop.desktop.Calls().join(' ').toStdString();
    EXPECT_EQ(MenuBarLines(said), "native File,View,Window,Help");
}

} // namespace

// A session bus that greets each connection 1.5 s late, its services
// answering at once after: the look pays the greeting once, within its 2 s,
// and the desktop is used.
TEST(DesktopBus, OnAnXDisplayABusSlowToGreetEachConnectionIsUsed)
{
    busdesk::XServer x;
    ASSERT_TRUE(x.Start()) << x.Error().toStdString();
    busdesk::WorkingDesktop desktop;
    ASSERT_TRUE(desktop.Start()) << desktop.Error().toStdString();
    busdesk::LateBus late;
    ASSERT_TRUE(late.Listen(testsupport::TempRoot() + "/greets-late-bus", desktop.bus.SocketPath(), 1500));

    OnTheDisplay program(x.Display(), late.Address(), nullptr, /*reporting=*/true);
    ASSERT_TRUE(program.Started());
    ExpectTheDesktopUsed(program, desktop, "");
}

// The registrar the main window's menu bar went to leaves the bus later: the
// menu bar comes back into the window, never nowhere.
TEST(DesktopBus, OnAnXDisplayTheMenuBarComesBackIntoTheWindowWhenTheRegistrarLeaves)
{
    busdesk::XServer x;
    ASSERT_TRUE(x.Start()) << x.Error().toStdString();
    busdesk::WorkingDesktop desktop;
    ASSERT_TRUE(desktop.Start(/*registrar=*/false)) << desktop.Error().toStdString();
    busdesk::Registrar registrar;
    ASSERT_TRUE(registrar.Start(desktop.bus.Address(), busdesk::Registrar::Leaves::WhenTold));

    OnTheDisplay program(x.Display(), desktop.bus.Address(), nullptr, /*reporting=*/true);
    ASSERT_TRUE(program.Started());
    const auto registered = [&] { return registrar.Calls().contains(QLatin1String("RegisterWindow")); };
    // The bound only ends a hang.
    static_cast<void>(QTest::qWaitFor(
        [&] { return !program.Running() || (program.Said().contains("\nsettled") && registered()); }, 60000));
    ASSERT_TRUE(registered()) << program.Said().toStdString();
    ASSERT_EQ(MenuBarLines(program.Said()), "native File,View,Window,Help");
    // The menu bar's window and the others say their own shows: nothing
    // watches every event of the program for them.
    EXPECT_TRUE(program.Said().contains("\napplication filters 0\n")) << program.Said().toStdString();

    registrar.Leave();
    const std::string thenInTheWindow = "native File,View,Window,Help\nwindow File,View,Window,Help";
    static_cast<void>(QTest::qWaitFor(
        [&] { return !program.Running() || MenuBarLines(program.Said()) == thenInTheWindow; }, 60000));
    EXPECT_TRUE(program.Running()) << program.Said().toStdString();
    EXPECT_EQ(MenuBarLines(program.Said()), thenInTheWindow);
}

// Wherever no registrar holds the main window's menu, whenever that comes
// to be, the menu bar is in the window: a name owned by a program that
// exports no registrar (every call answered "no such object": the
// toolkit's registration fails, and the name never changes owner), a
// registrar that hands its name to a new one without a gap, and one
// restarted by its session while the start-up's "Error opening serial
// port" stands over the shown window.
TEST(DesktopBus, OnAnXDisplayTheMenuBarIsInTheWindowUnlessARegistrarHoldsItsMenu)
{
    busdesk::XServer x;
    ASSERT_TRUE(x.Start()) << x.Error().toStdString();
    enum class Registrar { NoObject, HandedOver, RestartedUnderAMessage };
    const std::string inTheWindow = "window File,View,Window,Help";
    const auto lastMenuBar = [](const QString& said) {
        return QString::fromStdString(MenuBarLines(said)).section('\n', -1).toStdString();
    };
    for (const Registrar row : {Registrar::NoObject, Registrar::HandedOver, Registrar::RestartedUnderAMessage}) {
        const char* what = row == Registrar::NoObject     ? "a registrar's name owned with no registrar object"
                           : row == Registrar::HandedOver ? "a registrar that hands its name over without a gap"
                                                          : "a registrar restarted while a start-up message stands";
        busdesk::WorkingDesktop desktop;
        ASSERT_TRUE(desktop.Start(/*registrar=*/false)) << desktop.Error().toStdString();
        busdesk::Registrar first;
        busdesk::Registrar second;
        const QString noObject = QStringLiteral("no-registrar-object");
        if (row == Registrar::NoObject) {
            QDBusConnection owner = QDBusConnection::connectToBus(desktop.bus.Address(), noObject);
            ASSERT_TRUE(owner.registerService(QStringLiteral("com.canonical.AppMenu.Registrar"))) << what;
        } else {
            ASSERT_TRUE(first.Start(desktop.bus.Address(), busdesk::Registrar::Leaves::WhenTold)) << what;
        }
        // The user's saved port, whose device is not there: the start-up
        // says so in a message over the shown window.
        const QString prefs = testsupport::TempRoot() + "/home-none/config/VLA2200UtilPrefs";
        QDir().mkpath(QFileInfo(prefs).path());
        QFile::remove(prefs);
        QProcessEnvironment also;
        if (row == Registrar::RestartedUnderAMessage) {
            const QString missing = testsupport::TempRoot() + "/ttyUSB-unplugged";
            QFile file(prefs);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("PortName\n" + missing.toUtf8() + "\n");
            also.insert("VLA2200_EXTRA_PORTS", missing);
        }

        OnTheDisplay program(x.Display(), desktop.bus.Address(), nullptr, /*reporting=*/true, also);
        ASSERT_TRUE(program.Started()) << what;
        // Bounds that only end a hang.
        if (row != Registrar::NoObject) {
            const bool registered = busdesk::WaitAwake(
                [&] {
                    return !program.Running() ||
                           (program.Said().contains("\nsettled") &&
                            first.Calls().contains(QLatin1String("RegisterWindow")) &&
                            (row != Registrar::RestartedUnderAMessage || program.Said().contains("shown QMessageBox")));
                },
                60000);
            ASSERT_TRUE(registered && program.Running()) << what << ": " << program.Said().toStdString();
            ASSERT_EQ(lastMenuBar(program.Said()), "native File,View,Window,Help") << what;
        }
        if (row == Registrar::HandedOver) {
            ASSERT_TRUE(second.Start(desktop.bus.Address(), busdesk::Registrar::Leaves::WhenTold)) << what;
        } else if (row == Registrar::RestartedUnderAMessage) {
            ASSERT_TRUE(program.Said().contains("shown QMessageBox")) << program.Said().toStdString();
            first.Leave();
            ASSERT_TRUE(second.Start(desktop.bus.Address(), busdesk::Registrar::Leaves::WhenTold)) << what;
        }
        static_cast<void>(busdesk::WaitAwake(
            [&] { return !program.Running() || lastMenuBar(program.Said()) == inTheWindow; }, 60000));
        if (row == Registrar::RestartedUnderAMessage) {
            // The user reads the message to its end, then answers it.
            const QString message = busdesk::XDo(x.Display(), {"search", "--onlyvisible", "--name", "^VLA2200 Utility$"})
                                        .section('\n', 0, 0);
            EXPECT_FALSE(message.isEmpty()) << what << ": the message no longer stands";
            busdesk::XDo(x.Display(), {"windowfocus", "--sync", message});
            busdesk::XDo(x.Display(), {"key", "--clearmodifiers", "Return"});
            EXPECT_TRUE(QTest::qWaitFor([&] { return x.Windows("^VLA2200 Utility$").isEmpty(); }, 20000))
                << what << ": the message was not answered";
        }
        const QString said = program.Said();
        EXPECT_TRUE(program.Running()) << what << ": " << said.toStdString();
        EXPECT_EQ(lastMenuBar(said), inTheWindow) << what << "; the program said: " << said.toStdString();
        EXPECT_EQ(DesktopLogLines(said), "") << what;
        if (row == Registrar::NoObject)
            QDBusConnection::disconnectFromBus(noObject);
        QFile::remove(prefs);
    }
}

namespace {

// The look's helpers started by process `parent`: their ids.
QList<qint64> HelpersOf(qint64 parent)
{
    QList<qint64> out;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number)
            continue;
        QFile stat("/proc/" + entry + "/stat");
        QFile cmdline("/proc/" + entry + "/cmdline");
        if (!stat.open(QIODevice::ReadOnly) || !cmdline.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ppid ...": the name may hold blanks.
        const QByteArray fields = stat.readAll();
        const QList<QByteArray> after = fields.mid(fields.lastIndexOf(')') + 2).split(' ');
        const QByteArray program = cmdline.readAll().split('\0').value(0);
        if (after.size() > 1 && after[1].toLongLong() == parent && program.endsWith(QByteArray("/") + app::kDesktopLookProgram))
            out << pid;
    }
    return out;
}

// The look's helper, beside the program.
const QString kHelper = QStringLiteral(VLA_BUILD_TREE "/") + QLatin1String(app::kDesktopLookProgram);

// Whether process `pid` still runs (a zombie no longer does).
bool Alive(qint64 pid)
{
    QFile stat("/proc/" + QString::number(pid) + "/stat");
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray fields = stat.readAll();
    const QByteArray after = fields.mid(fields.lastIndexOf(')') + 2);
    return !after.startsWith('Z') && !after.startsWith('X');
}

} // namespace

// The program killed while its look waits on a bus that never answers: its
// helper goes with it.
TEST(DesktopBus, TheLooksHelperDiesWithTheProgram)
{
    busdesk::XServer x;
    ASSERT_TRUE(x.Start()) << x.Error().toStdString();
    QLocalServer silent;
    ASSERT_TRUE(silent.listen(testsupport::TempRoot() + "/silent-bus")) << silent.errorString().toStdString();
    int connections = 0;
    QObject::connect(&silent, &QLocalServer::newConnection, &silent, [&] {
        while (silent.nextPendingConnection())
            ++connections; // kept open by the server, never answered
    });
    auto program = std::make_unique<OnTheDisplay>(x.Display(), "unix:path=" + silent.fullServerName(), nullptr);
    ASSERT_TRUE(program->Started());
    const qint64 pid = program->Pid();
    // The helper and its second process, which asks for the accessibility,
    // have reached the bus, where they wait for the whole bound.
    ASSERT_TRUE(QTest::qWaitFor([&] { return connections >= 2; }, 30000))
        << "the helper did not reach the bus; the program said: " << program->Said().toStdString();
    QList<qint64> helpers = HelpersOf(pid);
    ASSERT_EQ(helpers.size(), 1);
    helpers += HelpersOf(helpers.front());
    ASSERT_EQ(helpers.size(), 2);
    program.reset(); // SIGKILL
    const auto anyAlive = [&] { return std::any_of(helpers.begin(), helpers.end(), Alive); };
    static_cast<void>(QTest::qWaitFor([&] { return !anyAlive(); }, 2000));
    EXPECT_FALSE(anyAlive()) << "a helper outlived the program by 2 s";
}

// A desktop with no screen reader on (the accessibility launcher's flags
// off), its accessibility bus named on the root window or not, the
// desktop's registry started there on demand by its own service file: the
// toolkit would never register there, so nothing is asked on that bus,
// the registry is not started, and nothing is said of it. The bus's own
// monitor watches every call made on it while the program starts.
TEST(DesktopBus, OnAnXDisplayADesktopWithNoScreenReaderOnHasNoCallOnItsAccessibilityBus)
{
    const QByteArray serviceFile = testsupport::AccessibilityServiceFile(QStringLiteral("org.a11y.atspi.Registry"));
    ASSERT_FALSE(serviceFile.isEmpty()) << "at-spi2-core is not unpacked (bash scripts/test.sh unpacks it into the build tree)";
    busdesk::XServer x;
    ASSERT_TRUE(x.Start()) << x.Error().toStdString();
    busdesk::SessionBus session;
    ASSERT_TRUE(session.Start(QStringLiteral("session-bus-no-reader"))) << session.Error().toStdString();
    busdesk::SessionBus a11y;
    ASSERT_TRUE(busdesk::StartA11yBusStartingTheRegistry(a11y, QStringLiteral("a11y-bus-no-reader"), serviceFile,
                                                         x.Display(), session.Address()))
        << a11y.Error().toStdString();
    busdesk::DesktopServices desktop(a11y.Address());
    desktop.SetScreenReader(false);
    ASSERT_TRUE(desktop.Register(session.Address()));

    for (const bool rootNamesIt : {true, false}) {
        SCOPED_TRACE(rootNamesIt ? "the root window names the accessibility bus" : "no bus named on the root window");
        ASSERT_TRUE(SetRootProperty(x.Display(), "AT_SPI_BUS", rootNamesIt ? a11y.Address() : QString()));
        // The start waits for the launcher once, not once per flag: asked
        // one after the other, the first flag held until the second is
        // asked would leave accessibility out at the look's bound.
        desktop.HoldTheFirstFlagForTheSecond();
        QProcess monitor;
        monitor.setProcessChannelMode(QProcess::MergedChannels);
        monitor.start(QStringLiteral("dbus-monitor"), {"--address", a11y.Address()});
        ASSERT_TRUE(monitor.waitForStarted(30000)) << monitor.errorString().toStdString();
        QByteArray watched;
        // It says that it monitors (its name lost as it becomes a monitor)
        // before it shows any call. A bound that only ends a hang.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                watched += monitor.readAll();
                return watched.contains("NameLost");
            },
            30000))
            << watched.toStdString();
        watched.clear();

        OnTheDisplay program(x.Display(), session.Address(), nullptr, /*reporting=*/true);
        ASSERT_TRUE(program.Started());
        // The desktop's services answer on this thread. An outer bound.
        const bool shown = busdesk::WaitAwake(
            [&] { return !program.Running() || (program.Said().contains("\nsettled") && x.Shows(kMainWindowTitle)); },
            kWindowWithin);
        const QString said = program.Said();
        EXPECT_TRUE(shown && program.Running()) << "no main window; the program said: " << said.toStdString();
        EXPECT_EQ(DesktopLogLines(said), "");
        // The launcher's flags were asked, as the toolkit asks them.
        EXPECT_TRUE(desktop.Calls().contains(QLatin1String("org.freedesktop.DBus.Properties.Get")))
            << desktop.Calls().join(' ').toStdString();
        monitor.terminate();
        monitor.waitForFinished(10000);
        watched += monitor.readAll();
        EXPECT_FALSE(watched.contains("method call")) << watched.toStdString();
    }
    QDBusConnection reader = QDBusConnection::connectToBus(a11y.Address(), QStringLiteral("reader-no-reader"));
    EXPECT_FALSE(reader.interface()->isServiceRegistered(QStringLiteral("org.a11y.atspi.Registry")).value());
    QDBusConnection::disconnectFromBus(QStringLiteral("reader-no-reader"));
}

// A copy of the program without its look's own file beside it (copied
// alone, or an install that left it out): the look is made from the
// program's running image, the Activity Log names the missing file as the
// program's own, and the working desktop is used.
TEST(DesktopBus, OnAnXDisplayTheProgramWithoutItsLooksFileUsesAWorkingDesktop)
{
    busdesk::XServer x;
    ASSERT_TRUE(x.Start()) << x.Error().toStdString();
    busdesk::WorkingDesktop desktop;
    ASSERT_TRUE(desktop.Start()) << desktop.Error().toStdString();
    const QString folder = testsupport::TempRoot() + "/copied-alone";
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(QFile::copy(QStringLiteral(VLA_BUILD_TREE "/vla2200-utility"), folder + "/vla2200-utility"));
    const QString bundle = QString::fromLatin1(app::kBundleName);
    ASSERT_TRUE(QFile::link(QStringLiteral(VLA_BUILD_TREE "/") + bundle, folder + "/" + bundle));

    OnTheDisplay program(x.Display(), desktop.bus.Address(), nullptr, /*reporting=*/true, {},
                         folder + "/vla2200-utility");
    ASSERT_TRUE(program.Started());
    ExpectTheDesktopUsed(program, desktop,
                         "The program's own look at the desktop (" + folder.toStdString() +
                             "/vla2200-desktop-look) could not be started (No such file or directory): the program "
                             "looked at the desktop from its own process.");
}

// The look's second process, which asks for the accessibility, killed or
// stopped while it waits on the registry: the look says that it failed
// there itself, not that a service held it, and says what the session bus
// and the registrar answered.
TEST(DesktopBus, TheLooksSecondProcessKilledOrStoppedIsTheLooksOwnFailure)
{
    busdesk::SessionBus bus;
    ASSERT_TRUE(bus.Start()) << bus.Error().toStdString();
    busdesk::SessionBus a11yBus;
    ASSERT_TRUE(a11yBus.Start(QStringLiteral("a11y-bus"))) << a11yBus.Error().toStdString();
    busdesk::DesktopServices desktop(a11yBus.Address());
    ASSERT_TRUE(desktop.Register(bus.Address()));
    // The registry takes every call and answers none: the second process
    // waits there until the test acts.
    busdesk::MuteOwner registry;
    ASSERT_TRUE(registry.Own(a11yBus.Address(), "org.a11y.atspi.Registry"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DBUS_SESSION_BUS_ADDRESS", bus.Address());
    env.remove("AT_SPI_BUS_ADDRESS");
    env.remove("DISPLAY");
    for (const int signal : {SIGKILL, SIGSTOP}) {
        QProcess helper;
        helper.setProcessEnvironment(env);
        // Only the test's signal ends the wait.
        helper.start(kHelper, {QString::number(QCoreApplication::applicationPid())});
        ASSERT_TRUE(helper.waitForStarted(30000)) << helper.errorString().toStdString();
        QByteArray said;
        const auto saw = [&](const char* line) {
            said += helper.readAllStandardOutput();
            return said.contains(line);
        };
        // Bounds that only end a hang.
        ASSERT_TRUE(busdesk::WaitAwake([&] { return saw("accessibility asks accessibility-registry\n"); }, 60000))
            << said.toStdString();
        const QList<qint64> apart = HelpersOf(helper.processId());
        ASSERT_EQ(apart.size(), 1);
        testsupport::SignalProcess(apart.front(), signal);
        EXPECT_TRUE(busdesk::WaitAwake([&] { return saw("accessibility failed\n"); }, 60000))
            << "signal " << signal << ": " << said.toStdString();
        EXPECT_TRUE(saw("session answered\n") && saw("menu answered\n")) << said.toStdString();
        helper.kill();
        helper.waitForFinished(30000);
        if (signal == SIGSTOP) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return !Alive(apart.front()); }, 10000))
                << "the stopped second process outlived its helper";
        }
    }
}

// A helper whose program is gone by the time it sets its parent-death
// signal (killed between the spawn and that) has been handed to another
// parent and would never get the signal: it ends at once, saying nothing
// and asking no bus, rather than living to its own bound.
TEST(DesktopBus, ALooksHelperWhoseProgramIsGoneEndsAtOnce)
{
    QLocalServer silent;
    ASSERT_TRUE(silent.listen(testsupport::TempRoot() + "/silent-bus-orphan")) << silent.errorString().toStdString();
    int connections = 0;
    QObject::connect(&silent, &QLocalServer::newConnection, &silent, [&] {
        while (silent.nextPendingConnection())
            ++connections;
    });
    // The program that started it, gone.
    QProcess program;
    program.start(QStringLiteral("true"), {});
    ASSERT_TRUE(program.waitForStarted(30000)) << program.errorString().toStdString();
    const qint64 gone = program.processId();
    ASSERT_TRUE(program.waitForFinished(30000));

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + silent.fullServerName());
    env.remove("AT_SPI_BUS_ADDRESS");
    env.remove("DISPLAY");
    QProcess helper;
    helper.setProcessEnvironment(env);
    helper.start(kHelper, {QString::number(gone)});
    ASSERT_TRUE(helper.waitForStarted(30000)) << helper.errorString().toStdString();
    // An outer bound only.
    ASSERT_TRUE(helper.waitForFinished(60000));
    QCoreApplication::processEvents();
    EXPECT_EQ(helper.readAllStandardOutput().toStdString(), "");
    EXPECT_EQ(helper.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(helper.exitCode(), 1);
    EXPECT_EQ(connections, 0);
}

// A working desktop on a machine busy at four times its processors' load
// is still used: the program's own record says so (no service left out in
// its Activity Log, its menu bar in the global menu), and the toolkit
// reaches the registry and the registrar. The load is the machine's in all,
// others' work included: the 2 s the look gives the desktop hold there
// (bench_desktop_look), and loops added past it would test another bound.
TEST(DesktopBus, OnABusyMachineAWorkingDesktopIsUsed)
{
    busdesk::XServer x;
    ASSERT_TRUE(x.Start()) << x.Error().toStdString();
    busdesk::WorkingDesktop desktop;
    ASSERT_TRUE(desktop.Start()) << desktop.Error().toStdString();
    busdesk::BusyLoops load;
    const int loops = busdesk::LoopsUpTo(4);
    ASSERT_TRUE(load.Start(loops, 120));

    OnTheDisplay program(x.Display(), desktop.bus.Address(), nullptr, /*reporting=*/true);
    ASSERT_TRUE(program.Started());
    // The desktop the test plays answers on this thread's event loop, each
    // call as it comes. The bound only ends a hang.
    static_cast<void>(busdesk::WaitAwake(
        [&] { return !program.Running() || (program.Said().contains("\nsettled") && desktop.Embedded()); }, 60000));
    const QString said = program.Said();
    const std::string where = "with " + std::to_string(loops) + " loops added";
    EXPECT_TRUE(program.Running()) << where << ": " << said.toStdString();
    EXPECT_EQ(DesktopLogLines(said), "") << where;
    EXPECT_EQ(MenuBarLines(said), "native File,View,Window,Help") << where;
    EXPECT_TRUE(desktop.Embedded()) << where << ": " << desktop.registry.Calls().join(' ').toStdString();
}
