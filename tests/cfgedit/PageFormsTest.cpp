// Reply reading, edits and checks of the retune, mode-switch, keying,
// banner and network settings.

#include "cfgedit/PageForms.h"

#include <gtest/gtest.h>

using namespace cfgedit;
using State = platform::CheckBox::State;

// The reply counts only as a whole: the five characters of ^HSAB, eleven flags of 0 or 1 and the
// closing semicolon, 17 characters in all. One flag too few or too many, or another character
// among them, gives nullopt and not a partial string, so a caller can tell "no reading" from "all
// bands off".
TEST(RetuneForms, RepliesGiveFlagsOnlyWhenElevenArePresent)
{
    struct Case {
        const char* reply;
        std::optional<QString> flags;
    } cases[] = {
        {"^HSAB00000000000;", QStringLiteral("00000000000")},
        {"^HSAB11111111111;", QStringLiteral("11111111111")},
        {"^HSAB10000000001;", QStringLiteral("10000000001")},
        {"^HSAB0101010101;", std::nullopt},     // one flag short (16 characters)
        {"^HSAB011111111111;", std::nullopt},   // twelve
        {"^HSAB0111111111x;", std::nullopt},    // not a flag
        {"^HSAB;", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RetuneFlagsFromReply(QString::fromLatin1(c.reply)), c.flags) << c.reply;
}

// The state is worked out from the eleven flags: all 0 is unchecked, all 1 is checked and a mix is
// indeterminate. A band edit therefore changes the flag string first, and the box's state is
// derived from the result.
TEST(RetuneForms, AllBoxFollowsTheBands)
{
    EXPECT_EQ(RetuneAllState(QStringLiteral("00000000000")), State::Unchecked);
    EXPECT_EQ(RetuneAllState(QStringLiteral("11111111111")), State::Checked);
    EXPECT_EQ(RetuneAllState(QStringLiteral("10000000001")), State::Indeterminate);

    // Checking the last unchecked band makes "All" checked; unchecking the
    // only checked band makes it unchecked.
    const QString full = RetuneWithBand(QStringLiteral("11111011111"), 5, true);
    // Bands are counted from 0 at the left: index 5 is the single 0 in 11111011111, so setting it
    // gives eleven ones.
    EXPECT_EQ(full, QStringLiteral("11111111111"));
    EXPECT_EQ(RetuneAllState(full), State::Checked);
    const QString none = RetuneWithBand(QStringLiteral("00000000010"), 9, false);
    EXPECT_EQ(none, QStringLiteral("00000000000"));
    EXPECT_EQ(RetuneAllState(none), State::Unchecked);

    // A band click changes that band only; a value never read is filled out.
    EXPECT_EQ(RetuneWithBand(QStringLiteral("00000000000"), 0, true), QStringLiteral("10000000000"));
    // A null string has no character at index 10. It is filled out with zeros, so the result has
    // all eleven flags and the first ten bands read as off.
    EXPECT_EQ(RetuneWithBand(QString(), 10, true), QStringLiteral("00000000001"));
    EXPECT_EQ(RetuneAll(true), QStringLiteral("11111111111"));
    EXPECT_EQ(RetuneAll(false), QStringLiteral("00000000000"));
}

// The digit is handed on as text, just as the reply gives it, and a separate step turns it into
// the index of the choice.
TEST(DigitForms, ModeSwitchAndKeyingReplies)
{
    EXPECT_EQ(DigitSettingFromReply(QStringLiteral("^AA0;")), QStringLiteral("0"));
    EXPECT_EQ(DigitSettingFromReply(QStringLiteral("^XK1;")), QStringLiteral("1"));
    EXPECT_EQ(DigitSettingFromReply(QStringLiteral("^AA2;")), QStringLiteral("2"));
    EXPECT_EQ(ChoiceForDigit(QStringLiteral("0")), 0);
    EXPECT_EQ(ChoiceForDigit(QStringLiteral("1")), 1);
    // Digits 1 and 2 both give choice 1, so the digit cannot be worked back from the choice. Code
    // that must know which of the two the amplifier reported has to keep the text from
    // DigitSettingFromReply.
    EXPECT_EQ(ChoiceForDigit(QStringLiteral("2")), 1);   // "Per-band per-antenna"
}

TEST(BannerForms, RepliesSplitAtLineFeeds)
{
    struct Case {
        const char* reply;
        const char* line1;
        const char* line2;
        // The set form separates the lines with two characters, a backslash and the letter n,
        // whereas the reply carries a real line feed. The pair is written even when the second
        // line is empty, so ONE LINE goes out with it at the end.
        const char* setForm;
    } cases[] = {
        {"^BTVLA2200\nREADY;", "VLA2200", "READY", "VLA2200\\nREADY"},
        {"^BTONE LINE;", "ONE LINE", "", "ONE LINE\\n"},
        {"^BT\n;", "", "", "\\n"},
        {"^BTa\nb\nc;", "a", "b", "a\\nb"},
        {"^BT  hi \n lo  ;", "  hi ", " lo  ", "  hi \\n lo  "},
        {"^BT;", "", "", "\\n"},
    };
    for (const Case& c : cases) {
        // With a, b and c split by line feeds, the first two pieces are kept and c is dropped.
        // Blanks at the ends of a line belong to the text and are not trimmed.
        const BannerLines lines = BannerFromReply(QString::fromLatin1(c.reply));
        EXPECT_EQ(lines.line1, QString::fromLatin1(c.line1)) << c.reply;
        EXPECT_EQ(lines.line2, QString::fromLatin1(c.line2)) << c.reply;
        // Built from the two parsed lines and not from the reply, so this also checks that text
        // read from the amplifier can be written back with its blanks intact.
        EXPECT_EQ(BannerSetForm(lines.line1, lines.line2), QString::fromLatin1(c.setForm)) << c.reply;
    }
}

// A backslash followed by n would be taken for the line separator, and a semicolon would end the
// command early, so neither can be sent as text. A backslash before another letter, such as b, is
// accepted.
TEST(BannerForms, LinesRefuseOnlyWhatTheSetCommandCannotCarryAsTyped)
{
    const struct {
        QString text;
        const char* refusal; // a piece of the message; empty: accepted
        // Signs found here widen what a line may contain. With 73 °CQRV held, ° passes but ü is
        // still refused, and a semicolon stays refused as well.
        QString held = {};   // what the amplifier's banner holds
    } cases[] = {
        {QStringLiteral("VLA2200 READY"), ""},
        {QString(), ""},
        {QStringLiteral("73 ^_^"), ""},
        {QStringLiteral("  a\\b ~{}|  "), ""},
        {QStringLiteral("a;^on0"), "\";\""},
        {QStringLiteral("1\\north"), "backslash followed by \"n\""},
        {QStringLiteral("a\nb"), "line break"},
        {QStringLiteral("a\tb"), "control character"},
        {QStringLiteral("Gr\u00fc\u00dfe"), "\"\u00fc\" (U+00FC) cannot be shown"},
        {QStringLiteral("ok \U0001F600"), "\"\U0001F600\" (U+1F600) cannot be shown"},
        // Composed first: the Greek question mark goes as ";", and an accent
        // is named with the letter it stands on.
        {QStringLiteral("a\u037e^on0"), "\";\""},
        {QStringLiteral("ax\u0301"), "\"x\u0301\" (U+0078 U+0301) cannot be shown"},
        // A sign the amplifier holds is one its display shows; another is not.
        {QStringLiteral("73 \u00b0C DX"), "", QStringLiteral("73 \u00b0CQRV")},
        {QStringLiteral("73 \u00b0C \u00fc"), "\"\u00fc\" (U+00FC) cannot be shown", QStringLiteral("73 \u00b0CQRV")},
        {QStringLiteral("73 \u00b0C;"), "\";\"", QStringLiteral("73 \u00b0CQRV")},
        // The refusal says what the display holds as it is: its own signs.
        {QStringLiteral("73 \u20ac"), "the signs its banner holds now (\"\u00b0\")", QStringLiteral("73 \u00b0CQRV")},
        {QStringLiteral("\u00e9"), "\"\u00b0\", \"\u00e4\"", QStringLiteral("\u00b0\u00e4\u00b0")},
    };
    for (const auto& c : cases) {
        // The refusal names a held sign once, however often the banner has it: with °ä° held, the
        // message for é lists ° and then ä.
        const QString refusal = BannerLineRefusal(c.text, c.held);
        // An empty expectation needs its own test for equality: every string contains the empty
        // string, so the other branch would pass on an unwanted refusal.
        if (*c.refusal == 0)
            EXPECT_EQ(refusal, QString()) << c.text.toStdString();
        else
            EXPECT_TRUE(refusal.contains(QString::fromUtf8(c.refusal))) << c.text.toStdString() << ": "
                                                                         << refusal.toStdString();
    }
}

TEST(NetworkForms, RepliesGiveTheirValues)
{
    // The blank after the three-character header is optional and is not part of the value. A
    // header with one blank and a header with nothing after it therefore both give an empty
    // string.
    EXPECT_EQ(NetValueFromReply(QStringLiteral("^IP 192.0.2.10;")), QStringLiteral("192.0.2.10"));
    EXPECT_EQ(NetValueFromReply(QStringLiteral("^IP192.0.2.10;")), QStringLiteral("192.0.2.10"));
    EXPECT_EQ(NetValueFromReply(QStringLiteral("^CP 65000;")), QStringLiteral("65000"));
    EXPECT_EQ(NetValueFromReply(QStringLiteral("^CP 80;")), QStringLiteral("80"));
    EXPECT_EQ(NetValueFromReply(QStringLiteral("^NM ;")), QString());
    EXPECT_EQ(NetValueFromReply(QStringLiteral("^GW;")), QString());
    EXPECT_EQ(MacFromReply(QStringLiteral("^MA00:1E:C0:12:34:56;")), QStringLiteral("00:1E:C0:12:34:56"));
    EXPECT_EQ(FlagDigitFromReply(QStringLiteral("^DH1;")), 1);
    // The digit is returned as it stands, not reduced to 0 or 1.
    EXPECT_EQ(FlagDigitFromReply(QStringLiteral("^DH7;")), 7);
    // Something other than a digit, or a reply that ends after the header, gives 0. The result
    // alone cannot tell an unreadable flag from one that is off.
    EXPECT_EQ(FlagDigitFromReply(QStringLiteral("^WLx;")), 0);
    EXPECT_EQ(FlagDigitFromReply(QStringLiteral("^WL")), 0);
    // An edit stands for its plain form; what is not valid stays as typed
    // for the checks to refuse.
    const struct {
        NetField field;
        const char* typed;
        // Leading zeros are dropped and the groups read as decimal: 001.020 becomes 1.20, where an
        // octal reading of 020 would give 16.
        const char* value;
    } edits[] = {
        {NetField::Address, " 192.0.2.10 ", "192.0.2.10"},
        {NetField::Address, "192.168.001.020", "192.168.1.20"},
        {NetField::Gateway, "010.000.000.001", "10.0.0.1"},
        {NetField::Mask, "255.255.255.000", "255.255.255.0"},
        {NetField::Port, "0080", "80"},
        {NetField::Port, " 1500 ", "1500"},
        {NetField::Address, "192.168.1", "192.168.1"},
        {NetField::Port, "0", "0"},
    };
    for (const auto& e : edits)
        EXPECT_EQ(NetPending(e.field, QString::fromLatin1(e.typed)), QString::fromLatin1(e.value)) << e.typed;
}

TEST(NetworkForms, AddressAndPortChecks)
{
    struct Case {
        const char* text;
        bool valid;
    } addresses[] = {
        {"192.0.2.10", true},    {"255.0.255.0", true},  {"0.0.0.0", true},
        {"255.255.255.255", true}, {"192.000.002.001", true}, {" 192. 0.2.3 ", true},
        {"192.0.2", false},      {"192.0.2.10.5", false},   {"192.0..10", false},
        {"192.0.2.256", false}, {"", false},           {"1a.2.3.4", false},
        {"1.2.3.-4", false},     {"1.2.3.4e1", false},
    };
    for (const Case& c : addresses) {
        EXPECT_EQ(IsValidAddress(QString::fromLatin1(c.text)), c.valid) << c.text;
        EXPECT_EQ(IsValidNetText(NetField::Address, QString::fromLatin1(c.text)), c.valid) << c.text;
    }
    // The mask and the gateway may be none, as an amplifier without a
    // router reports them; its own address may not.
    for (const char* none : {"", " "}) {
        EXPECT_TRUE(IsValidNetText(NetField::Gateway, QString::fromLatin1(none)));
        EXPECT_TRUE(IsValidNetText(NetField::Mask, QString::fromLatin1(none)));
        EXPECT_FALSE(IsValidNetText(NetField::Address, QString::fromLatin1(none)));
        EXPECT_EQ(NetPending(NetField::Gateway, QString::fromLatin1(none)), QString());
    }
    for (const Case& c : addresses) {
        // The table marks the empty text as not valid, which holds for the address but not for the
        // gateway, so that entry is skipped here; the loop above covers it.
        if (*c.text) {
            EXPECT_EQ(IsValidNetText(NetField::Gateway, QString::fromLatin1(c.text)), c.valid) << c.text;
        }
    }
    // Ports run from 1 to 65535 and are written in digits alone. Blanks around the number and a
    // leading zero pass, but a sign, an exponent, a decimal point or a blank between digits does
    // not.
    const Case ports[] = {
        {"1", true}, {"65535", true}, {"1500", true}, {" 1500 ", true}, {"01500", true},
        {"0", false}, {"65536", false}, {"", false}, {"15.0", false}, {"1e3", false}, {"+80", false},
        {"15 00", false}, {"999999", false},
    };
    for (const Case& c : ports)
        EXPECT_EQ(IsValidNetText(NetField::Port, QString::fromLatin1(c.text)), c.valid) << c.text;
}

TEST(NetworkForms, KeyFilter)
{
    const NetField addressFields[] = {NetField::Address, NetField::Mask, NetField::Gateway};
    // The signs / and : stand directly before 0 and after 9 in ASCII, and @, [, ` and { stand next
    // to the two letter ranges. They catch a range comparison that is off by one.
    for (const char* key : {"a", "A", ",", "z", "!", "~", "/", ":", "@", "[", "`", "{"}) {
        for (const NetField f : addressFields)
            EXPECT_TRUE(NetKeyRefused(f, QString::fromLatin1(key))) << key;
        EXPECT_TRUE(NetKeyRefused(NetField::Port, QString::fromLatin1(key))) << key;
    }
    for (const NetField f : addressFields) {
        EXPECT_FALSE(NetKeyRefused(f, QStringLiteral("."))) << int(f);
        EXPECT_FALSE(NetKeyRefused(f, QStringLiteral(" ")));
        EXPECT_FALSE(NetKeyRefused(f, QStringLiteral("7")));
    }
    // The dot is what sets the port's filter apart: it separates the groups of an address but has
    // no place in a port. Blanks pass in both, as the validity checks accept them at the ends.
    EXPECT_TRUE(NetKeyRefused(NetField::Port, QStringLiteral(".")));
    EXPECT_FALSE(NetKeyRefused(NetField::Port, QStringLiteral(" ")));
    EXPECT_FALSE(NetKeyRefused(NetField::Port, QStringLiteral("0")));
    // Backspace, Tab, Return, Delete and the arrows work as usual.
    for (const int code : {8, 9, 13, 127, 28, 29, 30, 31})
        EXPECT_FALSE(NetKeyRefused(NetField::Address, QString(QChar(code)))) << code;
}

TEST(NetworkForms, WarningsAndMessagesNameTheField)
{
    EXPECT_EQ(NetWarningText(NetField::Address), QStringLiteral("Invalid IP!"));
    EXPECT_EQ(NetWarningText(NetField::Port), QStringLiteral("Invalid Port!"));
    EXPECT_EQ(NetWarningText(NetField::Mask), QStringLiteral("Invalid Mask!"));
    EXPECT_EQ(NetWarningText(NetField::Gateway), QStringLiteral("Invalid Gateway!"));
    // Just the field's name is looked for, so the rest of the message can be reworded without
    // breaking this test.
    EXPECT_TRUE(NetInvalidMessage(NetField::Mask).contains(QStringLiteral("Subnet Mask")));
    EXPECT_TRUE(NetInvalidMessage(NetField::Port).contains(QStringLiteral("Port")));
}
