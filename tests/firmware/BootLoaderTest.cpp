// The boot-loader side of a load against the simulator's boot loader on a
// pseudo-terminal: block composition, entry, blocks with their
// resynchronisation and resends, the end block, exit and version check.

#include "FirmwareFixture.h"

#include "link/Protocol.h"
#include "platform/Events.h"
#include "support/SimLink.h"
#include "support/Recorded.h"

#include <QElapsedTimer>
#include <QRegularExpression>

namespace {

using testsupport::HexFile;
using testsupport::SimHarness;

// The address of block 0. Block n goes to kBase + n * 512, which is how the addresses in the
// expected lines arise.
constexpr uint32_t kBase = 0x1D000000;

// A small firmware image: `blocks` blocks of a pattern naming `version`.
QByteArray SmallImage(int blocks, const QByteArray& version = "01.30")
{
    QByteArray image = testsupport::PatternImage(blocks * 512);
    // "VER=" and a five-character version are the 9 bytes replaced, so the size stays a multiple
    // of 512. A version of another length would shift all that follows.
    image.replace(16, 9, "VER=" + version);
    return image;
}

ampsim::Options BootOptions(int mainSpeed = 115200)
{
    ampsim::Options o;
    o.tcp = false;
    o.speed = mainSpeed;
    return o;
}

// A load is run here in its steps, and the order matters because they share MCULoader's static
// state: Start connects, Image fills the buffer and sets the addresses, EnterDownloadMode unlocks
// and erases, SendBlocks writes, ComposePostLoadReset ends the load and ExitDownloadMode restarts
// and checks the version. A test leaves the chain where its fault is meant to strike.
class BootLoaderTest : public fwtest::FirmwareTest {
protected:
    // A step of the exit run on its own, outside a load: what it has to
    // tell is told as it ends.
    static bool ToldAtOnce(bool (*step)(devlink::Telling&))
    {
        devlink::Telling told;
        const bool ok = step(told);
        told.TellNow();
        return ok;
    }

protected:
    void SetUp() override
    {
        FirmwareTest::SetUp();
        // The simulator hands over and restarts in 50 ms: the program's
        // pauses need not be the amplifier's seconds.
        MCULoader::m_timing.handOverPauseMs = 250;
        MCULoader::m_timing.resetPauseMs = 250;
        // Verbose logging adds the Send and Response lines, which EntryFaults counts and Plain
        // takes out.
        Globals::m_Verbose = true;
        Globals::m_loadingfirmware = true;
    }

    // The simulator, fast, with `image` about to be loaded.
    void Start(SimHarness& sim, bool bootLoader)
    {
        ampsim::BootLoaderTiming t;
        t.handOverMs = 50;
        t.restartMs = 50;
        t.eraseMs = 20;
        sim.sim().setBootTiming(t);
        // Either path has to keep the simulator's mode, the program's status and the speed in
        // step: the boot loader is attached at 38400 with code 12, the main firmware at 115200
        // with code 14.
        if (bootLoader) {
            sim.setMode(ampsim::FirmwareMode::BootLoader);
            Globals::m_FirmwareStatus = QStringLiteral("BootLoader");
            Globals::m_dwBaudRate = 38400;
            ASSERT_TRUE(testsupport::AttachTransport(host->io, sim, false, 12));
        } else {
            // Older than the 01.30 to be loaded, so a version check that passes must have seen the
            // new firmware.
            sim.updateState([](ampsim::AmpState& s) { s.version = "01.23"; });
            Globals::m_FirmwareStatus = QStringLiteral("Main");
            Globals::m_dwBaudRate = 115200;
            ASSERT_TRUE(testsupport::AttachTransport(host->io, sim, false, 14));
        }
        host->available = QStringLiteral("01.30");
    }

    // The image from a file, as the load builds it.
    void Image(const QByteArray& image)
    {
        ASSERT_TRUE(MCULoader::FillFirmwareBufferFrom(Put(QStringLiteral("fw.hex"), HexFile(image))));
        // Needs the filled buffer, so it comes after it. ComposeBlock works from the load address
        // up to this highest one, and both are static and would otherwise keep what an earlier
        // load left.
        MCULoader::m_dwAddressHighestUsed = MCULoader::GetHighestUsedAddress();
        MCULoader::m_dwLoadAddress = MCULoader::m_dwAddressLimitLow;
        loaded = image;
    }

