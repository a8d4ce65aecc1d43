// The simulator's answers to the settings of the editor's later pages:
// firmware gates, the reply forms of stored values and their faults.

#include "ampsim/ProtocolEngine.h"

#include <gtest/gtest.h>

using namespace ampsim;

namespace {

QByteArray Talk(ProtocolEngine& engine, const QByteArray& bytes)
{
    return engine.feed(Channel::Pty, bytes, 0).join();
}

} // namespace

TEST(SettingReplies, NewerSettingsAnswerOnlyFromTheirFirmware)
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
    EXPECT_EQ(engine.state().settings.value("pf1"), QByteArray());
}

TEST(SettingReplies, SetsAreStoredInTheReplyForm)
{
    ProtocolEngine engine;
    EXPECT_EQ(Talk(engine, "^bt\\n;^bt;"), QByteArray("^BT\n;"));
    // Its value as it came, carets and blanks included; only the first
    // "\n" breaks the lines.
    EXPECT_EQ(Talk(engine, "^bt73 ^_^\\n2 QRV ;^bt;"), QByteArray("^BT73 ^_^\n2 QRV ;"));
    EXPECT_EQ(Talk(engine, "^bt1\\north\\n2 QRV;^bt;"), QByteArray("^BT1\north\\n2 QRV;"));
    EXPECT_EQ(Talk(engine, "^hsab10000000001;^hsab;"), QByteArray("^HSAB10000000001;"));
    EXPECT_EQ(Talk(engine, "^xk1;^xk;"), QByteArray("^XK1;"));
    EXPECT_EQ(Talk(engine, "^ip 192.0.2.7;^ip;"), QByteArray("^IP 192.0.2.7;"));
    EXPECT_EQ(Talk(engine, "^dh1;^dh;"), QByteArray("^DH1;"));
    EXPECT_EQ(Talk(engine, "^abab08 08 08 12 08 08 08 08 08 08 04 ;^abab;"),
              QByteArray("^ABAB 08 08 08 12 08 08 08 08 08 08 04;"));
    // The MAC address cannot be set.
    EXPECT_EQ(Talk(engine, "^ma11:22:33:44:55:66;^ma;"), QByteArray("^MA00:1E:C0:12:34:56;"));
}

// What amplifiers hold: a gateway of none, set and answered with the blank
// alone, and banner bytes beyond ASCII (a degree sign set from the panel),
// held and answered byte for byte.
TEST(SettingReplies, NoGatewayAndBannerBytesBeyondAsciiAreHeldAsSent)
{
    ProtocolEngine engine;
    EXPECT_EQ(Talk(engine, "^gw ;^gw;"), QByteArray("^GW ;"));
    EXPECT_EQ(Talk(engine, "^nm ;^nm;"), QByteArray("^NM ;"));
    EXPECT_EQ(Talk(engine, "^gw 192.0.2.1;^gw;"), QByteArray("^GW 192.0.2.1;"));
    EXPECT_EQ(Talk(engine, "^bt73 \xb0" "C\\n\x81\xff;^bt;"), QByteArray("^BT73 \xb0" "C\n\x81\xff;"));
    EXPECT_EQ(engine.state().settings.value("bt"), QByteArray("73 \xb0" "C\n\x81\xff"));
}

TEST(SettingReplies, MalformedReplies)
{
    ProtocolEngine engine;
    Faults f;
    f.replyFaults["hsab"].shortBy = 1;
    f.replyFaults["ip"].noBlank = true;
    f.replyFaults["cp"].noBlank = true;
    f.replyFaults["abab"].shortBy = 3;
    engine.setFaults(f);
    const QByteArray retune = Talk(engine, "^hsab;");
    EXPECT_EQ(retune, QByteArray("^HSAB1111111111;"));
    EXPECT_EQ(retune.size(), 16);
    EXPECT_EQ(Talk(engine, "^ip;"), QByteArray("^IP192.0.2.10;"));
    EXPECT_EQ(Talk(engine, "^cp;"), QByteArray("^CP1500;"));
    EXPECT_EQ(Talk(engine, "^nm;"), QByteArray("^NM 255.255.255.0;"));
    EXPECT_EQ(Talk(engine, "^abab;"), QByteArray("^ABAB 08 08 08 08 08 08 08 08 08 08;"));

    // Banners without a line feed or with two, and a key ending in ",",
    // are stored values.
    engine.state().settings["bt"] = "NO LINE FEED";
    EXPECT_EQ(Talk(engine, "^bt;"), QByteArray("^BTNO LINE FEED;"));
    engine.state().settings["bt"] = "A\nB\nC";
    EXPECT_EQ(Talk(engine, "^bt;"), QByteArray("^BTA\nB\nC;"));
    engine.state().settings["pf2"] = "^on1,";
    EXPECT_EQ(Talk(engine, "^pf2;"), QByteArray("^PF2^on1,;"));
}

TEST(SettingReplies, AnIgnoredSetLeavesTheSettingAndItsQueryAnswersTheOldValue)
{
    ProtocolEngine engine;
    Faults f;
    f.setsIgnored = {"apab"};
    engine.setFaults(f);
    EXPECT_EQ(Talk(engine, "^apab11111111111;^apab;"), QByteArray("^APAB00000000000;"));
    EXPECT_EQ(engine.state().settings.value("apab"), QByteArray("00000000000"));
    // Other settings are taken as usual.
    EXPECT_EQ(Talk(engine, "^aeab00000000000;^aeab;"), QByteArray("^AEAB00000000000;"));
}
