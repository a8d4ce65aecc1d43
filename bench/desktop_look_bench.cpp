// What the start-up's look at the desktop costs, against a plain Qt window's
// start on the same desktop, idle and on a busy machine.
//
// An X server of the bench's own (Xvfb) and, per condition, a desktop of
// its own on local sockets only:
//   no-session-bus  the session bus's address names nothing (nothing to ask)
//   no-reader       a real session bus whose accessibility launcher says no
//                   screen reader is on (its flags off) while its
//                   accessibility bus is named on the root window, as a
//                   desktop session leaves it; a global-menu registrar
//   reader          the same with a screen reader on: the launcher's flags
//                   on, the registry on the accessibility bus answering
// The look (its helper program beside it, as every start runs it) is made
// --starts times (20), and a plain Qt widgets program (the start-up
// bench's peer, tests/app/plain: a main window with a menu bar and five
// tabs, here ended once it is first exposed)
// is started as many times on the same desktop, alternately, from exec to
// its window first exposed and its end. First on the idle machine, then
// with busy loops at --load times the processors (4; 0 for none), ended by
// their ids once the run is over.
//
//   load L runnable A..B    the busy loops' count and the machine's
//                           runnable processes (/proc/loadavg) as the
//                           load's run started and ended
//   <condition> look_ms median M p90 P ready_ms median D plain_ms median M
//                           p90 P ratio R
//                           the look's own cost (its helper's exec, its
//                           asks, its end), of which D until the helper was
//                           ready to ask, and the plain window's start, in
//                           ms; R the look's median over the plain one's
//   <condition> looks N used U left_out K plain_registered E
//                           U looks used every service there was to use;
//                           K left something out (each said on a
//                           left_out line); E of the plain window's starts
//                           registered with the accessibility registry
//                           (the toolkit's own decision, which the look
//                           follows: none where no screen reader is on)

#include "BusPeers.h"
#include "app/DesktopLook.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

