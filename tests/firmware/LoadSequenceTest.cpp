// The load as one step machine, on the simulator's boot loader: the steps
// it takes and the progress it reports.

#include "FirmwareFixture.h"

#include "link/LinkHost.h"
#include "platform/Controls.h"
#include "platform/Events.h"
#include "support/SimLink.h"
#include "support/Recorded.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTimer>
#include <algorithm>
#include <optional>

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

    EXPECT_EQ(Steps(), (QStringList{"ValidateFile", "BuildImage", "CheckImage", "HoldLink", "EnterDownload",
                                  "SendBlocks", "EndBlock", "ExitDownload", "Complete"}));
    // A whole load releases the link it held.
    EXPECT_FALSE(devlink::HeldForUser());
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
        EXPECT_EQ(testsupport::LastOf(Steps()), QStringLiteral("Failed"));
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
        // The boot loader may still wait for block bytes.
        EXPECT_TRUE(devlink::HeldForUser());
        testsupport::CloseBothPaths(host->io);
    }
}

// A boot loader that leaves blocks unanswered is waited for with the event
// loop running, so the windows repaint and timers fire all through its
// silence. What is bounded is what the program controls, not the machine's
// speed: while the blocks go out, no wait of the load pauses the program
// for more than a few short slices between two turns of the event loop
// (the pauses it asks for, counted, not timed).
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
    const auto sending = [] {
        return !MCULoader::m_loadTrace.empty() && MCULoader::m_loadTrace.back().step == MCULoader::LoadStep::SendBlocks;
    };
    std::optional<qint64> pausedAtLastTurn;
    qint64 longestPauseBetweenTurns = 0;
    int turns = 0;
    QTimer turn;
    QObject::connect(&turn, &QTimer::timeout, [&] {
        if (!sending()) {
            pausedAtLastTurn.reset();
            return;
        }
        const qint64 paused = platform::PausedMs();
        if (pausedAtLastTurn)
            longestPauseBetweenTurns = std::max(longestPauseBetweenTurns, paused - *pausedAtLastTurn);
        pausedAtLastTurn = paused;
        ++turns;
    });
    turn.start(0);
    const bool ok = MCULoader::Load();
    turn.stop();
    EXPECT_TRUE(ok);
    EXPECT_GT(turns, 0);
    // The waits are slices of 5 ms that each run the event loop.
    EXPECT_LE(longestPauseBetweenTurns, 20);
    EXPECT_EQ(host->Lines().filter(QRegularExpression(QStringLiteral("^Waiting for the VLA2200 to answer"))).size(), 1);
}

// The boot loader's silence is counted from the last thing it said: a block
// that needs a resend, each answer coming a second after what it answers
// (the refusal, the filler's answer, the acknowledgement of the resend),
// is not given up, though the exchange takes longer than the limit.
TEST_F(LoadSequenceTest, EveryAnswerRestartsTheSilenceClock)
{
    SimHarness sim(BootLoaderOptions(false));
    Start(sim, false, 1);
    ASSERT_TRUE(MCULoader::EnterDownloadMode());
    ASSERT_TRUE(MCULoader::FillFirmwareBuffer());
    MCULoader::m_dwAddressHighestUsed = MCULoader::GetHighestUsedAddress();
    MCULoader::m_dwLoadAddress = MCULoader::m_dwAddressLimitLow;
    ASSERT_TRUE(MCULoader::ComposeBlock());

    ampsim::BootLoaderFaults faults;
    faults.blocks = {{0, ampsim::BlockFault::Kind::Nack, 0, false}};
    sim.sim().setBootFaults(faults);
    sim.setLatencyMs(1000);
    MCULoader::m_timing.silenceLimitMs = 2500;
    MCULoader::m_timing.fillerReplyTicks = 120; // the filler's answer is waited for 2 s
    EXPECT_TRUE(MCULoader::WriteBlockToRadio(MCULoader::m_blockBuffer.data(), MCULoader::kBlockSize,
                                             QStringLiteral("A")));
    EXPECT_EQ(MCULoader::m_dwCurrentBlockRetries, 1u);
    QList<QByteArray> replies;
    for (const ampsim::FrameRecord& r : sim.sim().frames())
        replies << r.reply;
    EXPECT_EQ(replies, (QList<QByteArray>{"N", "A"}));
    EXPECT_TRUE(host->Lines().filter(QStringLiteral("has not answered")).isEmpty());
}

} // namespace
