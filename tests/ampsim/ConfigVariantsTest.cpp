// The simulator's firmware gates and malformed replies for the retune,
// network, banner, function-key and per-bin settings.

#include "ampsim/ProtocolEngine.h"

#include <gtest/gtest.h>

using namespace ampsim;

namespace {

// The tests set a firmware version, stored settings or faults on an engine and check the exact
// reply text of the configuration commands. Talk feeds the Pty channel at time 0 and joins the
// replies, so a command that is refused or unknown to that firmware yields an empty array. Sets
// answer nothing themselves, which is why a set is followed by its query in the same call.
QByteArray Talk(ProtocolEngine& engine, const QByteArray& bytes)
{
    return engine.feed(Channel::Pty, bytes, 0).join();
}

} // namespace

TEST(ConfigVariants, NewerSettingsAnswerOnlyFromTheirFirmware)
{
    const struct {
        const char* version;
        bool wl;
        bool pf;
        bool abab;
    } cases[] = {
        {"01.52", false, false, false},
        {"01.53", true, true, false},
        {"01.54", true, true, true},
        {"02.00", true, true, true},
    };
    // A fresh engine per version keeps one row's settings out of the next. The rows sit on both
    // sides of each gate: 01.53 for wl and pf, 01.54 for abab.
    for (const auto& c : cases) {
        ProtocolEngine engine;
        engine.state().version = c.version;
        EXPECT_EQ(!Talk(engine, "^wl;").isEmpty(), c.wl) << c.version;
        EXPECT_EQ(!Talk(engine, "^pf1;").isEmpty(), c.pf) << c.version;
        EXPECT_EQ(!Talk(engine, "^pf2;").isEmpty(), c.pf) << c.version;
        EXPECT_EQ(!Talk(engine, "^abab;").isEmpty(), c.abab) << c.version;
        EXPECT_EQ(Talk(engine, "^bt;"), QByteArray("^BTVLA2200\nREADY;")) << c.version;
    }
    // Below its gate a set command changes nothing either.
    ProtocolEngine engine;
    engine.state().version = "01.52";
    Talk(engine, "^pf1^on1,^fq;");
    // value() gives an empty array for an absent key, so this holds whether the key is missing or
    // empty.
    EXPECT_EQ(engine.state().settings.value("pf1"), QByteArray());
}

TEST(ConfigVariants, SetsAreStoredInTheReplyForm)
{
    ProtocolEngine engine;
    // The command carries a backslash and an n as two characters; the reply carries one real line
    // feed.
    EXPECT_EQ(Talk(engine, "^bt\\n;^bt;"), QByteArray("^BT\n;"));
    EXPECT_EQ(Talk(engine, "^btLINE 1\\nLINE 2;^bt;"), QByteArray("^BTLINE 1\nLINE 2;"));
    EXPECT_EQ(Talk(engine, "^hsab10000000001;^hsab;"), QByteArray("^HSAB10000000001;"));
    EXPECT_EQ(Talk(engine, "^xk1;^xk;"), QByteArray("^XK1;"));
    EXPECT_EQ(Talk(engine, "^ip 10.0.0.7;^ip;"), QByteArray("^IP 10.0.0.7;"));
    EXPECT_EQ(Talk(engine, "^dh1;^dh;"), QByteArray("^DH1;"));
    EXPECT_EQ(Talk(engine, "^pf1^on1,^fq;^pf1;"), QByteArray("^PF1^on1,^fq;"));
    // The set has no blank after the word and one before the terminator; the reply has it the
    // other way round.
    EXPECT_EQ(Talk(engine, "^abab08 08 08 12 08 08 08 08 08 08 04 ;^abab;"),
              QByteArray("^ABAB 08 08 08 12 08 08 08 08 08 08 04;"));
    // The MAC address cannot be set.
    EXPECT_EQ(Talk(engine, "^ma11:22:33:44:55:66;^ma;"), QByteArray("^MA00:1E:C0:12:34:56;"));
}

TEST(ConfigVariants, MalformedReplyFaults)
{
    ProtocolEngine engine;
    Faults f;
    f.configReplies.shortRetuneReply = true;
    f.configReplies.netReplyWithoutBlank = true;
    f.configReplies.shortPerBinReply = true;
    engine.setFaults(f);
    const QByteArray retune = Talk(engine, "^hsab;");
    EXPECT_EQ(retune, QByteArray("^HSAB1111111111;"));
    // Five characters of prefix, ten digits instead of eleven, and the terminator make 16.
    EXPECT_EQ(retune.size(), 16);
    EXPECT_EQ(Talk(engine, "^ip;"), QByteArray("^IP192.168.1.10;"));
    EXPECT_EQ(Talk(engine, "^cp;"), QByteArray("^CP1500;"));
    // Ten entries, one fewer than the usual eleven.
    EXPECT_EQ(Talk(engine, "^abab;"), QByteArray("^ABAB 08 08 08 08 08 08 08 08 08 08;"));
    EXPECT_EQ(Talk(engine, "^aeab;"), QByteArray("^AEAB11111111111;"));   // others as usual

    // Stored values for the banner and function-key cases.
    engine.state().settings["bt"] = "NO LINE FEED";
    // Writing to the settings map bypasses the set command's parsing, so the text comes back
    // exactly as stored.
    EXPECT_EQ(Talk(engine, "^bt;"), QByteArray("^BTNO LINE FEED;"));
    engine.state().settings["pf2"] = "^on1,";
    EXPECT_EQ(Talk(engine, "^pf2;"), QByteArray("^PF2^on1,;"));
}
