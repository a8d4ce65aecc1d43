// The program's start against a plain Qt widgets program's (a main window,
// a menu bar, five tabs): from the exec to the main window shown with its
// title, as an X client watching the display sees it (the window mapped
// and titled), on the X platform under an X server of the bench's own.
//
// Beside them, the floor: the plain window after the start-up work the
// program's own start must do whatever its window holds, done the way the
// program does it (the system's serial ports listed on a thread of their
// own from the start of main, its libraries loaded, a start-up notice shown
// with one turn of the event loop; tests/app/plain built with
// VLA_PLAIN_WITH_START_WORK).
//
// Per desktop, per load and per port, the three are started in turn,
// --starts times each (20 by default):
//   desktops  none          no session bus
//             flags-off     a session bus (dbus-daemon) whose accessibility
//                           launcher (the desktop's own, its bus named on
//                           the root window) says no screen reader is on
//             screen-reader the launcher says a screen reader is on, and
//                           the desktop's accessibility registry runs on
//                           its bus
//   loads     idle          nothing of the bench's own beside the starts
//             busy          busy loops, four times the processors, ended
//                           (by their process ids) when the desktop's
//                           starts are done
//   ports     none          no port saved
//             amplifier     the amplifier on the port the program saved
//                           (the simulator on a pseudo-terminal, paced at
//                           the link's byte rate, a fresh one each start:
//                           the exclusive mode a killed program leaves on
//                           a pseudo-terminal would keep any user but root
//                           out of it): the start an operator has, its
//                           identification of the amplifier included
// Each line: the desktop, the load, the port, the program's median and
// 90th percentile (ms), the plain program's, and the ratios program /
// plain of the medians and of the 90th percentiles; the floor's median and
// its ratio to the plain program's; then the machine's load average as
// the line's starts began (others' work shows there).
//
// Its desktops' homes, buses and files are made in a temporary folder of
// its own, so that any user can run it.
//
//   bench_startup [--starts N] [--display :N] [--program PATH]
// --display names an X server to start on instead of one of the bench's
// own (its root window then keeps what the launchers put there); --program
// another build of the program (its bundle and helpers beside it), this
// build's by default.

#include "BusPeers.h"
#include "WindowWatch.h"
#include "support/AccessibilityPrograms.h"
#include "support/SimHarness.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr std::chrono::milliseconds kShownWithin{180000};
const std::string kProgramTitle = "Vantorel VLA2200 Utility";
const std::string kPlainTitle = "Plain Qt Window";

enum class Desktop { None, FlagsOff, ScreenReader };

const char* nameOf(Desktop desktop)
{
    switch (desktop) {
    case Desktop::None:
        return "none";
    case Desktop::FlagsOff:
        return "flags-off";
    case Desktop::ScreenReader:
        return "screen-reader";
    }
    return "";
}

// The q-th quantile (0..1) of `values`, by the nearest rank.
double quantile(std::vector<double> values, double q)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const auto rank = size_t(std::max(0.0, q * double(values.size()) - 1e-9));
    return values[std::min(rank, values.size() - 1)];
}

// Waits until `service` is on the bus at `address`.
bool serviceOn(const QString& address, const QString& service, const QString& connection)
{
    bool there = false;
    {
        const QDBusConnection bus = QDBusConnection::connectToBus(address, connection);
        // The bound only ends a hang.
        there = bus.isConnected() &&
                QTest::qWaitFor([&] { return bus.interface()->isServiceRegistered(service).value(); }, 60000);
    }
    QDBusConnection::disconnectFromBus(connection);
    return there;
}

// The accessibility bus the launcher on the session bus at `address` gives.
QString accessibilityBus(const QString& address)
{
    QString a11y;
    {
        const QDBusConnection bus = QDBusConnection::connectToBus(address, QStringLiteral("bench-a11y-address"));
        const QDBusMessage reply = bus.call(QDBusMessage::createMethodCall(
            QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"), QStringLiteral("org.a11y.Bus"),
            QStringLiteral("GetAddress")));
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
            a11y = reply.arguments().first().toString();
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("bench-a11y-address"));
    return a11y;
}

// A desktop of the bench's own on `display`: its session bus, its
// accessibility launcher and registry, as `desktop` has them.
class BenchDesktop {
public:
    ~BenchDesktop()
    {
        // The registry before the launcher: the launcher's bus goes with it.
        for (QProcess* p : {&m_registry, &m_launcher})
            if (p->state() != QProcess::NotRunning) {
                p->terminate();
                if (!p->waitForFinished(10000)) {
                    p->kill();
                    p->waitForFinished(10000);
                }
            }
    }

