// The configuration save: how long reading the whole memory takes against
// the time its characters need on the wire (4096 requests of 16 and
// replies of 144 characters, 10 bits each).
//
//   bench_config_save                      simulator, paced at 38400 and 115200 bit/s
//   bench_config_save --port PATH          a real amplifier on a serial port
//   bench_config_save --tcp HOST:PORT      a real amplifier on the network
//   --out FILE                             keep the saved file there

#include "ConfigBenchRig.h"

#include "config/ConfigSave.h"

#include <QTemporaryDir>

namespace {

constexpr double kCharacters = 4096.0 * (16 + 144);

// Saves once; the seconds it took, or -1 on failure.
double TimedSave(configbench::Rig& rig, const QString& file)
{
    rig.prompts->QueueFile(file);
    const qint64 t0 = platform::Microseconds();
    const bool ok = SaveRestoreConfig::Save(&rig.mainWindow);
    const double seconds = double(platform::Microseconds() - t0) / 1e6;
    if (!ok) {
        std::printf("save failed: %s\n", qPrintable(rig.LastStatus()));
        return -1;
    }
    return seconds;
}

void Report(const char* label, double seconds, double speed)
{
    configbench::ReportTimes(label, seconds, kCharacters * 10.0 / speed);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const configbench::Target target = configbench::ParseArguments(app.arguments(), "--out");
    QTemporaryDir scratch;
    const QString file = target.file.isEmpty() ? scratch.filePath(QStringLiteral("bench.VLA2200Config")) : target.file;

    if (target.external()) {
        configbench::Rig rig;
        if (!rig.OpenTarget(target)) {
            std::printf("no amplifier in main firmware answered\n");
            return 1;
        }
        const double speed = Globals::m_Networked ? 0 : Globals::m_dwBaudRate;
        const double seconds = TimedSave(rig, file);
        if (seconds < 0)
            return 1;
        if (speed > 0) {
            Report("save", seconds, speed);
            std::printf("limit wire time at %.0f bit/s %.2f s, ratio %.2f\n", speed, kCharacters * 10.0 / speed,
                        seconds / (kCharacters * 10.0 / speed));
        } else {
            std::printf("save_seconds %.2f s\n", seconds);
            std::printf("limit none on a network link, ratio n/a\n");
        }
        return 0;
    }

    double lastRatio = 0;
    double lastWire = 0;
    for (const int speed : {38400, 115200}) {
        ampsim::Options options;
        options.tcp = false;
        options.pacing = true;
        options.speed = speed;
        testsupport::SimHarness sim(options);
        configbench::Rig rig;
        if (!rig.OpenSimulator(sim, speed)) {
            std::printf("simulator at %d bit/s did not answer\n", speed);
            return 1;
        }
        const double seconds = TimedSave(rig, file);
        if (seconds < 0)
            return 1;
        const QByteArray label = "save_" + QByteArray::number(speed);
        Report(label.constData(), seconds, speed);
        lastWire = kCharacters * 10.0 / speed;
        lastRatio = seconds / lastWire;
    }
    std::printf("limit wire time at 115200 bit/s %.2f s, ratio %.2f\n", lastWire, lastRatio);
    return 0;
}
