// The poll cycle against the simulator, whose log of received bytes is the
// witness of what was sent. Ticks are driven by hand where the order of
// events matters, and by the real 50 ms timer where the timing does.

#include "PollFixture.h"
#include "support/PanelShows.h"

#include <QBuffer>
#include <QEvent>
#include <QLineEdit>
#include <QTimer>

#include <functional>

using optest::Path;
using optest::PollRig;
using Operate::PollCycle;

namespace {

QByteArray Batch(int number)
{
    return QByteArray(Operate::kPollBatches[std::size_t(number - 1)]);
}

// A reply as the receive event hands it to the poll.
void Deliver(PollCycle& poll, const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    poll.DataAvailable(buffer);
}

// One tick of the poll timer, then the event loop long enough for a batch
// started on it to be written and read by the simulator.
void Tick(PollRig& rig)
{
    rig.poll.OperatePollTimer_Action();
    platform::DoEvents(-1);
}

class ManualTicks : public testing::Test {
protected:
    void SetUp() override
    {
        ampsim::Faults silent;
        silent.silent = true; // replies are delivered by the test
        rig.sim.setFaults(silent);
        ASSERT_TRUE(rig.Open(Path::Tcp)) << rig.sim.error().toStdString();
    }
    PollRig rig;
};

// The first tick sends one batch; the panel is painted from the operate
// state only once the amplifier has answered with a display reply, before
// the batch after it.
TEST_F(ManualTicks, FirstTickSendsOneBatchAndTheNextPaintsWhatCameBack)
{
    Tick(rig);
    ASSERT_TRUE(rig.sim.waitForReceived(Batch(1)));
    Deliver(rig.poll, "^FQ03500;");
    EXPECT_EQ(QString(), rig.panel.panel.OperateFrequency->text()) << "nothing has answered yet";
    EXPECT_FALSE(rig.poll.m_CTS);
    EXPECT_EQ(1, rig.poll.m_batchCount);
    Tick(rig);
    EXPECT_EQ(Batch(1), rig.SettledLog()); // no display reply yet: nothing more

    Deliver(rig.poll, "^DSREADY;");
    Tick(rig);
    EXPECT_EQ(QString("3500"), rig.panel.panel.OperateFrequency->text());
    EXPECT_EQ(2, rig.poll.m_batchCount);
}

// Each field shows a value only once its own reply has come: after the
// first display reply the rest of the panel stays empty (not "0", not
// "TUNING"), a reply of zero does show, and readings from before a loss are
// not shown again by the display reply that follows it.
TEST_F(ManualTicks, EachFieldWaitsForItsOwnReply)
{
    const auto shown = [&] { return testsupport::PanelShows(rig.panel.panel).join('|').toStdString(); };
    Tick(rig);
    ASSERT_TRUE(rig.sim.waitForReceived(Batch(1)));
    Deliver(rig.poll, "^DSREADY;");
    Tick(rig);
    EXPECT_EQ("OperateDisplay=READY\n", shown());
    EXPECT_EQ(QString("ATU TUNE"), rig.panel.panel.OperateATUTuneButton->text());

    Deliver(rig.poll, "^PWF0000;^CR00;^OS1;^AN2;^FQ03500;^DSREADY;");
    Tick(rig);
    EXPECT_EQ("OperateForwardPower=0|OperateFrequency=3500|OperateTFCapacitance=0|OperateDisplay=READY\n|"
              "OperateButton (OPER)|OperateAnt2Button (ANT 2)",
              shown());

    rig.poll.ForgetReadings();
    Deliver(rig.poll, "^DSAGAIN;");
    Tick(rig);
    EXPECT_EQ("OperateDisplay=AGAIN\n", shown());
}

// Without any reply the next batch goes 41 ticks after the one before:
// 40 ticks of silence, then the tick that sends.
TEST_F(ManualTicks, SilentAmplifierGetsABatchEvery41Ticks)
{
    QList<int> sentAt;
    for (int tick = 1; tick <= 130; ++tick) {
        const qint64 before = rig.poll.m_batchCount;
        Tick(rig);
        if (rig.poll.m_batchCount != before)
            sentAt << tick;
    }
    EXPECT_EQ((QList<int>{1, 42, 83, 124}), sentAt);
    EXPECT_EQ(Batch(1) + Batch(2) + Batch(3) + Batch(4), rig.SettledLog());
}

// The recovery counts only the silence after the batch in flight: replies
// that always take three ticks never let a batch out ahead of its reply,
// however many cycles go by.
TEST_F(ManualTicks, SlowRepliesNeverForceAnEarlyBatch)
{
    for (int cycle = 1; cycle <= 30; ++cycle) {
        Tick(rig); // sends
        ASSERT_EQ(cycle % 7, rig.poll.m_batchCount % 7) << "cycle " << cycle;
        for (int wait = 0; wait < 3; ++wait) {
            Tick(rig);
            ASSERT_EQ(cycle % 7, rig.poll.m_batchCount % 7) << "early batch in cycle " << cycle;
        }
        EXPECT_EQ(3, rig.poll.RecoveryCount());
        Deliver(rig.poll, "^DS;");
    }
}

TEST_F(ManualTicks, DuringStartUpTicksNeitherSendNorCount)
{
    Tick(rig);
    rig.panel.mStartup = true;
    for (int i = 0; i < 100; ++i)
        Tick(rig);
    EXPECT_EQ(0, rig.poll.RecoveryCount());
    EXPECT_EQ(Batch(1), rig.SettledLog());
    Deliver(rig.poll, "^DS;");
    EXPECT_FALSE(rig.poll.m_CTS) << "replies wait while the window starts up";
    rig.panel.mStartup = false;
    Deliver(rig.poll, "^DS;");
    EXPECT_TRUE(rig.poll.m_CTS);
}

TEST_F(ManualTicks, OffTheOperateTabTheTickStopsTheTimer)
{
    rig.poll.Start();
    Globals::m_TabPanel = 3;
    Tick(rig);
    EXPECT_FALSE(rig.poll.OperatePollTimer().isActive());
    EXPECT_EQ(QByteArray(), rig.SettledLog());
}

// Only the main firmware is polled: a boot loader would take the queries
// for its own commands.
TEST_F(ManualTicks, NothingIsSentUnlessMainFirmwareAnswers)
{
    for (const char* status : {"Bootloader", "BootLoader", "Unknown", ""}) {
        Globals::m_FirmwareStatus = QString::fromLatin1(status);
        for (int i = 0; i < 50; ++i)
            Tick(rig);
        EXPECT_EQ(0, rig.poll.m_batchCount) << status;
    }
    // A run already scheduled when the state changes writes nothing either.
    Globals::m_FirmwareStatus = QStringLiteral("Main");
    rig.poll.OperatePollTimer_Action();
    Globals::m_FirmwareStatus = QStringLiteral("Bootloader");
    platform::DoEvents(-1);
    EXPECT_EQ(QByteArray(), rig.SettledLog());
}

TEST_F(ManualTicks, LeavingAfterBatch3ResumesWithBatch4)
{
    for (int n = 1; n <= 3; ++n) {
        Tick(rig);
        Deliver(rig.poll, "^DS;");
    }
    ASSERT_TRUE(rig.poll.Stop());
    Globals::m_TabPanel = 0;
    Globals::m_TabPanel = 2;
    rig.poll.Start();
    Tick(rig);
    EXPECT_EQ(Batch(1) + Batch(2) + Batch(3) + Batch(4), rig.SettledLog());
}

// A batch started on the last tick before a change of tab is written while
// the change waits for it, never after the tab is left.
TEST_F(ManualTicks, ChangeOfTabWaitsForTheBatchJustStarted)
{
    rig.poll.Start();
    rig.poll.OperatePollTimer_Action(); // started, not yet run
    ASSERT_TRUE(rig.poll.m_threadRunning());
    EXPECT_TRUE(rig.poll.Stop());
    EXPECT_FALSE(rig.poll.m_threadRunning());
    EXPECT_EQ(1, rig.poll.m_batchCount);
    Globals::m_TabPanel = 4;
    EXPECT_EQ(Batch(1), rig.SettledLog());

    // A run that the tab change never waited for drops its batch.
    Globals::m_TabPanel = 2;
    Deliver(rig.poll, "^DS;");
    rig.poll.OperatePollTimer_Action();
    Globals::m_TabPanel = 4;
    for (int pass = 0; pass < 6000 && rig.poll.m_threadRunning(); ++pass)
        platform::DoEvents(5);
    ASSERT_FALSE(rig.poll.m_threadRunning());
    EXPECT_EQ(Batch(1), rig.SettledLog());
}

// A batch that never ends holds a change of tab up for the hundred passes
// of 10 ms and no longer: it is then stopped, and the change goes on.
TEST_F(ManualTicks, ABatchThatNeverEndsIsStoppedAfterTheWait)
{
    bool killed = false;
    rig.poll.OperatePollThread().SetBody([&](platform::CoopThread& thread) {
        while (thread.Yield(5)) {
        }
        killed = true;
    });
    // The change of tab comes in while the batch yields, as a click would.
    bool ended = true;
    qint64 waitedMs = -1;
    QTimer::singleShot(20, [&] {
        QElapsedTimer t;
        t.start();
        ended = rig.poll.Stop();
        waitedMs = t.elapsed();
    });
    rig.poll.OperatePollThread().Run();
    platform::DoEvents(-1);

    EXPECT_FALSE(ended) << "the batch did not end by itself";
    EXPECT_GE(waitedMs, PollCycle::kStopPasses * PollCycle::kStopPassMs);
    EXPECT_LT(waitedMs, 10000) << "the wait is bounded";
    EXPECT_TRUE(killed);
    EXPECT_FALSE(rig.poll.m_threadRunning());
}

// Off the Operate tab the receive event leaves input in the port for the
// tools' request/reply loops.
TEST_F(ManualTicks, OffTheOperateTabInputStaysPending)
{
    for (int i = 0; i < 200 && !rig.sim.sim().tcpConnected(); ++i)
        platform::DoEvents(5);
    Globals::m_TabPanel = 3;
    rig.sim.inject("^AN2;^DS;", ampsim::Channel::Tcp);
    platform::DoEvents(100);
    EXPECT_EQ(0, rig.poll.m_state.m_currentAntenna);
    EXPECT_TRUE(rig.poll.m_VLAdata.isEmpty());
    EXPECT_EQ(QString("^AN2;^DS;"), rig.io.ReadAll());

    Globals::m_TabPanel = 2;
    rig.poll.m_CTS = false;
    rig.sim.inject("^AN2;^DS;", ampsim::Channel::Tcp);
    platform::DoEvents(100);
    EXPECT_EQ(2, rig.poll.m_state.m_currentAntenna);
    EXPECT_TRUE(rig.poll.m_CTS);
}

TEST_F(ManualTicks, FlushEmptiesTheReplyBuffer)
{
    Deliver(rig.poll, "^AN2;^DSpart");
    EXPECT_EQ(QString("^DSpart"), rig.poll.m_VLAdata);
    rig.poll.ClearReplyBuffer();
    EXPECT_TRUE(rig.poll.m_VLAdata.isEmpty());
    // A reply cut by a read is joined with its rest, one byte a sign.
    Deliver(rig.poll, "^DS25\xb0");
    Deliver(rig.poll, "C;");
    EXPECT_EQ(QStringLiteral("25\u00b0" "C"), rig.poll.m_state.m_currentDisplay);
}

// With the real timer against the simulator: the seven batch texts exactly,
// in order, repeating, one write each. The simulator holds every reply
// back 120 ms, more than two ticks: a batch sent before the previous
// display reply would show as a gap shorter than that.
class LivePoll : public testing::TestWithParam<Path> {};

TEST_P(LivePoll, SevenBatchesInOrderEachAfterTheLastDisplayReply)
{
    PollRig rig;
    ampsim::Faults slow;
    slow.delayMs = 120;
    rig.sim.setFaults(slow);
    ASSERT_TRUE(rig.Open(GetParam())) << rig.sim.error().toStdString();
    rig.poll.Start();
    ASSERT_TRUE(rig.WaitForReads(9, 8000));
    rig.poll.Stop();

    const auto records = rig.sim.receivedRecords();
    for (int i = 0; i < records.size(); ++i) {
        EXPECT_EQ(Batch(i % 7 + 1), records[i].bytes) << "write " << i;
        if (i > 0) {
            EXPECT_GE(records[i].atUs - records[i - 1].atUs, 120 * 1000) << "write " << i;
        }
    }
}

TEST_P(LivePoll, PanelMirrorsTheAmplifier)
{
    PollRig rig;
    rig.sim.updateState([](ampsim::AmpState& s) {
        s.frequencyKHz = 7050;
        s.swr = 15;
        s.capacitor = 0xA5;
        s.paVoltageMv = 53125;
        s.band = 3;
        s.antenna = 2;
        s.display = "VLA2200\nREADY";
    });
    ASSERT_TRUE(rig.Open(GetParam())) << rig.sim.error().toStdString();
    rig.poll.Start();
    // A full sweep and the repaint that follows it.
    ASSERT_TRUE(rig.WaitForReads(8, 5000));
    platform::DoEvents(60);
    const auto& p = rig.panel.panel;
    EXPECT_EQ(QString("7050"), p.OperateFrequency->text());
    EXPECT_EQ(QString("1.5"), p.OperateSWR->text());
    EXPECT_EQ(QString("1737"), p.OperateTFCapacitance->text());
    EXPECT_EQ(QString("53.1"), p.OperatePAVoltage->text());
    EXPECT_EQ(3, rig.panel.SelectedBand());
    EXPECT_TRUE(p.OperateAnt2Button->isChecked());
    EXPECT_EQ(QString("VLA2200\nREADY"), rig.panel.DisplayText());
}

INSTANTIATE_TEST_SUITE_P(Paths, LivePoll, testing::Values(Path::Tcp, Path::Pty),
                         [](const auto& info) { return std::string(optest::PathName(info.param)); });

// With the amplifier silent the next batch follows after the recovery:
// 41 ticks of the real 50 ms timer. Counted in ticks, because a loaded
// machine runs the timer late and drops the ticks it missed, and the
// simulator's thread may read a write late: the wall-clock gap between the
// two reads says little. No tick fires early, so the second batch can go
// no sooner than 42 periods after the start.
TEST(LivePollRecovery, SilentAmplifierGetsTheNextBatchAfterTheRecovery)
{
    PollRig rig;
    ampsim::Faults silent;
    silent.silent = true;
    rig.sim.setFaults(silent);
    ASSERT_TRUE(rig.Open(Path::Tcp));
    EXPECT_EQ(50, rig.poll.OperatePollTimer().interval());
    int ticks = 0;
    QList<int> writtenAtTick;
    QList<qint64> writtenAtMs;
    QElapsedTimer sinceStart;
    QObject::connect(&rig.poll.OperatePollTimer(), &QTimer::timeout, [&] { ++ticks; });
    QObject::connect(&rig.poll.OperatePollThread(), &platform::CoopThread::finished, [&] {
        writtenAtTick << ticks;
        writtenAtMs << sinceStart.elapsed();
    });
    sinceStart.start();
    rig.poll.Start();
    // The limit only guards against a hang; the ticks are what is checked.
    ASSERT_TRUE(rig.WaitForReads(2, 20000));
    rig.poll.Stop();

    EXPECT_EQ((QList<int>{1, 42}), writtenAtTick);
    ASSERT_EQ(2, writtenAtMs.size());
    EXPECT_GE(writtenAtMs[1], 42 * 50);
    const auto records = rig.sim.receivedRecords();
    ASSERT_EQ(2, records.size());
    EXPECT_EQ(Batch(1), records[0].bytes);
    EXPECT_EQ(Batch(2), records[1].bytes);
}

// At the link's real byte rate the poll wastes no tick: every tick that
// finds the last batch's reply whole (and nothing being written) starts the
// next batch, no other tick does, and the batches go round in order, one to
// seven, without the link ever found lost. How many ticks a sweep takes on
// top of its seven is the machine's speed (a loaded machine reads a reply
// late), so it is not counted: each tick is looked at just before and just
// after the poll handles it.
TEST(LivePollPaced, SweepOfSevenBatchesInSevenTicks)
{
    ampsim::Options options;
    options.pacing = true;
    options.tcp = false;
    PollRig rig(options);
    ASSERT_TRUE(rig.Open(Path::Pty)) << rig.sim.error().toStdString();

    // Just before the poll's own handling of each tick: its timer's event,
    // which a filter sees before the timer turns it into a timeout.
    struct BeforeTick : QObject {
        std::function<void()> seen;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Timer)
                seen();
            return false;
        }
    } beforeTick;
    bool readyBefore = false, writingBefore = false;
    beforeTick.seen = [&] {
        writingBefore = rig.poll.m_threadRunning();
        readyBefore = rig.poll.m_CTS && !writingBefore;
    };
    rig.poll.OperatePollTimer().installEventFilter(&beforeTick);
    int ticks = 0, readyTicks = 0;
    QStringList wrong;
    QObject::connect(&rig.poll.OperatePollTimer(), &QTimer::timeout, [&] {
        ++ticks;
        readyTicks += readyBefore;
        const bool started = !writingBefore && rig.poll.m_threadRunning();
        if (started != readyBefore)
            wrong << QStringLiteral("tick %1 %2").arg(ticks).arg(readyBefore ? "found the reply whole and sent nothing"
                                                                              : "sent before the reply was whole");
    });
    QList<qint64> batches;
    QObject::connect(&rig.poll.OperatePollThread(), &platform::CoopThread::finished,
                     [&] { batches << rig.poll.m_batchCount; });
    rig.poll.Start();
    // Four whole sweeps; the bound only ends a hang.
    for (int i = 0; i < 6000 && batches.count(1) < 5; ++i)
        platform::DoEvents(10);
    rig.poll.Stop();

    ASSERT_GE(batches.count(1), 5) << ticks << " ticks, " << readyTicks << " of them finding the reply whole";
    EXPECT_TRUE(wrong.isEmpty()) << wrong.join("; ").toStdString();
    // The count the poll keeps goes back to 0 once batch 7 is written.
    for (qsizetype i = 0; i < batches.size(); ++i)
        EXPECT_EQ(batches[i], (i + 1) % 7) << "write " << i;
    EXPECT_FALSE(rig.poll.LinkLost());
}

} // namespace
