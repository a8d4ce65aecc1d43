// The help window's contents tree, its index and topic selection.
#include "ListsFixture.h"

#include "help/Pictures.h"

#include <QApplication>
#include <QHelpEvent>
#include <QScrollBar>
#include <QToolTip>
#include <QTreeWidgetItemIterator>

#include <utility>

using helptest::ListsFixture;
using helptest::Settle;
using helptest::WriteFile;

namespace {

using Contents = ListsFixture;

TEST_F(Contents, FollowsThePageShownDownToItsRow)
{
    CorvaneViewer* v = Open(QStringLiteral("sub/relay's page.htm"));
    ASSERT_TRUE(v);
    help::HelpListBox* list = v->HelpList();
    // Exactly the chapters on the path open; the apostrophe costs no alert.
    EXPECT_EQ(Rows(list), (QStringList{"Welcome", "Operating+", "Tuning the ATU", "Deeper+", "Deepest+", "Relays*", "Two",
                                       "Twins", "Empty", "Shouted", "My Page", "Web"}));
    EXPECT_TRUE(Alerts().isEmpty()) << qPrintable(Alerts().join('|'));
    const int relays = RowTitled(list, QStringLiteral("Relays"));
    // A row names its place under its parent; the parent row knows the rest.
    EXPECT_EQ(list->Cell(relays, 1), QStringLiteral("page[1]"));
    EXPECT_EQ(list->Cell(list->RowOf(list->Row(relays)->parent()), 1), QStringLiteral("chapter[1]"));
    EXPECT_EQ(list->Cell(relays, 2), QStringLiteral("page"));
    EXPECT_EQ(list->Cell(relays, 3), QStringLiteral("sub/relay's page.htm"));
    // Chapters and pages are counted apart; the comment counts for nothing.
    EXPECT_EQ(list->Cell(RowTitled(list, QStringLiteral("Twins")), 1), QStringLiteral("chapter[2]"));
    EXPECT_EQ(list->Cell(RowTitled(list, QStringLiteral("Shouted")), 1), QStringLiteral("page[2]"));

    // Of a page listed twice, the first listing decides.
    v->ListTOC(book + "/two.htm");
    EXPECT_EQ(Rows(list), (QStringList{"Welcome", "Operating+", "Tuning the ATU", "Deeper+", "Deepest", "Two*", "Twins",
                                       "Empty", "Shouted", "My Page", "Web"}));
    v->ListTOC(book + "/home.htm");
    EXPECT_EQ(Rows(list).first(), QStringLiteral("Welcome*"));
    EXPECT_EQ(Rows(list).size(), 7);
}

TEST_F(Contents, AnUnlistedPageSelectsNothing)
{
    CorvaneViewer* v = Open();
    ASSERT_TRUE(v);
    WriteFile(book + "/TWO.htm", "<html><body>x</body></html>");
    // Unlisted; listed as "%20"; listed in another case; outside the book.
    for (const QString& page : {book + "/a:b.htm", book + "/sub/my page.htm", book + "/TWO.htm",
                                testsupport::TempRoot() + "/evil.htm"}) {
        v->ListTOC(page);
        EXPECT_EQ(v->HelpList()->ListIndex(), -1) << qPrintable(page);
        EXPECT_EQ(Rows(v->HelpList()).size(), 7) << qPrintable(page);
    }
    EXPECT_TRUE(Alerts().isEmpty());
}

TEST_F(Contents, ChaptersOpenAndCloseWithTheirPicturesAndFreshRows)
{
    CorvaneViewer* v = Open();
    ASSERT_TRUE(v);
    help::HelpListBox* list = v->HelpList();
    const auto pictureIs = [&](int row, const PictureRef& picture) {
        return picture && list->Row(row)->icon(0).pixmap(picture->Width(), picture->Height()).toImage() ==
                              picture->ToPixmap().toImage();
    };
    const int operating = RowTitled(list, QStringLiteral("Operating"));
    EXPECT_TRUE(pictureIs(operating, v->IconCategory));
    EXPECT_TRUE(pictureIs(RowTitled(list, QStringLiteral("Welcome")), v->IconPage));

    // By its open control (the list's own expand).
    list->expandItem(list->Row(operating));
    EXPECT_TRUE(pictureIs(operating, v->IconCategoryOpen));
    EXPECT_EQ(v->RowsAdded, 2);
    QTreeWidgetItem* first = list->Row(operating + 1);
    EXPECT_EQ(first->text(0), QStringLiteral("Tuning the ATU"));
    // "CHAPTER" in capitals is a chapter all the same.
    EXPECT_EQ(list->Cell(operating + 2, 2), QStringLiteral("chapter"));
    list->collapseItem(list->Row(operating));
    EXPECT_TRUE(pictureIs(operating, v->IconCategory));
    EXPECT_EQ(list->Row(operating)->childCount(), 0);

    // By double click on the selected row, then by code: rows made afresh.
    list->SetSelected(operating, true);
    v->HelpList_DoubleClick(list);
    EXPECT_TRUE(list->Expanded(operating));
    EXPECT_EQ(list->Row(operating + 1)->text(0), QStringLiteral("Tuning the ATU"));
    v->HelpList_DoubleClick(list);
    EXPECT_FALSE(list->Expanded(operating));
    list->SetExpanded(operating, true);
    EXPECT_EQ(list->Row(operating)->childCount(), 2);

    // An empty chapter opens with no rows.
    const int empty = RowTitled(list, QStringLiteral("Empty"));
    list->SetExpanded(empty, true);
    EXPECT_TRUE(list->Expanded(empty));
    EXPECT_EQ(list->Row(empty)->childCount(), 0);
    EXPECT_EQ(v->RowsAdded, 0);
    EXPECT_TRUE(pictureIs(empty, v->IconCategoryOpen));
}

TEST_F(Contents, OneClickOnAPageRowOpensItWithoutRebuildingTheList)
{
    CorvaneViewer* v = Open();
    ASSERT_TRUE(v);
    help::HelpListBox* list = v->HelpList();
    list->SetSelected(list->ListIndex(), false);
    ASSERT_EQ(list->ListIndex(), -1);
    const int operating = RowTitled(list, QStringLiteral("Operating"));
    list->SetExpanded(operating, true);
    QTreeWidgetItem* kept = list->Row(operating);
    const size_t history = v->HistoryFile.size();

    Click(list, operating + 1);
    EXPECT_EQ(Shown(v), book + "/tune.htm");
    EXPECT_EQ(v->HistoryFile.size(), history + 1);
    EXPECT_EQ(list->Row(operating), kept);
    EXPECT_TRUE(list->Expanded(operating));
    EXPECT_EQ(list->ListIndex(), operating + 1);

    // A chapter row opens nothing.
    Click(list, RowTitled(list, QStringLiteral("Twins")));
    EXPECT_EQ(Shown(v), book + "/tune.htm");
    EXPECT_EQ(v->HistoryFile.size(), history + 1);
}

TEST_F(Contents, BrokenBooksAreReportedContentsFirstAndNoWindowShows)
{
    WriteFile(book + "/cvtoc.xml", "<helpbook><page name=\"x\"");
    QFile::remove(book + "/cvindex.xml");
    EXPECT_FALSE(Open());
    EXPECT_EQ(Alerts(),
              (QStringList{"Corvane cannot read the cvtoc.xml file. Please make sure that it is a valid XML file that is "
                           "compatible with Corvane's TOC format.",
                           "Corvane cannot read the cvindex.xml file. Please make sure that it is located in the help "
                           "folder and that it is compatible with Corvane."}));

    testsupport::Prompts().Clear();
    QFile::remove(book + "/cvtoc.xml");
    WriteFile(book + "/cvindex.xml", "<helpindex><topic></helpindex>");
    EXPECT_FALSE(Open());
    EXPECT_EQ(Alerts(),
              (QStringList{"Corvane cannot read the cvtoc.xml file. Please make sure that it is located in the help "
                           "folder and that it is compatible with Corvane.",
                           "Corvane cannot read the cvindex.xml file. Please make sure that it is a valid XML file "
                           "that is compatible with Corvane's Index format."}));

    testsupport::Prompts().Clear();
    WriteFile(book + "/cvtoc.xml", "<helpbook/>");
    WriteFile(book + "/cvindex.xml", "<helpindex/>");
    CorvaneViewer* v = Open();
    ASSERT_TRUE(v);
    EXPECT_EQ(v->HelpList()->RowCount(), 0);
    EXPECT_EQ(v->IndexList()->RowCount(), 0);
    EXPECT_TRUE(Alerts().isEmpty());
}

using Index = ListsFixture;

// The row at the top of the list's view.
int TopRow(help::HelpListBox* list)
{
    return list->RowOf(list->itemAt(QPoint(2, 2)));
}

TEST_F(Index, TypingBringsTheFirstEntryThatBeginsSoToTheTop)
{
    CorvaneViewer* v = Open();
    ASSERT_TRUE(v);
    v->TabSelected(1);
    help::HelpListBox* list = v->IndexList();
    ASSERT_EQ(list->RowCount(), 65);
    EXPECT_EQ(list->Cell(0, 0), QStringLiteral("Zebra")); // file order kept
    EXPECT_EQ(list->Cell(1, 1), QStringLiteral("helpindex/topic[2]"));
    EXPECT_EQ(list->Cell(1, 2), QStringLiteral("topic"));
    EXPECT_EQ(list->Cell(1, 3), QStringLiteral("tune.htm"));

    const struct {
        const char* typed;
        const char* top;
    } cases[] = {{"ab", "Abacus"}, {"abo", "About"}, {"ABL", "Able"}, {"nothing begins so", "Able"}, {"", "Zebra"}};
    for (const auto& c : cases) {
        v->IndexField()->setText(QString::fromUtf8(c.typed));
        EXPECT_EQ(list->Cell(TopRow(list), 0), QString::fromUtf8(c.top))
            << c.typed << " " << list->verticalScrollBar()->value() << "/" << list->verticalScrollBar()->maximum();
        EXPECT_EQ(list->ListIndex(), -1) << c.typed;
    }
}

// The index is read when the window opens (a broken one stops it), but its
// rows are listed only once the window has been painted, or at once when
// the Index tab is chosen first.
TEST_F(Index, RowsAreListedAfterTheFirstPaintOrWhenTheTabIsChosen)
{
    // No first page: the window paints while its page is laid out, and
    // here it must not have been painted before it is seen.
    engine->Run(book + "/none.htm");
    CorvaneViewer* v = CorvaneGlobals::OpenViewers().value(0);
    ASSERT_TRUE(v);
    EXPECT_EQ(v->IndexList()->RowCount(), 0) << "not before the window is seen";
    ASSERT_TRUE(QTest::qWaitForWindowExposed(v));
    QTRY_COMPARE(v->IndexList()->RowCount(), 65);
    EXPECT_EQ(v->IndexList()->Cell(0, 0), QStringLiteral("Zebra"));
    delete v;

    engine->Run(book + "/home.htm");
    v = CorvaneGlobals::OpenViewers().value(0);
    ASSERT_TRUE(v);
    v->TabSelected(1);
    EXPECT_EQ(v->IndexList()->RowCount(), 65);
    // Listed once: the paint that follows adds nothing.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(v));
    QTest::qWait(20);
    EXPECT_EQ(v->IndexList()->RowCount(), 65);

    // The field's look-up lists them too.
    delete v;
    engine->Run(book + "/home.htm");
    v = CorvaneGlobals::OpenViewers().value(0);
    ASSERT_TRUE(v);
    v->IndexField()->setText(QStringLiteral("Ab"));
    EXPECT_EQ(v->IndexList()->RowCount(), 65);
}

TEST_F(Index, ChoosingAnEntryOpensItsPageAndTheContentsFollow)
{
    CorvaneViewer* v = Open();
    ASSERT_TRUE(v);
    v->TabSelected(1);
    const size_t history = v->HistoryFile.size();
    v->IndexList()->SetSelected(RowTitled(v->IndexList(), QStringLiteral("Apple")), true);
    Settle();
    EXPECT_EQ(Shown(v), book + "/tune.htm");
    EXPECT_EQ(v->HistoryFile.size(), history + 1);
    EXPECT_EQ(v->HelpTabs()->Value(), 1);
    const QStringList rows = Rows(v->HelpList());
    EXPECT_TRUE(rows.contains(QStringLiteral("Tuning the ATU*"))) << qPrintable(rows.join('|'));
}

// Topic selection over a table of sources, through the index list.
TEST_F(Index, TopicSourcesOfEveryKind)
{
    const struct {
        const char* source;
        const char* opens; // a page of the book, "" for none
        const char* url;   // what reaches the URL handler
        const char* script;
    } cases[] = {
        {"#x", "", "", ""},
        {"https://example.com/x", "", "https://example.com/x", ""},
        {"mailto:a@example.com", "", "mailto:a@example.com", ""},
        {"CVScript:Show%20Page%26Back", "", "", "Show Page&Back"},
        {"CVScript:go?u=http://y", "", "CVScript:go?u=http://y", ""},
        {"a b ://x.htm", "a b :/x.htm", "", ""},
        {"sub/my%20page.htm", "sub/my page.htm", "", ""},
        {"a%26b.htm", "a&b.htm", "", ""},
        {"a%2Fb.htm", "", "", ""},
        {"missing.htm", "", "", ""},
        {"../evil.htm", "", "", ""},
    };
    QByteArray index = "<helpindex>";
    for (const auto& c : cases)
        index += QByteArray("<topic name=\"") + c.source + "\" source=\"" + c.source + "\"/>";
    WriteFile(book + "/cvindex.xml", index + "</helpindex>");
    CorvaneViewer* v = Open();
    ASSERT_TRUE(v);
    v->TabSelected(1);
    help::HelpListBox* list = v->IndexList();
    for (int row = 0; row < static_cast<int>(std::size(cases)); ++row) {
        const auto& c = cases[row];
        recorder.urls.clear();
        engine->scripts.clear();
        const QString before = Shown(v);
        const size_t history = v->HistoryFile.size();
        list->SetSelected(row, true);
        Settle();
        const QString opens = QString::fromUtf8(c.opens);
        if (opens.isEmpty()) {
            EXPECT_EQ(Shown(v), before) << c.source;
            EXPECT_EQ(v->HistoryFile.size(), history) << c.source;
        } else {
            EXPECT_EQ(QFileInfo(Shown(v)).canonicalFilePath(), QFileInfo(book + "/" + opens).canonicalFilePath())
                << c.source;
            EXPECT_EQ(v->HistoryFile.size(), history + 1) << c.source;
        }
        // The URL handler sees the scheme in lower case.
        EXPECT_EQ(recorder.urls.join('|').compare(QString::fromUtf8(c.url), Qt::CaseInsensitive), 0) << c.source;
        EXPECT_EQ(engine->scripts.join('|'), QString::fromUtf8(c.script)) << c.source;
    }
    EXPECT_TRUE(Alerts().isEmpty()) << qPrintable(Alerts().join('|'));

    // The same row twice makes two history entries.
    const size_t history = v->HistoryFile.size();
    v->GetSelectedTopic(7, 1);
    Settle();
    v->GetSelectedTopic(7, 1);
    Settle();
    EXPECT_EQ(v->HistoryFile.size(), history + 2);
}

// A book of 10,000 index entries and 10,000 contents pages (100 chapters
// of 100): every row is where the walk of the tree puts it, whatever was
// opened, closed or typed before.
class LargeBook : public ListsFixture {
protected:
    void SetUp() override
    {
        ListsFixture::SetUp();
        QByteArray toc = "<helpbook>";
        for (int c = 0; c < 100; ++c) {
            toc += "<chapter name=\"Chapter " + QByteArray::number(c) + "\">";
            for (int p = 0; p < 100; ++p)
                toc += "<page name=\"Page " + QByteArray::number(c) + "." + QByteArray::number(p) + "\" source=\"p"
                       + QByteArray::number(c * 100 + p) + ".htm\"/>";
            toc += "</chapter>";
        }
        WriteFile(book + "/cvtoc.xml", toc + "</helpbook>");
        QByteArray index = "<helpindex>";
        for (int i = 0; i < 10000; ++i)
            index += "<topic name=\"Entry " + QByteArray::number(i).rightJustified(5, '0') + "\" source=\"p"
                     + QByteArray::number(i) + ".htm\"/>";
        WriteFile(book + "/cvindex.xml", index + "</helpindex>");
        for (int i : {0, 7342, 7650, 9999})
            WriteFile(book + "/p" + QString::number(i) + ".htm", "<html><body><p>Page</p></body></html>");
    }

