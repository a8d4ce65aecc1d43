// The firmware load: how long the blocks take, from the first block to the
// end block's "B", against their time on the wire (every frame and its
// one-letter answer, 10 bits a byte at 38400 bit/s), and how long the
// hold on the link takes to reach the disk before the first byte. It
// writes the amplifier's program flash, as its name says.
//
//   bench_firmware_load                      a full-size image into the simulator's
//                                            boot loader, paced at 38400 bit/s both ways
//   bench_firmware_load --port PATH          any boot loader (or amplifier) on that
//                                            serial device
//   ... --hex FILE                           the firmware file to load (default: a
//                                            generated full-size image); its name
//                                            must carry its version, vla2200fwNNNN.hex
//
// The last line is "result ok|failed crc32 <CRC-32 of the 512 KiB image>".

#include "firmware/LocalFirmware.h"
#include "firmware/MCULoader.h"
#include "link/FakeHost.h"
#include "link/Protocol.h"
#include "link/TavoEasyPrefs.h"
#include "platform/Events.h"
#include "platform/Prompts.h"
#include "support/HexWriter.h"
#include "support/SimHarness.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>
#include <zlib.h>

namespace {

constexpr double kSpeed = 38400;

class Host : public linktest::FakeHost {
public:
    QString AvailableVersionText() const override { return available; }
    QString available;
};

struct Arguments {
    QString port;
    QString hex;
};

Arguments Parse(const QStringList& args)
{
    Arguments a;
    for (qsizetype i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--port"))
            a.port = args[++i];
        else if (args[i] == QLatin1String("--hex"))
            a.hex = args[++i];
    }
    return a;
}

qint64 StepTime(MCULoader::LoadStep step)
{
    for (const MCULoader::LoadTraceEntry& e : MCULoader::m_loadTrace)
        if (e.step == step)
            return e.atUs;
    return -1;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const Arguments args = Parse(app.arguments());
    platform::SetPrompts(std::make_unique<platform::ScriptedPrompts>());
    Host host;
    devlink::SetHost(&host);
    QTemporaryDir temp;
    // The hold the load writes before its first byte goes to a preferences
    // file of its own, on the disk, as the program's does.
    qputenv("XDG_CONFIG_HOME", temp.path().toLocal8Bit());
    TavoEasyPrefs::InitPrefFile(QStringLiteral("VLA2200UtilPrefs"));

    // The file: named as a firmware file, so that its version is the one
    // the restarted amplifier must report.
    QString file = args.hex;
    if (file.isEmpty()) {
        QByteArray image = testsupport::PatternImage(0x80000);
        image.replace(16, 9, "VER=01.30");
        file = temp.filePath(QStringLiteral("vla2200fw0130.hex"));
        testsupport::WriteFile(file, testsupport::HexFile(image));
    }
    const QFileInfo info(file);
    Globals::m_FolderPath = info.absolutePath() + QLatin1Char('/');
    VersionedFilename::m_mstrPath = info.fileName();
    int index = 0;
    const QString version = firmware::GetNewestVersion(QStringLiteral("vla2200fw"), {info.fileName()}, index);
    // The restarted amplifier is checked against the version in the name:
    // without one, the load would erase the flash only to fail at the end.
    if (version.isEmpty()) {
        std::printf("%s: its name carries no firmware version (vla2200fwNNNN.hex); nothing was erased\n"
                    "result failed crc32 00000000\n",
                    qPrintable(file));
        return 1;
    }
    host.available = firmware::ShownVersion(version);

    if (!MCULoader::FillFirmwareBufferFrom(file)) {
        std::printf("%s is no firmware file\nresult failed crc32 00000000\n", qPrintable(file));
        return 1;
    }
    const uLong crc = ::crc32(0L, MCULoader::m_firmwareBuffer.data(), uInt(MCULoader::m_firmwareBuffer.size()));
    const uint32_t highest = MCULoader::GetHighestUsedAddress();
    const double blocks = std::ceil(double(highest - MCULoader::kFlashBase) / 512.0);

    std::unique_ptr<testsupport::SimHarness> sim;
    QString port = args.port;
    if (port.isEmpty()) {
        ampsim::Options options;
        options.tcp = false;
        options.pacing = true;
        options.mode = ampsim::FirmwareMode::BootLoader;
        sim = std::make_unique<testsupport::SimHarness>(options);
        ampsim::BootLoaderTiming timing;
        timing.restartMs = 200;
        sim->sim().setBootTiming(timing);
        MCULoader::m_timing.resetPauseMs = 500;
        port = sim->ptyPath();
    }
    Globals::m_Networked = false;
    host.io.SerialPort = {port, port};
    host.io.Baud = devlink::BaudCodeForRate(kSpeed);
    if (!host.io.Open() || !RadioState::Refresh(2)) {
        std::printf("nothing answered on %s\nresult failed crc32 %08lX\n", qPrintable(port), crc);
        return 1;
    }

    const bool ok = MCULoader::Load();
    const qint64 held = StepTime(MCULoader::LoadStep::HoldLink);
    const qint64 entered = StepTime(MCULoader::LoadStep::EnterDownload);
    if (held >= 0 && entered >= 0)
        std::printf("hold_written_ms %.1f ms\n", double(entered - held) / 1e3);
    const qint64 first = StepTime(MCULoader::LoadStep::SendBlocks);
    const qint64 last = StepTime(MCULoader::LoadStep::ExitDownload);
    if (first >= 0 && last >= 0) {
        // Every image block, the end block, and one answer each.
        const double wire = (blocks + 1) * (517 + 1) * 10.0 / kSpeed;
        const double seconds = double(last - first) / 1e6;
        std::printf("blocks %.0f\n", blocks);
        std::printf("blocks_seconds %.2f s\n", seconds);
        std::printf("blocks_wire_seconds %.2f s\n", wire);
        std::printf("limit wire time at %.0f bit/s %.2f s, ratio %.2f\n", kSpeed, wire, seconds / wire);
    }
    for (const QString& line : host.activity)
        if (!ok)
            std::printf("%s", qPrintable(line));
    std::printf("result %s crc32 %08lX\n", ok ? "ok" : "failed", crc);
    for (bool networked : {false, true}) {
        Globals::m_Networked = networked;
        host.io.Close();
    }
    devlink::SetHost(nullptr);
    return ok ? 0 : 1;
}
