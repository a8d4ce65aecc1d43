// The RTF reader's code pages, symbol fonts, raised and lowered text,
// paragraph indents and spacing, and a large document read whole.

#include "platform/RtfReader.h"
#include "support/RtfSamples.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <gtest/gtest.h>

using platform::ReadRtf;

namespace {

QString BlockText(const QTextDocument& doc)
{
    QStringList blocks;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        blocks << b.text();
    return blocks.join(QLatin1Char('\n'));
}

QString TextOf(const QByteArray& rtf)
{
    QTextDocument doc;
    EXPECT_TRUE(ReadRtf(rtf, doc)) << rtf.constData();
    return BlockText(doc);
}

QTextCharFormat FormatAt(QTextDocument& doc, const QString& needle)
{
    const int at = static_cast<int>(doc.toPlainText().indexOf(needle));
    EXPECT_GE(at, 0) << needle.toStdString();
    QTextCursor cursor(&doc);
    cursor.setPosition(at + 1);
    return cursor.charFormat();
}

TEST(RtfReaderFormats, CodePagesOfTheDocumentAndOfItsFonts)
{
    struct Case {
        const char* rtf;
        QString text;
    };
    const Case cases[] = {
        {R"({\rtf1\mac caf\'8e \'a5})", QStringLiteral("caf\u00e9 \u2022")},
        {R"({\rtf1\pc caf\'82 \'e1 \'b3})", QStringLiteral("caf\u00e9 \u00df \u2502")},
        {R"({\rtf1\pca caf\'82 \'d5})", QStringLiteral("caf\u00e9 \u0131")},
        {R"({\rtf1\ansi caf\'e9 \'80})", QStringLiteral("caf\u00e9 \u20ac")},
        {R"({\rtf1\ansi\ansicpg1251 \'c0\'e1})", QStringLiteral("\u0410\u0431")},
        // a font's character set and code page win over the document's
        {R"({\rtf1\ansi{\fonttbl{\f0 Arial;}{\f1\fcharset204 Cyr;}{\f2\cpg1253 Gr;}}\'c0{\f1\'c0}{\f2\'c1})",
         QStringLiteral("\u00c0\u0410\u0391")},
        // UTF-8: a character written as several escapes stays whole, and a
        // broken sequence takes nothing of the text after it
        {R"({\rtf1\ansicpg65001 \'e2\'82\'ac x})", QStringLiteral("\u20ac x")},
        {R"({\rtf1\ansicpg65001 a\'e2\'82bc d\'c3\'a9})", QStringLiteral("a\ufffd\ufffdbc d\u00e9")},
        {R"({\rtf1\ansicpg65001 a\'e2;b\'ff\'fe{\b c}\'c3})", QStringLiteral("a\ufffd;b\ufffd\ufffdc\ufffd")},
        // a code page nobody knows falls back to the default one
        {R"({\rtf1\ansicpg99999 caf\'e9})", QStringLiteral("caf\u00e9")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TextOf(c.rtf), c.text) << c.rtf;
}

TEST(RtfReaderFormats, SymbolFontsShowTheirOwnCharacters)
{
    const QByteArray table = R"({\fonttbl{\f0\fswiss Arial;}{\f1\fnil\fcharset2 Symbol;}{\f2\fnil Symbol;}})";
    struct Case {
        QByteArray body;
        QString text;
    };
    const Case cases[] = {
        {R"(a{\f1 a\'b1p}b)", QStringLiteral("a\u03b1\u00b1\u03c0b")},
        {R"({\f2 W\'a3\'ae})", QStringLiteral("\u03a9\u2264\u2192")},       // named Symbol, no charset
        {R"({\f1\u61617\'20})", QStringLiteral("\u00b1")},                 // private-use form, fallback skipped
        {R"({\f0 a\'b1})", QStringLiteral("a\u00b1")},                     // a text font is not remapped
    };
    for (const Case& c : cases)
        EXPECT_EQ(TextOf("{\\rtf1" + table + c.body + "}"), c.text) << c.body.constData();

    // The default font applies to text that names none, and \plain returns to it.
    EXPECT_EQ(TextOf("{\\rtf1\\deff1" + table + "a{\\f0 a}{\\f0\\plain a}}"), QStringLiteral("\u03b1a\u03b1"));
}

TEST(RtfReaderFormats, SuperscriptAndSubscript)
{
    QTextDocument doc;
    ASSERT_TRUE(ReadRtf(R"({\rtf1 E=mc{\super two} H{\sub sub}O \super up\nosupersub  flat \up6 raised\up0  level \dn4 low})",
                        doc));
    EXPECT_EQ(FormatAt(doc, "two").verticalAlignment(), QTextCharFormat::AlignSuperScript);
    EXPECT_EQ(FormatAt(doc, "sub").verticalAlignment(), QTextCharFormat::AlignSubScript);
    EXPECT_EQ(FormatAt(doc, "O ").verticalAlignment(), QTextCharFormat::AlignNormal);
    EXPECT_EQ(FormatAt(doc, "up").verticalAlignment(), QTextCharFormat::AlignSuperScript);
    EXPECT_EQ(FormatAt(doc, "flat").verticalAlignment(), QTextCharFormat::AlignNormal);
    EXPECT_EQ(FormatAt(doc, "raised").verticalAlignment(), QTextCharFormat::AlignSuperScript);
    EXPECT_EQ(FormatAt(doc, "level").verticalAlignment(), QTextCharFormat::AlignNormal);
    EXPECT_EQ(FormatAt(doc, "low").verticalAlignment(), QTextCharFormat::AlignSubScript);
}

TEST(RtfReaderFormats, ParagraphIndentsAndSpacing)
{
    QTextDocument doc;
    // Twips: 1440 to the inch, shown at 96 pixels to the inch (15 twips a pixel).
    ASSERT_TRUE(ReadRtf(R"({\rtf1\pard\li720\ri360\fi-360\sb240\sa120 Hanging\par)"
                        R"(\pard Plain\par)"
                        R"(\pard\sl360\slmult1 Wide\par)"
                        R"(\pard\sl-300 Exact\par)"
                        R"({\li1440 Grouped}\par)"
                        R"(\pard\li99999999 Clamped})",
                        doc));
    ASSERT_EQ(doc.blockCount(), 6);
    QTextBlock b = doc.begin();
    QTextBlockFormat f = b.blockFormat();
    EXPECT_DOUBLE_EQ(f.leftMargin(), 48);
    EXPECT_DOUBLE_EQ(f.rightMargin(), 24);
    EXPECT_DOUBLE_EQ(f.textIndent(), -24);
    EXPECT_DOUBLE_EQ(f.topMargin(), 16);
    EXPECT_DOUBLE_EQ(f.bottomMargin(), 8);

    f = (b = b.next()).blockFormat();
    EXPECT_DOUBLE_EQ(f.leftMargin(), 0);
    EXPECT_DOUBLE_EQ(f.textIndent(), 0);
    EXPECT_DOUBLE_EQ(f.bottomMargin(), 0);

    f = (b = b.next()).blockFormat();
    EXPECT_EQ(f.lineHeightType(), QTextBlockFormat::ProportionalHeight);
    EXPECT_DOUBLE_EQ(f.lineHeight(), 150);

    f = (b = b.next()).blockFormat();
    EXPECT_EQ(f.lineHeightType(), QTextBlockFormat::FixedHeight);
    EXPECT_DOUBLE_EQ(f.lineHeight(), 20);

    // The group's indent holds for the paragraph its text was written in.
    f = (b = b.next()).blockFormat();
    EXPECT_EQ(b.text(), QStringLiteral("Grouped"));
    EXPECT_DOUBLE_EQ(f.leftMargin(), 96);

    f = (b = b.next()).blockFormat();
    EXPECT_LE(f.leftMargin(), 31680 / 15.0);
}

// A large document with a formatting change every few characters is read
// whole (the time it takes is the benchmark's business).
TEST(RtfReaderFormats, LargeDocumentKeepsEveryCharacter)
{
    const testsupport::RtfSample sample = testsupport::FormattedRtf(200);
    ASSERT_GE(sample.rtf.size(), 200 * 1024);
    QTextDocument doc;
    ASSERT_TRUE(ReadRtf(sample.rtf, doc));
    EXPECT_EQ(BlockText(doc), sample.text);
    EXPECT_EQ(doc.blockCount(), sample.text.count(QLatin1Char('\n')) + 1);
    EXPECT_EQ(FormatAt(doc, "bold").fontWeight(), QFont::Bold);
    EXPECT_EQ(FormatAt(doc, "2y").verticalAlignment(), QTextCharFormat::AlignSuperScript);
    EXPECT_FALSE(doc.isUndoAvailable()) << "the load leaves no undo history";
}

} // namespace
