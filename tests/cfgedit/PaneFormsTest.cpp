// The function keys' separator conversion and the per-bin values.

#include "cfgedit/PaneForms.h"

#include <gtest/gtest.h>

using namespace cfgedit;

// Typed into a key that held nothing: what the user typed in the
// amplifier's form.
TEST(PFForms, UserTextToAmplifierForm)
{
    struct Case {
        const char* text;
        const char* value;
    } cases[] = {
        {"a;b", "a,b"},
        {"a;", "a"},
        {"a;;", "a,"},
        {";", ""},
        {"a; ", "a, "},
        {"", ""},
        {"^on1;^fq;", "^on1,^fq"},
        {"a,b;", "a,b"},
        // Line breaks separate commands and never reach the amplifier.
        {"a\nb", "a,b"},
        {"a;\nb;\n", "a,b"},
        {"a\r\n\r\nb", "a,b"},
        {"\na", "a"},
        {"a\n", "a"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PFEdited({}, {}, {0}, QString::fromLatin1(c.text)), QString::fromLatin1(c.value)) << c.text;
}

TEST(PFForms, AmplifierFormToUserText)
{
    EXPECT_EQ(PFToUserText(QStringLiteral("^on1,^fq")), QStringLiteral("^on1;^fq"));
    EXPECT_EQ(PFToUserText(QStringLiteral("a,")), QStringLiteral("a;"));
    EXPECT_EQ(PFValueFromReply(QStringLiteral("^PF1^ON1,^FQ;")), QStringLiteral("^ON1,^FQ"));
    EXPECT_EQ(PFValueFromReply(QStringLiteral("^PF2;")), QString());
}

// An edit keeps the held bytes of what the user left as shown: the
// shown text's longest shared start and end map back to the held bytes,
// whatever the area made of them; only what lies between is read as typed.
TEST(PFForms, AnEditKeepsTheHeldBytesOfWhatTheUserLeftAsShown)
{
    struct Case {
        const char* held;
        const char* shown;  // what the area shows of it
        const char* text;   // the area after the edit
        const char* value;
    } cases[] = {
        {"^an1\n^ai2\r^bn05", "^an1\n^ai2\n^bn05", "^an1\n^ai2\n^bn05", "^an1\n^ai2\r^bn05"},
        {"^an1\n^ai2\r^bn05", "^an1\n^ai2\n^bn05", "^an1\n^ai2\n^bn05;^on1", "^an1\n^ai2\r^bn05,^on1"},
        {"^an1\n^ai2\r^bn05", "^an1\n^ai2\n^bn05", "^an1\n^ai3\n^bn05", "^an1\n^ai3\r^bn05"},
        {"^an1\r\n^ai2", "^an1\n^ai2", "^an2\n^ai2", "^an2\r\n^ai2"},
        {"^an1\r\n^ai2", "^an1\n^ai2", "^an1\n^ai2\n", "^an1\r\n^ai2"},
        {"^an1\xa0,^fq", "^an1 ;^fq", "^an1 ;^fq;^on0", "^an1\xa0,^fq,^on0"},
        // Emptied after the first command: its separator goes with it.
        {"^an1,^fq", "^an1;^fq", "^an1;", "^an1"},
        {"^on0,^fq", "^on0;^fq", "^ON0;^FQ;", "^ON0,^FQ"},
    };
    for (const Case& c : cases) {
        const QString held = QString::fromLatin1(c.held);
        const QString shown = QString::fromLatin1(c.shown);
        const auto at = PFShownPositions(held, shown);
        ASSERT_TRUE(at) << c.held;
        EXPECT_EQ(PFEdited(held, shown, *at, QString::fromLatin1(c.text)), QString::fromLatin1(c.value))
            << c.held << " -> " << c.text;
    }
    // Text the area cut at its limit is no picture of the key.
    EXPECT_FALSE(PFShownPositions(QString(130, QLatin1Char('x')), QString(127, QLatin1Char('x'))));
}

TEST(PerBinForms, RepliesNeedElevenTwoDigitValues)
{
    const auto good = PerBinFromReply(QStringLiteral("^ABAB 08 08 08 12 08 08 08 08 08 08 04;"));
    ASSERT_TRUE(good.has_value());
    EXPECT_EQ((*good)[3], QStringLiteral("12"));
    EXPECT_EQ((*good)[10], QStringLiteral("04"));

    for (const char* bad : {
             "^ABAB 08 08 08 12 08 08 08 08 08 08;",      // ten values
             "^ABAB 08 08 08 12 08 08 08 08 08 08 04 01;", // twelve
             "^ABAB 08 08 08 12 08 08 08 08 08 08 4;",    // one digit
             "^ABAB 08 08 08 12 08 08 08 08 08 08 0x;",
             "^ABAB08 08 08 12 08 08 08 08 08 08 04;",    // no blank after the header
             "^ABAB 08 08 08 12 08 08 08 08 08 08 04",    // unterminated
             "^ABAB;",
         })
        EXPECT_FALSE(PerBinFromReply(QString::fromLatin1(bad)).has_value()) << bad;
}

TEST(PerBinForms, WriteValuesHaveTwoDigitsAndABlankEach)
{
    PerBinValues v = {"08", "08", "08", "12", "08", "08", "08", "08", "08", "08", "04"};
    EXPECT_EQ(PerBinWriteValues(v), QStringLiteral("08 08 08 12 08 08 08 08 08 08 04 "));
    v[0] = QStringLiteral("5");
    v[1] = QString();
    EXPECT_EQ(PerBinWriteValues(v).left(6), QStringLiteral("05 00 "));
}

TEST(PerBinForms, RangeOneToThirtyOne)
{
    for (const char* ok : {"1", "01", "5", "05", "31"})
        EXPECT_TRUE(PerBinValueInRange(QString::fromLatin1(ok))) << ok;
    for (const char* bad : {"", "0", "00", "32", "99", " 5", "-1", "5a"})
        EXPECT_FALSE(PerBinValueInRange(QString::fromLatin1(bad))) << bad;
    EXPECT_TRUE(PerBinRangeMessage(3).contains(QStringLiteral("40 m")));
    EXPECT_TRUE(PerBinRangeMessage(3).contains(QStringLiteral("1 to 31")));
}
