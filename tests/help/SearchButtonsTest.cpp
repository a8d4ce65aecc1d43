// The help window's search, its opening on a term, and the four list
// buttons under the lists.
#include "ListsFixture.h"

#include "help/HelpFiles.h"
#include "help/HelpPageText.h"
#include "help/Pictures.h"
#include "support/WindowSystem.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTextDocument>
#include <QPointer>

#include <functional>

using helptest::ListsFixture;
using helptest::OpenWatch;
using helptest::MarkedHits;
using helptest::Settle;
using helptest::WriteFile;

namespace {

using Search = ListsFixture;

QStringList Titles(help::HelpListBox* list)
{
    QStringList out;
    for (int row = 0; row < list->RowCount(); ++row)
        out << list->Cell(row, 0);
    return out;
}

void SearchFor(CorvaneViewer* v, const QString& term)
{
    v->TabSelected(2);
    v->SearchField()->setText(term);
    v->SearchBtn()->click();
    Settle();
}

TEST_F(Search, FindsTitlesKeywordsAndBodyTextButNotTheHead)
{
    CorvaneViewer* v = Open();
    ASSERT_TRUE(v);
    const struct {
        const char* term;
        QStringList hits;
    } cases[] = {
        {"TUNE", {"Tuning the ATU"}},                  // its description, case ignored
        {"transmit", {"Tuning the ATU"}},              // only in the body
        {"Tuning", {"Tuning the ATU"}},                // title, and <title> alone finds nothing more
        {"page two", {"Two", "Two again"}},            // listed twice: two rows
        {"shoutword", {}},                             // a "Page" element is never searched
        {"capacitors", {"Relays"}},                    // "&amp;" decoded, apostrophe in the name
        {"blank in the", {"My Page"}},                 // a "%20" source followed
    };
    for (const auto& c : cases) {
        SearchFor(v, QString::fromUtf8(c.term));
        EXPECT_EQ(Titles(v->SearchList()), c.hits) << c.term;
        EXPECT_EQ(v->SearchList()->ListIndex(), -1) << c.term;
        EXPECT_EQ(v->focusWidget(), v->SearchField()) << c.term;
        EXPECT_EQ(v->SearchField()->selectedText(), QString::fromUtf8(c.term)) << c.term;
    }
    EXPECT_TRUE(Alerts().isEmpty());
    const int row = 0;
    SearchFor(v, QStringLiteral("page two"));
    EXPECT_EQ(v->SearchList()->Cell(row, 1), QStringLiteral("two.htm"));
    EXPECT_EQ(v->SearchList()->Cell(row, 2), QStringLiteral("page two"));
}

// A window keeps its pages' text from one search to the next, and reads a
// page again once its file is no longer the one read.
TEST_F(Search, PageTextsAreKeptUntilTheirFileChanges)
{
    CorvaneViewer* v = Open();
    ASSERT_TRUE(v);
    SearchFor(v, QStringLiteral("transmit"));
    EXPECT_EQ(Titles(v->SearchList()), QStringList{"Tuning the ATU"});

    const QString tune = book + "/tune.htm";
    const QString relays = book + "/sub/relay's page.htm";
    // Rewritten in place, longer: the new text is searched.
    WriteFile(tune, "<html><body><p>Tune the ATU before you transmit; the tuner rests.</p></body></html>");
    // Replaced by another file of the same size and time: a new file.
    const QString swap = book + "/swap.tmp";
    WriteFile(swap, "<html><body><p>Relays &amp; condensers</p></body></html>");
    ASSERT_EQ(QFileInfo(swap).size(), QFileInfo(relays).size());
    {
        QFile f(swap);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(QFileInfo(relays).lastModified(), QFileDevice::FileModificationTime));
    }
    ASSERT_TRUE(QFile::remove(relays));
    ASSERT_TRUE(QFile::rename(swap, relays));
    // Gone: it holds nothing.
    ASSERT_TRUE(QFile::remove(book + "/shout.htm"));