    // False, with Error(), where a part could not be started.
    bool Start(Desktop desktop, const QString& display)
    {
        const QString home = testsupport::TempRoot() + "/home-" + nameOf(desktop);
        QDir(home).removeRecursively();
        if (desktop == Desktop::None) {
            env = busdesk::ProgramEnvironment(home, display, "unix:path=" + home + "/no-bus");
            return true;
        }
        if (!m_bus.Start(QStringLiteral("session-bus-") + nameOf(desktop))) {
            m_error = m_bus.Error();
            return false;
        }
        env = busdesk::ProgramEnvironment(home, display, m_bus.Address());
        const QString launcher = testsupport::AccessibilityProgram(QStringLiteral("at-spi-bus-launcher"));
        const QString registryd = testsupport::AccessibilityProgram(QStringLiteral("at-spi2-registryd"));
        if (launcher.isEmpty() || registryd.isEmpty()) {
            m_error = QStringLiteral("at-spi2-core is not unpacked (bash scripts/test.sh unpacks it into the build tree)");
            return false;
        }
        // As a desktop session starts it: its bus at once, named on the
        // root window; the flags as the session's settings have them.
        const bool on = desktop == Desktop::ScreenReader;
        m_launcher.setProcessEnvironment(testsupport::AccessibilityEnvironment(env));
        m_launcher.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_launcher.start(launcher, {QStringLiteral("--launch-immediately"), on ? "--a11y=1" : "--a11y=0",
                                    on ? "--screen-reader=1" : "--screen-reader=0"});
        if (!m_launcher.waitForStarted(30000) ||
            !serviceOn(m_bus.Address(), QStringLiteral("org.a11y.Bus"), QStringLiteral("bench-session"))) {
            m_error = QStringLiteral("the accessibility launcher did not start");
            return false;
        }
        if (!on)
            return true;
        const QString a11y = accessibilityBus(m_bus.Address());
        QProcessEnvironment registryEnv = testsupport::AccessibilityEnvironment(env);
        registryEnv.insert(QStringLiteral("AT_SPI_BUS_ADDRESS"), a11y);
        m_registry.setProcessEnvironment(registryEnv);
        m_registry.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_registry.start(registryd, {});
        if (a11y.isEmpty() || !m_registry.waitForStarted(30000) ||
            !serviceOn(a11y, QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("bench-a11y"))) {
            m_error = QStringLiteral("the accessibility registry did not start on ") + a11y;
            return false;
        }
        return true;
    }
    const QString& Error() const { return m_error; }

    QProcessEnvironment env;

private:
    busdesk::SessionBus m_bus;
    QProcess m_launcher;
    QProcess m_registry;
    QString m_error;
};

// The starts of the program, the plain window, and the plain window after
// the start-up work the program cannot leave out (its floor).
struct Figures {
    std::vector<double> program;
    std::vector<double> plain;
    std::vector<double> floor;
    int missed = 0;
};

// The program's environment with the amplifier on its saved port: the
// simulator `amplifier`'s pseudo-terminal, listed as the program lists one
// and saved in its preferences (a folder of their own) as an earlier run
// leaves it.
QProcessEnvironment withAmplifier(QProcessEnvironment env, const testsupport::SimHarness& amplifier)
{
    const QString config = env.value(QStringLiteral("HOME")) + QStringLiteral("/config-amplifier");
    QDir().mkpath(config);
    QFile prefs(config + QStringLiteral("/VLA2200UtilPrefs"));
    if (prefs.open(QIODevice::WriteOnly | QIODevice::Truncate))
        prefs.write("PortName\n" + amplifier.ptyPath().toUtf8() + '\n');
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    env.insert(QStringLiteral("VLA2200_EXTRA_PORTS"), amplifier.ptyPath());
    return env;
}

