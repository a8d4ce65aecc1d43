#include "link/Globals.h"
#include "link/Protocol.h"

#include "ampsim/ProtocolEngine.h"

#include <functional>
#include <gtest/gtest.h>

using namespace devlink;

// One byte one sign, both ways; every sign with no byte is named and never
// turned into another.
TEST(AmpText, OneByteIsOneSignBothWaysAndASignWithoutAByteIsRefusedByName)
{
    const struct {
        QString text;
        const char* bytes;   // nullptr: refused
        QStringList signs = {}; // the signs the refusal names
        QString back = {};   // the text the bytes read back as, where not `text`
    } cases[] = {
        {QStringLiteral("^bt73 \u00b0C\\nQRV;"), "^bt73 \xb0" "C\\nQRV;"},
        {QStringLiteral("\u00e4\u00ff") + QChar(0x80) + QChar(0x7f), "\xe4\xff\x80\x7f"},
        {QStringLiteral("^bt\u20ac;"), nullptr, {QStringLiteral("\u20ac")}},
        // Every one named, once each, in order.
        {QStringLiteral("ok \U0001F600 \u20ac \U0001F600"), nullptr, {QStringLiteral("\U0001F600"), QStringLiteral("\u20ac")}},
        // Typed or pasted as a letter and its accent, a sign is composed
        // first: the one byte of the sign, never a refusal of the accent.
        {QStringLiteral("Cafe\u0301"), "Caf\xe9", {}, QStringLiteral("Caf\u00e9")},
        {QStringLiteral("A\u030a \u212b"), "\xc5 \xc5", {}, QStringLiteral("\u00c5 \u00c5")},
        // ... and beside a sign refused, the composed one is not named.
        {QStringLiteral("Cafe\u0301 \u20ac"), nullptr, {QStringLiteral("\u20ac")}},
        // An accent no sign of the amplifier's carries: named on its letter.
        {QStringLiteral("^btx\u0301;"), nullptr, {QStringLiteral("x\u0301")}},
    };
    for (const auto& c : cases) {
        const std::optional<QByteArray> bytes = devlink::AmpBytes(c.text);
        const QString refusal = devlink::NoByteRefusal(c.text);
        if (c.bytes) {
            ASSERT_TRUE(bytes.has_value()) << c.text.toStdString();
            EXPECT_EQ(*bytes, QByteArray(c.bytes));
            EXPECT_EQ(devlink::AmpText(*bytes), c.back.isEmpty() ? c.text : c.back);
            EXPECT_TRUE(refusal.isEmpty());
        } else {
            EXPECT_FALSE(bytes.has_value()) << c.text.toStdString();
            EXPECT_EQ(devlink::SignsWithoutByte(c.text), c.signs);
            QStringList quoted;
            for (const QString& sign : c.signs) {
                QStringList codes;
                for (const char32_t code : sign.toUcs4())
                    codes << QStringLiteral("U+%1").arg(uint(code), 4, 16, QLatin1Char('0')).toUpper();
                quoted << "\"" + sign + "\" (" + codes.join(' ') + ")";
            }
            const QString named = c.signs.size() == 1 ? quoted[0] : quoted.join(" and ");
            EXPECT_TRUE(refusal.startsWith(named + " cannot go to the VLA2200")) << refusal.toStdString();
        }
    }
}

