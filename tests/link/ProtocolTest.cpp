#include "link/Globals.h"
#include "link/Protocol.h"

#include <gtest/gtest.h>

using namespace devlink;

TEST(NumberValue, TakesTheLeadingDecimalNumber)
{
    const struct {
        const char* text;
        double value;
        int integer;
    } cases[] = {
        {"12.9", 12.9, 12},     {"-3.7", -3.7, -3},   {"", 0, 0},          {"abc", 0, 0},
        {"38400", 38400, 38400}, {" 42x", 42, 42},    {"+7", 7, 7},        {".5", 0.5, 0},
        {"-", 0, 0},            {"1.2.3", 1.2, 1},    {"01234;", 1234, 1234}, {"99999999999", 99999999999.0, 2147483647},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(NumberValue(QString::fromLatin1(c.text)), c.value) << c.text;
        EXPECT_EQ(IntegerValue(QString::fromLatin1(c.text)), c.integer) << c.text;
    }
}

TEST(BaudCodes, MapBothWaysAndCodeZeroIsNeverAHangUp)
{
    const struct {
        int code;
        int rate;
    } stored[] = {{6, 4800}, {8, 9600}, {10, 19200}, {12, 38400}, {13, 57600}, {14, 115200}, {15, 230400}};
    for (const auto& c : stored) {
        EXPECT_EQ(BaudRateForCode(c.code), c.rate);
        EXPECT_EQ(BaudCodeForRate(c.rate), c.code);
    }
    EXPECT_EQ(BaudRateForCode(0), 38400);
    EXPECT_EQ(BaudRateForCode(99), 38400);
    for (const int rate : kSensedRates)
        EXPECT_EQ(BaudRateForCode(BaudCodeForRate(rate)), rate);
}

TEST(Identity, LooseTestSearchesStrictTestLooksAtTheStart)
{
    const struct {
        const char* reply;
        Identity loose;
        Identity strict;
    } cases[] = {
        {"^VLA2200;", Identity::Main, Identity::Main},
        {"^vla2200;", Identity::BootLoader, Identity::BootLoader},
        {"x^VLA2200;", Identity::Main, Identity::Unknown},
        {";^vla2200;", Identity::BootLoader, Identity::Unknown},
        {"^VLA2300;", Identity::Unknown, Identity::Unknown},
        {"^Vla2200;", Identity::Unknown, Identity::Unknown},
        {"", Identity::Unknown, Identity::Unknown},
        {"^VLA220", Identity::Unknown, Identity::Unknown},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IdentityInReply(c.reply), c.loose) << c.reply;
        EXPECT_EQ(IdentityAtStart(c.reply), c.strict) << c.reply;
    }
}