    const struct {
        const char* term;
        QStringList hits;
    } cases[] = {
        {"tuner rests", {"Tuning the ATU"}},
        {"condensers", {"Relays"}},
        {"capacitors", {}},
        {"blank in the", {"My Page"}}, // unchanged, still found
    };
    for (const auto& c : cases) {
        SearchFor(v, QString::fromUtf8(c.term));
        EXPECT_EQ(Titles(v->SearchList()), c.hits) << c.term;
    }
    // Back again: the page is read anew.
    WriteFile(relays, "<html><body><p>Relays &amp; capacitors</p></body></html>");
    SearchFor(v, QStringLiteral("capacitors"));
    EXPECT_EQ(Titles(v->SearchList()), QStringList{"Relays"});
}

// Lets the window run until `done`, for at most two seconds.
bool RunUntil(const std::function<bool()>& done)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 2000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

// Once the window is painted its pages' text is read while it is idle: the
// search then opens only a page changed since, and finds its new text.
TEST_F(Search, PageTextsAreReadAheadOnceTheWindowIsShown)
{
    const QStringList pages = {book + "/tune.htm", book + "/sub/relay's page.htm", book + "/sub/my page.htm",
                               book + "/home.htm"};
    WriteFile(book + "/home.htm", "<html><body><p>Welcome</p></body></html>");
    OpenWatch watch;
    for (const QString& page : pages)
        watch.Watch(page);
    CorvaneViewer* v = Open();
    ASSERT_TRUE(v);
    v->show();
    QStringList opened;
    EXPECT_TRUE(RunUntil([&] {
        opened += watch.Opened();
        opened.removeDuplicates();
        return opened.size() == pages.size() && !v->ReadingAhead();
    })) << qPrintable(opened.join(", "));

    WriteFile(book + "/tune.htm", "<html><body><p>Tune the ATU; the tuner rests.</p></body></html>");
    watch.Opened();
    SearchFor(v, QStringLiteral("tuner rests"));
    EXPECT_EQ(Titles(v->SearchList()), QStringList{"Tuning the ATU"});
    EXPECT_EQ(watch.Opened().join(", ").toStdString(), (book + "/tune.htm").toStdString());
    SearchFor(v, QStringLiteral("capacitors"));
    EXPECT_EQ(Titles(v->SearchList()), QStringList{"Relays"});
    EXPECT_EQ(watch.Opened().join(", ").toStdString(), "");
}

// A page listed many times in the contents is read once by a search, and
// once by the reading ahead, even when it is too large to be kept between
// searches: three large pages listed 300 times each.
TEST_F(Search, APageListedManyTimesIsReadOncePerSearch)
{
    // Each as large as the view shows, together more text than the window
    // keeps between searches.
    const QByteArray line = "The tuner matches the antenna to the amplifier.\n";
    const QByteArray text = line.repeated(int((help::kPageLimit - 100) / line.size()));
    const int count = int(help::PageTexts::kKeptLimit / text.size()) + 2;
    QStringList pages;
    for (int i = 0; i < count; ++i) {
        pages << book + "/big" + QString::number(i) + ".htm";
        WriteFile(pages.back(), "<html><body><p>" + text + "</p></body></html>");
    }
    // In turn: the kernel reports two openings of one file in a row as one.
    QByteArray toc = "<helpbook>";
    for (int n = 0; n < 50; ++n)
        for (int i = 0; i < count; ++i)
            toc += "<page name=\"Big\" source=\"big" + QByteArray::number(i) + ".htm\"/>";
    WriteFile(book + "/cvtoc.xml", toc + "</helpbook>");
    OpenWatch watch;
    for (const QString& page : pages)
        watch.Watch(page);
    // No first page to lay out: nothing is painted before the window is
    // shown here.
    CorvaneViewer* v = Open(QStringLiteral("none.htm"));
    ASSERT_TRUE(v);
    v->show();
    // The reading ahead starts once the window is painted.
    QElapsedTimer t;
    t.start();
    bool started = false;
    while ((!started || v->ReadingAhead()) && t.elapsed() < 120000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        started = started || v->ReadingAhead();
    }
    EXPECT_TRUE(started);
    EXPECT_FALSE(v->ReadingAhead());
    const QHash<QString, int> ahead = watch.OpenCounts();
    for (const QString& page : pages)
        EXPECT_LE(ahead.value(page), 1) << qPrintable(page);

    for (const char* term : {"capacitor", "resistor"}) {
        SearchFor(v, QString::fromLatin1(term));
        EXPECT_EQ(v->SearchList()->RowCount(), 0);
        const QHash<QString, int> searched = watch.OpenCounts();
        for (const QString& page : pages)
            EXPECT_LE(searched.value(page), 1) << qPrintable(page);
    }
    SearchFor(v, QStringLiteral("antenna"));
    EXPECT_EQ(v->SearchList()->RowCount(), 50 * count);
}