// The user's own commands (the Command Tester's line, a macro) go as
// typed: a sign that only looks like the ";" that ends a command or the "^"
// that starts one is refused by name and code, never sent as one; the
// signs themselves, and signs with no byte, as ever. What a road keeps of
// the text is the text without the signs named, wherever they stand.
TEST(CommandText, ASignThatGoesAsACommandsEndOrStartIsRefusedByNameAndCode)
{
    const struct {
        QString text;
        const char* named; // nullptr: taken
        QString kept = {};
    } cases[] = {
        {QStringLiteral("^fq;^rv;"), nullptr},
        {QStringLiteral("^bt73 \u00b0C;"), nullptr},
        {QStringLiteral("^bph01\u037e^bph18;"), "\"\u037e\" (U+037E) is not the semicolon it looks like",
         QStringLiteral("^bph01^bph18;")},
        {QStringLiteral("^a\u037e^b\u037e"), "\"\u037e\" (U+037E) is not", QStringLiteral("^a^b")},
        {QStringLiteral("^bph01\uff1b^bph18;"), "\"\uff1b\" (U+FF1B) cannot go", QStringLiteral("^bph01^bph18;")},
        {QStringLiteral("\uff3ebph01;"), "\"\uff3e\" (U+FF3E) cannot go", QStringLiteral("bph01;")},
        {QStringLiteral("^bph01;\u0301"), "\";\u0301\" (U+003B U+0301) cannot go", QStringLiteral("^bph01")},
    };
    for (const auto& c : cases) {
        const CommandRefusal refusal = devlink::RefuseCommandText(c.text);
        EXPECT_EQ(devlink::CommandTextRefusal(c.text), refusal.words);
        if (!c.named) {
            EXPECT_EQ(refusal.words.toStdString(), "") << c.text.toStdString();
            EXPECT_TRUE(refusal.named.isEmpty());
        } else {
            EXPECT_TRUE(refusal.words.startsWith(QString::fromUtf8(c.named))) << refusal.words.toStdString();
            EXPECT_EQ(devlink::WithoutSigns(c.text, refusal.named), c.kept) << c.text.toStdString();
        }
    }
}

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

TEST(AnswerTo, AWriteIsNotedByItsWordAndItsReplyReadFromWhereThatWordBegins)
{
    // Each request is written on a link that asked the identification and
    // the serial number before; then the reply comes. Values begin with
    // capitals, digits and blanks, and hold carets.
    const struct {
        const char* request;
        const char* word;
        QByteArray collected;
        const char* answer;
        int late;
    } cases[] = {
        {"^btVLA2200\\nDE N0CALL 73;^bt;", "bt", "^BTVLA2200\nDE N0CALL 73;", "^BTVLA2200\nDE N0CALL 73;", 0},
        {"^bthello\\nworld;^bt;", "bt", "^BThello\nworld;", "^BThello\nworld;", 0},
        {"^bt73 ^_^\\n2 QRV;^bt;", "bt", "^BT73 ^_^\n2 QRV;", "^BT73 ^_^\n2 QRV;", 0},
        {"^bt ^SN12345\\n^;^bt;", "bt", "^BT ^SN12345\n^;", "^BT ^SN12345\n^;", 0},
        {"^btHI ^rv01.54\\n^;^bt;", "bt", "^BTHI ^rv01.54\n^;", "^BTHI ^rv01.54\n^;", 0},
        {"^bt^I\\n  ;^bt;", "bt", "^SN12345;^BT^I\n  ;", "^BT^I\n  ;", 1},
        {"^ip 192.168.1.20;^ip;", "ip", "^IP 192.168.1.20;", "^IP 192.168.1.20;", 0},
        {"^cp 80;^cp;", "cp", "^CP 80;", "^CP 80;", 0},
        {"^pf1^on1,^fq;^pf1;", "pf1", "^PF1^on1,^fq;", "^PF1^on1,^fq;", 0},
        {"^stbab 015 015 015 015 015 015 015 015 015 015 015;^stbab;", "stbab",
         "^STBAB 015 015 015 015 015 015 015 015 015 015 015;", "^STBAB 015 015 015 015 015 015 015 015 015 015 015;",
         0},
        {"^sia;", "si", "", "", 0},
        {"^ecplonk;", "ec", "", "", 0},
        {"^zzTOP;^zz;", "zz", "^ZZTOP;", "^ZZTOP;", 0},
        {"^I;", "i", "^VLA2200;", "^VLA2200;", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CommandWord(c.request), QByteArray(c.word)) << c.request;
        AskedWords asked;
        asked.Note("^I;^sn;");
        asked.Note(c.request);
        // The request's own word, and no letters of its value, are noted.
        EXPECT_EQ(asked.Words().last(), QByteArray(c.word)) << c.request;
        EXPECT_EQ(asked.Words().size(), QByteArray(c.word) == "i" ? 2 : 3) << c.request;
        if (c.collected.isEmpty())
            continue;
        const Answer a = AnswerTo(c.request, c.collected, asked);
        EXPECT_EQ(a.reply, QByteArray(c.answer)) << c.request;
        EXPECT_EQ(a.lateReplies, c.late) << c.request;
        EXPECT_FALSE(a.unreadable) << c.request;
        // Asked again later, its word's reply is its answer, never a late
        // reply to another question.
        const QByteArray query = "^" + QByteArray(c.word) + ";";
        EXPECT_EQ(AnswerTo(query, c.collected, asked).reply, QByteArray(c.answer)) << c.request;
        // And it is a late reply to any other question.
        const Answer other = AnswerTo("^rv;", c.collected + "^RV01.54;", asked);
        EXPECT_EQ(other.reply, QByteArray("^RV01.54;")) << c.request;
        EXPECT_EQ(other.lateReplies, c.late + 1) << c.request;
    }
}