    // Every block of the image; false at the first that failed.
    bool SendBlocks()
    {
        // ComposeBlock fills m_blockBuffer, moves the load address on by 512 and returns false
        // once that has passed the highest used address. The 517 bytes sent are 4 of address, 512
        // of data and 1 of checksum; "A" is the answer that accepts them.
        while (MCULoader::ComposeBlock()) {
            if (!MCULoader::WriteBlockToRadio(MCULoader::m_blockBuffer.data(), 517, QStringLiteral("A")))
                return false;
        }
        return true;
    }

    // Compares only as many bytes as the image has; what lies above in the flash is not looked at.
    bool FlashHoldsImage(SimHarness& sim) const { return sim.sim().flash().left(loaded.size()) == loaded; }

    // The log without the verbose send and response lines.
    QStringList Plain() const
    {
        // Response lines carry times that differ from run to run, so comparisons of the whole log
        // use this shortened copy.
        QStringList out;
        for (const QString& line : host->Lines())
            if (!line.startsWith(QLatin1String("Send ")) && !line.startsWith(QLatin1String("Response ")))
                out << line;
        return out;
    }

    QByteArray loaded;
};

TEST_F(BootLoaderTest, BlockComposition)
{
    QByteArray image(0x80000, char(0xFF));
    image[0] = 0x12;
    image[1] = 0x34;
    MCULoader::m_firmwareBuffer.assign(image.begin(), image.end());
    MCULoader::m_dwAddressLimitLow = kBase;
    MCULoader::m_dwAddressHighestUsed = kBase + 1;
    MCULoader::m_dwLoadAddress = kBase;
    ASSERT_TRUE(MCULoader::ComposeBlock());
    const auto& b = MCULoader::m_blockBuffer;
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(b.data()), 6).toHex(), "1d0000001234");
    // The last byte makes all 517 add up to 0 modulo 256. Here 1D + 12 + 34 = 63, the 510 bytes of
    // FF add 02 modulo 256, and so the checksum is 9B.
    uint32_t sum = 0;
    for (uint8_t v : b)
        sum += v;
    EXPECT_EQ(sum % 256, 0u);
    EXPECT_EQ(MCULoader::m_dwLoadAddress, kBase + 512);

    // At the highest used address: nothing composed, nothing changed. So
    // 0x1D000001 gives exactly one block.
    const auto before = MCULoader::m_blockBuffer;
    EXPECT_FALSE(MCULoader::ComposeBlock());
    EXPECT_EQ(MCULoader::m_blockBuffer, before);
    EXPECT_EQ(MCULoader::m_dwLoadAddress, kBase + 512);

    // The end block has the shape of any other, with 8FFFFFFF for an address and FF for data. 8F
    // and 515 bytes of FF come to 8C modulo 256, which leaves 74.
    const auto end = MCULoader::PostLoadResetBlock();
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(end.data()), 4).toHex(), "8fffffff");
    EXPECT_TRUE(std::all_of(end.begin() + 4, end.begin() + 516, [](uint8_t v) { return v == 0xFF; }));
    EXPECT_EQ(end[516], 0x74);

    // The time is divided by 1000 and cut: 400 shows as 0 and 12400 as 12.
    EXPECT_EQ(MCULoader::ResponseLine(QStringLiteral("A"), 400, 3), QStringLiteral("Response \"A\"   0 msec"));
    EXPECT_EQ(MCULoader::ResponseLine(QStringLiteral("A"), 12400, 3), QStringLiteral("Response \"A\"   12 msec"));
}

