// How long the main window takes to find the amplifier again by itself:
// from the moment a silent amplifier answers again to the window showing
// it identified (title, installed version, tools). The amplifier answers
// again at a different point of the look-out's one-second interval each
// time. Over a pseudo-terminal paced at the link's real byte rate (38400
// bit/s), with the port left at 4800 bit/s by the speed sensing that gave
// up, and over loopback TCP. Then over the pseudo-terminal with the
// amplifier back at another speed than it was last heard at (115200, then
// 38400 bit/s): the look-out finds it by asking at every speed in turn.
// Last, a serial adapter pulled out and plugged in again under the same
// name, with the amplifier back at each speed in turn: the transport opens
// the port again and the look-out finds the amplifier.
//
//   bench_link_recovery [rounds per link, default 10]

#include "link/DataIO.h"
#include "link/Globals.h"
#include "link/Identification.h"
#include "link/LinkWatch.h"
#include "link/Protocol.h"
#include "link/RadioState.h"
#include "mainwindow/Window1.h"
#include "platform/Events.h"
#include "support/SimHarness.h"
#include "support/SimLink.h"

#include <QApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

bool Identified(const Window1& w)
{
    return Globals::IsMain() && w.windowTitle().contains(QStringLiteral("S/N"));
}

// Milliseconds of one identification once the amplifier answers: what the
// look-out adds to its wait.
double IdentificationMs()
{
    const qint64 t0 = platform::Microseconds();
    RadioState::Refresh(1);
    return double(platform::Microseconds() - t0) / 1000.0;
}

// The amplifier's speed before it falls silent, and when it answers again
// (0: the simulator's own throughout).
struct Speeds {
    int before = 0;
    int after = 0;
};

// The window identifies the simulator, times one identification, and goes
// to the Configuration tab (no poll). The identification's milliseconds,
// -1 when nothing was identified.
double Prepared(Window1& w, const char* label)
{
    if (!devlink::CheckVLA2200Version()) {
        std::printf("%-24s the simulator was not identified\n", label);
        return -1;
    }
    const double identification = IdentificationMs();
    devlink::CheckVLA2200Version();
    w.TabPanel1()->SetValue(3);
    return identification;
}

// From now until the window shows the amplifier identified (at most 10 s).
double MsUntilIdentified(const Window1& w)
{
    const qint64 t0 = platform::Microseconds();
    while (!Identified(w) && platform::Microseconds() - t0 < 10'000'000)
        platform::DoEvents(1);
    return double(platform::Microseconds() - t0) / 1000.0;
}

// The look-out's questions at every speed but the last answered one.
double OtherSpeedsMs()
{
    return double(std::size(devlink::kSensedRates) - 1) * devlink::LinkWatch::kSweepAnswerMs;
}

// The spread of the rounds' times and the worst against `bound`.
void Report(const char* label, std::vector<double> ms, double bound)
{
    std::sort(ms.begin(), ms.end());
    std::printf("%s recovery_min %.0f ms\n", label, ms.front());
    std::printf("%s recovery_median %.0f ms\n", label, ms[ms.size() / 2]);
    std::printf("%s recovery_max %.0f ms\n", label, ms.back());
    std::printf("%s ratio_max_to_limit %.2f\n", label, ms.back() / bound);
}