    // The rows as the tree holds them, against the numbers both ways.
    static void ExpectRowsInTreeOrder(help::HelpListBox* list)
    {
        int row = 0;
        for (QTreeWidgetItemIterator it(list); *it; ++it, ++row) {
            ASSERT_EQ(list->Row(row), *it) << row;
            ASSERT_EQ(list->RowOf(*it), row) << row;
        }
        EXPECT_EQ(list->RowCount(), row);
        EXPECT_EQ(list->Row(row), nullptr);
        EXPECT_EQ(list->Row(-1), nullptr);
    }
};

TEST_F(LargeBook, TenThousandRowsAreFoundByNumberBothWays)
{
    CorvaneViewer* v = Open(QStringLiteral("p7342.htm"));
    ASSERT_TRUE(v);
    help::HelpListBox* contents = v->HelpList();
    // Chapter 73 open, its page 42 selected.
    EXPECT_EQ(contents->RowCount(), 200);
    EXPECT_EQ(contents->ListIndex(), 73 + 1 + 42);
    EXPECT_EQ(contents->Cell(contents->ListIndex(), 0), QStringLiteral("Page 73.42"));
    EXPECT_EQ(contents->Cell(contents->ListIndex(), 3), QStringLiteral("p7342.htm"));
    EXPECT_EQ(contents->Cell(74 + 100, 0), QStringLiteral("Chapter 74"));
    ExpectRowsInTreeOrder(contents);

    // Every chapter open: 10,100 rows; closed again: 100.
    v->BtnExpand_MouseDown(v->BtnExpand(), 1, 1);
    ASSERT_EQ(contents->RowCount(), 10100);
    EXPECT_EQ(contents->Cell(9 * 101 + 1 + 99, 0), QStringLiteral("Page 9.99"));
    EXPECT_EQ(contents->Cell(10099, 0), QStringLiteral("Page 99.99"));
    EXPECT_EQ(contents->Cell(7342 / 100 * 101 + 1 + 42, 3), QStringLiteral("p7342.htm"));
    ExpectRowsInTreeOrder(contents);
    // One chapter closed in the middle, then the page after it chosen.
    contents->SetExpanded(50 * 101, false);
    EXPECT_EQ(contents->RowCount(), 10000);
    EXPECT_EQ(contents->Cell(50 * 101 + 1, 0), QStringLiteral("Chapter 51"));
    ExpectRowsInTreeOrder(contents);
    v->BtnCollapse_MouseDown(v->BtnCollapse(), 1, 1);
    EXPECT_EQ(contents->RowCount(), 100);
    ExpectRowsInTreeOrder(contents);
    v->ListTOC(book + "/p9999.htm");
    EXPECT_EQ(contents->RowCount(), 200);
    EXPECT_EQ(contents->ListIndex(), 199);
    EXPECT_EQ(contents->Cell(199, 0), QStringLiteral("Page 99.99"));

    // The index: the look-up brings the first entry that begins so to the top.
    v->TabSelected(1);
    help::HelpListBox* index = v->IndexList();
    ASSERT_EQ(index->RowCount(), 10000);
    ExpectRowsInTreeOrder(index);
    for (const auto& [typed, top] : {std::pair{"entry 0765", 7650}, std::pair{"Entry 09999", 9999},
                                     std::pair{"Entry 1", 9999}, std::pair{"ENTRY 00", 0}}) {
        v->IndexField()->setText(QString::fromLatin1(typed));
        // The last rows cannot reach the top: the list stops at its end.
        if (top + index->viewport()->height() / index->visualItemRect(index->Row(0)).height() < 10000)
            EXPECT_EQ(TopRow(index), top) << typed;
        else
            EXPECT_TRUE(index->visualItemRect(index->Row(top)).intersects(index->viewport()->rect())) << typed;
    }
    index->SetSelected(7650, true);
    Settle();
    EXPECT_EQ(Shown(v), book + "/p7650.htm");
    EXPECT_EQ(contents->Cell(contents->ListIndex(), 0), QStringLiteral("Page 76.50"));
    EXPECT_EQ(v->HistoryTitle.front(), QStringLiteral("Page 76.50"));
}

TEST_F(Contents, ATitleCutOffByTheListShowsWholeInATooltip)
{
    WriteFile(book + "/cvtoc.xml", "<helpbook><page name=\"Short\" source=\"home.htm\"/>"
                                   "<page name=\"A title far too long to fit into the narrow contents list\" "
                                   "source=\"two.htm\"/></helpbook>");
    CorvaneViewer* v = Open();
    ASSERT_TRUE(v);
    help::HelpListBox* list = v->HelpList();
    const auto tipAt = [&](int row) {
        const QPoint at = list->visualItemRect(list->Row(row)).center();
        QHelpEvent event(QEvent::ToolTip, at, list->viewport()->mapToGlobal(at));
        QApplication::sendEvent(list->viewport(), &event);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    // (A tip once shown fades on a timer: the row that fits goes first.)
    EXPECT_EQ(tipAt(0), QString());
    EXPECT_EQ(tipAt(1), QStringLiteral("A title far too long to fit into the narrow contents list"));
    QToolTip::hideText();
}

} // namespace
