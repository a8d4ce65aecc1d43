// How long the main window takes to find the amplifier again by itself:
// from the moment it answers again to the window showing it identified
// (title, installed version, tools), with no key pressed. The amplifier
// answers again at a different point of the look-out's one-second round
// each time.
//
// With no target, against the simulator: over a pseudo-terminal paced at
// the link's real byte rate (38400 bit/s), with the port left at 4800
// bit/s by the speed sensing that gave up, and over loopback TCP; then, for
// every speed, a silent amplifier back at that speed (it was last heard at
// 38400 bit/s, or at 115200 when it comes back at 38400), with no tool
// window open and again with the Clock window open and reading; last, for
// every speed, a serial adapter pulled out and plugged in again under the
// same name with the amplifier behind it at that speed. The goal for each:
// the amplifier asked at its speed within one second of answering
// ("asked", from the simulator's log of what it read), and the name heard
// within that second, then one identification at that speed ("recovery",
// to the title showing the serial number).
//
// With --port PATH, against a real amplifier behind a serial adapter: the
// amplifier is identified on PATH, then the operator pulls the adapter out
// and plugs it back in, as often as there are rounds, with the amplifier
// at any speed; each round prints the speed it was found at and the time
// from the device coming back under PATH to the window showing it.
//
//   bench_link_recovery [rounds, default 10]
//   bench_link_recovery --port PATH [rounds, default 3]

#include "link/DataIO.h"
#include "link/Globals.h"
#include "link/Identification.h"
#include "link/LinkWatch.h"
#include "link/Protocol.h"
#include "link/RadioState.h"
#include "clock/SetTime.h"
#include "mainwindow/Window1.h"
#include "platform/Events.h"
#include "support/Identify.h"
#include "support/SimHarness.h"
#include "support/SimLink.h"

#include <QApplication>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

bool Identified(const Window1& w)
{
    return Globals::IsMain() && w.windowTitle().contains(QStringLiteral("S/N"));
}

// Milliseconds of one identification at `rate` bit/s once the amplifier
// has named itself there (as the road back identifies it: at that speed
// alone); at the speed it is found at otherwise.
double IdentificationMs(double rate = 0)
{
    const qint64 t0 = platform::Microseconds();
    if (rate > 0)
        RadioState::Refresh(1, rate, RadioState::OtherRates::Skip);
    else
        RadioState::Refresh(1);
    return double(platform::Microseconds() - t0) / 1000.0;
}

// The worst ratio of any figure to its limit, for the last line.
double g_worstRatio = 0;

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
    if (!testsupport::CheckVersion()) {
        std::printf("%-24s the simulator was not identified\n", label);
        return -1;
    }
    const double identification = IdentificationMs();
    testsupport::CheckVersion();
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

// The simulator's clock (its log's time stamps) on the program's: the
// simulator starts it as it is made.
struct SimClock {
    qint64 zeroUs = 0;
    qint64 NowUs() const { return platform::Microseconds() - zeroUs; }
};

// Milliseconds from `sinceSimUs` (the simulator's clock) to the first name
// question the simulator read at `speed` (0: any, on TCP) since then; -1
// when none came.
double MsUntilAsked(const testsupport::SimHarness& sim, qint64 sinceSimUs, int speed)
{
    for (const ampsim::ReceivedRecord& r : sim.receivedRecords())
        if (r.atUs >= sinceSimUs && r.speed == speed && r.bytes.contains('I'))
            return double(r.atUs - sinceSimUs) / 1000.0;
    return -1;
}

// The spread of the rounds' times and the worst against `bound`.
void Report(const char* label, const char* what, std::vector<double> ms, double bound)
{
    if (ms.empty())
        return;
    std::sort(ms.begin(), ms.end());
    std::printf("%s %s_min %.0f ms\n", label, what, ms.front());
    std::printf("%s %s_median %.0f ms\n", label, what, ms[ms.size() / 2]);
    std::printf("%s %s_max %.0f ms\n", label, what, ms.back());
    std::printf("%s %s_ratio_max_to_limit %.2f\n", label, what, ms.back() / bound);
    g_worstRatio = std::max(g_worstRatio, ms.back() / bound);
}

