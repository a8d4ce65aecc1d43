// The contents, index and search read from the book's XML files, without
// a window.
#include "help/HelpBook.h"

#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace help;

namespace {

// The mixed-case tags, the page listed twice, the apostrophe in a source and the slash in a title
// are each checked by a test below, so changing a row here shifts the counts and paths they
// expect.
const char* kToc = R"(<?xml version="1.0" encoding="UTF-8"?>
<helpbook>
  <!-- a comment -->
  <other name="skipped"/>
  <page name="Home" source="home.htm" key="start" desc="first page"/>
  <chapter name="Tuning">
    <page name="Tuning the ATU" source="tune.htm" desc="How to tune"/>
    <Chapter name="Deeper">
      <chapter name="Deepest">
        <page name="Relays" source="sub/relay's page.htm" key="capacitor"/>
      </chapter>
      <PAGE name="Shouting" source="shout.htm"/>
    </Chapter>
  </chapter>
  <page name="Home again" source="home.htm"/>
  <chapter name="A/B"><page name="Slash" source="slash.htm"/></chapter>
  <chapter name="Empty"/>
</helpbook>
)";

// Uses EXPECT because ASSERT would need a void function. load_string copies the text, so the
// document does not depend on it afterwards.
pugi::xml_document parse(const char* text)
{
    pugi::xml_document doc;
    EXPECT_TRUE(doc.load_string(text));
    return doc;
}

TEST(BookReading, ContentsRowsAreNumberedByKindAndSkipOtherNodes)
{
    // The document has to outlive the rows: a pugixml node is only a handle into it, and the rows'
    // nodes are used again to list the next level.
    const pugi::xml_document toc = parse(kToc);
    const std::vector<TocRow> top = TocChildren(toc.document_element());
    // Home, Tuning, Home again, A/B and Empty; the comment and the "other" element give no row.
    // ASSERT, because the lines below index into the vector.
    ASSERT_EQ(top.size(), 5u);
    EXPECT_EQ(top[0].step, QStringLiteral("page[1]"));
    EXPECT_EQ(top[0].source, QStringLiteral("home.htm"));
    EXPECT_FALSE(top[0].chapter);
    EXPECT_EQ(top[1].step, QStringLiteral("chapter[1]"));
    EXPECT_TRUE(top[1].chapter);
    EXPECT_TRUE(top[1].node);
    // Pages and chapters have separate counters, so the chapter between the two pages does not
    // make this one page[3].
    EXPECT_EQ(top[2].step, QStringLiteral("page[2]"));
    EXPECT_EQ(top[4].name, QStringLiteral("Empty"));
    EXPECT_TRUE(TocChildren(top[4].node).empty());

    const std::vector<TocRow> tuning = TocChildren(top[1].node);
    ASSERT_EQ(tuning.size(), 2u);
    // Second row but first chapter. It is written "Chapter" in the file, yet the step has the
    // lower-case name.
    EXPECT_EQ(tuning[1].step, QStringLiteral("chapter[1]"));
    const std::vector<TocRow> deeper = TocChildren(tuning[1].node);
    ASSERT_EQ(deeper.size(), 2u);
    EXPECT_EQ(deeper[1].name, QStringLiteral("Shouting")); // "PAGE" in capitals is listed
    EXPECT_EQ(deeper[1].step, QStringLiteral("page[1]"));
}

TEST(BookReading, TitlePathFollowsTheFirstListingWithItsSourceBoundAsAVariable)
{
    const pugi::xml_document toc = parse(kToc);
    // An apostrophe would end a quoted XPath string. The path runs from the outermost chapter down
    // to the page's own name, leaves out the root, and passes through "Chapter" with its capital.
    EXPECT_EQ(TitlePathOf(toc, QStringLiteral("sub/relay's page.htm")),
              (QStringList{"Tuning", "Deeper", "Deepest", "Relays"}));
    EXPECT_EQ(TitlePathOf(toc, QStringLiteral("home.htm")), QStringList{QStringLiteral("Home")});
    // Each title is its own list element, so a slash inside one does not split it.
    EXPECT_EQ(TitlePathOf(toc, QStringLiteral("slash.htm")), (QStringList{"A/B", "Slash"}));
    // Only the exact source, and only "page" in lower case.
    for (const char* other : {"HOME.htm", "sub/relay's%20page.htm", "./home.htm", "shout.htm", "nothing.htm", "']|//*['"})
        EXPECT_TRUE(TitlePathOf(toc, QString::fromUtf8(other)).isEmpty()) << other;
}

