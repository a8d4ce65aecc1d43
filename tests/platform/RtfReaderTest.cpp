/*
 * Feeds short RTF strings and one real licence document to ReadRtf and checks what arrives in a
 * QTextDocument. Two helpers read the result back: one joins the text of the blocks, the other
 * looks up the character format at a given word. The tests go from plain text through character
 * and paragraph formats to refused, truncated and very deeply nested input. ReadRtf reports
 * success by its return value, and on success its text replaces what the document held before.
 */
#include "platform/RtfReader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <gtest/gtest.h>

using platform::ReadRtf;

namespace {

// Reads the RTF into a fresh document and gives its text with one newline between blocks, so an
// expected "One\n\nThree" means an empty paragraph in the middle.
QString plainText(const QByteArray& rtf)
{
    QTextDocument doc;
    // EXPECT, not ASSERT: a fatal assertion returns without a value, which does not compile in a
    // function that returns a string.
    EXPECT_TRUE(ReadRtf(rtf, doc)) << rtf.constData();
    // Block by block: toPlainText() would turn no-break spaces and line
    // separators into ordinary ones.
    QStringList blocks;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        blocks << b.text();
    return blocks.join(QLatin1Char('\n'));
}

// The character format in force at the first character of `needle`.
QTextCharFormat formatAt(const QTextDocument& doc, const QString& needle)
{
    // Only the first occurrence counts, so the needle must not appear earlier inside another word.
    // The index also serves as a cursor position because toPlainText() gives one character for
    // each block break.
    const int at = static_cast<int>(doc.toPlainText().indexOf(needle));
    EXPECT_GE(at, 0) << needle.toStdString();
    // QTextCursor takes a non-const document; the cursor only reads here, so the cast changes
    // nothing.
    QTextCursor cursor(const_cast<QTextDocument*>(&doc));
    cursor.setPosition(at + 1); // the format of the character before the cursor
    return cursor.charFormat();
}

} // namespace