TEST_F(BootLoaderTest, FromMainFirmwareToTheNewVersion)
{
    SimHarness sim(BootOptions());
    Start(sim, false);
    Image(SmallImage(5));
    ASSERT_TRUE(MCULoader::EnterDownloadMode());
    ASSERT_TRUE(SendBlocks());
    ASSERT_TRUE(ToldAtOnce(MCULoader::ComposePostLoadReset));
    ASSERT_TRUE(ToldAtOnce(MCULoader::ExitDownloadMode));

    // What went out, at which speed.
    QList<QPair<int, QByteArray>> commands;
    // Each record is compared whole, so a U or P inside a data block is not taken for a command.
    // The speed is kept with it to show that ^ld; goes out at 115200 and the boot loader's
    // commands at 38400.
    for (const ampsim::ReceivedRecord& r : sim.receivedRecords()) {
        for (const QByteArray& c : {QByteArray("^ld;"), QByteArray("U"), QByteArray("P"), QByteArray("D"),
                                    QByteArray("V;"), QByteArray("R")})
            if (r.bytes == c)
                commands << qMakePair(r.speed, c);
    }
    EXPECT_EQ(commands, (QList<QPair<int, QByteArray>>{{115200, "^ld;"}, {38400, "U"}, {38400, "P"},
                                                       {38400, "D"}, {38400, "V;"}, {38400, "R"}}));
    EXPECT_TRUE(FlashHoldsImage(sim));
    // Five blocks of the image and the end block.
    EXPECT_EQ(sim.sim().frames().size(), 6);
    EXPECT_TRUE(Plain().contains(QStringLiteral("Loaded firmware revision 01.30\nVLA2200 responded with revision 01.30")));
    EXPECT_EQ(testsupport::LastOf(Plain()), QStringLiteral("VLA2200 verification succeeded"));
    EXPECT_EQ(host->loadLog.count(QStringLiteral("Waiting 3 seconds for reset to complete\n")), 1);
    EXPECT_EQ(sim.sim().mode(), ampsim::FirmwareMode::Main);
    EXPECT_EQ(host->io.Baud, 14);
    EXPECT_EQ(host->serial.baudRate(), 115200);
    EXPECT_EQ(Globals::m_dwBaudRate, 115200);
}

TEST_F(BootLoaderTest, InTheBootLoaderThereIsNoHandOver)
{
    SimHarness sim(BootOptions());
    Start(sim, true);
    // Made long so that the pause stands out: an entry that took it would use up the 4000 ms by
    // itself.
    MCULoader::m_timing.handOverPauseMs = 4000;
    const qint64 pausedBefore = platform::PausedMs();
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(MCULoader::EnterDownloadMode());
    EXPECT_LT(platform::PausedMs() - pausedBefore, MCULoader::m_timing.handOverPauseMs);
    // The count misses a wait outside the counted pauses; the wall clock,
    // with ten times room for load, does not. Held to the skipped pause.
    EXPECT_LT(clock.elapsed(), 10 * MCULoader::m_timing.handOverPauseMs);
    EXPECT_FALSE(sim.received().contains("^ld;"));
    EXPECT_TRUE(sim.received().startsWith("U"));
}