TEST(AnswerTo, AReadTakesOnlyItsOwnReplyAndOnlyWhenItsFieldsRead)
{
    AskedWords asked;
    asked.Note("^I;^rv;^sn;^cc;^an;^bn;^pc;");
    const struct {
        const char* question;
        QByteArray collected;
        const char* answer;
        bool unreadable;
        bool other;
    } cases[] = {
        // A whole reply in no form asked answers no read command.
        {"^sn;", "^XYZ9;", "", false, true},
        {"^rv;", "^QQ1;^RV01.60;", "^RV01.60;", false, true},
        {"^bn;", "^Q05;", "", false, true},
        // Its own reply with a field that does not read: answered, nothing taken.
        {"^sn;", "^SN0#234;^SN01234;", "", true, false},
        {"^bn;", "^BN#5;", "", true, false},
        {"^bn;", "^BN5;", "", true, false},                          // a digit lost
        {"^pc;", "^PC#12;", "", true, false},
        {"^rv;", "^RV01.6;", "", true, false},
        {"^cc;", "^CC24-03-1#T12:35:04;", "", true, false},
        {"^cc;", "^CC24-03-15T12:34:5;", "", true, false},          // cut short
        {"^cc;", "^CC24-02-30T12:34:56;", "", true, false},         // no such day
        {"^cc;", "^CC24-03-15T24:00:00;", "", true, false},         // no such hour
        {"^cc;", "^CC24-02-29T23:59:59;", "^CC24-02-29T23:59:59;", false, false}, // a leap day
        {"^aeab;", "^AEAB0122#222222;", "", true, false},
        // A late reply garbled is still only late.
        {"^sn;", "^RV0#.60;^SN12345;", "^SN12345;", false, false},
        // A function key's commands carry carets of their own.
        {"^pf1;", "^PF1^on1,^fq;", "^PF1^on1,^fq;", false, false},
        {"^pf1^bpt09;^pf1;", "^PF1^bpt09;", "^PF1^bpt09;", false, false},
        {"^pf1;", "^PF2^on1;", "", false, true},
        // Line ends before a reply are passed over; blanks in a banner are its own.
        {"^bt;", "\r\n^BT  VLA \n 2200  ;", "^BT  VLA \n 2200  ;", false, false},
    };
    for (const auto& c : cases) {
        const Answer a = AnswerTo(c.question, c.collected, asked);
        EXPECT_EQ(a.reply, QByteArray(c.answer)) << c.question << " " << c.collected.toStdString();
        EXPECT_EQ(a.unreadable, c.unreadable) << c.question << " " << c.collected.toStdString();
        EXPECT_EQ(a.otherInput, c.other) << c.question << " " << c.collected.toStdString();
        EXPECT_EQ(a.Came(), a.unreadable || !a.reply.isEmpty());
    }
}