Figures measure(const QString& programPath, const QProcessEnvironment& env, const QString& display, int starts,
                bool amplifier)
{
    Figures figures;
    const struct {
        const char* name;
        QString path;
        const std::string& title;
        std::vector<double> Figures::*ms;
        bool program;
    } peers[] = {
        {"program", programPath, kProgramTitle, &Figures::program, true},
        {"plain", QStringLiteral(VLA_PLAIN_WINDOW), kPlainTitle, &Figures::plain, false},
        {"floor", QStringLiteral(VLA_PLAIN_WITH_START_WORK), kPlainTitle, &Figures::floor, false},
    };
    for (int i = 0; i < starts; ++i) {
        // In turn, each of the three first.
        for (int turn = 0; turn < 3; ++turn) {
            const auto& peer = peers[(i + turn) % 3];
            std::unique_ptr<testsupport::SimHarness> sim;
            QProcessEnvironment startEnv = env;
            if (amplifier && peer.program) {
                ampsim::Options options;
                options.tcp = false;
                options.pacing = true;
                sim = std::make_unique<testsupport::SimHarness>(options);
                if (!sim->isRunning()) {
                    std::fprintf(stderr, "no simulator: %s\n", qPrintable(sim->error()));
                    ++figures.missed;
                    continue;
                }
                startEnv = withAmplifier(env, *sim);
            }
            const windowwatch::Start start =
                windowwatch::WatchStart(peer.path, {}, startEnv, display, peer.title, kShownWithin);
            if (!start.shown) {
                ++figures.missed;
                std::fprintf(stderr, "%s: no window: %s\n", peer.name, qPrintable(start.said));
                continue;
            }
            (figures.*peer.ms).push_back(start.ms);
        }
    }
    return figures;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    int starts = 20;
    QString display;
    QString program = QStringLiteral(VLA_BUILD_TREE "/vla2200-utility");
    const QStringList arguments = application.arguments();
    for (qsizetype i = 1; i + 1 < arguments.size(); ++i) {
        if (arguments[i] == QLatin1String("--starts"))
            starts = arguments[i + 1].toInt();
        else if (arguments[i] == QLatin1String("--display"))
            display = arguments[i + 1];
        else if (arguments[i] == QLatin1String("--program"))
            program = arguments[i + 1];
    }
    if (starts <= 0) {
        std::fprintf(stderr, "usage: bench_startup [--starts N] [--display :N] [--program PATH]\n");
        return 2;
    }
    // Every desktop's home, bus and file under a folder of the bench's own.
    QTemporaryDir scratch;
    if (!scratch.isValid()) {
        std::fprintf(stderr, "no temporary folder: %s\n", qPrintable(scratch.errorString()));
        return 1;
    }
    testsupport::UseTempRoot(scratch.path());
    const int processors = busdesk::Processors();
    std::printf("program %s\nprocessors %d starts %d each, in turn; busy loops %d\n", qPrintable(program), processors,
                starts, 4 * processors);
    std::printf("%-13s %-4s %-9s %12s %12s %12s %12s %12s %9s %10s %11s %7s\n", "desktop", "load", "port",
                "program_med", "program_p90", "plain_med", "plain_p90", "ratio_med", "ratio_p90", "floor_med",
                "floor_ratio", "loadavg");
    int failed = 0;
    for (const Desktop kind : {Desktop::None, Desktop::FlagsOff, Desktop::ScreenReader}) {
        // An X server of its own for each desktop: what one desktop's
        // launcher put on the root window is not the next one's.
        busdesk::XServer x;
        if (display.isEmpty() && !x.Start()) {
            std::fprintf(stderr, "no X server: %s\n", qPrintable(x.Error()));
            return 1;
        }
        const QString on = display.isEmpty() ? x.Display() : display;
        BenchDesktop desktop;
        if (!desktop.Start(kind, on)) {
            std::fprintf(stderr, "%s: %s\n", nameOf(kind), qPrintable(desktop.Error()));
            return 1;
        }
        for (const bool busy : {false, true}) {
            busdesk::BusyLoops loops;
            // Each ends by itself after an hour, should the bench not end it.
            if (busy && !loops.Start(4 * processors, 3600)) {
                std::fprintf(stderr, "the busy loops could not be started\n");
                return 1;
            }
            for (const bool amplifier : {false, true}) {
                double load = 0;
                getloadavg(&load, 1);
                const Figures f = measure(program, desktop.env, on, starts, amplifier);
                const double programMedian = quantile(f.program, 0.5);
                const double plainMedian = quantile(f.plain, 0.5);
                const double programP90 = quantile(f.program, 0.9);
                const double plainP90 = quantile(f.plain, 0.9);
                const double floorMedian = quantile(f.floor, 0.5);
                std::printf("%-13s %-4s %-9s %12.0f %12.0f %12.0f %12.0f %12.2f %9.2f %10.0f %11.2f %7.1f",
                            nameOf(kind), busy ? "busy" : "idle", amplifier ? "amplifier" : "none", programMedian,
                            programP90, plainMedian, plainP90, plainMedian > 0 ? programMedian / plainMedian : 0.0,
                            plainP90 > 0 ? programP90 / plainP90 : 0.0, floorMedian,
                            plainMedian > 0 ? floorMedian / plainMedian : 0.0, load);
                if (f.missed)
                    std::printf("  missed %d", f.missed);
                std::printf("\n");
                std::fflush(stdout);
                failed += f.missed;
            }
        }
    }
    return failed == 0 ? 0 : 1;
}
