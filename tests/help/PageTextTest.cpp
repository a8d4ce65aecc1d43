// Page text for the search and its highlighting.
#include "help/HelpPageText.h"

#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextDocument>
#include <gtest/gtest.h>

#include <random>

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
        {"&nbsp;&#160;&#xa0;&#x41;&NBSP;", "\u00A0\u00A0\u00A0&#x41;&NBSP;"},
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
    const QString folder = testsupport::TempRoot();
    EXPECT_EQ(SearchHighlight(QStringLiteral("grüße"), page, folder),
              QStringLiteral("<body><span style=\"font-weight: bold;background: #FFFF66;\">GRÜSSE</span> tune</body>")
                  .replace(QStringLiteral("GRÜSSE"), QStringLiteral("Grüße").toUpper()));
    EXPECT_EQ(SearchHighlight(QStringLiteral("x"), page + QStringLiteral(".gone"), folder), QString());
    EXPECT_EQ(SearchHighlight(QStringLiteral("x"), QString(), folder), QString());
    EXPECT_EQ(ReadPageFile(page, folder), QStringLiteral("<body>Grüße tune</body>"));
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

// The rules the page text keeps, written the plain way (a regular
// expression per tag, a pass per reference): right, but slow on large
// pages. The fast routines must give the same text on every input.
QString plainTags(const QString& text)
{
    static const QRegularExpression tag(QStringLiteral("<(?:[^\\n]*?\\n)*?[^*]*?>"));
    QString out;
    qsizetype copied = 0;
    for (auto it = tag.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        out += text.mid(copied, m.capturedStart() - copied) + QLatin1Char(' ');
        copied = m.capturedEnd();
    }
    return out + text.mid(copied);
}