TEST(ValueReads, EachFieldMustReadAsItsForm)
{
    const struct {
        const char* word;
        const char* value;
        bool reads;
    } cases[] = {
        {"bn", "05", true},        {"bn", "#5", false},       {"bn", "5", false},        {"bn", "005", false},
        {"bn", " 5", false},       {"pc", "012", true},       {"pc", "#12", false},      {"pc", "12", false},
        {"fq", "14200", true},     {"fq", "142O0", false},    {"vmh", "053125", true},   {"vmh", "05312", false},
        {"tm", "032", true},       {"tm", "-05", true},       {"tm", "0-5", false},      {"pwf", "1500", true},
        {"pwf", "15.0", false},    {"cr", "a5", true},        {"cr", "A5", true},        {"cr", "G5", false},
        {"fl", "0", false},        {"am", "I", true},         {"am", "b", true},         {"am", "#", false},
        {"si", "A", true},         {"si", "X", false},        {"os", "1", true},         {"os", "2", false},
        {"an", "2", true},         {"an", "", false},         {"an", "12", false},       {"ds", "20m #\n", true},
        {"rv", "01.60", true},     {"rv", "01,60", false},    {"sn", "00042", true},     {"sn", "4 2", false},
        {"cc", "24-03-15T12:34:56", true}, {"cc", "24-13-15T12:34:56", false}, {"cc", "24-00-15T12:34:56", false},
        {"cc", "24-03-15T12:60:56", false}, {"cc", "24-03-15 12:34:56", false}, {"cc", "00-01-01T00:00:00", true},
        {"er", "0000000A023412AE", true}, {"er", "0000000a023412ae", true}, {"er", "0000000A023412A", false},
        {"aeab", "01222222222", true}, {"aeab", "0122222222", false}, {"aeab", "0123222222x", false},
        {"hsab", "10101010101", true}, {"hsab", "10101010102", false},
        {"stsab", " 030 030 030 030 030 030 030 030 030 030 030", true},
        {"stsab", " 030 030 030 030 030 0#0 030 030 030 030 030", false},
        {"abab", " 08 08 08 08 08 08 08 08 08 08 08", true}, {"abab", " 08 08 08 08 08 08 08 08 08 08 8", false},
        {"ip", " 192.0.2.10", true}, {"ip", "192.0.2.10", true}, {"ip", " 192.0.2.10 ", true}, {"ip", " 192.0.#.10", false},
        // A part of four digits, first, inside or last, is no address.
        {"ip", " 1920.0.2.10", false}, {"nm", " 255.2550.255.0", false}, {"gw", " 192.0.2.1000", false},
        {"gw", " ", true},         {"gw", "", true},          {"nm", " 255.255", false}, {"cp", " ", true},
        {"cp", " 1500", true},     {"cp", " 15x0", false},    {"ma", "00:1E:C0:12:34:56", true},
        {"ma", "00:1E:C0:12:34", false}, {"dh", "1", true},   {"dh", "#", false},
        // Free text, and words the program does not know, read as they come.
        {"bt", "VLA2200\n#READY", true}, {"pf1", "^on1,^fq", true}, {"i", "anything", true},
        {"zz", "#", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ValueReads(c.word, c.value), c.reads) << c.word << " " << c.value;
    EXPECT_TRUE(ReadsAs("^BN05;", "bn"));
    EXPECT_TRUE(ReadsAs("^bn05", "bn"));
    EXPECT_FALSE(ReadsAs("^BN#5;", "bn"));
    EXPECT_FALSE(ReadsAs("^AN1;", "bn"));
}

// Every word whose reply has a form, as the amplifier sends it: a value that
// reads whole, one with a character the form does not allow, one cut short
// (none where a shorter value is a value too) and one with more than the form
// holds (none where the form has no end); and, for a setting the amplifier may
// hold none of, the reply that says so.
// Written out here rather than taken from the table of forms, so that a row
// lost or loosened there shows up as a reply read that should not be.
struct WordForm {
    const char* word;
    const char* whole;
    const char* garbled;
    const char* cut;
    const char* longer;
    const char* empty = nullptr;
};

#define THRESHOLDS " 030 030 030 030 030 030 030 030 030 030"
constexpr WordForm kWordForms[] = {
    // The poll's read-outs.
    {"an", "2", "A", "", "12"},
    {"ai", "1", "I", "", "10"},
    {"on", "1", "O", "", "01"},
    {"tp", "0", "T", "", "00"},
    {"os", "1", "2", "", "10"},
    {"am", "I", "A", "", "IB"},
    {"si", "T", "B", "", "TA"},
    {"bn", "07", "0A", "7", "007"},
    {"fq", "14200", "142O0", "1420", "142000"},
    {"vmh", "053125", "0531E5", "05312", "0531250"},
    {"pc", "045", "04.", "45", "0450"},
    {"sw", "015", "1.5", "15", "0150"},
    {"sb", "023", "02-", "23", "0230"},
    {"tm", "-05", "0-5", "-5", "-005"},
    {"pwd", "0800", "08O0", "800", "08000"},
    {"pwf", "1500", "15.0", "150", "15000"},
    {"pwi", "0060", "O060", "060", "00600"},
    {"pwr", "0012", "0x12", "012", "00120"},
    {"cr", "A5", "G5", "A", "A55"},
    {"lr", "7F", "7G", "F", "7F0"},
    {"fl", "03", "0.", "3", "030"},
    {"oc", "01", "O1", "1", "010"},
    // Identification and the tools.
    {"rv", "01.60", "01,60", "01.6", "01.600"},
    {"sn", "12345", "1234S", "1234", "123456"},
    {"cc", "24-03-15T12:34:56", "24-03-15 12:34:56", "24-03-15T12:34:5", "24-03-15T12:34:567"},
    // Address, count, data and checksum: the data's length is the count's,
    // which the reader checks against the block it asked for.
    {"er", "0000000A023412AE", "0000000A02341GAE", "0000000A02", nullptr},
    // A write's echo: address, count and their checksum.
    {"ew", "0000000A02F4", "0000000A02G4", "0000000A02F", "0000000A02F40"},
    // The configuration editor's settings.
    {"aeab", "01201201201", "0120120120A", "0120120120", "012012012010"},
    {"apab", "22222222222", "2222222222X", "2222222222", "222222222222"},
    {"hsab", "10101010101", "10101010102", "1010101010", "101010101010"},
    {"aa", "1", "Y", "", "11"},
    {"xk", "0", "N", "", "00"},
    {"dh", "1", "T", "", "10"},
    {"wl", "0", "F", "", "00"},
    {"stsab", THRESHOLDS " 030", THRESHOLDS " 03O", THRESHOLDS, THRESHOLDS " 030 030"},
    {"staab", THRESHOLDS " 030", THRESHOLDS " 0.3", THRESHOLDS, THRESHOLDS " 030 030"},
    {"stbab", THRESHOLDS " 030", THRESHOLDS ",030", THRESHOLDS, THRESHOLDS " 030 030"},
    {"stnab", THRESHOLDS " 030", THRESHOLDS " -30", THRESHOLDS, THRESHOLDS " 030 030"},
    {"abab", " 08 08 08 08 08 08 08 08 08 08 08", " 08 08 08 08 08 08 08 08 08 08 0B",
     " 08 08 08 08 08 08 08 08 08 08 8", " 08 08 08 08 08 08 08 08 08 08 08 08"},
    {"ip", " 192.0.2.10", " 192.0.2.1O", " 192.0.2", " 192.0.2.10.5", " "},
    {"nm", " 255.255.255.0", " 255.255.255.O", " 255.255.255", " 255.255.255.0.0", " "},
    {"gw", " 192.0.2.1", " 192.0.2.l", " 192.0.", " 192.0.2.1.1", " "},
    {"cp", " 1500", " 15O0", nullptr, " 150000", " "},
    {"ma", "00:1E:C0:12:34:56", "00:1E:C0:12:34:5G", "00:1E:C0:12:34", "00:1E:C0:12:34:56:78"},
};
#undef THRESHOLDS

// The question's own reply, by the one matching rule: whole, it is the
// answer; garbled, cut short or too long, the amplifier answered and
// nothing is taken; without its ";" it has not come yet.
TEST(ValueReads, EveryWordWithAFormReadsOnlyAWholeValue)
{
    QList<QByteArray> covered;
    for (const WordForm& f : kWordForms) {
        SCOPED_TRACE(f.word);
        covered.append(f.word);
        const QByteArray question = "^" + QByteArray(f.word) + ";";
        const QByteArray letters = "^" + QByteArray(f.word).toUpper();
        const auto answer = [&](const QByteArray& value, const char* ending = ";") {
            return AnswerTo(question, letters + value + ending, AskedWords());
        };

        const Answer read = answer(f.whole);
        EXPECT_EQ(read.reply, letters + f.whole + ";");
        EXPECT_FALSE(read.unreadable);

        // The empty value, with or without the blank before it.
        if (f.empty) {
            for (const QByteArray& value : {QByteArray(f.empty), QByteArray()}) {
                const Answer empty = answer(value);
                EXPECT_EQ(empty.reply, letters + value + ";");
                EXPECT_FALSE(empty.unreadable);
            }
        }

        QList<QByteArray> misread = {f.garbled};
        if (f.cut)
            misread.append(f.cut);
        if (!f.empty)
            misread.append(QByteArray());
        if (f.longer)
            misread.append(f.longer);
        // A character lost to noise, wherever it stands.
        const QByteArray whole(f.whole);
        for (qsizetype at = 0; at < whole.size(); ++at)
            misread.append(QByteArray(whole).replace(at, 1, "#"));
        for (const QByteArray& value : misread) {
            const Answer a = answer(value);
            EXPECT_TRUE(a.reply.isEmpty()) << "read: " << value.toStdString();
            EXPECT_TRUE(a.unreadable) << value.toStdString();
        }

        const Answer unended = answer(f.whole, "");
        EXPECT_FALSE(unended.Came());
        EXPECT_TRUE(unended.otherInput);
    }
    // A word given a form must have its cases above: a new form is tried
    // the day it is written.
    for (const QByteArray& word : FormedWords())
        EXPECT_TRUE(covered.contains(word)) << word.toStdString() << " has a form but no cases here";
}

// Everything the simulated amplifier sends in answer to a question of the
// program's reads whole, in every state it can report: the form check
// discards no reply the amplifier sends.
TEST(ValueReads, EveryReplyOfTheSimulatedAmplifierReadsWhole)
{
    const std::function<void(ampsim::AmpState&)> states[] = {
        [](ampsim::AmpState&) {},
        [](ampsim::AmpState& s) {
            s.band = 11; s.antenna = 2; s.atuInline = 0; s.atuMode = 'B'; s.capacitor = 0xFF; s.inductor = 0x7F;
            s.fault = 0xA5; s.frequencyKHz = 50150; s.paVoltageMv = 999999; s.side = 'A'; s.paCurrentA = 999;
            s.mode = '1'; s.swr = 999; s.swrBypass = 0; s.temperatureC = 99; s.overdrive = 0xFF; s.power = 0;
            s.powerDissipated = 9999; s.powerForward = 1500; s.powerInput = 100; s.powerReflected = 0;
            s.serialNumber = 0; s.version = "99.99"; s.clockOffsetSecs = -3600 * 24 * 400;
        },
        [](ampsim::AmpState& s) {
            s.band = 0; s.fault = 0; s.frequencyKHz = 1830; s.paVoltageMv = 0; s.temperatureC = 0;
            s.serialNumber = 99999; s.clockOffsetSecs = 3600 * 24 * 366;
            s.settings["aeab"] = "01201201201"; s.settings["apab"] = "22222222222"; s.settings["hsab"] = "10101010101";
            s.settings["aa"] = "1"; s.settings["xk"] = "3"; s.settings["bt"] = "";
            s.settings["stsab"] = " 010 999 015 015 015 015 015 015 015 015 015"; s.settings["ip"] = " 10.0.0.1";
            s.settings["cp"] = " 21"; s.settings["pf1"] = "^on1,^bpt09,^fq"; s.settings["abab"] = " 01 31 08 08 08 08 08 08 08 08 08";
        },
    };
    const QList<QByteArray> questions = {
        "^an;", "^ai;", "^am;", "^ds;", "^bn;", "^cr;", "^fl;", "^fq;", "^lr;", "^os;", "^oc;", "^pc;",
        "^vmh;", "^pwd;", "^pwf;", "^pwi;", "^pwr;", "^on;", "^si;", "^sw;", "^sb;", "^tm;", "^tp;",
        "^I;", "^rv;", "^sn;", "^cc;", "^er0000000A02F4;", "^aeab;", "^apab;", "^hsab;", "^aa;", "^xk;",
        "^bt;", "^stsab;", "^staab;", "^stbab;", "^stnab;", "^ip;", "^cp;", "^nm;", "^gw;", "^ma;", "^dh;",
        "^wl;", "^pf1;", "^pf2;", "^abab;",
    };
    for (const auto& state : states) {
        ampsim::ProtocolEngine engine;
        state(engine.state());
        AskedWords asked;
        for (const QByteArray& question : questions) {
            asked.Note(question);
            const QList<QByteArray> replies = engine.feed(ampsim::Channel::Pty, question, 0);
            ASSERT_EQ(replies.size(), 1) << question.toStdString();
            const Answer a = AnswerTo(question, replies[0], asked);
            EXPECT_EQ(a.reply, replies[0]) << question.toStdString();
            EXPECT_FALSE(a.unreadable) << replies[0].toStdString();
        }
    }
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
