// The help book the program ships: pages, contents and index, laid out in
// the bundle's Help folder and in the "Help" folder beside the bundle.
#include "help/CorvaneEngine.h"
#include "help/CorvaneViewer.h"
#include "help/HelpControls.h"
#include "help/HelpFiles.h"
#include "help/HelpView.h"
#include "help/PageLayout.h"

#include "link/Globals.h"
#include "support/HelpPages.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTextBrowser>
#include <QTest>
#include <gtest/gtest.h>
#include <pugixml.hpp>

namespace {

// The macro must expand to a string literal, as it is joined to "/Help" when compiled.
QString bundleHelp()
{
    return QStringLiteral(VLA_BUNDLE_RESOURCES "/Help");
}

// A file that cannot be opened gives empty bytes, which then fail the caller's search for a body
// element.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Owns both parsed documents. Nodes and query results point into them, so a Book must outlive
// whatever was taken from it; pugixml documents cannot be copied, which is why loadBook fills one
// by reference.
struct Book {
    pugi::xml_document toc;
    pugi::xml_document index;
};

// Returns void because gtest's ASSERT macros need it. A failed one leaves just this function: the
// caller goes on with whatever was parsed.
void loadBook(const QString& folder, Book& book)
{
    const QDir dir(folder);
    ASSERT_TRUE(book.toc.load_file(QFile::encodeName(dir.filePath(QStringLiteral("cvtoc.xml"))).constData()))
        << qPrintable(folder);
    ASSERT_TRUE(book.index.load_file(QFile::encodeName(dir.filePath(QStringLiteral("cvindex.xml"))).constData()))
        << qPrintable(folder);
}

// Bare names from the top of the folder, without subfolders. Sorting by name lets the lists of two
// folders be compared directly.
QStringList pageFiles(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral("*.htm"), QStringLiteral("*.html")}, QDir::Files, QDir::Name);
}

TEST(HelpBook, EveryContentsAndIndexEntryNamesAFileOfTheBook)
{
    for (const QString& folder : {bundleHelp(), QStringLiteral(VLA_SIDE_HELP)}) {
        Book book;
        loadBook(folder, book);
        const pugi::xml_node toc = book.toc.document_element();
        const pugi::xml_node index = book.index.document_element();
        // The queries ask for these names in lower case.
        EXPECT_STREQ(toc.name(), "helpbook");
        EXPECT_STREQ(index.name(), "helpindex");

        QStringList listed;
        int sources = 0;
        // Takes elements at any depth, since chapters can hold pages further down. A chapter needs
        // a name but no source, so just the pages add to the list.
        for (const pugi::xpath_node& n : toc.select_nodes("descendant::*")) {
            const QString element = QString::fromUtf8(n.node().name());
            EXPECT_TRUE(element == QLatin1String("chapter") || element == QLatin1String("page")) << qPrintable(element);
            EXPECT_FALSE(QString::fromUtf8(n.node().attribute("name").value()).isEmpty());
            if (element == QLatin1String("page"))
                listed << QString::fromUtf8(n.node().attribute("source").value());
        }
        // The index is flat: each child of the root must be a topic, and each topic's source is
        // checked like a page's.
        for (const pugi::xml_node topic : index.children()) {
            EXPECT_STREQ(topic.name(), "topic");
            listed << QString::fromUtf8(topic.attribute("source").value());
        }
        // Sources must be plain relative names, so that they serve as file paths unchanged.
        // "two.htm#end" fails on the "#", and a missing source, read as an empty string, fails
        // because at least one character is required.
        static const QRegularExpression plainName(QStringLiteral("^[A-Za-z0-9._/-]+$"));
        for (const QString& source : listed) {
            ++sources;
            EXPECT_TRUE(plainName.match(source).hasMatch()) << qPrintable(source);
            EXPECT_TRUE(QFileInfo(QDir(folder).filePath(source)).isFile()) << qPrintable(source);
        }
        // Keeps a nearly empty book from passing just because the loops above had little to check.
        EXPECT_GT(sources, 20);
    }
}

// The reverse of the test before: there each entry must have a file, here each page file must have
// an entry.
TEST(HelpBook, EveryPageHasABodyAndIsInTheContents)
{
    Book book;
    loadBook(bundleHelp(), book);
    QStringList inContents;
    for (const pugi::xpath_node& n : book.toc.select_nodes("//page"))
        inContents << QString::fromUtf8(n.node().attribute("source").value());

    const QStringList pages = pageFiles(bundleHelp());
    EXPECT_GE(pages.size(), 15);
    for (const QString& page : pages) {
        const QByteArray text = readAll(QDir(bundleHelp()).filePath(page));
        // The search is for the exact lower-case tag, so a body tag with attributes would fail.
        EXPECT_TRUE(text.contains("<body>")) << qPrintable(page);
        EXPECT_TRUE(text.contains("<title>")) << qPrintable(page);
        // Bytes that are not valid UTF-8 decode to the replacement character, which encodes
        // differently: a lone 0xE9 comes back as the three bytes EF BF BD, and the comparison
        // fails.
        EXPECT_TRUE(QString::fromUtf8(text).toUtf8() == text) << qPrintable(page) << " is not UTF-8";
        EXPECT_TRUE(inContents.contains(page)) << qPrintable(page);
    }
}