// The search lists only what the view shows: a page listed by its title
// whose file the view refuses (larger than it shows, a folder, a link out
// of the book) is left out; a picture larger than a page, which the view
// shows, stays. Each hit listed, chosen, is shown.
TEST_F(Search, APageTheViewRefusesIsNotListed)
{
    WriteFile(book + "/large.htm", "<html><body><p>" + QByteArray(help::kPageLimit, 'a') + "</p></body></html>");
    ASSERT_TRUE(QDir().mkpath(book + "/folder.htm"));
    ASSERT_TRUE(QFile::link(testsupport::TempRoot() + "/evil.htm", book + "/outside.htm"));
    WriteFile(book + "/chart.png", QByteArray(help::kPageLimit + 1024, '\0'));
    WriteFile(book + "/cvtoc.xml", "<helpbook><page name=\"Amplifier large\" source=\"large.htm\"/>"
                                   "<page name=\"Amplifier folder\" source=\"folder.htm\"/>"
                                   "<page name=\"Amplifier outside\" source=\"outside.htm\"/>"
                                   "<page name=\"Amplifier chart\" source=\"chart.png\"/>"
                                   "<page name=\"Amplifier tuning\" source=\"tune.htm\"/></helpbook>");
    CorvaneViewer* v = Open("two.htm");
    ASSERT_TRUE(v);
    v->show();
    SearchFor(v, QStringLiteral("amplifier"));
    EXPECT_EQ(Titles(v->SearchList()), (QStringList{"Amplifier chart", "Amplifier tuning"}));
    for (int row = 0; row < v->SearchList()->RowCount(); ++row) {
        SCOPED_TRACE(row);
        testsupport::Prompts().Clear();
        Click(v->SearchList(), row);
        EXPECT_TRUE(Alerts().isEmpty()) << qPrintable(Alerts().join('|'));
        EXPECT_EQ(Shown(v), book + "/" + v->SearchList()->Cell(row, 1));
    }
}

// A page is known by its file, not by how the contents spell its name:
// one page listed under 60 names ("big.htm", "./big.htm", "././big.htm",
// a link to it) is read once by a search. A page larger than the view
// shows is not searched at all.
TEST_F(Search, APageUnderManyNamesIsReadOnceAndOneTooLargeToShowIsNotRead)
{
    const QByteArray line = "The tuner matches the antenna to the amplifier.\n";
    const QString big = book + "/big.htm";
    const QString huge = book + "/huge.htm";
    WriteFile(big, "<html><body><p>" + line.repeated(int(help::kPageLimit / line.size()) - 10) + "</p></body></html>");
    WriteFile(huge, "<html><body><p>" + line.repeated(int(help::kPageLimit / line.size()) + 1) + "</p></body></html>");
    ASSERT_GT(QFileInfo(huge).size(), help::kPageLimit);
    ASSERT_TRUE(QFile::link(big, book + "/link.htm"));
    QByteArray toc = "<helpbook><page name=\"Huge\" source=\"huge.htm\"/><page name=\"Link\" source=\"link.htm\"/>";
    QByteArray name = "big.htm";
    for (int n = 0; n < 59; ++n, name.prepend("./"))
        toc += "<page name=\"Big\" source=\"" + name + "\"/>";
    WriteFile(book + "/cvtoc.xml", toc + "</helpbook>");
    OpenWatch watch;
    watch.Watch(big);
    watch.Watch(huge);
    // Not shown: nothing is read ahead.
    CorvaneViewer* v = Open(QStringLiteral("two.htm"));
    ASSERT_TRUE(v);
    SearchFor(v, QStringLiteral("antenna"));
    EXPECT_EQ(v->SearchList()->RowCount(), 60);
    EXPECT_FALSE(Titles(v->SearchList()).contains(QStringLiteral("Huge")));
    QHash<QString, int> opened = watch.OpenCounts();
    EXPECT_EQ(opened.value(big), 1);
    EXPECT_EQ(opened.value(huge), 0);
    // Kept for the next search.
    SearchFor(v, QStringLiteral("amplifier"));
    EXPECT_EQ(v->SearchList()->RowCount(), 60);
    opened = watch.OpenCounts();
    EXPECT_EQ(opened.value(big), 0);
    EXPECT_EQ(opened.value(huge), 0);
}