TEST(BookReading, TheWalkUpStopsAtARootOfAnyName)
{
    const pugi::xml_document toc = parse("<book><chapter name=\"C\"><page name=\"P\" source=\"p.htm\"/></chapter></book>");
    EXPECT_EQ(TitlePathOf(toc, QStringLiteral("p.htm")), (QStringList{"C", "P"}));
}

TEST(BookReading, IndexKeepsFileOrderAndLooksUpByBeginning)
{
    // The chapter is not a topic and gives no row, while "TOPIC" does, and so does the last topic,
    // which has no attributes at all.
    const pugi::xml_document index = parse(R"(<helpindex>
        <topic name="Zebra" source="z.htm"/><!-- c --><chapter name="no"/>
        <TOPIC name="Apple" source="a.htm"/><topic name="Abacus" source="b.htm"/>
        <topic name="Able" source="c.htm"/><topic name="About" source="d.htm"/><topic/></helpindex>)");
    const std::vector<IndexRow> rows = IndexTopics(index);
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[0].name, QStringLiteral("Zebra"));
    // The count covers topics only: the comment and the chapter before Apple leave it at 2.
    EXPECT_EQ(rows[1].position, QStringLiteral("helpindex/topic[2]"));
    EXPECT_EQ(rows[1].source, QStringLiteral("a.htm"));
    EXPECT_TRUE(rows[5].name.isEmpty());

    QStringList titles;
    for (const IndexRow& r : rows)
        titles << r.name;
    // "ab" fits Abacus, Able and About, and the lowest row, 2, wins. Empty text begins every
    // title, so it gives row 0. "Zebras" is longer than "Zebra" and finds nothing.
    const struct {
        const char* typed;
        int row;
    } cases[] = {{"ab", 2}, {"abo", 4}, {"ABL", 3}, {"", 0}, {"z", 0}, {"q", -1}, {"Zebras", -1}};
    for (const auto& c : cases)
        EXPECT_EQ(IndexLookup(titles, QString::fromUtf8(c.typed)), c.row) << c.typed;
    // With no rows even empty text has no match, so callers must be ready for -1.
    EXPECT_EQ(IndexLookup({}, QString()), -1);
}

TEST(BookReading, TopicSourceKindsAndPagePaths)
{
    // Case does not matter in a scheme. A "://" further on makes even a cvscript source External,
    // but "://" alone does not decide: "a b ://x" stays a path.
    const struct {
        const char* source;
        TopicKind kind;
    } kinds[] = {
        {"#x", TopicKind::Anchor},
        {"https://example.com/x", TopicKind::External},
        {"MAILTO:a@example.com", TopicKind::External},
        {"CVScript:go?u=http://y", TopicKind::External},
        {"cvscript:Show%20Page", TopicKind::Script},
        {"a b ://x", TopicKind::Path},
        {"sub/my%20page.htm", TopicKind::Path},
    };
    for (const auto& k : kinds)
        EXPECT_EQ(KindOf(QString::fromUtf8(k.source)), k.kind) << k.source;

    const QString folder = QStringLiteral("/book");
    EXPECT_EQ(PageFileOf(folder, QStringLiteral("sub/my%20page.htm")), QStringLiteral("/book/sub/my page.htm"));
    EXPECT_EQ(PageFileOf(folder, QStringLiteral("a%26b.htm")), QStringLiteral("/book/a&b.htm"));
    // An escaped slash stays escaped, so decoding cannot add a folder level to the path.
    EXPECT_EQ(PageFileOf(folder, QStringLiteral("a%2Fb.htm")), QStringLiteral("/book/a%2Fb.htm"));
    // Two dots that merely start a file name are not a step up.
    EXPECT_EQ(PageFileOf(folder, QStringLiteral("sub/..b.htm")), QStringLiteral("/book/sub/..b.htm"));
    // The second one climbs out only at its second "..": sub/.. is still the book folder. An empty
    // result means there is no page to open.
    for (const char* outside : {"../evil.htm", "sub/../../evil.htm", "/etc/passwd", ".."})
        EXPECT_TRUE(PageFileOf(folder, QString::fromUtf8(outside)).isEmpty()) << outside;
    EXPECT_TRUE(PageFileOf(QString(), QStringLiteral("a.htm")).isEmpty());
}