TEST(HelpBook, HoldsEveryHostPageAndTheHomePage)
{
    Globals::appHelpFolder = bundleHelp();
    // Built for its default HomePage and never run.
    const CorvaneEngine engine(QPoint(0, 0));
    // The Help menu, the configuration editor, the clock window, and the
    // help window's Home.
    for (const QString& page : {QStringLiteral("VLA2200Utility.htm"), QStringLiteral("EditConfiguration.htm"),
                                QStringLiteral("Configuration.htm"), engine.HomePage})
        for (const QString& folder : {bundleHelp(), QStringLiteral(VLA_SIDE_HELP)})
            EXPECT_TRUE(QFileInfo(QDir(folder).filePath(page)).isFile()) << qPrintable(folder + "/" + page);
    // The book beside the bundle (for the browser) is the same book.
    const QDir dir(bundleHelp());
    // The names are compared first because the loop below walks the bundle's pages alone; an extra
    // page in the side folder would otherwise go unnoticed.
    EXPECT_EQ(pageFiles(bundleHelp()), pageFiles(QStringLiteral(VLA_SIDE_HELP)));
    for (const QString& page : pageFiles(bundleHelp()))
        EXPECT_EQ(readAll(QDir(VLA_SIDE_HELP).filePath(page)), readAll(dir.filePath(page))) << qPrintable(page);
}

// The Help menu's page and Home each select their own row of the contents
// and give their history entry the page's title.
TEST(HelpBook, HomeAndTheHelpMenusPageSelectTheirRowsAndTitles)
{
    Globals::appHelpFolder = bundleHelp();
    // Set before any page is asked for, so that a slow machine or build does not turn a good page
    // into an alert.
    const help::ScopedLayoutBounds bounds(help::kRoomyLayoutBounds);
    CorvaneGlobals::Corvane = std::make_unique<CorvaneEngine>(QPoint(0, 0));
    CorvaneGlobals::Corvane->Run(QDir(bundleHelp()).filePath(QStringLiteral("VLA2200Utility.htm")));
    const QList<CorvaneViewer*> viewers = CorvaneGlobals::OpenViewers();
    ASSERT_EQ(viewers.size(), 1);
    // Pages are prepared outside this call, so the selected row and the title are read after the
    // wait.
    ASSERT_TRUE(testsupport::WaitForHelpPages());
    CorvaneViewer* v = viewers.front();
    help::HelpListBox* list = v->HelpList();
    // A negative index would mean that no row is selected, and Cell would then have no row to
    // read.
    ASSERT_GE(list->ListIndex(), 0);
    EXPECT_EQ(list->Cell(list->ListIndex(), 0), QStringLiteral("VLA2200 Utility"));
    // The newest entry is at the front, so the same expression gives "Welcome" after the click on
    // Home.
    EXPECT_EQ(v->HistoryTitle.front(), QStringLiteral("VLA2200 Utility"));
    // Home's file is VLA2200Utility.html and the menu's page is VLA2200Utility.htm. They differ by
    // one letter, so this step shows that the two are told apart in both the contents and the
    // history.
    v->BtnHome_MouseDown(v->BtnHome(), 1, 1);
    ASSERT_TRUE(testsupport::WaitForHelpPages());
    ASSERT_GE(list->ListIndex(), 0);
    EXPECT_EQ(list->Cell(list->ListIndex(), 0), QStringLiteral("Welcome"));
    EXPECT_EQ(v->HistoryTitle.front(), QStringLiteral("Welcome"));
    EXPECT_EQ(v->HistoryFile.front(), QDir(bundleHelp()).filePath(QStringLiteral("VLA2200Utility.html")));
    // There is no fixture here to clean up: the windows are closed first, then the engine is
    // released, so the next test starts without either.
    for (CorvaneViewer* w : CorvaneGlobals::OpenViewers())
        w->close();
    CorvaneGlobals::Corvane.reset();
}

TEST(HelpBook, TheIndexIsInAlphabeticalOrder)
{
    Book book;
    loadBook(bundleHelp(), book);
    QStringList names;
    for (const pugi::xml_node topic : book.index.document_element().children())
        names << QString::fromUtf8(topic.attribute("name").value());
    ASSERT_GT(names.size(), 30);
    // Comparing neighbours is enough to order the whole list. Equal names fail too, even if they
    // differ in case. The order goes by character code, not by locale, so a space comes before
    // letters: "Band Switch" belongs before "Bandwidth".
    for (int i = 1; i < names.size(); ++i)
        EXPECT_LT(QString::compare(names[i - 1], names[i], Qt::CaseInsensitive), 0)
            << qPrintable(names[i - 1]) << " before " << qPrintable(names[i]);
}

