// The reader's walk of the ring against the seeded simulator.

#include "FaultLogFixture.h"

#include "faultlog/FaultLogReader.h"

using namespace faulttest;
using faultlog::FaultLogReader;
using End = FaultLogReader::End;

namespace {

// The walk under test reads the index first, then the slot it names, then downward, going from
// slot 0 on to 1023. It ends at an empty slot, on coming back to where it began, or at a failed
// read. The cases check both what was listed and how many requests that took.
class FaultLogWalk : public FaultLogTest {
protected:
    // Runs one walk; the slots listed, in order.
    End Walk(QList<int>* listed, QStringList* lines = nullptr)
    {
        // closeRequested answers false throughout, so a walk here ends only through the ring or a
        // failed read.
        FaultLogReader reader({.addLine =
                                   [&](quint16 slot, const faultlog::aFaultEntry& e) {
                                       listed->append(slot);
                                       if (lines)
                                           lines->append(faultlog::FaultLine(slot, e));
                                   },
                               .closeRequested = [] { return false; }});
        return reader.Begin();
    }
};

QList<int> Concat(QList<int> a, const QList<int>& b)
{
    a += b;
    return a;
}

} // namespace

TEST_F(FaultLogWalk, AFullRingListsEverySlotOnceFromTheNewestBack)
{
    for (const Channel channel : {Channel::Tcp, Channel::Pty}) {
        SimHarness sim;
        SeedRing(sim, 500, Range(1023, 0));
        ASSERT_TRUE(attach(sim, channel));
        QList<int> listed;
        QStringList lines;
        EXPECT_EQ(Walk(&listed, &lines), End::Normal) << linktest::ChannelName(channel);
        // Range(500, 0) gives 501 slots and Range(1023, 501) the other 523, together 1024.
        // Comparing the lists in order also catches a slot listed twice or skipped at the wrap.
        EXPECT_EQ(listed, Concat(Range(500, 0), Range(1023, 501))) << linktest::ChannelName(channel);
        // The index and 1024 slots; slot 500 is not read again.
        EXPECT_EQ(ReadRequests(sim), 1025);
        ASSERT_EQ(lines.size(), 1024);
        EXPECT_EQ(lines.first(), QStringLiteral("500 24-03-15T12:34:56 91 - HIGH SWR  freq 500"));
        // Entry 501 is the first after the wrap: the 501 lines before it cover slots 500 to 0.
        EXPECT_EQ(lines[501], QStringLiteral("1023 24-03-15T12:34:56 91 - HIGH SWR  freq 1023"));
        release();
        fresh();
        Globals::m_FirmwareStatus = QStringLiteral("Main");
    }
}

TEST_F(FaultLogWalk, TheLogEndsAtAnEmptySlot)
{
    // The reads include the one for the index. With index 9 that is 1 for the index, 10 filled
    // slots and the empty slot 1023 that ends the walk; the empty log stops at slot 0, so 2.
    const struct {
        const char* name;
        int index;
        QList<int> filled;
        QList<int> listed;
        int reads;
    } cases[] = {
        {"index 9, slot 1023 empty", 9, Range(9, 0), Range(9, 0), 1 + 11},
        {"empty log", 0, {}, {}, 2},
        {"index 0, full", 0, Range(1023, 0), Concat({0}, Range(1023, 1)), 1025},
    };
    SimHarness sim;
    ASSERT_TRUE(attach(sim, Channel::Tcp));
    for (const auto& c : cases) {
        SeedRing(sim, c.index, c.filled);
        // The simulator is shared by the cases, so the log is emptied for the count to start at 0.
        sim.clearLog();
        QList<int> listed;
        EXPECT_EQ(Walk(&listed), End::Normal) << c.name;
        EXPECT_EQ(listed, c.listed) << c.name;
        EXPECT_EQ(ReadRequests(sim), c.reads) << c.name;
    }
}

TEST_F(FaultLogWalk, AFailedReadEndsTheWalkWithItsMessage)
{
    using testsupport::FaultsWith;
    // The limit counts the answered ER requests, the index included: 5 answers are the index and
    // four slots, so four lines are listed before the silence. Faults in the form of the reply
    // already hit the index read, hence 0 listed.
    const struct {
        const char* name;
        ampsim::Faults faults;
        End end;
        int listed;
    } cases[] = {
        {"silent index read", FaultsWith([](auto& f) { f.answerLimit["er"] = 0; }), End::IndexReadFailed, 0},
        {"silent 5th slot read", FaultsWith([](auto& f) { f.answerLimit["er"] = 5; }), End::ReadFailed, 4},
        {"checksum one off", FaultsWith([](auto& f) { f.wrongChecksum = true; }), End::IndexReadFailed, 0},
        {"wrong echoed address", FaultsWith([](auto& f) { f.wrongEchoAddress = true; }), End::IndexReadFailed, 0},
        {"one character short", FaultsWith([](auto& f) { f.shortReadReply = true; }), End::IndexReadFailed, 0},
        {"one character long", FaultsWith([](auto& f) { f.longReadReply = true; }), End::IndexReadFailed, 0},
        {"lower-case digits", FaultsWith([](auto& f) { f.lowerCaseReadReply = true; }), End::Normal, 10},
    };
    SimHarness sim;
    SeedRing(sim, 9, Range(9, 0));
    ASSERT_TRUE(attach(sim, Channel::Tcp));
    for (const auto& c : cases) {
        sim.setFaults(c.faults);
        QList<int> listed;
        const End end = Walk(&listed);
        EXPECT_EQ(end, c.end) << c.name;
        EXPECT_EQ(listed.size(), c.listed) << c.name;
        EXPECT_EQ(FaultLogReader::Message(end), c.end == End::IndexReadFailed ? faultlog::kIndexReadFailed
                                                 : c.end == End::ReadFailed    ? faultlog::kReadFailed
                                                                               : QString())
            << c.name;
    }
}

TEST_F(FaultLogWalk, AnIndexOutsideTheRingIsAFailedIndexReadAndNothingElseIsRead)
{
    SimHarness sim;
    SeedRing(sim, 1200, Range(1023, 0));
    ASSERT_TRUE(attach(sim, Channel::Tcp));
    // The ring is full, so a reader that folded the index back, say 1200 to 176, would list
    // entries. 1024 is the first index outside and 65535 the largest that 16 bits hold.
    for (const int index : {1024, 1200, 65535}) {
        sim.setFaultIndex(index);
        sim.clearLog();
        QList<int> listed;
        EXPECT_EQ(Walk(&listed), End::IndexReadFailed) << index;
        EXPECT_TRUE(listed.isEmpty()) << index;
        EXPECT_EQ(ReadRequests(sim), 1) << index;
    }
}
