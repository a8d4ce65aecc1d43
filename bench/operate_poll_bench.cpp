// The operate poll against the simulator: how many sweeps of the seven
// batches it makes per second, and how long a change in the amplifier
// takes to reach the panel's widget. Over a pseudo-terminal paced at the
// link's real byte rate (38400 bit/s) and over loopback TCP.
//
//   bench_operate_poll [seconds per measurement, default 3]

#include "operate/PollFixture.h"

#include <QApplication>
#include <QLineEdit>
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
    return 0;
}