QString plainHighlight(const QString& source, const QString& term)
{
    const QRegularExpression hit(QRegularExpression::escape(term) + QStringLiteral("(?![^<]*>)"),
                                 QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression reference(QStringLiteral("&#?[A-Za-z0-9]+;"));
    QList<std::pair<qsizetype, qsizetype>> references;
    for (auto it = reference.globalMatch(source); it.hasNext();) {
        const auto m = it.next();
        references.append({m.capturedStart(), m.capturedEnd()});
    }
    QString out;
    qsizetype copied = 0;
    for (auto it = hit.globalMatch(source); it.hasNext();) {
        const auto m = it.next();
        bool inReference = false;
        for (const auto& [a, b] : references)
            inReference = inReference || (m.capturedStart() < b && m.capturedEnd() > a);
        out += source.mid(copied, m.capturedStart() - copied);
        out += inReference ? m.captured(0)
                           : QStringLiteral("<span style=\"font-weight: bold;background: #FFFF66;\">") +
                                 m.captured(0).toUpper() + QStringLiteral("</span>");
        copied = m.capturedEnd();
    }
    return out + source.mid(copied);
}

// Random texts of the characters that matter to the rules.
QString randomText(std::mt19937& random, const QString& alphabet, int length)
{
    QString text;
    std::uniform_int_distribution<int> pick(0, static_cast<int>(alphabet.size()) - 1);
    for (int i = 0; i < length; ++i)
        text += alphabet[pick(random)];
    return text;
}

TEST(PageText, TagsAndHighlightsAgreeWithThePlainRulesOnRandomText)
{
    std::mt19937 random(2200);
    for (int round = 0; round < 3000; ++round) {
        const QString text = randomText(random, QStringLiteral("<>*\nab "), 1 + round % 40);
        ASSERT_EQ(StripHTML(text), plainTags(text)) << qPrintable(text);
        // Highlighting from the start of the text (no body tag).
        const QString page = randomText(random, QStringLiteral("<>&#;aAb1 "), 1 + round % 40);
        const QString term = randomText(random, QStringLiteral("aAb<>;&"), 1 + round % 3);
        ASSERT_EQ(HighlightSource(page, term), plainHighlight(page, term))
            << qPrintable(page) << " / " << qPrintable(term);
    }
    // References: the table's passes one after the other, for a few of its
    // entries, against the one pass.
    for (int round = 0; round < 3000; ++round) {
        QString text;
        std::uniform_int_distribution<int> piece(0, 11);
        const char* pieces[] = {"&", ";", "amp", "AMP", "quot", "Quot", "#34", "#039", "#39", "Agrave", "AGRAVE", "x"};
        for (int i = 0; i < 1 + round % 12; ++i)
            text += QLatin1String(pieces[piece(random)]);
        QString plain = text;
        plain.replace(QStringLiteral("&#34;"), QStringLiteral("\""));
        plain.replace(QStringLiteral("&quot;"), QStringLiteral("\""), Qt::CaseInsensitive);
        plain.replace(QStringLiteral("&#039;"), QStringLiteral("'"));
        plain.replace(QStringLiteral("&#192;"), QStringLiteral("À"));
        plain.replace(QStringLiteral("&Agrave;"), QStringLiteral("À"));
        plain.replace(QStringLiteral("&amp;"), QStringLiteral("&"), Qt::CaseInsensitive);
        ASSERT_EQ(StripHTML(text), plain) << qPrintable(text);
    }
}

// A megabyte page of each hard kind: the text and the marks come out
// right (the time is the benchmark's).
TEST(PageText, MegabytePagesGiveTheirTextAndMarks)
{
    const int lines = 1024 * 1024 / 64;
    // Stray "<" that never close: every "<" stays and nothing is lost.
    QString stray = QStringLiteral("<body>");
    for (int i = 0; i < lines; ++i)
        stray += QStringLiteral("SWR < 2.0 is fine, * the tuner holds it there %1\n").arg(i, 10, 10, QLatin1Char('0'));
    const QString strayText = StripHTML(stray);
    EXPECT_EQ(strayText.count(QLatin1Char('<')), lines);
    EXPECT_EQ(strayText.size(), stray.size() - 6 + 1);
    EXPECT_TRUE(strayText.endsWith(QStringLiteral("%1\n").arg(lines - 1, 10, 10, QLatin1Char('0'))));

    // Long text without tags: every hit marked.
    QString plain = QStringLiteral("<html><body>");
    for (int i = 0; i < lines; ++i)
        plain += QStringLiteral("tune the ATU, then Tune again before you transmit. \n");
    plain += QStringLiteral("</body></html>");
    const QString marked = HighlightSource(plain, QStringLiteral("tune"));
    EXPECT_EQ(marked.count(QStringLiteral("<span style=")), 2 * lines);
    EXPECT_EQ(marked.count(QStringLiteral(">TUNE</span> the ATU, then <span")), lines);

    // Many character references: each decoded, none broken by a hit.
    QString references = QStringLiteral("<body>");
    for (int i = 0; i < lines; ++i)
        references += QStringLiteral("<p>amp &amp; &copy; &eacute; &#8212; &quot;x&quot;</p>\n");
    const QString text = StripHTML(references);
    EXPECT_EQ(text.count(QStringLiteral("amp & © é – \"x\"")), lines);
    const QString markedReferences = HighlightSource(references, QStringLiteral("amp"));
    EXPECT_EQ(markedReferences.count(QStringLiteral(">AMP</span>")), lines);
    EXPECT_EQ(markedReferences.count(QStringLiteral("&amp;")), lines);
}

TEST(SearchHighlight, LeavesStyleSheetsAndScriptsAlone)
{
    const QString page = QStringLiteral(
        "<html><head><style>p.tune { color: red }</style></head><body><style type=\"text/css\">.tune{}</style>"
        "<p class=\"tune\">Tune</p><SCRIPT>var tune = 1;</SCRIPT><styles>tune</styles><script>tune");
    const QString marked = HighlightSource(page, QStringLiteral("tune"));
    EXPECT_EQ(marked.count(QStringLiteral(">TUNE</span>")), 2) << qPrintable(marked);
    EXPECT_TRUE(marked.contains(QStringLiteral("<style type=\"text/css\">.tune{}</style>")));
    EXPECT_TRUE(marked.contains(QStringLiteral("<SCRIPT>var tune = 1;</SCRIPT>")));
    EXPECT_TRUE(marked.endsWith(QStringLiteral("<script>tune")));
}

} // namespace