// The search finds what the page shows: a phrase whose words a line end,
// a tag or a no-break space part is found, and marked on the page; blanks
// typed twice are one.
TEST_F(Search, PhrasesAcrossLineEndsTagsAndNoBreakSpacesAreFoundAndMarked)
{
    WriteFile(book + "/phrases.htm",
              "<html><body><p>The program fetches\n   firmware from the server.</p>\n"
              "<p>Each band <b>power</b> level, tune&nbsp;the\tATU.</p>\n"
              "<table><tr><td>Drive</td><td>level</td></tr></table></body></html>");
    WriteFile(book + "/cvtoc.xml", "<helpbook><page name=\"Phrases\" source=\"phrases.htm\"/>"
                                   "<page name=\"Two\" source=\"two.htm\"/></helpbook>");
    CorvaneViewer* v = Open(QStringLiteral("two.htm"));
    ASSERT_TRUE(v);
    const struct {
        const char* term;
        QStringList marked; // empty: the page is no hit
    } cases[] = {
        {"fetches firmware", {"FETCHES FIRMWARE"}},
        {"band power", {"BAND POWER"}},
        {"power level", {"POWER LEVEL"}},
        {"tune the atu", {QStringLiteral("TUNE\u00A0THE ATU")}},
        {"tune  the\u00A0ATU", {QStringLiteral("TUNE\u00A0THE ATU")}},
        {"drive level", {"DRIVE", "LEVEL"}},
        {"fetchesfirmware", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.term);
        SearchFor(v, QString::fromUtf8(c.term));
        ASSERT_EQ(Titles(v->SearchList()), c.marked.isEmpty() ? QStringList() : QStringList{"Phrases"});
        if (c.marked.isEmpty())
            continue;
        v->SearchList()->SetSelected(0, true);
        Settle();
        EXPECT_EQ(v->HelpView()->CurrentFile(), book + "/phrases.htm");
        EXPECT_EQ(MarkedHits(v->HelpView()->document()), c.marked);
    }
}

// Closing the window through the window system while it reads ahead
// stops the reading: no page is opened after the close.
TEST_F(Search, ClosingTheWindowStopsReadingAhead)
{
    // Enough pages that reading them all takes many slices.
    QByteArray toc = "<helpbook>";
    QStringList pages;
    for (int i = 0; i < 3000; ++i) {
        const QByteArray name = "p" + QByteArray::number(i) + ".htm";
        toc += "<page name=\"P\" source=\"" + name + "\"/>";
        WriteFile(book + "/" + QString::fromLatin1(name), "<html><body><p>Page</p></body></html>");
        pages << book + "/" + QString::fromLatin1(name);
    }
    WriteFile(book + "/cvtoc.xml", toc + "</helpbook>");
    OpenWatch watch;
    for (const QString& page : pages)
        watch.Watch(page);
    // No first page to lay out: nothing is painted, nor read ahead, before
    // the window is shown here.
    QPointer<CorvaneViewer> v = Open(QStringLiteral("none.htm"));
    ASSERT_TRUE(v);
    v->show();
    ASSERT_TRUE(RunUntil([&] { return v->ReadingAhead(); }));
    testsupport::CloseAsTheWindowManagerAsks(v->windowHandle());
    EXPECT_TRUE(!v || v->IsClosed());
    const QStringList before = watch.Opened();
    EXPECT_LT(before.size(), pages.size());
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 300)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_EQ(watch.Opened().join(", ").toStdString(), "");
}

