/*
 * Drives the viewer by emitting the page view's own signals, anchorClicked for a followed link and
 * highlighted for one under the mouse, and checks where each link ends up. A link may go to the
 * URL handler, to the script engine or into the view, and only some of these are recorded in the
 * history. After each click Settle() runs before any result is read.
 */
#include "HelpFixture.h"
#include "support/Recorded.h"

#include <QLabel>
#include <QTextBrowser>

using helptest::HelpFixture;
using helptest::Settle;

TEST_F(HelpFixture, ExternalAndScriptLinksNeverLoadInTheView)
{
    CorvaneViewer* viewer = Open();
    ASSERT_NE(viewer, nullptr);
    help::HelpView* view = viewer->HelpView();
    struct Case {
        const char* href;
        const char* url;    // what reaches the URL handler ("" none)
        const char* script; // what reaches RunScript (nullptr none)
    };
    const Case cases[] = {
        {"http://example.com/a", "http://example.com/a", nullptr},
        {"HTTP://example.com/B", "http://example.com/B", nullptr},
        {"https://example.com/", "https://example.com/", nullptr},
        {"ftp://example.com/f", "ftp://example.com/f", nullptr},
        {"mailto:op@example.com", "mailto:op@example.com", nullptr},
        {"CVScript:Open%20Page%26Back", "", "Open Page&Back"},
        {"CVScript:say('hi')", "", "say(\"hi\")"},
        {"CVScript:go?u=http://y", "cvscript:go?u=http://y", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.href);
        // Both recorders add to their lists, and the checks compare whole lists, so each case must
        // start empty.
        recorder.urls.clear();
        engine->scripts.clear();
        emit view->anchorClicked(QUrl(QString::fromLatin1(c.href)));
        Settle();
        EXPECT_EQ(recorder.urls, QString(c.url).isEmpty() ? QStringList() : QStringList{c.url});
        EXPECT_EQ(engine->scripts, c.script ? QStringList{c.script} : QStringList());
        EXPECT_TRUE(view->toPlainText().contains("Welcome home"));
        // Two entries are what the history holds straight after Open(), so none of these links was
        // recorded.
        EXPECT_EQ(viewer->HistoryFile.size(), 2u);
    }

    // An address the system cannot open (an invalid one) is still never
    // loaded by the view; "mailto:" counts only at the start.
    EXPECT_TRUE(viewer->HelpView_CancelLoad(view, "http://example.com:99999999/"));
    // True keeps an address out of the view; false lets the view load it.
    EXPECT_FALSE(viewer->HelpView_CancelLoad(view, "file:///x/mailto:y.htm"));
}

TEST_F(HelpFixture, AFollowedPageLinkIsRecordedWhereTheHistoryStands)
{
    CorvaneViewer* viewer = Open();
    ASSERT_NE(viewer, nullptr);
    help::HelpView* view = viewer->HelpView();
    viewer->AddToHistory(book + "/two.htm");
    viewer->AddToHistory(book + "/two.htm");
    // The history now holds four entries. The click inserts at index 2 and pushes the later ones
    // down, making five, while HistoryNum stays at 2.
    viewer->HistoryNum = 2;
    emit view->anchorClicked(QUrl("two.htm"));
    Settle();
    EXPECT_TRUE(view->toPlainText().contains("Page two"));
    EXPECT_EQ(viewer->HistoryNum, 2);
    EXPECT_EQ(viewer->HistoryFile.size(), 5u);
    EXPECT_EQ(viewer->HistoryTitle[2], "Second Page");
    EXPECT_TRUE(viewer->IsBackHistory);

    // A picture is shown and recorded nowhere; a place in the page only
    // scrolls.
    emit view->anchorClicked(QUrl("pic.png"));
    Settle();
    emit view->anchorClicked(QUrl("#end"));
    Settle();
    EXPECT_EQ(viewer->HistoryFile.size(), 5u);

    // A failed load leaves nothing pending: the next followed link is the
    // user's own and is recorded.
    viewer->LoadHelpFile(book + "/two.htm", false, false, {});
    // Reported before Settle(), while IsCVLink is still set for the load just begun.
    view->ReportError(5, "Timeout");
    Settle();
    EXPECT_EQ(Alerts(), QStringList{"HTMLViewer.Error (5): Timeout"});
    EXPECT_EQ(testsupport::LastOf(testsupport::Prompts().Records()).text, "The Help System's HTML Viewer encounted a problem.");
    EXPECT_FALSE(viewer->IsCVLink);
    emit view->anchorClicked(QUrl("home.htm"));
    Settle();
    // Only home.htm was added, as the failed load was asked not to record itself.
    EXPECT_EQ(viewer->HistoryFile.size(), 6u);
}

TEST_F(HelpFixture, TheStatusLabelNamesWhereALinkLeads)
{
    CorvaneViewer* viewer = Open();
    ASSERT_NE(viewer, nullptr);
    help::HelpView* view = viewer->HelpView();
    struct Case {
        const char* link;
        const char* label;
    };
    const Case cases[] = {
        {"http://example.com/a", "http://example.com/a"},
        {"mailto:op@example.com", "mailto:op@example.com"},
        {"CVScript:run", "Click to Run Script"},
        {"two.htm", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        // Old text makes the cases that expect an empty label prove that it was cleared.
        viewer->StatusLabel()->setText("stale");
        emit view->highlighted(QUrl(QString::fromLatin1(c.link)));
        EXPECT_EQ(viewer->StatusLabel()->text(), c.label);
    }
    // This text holds an address but no quote marks, and the label must not show it.
    viewer->HelpView_StatusChanged(view, "no quotes http://x");
    EXPECT_EQ(viewer->StatusLabel()->text(), "");
}