// Every page of the shipped book is laid out by the page-layout helper and
// opens without an alert, under the bounds the program ships with but its
// processor deadline and its clock: the view's checks of each file, its
// size, its pictures' and style sheets' budgets, and the helper's memory.
// Whether each page is laid out within the deadline turns on the speed of
// the machine and of the build, which no test may: bench_help prints the
// book's slowest page under the real bounds and its margin.
TEST(HelpBook, EveryPageIsShownWithoutAnAlert)
{
    Globals::appHelpFolder = bundleHelp();
    // Holds the shipped limits, of which the memory is used here; both time limits come from the
    // roomy bounds.
    const help::LayoutBounds real;
    const help::ScopedLayoutBounds bounds({help::kRoomyLayoutBounds.processorMs, help::kRoomyLayoutBounds.stallMs,
                                           real.memory});
    CorvaneGlobals::Corvane = std::make_unique<CorvaneEngine>(QPoint(0, 0));
    const QStringList pages = pageFiles(bundleHelp());
    ASSERT_GE(pages.size(), 10);
    // This run just provides the window. The loop then loads each page into it, the first one
    // included, without running the engine again.
    CorvaneGlobals::Corvane->Run(QDir(bundleHelp()).filePath(pages.front()));
    const QList<CorvaneViewer*> viewers = CorvaneGlobals::OpenViewers();
    ASSERT_EQ(viewers.size(), 1);
    help::HelpView* view = viewers.front()->HelpView();
    for (const QString& page : pages) {
        SCOPED_TRACE(page.toStdString());
        const QString path = QDir(bundleHelp()).filePath(page);
        // Asked apart from the window, so that a file refused by the checks can be told from one
        // whose layout failed.
        EXPECT_EQ(help::CheckViewFile(path, bundleHelp()), help::ReadStatus::Ok);
        // Emptied before each load, so that what is recorded below belongs to this page.
        testsupport::Prompts().Clear();
        viewers.front()->LoadHelpFile(path, false, false, QString());
        ASSERT_TRUE(testsupport::WaitForHelpPages());
        // A prompt of any kind counts as a failure, and its text goes into the test's output.
        for (const auto& r : testsupport::Prompts().Records())
            ADD_FAILURE() << qPrintable(r.text) << " " << qPrintable(r.explanation);
        EXPECT_EQ(viewers.front()->CurrentPage(), path);
        EXPECT_TRUE(view->LastLayout().laid);
        EXPECT_GE(view->LastLayout().ms, 0);
        // The view's figures for the page just loaded are held against its own limits: bytes of
        // the page, number of picture decodes, bytes of pictures.
        EXPECT_LE(view->PageBytes(), help::kPageLimit);
        EXPECT_LE(view->PictureDecodes(), help::HelpView::kPageDecodes);
        EXPECT_LE(view->PictureBytes(), help::HelpView::kPageBytes);
    }
    for (CorvaneViewer* v : CorvaneGlobals::OpenViewers())
        v->close();
    CorvaneGlobals::Corvane.reset();
}

// The help window on the shipped book, for a person to look at.
TEST(HelpBook, PicturesOfTheHelpWindowOnTheBook)
{
    Globals::appHelpFolder = bundleHelp();
    const help::ScopedLayoutBounds bounds(help::kRoomyLayoutBounds);
    CorvaneGlobals::Corvane = std::make_unique<CorvaneEngine>(QPoint(0, 0));
    for (const char* page : {"VLA2200Utility.htm", "Configuration.htm", "Operate.htm"}) {
        // Each Run replaces the window, so the viewer is fetched anew on each pass and its history
        // starts again, which is why Back is off every time.
        CorvaneGlobals::Corvane->Run(QDir(bundleHelp()).filePath(QString::fromLatin1(page)));
        const QList<CorvaneViewer*> viewers = CorvaneGlobals::OpenViewers();
        ASSERT_EQ(viewers.size(), 1);
        ASSERT_TRUE(testsupport::WaitForHelpPages());
        const QString shown = viewers.front()->HelpView()->toPlainText();
        EXPECT_FALSE(shown.isEmpty()) << page;
        EXPECT_FALSE(viewers.front()->IsBackHistory) << page << ": nothing to go back to on the first page";
        if (QLatin1String(page) == QLatin1String("VLA2200Utility.htm")) {
            // The dash is three bytes in UTF-8; read in a one-byte encoding it would become three
            // characters and the text would not match.
            EXPECT_TRUE(shown.contains(QStringLiteral("160–6 m"))) << "the page is read as UTF-8";
        }
        // The part of the page's name before its first dot names the picture: Operate.htm gives
        // help-book-Operate.png.
        viewers.front()->grab().save(testsupport::OutputFolder() + QStringLiteral("/help-book-") +
                                     QString::fromLatin1(page).section(QLatin1Char('.'), 0, 0) +
                                     QStringLiteral(".png"));
    }
    for (CorvaneViewer* v : CorvaneGlobals::OpenViewers())
        v->close();
    CorvaneGlobals::Corvane.reset();
}

} // namespace