TEST(RtfReader, TextOfFragments)
{
    struct Case {
        const char* rtf;
        QString text;
    };
    const Case cases[] = {
        {R"({\rtf1 Hello world})", QStringLiteral("Hello world")},
        // paragraphs; a closing \par opens no empty paragraph
        {R"({\rtf1 One\par Two\par})", QStringLiteral("One\nTwo")},
        {R"({\rtf1 One\par\par Three})", QStringLiteral("One\n\nThree")},
        // backslash-newline is a paragraph too; raw line ends are not text
        {"{\\rtf1 One\\\nTwo\r\nstill two}", QStringLiteral("One\nTwostill two")},
        // the blank after a control word delimits it and is not text
        {R"({\rtf1\b bold\b0  plain})", QStringLiteral("bold plain")},
        // escaped characters
        {R"({\rtf1 a\{b\}c\\d})", QStringLiteral("a{b}c\\d")},
        {R"({\rtf1\ansi\ansicpg1252 caf\'e9 \'93q\'94 \'80})", QStringLiteral("caf\u00e9 \u201cq\u201d \u20ac")},
        {R"({\rtf1 \u8364?5 and \uc2\u946 xxb \u-3913?})", QStringLiteral("\u20ac5 and \u03b2b \uf0b7")},
        {R"({\rtf1 a\~b\_c\tab d\line e})", QStringLiteral("a\u00a0b\u2011c\td\u2028e")},
        {R"({\rtf1 \ldblquote x\rdblquote\emdash y})", QStringLiteral("\u201cx\u201d\u2014y")},
        // destinations that hold no body text are skipped
        {R"({\rtf1{\fonttbl{\f0\fswiss Arial;}}{\colortbl;\red255\green0\blue0;}{\info{\title T}}Body})",
         QStringLiteral("Body")},
        {R"({\rtf1{\*\generator Writer 1.0;}{\*\unknownthing {nested} text}Kept})", QStringLiteral("Kept")},
        {R"({\rtf1 {\field{\*\fldinst HYPERLINK "x"}{\fldrslt shown}}})", QStringLiteral("shown")},
        // unknown control words are ignored, their text kept
        {R"({\rtf1\frobnicate42 text\sa120  more})", QStringLiteral("text more")},
        // binary data is skipped by its count, even when it holds braces
        {"{\\rtf1 a{\\*\\blob\\bin3 }{\\}b}", QStringLiteral("ab")},
        // malformed: stray and missing braces, truncated escapes, huge numbers
        {R"({\rtf1 a}}} b)", QStringLiteral("a b")},
        {R"({\rtf1 {\b open)", QStringLiteral("open")},
        {R"({\rtf1 x\'4)", QStringLiteral("x")},
        {R"({\rtf1 x\'zzy})", QStringLiteral("xzzy")},
        {R"({\rtf1 x\)", QStringLiteral("x")},
        {R"({\rtf1\fs99999999999999 big\u99999999 \bin99999999)", QStringLiteral("big")},
        {R"({\rtf1\aVeryLongControlWordThatGoesOnAndOnAndOnForeverAndEver1 z})", QStringLiteral("z")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(plainText(c.rtf), c.text) << c.rtf;
    }
}

TEST(RtfReader, CharacterFormatsFollowGroupsAndResets)
{
    QTextDocument doc;
    // \fs counts half points: \fs20 is 10 points and \fs32 is 16. The empty entry before the first
    // semicolon is colour 0, so red is 1 and blue is 2, while \cf9 lies past the table and gives
    // the automatic colour. "after" is not bold although no \b0 precedes it, because the closing
    // brace restores the outer format.
    ASSERT_TRUE(ReadRtf(R"({\rtf1{\colortbl;\red255\green0\blue0;\red0\green0\blue255;})"
                        R"(\fs20 plain {\b bold {\i both} \ul under\ulnone }after )"
                        R"(\cf1\fs32 red \cf2 blue \cf9 autocolor \plain reset \strike gone})",
                        doc));

    struct Expect {
        QString word;
        bool bold, italic, underline;
        double points; // 0: the document's default size
        QColor color;  // invalid: automatic
    };
    const Expect expects[] = {
        {QStringLiteral("plain"), false, false, false, 10, {}},
        {QStringLiteral("bold"), true, false, false, 10, {}},
        {QStringLiteral("both"), true, true, false, 10, {}},
        {QStringLiteral("under"), true, false, true, 10, {}},
        {QStringLiteral("after"), false, false, false, 10, {}},
        {QStringLiteral("red"), false, false, false, 16, QColor(255, 0, 0)},
        {QStringLiteral("blue"), false, false, false, 16, QColor(0, 0, 255)},
        {QStringLiteral("autocolor"), false, false, false, 16, {}},
        {QStringLiteral("reset"), false, false, false, 0, {}},
    };
    for (const auto& e : expects) {
        const QTextCharFormat f = formatAt(doc, e.word);
        SCOPED_TRACE(e.word.toStdString());
        EXPECT_EQ(f.fontWeight() == QFont::Bold, e.bold);
        EXPECT_EQ(f.fontItalic(), e.italic);
        EXPECT_EQ(f.fontUnderline(), e.underline);
        EXPECT_DOUBLE_EQ(f.fontPointSize(), e.points);
        // The property itself is tested because foreground() on a format without one returns a
        // default black brush, which would look the same as an explicit black.
        EXPECT_EQ(f.hasProperty(QTextFormat::ForegroundBrush), e.color.isValid());
        if (e.color.isValid()) {
            EXPECT_EQ(f.foreground().color(), e.color);
        }
    }
    // Checked apart from the table, which has no strike-out column.
    EXPECT_TRUE(formatAt(doc, QStringLiteral("gone")).fontStrikeOut());
}

TEST(RtfReader, ParagraphAlignmentBelongsToEachParagraph)
{
    QTextDocument doc;
    // \par carries the alignment on to the next paragraph and \pard resets it. "Justified" ends
    // inside its group, and the closing brace brings back the \qr set before it, so the last
    // paragraph is right-aligned again.
    ASSERT_TRUE(ReadRtf(R"({\rtf1\pard\qc Title\par\pard Left\par\qr Right\par{\qj Justified\par}Right again})", doc));
    // A group's paragraph settings end with the group.
    const Qt::Alignment expected[] = {Qt::AlignHCenter, Qt::AlignLeft, Qt::AlignRight, Qt::AlignJustify,
                                      Qt::AlignRight};
    // Fatal, since the loop below indexes the five expected values by block and an extra block
    // would read past their end.
    ASSERT_EQ(doc.blockCount(), 5);
    int i = 0;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next(), ++i) {
        EXPECT_EQ(b.blockFormat().alignment() & Qt::AlignHorizontal_Mask, expected[i]) << b.text().toStdString();
    }
}

