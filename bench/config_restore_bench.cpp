// The configuration restore: how long writing a whole file back takes
// against the time its requests and replies need on the wire (3584 EW
// requests, the first of 48 bytes, and their 16-character replies, 10
// bits a character). It writes to the amplifier's memory, as its name says.
//
//   bench_config_restore                                 simulator paced at 38400 bit/s
//   bench_config_restore --port PATH --in FILE [--yes]   a real amplifier on a serial port
//   bench_config_restore --tcp HOST:PORT --in FILE [--yes]
//
// --yes answers "Yes" when the file's serial number is not the
// amplifier's; without it such a file is refused.
//
// The simulator paces its pseudo-terminal both ways: a request counts as
// arrived only after its wire time, and its reply goes out at the link's
// byte rate. A paced run thus measures close to the wire time (about 1.1
// of it: the program's own time per block comes on top). Each write is
// confirmed by its echo; a block is read back only when the echo does not
// confirm it, and the simulator's run counts those read-backs (none on a
// clean link).
//
// Then, on the simulator, the serial adapter pulled out while a write waits
// for its answer, a few times: from the pull to the restore's end, where
// the window learns the loss and the title drops the serial number. The
// goal: within a second; the write's wait ends once the port has gone.

#include "ConfigBenchRig.h"

#include "config/ConfigFixture.h"
#include "config/ConfigRestore.h"

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace {

constexpr double kCharacters = (16 + 96) + 3583.0 * (16 + 128) + 3584.0 * 16;

double TimedRestore(configbench::Rig& rig, const QString& file)
{
    rig.prompts->QueueFile(file);
    const qint64 t0 = platform::Microseconds();
    const bool ok = SaveRestoreConfig::Restore(&rig.mainWindow);
    const double seconds = double(platform::Microseconds() - t0) / 1e6;
    if (!ok) {
        const QStringList messages = rig.prompts->Texts(QStringLiteral("message"));
        std::printf("restore failed: %s %s\n", qPrintable(rig.LastStatus()),
                    qPrintable(messages.join(QLatin1Char(' '))));
        return -1;
    }
    return seconds;
}

double SteadyMs()
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The adapter pulled out while the `write`th write waits for its answer
// (the amplifier answers the writes before it only): milliseconds from the
// pull to the restore's end, -1 when the run went otherwise.
double PulledRestoreMs(const ampsim::Options& options, const QString& file, int write)
{
    testsupport::SimHarness sim(options);
    configbench::Rig rig;
    if (!rig.OpenSimulator(sim, options.speed))
        return -1;
    ampsim::Faults faults;
    faults.answerLimit.insert("ew", write - 1);
    sim.setFaults(faults);
    std::atomic<bool> stop = false;
    std::atomic<double> pulledAt = -1;
    std::thread puller([&] {
        while (!stop && sim.received().count("^EW") < write)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (stop)
            return;
        sim.sim().unplugSerial();
        pulledAt = SteadyMs();
    });
    rig.prompts->QueueFile(file);
    const bool restored = SaveRestoreConfig::Restore(&rig.mainWindow);
    const double endedAt = SteadyMs();
    stop = true;
    puller.join();
    return restored || pulledAt < 0 ? -1 : endedAt - pulledAt;
}

void Report(double seconds, double speed)
{
    const double wire = kCharacters * 10.0 / speed;
    std::printf("restore_seconds %.2f s\n", seconds);
    std::printf("restore_wire_seconds %.2f s\n", wire);
    std::printf("limit wire time at %.0f bit/s %.2f s, ratio %.2f\n", speed, wire, seconds / wire);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const configbench::Target target = configbench::ParseArguments(app.arguments(), "--in");

    if (target.external()) {
        if (target.file.isEmpty()) {
            std::printf("--in FILE names the configuration file to restore\n");
            return 2;
        }
        configbench::Rig rig;
        if (!rig.OpenTarget(target)) {
            std::printf("no amplifier in main firmware answered\n");
            return 1;
        }
        Globals::m_AdvancedMode = target.yes;
        for (int pass = 0; pass < 2; ++pass)
            rig.prompts->QueueAnswer(target.yes ? 1 : 0);
        const double speed = Globals::m_Networked ? 0 : Globals::m_dwBaudRate;
        const double seconds = TimedRestore(rig, target.file);
        if (seconds < 0)
            return 1;
        if (speed > 0) {
            Report(seconds, speed);
        } else {
            std::printf("restore_seconds %.2f s\n", seconds);
            std::printf("limit none on a network link, ratio n/a\n");
        }
        return 0;
    }

    constexpr int kSpeed = 38400;
    ampsim::Options options;
    options.tcp = false;
    options.pacing = true;
    options.speed = kSpeed;
    testsupport::SimHarness sim(options);
    sim.writeMemory(0, configtest::Pattern(1));
    configbench::Rig rig;
    if (!rig.OpenSimulator(sim, kSpeed)) {
        std::printf("simulator did not answer\n");
        return 1;
    }
    QTemporaryDir scratch;
    const QString file = scratch.filePath(QStringLiteral("bench.VLA2200Config"));
    QFile out(file);
    const QByteArray bytes = configtest::Assemble(configtest::FileLines(configtest::Pattern(2), Globals::m_SerialNumber));
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size()) {
        std::printf("cannot write %s\n", qPrintable(file));
        return 1;
    }
    out.close();
    const double seconds = TimedRestore(rig, file);
    if (seconds < 0)
        return 1;
    std::printf("restore_read_backs %lld blocks\n", qlonglong(configtest::Commands(sim.received(), "^er").size()));
    std::printf("note the simulator paces requests and replies at the link's byte rate\n");
    Report(seconds, kSpeed);

    constexpr double kPulledLimitMs = 1000;
    double worst = -1;
    for (const int write : {3, 40, 200}) {
        const double ms = PulledRestoreMs(options, file, write);
        if (ms < 0) {
            std::printf("restore_pulled at write %d: the restore did not stop at the pull\n", write);
            return 1;
        }
        std::printf("restore_pulled at write %d: %.0f ms from the pull to the restore's end\n", write, ms);
        worst = std::max(worst, ms);
    }
    std::printf("restore_pulled_worst %.0f ms, limit %.0f ms, ratio %.2f\n", worst, kPulledLimitMs,
                worst / kPulledLimitMs);
    return 0;
}