TEST_F(Search, BlankTermsAskForAWordAndNoHitBeepsOnce)
{
    CorvaneViewer* v = Open();
    ASSERT_TRUE(v);
    for (const char* blank : {"", " ", "  "}) {
        testsupport::Prompts().Clear();
        SearchFor(v, QString::fromUtf8(blank));
        EXPECT_EQ(Alerts(), QStringList{QStringLiteral("Please enter a keyword or phrase that you wish to search for.")})
            << "[" << blank << "]";
    }
    testsupport::Prompts().Clear();
    SearchFor(v, QStringLiteral("   ")); // three blanks are a term
    EXPECT_TRUE(Alerts().isEmpty());
    EXPECT_EQ(v->SearchField()->selectedText(), QStringLiteral("   "));

    testsupport::Prompts().Clear();
    v->SearchField()->setText(QStringLiteral("zebra crossing"));
    // Return in the field searches, and reaches the field too.
    EXPECT_FALSE(v->SearchField_KeyDown(v->SearchField(), QString(QChar(13))));
    EXPECT_EQ(Beeps(), 1);
    EXPECT_TRUE(v->SearchList()->RowCount() == 0);
    EXPECT_EQ(v->StatusLabel()->text(), QStringLiteral("Sorry, No Matches Were Found."));
    // Switching tabs clears the line.
    v->TabSelected(0);
    EXPECT_TRUE(v->StatusLabel()->text().isEmpty());
}

TEST_F(Search, ChoosingAHitShowsThePageMarkedAndTheContentsFollow)
{
    CorvaneViewer* v = Open();
    ASSERT_TRUE(v);
    SearchFor(v, QStringLiteral("transmit"));
    const size_t history = v->HistoryFile.size();
    v->SearchList()->SetSelected(0, true);
    Settle();
    EXPECT_EQ(Shown(v), book + "/tune.htm");
    EXPECT_EQ(v->HistoryFile.size(), history + 1);
    EXPECT_TRUE(Rows(v->HelpList()).contains(QStringLiteral("Tuning the ATU*")));
    EXPECT_EQ(v->HelpTabs()->Value(), 2);
    v->grab().save(testsupport::OutputFolder() + QStringLiteral("/help-window-search.png"));

    // The hit, and only the hit, is bold upper case on light yellow.
    QTextDocument* shown = v->HelpView()->document();
    EXPECT_EQ(MarkedHits(shown), QStringList{QStringLiteral("TRANSMIT")});
    // The next page opened plainly carries no mark.
    v->LoadHelpFile(book + "/two.htm", false, false, QString());
    Settle();
    EXPECT_TRUE(MarkedHits(shown).isEmpty());
}

// A hit is marked where the reader sees it: across tags and character
// references too, never in the head, a tag or a style sheet.
TEST_F(Search, HitsAreMarkedInTheTextShown)
{
    CorvaneViewer* v = Open();
    ASSERT_TRUE(v);
    WriteFile(book + "/marks.htm", "<html><head><title>R&amp;D tune</title><style>p.tune { }</style></head><body>"
                                   "<p class=\"tune\" title=\"tune\">Tu<b>ne</b> the R&amp;D tuner.</p>"
                                   "<p><a href=\"tune.htm\">tune</a> &#116;une</p></body></html>");
    const struct {
        const char* term;
        QStringList marked;
    } cases[] = {
        {"tune", {"TUNE", "TUNE", "TUNE", "TUNE"}},
        {"r&d", {"R&D"}},
        {"tuner.", {"TUNER."}},
        {"class", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.term);
        v->LoadHelpFile(book + "/marks.htm", false, true, QString::fromUtf8(c.term));
        Settle();
        EXPECT_EQ(MarkedHits(v->HelpView()->document()), c.marked);
        EXPECT_EQ(v->HelpView()->toPlainText(), QStringLiteral("Tune the R&D tuner.\ntune tune"));
    }
}

