// The operate poll against the simulator: how many sweeps of the seven
// batches it makes per second, and how long a change in the amplifier
// takes to reach the panel's widget. Over a pseudo-terminal paced at the
// link's real byte rate (38400 bit/s) and over loopback TCP. And how long
// the main window stops answering while it polls an amplifier whose display
// reply is 200,000 characters long, over TCP, which delivers it whole.
//
//   bench_operate_poll [seconds per measurement, default 3]

#include "mainwindow/OperateFixture.h"
#include "operate/PollFixture.h"

#include <QApplication>
#include <QLineEdit>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using optest::Path;
using optest::PollRig;

double SweepsPerSecond(PollRig& rig, int seconds)
{
    rig.poll.Start();
    platform::DoEvents(500); // settle into the rhythm
    const qsizetype before = rig.sim.receivedRecords().size();
    const qint64 t0 = platform::Microseconds();
    platform::DoEvents(seconds * 1000);
    const qsizetype writes = rig.sim.receivedRecords().size() - before;
    const double elapsed = double(platform::Microseconds() - t0) / 1e6;
    rig.poll.Stop();
    return double(writes) / 7.0 / elapsed;
}

// Milliseconds from a change of the amplifier's frequency to the panel
// showing it, for `changes` changes.
std::vector<double> PanelLatencies(PollRig& rig, int changes)
{
    std::vector<double> latencies;
    rig.poll.Start();
    platform::DoEvents(500);
    QLineEdit* field = rig.panel.panel.OperateFrequency;
    for (int i = 0; i < changes; ++i) {
        const int kHz = 1800 + 100 * i + (i % 2) * 7;
        const QString want = QString::number(kHz);
        const qint64 t0 = platform::Microseconds();
        rig.sim.updateState([kHz](ampsim::AmpState& s) { s.frequencyKHz = kHz; });
        while (field->text() != want && platform::Microseconds() - t0 < 5'000'000)
            platform::DoEvents(1);
        latencies.push_back(double(platform::Microseconds() - t0) / 1000.0);
        // Start the next change at a different point of the sweep.
        platform::DoEvents((i * 53) % 350);
    }
    rig.poll.Stop();
    std::sort(latencies.begin(), latencies.end());
    return latencies;
}

void Measure(const char* label, Path path, bool paced, int seconds)
{
    ampsim::Options options;
    options.pacing = paced;
    options.tcp = path == Path::Tcp;
    options.pty = path == Path::Pty;
    PollRig rig(options);
    if (!rig.Open(path)) {
        std::printf("%-28s could not open the simulator: %s\n", label, qPrintable(rig.sim.error()));
        return;
    }
    const double sweeps = SweepsPerSecond(rig, seconds);
    const auto lat = PanelLatencies(rig, 20);
    std::printf("%-28s %6.2f sweeps/s (%.0f ms per sweep; 7 ticks = 350 ms)\n", label, sweeps,
                sweeps > 0 ? 1000.0 / sweeps : 0.0);
    std::printf("%-28s panel latency ms: min %.0f  median %.0f  max %.0f\n", label, lat.front(),
                lat[lat.size() / 2], lat.back());
}

// The longest time, in milliseconds, between two ticks of a 10 ms timer
// while the real window polls over TCP for `seconds`, its amplifier's
// display reply being `display`.
double LongestStallMs(const QByteArray& display, int seconds)
{
    optabtest::OperateRig rig;
    rig.sim.updateState([&](ampsim::AmpState& s) { s.display = display; });
    if (!rig.Open(optabtest::Path::Tcp))
        return -1.0;
    rig.w.TabPanel1()->SetValue(Operate::PollCycle::kOperateTab);
    qint64 last = platform::Microseconds();
    qint64 longest = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = platform::Microseconds();
        longest = std::max(longest, now - last);
        last = now;
    });
    tick.start(10);
    platform::DoEvents(seconds * 1000);
    return double(longest) / 1000.0;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, atoi(argv[1])) : 3;

    Measure("pty, paced 38400 bit/s", Path::Pty, true, seconds);
    Measure("pty, unpaced", Path::Pty, false, seconds);
    Measure("tcp 127.0.0.1", Path::Tcp, false, seconds);

    const double normal = LongestStallMs("STBY 20m\nANT1", seconds);
    const double huge = LongestStallMs(QByteArray(200'000, 'A'), seconds);
    std::printf("window_stall_normal_display %.1f ms\n", normal);
    std::printf("window_stall_200000_char_display %.1f ms\n", huge);
    std::printf("window_stall_ratio %.2f (200,000-character display against a normal one)\n",
                normal > 0 ? huge / normal : 0.0);
    return 0;
}
