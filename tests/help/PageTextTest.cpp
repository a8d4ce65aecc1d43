// Page text for the search and its highlighting.
#include "help/HelpPageText.h"

#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace help;

namespace {

QString writePage(const QString& name, const QByteArray& content)
{
    const QString path = QDir(testsupport::TempRoot()).filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
    return path;
}

TEST(StripHTML, DecodesTheEntityTableWithItsCaseRules)
{
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"&quot;&#34;", "\"\""},
        {"&AMP;&Amp;&amp;", "&&&"},
        {"&COPY;&Copy;&#169;", "©©©"},
        {"&Agrave;&agrave;&#192;&#224;", "ÀàÀà"},
        {"&AGRAVE;", "&AGRAVE;"},
        {"&#039;&#39;&APOS;", "'&#39;'"},
        {"&amp;quot;", "&quot;"},
        {"&amp;lt;", "&lt;"},
        {"&minus;&#8722;", "--"},
        {"&mdash;&#8212;", "––"},
        {"&nbsp;&#160;&#x41;", "&nbsp;&#160;&#x41;"},
        {"&euro;&Euml;&euml;&SZLIG;&OElig;&oelig;&Yuml;&#376;", "€Ëëß\u0152\u0153\u0178\u0178"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StripHTML(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

TEST(StripHTML, CutsTheHeadAndTurnsEachTagIntoOneBlank)
{
    EXPECT_EQ(StripHTML(QStringLiteral("<title>Amp</title><BODY class=x><p>Amp, &amp; tuner</p></body>")),
              QStringLiteral("  Amp, & tuner  "));
    // A stray "<" swallows up to the next ">".
    EXPECT_EQ(StripHTML(QStringLiteral("<body>a < b and c > d</body>")), QStringLiteral(" a   d "));
    // No body: the whole text.
    EXPECT_EQ(StripHTML(QStringLiteral("plain <b>text</b>")), QStringLiteral("plain  text "));
}

TEST(StripHTML, LineEndsOfEveryKindGiveTheSameWords)
{
    const QString page = QStringLiteral(
        "<html>%1<head><title>T</title></head>%1<body>%1<p class=\"a\"%1 id=\"b\">Tune%1the</p>%1"
        "<a title=\"*\"%1href=\"x.htm\">ATU</a>%1</body>%1</html>");
    QStringList words;
    for (const char* end : {"\n", "\r\n", "\r"}) {
        const QString stripped = StripHTML(page.arg(QString::fromLatin1(end)));
        EXPECT_FALSE(stripped.contains(QLatin1Char('<')) || stripped.contains(QLatin1Char('>'))) << qPrintable(stripped);
        words << stripped.simplified();
    }
    EXPECT_EQ(words[0], QStringLiteral("Tune the ATU"));
    EXPECT_EQ(words[1], words[0]);
    EXPECT_EQ(words[2], words[0]);

    // A "<" that no ">" closes, over many lines holding "*": the text
    // stays, whatever the line ends.
    QString open = QStringLiteral("<body>start < never closed");
    for (int i = 0; i < 400; ++i)
        open += QStringLiteral("%1line * %2").arg(QStringLiteral("\r\n")).arg(i);
    const QString stripped = StripHTML(open).simplified();
    EXPECT_TRUE(stripped.startsWith(QStringLiteral("start < never closed line * 0 line * 1"))) << qPrintable(stripped.left(80));
    EXPECT_TRUE(stripped.endsWith(QStringLiteral("line * 399")));
}

TEST(SearchHighlight, MarksHitsInTheBodyOutsideTagsAndReferences)
{
    const QString span = QStringLiteral("<span style=\"font-weight: bold;background: #FFFF66;\">TUNE</span>");
    ASSERT_EQ(span.size() - 4 - 7, 53);
    const struct {
        const char* term;
        const char* source;
        const char* expected;
    } cases[] = {
        {"tune", "<body>Tune the ATU</body>", "<body>@TUNE@ the ATU</body>"},
        {"tune", "<title>tune</title><body><a title=\"tune\" href=\"t.htm\">x</a> tune >2</body>",
         "<title>tune</title><body><a title=\"tune\" href=\"t.htm\">x</a> tune >2</body>"},
        {"amp", "<body>Amp &amp; &AMP; tuner</body>", "<body>@AMP@ &amp; &AMP; tuner</body>"},
        {"160", "<body>&#160;160</body>", "<body>&#160;@160@</body>"},
        // Hits before, inside, between and after several references.
        {"a", "<body>a&amp;a &lt;a&#97;a</body>", "<body>@A@&amp;@A@ &lt;@A@&#97;@A@</body>"},
        {"a&am", "<body>a&amp; a&amx</body>", "<body>a&amp; @A&AM@x</body>"},
        {"p;", "<body>&amp;p;&lt;</body>", "<body>&amp;@P;@&lt;</body>"},
        // Inside a tag, and a hit that ends past the tag's ">".
        {"aa", "<body>x<b aaa>aa</body>", "<body>x<b aaa>@AA@</body>"},
        {"a>b", "<body><i a>b</i></body>", "<body><i @A>B@</i></body>"},
        {"eacute", "<body>caf&eacute;</body>", "<body>caf&eacute;</body>"},
        {"1.5 (max)", "<body>1.5 (max) 1x5 (max)</body>", "<body>@1.5 (MAX)@ 1x5 (max)</body>"},
        {"x{2}", "<body>xx x{2}</body>", "<body>xx @X{2}@</body>"},
        {"a]b", "<body>a]b</body>", "<body>@A]B@</body>"},
        {"a\\1", "<body>a\\1 and $0</body>", "<body>@A\\1@ and $0</body>"},
        {"$0", "<body>cost $0</body>", "<body>cost @$0@</body>"},
        {"zebra", "<body>Tune</body>", "<body>Tune</body>"},
    };
    const QString open = QStringLiteral("<span style=\"font-weight: bold;background: #FFFF66;\">");
    for (const auto& c : cases) {
        QString expected = QString::fromUtf8(c.expected);
        // "@X@" stands for X in the highlight span.
        for (qsizetype at = expected.indexOf(QLatin1Char('@')); at >= 0; at = expected.indexOf(QLatin1Char('@'))) {
            const qsizetype close = expected.indexOf(QLatin1Char('@'), at + 1);
            expected.replace(close, 1, QStringLiteral("</span>"));
            expected.replace(at, 1, open);
        }
        EXPECT_EQ(HighlightSource(QString::fromUtf8(c.source), QString::fromUtf8(c.term)), expected) << c.term;
    }
}

TEST(SearchHighlight, ReadsThePageFileAsUtf8AndGivesNothingForAMissingOne)
{
    const QString page = writePage(QStringLiteral("p.htm"), "<body>Grüße tune</body>");
    EXPECT_EQ(SearchHighlight(QStringLiteral("grüße"), page),
              QStringLiteral("<body><span style=\"font-weight: bold;background: #FFFF66;\">GRÜSSE</span> tune</body>")
                  .replace(QStringLiteral("GRÜSSE"), QStringLiteral("Grüße").toUpper()));
    EXPECT_EQ(SearchHighlight(QStringLiteral("x"), page + QStringLiteral(".gone")), QString());
    EXPECT_EQ(SearchHighlight(QStringLiteral("x"), QString()), QString());
    EXPECT_EQ(ReadPageFile(page), QStringLiteral("<body>Grüße tune</body>"));
}

TEST(ConvertSafeText, EscapesEveryMetacharacter)
{
    // NUL is a character of the term too, whatever follows it.
    const QString nul(QChar(0));
    const QString terms[] = {QStringLiteral("1.5 (max)"), QStringLiteral("a\\1"), QStringLiteral("x{2}"),
                             QStringLiteral("[a]"), QStringLiteral("^$|*+?"), QStringLiteral("plain"),
                             QStringLiteral("\\Qa\\E."), QStringLiteral("Grüße"),
                             nul + QStringLiteral("12"), QStringLiteral("a") + nul + QStringLiteral("1b"),
                             nul + QStringLiteral("x") + nul, QStringLiteral("\\") + nul + QStringLiteral("0")};
    for (const QString& term : terms) {
        const QRegularExpression re(QStringLiteral("^") + ConvertSafeText(term) + QStringLiteral("$"));
        ASSERT_TRUE(re.isValid()) << qPrintable(term);
        EXPECT_TRUE(re.match(term).hasMatch()) << qPrintable(term);
    }
    // Half a surrogate pair alone stands for U+FFFD, and the page is left
    // as it was rather than emptied.
    const QString high(QChar(0xD83D));
    const QString low(QChar(0xDE00));
    for (const QString& term : {high, QStringLiteral("a") + low, low + high + QStringLiteral("b"), high + high}) {
        const QRegularExpression re(ConvertSafeText(term));
        EXPECT_TRUE(re.isValid()) << re.errorString().toStdString();
        const QString page = QStringLiteral("<body>a b</body>");
        EXPECT_EQ(HighlightSource(page, term), page);
    }
    EXPECT_TRUE(QRegularExpression(ConvertSafeText(high)).match(QString(QChar::ReplacementCharacter)).hasMatch());
    // A whole pair stays itself.
    const QString pair = high + low;
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^") + ConvertSafeText(pair) + QStringLiteral("$")).match(pair).hasMatch());
    // "\0" followed by "12" read as an octal escape would match "\n".
    const QRegularExpression octal(QStringLiteral("^") + ConvertSafeText(nul + QStringLiteral("12")));
    EXPECT_FALSE(octal.match(QStringLiteral("\n")).hasMatch());
}

} // namespace
