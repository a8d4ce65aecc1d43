// The start-up's look at a working desktop on a busy machine: how many
// starts use the desktop's services.
//
// A desktop of the bench's own on 127.0.0.1's local sockets only: a real
// session bus (dbus-daemon), its accessibility service giving an
// accessibility bus (a second dbus-daemon) whose registry answers, and a
// global-menu registrar that answers. The machine is loaded with busy
// loops, --load times its processors (4 by default), for the run only;
// then the program's look (its helper program beside it, as every start
// runs it) is made --starts times (20 by default), one after another.
//
//   starts N used M   M of the N looks found every service answering
//                     (session bus, accessibility, global menu)
//   left_out ...      what the others left out, one line each
//   look_ms_max       the longest look, the helper's own start included
//   ready_ms_max      the longest the helper took to be ready to ask (the
//                     look gives up at kDesktopLookReadyBound)
//   over_bound_from_start  looks that took longer than the bound from the
//                     helper's start (that a bound counted from there would
//                     have cut short), for information

#include "BusPeers.h"
#include "app/DesktopLook.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <cstdlib>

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

    busdesk::WorkingDesktop desktop;
    if (!desktop.Start()) {
        std::fprintf(stderr, "no desktop: %s\n", qPrintable(desktop.Error()));
        return 1;
    }
    // The look asks the bench's desktop only: no X display, no
    // accessibility bus named but the one the desktop gives.
    qputenv("DBUS_SESSION_BUS_ADDRESS", desktop.bus.Address().toUtf8());
    qunsetenv("AT_SPI_BUS_ADDRESS");
    qunsetenv("DISPLAY");
    qunsetenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON");

    const int processors = busdesk::Processors();
    busdesk::BusyLoops loops;
    // Each ends by itself after 10 minutes, should the bench not end it.
    if (!loops.Start(load * processors, 600)) {
        std::fprintf(stderr, "the busy loops could not be started\n");
        return 1;
    }
    std::printf("processors %d busy_loops %d\n", processors, load * processors);

    const std::string helper = std::string(VLA_BUILD_TREE "/") + app::kDesktopLookProgram;
    int used = 0;
    qint64 longest = 0;
    int overBound = 0;
    qint64 readyLongest = 0;
    for (int i = 0; i < starts; ++i) {
        app::DesktopLook look;
        QElapsedTimer took;
        took.start();
        // The bench's desktop answers on this thread's event loop.
        busdesk::RunBeside([&] {
            look = app::LookAtTheDesktop(app::kDesktopLookBound, app::kDesktopLookReadyBound,
                                         {helper});
        });
        longest = std::max(longest, took.elapsed());
        readyLongest = std::max<qint64>(readyLongest, look.readyAfter.count());
        if (took.elapsed() > app::kDesktopLookBound.count())
            ++overBound;
        const std::vector<app::LeftOut> out = app::WhatToLeaveOut(look);
        if (look.run == app::LookRun::Asked && look.session.verdict == app::Verdict::Answered &&
            look.accessibility.verdict == app::Verdict::Answered && look.menu.verdict == app::Verdict::Answered)
            ++used;
        for (const app::LeftOut& left : out)
            std::printf("left_out %s\n", qPrintable(app::LeftOutText(left)));
    }
    std::printf("starts %d used %d\nlook_ms_max %lld\nready_ms_max %lld\nover_bound_from_start %d\n", starts, used,
                static_cast<long long>(longest), static_cast<long long>(readyLongest), overBound);
    return used == starts ? 0 : 1;
}
