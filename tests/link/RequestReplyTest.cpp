// The request/reply routine of the memory tools, and the serial-number
// read that goes through it, against the simulator.

#include "SimLink.h"

#include "link/SaveRestoreConfig.h"
#include "platform/Events.h"

#include <QElapsedTimer>
#include <QThread>
#include <thread>

using namespace linktest;
using testsupport::SimHarness;

class RequestReply : public OverEachLink {};

TEST_P(RequestReply, ReturnsTheWholeReplyEvenWhenItArrivesInPieces)
{
    SimHarness sim;
    const QByteArray data = QByteArray::fromHex("00112233445566778899AABBCCDDEEFF");
    sim.writeMemory(0x1000, data);
    ASSERT_TRUE(attach(sim, GetParam()));

    for (const bool split : {false, true}) {
        ampsim::Faults f;
        f.splitReplies = split;
        f.splitGapMs = 40;
        sim.setFaults(f);
        const QString request = SaveRestoreConfig::FormatERCommand(0x1000, 16);
        const QString reply = SaveRestoreConfig::SendCommandGetResponse(request);
        EXPECT_TRUE(SaveRestoreConfig::IsGoodERReply(request, reply, 16)) << reply.toStdString();
        EXPECT_EQ(reply.mid(13, 32), QString::fromLatin1(data.toHex().toUpper()));
    }

    // A write is answered too; the routine only waits for its ";".
    const QString ew = SaveRestoreConfig::FormatEWCommand(0x20, 2, QByteArray::fromHex("BEEF"));
    EXPECT_TRUE(SaveRestoreConfig::SendCommandGetResponse(ew).endsWith(QLatin1Char(';')));
    EXPECT_EQ(sim.memory().mid(0x20, 2), QByteArray::fromHex("BEEF"));
}

TEST_P(RequestReply, SilenceGivesEmptyTextAfterAboutOneSecond)
{
    SimHarness sim;
    ampsim::Faults f;
    f.silent = true;
    sim.setFaults(f);
    ASSERT_TRUE(attach(sim, GetParam()));
    QElapsedTimer t;
    t.start();
    const qint64 pausedBefore = platform::PausedMs();
    EXPECT_EQ(SaveRestoreConfig::SendCommandGetResponse(SaveRestoreConfig::FormatERCommand(0, 64)), QString());
    // About one second of counted pauses; a loaded machine stretches each
    // pause, so the wall clock only bounds it from below.
    const qint64 paused = platform::PausedMs() - pausedBefore;
    EXPECT_GE(paused, 1000);
    EXPECT_LE(paused, 1100);
    EXPECT_GE(t.elapsed(), 1000);
    // A wait the count does not see still shows on the wall clock; ten
    // times the expected leaves room for any load.
    EXPECT_LE(t.elapsed(), 10 * 1100);
}

TEST_P(RequestReply, AnsweredRequestsTakeNoMoreThanTheirCountedPauses)
{
    // Ten requests answered at once: each waits only its counted pauses
    // for the reply. A pause outside them (a wait added to every request)
    // shows on the wall clock, held to ten times the counted pauses and a
    // generous turn-around per request.
    SimHarness sim;
    ASSERT_TRUE(attach(sim, GetParam()));
    constexpr int kRequests = 10;
    constexpr qint64 kTurnAroundMs = 50;
    QElapsedTimer t;
    t.start();
    const qint64 pausedBefore = platform::PausedMs();
    for (int i = 0; i < kRequests; ++i)
        ASSERT_EQ(SaveRestoreConfig::SendCommandGetResponse(QStringLiteral("^sn;")), QStringLiteral("^SN12345;"));
    const qint64 paused = platform::PausedMs() - pausedBefore;
    EXPECT_LE(paused, kRequests * 100) << "each reply within a few counted pauses";
    EXPECT_LE(t.elapsed(), 10 * (paused + kRequests * kTurnAroundMs));
}

TEST_P(RequestReply, StaleInputBeforeTheRequestIsIgnored)
{
    SimHarness sim;
    ASSERT_TRUE(attach(sim, GetParam()));
    sim.inject("^ER0000000A023412AE;", GetParam());
    platform::DoEvents(50);
    const QString reply = SaveRestoreConfig::SendCommandGetResponse(QStringLiteral("^sn;"));
    EXPECT_EQ(reply, QStringLiteral("^SN12345;"));
}

TEST_P(RequestReply, SerialNumberIsReadOnlyFromMainFirmware)
{
    SimHarness sim;
    sim.updateState([](ampsim::AmpState& s) { s.serialNumber = 1234; });
    ASSERT_TRUE(attach(sim, GetParam()));

    Globals::m_FirmwareStatus = QStringLiteral("main"); // compared without case
    EXPECT_TRUE(SaveRestoreConfig::GetSerialNumber());
    EXPECT_EQ(Globals::m_SerialNumber, 1234);

    sim.clearLog();
    Globals::m_FirmwareStatus = QStringLiteral("BootLoader");
    EXPECT_FALSE(SaveRestoreConfig::GetSerialNumber());
    EXPECT_EQ(Globals::m_SerialNumber, 0);
    platform::DoEvents(30);
    EXPECT_TRUE(sim.received().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Link, RequestReply, testing::Values(Channel::Pty, Channel::Tcp),
                         [](const auto& info) { return std::string(ChannelName(info.param)); });

class ReadCommand : public SimLinkTest {};

TEST_F(ReadCommand, TakesTheWholeAnswerAndTimesOutAfterSixtyTicksWithoutOne)
{
    const struct {
        const char* what;
        QByteArray sent;
        const char* result;
        const char* response;
        bool timesOut;
    } cases[] = {
        // A late serial number first, the answer, the start of another.
        {"whole", "^SN12345;^RV01.23;^RV0", "01.23", "^RV01.23;", false},
        {"never ends", "^RV01.2", "", "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fresh();
        SimHarness sim;
        ASSERT_TRUE(attach(sim, Channel::Pty));
        Globals::m_FirmwareStatus = QStringLiteral("Main");
        Globals::m_Verbose = true;
        ampsim::Faults f;
        f.silent = true;
        sim.setFaults(f);
        host->io.Write(QStringLiteral("^sn;")); // asked before, given up on
        // The read command sleeps without the event loop, so the bytes
        // come from another thread.
        std::thread late([&] {
            QThread::msleep(50);
            sim.inject(c.sent);
        });
        QElapsedTimer t;
        t.start();
        EXPECT_TRUE(RadioState::SendReadCommand(QStringLiteral("^rv;")));
        late.join();
        if (c.timesOut) {
            EXPECT_GE(t.elapsed(), 1000);
        }
        EXPECT_EQ(RadioState::strResult, QString::fromLatin1(c.result));
        ASSERT_FALSE(host->activity.isEmpty());
        EXPECT_TRUE(host->activity.last().contains(QStringLiteral("Response \"%1\"   ").arg(QLatin1String(c.response))))
            << host->activity.last().toStdString();
        EXPECT_TRUE(host->activity.last().endsWith(QStringLiteral(" msec\n")));
        release();
    }
}

TEST_F(ReadCommand, OutsideMainFirmwareNothingIsSent)
{
    SimHarness sim;
    ASSERT_TRUE(attach(sim, Channel::Tcp));
    Globals::m_FirmwareStatus = QStringLiteral("Unknown");
    EXPECT_FALSE(RadioState::SendReadCommand(QStringLiteral("^rv;")));
    platform::DoEvents(30);
    EXPECT_TRUE(sim.received().isEmpty());
}