namespace {

TEST(PageTexts, KeepsAPagesTextUntilItsFileChanges)
{
    PageTexts texts;
    const QString root = testsupport::TempRoot();
    const QByteArray tune = "<html><body><p>Tune &amp; transmit</p></body></html>";
    const QString path = writePage("kept.htm", tune);
    const QString first = texts.Text(path, root);
    EXPECT_EQ(first, FoldBlanks(StripHTML(QString::fromUtf8(tune))));
    EXPECT_TRUE(first.contains(QStringLiteral("Tune & transmit")));
    // Kept: the same text, not a new reading of the file.
    const QString again = texts.Text(path, root);
    EXPECT_EQ(again, first);
    EXPECT_EQ(again.constData(), first.constData());

    writePage("kept.htm", "<html><body><p>Tune &amp; receive</p></body></html>");
    EXPECT_TRUE(texts.Text(path, root).contains(QStringLiteral("Tune & receive")));
    ASSERT_TRUE(QFile::remove(path));
    EXPECT_TRUE(texts.Text(path, root).isNull());
    writePage("kept.htm", "<html><body>back</body></html>");
    EXPECT_TRUE(texts.Text(path, root).contains(QStringLiteral("back")));
    // A folder or a missing name is no text, and nothing is kept for it.
    EXPECT_TRUE(texts.Text(testsupport::TempRoot(), root).isNull());
    EXPECT_TRUE(texts.Text(QString(), root).isNull());
    // An empty body is an empty text, not a missing page.
    const QString empty = writePage("empty.htm", "");
    EXPECT_FALSE(texts.Text(empty, root).isNull());
    EXPECT_TRUE(texts.Text(empty, root).isEmpty());
}

} // namespace

// A text folded already is given back as it is; any other is folded,
// whichever way the text is handed over.
TEST(PageText, FoldBlanksFoldsEveryRunOfBlanksToOne)
{
    const struct {
        const char16_t* text;
        const char16_t* folded;
    } cases[] = {
        {u"", u""},
        {u"tune the ATU", u"tune the ATU"},
        {u" tune ", u" tune "},
        {u"tune  the", u"tune the"},
        {u"tune\tthe", u"tune the"},
        {u"tune\u00A0the", u"tune the"},
        {u"tune \r\n\u00A0 the", u"tune the"},
        {u"tune\n", u"tune "},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf16(c.text);
        EXPECT_EQ(FoldBlanks(text), QString::fromUtf16(c.folded)) << qPrintable(text);
        EXPECT_EQ(FoldBlanks(QStringView(text)), QString::fromUtf16(c.folded)) << qPrintable(text);
    }
    EXPECT_FALSE(FoldBlanks(QString()).isNull());
}

// The search finds what the shipped book shows: every two words side by
// side on a page (as the text browser lays it out) are found in that
// page's searched text, whether a line end, a tag or a no-break space
// stands between them in the file.
TEST(PageText, EveryPhraseOfTwoWordsTheShippedBookShowsIsFound)
{
    const QDir help(QStringLiteral(VLA_SIDE_HELP));
    const QRegularExpression word(QStringLiteral("^\\w+$"), QRegularExpression::UseUnicodePropertiesOption);
    int phrases = 0;
    for (const QString& name : help.entryList({QStringLiteral("*.htm"), QStringLiteral("*.html")})) {
        QFile f(help.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << qPrintable(name);
        const QString source = QString::fromUtf8(f.readAll());
        const QString searched = FoldBlanks(StripHTML(source));
        QTextDocument shown;
        shown.setHtml(source);
        QStringList words;
        for (QTextBlock b = shown.begin(); b.isValid(); b = b.next())
            words += b.text().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        for (int i = 0; i + 1 < words.size(); ++i) {
            // Words alone: a stop or a bracket beside a tag is read with
            // the tag's blank before it.
            if (!word.match(words[i]).hasMatch() || !word.match(words[i + 1]).hasMatch())
                continue;
            ++phrases;
            const QString phrase = words[i] + QLatin1Char(' ') + words[i + 1];
            EXPECT_TRUE(TextHolds(searched, phrase)) << qPrintable(name) << ": " << qPrintable(phrase);
        }
    }
    EXPECT_GT(phrases, 1000);
}
