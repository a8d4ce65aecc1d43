// The look-out takes the amplifier's name by the one matching rule: a
// late reply, or the tail of one, ahead of the name in what it heard does
// not hide the name.

#include "SimLink.h"

#include "link/DataIO.h"
#include "link/Globals.h"
#include "link/LinkWatch.h"

#include <QTest>

using namespace linktest;
using testsupport::SimHarness;

namespace {
class LookOutListen : public SimLinkTest {};
} // namespace

TEST_F(LookOutListen, TheNameIsTakenWhereverItStandsInWhatCame)
{
    SimHarness sim;
    ASSERT_TRUE(attach(sim, Channel::Tcp));
    ASSERT_TRUE(QTest::qWaitFor([&] { return sim.sim().tcpConnected(); }, 2000));
    // The serial number's reply is held back, and comes out ahead of the
    // reply to the next question: the look-out's.
    ampsim::Faults faults;
    faults.replyFaults["sn"].late = true;
    faults.replyFaults["sn"].times = 1;
    sim.setFaults(faults);
    host->io.Write(QStringLiteral("^sn;"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return sim.received().contains("^sn;"); }, 2000));
    Globals::m_FirmwareStatus = QStringLiteral("Unknown");

    int questionsWhenFound = -1;
    devlink::LinkWatch watch([] { return true; },
                             [&] { questionsWhenFound = int(sim.received().count("^I;")); });
    watch.Arm();
    ASSERT_TRUE(QTest::qWaitFor([&] { return questionsWhenFound >= 0; },
                                4 * (2 * devlink::LinkWatch::kIntervalMs + devlink::LinkWatch::kAnswerMs)));
    watch.Disarm();
    // Found at the first question: "^SN12345;^VLA2200;" names the amplifier.
    EXPECT_EQ(questionsWhenFound, 1) << sim.received().toStdString();
}
