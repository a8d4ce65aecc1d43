// The look-out takes the amplifier's name by the one matching rule: a
// late reply, or the tail of one, ahead of the name in what it heard does
// not hide the name.

#include "SimLink.h"

#include "link/DataIO.h"
#include "link/Globals.h"
#include "link/LinkWatch.h"
#include "link/Protocol.h"
#include "support/Identify.h"

#include <QTest>
#include <QTimer>

#include <memory>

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

// A serial port opened again while the last question of a pass over the
// speeds is out (a device that was away is back): once that question is
// unheard, the pass the port's return asks for starts at once, the last
// answered speed first, not after the rest to the next round. The rest
// the look-out takes there is its own record: at once is a rest of 0 ms,
// whatever the machine's load. (The transport's reopening cannot be timed
// to land under one question, so the test gives the watch the port's
// return itself, as the transport does.)
TEST_F(LookOutListen, APortBackUnderTheLastQuestionOfAPassStartsTheNextPassAtOnce)
{
    SimHarness sim;
    ASSERT_TRUE(attach(sim, Channel::Pty));
    // Identified, so that the answering time is measured and a pass over
    // the speeds fits well within a round.
    ASSERT_TRUE(testsupport::CheckVersion());
    ampsim::Faults silent;
    silent.silent = true;
    sim.setFaults(silent);
    Globals::m_FirmwareStatus = QStringLiteral("Unknown");

    QList<int> speeds; // each "^I;" as it went, at the port's speed
    bool portBack = false;
    int restAfterPortBack = -2;
    std::unique_ptr<devlink::LinkWatch> watch;
    const QMetaObject::Connection written =
        QObject::connect(&host->io, &DataIO::RequestWritten, &host->io, [&](const QByteArray& request) {
            if (!request.contains("^I;"))
                return;
            speeds.append(int(devlink::BaudRateForCode(host->io.Baud)));
            // The first pass asks at every speed once: the last of them.
            if (speeds.size() == int(std::size(devlink::kSensedRates)))
                QTimer::singleShot(0, &host->io, [&] {
                    EXPECT_TRUE(watch->Asking());
                    watch->PortBack();
                    portBack = true;
                });
        });
    watch = std::make_unique<devlink::LinkWatch>(
        [&] {
            // The look-out's first tick after the question it had out.
            if (portBack && restAfterPortBack == -2 && !watch->Asking())
                restAfterPortBack = watch->RestMs();
            return true;
        },
        [] {});
    watch->Arm();
    const int questions = int(std::size(devlink::kSensedRates)) + 2;
    EXPECT_TRUE(QTest::qWaitFor([&] { return speeds.size() >= questions; },
                                4 * 3 * devlink::LinkWatch::kIntervalMs));
    watch->Disarm();
    QObject::disconnect(written);

    EXPECT_EQ(restAfterPortBack, 0);
    QStringList asked;
    for (const int speed : speeds)
        asked.append(QString::number(speed));
    EXPECT_EQ(asked.mid(0, questions).join(QLatin1Char(' ')).toStdString(),
              "38400 230400 115200 57600 19200 9600 4800 38400 230400");
}
