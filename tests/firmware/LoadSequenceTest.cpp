// The load as one step machine, on the simulator's boot loader: the steps
// it takes and the progress it reports.

#include "FirmwareFixture.h"

#include "platform/Controls.h"
#include "support/SimLink.h"

namespace {

using testsupport::SimHarness;

class LoadSequenceTest : public fwtest::FirmwareTest {};

TEST_F(LoadSequenceTest, AnImageOf1000BytesIsTwoBlocks)
{
    MCULoader::m_timing.resetPauseMs = 250;
    ampsim::Options options;
    options.tcp = false;
    options.mode = ampsim::FirmwareMode::BootLoader;
    SimHarness sim(options);
    ampsim::BootLoaderTiming timing;
    timing.restartMs = 50;
    sim.sim().setBootTiming(timing);
    Globals::m_FirmwareStatus = QStringLiteral("BootLoader");
    Globals::m_dwBaudRate = 38400;
    ASSERT_TRUE(testsupport::AttachTransport(host->io, sim, false, 12));
    QByteArray image = testsupport::PatternImage(1000);
    image.replace(16, 9, "VER=01.30");
    image[999] = 0x01; // the last byte used
    Put(QStringLiteral("vla2200fw0130.hex"), testsupport::HexFile(image));
    VersionedFilename::m_mstrPath = QStringLiteral("vla2200fw0130.hex");
    host->available = QStringLiteral("01.30");

    platform::ProgressBar bar;
    int maximum = -1;
    int advanced = 0;
    MCULoader::LoadProgress progress;
    progress.setMaximum = [&](int m) {
        maximum = m;
        bar.setMaximum(m);
        bar.SetValue(0);
    };
    progress.advance = [&](int bytes) {
        advanced += bytes;
        bar.SetValue(bar.value() + bytes);
    };
    ASSERT_TRUE(MCULoader::Load(progress));
    EXPECT_EQ(maximum, 1000);
    EXPECT_EQ(advanced, 1024);
    EXPECT_EQ(bar.value(), 1000);
    QList<quint32> addresses;
    for (const ampsim::FrameRecord& r : sim.sim().frames())
        addresses << r.address;
    EXPECT_EQ(addresses, (QList<quint32>{0x1D000000, 0x1D000200, 0x8FFFFFFF}));

    QStringList steps;
    for (const MCULoader::LoadTraceEntry& e : MCULoader::m_loadTrace)
        steps << MCULoader::LoadStepName(e.step);
    EXPECT_EQ(steps, (QStringList{"ValidateFile", "BuildImage", "CheckImage", "EnterDownload", "SendBlocks",
                                  "EndBlock", "ExitDownload", "Complete"}));
    // No block was resent: no statistics, even verbose.
    EXPECT_TRUE(host->Lines().filter(QStringLiteral("retries")).isEmpty());
    EXPECT_EQ(host->installed, QStringLiteral("01.30"));
    EXPECT_TRUE(MCULoader::m_firmwareBuffer.empty());
}

} // namespace