TEST_F(BootLoaderTest, EntryFaults)
{
    const QString noU = QStringLiteral("No response to Boot ROM Program Erase Unlock command");
    struct Case {
        const char* name;
        std::function<void(ampsim::BootLoaderFaults&)> fault;
        bool result;
        QStringList plain; // the lines that always show, after "Erasing flash memory" where it comes
    };
    // U is tried six times, so five silences are just survived and the sixth answer decides: A
    // goes on to the erase, N ends the entry with its own message. An X is passed over when a D
    // follows and fails the entry when none does.
    const std::vector<Case> cases = {
        {"U silent", [](auto& f) { f.letters['U'].silentAlways = true; }, false, {noU}},
        {"N at the sixth U", [](auto& f) { f.letters['U'] = {5, 0, false, true}; }, false,
         {QStringLiteral("NACK response to Boot ROM Erase Unlock command")}},
        {"A at the sixth U", [](auto& f) { f.letters['U'].silentFirst = 5; }, true,
         {QStringLiteral("Erasing flash memory")}},
        {"P refused", [](auto& f) { f.letters['P'].nackAlways = true; }, false,
         {QStringLiteral("Erasing flash memory"), QStringLiteral("NACK response to Boot ROM Erase Program Flash command")}},
        {"X, then D", [](auto& f) { f.xBeforeD = true; }, true, {QStringLiteral("Erasing flash memory")}},
        {"X alone", [](auto& f) { f.xInsteadOfD = true; }, false,
         {QStringLiteral("Erasing flash memory"), QStringLiteral("VLA2200 Bootstrap Loader did not echo \"D\""),
          QStringLiteral("Remove power and retry firmware load")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host->activity.clear();
        host->loadLog.clear();
        // A simulator for each case, so no fault or mode carries over; the two logs belong to the
        // host and are cleared by hand.
        SimHarness sim(BootOptions());
        Start(sim, true);
        ampsim::BootLoaderFaults f;
        c.fault(f);
        sim.sim().setBootFaults(f);
        EXPECT_EQ(MCULoader::EnterDownloadMode(), c.result);
        EXPECT_EQ(Plain(), c.plain);
        if (QString(c.name) == QLatin1String("U silent")) {
            // Six tries, each a send line and an empty reply line.
            QStringList verbose;
            for (const QString& line : host->loadLog)
                verbose << line.chopped(1);
            // Six pairs of send and reply lines and the line of failure: 6 * 2 + 1. The time in a
            // reply line varies, so only its start and end are checked.
            EXPECT_EQ(verbose.size(), 13);
            for (int i = 0; i < 12; i += 2) {
                EXPECT_EQ(verbose[i], QStringLiteral("Send \"U\""));
                EXPECT_TRUE(verbose[i + 1].startsWith(QStringLiteral("Response \"\"   "))) << verbose[i + 1].toStdString();
                EXPECT_TRUE(verbose[i + 1].endsWith(QStringLiteral(" msec")));
            }
        }
        testsupport::CloseBothPaths(host->io);
    }
}

TEST_F(BootLoaderTest, BlockFaultsAreRecovered)
{
    using Kind = ampsim::BlockFault::Kind;
    struct Case {
        const char* name;
        ampsim::BlockFault fault;
        QString retryLine; // "" when none
    };
    // Blocks are counted from 0: block 3 lies at 3 * 512 = 0x600 and block 5 at 0xA00. A
    // lower-case a is accepted as it is, while an A with an N in the same read counts as a refusal
    // and costs a resend.
    const std::vector<Case> cases = {
        {"7 bytes of block 3 dropped", {3, Kind::Drop, 7, false}, QStringLiteral("Retry 1 successful at address 1D000600")},
        {"block 5 corrupted once", {5, Kind::Corrupt, 0, false}, QStringLiteral("Retry 1 successful at address 1D000A00")},
        {"block 1 silent once", {1, Kind::Silent, 0, false}, QStringLiteral("Retry 1 successful at address 1D000200")},
        {"lower-case a", {2, Kind::LowerCaseA, 0, false}, {}},
        {"A and N in one read", {4, Kind::AN, 0, false}, QStringLiteral("Retry 1 successful at address 1D000800")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host->activity.clear();
        MCULoader::m_dwTotalBlockRetries = 0;
        SimHarness sim(BootOptions());
        Start(sim, true);
        ampsim::BootLoaderFaults f;
        f.blocks = {c.fault};
        sim.sim().setBootFaults(f);
        Image(SmallImage(7));
        ASSERT_TRUE(MCULoader::EnterDownloadMode());
        EXPECT_TRUE(SendBlocks());
        EXPECT_TRUE(ToldAtOnce(MCULoader::ComposePostLoadReset));
        // A retry line alone would not do: the block sent again has to land at its own address and
        // leave its neighbours as they were.
        EXPECT_TRUE(FlashHoldsImage(sim));
        const QStringList retries = host->Lines().filter(QStringLiteral("Retry "));
        EXPECT_EQ(retries, c.retryLine.isEmpty() ? QStringList() : QStringList{c.retryLine});
        EXPECT_EQ(MCULoader::m_dwTotalBlockRetries, c.retryLine.isEmpty() ? 0u : 1u);
        testsupport::CloseBothPaths(host->io);
    }
}

TEST_F(BootLoaderTest, ABlockAlwaysRefusedFailsAfterTenSends)
{
    SimHarness sim(BootOptions());
    Start(sim, true);
    ampsim::BootLoaderFaults f;
    f.blocks = {{2, ampsim::BlockFault::Kind::Nack, 0, true}};
    sim.sim().setBootFaults(f);
    Image(SmallImage(4));
    ASSERT_TRUE(MCULoader::EnterDownloadMode());
    EXPECT_FALSE(SendBlocks());
    int sends = 0;
    // Block 2 is at kBase + 1024. The ten sends include the first one.
    for (const ampsim::FrameRecord& r : sim.sim().frames())
        sends += r.address == kBase + 1024 ? 1 : 0;
    EXPECT_EQ(sends, 10);
    EXPECT_EQ(MCULoader::m_dwCurrentBlockRetries, 10u);
    // ComposeBlock has already moved on to block 3, 3 * 512 = 1536. A resend takes its bytes from
    // the buffer and leaves this address alone.
    EXPECT_EQ(MCULoader::m_dwLoadAddress, kBase + 1536);
}

TEST_F(BootLoaderTest, NoBAtTheEnd)
{
    SimHarness sim(BootOptions());
    Start(sim, true);
    ampsim::BootLoaderFaults f;
    // Here -1 picks the end block: the two blocks of the image are accepted and only
    // ComposePostLoadReset meets the refusal.
    f.blocks = {{-1, ampsim::BlockFault::Kind::Nack, 0, true}};
    sim.sim().setBootFaults(f);
    Image(SmallImage(2));
    ASSERT_TRUE(MCULoader::EnterDownloadMode());
    ASSERT_TRUE(SendBlocks());
    host->activity.clear();
    testsupport::Prompts().Clear();
    EXPECT_FALSE(ToldAtOnce(MCULoader::ComposePostLoadReset));
    // Lines that begin with "Regained" tell of the resynchronisation; without them only the
    // outcome is compared.
    const QStringList plain = Plain().filter(QRegularExpression(QStringLiteral("^(?!Regained)")));
    EXPECT_EQ(plain, (QStringList{QStringLiteral("VLA2200 did not acknowledge end of download"),
                                  QStringLiteral("Firmware load failed. Verify file source.")}));
    EXPECT_EQ(testsupport::Prompts().Texts(QStringLiteral("message")),
              QStringList{QStringLiteral("VLA2200 did not acknowledge end of download.  Firmware load failed. Verify "
                                         "file source and revision.")});
}

TEST_F(BootLoaderTest, ExitFaults)
{
    // "V;" unanswered: no restart.
    {
        SimHarness sim(BootOptions());
        Start(sim, true);
        ampsim::BootLoaderFaults f;
        f.letters['V'].silentAlways = true;
        sim.sim().setBootFaults(f);
        EXPECT_FALSE(ToldAtOnce(MCULoader::ExitDownloadMode));
        EXPECT_EQ(Plain(), QStringList{QStringLiteral("No Response to boot ROM query version command")});
        EXPECT_EQ(sim.received().count("V;"), 6);
        // No image is loaded in this part, so an R among the bytes received could only be the
        // restart command.
        EXPECT_FALSE(sim.received().contains("R"));
        testsupport::CloseBothPaths(host->io);
    }
    // A whole load, but the amplifier then runs 01.29.
    host->activity.clear();
    SimHarness sim(BootOptions());
    Start(sim, true);
    ampsim::BootLoaderFaults f;
    // The blocks and the end are all accepted; the fault shows only in the version read back after
    // the restart, which must fail the load although the flash was written.
    f.versionAfterRestart = "01.29";
    sim.sim().setBootFaults(f);
    Image(SmallImage(2));
    ASSERT_TRUE(MCULoader::EnterDownloadMode());
    ASSERT_TRUE(SendBlocks());
    ASSERT_TRUE(ToldAtOnce(MCULoader::ComposePostLoadReset));
    testsupport::Prompts().Clear();
    EXPECT_FALSE(ToldAtOnce(MCULoader::ExitDownloadMode));
    EXPECT_EQ(testsupport::LastOf(Plain()), QStringLiteral("Firmware verification failed"));
    EXPECT_EQ(testsupport::Prompts().Texts(QStringLiteral("beep")).size(), 1);
    EXPECT_EQ(testsupport::Prompts().Texts(QStringLiteral("message")),
              QStringList{QStringLiteral("Loaded firmware revision \"01.30\". VLA2200 responded with revision \"01.29\"")});
}

TEST_F(BootLoaderTest, SlowResynchronisationWithoutTheQuickAnswer)
{
    // The boot loader answers only a whole frame of filler: 517 bytes.
    MCULoader::m_timing.fillerReplyTicks = 1;
    SimHarness sim(BootOptions());
    Start(sim, true);
    ampsim::BootLoaderFaults f;
    f.quickResync = false;
    f.blocks = {{0, ampsim::BlockFault::Kind::Nack, 0, false}};
    sim.sim().setBootFaults(f);
    Image(SmallImage(1));
    ASSERT_TRUE(MCULoader::EnterDownloadMode());
    EXPECT_TRUE(SendBlocks());
    // 517 is a whole frame: the filler has to complete one before the boot loader answers it with
    // N, and only then is the block sent again.
    EXPECT_TRUE(host->Lines().contains(QStringLiteral("Regained synchronization with N after 517 bytes")));
    EXPECT_TRUE(host->Lines().contains(QStringLiteral("Retry 1 successful at address 1D000000")));
    EXPECT_TRUE(FlashHoldsImage(sim));
}

} // namespace