TEST(RtfReader, RefusesNonRtfAndLeavesTheDocumentAlone)
{
    QTextDocument doc;
    doc.setPlainText(QStringLiteral("before"));
    // Empty input, text without a header, a header cut short, and a header that is not at the
    // start. All four share one document, so "before" has to survive each refusal.
    for (const QByteArray& notRtf : {QByteArray(), QByteArray("plain text"), QByteArray("{\\rt"),
                                     QByteArray("<html>{\\rtf1}</html>")}) {
        EXPECT_FALSE(ReadRtf(notRtf, doc)) << notRtf.constData();
        EXPECT_EQ(doc.toPlainText(), QStringLiteral("before"));
    }
    // White space and line ends before the opening brace are accepted.
    EXPECT_TRUE(ReadRtf("  \r\n{\\rtf1 after}", doc));
    EXPECT_EQ(doc.toPlainText(), QStringLiteral("after"));
}

TEST(RtfReader, SurvivesEveryTruncationOfADocument)
{
    // Mixes tables, a skipped destination, a hex escape, a Unicode escape with its fallback and
    // binary data, so that some cut falls inside each of them.
    const QByteArray full = R"({\rtf1\ansi{\fonttbl{\f0 Arial;}}{\colortbl;\red1\green2\blue3;})"
                            R"({\*\x {y}}\pard\qc\b\fs28 T\'e9st\u8364?\par\b0\cf1 body\bin2 {}\tab end\par})";
    for (qsizetype n = 0; n <= full.size(); ++n) {
        QTextDocument doc;
        // The result is ignored on purpose: the shortest prefixes are no RTF and later ones are.
        // What counts is that every call returns.
        ReadRtf(full.left(n), doc);
    }
    QTextDocument doc;
    ASSERT_TRUE(ReadRtf(full, doc));
    // \bin2 takes the two braces as data, and the closing \par adds no empty block, so the text
    // ends at "end".
    EXPECT_EQ(doc.toPlainText(), QStringLiteral("T\u00e9st\u20ac\nbody\tend"));

    // Deep nesting is no recursion.
    const QByteArray deep = "{\\rtf1 " + QByteArray(200000, '{') + "deep" + QByteArray(200000, '}') + "}";
    // A reader using one call frame for each open brace could exhaust the stack at 200000 levels.
    ASSERT_TRUE(ReadRtf(deep, doc));
    EXPECT_EQ(doc.toPlainText(), QStringLiteral("deep"));
}

TEST(RtfReader, ReadsTheShippedLicence)
{
    // VLA_SOURCE_ROOT must be a string literal, as it is joined to the path at compile time; the
    // file is then read from the source tree when the test runs.
    QFile file(QStringLiteral(VLA_SOURCE_ROOT "/resources/Help/License.rtf"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QTextDocument doc;
    ASSERT_TRUE(ReadRtf(file.readAll(), doc));
    const QString text = doc.toPlainText();
    EXPECT_TRUE(text.startsWith(QStringLiteral("VLA2200 Utility License Agreement"))) << text.left(80).toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Vantorel")));
    // This and the brace check below hold only while the licence's own wording contains neither
    // character.
    EXPECT_FALSE(text.contains(QLatin1Char('\\'))) << "a control word leaked into the text";
    EXPECT_FALSE(text.contains(QLatin1Char('{')));
    EXPECT_GT(doc.blockCount(), 10);
    // formatAt looks at one character, the title's first, which the check above has placed at the
    // very start of the text.
    EXPECT_TRUE(formatAt(doc, QStringLiteral("VLA2200 Utility License Agreement")).fontWeight() == QFont::Bold);
    EXPECT_EQ(doc.begin().blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
}
