#include "HelpFixture.h"

#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>

using helptest::HelpFixture;
using helptest::Settle;
using helptest::WriteFile;

namespace {

// Whether the document shown holds a picture (an image object).
bool ShowsPicture(const QTextDocument* doc)
{
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isImageFormat())
                return true;
    return false;
}

bool ShowsBold(const QTextDocument* doc)
{
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().fontWeight() > QFont::Normal)
                return true;
    return false;
}

} // namespace

TEST_F(HelpFixture, LoadHelpFileTakesTheKindFromTheNameAndShowsByTheRealSuffix)
{
    CorvaneViewer* viewer = Open();
    ASSERT_NE(viewer, nullptr);
    WriteFile(book + "/a.txt", "plain <b>not bold</b>");
    QImage pic(4, 4, QImage::Format_RGB32);
    pic.fill(Qt::blue);
    pic.save(book + "/a.PNG", "PNG");
    WriteFile(book + "/Y.HTML", "<html><body><b>Bold Y</b></body></html>");
    WriteFile(book + "/faq.txt.htm", "<html><body><b>FAQ</b></body></html>");
    WriteFile(book + "/chart.png.htm", "<html><body><p>Chart</p></body></html>");
    WriteFile(book + "/notes.rtf", "{\\rtf1 notes}");
    WriteFile(book + "/readme", "readme");
    WriteFile(book + "/clip.mov", "movie");

    struct Case {
        const char* name;
        bool recorded;  // added to the history when asked
        bool loaded;    // the view shows it (IsCVLink set)
        const char* shows; // text expected in the view ("" for a picture)
        bool picture;
        bool bold;
    };
    const Case cases[] = {
        {"a.txt", true, true, "plain <b>not bold</b>", false, false},
        {"a.PNG", false, true, "", true, false},
        {"Y.HTML", true, true, "Bold Y", false, true},
        {"faq.txt.htm", true, true, "FAQ", false, true},
        {"chart.png.htm", false, true, "Chart", false, false},
        {"notes.rtf", false, false, "Page two", false, false},
        {"readme", false, false, "Page two", false, false},
        {"clip.mov", false, true, "clip.mov", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        viewer->LoadHelpFile(book + "/two.htm", false, false, {});
        Settle();
        const size_t before = viewer->HistoryFile.size();
        viewer->IsBackHistory = false;
        viewer->LoadHelpFile(book + "/" + c.name, true, false, {});
        EXPECT_EQ(viewer->IsCVLink, c.loaded);
        EXPECT_EQ(viewer->HistoryFile.size(), before + (c.recorded ? 1 : 0));
        EXPECT_EQ(viewer->IsBackHistory, c.recorded);
        if (c.recorded) {
            EXPECT_EQ(viewer->HistoryFile[0], book + "/" + c.name);
        }
        const QTextDocument* doc = viewer->HelpView()->document();
        EXPECT_TRUE(doc->toPlainText().contains(QString::fromLatin1(c.shows))) << doc->toPlainText().toStdString();
        EXPECT_EQ(ShowsPicture(doc), c.picture);
        EXPECT_EQ(ShowsBold(doc), c.bold);
        Settle();
        EXPECT_FALSE(viewer->IsCVLink);
    }
    // A missing file or none: nothing happens, nothing is said.
    viewer->LoadHelpFile(book + "/gone.htm", true, false, {});
    viewer->LoadHelpFile(QString(), true, false, {});
    EXPECT_FALSE(viewer->IsCVLink);
    EXPECT_TRUE(Alerts().isEmpty());
}

TEST_F(HelpFixture, ATextShownAgainstAPageResolvesItsLinksAndPicturesInThePagesFolder)
{
    CorvaneViewer* viewer = Open();
    ASSERT_NE(viewer, nullptr);
    help::HelpView* view = viewer->HelpView();
    view->LoadPage("<html><body><a href=\"near.htm\">near</a><img src=\"dot.png\"></body></html>", book + "/sub/page.htm");
    Settle();
    const QVariant image = view->document()->resource(QTextDocument::ImageResource, QUrl("dot.png"));
    ASSERT_TRUE(image.canConvert<QImage>());
    EXPECT_EQ(image.value<QImage>().size(), QSize(3, 2));
    emit view->anchorClicked(QUrl("near.htm"));
    Settle();
    EXPECT_TRUE(view->toPlainText().contains("Near"));
    EXPECT_EQ(viewer->HistoryFile[0], book + "/sub/near.htm");
}

TEST_F(HelpFixture, AddToHistoryInsertsAtTheCurrentEntryWithTheContentsTitle)
{
    CorvaneViewer* viewer = Open();
    ASSERT_NE(viewer, nullptr);
    viewer->AddToHistory(book + "/two.htm");
    viewer->AddToHistory(book + "/pic.png");
    viewer->AddToHistory(book + "/o'brien.htm");
    viewer->AddToHistory(book + "/a:b.htm");
    viewer->AddToHistory(book + "/sub/page.htm");
    viewer->AddToHistory(book + "/nothere.htm");
    viewer->AddToHistory(QString());
    EXPECT_EQ(viewer->HistoryTitle,
              (QStringList{"Deep Page", "Colon Page", "O'Brien's Page", "pic.png", "Second Page", "Welcome", ""}));
    EXPECT_TRUE(Alerts().isEmpty());

    viewer->HistoryNum = 2;
    viewer->AddToHistory(book + "/two.htm");
    EXPECT_EQ(viewer->HistoryNum, 2);
    EXPECT_EQ(viewer->HistoryFile[2], book + "/two.htm");
    EXPECT_EQ(viewer->HistoryFile[3], book + "/o'brien.htm");
    EXPECT_EQ(viewer->HistoryFile.back(), QString());

    // The help folder's path standing again deeper down is part of the name.
    EXPECT_EQ(viewer->TopicSourceOf(book + "/sub" + book + "/x.htm"), "sub" + book + "/x.htm");
}
