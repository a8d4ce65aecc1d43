// The simulated amplifier's configuration-memory tools: factory reset of
// the memory, ATU memory erase replies and the memory-read faults.

#include "ampsim/ConfigMemory.h"
#include "ampsim/ProtocolEngine.h"

#include <gtest/gtest.h>

using namespace ampsim;

namespace {

// Each test builds a ProtocolEngine in memory, feeds it command text and compares the joined
// replies, and the memory or state left behind, with exact bytes. Talk sends on the TCP channel at
// time 0 and joins the replies, so a silent engine shows as an empty array. Faults handed over
// with setFaults bend the replies to the commands fed afterwards.
QByteArray Talk(ProtocolEngine& engine, const QByteArray& bytes)
{
    return engine.feed(Channel::Tcp, bytes, 0).join();
}

} // namespace

TEST(SimConfigMemory, FactoryResetKeepsTheFirstSixteenBytesAndTheFaultRing)
{
    ProtocolEngine engine;
    engine.memory().fill(char(0x11));
    Talk(engine, "^cf;^ecplonk;");
    const QByteArray& m = engine.memory();
    EXPECT_EQ(m.left(16), QByteArray(16, char(0x11)));
    EXPECT_EQ(m.mid(0x38000), QByteArray(kMemorySize - 0x38000, char(0x11)));
    // The samples are the first two bytes of the rewritten range, one inside it and its last,
    // 0x37FFF.
    for (quint32 a : {0x10u, 0x11u, 0x1234u, 0x37FFFu})
        EXPECT_EQ(m[qsizetype(a)], DefaultConfigurationByte(a)) << a;
    EXPECT_EQ(engine.state().factoryResetCount, 1);
}

TEST(SimConfigMemory, EraseIsRecordedAndAnsweredShorterThanAVersionReply)
{
    ProtocolEngine engine;
    // Five erases bring three replies: "112" and "AB3" are neither answered nor recorded.
    EXPECT_EQ(Talk(engine, "^emAB1;^em032;^em102;^em112;^emAB3;"), "^EM;^EM;^EM;");
    EXPECT_EQ(engine.state().atuErasures, (QList<QByteArray>{"AB1", "032", "102"}));
    EXPECT_EQ(Talk(engine, "^emab2;^rv;"), "^EM;^RV01.60;");

    Faults f;
    f.echoEraseCommand = true;
    // A limit of 0 silences the word from its first query on, so only the echoed erase comes back.
    f.answerLimit["rv"] = 0;
    engine.setFaults(f);
    EXPECT_EQ(Talk(engine, "^em051;^rv;"), "^EM051;");
}

TEST(SimConfigMemory, ReadFaultsSpoilOnlyWhatTheyName)
{
    const QByteArray request = FormatReadRequest(0x40, 4);
    const struct {
        const char* name;
        Faults faults;
        QByteArray reply;
    } cases[] = {
        {"none", {}, FormatReadReply(0x40, QByteArray(4, char(0xFF)))},
        {"checksum", [] { Faults f; f.wrongChecksum = true; return f; }(), FormatReadReply(0x40, QByteArray(4, char(0xFF)), 1)},
        {"echo", [] { Faults f; f.wrongEchoAddress = true; return f; }(), FormatReadReply(0x41, QByteArray(4, char(0xFF)))},
        {"short", [] { Faults f; f.shortReadReply = true; return f; }(), [] {
             QByteArray r = FormatReadReply(0x40, QByteArray(4, char(0xFF)));
             // Takes out the last checksum digit and leaves the terminator in place.
             return r.remove(r.size() - 2, 1);
         }()},
        {"long", [] { Faults f; f.longReadReply = true; return f; }(), [] {
             QByteArray r = FormatReadReply(0x40, QByteArray(4, char(0xFF)));
             return r.insert(r.size() - 1, '0');
         }()},
        {"lower", [] { Faults f; f.lowerCaseReadReply = true; return f; }(), "^ER0000004004ffffffffc0;"},
    };
    // In the "lower" case the bytes 00 00 00 40 04 and four FF sum to 0x440; the low byte 0x40
    // negated gives the checksum c0.
    for (const auto& c : cases) {
        ProtocolEngine engine;
        engine.setFaults(c.faults);
        EXPECT_EQ(Talk(engine, request), c.reply) << c.name;
    }
}

TEST(SimConfigMemory, AnswerLimitSilencesOneKindAfterItsCount)
{
    ProtocolEngine engine;
    Faults f;
    f.answerLimit["ew"] = 2;
    f.answerLimit["sn"] = 0;
    engine.setFaults(f);
    const QByteArray ew = FormatWriteRequest(0x100, QByteArray(2, char(1)));
    EXPECT_FALSE(Talk(engine, ew).isEmpty());
    EXPECT_FALSE(Talk(engine, ew).isEmpty());
    // The limit of 2 is used up by the two writes before.
    EXPECT_TRUE(Talk(engine, ew).isEmpty());
    EXPECT_TRUE(Talk(engine, "^sn;").isEmpty());
    EXPECT_EQ(Talk(engine, "^rv;"), "^RV01.60;");
    EXPECT_EQ(engine.memory()[0x100], char(1)); // the unanswered write still stores
}