TEST(ProbeAnswers, OnlySemicolonsStandingAloneAnswerTheProbe)
{
    const struct {
        QByteArray collected;
        int answers;
    } cases[] = {
        {";;;", 3},
        {";", 1}, // the other answers lost or still to come
        {";\r\n;\r\n ;\r\n", 3},
        {"345;;;;", 3},                    // the tail of a late reply, then the answers
        {"^AN1;^DS20m ANT1;;;;", 3},       // late replies, then the answers
        {";;;^SN1", 3},                    // a reply begun after them
        {"345;", 0},                       // only a late tail: a wrong speed must not pass
        {"^SN12345;^RV01.60;", 0},
        {"", 0},
        {"\r\n", 0},
        {"\x83;\x80;\xf1", 0},            // bytes read at a wrong speed
        {"345", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ProbeAnswers(c.collected), c.answers) << c.collected.toStdString();
}

TEST(AnswerTo, AReplyAnswersOnlyTheQuestionWhoseFormItHas)
{
    // Questions asked on the link before this one: the forms late replies take.
    AskedWords asked;
    asked.Note("^I;^rv;^sn;");
    asked.Note("^an;^ai;^am;^ds;");
    const struct {
        const char* question;
        QByteArray collected;
        const char* answer;
        int late;
        bool other;
    } cases[] = {
        {"^sn;", "^SN12345;", "^SN12345;", 0, false},
        {"^sn;", "^RV01.60;^SN12345;", "^SN12345;", 1, false},        // the version's late reply first
        {"^sn;", "^VLA2200;^SN12345;", "^SN12345;", 1, false},        // a late name
        {"^sn;", "^SN12345;^SN12345;", "^SN12345;", 0, false},        // sent twice: the first
        {"^sn;", "^SN123", "", 0, true},                              // not ended yet
        {"^sn;", "^SN01^SN01234;", "^SN01234;", 0, true},             // a cut reply, then a whole one
        {"^sn;", "\r\n;;^SN12345;\r\n", "^SN12345;", 0, false},   // probe answers and line ends
        {"^sn;", "#x!&3;", "", 0, true},                              // noise is no answer
        {"^sn;", "^RV01.60;", "", 1, false},
        {"^rv;", "^SN12345;^DS20m ANT1;^RV01.60;", "^RV01.60;", 2, false},
        {"^cc;", "^AM1;^CC24-03-15T12:34:56;", "^CC24-03-15T12:34:56;", 1, false},
        {"^er0000000A02F4;", "^er0000000A023412AE;", "^er0000000A023412AE;", 0, false},
        {"^I;", "^VLA2200;", "^VLA2200;", 0, false},
        {"^I;", "^vla2200;", "^vla2200;", 0, false},
        {"^I;", "^SN12345;^VLA2200;", "^VLA2200;", 1, false},         // a late serial number
        {"^I;", "^RV01.60;^SN12345;", "", 2, false},                  // late replies alone
        {"^I;", "^VLA", "", 0, true},                                 // a name in pieces: its first one
        {"^I;", "345;^VLA2200;", "^VLA2200;", 0, true},               // a late reply's tail
        {"^I;", "^XYZ9;", "^XYZ9;", 0, false},                        // another device: in no form asked
        {"^I;", "^IP192.0.2.10;", "^IP192.0.2.10;", 0, false},        // carries no "I" of the name's
    };
    for (const auto& c : cases) {
        const Answer a = AnswerTo(c.question, c.collected, asked);
        EXPECT_EQ(a.reply, QByteArray(c.answer)) << c.question << " " << c.collected.toStdString();
        EXPECT_EQ(a.lateReplies, c.late) << c.question << " " << c.collected.toStdString();
        EXPECT_EQ(a.otherInput, c.other) << c.question << " " << c.collected.toStdString();
    }
    // A question's word is its letters; the probe carries none.
    EXPECT_EQ(CommandWord("^er0000000A02F4;"), QByteArray("er"));
    EXPECT_EQ(CommandWord("^I;"), QByteArray("i"));
    EXPECT_EQ(CommandWord(";;;"), QByteArray());
}

TEST(CutReply, DropsTheEchoedCommandAndStopsAtTheFirstSemicolon)
{
    const struct {
        const char* command;
        const char* reply;
        const char* cut;
    } cases[] = {
        {"^rv;", "^RV01.23;", "01.23"},
        {"^rv;", "^RV01.23;^SN00042;", "01.23"},
        {"^rv", "^RV01.23;", "01.23"}, // no ";": the command's whole length
        {"^rv;", " ^RV01.23 ;", "01.23"},
        {"^rv;", "^RV01.2", "01.2"},    // time-out: what arrived
        {"^rv;", "^R", ""},
        {"^rv;", "", ""},
        {"^sn;", "^SN12345;", "12345"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CutReply(QString::fromLatin1(c.command), QString::fromLatin1(c.reply)), QString::fromLatin1(c.cut))
            << c.command << " " << c.reply;
}

TEST(ParseVersion, AcceptsOnlyTwoDigitsPointTwoDigits)
{
    const struct {
        const char* cut;
        bool ok;
        double number;
        const char* text;
    } cases[] = {
        {"01.23", true, 123, "01.23"}, {"10.05", true, 1005, "10.05"}, {"00.00", true, 0, "00.00"},
        {"1.23", false, 0, "N/A"},     {"", false, 0, "N/A"},           {"AB.CD", false, 0, "N/A"},
        {"01x23", false, 0, "N/A"},    {"01.2x", false, 0, "N/A"},      {"001.23", false, 0, "N/A"},
    };
    for (const auto& c : cases) {
        const Version v = ParseVersion(QString::fromLatin1(c.cut));
        EXPECT_EQ(v.ok, c.ok) << c.cut;
        EXPECT_DOUBLE_EQ(v.number, c.number) << c.cut;
        EXPECT_EQ(v.text, QString::fromLatin1(c.text)) << c.cut;
    }
    EXPECT_EQ(VersionText(5), QStringLiteral("00.05"));
}

TEST(SerialNumberFromReply, OnlyAWholeReplyGivesANumber)
{
    // A cut or garbled reply is "not read", as no reply is: it would name
    // another amplifier's file and fail a restore's comparison.
    const struct {
        const char* reply;
        int number;
    } cases[] = {
        {"^SN01234;", 1234},  {"^SN12345;", 12345},  {"^SN00000;", 0},  {"\r\n^SN12345;\r\n", 12345},
        {"^SN01", 0},         {"^SN0123", 0},        {"^SN01234", 0},   {"^SN0x234;", 0},
        {"^SN12 45;", 0},     {"^SN123456;", 0},     {"^SN1234;", 0},   {"^SNabcde;", 0},
        {"45;", 0},           {"^RV01.23;^SN12345;", 0}, {"^sn12345;", 0}, {"", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SerialNumberFromReply(QString::fromLatin1(c.reply)), c.number) << c.reply;
        EXPECT_EQ(WholeSerialNumber(QString::fromLatin1(c.reply)).has_value(),
                  c.number != 0 || QByteArray(c.reply).contains("00000"))
            << c.reply;
    }
}

TEST(ClockText, CutsAtFixedPlacesAndShowsSeparatorsForMissingFields)
{
    const struct {
        const char* reply;
        const char* text;
    } cases[] = {
        {"^CC24-03-15T12:34:56;", "24-03-15 12:34:56"},
        {"^CC24-03-15T12:34:56;^CC24-03-15T12:34:57;", "24-03-15 12:34:56"},
        {"", "-- ::"},
        {"^CC24-03-15T12:3", "24-03-15 12:3:"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ClockTextFromReply(c.reply), QString::fromLatin1(c.text)) << c.reply;
}

TEST(Titles, ShowSerialWithFiveDigitsAndTheLink)
{
    EXPECT_EQ(IdentifiedTitle("1.0.0", 42, false, {}, 0, 115200),
              QStringLiteral("Vantorel VLA2200 Utility v1.0.0 - S/N 00042 on USB at 115200 bps"));
    EXPECT_EQ(IdentifiedTitle("1.0.0", 12345, true, "127.0.0.1", 1500, 0),
              QStringLiteral("Vantorel VLA2200 Utility v1.0.0 - S/N 12345 on 127.0.0.1:1500"));
    EXPECT_EQ(RevisionTitle("1.0.0"), QStringLiteral("Vantorel VLA2200 Utility Revision 1.0.0"));
    // Not read: no number rather than 00000.
    EXPECT_EQ(IdentifiedTitle("1.0.0", 0, false, {}, 0, 38400),
              QStringLiteral("Vantorel VLA2200 Utility v1.0.0 on USB at 38400 bps"));
}

TEST(Hex2, PadsBelowSixteenOnly)
{
    const struct {
        int n;
        const char* text;
    } cases[] = {{0, "00"}, {10, "0A"}, {15, "0F"}, {16, "10"}, {255, "FF"}, {256, "100"}};
    for (const auto& c : cases)
        EXPECT_EQ(Globals::Hex2(c.n), QString::fromLatin1(c.text)) << c.n;
}