void Measure(const char* label, bool tcp, int rounds, Speeds speeds = {})
{
    ampsim::Options options;
    options.pacing = !tcp;
    options.tcp = tcp;
    options.pty = !tcp;
    testsupport::SimHarness sim(options);
    Globals::Reset();
    RadioState::Reset();
    Window1 w;
    w.show();
    if (!testsupport::AttachTransport(*w.DataIO1(), sim, tcp, 12)) {
        std::printf("%-24s could not open the simulator: %s\n", label, qPrintable(sim.error()));
        return;
    }
    const double identification = Prepared(w, label);
    if (identification < 0)
        return;
    std::vector<double> ms;
    for (int round = 0; round < rounds; ++round) {
        if (speeds.before) {
            sim.setSpeed(speeds.before);
            if (!devlink::CheckVLA2200Version())
                continue;
        }
        ampsim::Faults silent;
        silent.silent = true;
        sim.setFaults(silent);
        devlink::CheckVLA2200Version(); // finds nothing: the port is left at 4800 bit/s
        if (Globals::IsMain())
            continue;
        // Answer again at another point of the look-out's interval.
        platform::DoEvents(devlink::LinkWatch::kIntervalMs * (round % 10) / 10 + 50);
        if (speeds.after)
            sim.setSpeed(speeds.after);
        sim.setFaults({});
        ms.push_back(MsUntilIdentified(w));
    }
    if (ms.empty())
        return;
    double bound = devlink::LinkWatch::kIntervalMs + identification;
    if (speeds.after) {
        // The questions unheard at the old speed, each after its
        // interval, then one at every other speed.
        using devlink::LinkWatch;
        bound = identification + LinkWatch::kUnheardBeforeSensing * (LinkWatch::kIntervalMs + LinkWatch::kAnswerMs) +
                OtherSpeedsMs();
        std::printf("%s limit %.0f ms (%d unheard questions, one at every other speed, one identification %.0f ms)\n",
                    label, bound, LinkWatch::kUnheardBeforeSensing, identification);
    } else {
        std::printf("%s limit %.0f ms (one look-out interval %d ms + one identification %.0f ms)\n", label, bound,
                    devlink::LinkWatch::kIntervalMs, identification);
    }
    Report(label, ms, bound);
    testsupport::CloseBothPaths(*w.DataIO1());
}

// A serial adapter pulled out and plugged in again under the same name
// (the simulator's pseudo-terminal behind a link). The amplifier was last
// identified at 38400 bit/s and comes back at `speedAfter`: from the plug
// to the window showing the amplifier identified, with no key pressed. The
// goal: one second from the amplifier answering (the plug) to the name
// heard, plus one identification.
void MeasureReplug(int rounds, int speedAfter)
{
    char label[48];
    std::snprintf(label, sizeof label, "pty_replugged_at_%d", speedAfter);
    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("ttyVLA"));
    ampsim::Options options;
    options.pacing = true;
    options.tcp = false;
    options.ptyLink = link;
    testsupport::SimHarness sim(options);
    Globals::Reset();
    RadioState::Reset();
    Window1 w;
    w.show();
    DataIO& io = *w.DataIO1();
    io.SerialPort = {link, link};
    io.Baud = 12;
    const double identification = io.Open() ? Prepared(w, label) : -1;
    if (identification < 0)
        return;
    std::vector<double> ms;
    for (int round = 0; round < rounds; ++round) {
        // Identified at 38400 bit/s before each pull.
        if (RadioState::LastAnsweredRate() != 38400 || !Identified(w)) {
            sim.setSpeed(38400);
            io.Baud = 12;
            io.Reset();
            if (!devlink::CheckVLA2200Version() || !Identified(w))
                continue;
        }
        sim.sim().unplugSerial();
        const qint64 gone = platform::Microseconds();
        while (Identified(w) && platform::Microseconds() - gone < 5'000'000)
            platform::DoEvents(1);
        if (Identified(w))
            continue;
        // Plugged in again at another point of the look-out's interval.
        platform::DoEvents(devlink::LinkWatch::kIntervalMs * (round % 10) / 10 + 50);
        sim.setSpeed(speedAfter);
        if (!sim.sim().plugSerial())
            break;
        ms.push_back(MsUntilIdentified(w));
    }
    if (ms.empty())
        return;
    const double bound = 1000 + identification;
    std::printf("%s limit %.0f ms (1000 ms to the name heard, then one identification %.0f ms)\n", label, bound,
                identification);
    Report(label, ms, bound);
    io.Close();
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCoreApplication::setApplicationVersion(QStringLiteral("1.0.0"));
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 10;
    Measure("pty_paced_38400", false, rounds);
    Measure("tcp_127.0.0.1", true, rounds);
    Measure("pty_paced_speed_changed", false, rounds, {115200, 38400});
    for (const int speed : devlink::kSensedRates)
        MeasureReplug(rounds, speed);
    return 0;
}