// The amplifier asked at its speed within the interval of answering.
void ReportAsked(const char* label, const std::vector<double>& ms)
{
    if (ms.empty())
        return;
    std::printf("%s asked limit %d ms (the amplifier asked at its speed after it answers again)\n", label,
                devlink::LinkWatch::kIntervalMs);
    Report(label, "asked", ms, devlink::LinkWatch::kIntervalMs);
}

// Whether the Clock window stands open, reading, while the amplifier is
// lost and found again.
enum class Tool { None, Clock };

void Measure(const char* label, bool tcp, int rounds, Speeds speeds = {}, Tool tool = Tool::None)
{
    ampsim::Options options;
    options.pacing = !tcp;
    options.tcp = tcp;
    options.pty = !tcp;
    const SimClock simClock{platform::Microseconds()};
    testsupport::SimHarness sim(options);
    Globals::Reset();
    RadioState::Reset();
    Window1 w;
    w.show();
    if (!testsupport::AttachTransport(*w.DataIO1(), sim, tcp, 12)) {
        std::printf("%-24s could not open the simulator: %s\n", label, qPrintable(sim.error()));
        return;
    }
    double identification = Prepared(w, label);
    if (identification < 0)
        return;
    if (speeds.after) {
        // One identification where it comes back, as the road back makes it.
        sim.setSpeed(speeds.after);
        if (!testsupport::CheckVersion()) {
            std::printf("%-24s the simulator was not identified at %d bit/s\n", label, speeds.after);
            return;
        }
        identification = IdentificationMs(speeds.after);
    }
    // The Clock window over the main window, as its button opens it (not
    // modal here: the bench drives the loop), reading every half second.
    QPointer<clockwin::SetTime> clock;
    if (tool == Tool::Clock)
        clock = &clockwin::SetTime::Instance(&w);
    // The preparation of a round asks the amplifier by itself: no reading
    // meanwhile.
    const auto holdClock = [&] {
        if (!clock)
            return;
        clock->Timer1()->stop();
        while (clock->GetTimeThread1()->IsRunning())
            platform::DoEvents(1);
    };
    std::vector<double> ms;
    std::vector<double> asked;
    for (int round = 0; round < rounds; ++round) {
        holdClock();
        if (speeds.before) {
            sim.setSpeed(speeds.before);
            if (!testsupport::CheckVersion())
                continue;
        }
        ampsim::Faults silent;
        silent.silent = true;
        sim.setFaults(silent);
        testsupport::CheckVersion(); // finds nothing: the port is left at 4800 bit/s
        if (Globals::IsMain())
            continue;
        if (clock)
            clock->Timer1()->start();
        // Answer again at another point of the look-out's round.
        platform::DoEvents(devlink::LinkWatch::kIntervalMs * (round % 10) / 10 + 50);
        if (speeds.after)
            sim.setSpeed(speeds.after);
        const qint64 answering = simClock.NowUs();
        sim.setFaults({});
        ms.push_back(MsUntilIdentified(w));
        if (!tcp)
            asked.push_back(MsUntilAsked(sim, answering, speeds.after ? speeds.after : 38400));
    }
    if (clock)
        clock->close();
    if (ms.empty())
        return;
    const double bound = devlink::LinkWatch::kIntervalMs + identification;
    std::printf("%s limit %.0f ms (the name heard within %d ms, then one identification %.0f ms)\n", label, bound,
                devlink::LinkWatch::kIntervalMs, identification);
    Report(label, "recovery", ms, bound);
    ReportAsked(label, asked);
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
    const SimClock simClock{platform::Microseconds()};
    testsupport::SimHarness sim(options);
    Globals::Reset();
    RadioState::Reset();
    Window1 w;
    w.show();
    DataIO& io = *w.DataIO1();
    io.SerialPort = {link, link};
    io.Baud = 12;
    if (!io.Open() || Prepared(w, label) < 0)
        return;
    sim.setSpeed(speedAfter);
    io.Baud = devlink::BaudCodeForRate(speedAfter);
    io.Reset();
    if (!testsupport::CheckVersion()) {
        std::printf("%-24s the simulator was not identified at %d bit/s\n", label, speedAfter);
        return;
    }
    const double identification = IdentificationMs(speedAfter);
    std::vector<double> ms;
    std::vector<double> asked;
    for (int round = 0; round < rounds; ++round) {
        // Identified at 38400 bit/s before each pull.
        if (RadioState::LastAnsweredRate() != 38400 || !Identified(w)) {
            sim.setSpeed(38400);
            io.Baud = 12;
            io.Reset();
            if (!testsupport::CheckVersion() || !Identified(w))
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
        const qint64 plugged = simClock.NowUs();
        if (!sim.sim().plugSerial())
            break;
        ms.push_back(MsUntilIdentified(w));
        asked.push_back(MsUntilAsked(sim, plugged, speedAfter));
    }
    if (ms.empty())
        return;
    const double bound = devlink::LinkWatch::kIntervalMs + identification;
    std::printf("%s limit %.0f ms (the name heard within %d ms of the plug, then one identification %.0f ms)\n",
                label, bound, devlink::LinkWatch::kIntervalMs, identification);
    Report(label, "recovery", ms, bound);
    ReportAsked(label, asked);
    io.Close();
}

// A real amplifier behind a serial adapter on `path`: the operator pulls
// the adapter out and plugs it back in, each round; the time from the
// device being back under its name to the window showing the amplifier.
void MeasureOperatorReplug(const QString& path, int rounds)
{
    Globals::Reset();
    RadioState::Reset();
    Window1 w;
    w.show();
    DataIO& io = *w.DataIO1();
    Globals::m_Networked = false;
    io.SerialPort = {path, path};
    io.Baud = devlink::BaudCodeForRate(38400);
    if (!io.Open() || !testsupport::CheckVersion() || !Identified(w)) {
        std::printf("no amplifier identified on %s\n", qPrintable(path));
        return;
    }
    std::printf("identified on %s at %.0f bit/s\n", qPrintable(path), Globals::m_dwBaudRate);
    const auto wait = [](const auto& done, qint64 us) {
        const qint64 t0 = platform::Microseconds();
        while (!done() && platform::Microseconds() - t0 < us)
            platform::DoEvents(1);
        return done();
    };
    std::vector<double> ms;
    for (int round = 0; round < rounds; ++round) {
        std::printf("round %d: pull the adapter out\n", round + 1);
        std::fflush(stdout);
        if (!wait([&] { return !QFile::exists(path) && !Identified(w); }, 120'000'000))
            break;
        std::printf("round %d: plug it back in (the amplifier at any speed)\n", round + 1);
        std::fflush(stdout);
        if (!wait([&] { return QFile::exists(path); }, 120'000'000))
            break;
        ms.push_back(MsUntilIdentified(w));
        std::printf("port_replugged found_at %.0f bit/s after %.0f ms\n", Globals::m_dwBaudRate, ms.back());
    }
    if (ms.empty())
        return;
    const double identification = IdentificationMs(Globals::m_dwBaudRate);
    const double bound = devlink::LinkWatch::kIntervalMs + identification;
    std::printf("port_replugged limit %.0f ms (the name heard within %d ms of the plug, then one identification "
                "%.0f ms)\n",
                bound, devlink::LinkWatch::kIntervalMs, identification);
    Report("port_replugged", "recovery", ms, bound);
    io.Close();
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCoreApplication::setApplicationVersion(QStringLiteral("1.0.0"));
    QStringList args = app.arguments().mid(1);
    QString port;
    if (const qsizetype at = args.indexOf(QStringLiteral("--port")); at >= 0 && at + 1 < args.size()) {
        port = args.at(at + 1);
        args.remove(at, 2);
    }
    const int rounds = !args.isEmpty() ? std::max(1, args.front().toInt()) : (port.isEmpty() ? 10 : 3);
    if (!port.isEmpty()) {
        MeasureOperatorReplug(port, rounds);
    } else {
        Measure("pty_paced_38400", false, rounds);
        Measure("tcp_127.0.0.1", true, rounds);
        for (const Tool tool : {Tool::None, Tool::Clock}) {
            for (const int speed : devlink::kSensedRates) {
                char label[48];
                std::snprintf(label, sizeof label, "pty_paced_back_at_%d%s", speed,
                              tool == Tool::Clock ? "_clock_open" : "");
                Measure(label, false, rounds, {speed == 38400 ? 115200 : 38400, speed}, tool);
            }
        }
        for (const int speed : devlink::kSensedRates)
            MeasureReplug(rounds, speed);
    }
    std::printf("ratio_worst_to_limit %.2f\n", g_worstRatio);
    return 0;
}
