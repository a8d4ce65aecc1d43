// The load as one step machine, on the simulator's boot loader: the steps
// it takes and the progress it reports.

#include "FirmwareFixture.h"

#include "platform/Controls.h"
#include "platform/Events.h"
#include "support/SimLink.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTimer>
#include <algorithm>

namespace {

using testsupport::SimHarness;

class LoadSequenceTest : public fwtest::FirmwareTest {
protected:
    // The simulator's boot loader with `blocks` blocks of firmware 01.30
    // about to be loaded from the folder, over TCP or the pseudo-terminal.
    void Start(SimHarness& sim, bool tcp, int blocks)
    {
        MCULoader::m_timing.resetPauseMs = 250;
        ampsim::BootLoaderTiming timing;
        timing.restartMs = 50;
        timing.eraseMs = 20;
        sim.sim().setBootTiming(timing);
        Globals::m_FirmwareStatus = QStringLiteral("BootLoader");
        Globals::m_dwBaudRate = 38400;
        ASSERT_TRUE(testsupport::AttachTransport(host->io, sim, tcp, 12));
        QByteArray image = testsupport::PatternImage(blocks * 512);
        image.replace(16, 9, "VER=01.30");
        Put(QStringLiteral("vla2200fw0130.hex"), testsupport::HexFile(image));
        VersionedFilename::m_mstrPath = QStringLiteral("vla2200fw0130.hex");
        host->available = QStringLiteral("01.30");
    }

    static ampsim::Options BootLoaderOptions(bool tcp)
    {
        ampsim::Options options;
        options.tcp = tcp;
        options.mode = ampsim::FirmwareMode::BootLoader;
        return options;
    }

    static QStringList Steps()
    {
        QStringList steps;
        for (const MCULoader::LoadTraceEntry& e : MCULoader::m_loadTrace)
            steps << MCULoader::LoadStepName(e.step);
        return steps;
    }
};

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

    EXPECT_EQ(Steps(), (QStringList{"ValidateFile", "BuildImage", "CheckImage", "EnterDownload", "SendBlocks",
                                  "EndBlock", "ExitDownload", "Complete"}));
    // No block was resent: no statistics, even verbose.
    EXPECT_TRUE(host->Lines().filter(QStringLiteral("retries")).isEmpty());
    EXPECT_EQ(host->installed, QStringLiteral("01.30"));
    EXPECT_TRUE(MCULoader::m_firmwareBuffer.empty());
}

TEST_F(LoadSequenceTest, ALinkThatDiesMidTransferEndsTheLoadAtOnce)
{
    for (const bool tcp : {false, true}) {
        SCOPED_TRACE(tcp ? "TCP peer gone" : "serial adapter pulled");
        host->activity.clear();
        SimHarness sim(BootLoaderOptions(tcp));
        sim.setPacing(true); // 38400 bit/s: a block is 135 ms on the wire
        Start(sim, tcp, 24);

        // The link goes once the boot loader has taken four blocks.
        QElapsedTimer sinceCut;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (sinceCut.isValid() || sim.sim().frames().size() < 4)
                return;
            if (tcp)
                sim.dropConnection();
            else
                sim.sim().unplugSerial();
            sinceCut.start();
        });
        watch.start(5);

        EXPECT_FALSE(MCULoader::Load());
        ASSERT_TRUE(sinceCut.isValid());
        EXPECT_LT(sinceCut.elapsed(), 5000);
        EXPECT_EQ(Steps().last(), QStringLiteral("Failed"));
        EXPECT_FALSE(Steps().contains(QStringLiteral("EndBlock")));
        const QStringList lines = host->Lines();
        EXPECT_EQ(lines.filter(QStringLiteral("Firmware Block write failed at address: ")).size(), 1);
        EXPECT_TRUE(lines.contains(
            QStringLiteral("The link to the VLA2200 is lost: check its cable or network connection")));
        // The steps of a failed load: the amplifier is looked for again, and
        // what answers nothing is unknown.
        EXPECT_TRUE(Globals::IsUnknown());
        EXPECT_TRUE(lines.contains(QStringLiteral("Remove power and retry firmware load")));
        EXPECT_TRUE(lines.filter(QRegularExpression(QStringLiteral("^Waiting for the VLA2200 to answer"))).isEmpty());
        EXPECT_TRUE(testsupport::Prompts().Texts(QStringLiteral("message")).isEmpty());
        testsupport::CloseBothPaths(host->io);
    }
}

TEST_F(LoadSequenceTest, ASilentBootLoaderLeavesTheWindowsResponsive)
{
    SimHarness sim(BootLoaderOptions(false));
    Start(sim, false, 6);
    // Blocks 1 and 3 go unanswered once each: the full acknowledgement
    // wait, then the filler brings the boot loader back.
    ampsim::BootLoaderFaults faults;
    faults.blocks = {{1, ampsim::BlockFault::Kind::Silent, 0, false},
                     {3, ampsim::BlockFault::Kind::Silent, 0, false}};
    sim.sim().setBootFaults(faults);

    // A timer that fires on every turn of the event loop.
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    qint64 longest = 0;
    QTimer turn;
    QObject::connect(&turn, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    turn.start(0);
    const bool ok = MCULoader::Load();
    longest = std::max(longest, clock.elapsed() - last);
    turn.stop();
    EXPECT_TRUE(ok);
    EXPECT_LE(longest, 200);
    EXPECT_EQ(host->Lines().filter(QRegularExpression(QStringLiteral("^Waiting for the VLA2200 to answer"))).size(), 1);
}

} // namespace
