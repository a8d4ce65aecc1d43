#include "SimLink.h"

#include "platform/Events.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTimeZone>
#include <QTimer>
#include <QTimeZone>

using namespace linktest;
using testsupport::SimHarness;

namespace {

// Run the thread once and wait for it to finish.
struct RunTime {
    qint64 wallMs = 0;
    qint64 pausedMs = 0; // counted pauses, the run's own and the wait's
};

// Runs the thread to its end. The run's wait is counted in pauses, which a
// loaded machine stretches: only a bound no load reaches holds it here.
RunTime runOnce(GetTimeThread& thread)
{
    QElapsedTimer t;
    t.start();
    const qint64 pausedBefore = platform::PausedMs();
    thread.Run();
    while (thread.IsRunning() && t.elapsed() < 60000)
        platform::DoEvents(5);
    return {t.elapsed(), platform::PausedMs() - pausedBefore};
}

} // namespace

class ClockThread : public OverEachLink {};

TEST_P(ClockThread, FillsTheAmplifierTimeFromTheReply)
{
    SimHarness sim;
    sim.updateState([](ampsim::AmpState& s) { s.clockOffsetSecs = 3600; });
    ASSERT_TRUE(attach(sim, GetParam()));
    host->pollBuffer = QStringLiteral("^FQ142");
    GetTimeThread thread;
    runOnce(thread);

    EXPECT_TRUE(sim.received().startsWith("^cc;"));
    EXPECT_TRUE(host->pollBuffer.isEmpty()); // the run starts with a flush
    ASSERT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$"))
                    .match(Globals::m_VLATime)
                    .hasMatch())
        << Globals::m_VLATime.toStdString();
    QDateTime readUtc =
        QDateTime::fromString(QStringLiteral("20") + Globals::m_VLATime, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    readUtc.setTimeZone(QTimeZone::utc());
    EXPECT_LE(std::abs(readUtc.secsTo(QDateTime::currentDateTimeUtc().addSecs(3600))), 3);
}

TEST_P(ClockThread, GivesUpAfterItsLimitOnSilence)
{
    SimHarness sim;
    ampsim::Faults f;
    f.silent = true;
    sim.setFaults(f);
    ASSERT_TRUE(attach(sim, GetParam()));
    GetTimeThread thread;
    Globals::m_VLATime = QStringLiteral("24-01-01 00:00:00");
    const RunTime run = runOnce(thread);
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_EQ(Globals::m_VLATime, QStringLiteral("-- ::"));
    EXPECT_GE(run.wallMs, GetTimeThread::kPasses * 10);
    EXPECT_GE(run.pausedMs, GetTimeThread::kPasses * 10);
    EXPECT_LE(run.pausedMs, GetTimeThread::kPasses * 10 + 100) << "nothing but its own passes";
    // A wait outside the counted pauses shows on the wall clock; ten times
    // the expected leaves room for any load.
    EXPECT_LE(run.wallMs, 10 * (GetTimeThread::kPasses * 10 + 100));
}

INSTANTIATE_TEST_SUITE_P(Link, ClockThread, testing::Values(Channel::Pty, Channel::Tcp),
                         [](const auto& info) { return std::string(ChannelName(info.param)); });

// The simulator says nothing by itself: what the thread reads is the
// test's.
class ClockThreadEdges : public SimLinkTest {
protected:
    void SetUp() override
    {
        SimLinkTest::SetUp();
        ampsim::Faults f;
        f.silent = true;
        sim.setFaults(f);
    }
    SimHarness sim;
};

TEST_F(ClockThreadEdges, TwentyCharactersAreNotEnoughAndTwoRepliesAreCutAtTheFirst)
{
    ASSERT_TRUE(attach(sim, Channel::Pty));
    GetTimeThread thread;

    QTimer::singleShot(30, [&] { sim.inject("^CC24-03-15T12:34:56"); }); // 20 characters
    runOnce(thread);
    EXPECT_EQ(Globals::m_VLATime, QStringLiteral("-- ::"));

    QTimer::singleShot(30, [&] { sim.inject("^CC24-03-15T12:34:56;^CC24-03-15T12:34:57;"); });
    runOnce(thread);
    EXPECT_EQ(Globals::m_VLATime, QStringLiteral("24-03-15 12:34:56"));
    // The rest was read and dropped with the reply.
    EXPECT_EQ(host->io.ReadAll(), QString());
}

TEST_F(ClockThreadEdges, KillingTheThreadKeepsThePreviousReading)
{
    ASSERT_TRUE(attach(sim, Channel::Tcp));
    GetTimeThread thread;
    Globals::m_VLATime = QStringLiteral("24-03-15 12:34:56");
    // The body runs inside the event loop, so the kill comes from it too,
    // as the clock window's close would.
    bool wasRunning = false;
    QTimer::singleShot(100, [&] {
        wasRunning = thread.IsRunning();
        thread.Kill();
    });
    const RunTime run = runOnce(thread);
    EXPECT_TRUE(wasRunning);
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_LT(run.pausedMs, GetTimeThread::kPasses * 10);
    EXPECT_LT(run.wallMs, 10 * GetTimeThread::kPasses * 10);
    EXPECT_EQ(Globals::m_VLATime, QStringLiteral("24-03-15 12:34:56"));
}

// A reply that does not read whole tells no time: the last reading stays,
// and only silence shows the separators.
TEST_F(ClockThreadEdges, AReplyThatDoesNotReadWholeKeepsTheLastReading)
{
    ASSERT_TRUE(attach(sim, Channel::Pty));
    GetTimeThread thread;
    const QString lastGood = QStringLiteral("24-03-15 12:34:56");
    const struct {
        const char* name;
        QByteArray input; // sent once the simulator has read the question
        QString shown;
    } cases[] = {
        {"cut before its ;", "^CC24-03-15T12:3", lastGood},
        {"another question's whole reply", "^SN12345;", lastGood},
        {"a date that is none", "^CC24-13-45T12:34:56;", lastGood},
        {"nothing", "", QStringLiteral("-- ::")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Globals::m_VLATime = lastGood;
        sim.clearLog();
        QTimer answer;
        answer.setInterval(1);
        QObject::connect(&answer, &QTimer::timeout, [&] {
            if (!sim.received().contains("^cc;"))
                return;
            answer.stop();
            if (!c.input.isEmpty())
                sim.inject(c.input);
        });
        answer.start();
        runOnce(thread);
        EXPECT_FALSE(answer.isActive()) << "the question was read";
        EXPECT_EQ(Globals::m_VLATime.toStdString(), c.shown.toStdString());
    }
}