QString Runnable()
{
    QFile loadavg(QStringLiteral("/proc/loadavg"));
    if (!loadavg.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    return QString::fromLatin1(loadavg.readAll()).section(' ', 3, 3).section('/', 0, 0);
}

struct Spread {
    double median = 0;
    double p90 = 0;
};

Spread SpreadOf(std::vector<double> ms)
{
    if (ms.empty())
        return {};
    std::sort(ms.begin(), ms.end());
    const size_t n = ms.size();
    const double median = n % 2 ? ms[n / 2] : (ms[n / 2 - 1] + ms[n / 2]) / 2;
    const size_t p90 = std::min(n - 1, size_t((n * 9 + 9) / 10) - 1);
    return {median, ms[p90]};
}

struct Condition {
    const char* name;
    QString bus;         // the session bus's address
    QString rootA11yBus; // the accessibility bus the root window names, or none
    bool screenReader;   // the launcher's flags
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    int starts = 20;
    int load = 4;
    const QStringList arguments = application.arguments();
    for (qsizetype i = 1; i + 1 < arguments.size(); ++i) {
        if (arguments[i] == QLatin1String("--starts"))
            starts = arguments[i + 1].toInt();
        else if (arguments[i] == QLatin1String("--load"))
            load = arguments[i + 1].toInt();
    }
    if (starts <= 0 || load < 0) {
        std::fprintf(stderr, "usage: bench_desktop_look [--starts N] [--load TIMES_PROCESSORS]\n");
        return 2;
    }

    // The desktop's buses and files under a folder of the bench's own.
    QTemporaryDir scratch;
    if (!scratch.isValid()) {
        std::fprintf(stderr, "no temporary folder: %s\n", qPrintable(scratch.errorString()));
        return 1;
    }
    testsupport::UseTempRoot(scratch.path());
    busdesk::XServer x;
    if (!x.Start()) {
        std::fprintf(stderr, "no X server: %s\n", qPrintable(x.Error()));
        return 1;
    }
    busdesk::WorkingDesktop desktop;
    if (!desktop.Start()) {
        std::fprintf(stderr, "no desktop: %s\n", qPrintable(desktop.Error()));
        return 1;
    }
    const Condition conditions[] = {
        {"no-session-bus", "unix:path=" + testsupport::TempRoot() + "/no-bus-here", {}, false},
        {"no-reader", desktop.bus.Address(), desktop.a11yBus.Address(), false},
        {"reader", desktop.bus.Address(), {}, true},
    };
    // The look and the peer ask the bench's desktop only, on its X server.
    qputenv("DISPLAY", x.Display().toUtf8());
    qputenv("QT_QPA_PLATFORM", "xcb");
    qunsetenv("AT_SPI_BUS_ADDRESS");
    qunsetenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON");
    qunsetenv("QT_PLUGIN_PATH");
    qunsetenv("QT_QPA_PLATFORMTHEME");

    const int processors = busdesk::Processors();
    std::printf("processors %d starts %d\n", processors, starts);
    int allUsed = 0;
    int looks = 0;
    for (const int times : load > 0 ? std::vector<int>{0, load} : std::vector<int>{0}) {
        busdesk::BusyLoops loops;
        // Each ends by itself after 10 minutes, should the bench not end it.
        if (!loops.Start(times * processors, 600)) {
            std::fprintf(stderr, "the busy loops could not be started\n");
            return 1;
        }
        const QString runnableBefore = Runnable();
        QStringList lines;
        for (const Condition& condition : conditions) {
            if (!busdesk::SetRootProperty(x.Display(), "AT_SPI_BUS", condition.rootA11yBus)) {
                std::fprintf(stderr, "the root window's property could not be set\n");
                return 1;
            }
            qputenv("DBUS_SESSION_BUS_ADDRESS", condition.bus.toUtf8());
            desktop.desktop.SetScreenReader(condition.screenReader);
            std::vector<double> lookMs;
            std::vector<double> readyMs;
            std::vector<double> plainMs;
            int used = 0;
            int leftOut = 0;
            const auto embeds = [&] { return desktop.registry.Calls().count(QStringLiteral("org.a11y.atspi.Socket.Embed")); };
            const qsizetype embedsBefore = embeds();
            for (int i = 0; i < starts; ++i) {
                // The bench's desktop answers on this thread's event loop.
                busdesk::RunBeside([&] {
                    QElapsedTimer took;
                    took.start();
                    // As the program makes it: its helper beside this
                    // program's file, none where there is nothing to ask.
                    const app::DesktopLook look = app::LookAtTheDesktop();
                    lookMs.push_back(double(took.nsecsElapsed()) / 1e6);
                    readyMs.push_back(double(look.readyAfter.count()));
                    const std::vector<app::LeftOut> out = app::WhatToLeaveOut(look);
                    used += look.run == app::LookRun::Asked && out.empty() && look.notStarted.empty() ? 1 : 0;
                    leftOut += out.empty() ? 0 : 1;
                    for (const app::LeftOut& left : out)
                        lines << QStringLiteral("left_out %1 %2").arg(condition.name, app::LeftOutText(left));
                });
                busdesk::RunBeside([&] {
                    QProcess plain;
                    QElapsedTimer took;
                    took.start();
                    plain.start(QStringLiteral(VLA_PLAIN_WINDOW), {QStringLiteral("--end-when-shown")});
                    if (plain.waitForFinished(120000) && plain.exitCode() == 0)
                        plainMs.push_back(double(took.nsecsElapsed()) / 1e6);
                    else
                        lines << QStringLiteral("plain_failed %1 %2").arg(condition.name,
                                                                           QString::fromLocal8Bit(plain.readAll()));
                });
            }
            const Spread look = SpreadOf(lookMs);
            const Spread plain = SpreadOf(plainMs);
            lines << QStringLiteral("%1 look_ms median %2 p90 %3 ready_ms median %4 plain_ms median %5 p90 %6 ratio %7")
                         .arg(condition.name)
                         .arg(look.median, 0, 'f', 1)
                         .arg(look.p90, 0, 'f', 1)
                         .arg(SpreadOf(readyMs).median, 0, 'f', 0)
                         .arg(plain.median, 0, 'f', 1)
                         .arg(plain.p90, 0, 'f', 1)
                         .arg(plain.median > 0 ? look.median / plain.median : 0, 0, 'f', 3);
            lines << QStringLiteral("%1 looks %2 used %3 left_out %4 plain_registered %5")
                         .arg(condition.name)
                         .arg(starts)
                         .arg(used)
                         .arg(leftOut)
                         .arg(embeds() - embedsBefore);
            allUsed += used;
            looks += starts;
        }
        std::printf("load %d runnable %s..%s\n", times * processors, qPrintable(runnableBefore), qPrintable(Runnable()));
        for (const QString& line : lines)
            std::printf("%s\n", qPrintable(line));
        std::fflush(stdout);
    }
    busdesk::SetRootProperty(x.Display(), "AT_SPI_BUS", {});
    return allUsed == looks ? 0 : 1;
}
