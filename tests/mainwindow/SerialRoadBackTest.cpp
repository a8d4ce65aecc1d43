// The serial road back from a silent amplifier: the look-out's question is
// asked at the speed the amplifier last answered at, the identification
// that follows starts at the speed it was just heard at, and a speed that
// no longer answers is not kept for ever.

#include "TesterFixture.h"

#include "link/Identification.h"
#include "link/LinkWatch.h"
#include "link/Protocol.h"

using namespace testertab;

namespace {

constexpr int kPortTab = 0;

class SerialRoadBack : public TesterTab {
protected:
    // Identified over the pseudo-terminal at the simulator's speed, then
    // lost: the amplifier falls silent and a version check finds nothing.
    Window1& IdentifyThenLose(testsupport::SimHarness& sim)
    {
        Window1& win = Open(sim, Channel::Pty, kPortTab);
        EXPECT_TRUE(devlink::CheckVLA2200Version());
        identified = win.windowTitle();
        EXPECT_TRUE(identified.contains(QStringLiteral("S/N 12345"))) << identified.toStdString();
        ampsim::Faults silent;
        silent.silent = true;
        sim.setFaults(silent);
        EXPECT_FALSE(devlink::CheckVLA2200Version());
        EXPECT_TRUE(Globals::IsUnknown());
        return win;
    }

    bool BackWithin(const Window1& win, int ms) const
    {
        return QTest::qWaitFor(
            [&] { return Globals::IsMain() && win.windowTitle().contains(QStringLiteral("S/N 12345")); }, ms);
    }

    QString identified;
};

TEST_F(SerialRoadBack, AnAmplifierBackAtItsSpeedIsIdentifiedThereWithoutProbingOthers)
{
    testsupport::SimHarness sim;
    ASSERT_TRUE(sim.isRunning()) << sim.error().toStdString();
    Window1& win = IdentifyThenLose(sim);
    ASSERT_EQ(RadioState::LastAnsweredRate(), 38400);

    sim.clearLog();
    sim.setFaults({});
    ASSERT_TRUE(BackWithin(win, 10000)) << win.windowTitle().toStdString();
    EXPECT_EQ(win.windowTitle(), identified);
    EXPECT_EQ(Globals::m_dwBaudRate, 38400);
    platform::DoEvents(50);
    QStringList elsewhere;
    for (const ampsim::ReceivedRecord& r : sim.receivedRecords())
        if (r.speed != 38400)
            elsewhere << QString::number(r.speed) + QLatin1Char(' ') + QString::fromLatin1(r.bytes);
    EXPECT_TRUE(elsewhere.isEmpty()) << elsewhere.join(QStringLiteral(" | ")).toStdString();
}

TEST_F(SerialRoadBack, ALookOutLeftAtASpeedThatNoLongerAnswersFindsTheAmplifierAgain)
{
    // Identified at 115200 bit/s; it comes back at 38400 (set to another
    // speed, or 115200 taken wrongly in the first place).
    testsupport::SimHarness sim;
    ASSERT_TRUE(sim.isRunning()) << sim.error().toStdString();
    sim.setSpeed(115200);
    Window1& win = IdentifyThenLose(sim);
    ASSERT_EQ(RadioState::LastAnsweredRate(), 115200);

    sim.setSpeed(38400);
    sim.setFaults({});
    // A few unheard questions, one pass over the speeds, one identification
    // (some 6 s), with room for a loaded machine: without the pass over the
    // speeds it never comes back.
    const int bound = 4 * ((devlink::LinkWatch::kUnheardBeforeSensing + 2) * devlink::LinkWatch::kIntervalMs +
                           int(std::size(devlink::kSensedRates)) * devlink::LinkWatch::kAnswerMs + 2000);
    ASSERT_TRUE(BackWithin(win, bound)) << win.windowTitle().toStdString();
    EXPECT_EQ(Globals::m_dwBaudRate, 38400);
    EXPECT_EQ(RadioState::LastAnsweredRate(), 38400);
    EXPECT_TRUE(win.windowTitle().contains(QStringLiteral("38400"))) << win.windowTitle().toStdString();
}

} // namespace
