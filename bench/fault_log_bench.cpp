// The fault log: how long the fault table window takes, from its opening
// to its last line, to read a full ring of 1024 entries, against the time
// its characters need on the wire (the index read, 16 + 20 characters, and
// 1024 slot reads of 16 + 80, 10 bits each). The time includes the
// window's 100 ms start delay.
//
//   bench_fault_log                      simulator, paced at 38400 bit/s
//   bench_fault_log --port PATH          a real amplifier on a serial port
//   bench_fault_log --tcp HOST:PORT      a real amplifier on the network
//   --out FILE                           keep the listing as the window shows it

#include "ConfigBenchRig.h"

#include "ampsim/MemoryCommands.h"
#include "faultlog/FaultTableWindow.h"

#include <QFile>
#include <QSaveFile>

namespace {

constexpr double kCharacters = (16.0 + 20.0) + 1024.0 * (16 + 80);

struct Run {
    double seconds = -1;
    int lines = 0;
    QString listing;
    QStringList messages;
};

// Opens the window over the rig's main window and waits for its read to end.
Run ReadThroughTheWindow(configbench::Rig& rig)
{
    Run run;
    const qint64 t0 = platform::Microseconds();
    faultlog::FaultTableWindow& w = faultlog::FaultTableWindow::Instance(&rig.mainWindow);
    rig.prompts->QueueModalAction([&](QDialog&) {
        // 1025 exchanges at up to about one second each.
        const qint64 limit = platform::Milliseconds() + 1100 * 1025;
        while ((w.Timer1()->isActive() || w.m_loadingFaultEntries) && platform::Milliseconds() < limit)
            platform::DoEvents(10);
        run.seconds = double(platform::Microseconds() - t0) / 1e6;
        run.listing = w.TextArea1()->toPlainText();
    });
    w.ShowModal();
    run.lines = int(run.listing.count(QLatin1Char('\n')));
    run.messages = rig.prompts->Texts(QStringLiteral("message"));
    return run;
}

bool Keep(const QString& path, const QString& listing)
{
    if (path.isEmpty())
        return true;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(listing.toUtf8()) < 0 || !file.commit()) {
        std::printf("cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

void Report(const Run& run, double speed)
{
    std::printf("fault_log_lines %d lines\n", run.lines);
    std::printf("fault_log_seconds %.2f s\n", run.seconds);
    if (speed <= 0) {
        std::printf("limit none on a network link, ratio n/a\n");
        return;
    }
    const double wire = kCharacters * 10.0 / speed;
    std::printf("fault_log_wire_seconds %.2f s\n", wire);
    std::printf("limit wire time at %.0f bit/s %.2f s, ratio %.2f\n", speed, wire, run.seconds / wire);
}

// A full ring, newest slot 500, of entries of every kind.
void SeedFullRing(testsupport::SimHarness& sim)
{
    QByteArray ring;
    for (int slot = 0; slot < ampsim::kFaultSlots; ++slot) {
        QByteArray e(ampsim::kFaultEntrySize, '\0');
        const quint8 codes[] = {0x00, 0x10, 0x91, 0x84, 0xB0, 0xF0, 0x20, 0x55};
        e[0] = char(codes[slot % 8]);
        const quint8 stamp[] = {0x24, 0x03, 0x15, 0x12, quint8(((slot / 10) % 6) << 4 | slot % 10), 0x07};
        for (int i = 0; i < 6; ++i)
            e[2 + i] = char(stamp[i]);
        for (int i = 8; i < 24; ++i)
            e[i] = char((slot * 7 + i * 13) & 0xFF);
        ring += e;
    }
    sim.writeMemory(ampsim::kFaultRingAddress, ring);
    sim.setFaultIndex(500);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const configbench::Target target = configbench::ParseArguments(app.arguments(), "--out");

    if (target.external()) {
        configbench::Rig rig;
        if (!rig.OpenTarget(target)) {
            std::printf("no amplifier in main firmware answered\n");
            return 1;
        }
        const Run run = ReadThroughTheWindow(rig);
        for (const QString& m : run.messages)
            std::printf("message: %s\n", qPrintable(m));
        Report(run, Globals::m_Networked ? 0 : Globals::m_dwBaudRate);
        return Keep(target.file, run.listing) && run.messages.isEmpty() ? 0 : 1;
    }

    constexpr int kSpeed = 38400;
    ampsim::Options options;
    options.tcp = false;
    options.pacing = true;
    options.speed = kSpeed;
    testsupport::SimHarness sim(options);
    SeedFullRing(sim);
    configbench::Rig rig;
    if (!rig.OpenSimulator(sim, kSpeed)) {
        std::printf("simulator at %d bit/s did not answer\n", kSpeed);
        return 1;
    }
    const Run run = ReadThroughTheWindow(rig);
    for (const QString& m : run.messages)
        std::printf("message: %s\n", qPrintable(m));
    if (run.lines != ampsim::kFaultSlots || !run.messages.isEmpty()) {
        std::printf("the ring was not read whole: %d lines\n", run.lines);
        return 1;
    }
    Report(run, kSpeed);
    return Keep(target.file, run.listing) ? 0 : 1;
}