TEST(BookReading, SearchLooksInAttributesThenInPageText)
{
    const QDir book(testsupport::TempRoot());
    // ASSERT here leaves only the lambda, not the test. The file is closed when f goes out of
    // scope, so its text is on disk before a search reads it.
    auto write = [&](const char* name, const char* text) {
        QFile f(book.filePath(QString::fromUtf8(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    };
    // Only two of the listed pages get a file; the others must count as not holding the term.
    write("home.htm", "<html><head><title>onlytitle</title></head><body>Welcome &amp; bodyword</body></html>");
    write("tune.htm", "<body>nothing</body>");
    const pugi::xml_document toc = parse(kToc);
    // The term is captured by value because the returned lambda outlives this call; book lives to
    // the end of the test.
    auto holds = [&](const QString& term) {
        return [&book, term](const QString& source) { return PageHoldsTerm(book.path(), source, term); };
    };
    auto names = [](const std::vector<SearchHit>& hits) {
        QStringList n;
        for (const SearchHit& h : hits)
            n << h.name;
        return n;
    };
    // Both the source and the desc hold "tune", yet the page is one hit.
    EXPECT_EQ(names(SearchBook(toc, QStringLiteral("TUNE"), true, holds(QStringLiteral("TUNE")))),
              QStringList{QStringLiteral("Tuning the ATU")});
    // Listed twice: two hits; "PAGE" in capitals is never searched.
    EXPECT_EQ(names(SearchBook(toc, QStringLiteral("bodyword"), true, holds(QStringLiteral("bodyword")))),
              (QStringList{"Home", "Home again"}));
    // With the third argument false the page text is left out, and no attribute holds this word.
    EXPECT_TRUE(SearchBook(toc, QStringLiteral("bodyword"), false, holds(QStringLiteral("bodyword"))).empty());
    EXPECT_TRUE(SearchBook(toc, QStringLiteral("Shouting"), true, holds(QStringLiteral("Shouting"))).empty());
    // The word is in the page's title element only, which is not part of the searched text.
    EXPECT_TRUE(SearchBook(toc, QStringLiteral("onlytitle"), true, holds(QStringLiteral("onlytitle"))).empty());
    // Found through the key attribute alone, as this page has no file.
    EXPECT_EQ(names(SearchBook(toc, QStringLiteral("capacitor"), true, holds(QStringLiteral("capacitor")))),
              QStringList{QStringLiteral("Relays")});
    // The page has "&amp;", so the text is compared after decoding, and the blanks around the term
    // are kept. Both listings of home.htm hit.
    const std::vector<SearchHit> hits = SearchBook(toc, QStringLiteral(" & "), true, holds(QStringLiteral(" & ")));
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].source, QStringLiteral("home.htm"));
    EXPECT_EQ(hits[0].term, QStringLiteral(" & "));
    // An anchor is not a page file, even when the name after "#" exists and holds the term.
    EXPECT_FALSE(PageHoldsTerm(book.path(), QStringLiteral("#home.htm"), QStringLiteral("Welcome")));
    EXPECT_FALSE(PageHoldsTerm(book.path(), QStringLiteral("../home.htm"), QStringLiteral("Welcome")));
}

} // namespace
