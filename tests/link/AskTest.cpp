// The one wait for the amplifier's answer, on a link that is closed when
// the question is asked or closes while it waits: it ends as the port
// gone, at once, and writes nothing to a link that is closed already.

#include "SimLink.h"

#include "link/Ask.h"
#include "platform/Events.h"

#include <QObject>
#include <QTest>

#include <functional>
#include <optional>
#include <vector>

using namespace linktest;
using testsupport::SimHarness;

namespace {

// How the link is closed, before the question or under its wait.
enum class Closing {
    PulledUnseen,     // the adapter pulled out, no event loop run since
    PulledSeen,       // the adapter pulled out, the failure reported
    DroppedUnseen,    // the server dropped the connection, no event loop run since
    ClosedByProgram,  // the program closed the link itself
    NeverOpened,      // no port or connection was ever opened
    PulledDuring,     // the adapter pulled out under the wait
    DroppedDuring,    // the server dropped the connection under the wait
};

struct ClosedCase {
    const char* name;
    Channel channel;
    Closing closing;
    devlink::Pause pause;
};

void PrintTo(const ClosedCase& c, std::ostream* os)
{
    *os << c.name;
}

const ClosedCase kClosed[] = {
    {"SerialPulledBeforeUnseen", Channel::Pty, Closing::PulledUnseen, devlink::Pause::Sleep},
    {"SerialPulledBeforeSeen", Channel::Pty, Closing::PulledSeen, devlink::Pause::RunEventLoop},
    {"SerialClosedByProgram", Channel::Pty, Closing::ClosedByProgram, devlink::Pause::RunEventLoop},
    {"SerialNeverOpened", Channel::Pty, Closing::NeverOpened, devlink::Pause::Sleep},
    {"TcpDroppedBeforeUnseen", Channel::Tcp, Closing::DroppedUnseen, devlink::Pause::Sleep},
    {"TcpClosedByProgram", Channel::Tcp, Closing::ClosedByProgram, devlink::Pause::RunEventLoop},
    {"TcpNeverConnected", Channel::Tcp, Closing::NeverOpened, devlink::Pause::RunEventLoop},
    {"SerialPulledDuring", Channel::Pty, Closing::PulledDuring, devlink::Pause::Sleep},
    {"SerialPulledDuringEventLoop", Channel::Pty, Closing::PulledDuring, devlink::Pause::RunEventLoop},
    {"TcpDroppedDuring", Channel::Tcp, Closing::DroppedDuring, devlink::Pause::RunEventLoop},
};

// A bound that only ends a test that would hang: 60 s in ticks. A link
// closed under the wait ends it at the close long before.
constexpr qint64 kHungTicks = 60 * 60;
// A link closed before the question ends the wait before any bound; a
// short one keeps the test short should it not.
constexpr qint64 kShortTicks = 30;

} // namespace

class AskOnAClosedLink : public SimLinkTest, public testing::WithParamInterface<ClosedCase> {};

TEST_P(AskOnAClosedLink, EndsAsThePortGoneAtOnceAndWritesNothingToItOnceClosed)
{
    const ClosedCase& c = GetParam();
    SimHarness sim;
    // The amplifier hears the question and leaves it unanswered: only the
    // close can end the wait before its bound.
    sim.setFaults(testsupport::FaultsWith([](auto& f) { f.silent = true; }));
    DataIO& io = host->io;
    const bool before = c.closing != Closing::PulledDuring && c.closing != Closing::DroppedDuring;
    if (c.closing == Closing::NeverOpened) {
        Globals::m_Networked = c.channel == Channel::Tcp;
        if (c.channel == Channel::Pty)
            io.SerialPort = {sim.ptyPath(), sim.ptyPath()};
    } else {
        ASSERT_TRUE(attach(sim, c.channel));
        ASSERT_TRUE(io.LinkOpen());
        // The connection is the simulator's before it can drop it.
        if (c.channel == Channel::Tcp) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return sim.sim().tcpConnected(); }, 60000));
        }
    }
    const auto close = [&] {
        switch (c.closing) {
        case Closing::PulledUnseen:
        case Closing::PulledSeen:
        case Closing::PulledDuring: sim.sim().unplugSerial(); break;
        case Closing::DroppedUnseen:
        case Closing::DroppedDuring: sim.dropConnection(); break;
        case Closing::ClosedByProgram: io.Close(); break;
        case Closing::NeverOpened: break;
        }
    };
    if (before)
        close();
    if (c.closing == Closing::PulledSeen) {
        // Reported by the event loop, as the window would see it.
        for (int i = 0; i < 6000 && !io.ClosedNotByUs(); ++i)
            platform::DoEvents(10);
        ASSERT_TRUE(io.ClosedByFailure());
    }

    // The program's own record: what went out, and the wait as it ended.
    std::vector<QByteArray> written;
    std::optional<DataIO::WaitRecord> wait;
    QObject context;
    QObject::connect(&io, &DataIO::RequestWritten, &context, [&](const QByteArray& r) { written.push_back(r); });
    QObject::connect(&io, &DataIO::AnswerWaitEnded, &context, [&](const DataIO::WaitRecord& r) { wait = r; });

    bool closedUnder = false;
    devlink::WaitRule rule{.firstMs = 5, .passMs = 5, .ticks = before ? kShortTicks : kHungTicks, .pause = c.pause};
    if (!before) {
        // Closed at the first pause; the pause goes on as the rule's own.
        rule.pauseBy = [&](int ms) {
            if (!closedUnder) {
                closedUnder = true;
                close();
            }
            if (c.pause == devlink::Pause::Sleep)
                platform::SleepMs(ms);
            else
                platform::DoEvents(ms);
            return true;
        };
    }
    const quint64 requestsBefore = io.Last().requests;
    const devlink::Waited waited = devlink::Ask("^rv;", rule);

    EXPECT_EQ(waited.end, DataIO::WaitEnd::Closed);
    EXPECT_TRUE(waited.Closed());
    EXPECT_FALSE(waited.answer.Came());
    ASSERT_TRUE(wait.has_value());
    EXPECT_EQ(wait->end, DataIO::WaitEnd::Closed);
    EXPECT_EQ(wait->pausesAfterClose, 0) << "a pause begun on the closed link";
    if (before) {
        // Nothing was written, and not a single pause waited for an answer
        // that could not come.
        EXPECT_TRUE(written.empty()) << written.front().toStdString();
        EXPECT_EQ(wait->pauses, 0);
        // A link the program keeps closed still counts the request as asked
        // unheard (the window concludes silence from it); one lost is not
        // asked at all.
        const bool keptClosed = c.closing == Closing::ClosedByProgram || c.closing == Closing::NeverOpened;
        EXPECT_EQ(io.Last().requests - requestsBefore, keptClosed ? 1u : 0u);
    } else {
        EXPECT_EQ(written, std::vector<QByteArray>{"^rv;"});
        EXPECT_TRUE(closedUnder);
    }
    EXPECT_FALSE(io.LinkOpen());
}

INSTANTIATE_TEST_SUITE_P(Links, AskOnAClosedLink, testing::ValuesIn(kClosed),
                         [](const auto& info) { return std::string(info.param.name); });