TEST_F(Search, RunOnATermOpensTheFirstHitOrTheHomePage)
{
    // The first hit, highlighted.
    engine->Run(SearchTerm{QStringLiteral("tune")});
    Settle();
    CorvaneViewer* v = CorvaneGlobals::OpenViewers().value(0);
    ASSERT_TRUE(v);
    EXPECT_EQ(v->HelpTabs()->Value(), 2);
    EXPECT_EQ(Shown(v), book + "/tune.htm");
    EXPECT_EQ(MarkedHits(v->HelpView()->document()).value(0), QStringLiteral("TUNE"));
    EXPECT_EQ(v->SearchList()->ListIndex(), -1);
    EXPECT_TRUE(Rows(v->HelpList()).contains(QStringLiteral("Tuning the ATU*")));

    // Blank, or no hit: the home page, a beep and the line, no alert.
    for (const char* term : {"  ", "no such words"}) {
        testsupport::Prompts().Clear();
        engine->Run(SearchTerm{QString::fromUtf8(term)});
        Settle();
        v = CorvaneGlobals::OpenViewers().value(0);
        ASSERT_TRUE(v);
        EXPECT_EQ(Shown(v), book + "/VLA2200Utility.html") << term;
        EXPECT_EQ(Beeps(), 1) << term;
        EXPECT_TRUE(Alerts().isEmpty()) << term;
        EXPECT_EQ(v->StatusLabel()->text(), QStringLiteral("Sorry, No Matches Were Found.")) << term;
    }

    // A first hit whose page is missing: the home page.
    QFile::remove(book + "/tune.htm");
    engine->Run(SearchTerm{QStringLiteral("tuning")});
    Settle();
    v = CorvaneGlobals::OpenViewers().value(0);
    ASSERT_TRUE(v);
    EXPECT_EQ(Shown(v), book + "/VLA2200Utility.html");
    EXPECT_EQ(Titles(v->SearchList()), QStringList{QStringLiteral("Tuning the ATU")});

    // An external first hit: the home page, then the URL handler.
    recorder.urls.clear();
    engine->Run(SearchTerm{QStringLiteral("Web")});
    Settle();
    v = CorvaneGlobals::OpenViewers().value(0);
    ASSERT_TRUE(v);
    EXPECT_EQ(Shown(v), book + "/VLA2200Utility.html");
    EXPECT_EQ(recorder.urls, QStringList{QStringLiteral("https://example.com/x")});
}

using ListButtons = ListsFixture;

TEST_F(ListButtons, UpAndDownStepThroughTheListOfTheTabShown)
{
    CorvaneViewer* v = Open();
    ASSERT_TRUE(v);
    // Index: Down from row 3 selects and opens row 4.
    v->TabSelected(1);
    help::HelpListBox* index = v->IndexList();
    index->SetSelected(3, true);
    Settle();
    v->BtnDown_MouseDown(v->BtnDown(), 1, 1);
    Settle();
    EXPECT_EQ(index->ListIndex(), 4);
    EXPECT_EQ(Shown(v), book + "/home.htm"); // "Filler 103"

    // Contents: Down onto a closed chapter selects it and opens nothing.
    v->TabSelected(0);
    help::HelpListBox* contents = v->HelpList();
    v->ListTOC(book + "/home.htm");
    const QString shown = Shown(v);
    EXPECT_EQ(contents->ListIndex(), 0);
    v->BtnDown_MouseDown(v->BtnDown(), 1, 1);
    EXPECT_EQ(contents->ListIndex(), 1);
    EXPECT_FALSE(contents->Expanded(1));
    EXPECT_EQ(Shown(v), shown);

    // The ends and no selection: Up on the first row, Down on the last and
    // Up with nothing selected keep it; Down with nothing takes row 0.
    v->BtnUp_MouseDown(v->BtnUp(), 1, 1);
    EXPECT_EQ(contents->ListIndex(), 0);
    v->BtnUp_MouseDown(v->BtnUp(), 1, 1);
    EXPECT_EQ(contents->ListIndex(), 0);
    const int last = contents->RowCount() - 1;
    contents->SetSelected(last, true);
    v->BtnDown_MouseDown(v->BtnDown(), 1, 1);
    EXPECT_EQ(contents->ListIndex(), last);
    contents->SetSelected(last, false);
    v->BtnUp_MouseDown(v->BtnUp(), 1, 1);
    EXPECT_EQ(contents->ListIndex(), -1);
    v->BtnDown_MouseDown(v->BtnDown(), 1, 1);
    EXPECT_EQ(contents->ListIndex(), 0);
    Settle();
    EXPECT_EQ(Shown(v), book + "/home.htm");
}

TEST_F(ListButtons, ExpandOpensEveryDepthAndCollapseCloseTheTop)
{
    CorvaneViewer* v = Open();
    ASSERT_TRUE(v);
    help::HelpListBox* contents = v->HelpList();
    v->BtnExpand_MouseDown(v->BtnExpand(), 1, 1);
    EXPECT_EQ(Rows(contents).mid(0, 7),
              (QStringList{"Welcome*", "Operating+", "Tuning the ATU", "Deeper+", "Deepest+", "Relays", "Two"}));
    EXPECT_EQ(contents->RowCount(), 13);
    v->BtnCollapse_MouseDown(v->BtnCollapse(), 1, 1);
    EXPECT_EQ(Rows(contents), (QStringList{"Welcome*", "Operating", "Twins", "Empty", "Shouted", "My Page", "Web"}));
    // Not on the other tabs.
    v->TabSelected(1);
    v->BtnExpand_MouseDown(v->BtnExpand(), 1, 1);
    EXPECT_EQ(contents->RowCount(), 7);
}

TEST_F(ListButtons, DrawTheirFaceLinesAndOneDividerPerPair)
{
    // Pictures of known pixels: 5 x 5, black.
    const QString resources = testsupport::TempRoot() + "/Resources";
    QDir().mkpath(resources);
    QImage small(5, 5, QImage::Format_RGB32);
    small.fill(Qt::black);
    for (const char* name : {"navlstup.bmp", "navlstdown.bmp", "navlstcoll.bmp", "navlstexp.bmp"})
        ASSERT_TRUE(small.save(resources + "/" + name));
    pictures::UseFolder(resources);
    CorvaneViewer* v = Open();
    ASSERT_TRUE(v);
    QPalette palette = v->palette();
    palette.setColor(QPalette::Light, QColor(230, 231, 232));
    palette.setColor(QPalette::Dark, QColor(160, 160, 160));
    for (help::PaintCanvas* c : {v->BtnUp(), v->BtnDown(), v->BtnCollapse(), v->BtnExpand()})
        c->setPalette(palette);
    v->DarkShade = QColor(120, 120, 120);
    const QColor fill(210, 211, 212);
    const QColor dark(160, 160, 160);
    const QColor shade(120, 120, 120);
    for (const auto& [left, right] : {std::pair{v->BtnUp(), v->BtnDown()}, std::pair{v->BtnCollapse(), v->BtnExpand()}}) {
        const QImage l = left->grab().toImage();
        const QImage r = right->grab().toImage();
        ASSERT_EQ(l.size(), QSize(16, 18));
        ASSERT_EQ(r.size(), QSize(17, 18));
        EXPECT_EQ(QColor(l.pixel(10, 10)), fill);
        EXPECT_EQ(QColor(r.pixel(10, 10)), fill);
        EXPECT_EQ(QColor(l.pixel(3, 3)), QColor(Qt::black)); // the picture at (1, 1)
        EXPECT_EQ(QColor(l.pixel(0, 8)), dark);               // far left
        EXPECT_EQ(QColor(l.pixel(8, 0)), dark);               // top
        EXPECT_EQ(QColor(r.pixel(8, 0)), dark);
        EXPECT_EQ(QColor(l.pixel(15, 8)), fill);              // no right line of its own
        EXPECT_EQ(QColor(r.pixel(0, 8)), shade);              // the one divider
        EXPECT_EQ(QColor(r.pixel(16, 8)), shade);             // far right
        EXPECT_EQ(QColor(l.pixel(8, 17)), shade);             // bottom
        EXPECT_EQ(QColor(r.pixel(8, 17)), shade);
    }
}

} // namespace
