/*
 * Runs the help engine on the fixture's temporary book and checks the window that results, or the
 * alerts when start-up fails. Several tests go through the fixture's Open, which calls Run, waits
 * for the page and hands back the viewer if exactly one is open. State outside the viewer matters
 * too: the place and size in CorvaneGlobals that one window leaves for the next, and the recorded
 * prompts that Alerts reads. The last tests turn to the viewer itself, its shades and the names
 * its controls give a screen reader.
 */
#include "HelpFixture.h"

#include "link/Globals.h"
#include "platform/OnScreen.h"

#include <QAccessible>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QTextBrowser>

using helptest::HelpFixture;
using helptest::Settle;

TEST_F(HelpFixture, RunOpensOneWindowOnThePageAndASecondRunReplacesIt)
{
    CorvaneViewer* first = Open();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->Builder().Error().isEmpty()) << first->Builder().Error().toStdString();
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->windowTitle(), "VLA2200 Utility Help");
    // Beside the main window, 80 right and down of its corner (100,50), at
    // its first size, 800x400: moved left, as far as the test's screen
    // (800 wide) needs to hold it whole.
    const QRect available = first->screen()->availableGeometry();
    // geometry() and size() leave out the window frame, so the margins come off the free area
    // before sizes are compared and go back on before asking whether the screen holds the window.
    const QMargins frame = platform::FrameMargins(first);
    // The top is exact, 50 + 80 = 130. The left edge would be 100 + 80 = 180, and 180 + 800 passes
    // the right edge of an 800 wide screen, so it is checked through the containment below.
    EXPECT_EQ(first->geometry().top(), 130);
    EXPECT_EQ(first->size(), QSize(800, 400).boundedTo(available.size().shrunkBy(frame)));
    EXPECT_TRUE(available.contains(first->geometry().marginsAdded(frame)));
    EXPECT_EQ(first->HelpTabs()->Value(), 0);
    EXPECT_TRUE(first->HelpView()->toPlainText().contains("Welcome home"));
    // The history keeps an empty entry behind the page shown, so its size is one more than the
    // number of pages visited.
    EXPECT_EQ(first->HistoryFile, (std::vector<QString>{book + "/home.htm", QString()}));
    // The title is the page's name in the contents, "Welcome", not the "Home" of its own title
    // element.
    EXPECT_EQ(first->HistoryTitle, (QStringList{"Welcome", ""}));
    EXPECT_EQ(first->HistoryNum, 0);
    EXPECT_FALSE(first->IsBackHistory);
    EXPECT_FALSE(first->IsNextHistory);
    EXPECT_FALSE(first->IsCVLink) << "the first page's completion was reported";
    EXPECT_TRUE(Alerts().isEmpty());

    first->setGeometry(60, 70, 650, 320);
    // A QPointer turns null when its object is destroyed, so the check after the second run proves
    // the first window was deleted and not just hidden.
    QPointer<CorvaneViewer> old(first);
    CorvaneViewer* second = Open("two.htm");
    ASSERT_NE(second, nullptr) << "exactly one help window";
    EXPECT_TRUE(old.isNull());
    EXPECT_EQ(second->geometry(), QRect(60, 70, 650, 320));
    EXPECT_TRUE(second->HelpView()->toPlainText().contains("Page two"));
}

TEST_F(HelpFixture, CommandWClosesTheWindowAndAPlainWDoesNot)
{
    CorvaneViewer* viewer = Open();
    ASSERT_NE(viewer, nullptr);
    QTest::keyClick(viewer, Qt::Key_W);
    QTest::keyClick(viewer->HelpView(), Qt::Key_W);
    EXPECT_FALSE(viewer->IsClosed());
    EXPECT_FALSE(viewer->Event_KeyDown("x"));
    EXPECT_FALSE(viewer->IsClosed());
    // A place unlike the opening one, so that the values found in CorvaneGlobals after closing can
    // have come from this window alone.
    viewer->setGeometry(30, 40, 500, 300);
    QTest::keyClick(viewer->HelpView(), Qt::Key_W, Qt::ControlModifier);
    EXPECT_TRUE(viewer->IsClosed());
    EXPECT_EQ(CorvaneGlobals::CvHelpLeft, 30);
    EXPECT_EQ(CorvaneGlobals::CvHelpWidth, 500);
    EXPECT_TRUE(CorvaneGlobals::OpenViewers().isEmpty());
}

TEST_F(HelpFixture, StartUpFailuresAreReportedAndNoWindowShows)
{
    // The alert's main text, the same for each failure; what tells the cases apart is the
    // explanation, which is what Alerts returns.
    const QString problem = "The Help System encounted a problem.";
    const QString located = "Corvane cannot read the %1 file. Please make sure that it is located in the help folder "
                            "and that it is compatible with Corvane.";
    // arrange damages the book or engine that SetUp has just made, and alerts lists the
    // explanations expected, in order.
    struct Case {
        const char* what;
        std::function<void()> arrange;
        QStringList alerts;
    };
    const Case cases[] = {
        {"view unavailable",
         [&] {
             // The contents file goes as well, yet one alert is expected: an unavailable view ends
             // start-up before the contents are reported.
             CorvaneGlobals::CVViewerStatusHook = [](bool) { return false; };
             QFile::remove(book + "/cvtoc.xml");
         },
         {"The WebKit library required by the HTML Help Viewer is not installed."}},
        {"no folder",
         [&] { engine->HelpFolder = testsupport::TempRoot() + "/nowhere/Help"; },
         {"The \"Help\" folder is missing! This folder must remain in the same directory as the application."}},
        {"no contents, no index",
         [&] {
             // Both files are reported, so a missing contents file must not stop the check of the
             // index.
             QFile::remove(book + "/cvtoc.xml");
             QFile::remove(book + "/cvindex.xml");
         },
         {located.arg("cvtoc.xml"), located.arg("cvindex.xml")}},
        {"contents not well-formed",
         [&] { helptest::WriteFile(book + "/cvtoc.xml", "<helpbook><page name='x'"); },
         {"Corvane cannot read the cvtoc.xml file. Please make sure that it is a valid XML file that is compatible "
          "with Corvane's TOC format."}},
        {"index not well-formed",
         [&] { helptest::WriteFile(book + "/cvindex.xml", "<helpindex><topic"); },
         {"Corvane cannot read the cvindex.xml file. Please make sure that it is a valid XML file that is compatible "
          "with Corvane's Index format."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Called by hand so that each case starts from a whole book and a new engine; the file
        // damaged by the case before is written afresh.
        SetUp();
        testsupport::Prompts().Clear();
        c.arrange();
        engine->Run(book + "/home.htm");
        EXPECT_EQ(Alerts(), c.alerts);
        for (const auto& r : testsupport::Prompts().Records())
            if (r.kind == "message") {
                EXPECT_EQ(r.text, problem);
            }
        EXPECT_EQ(testsupport::Prompts().Texts("beep").size(), c.alerts.size());
        EXPECT_TRUE(CorvaneGlobals::OpenViewers().isEmpty());
        TearDown();
    }

    // The hidden window's place is kept: the next one opens centred, at the
    // window's own size.
    SetUp();
    // A missing index makes this run fail, which leaves the hidden window's place in
    // CorvaneGlobals for the next Open.
    QFile::remove(book + "/cvindex.xml");
    engine->Run(book + "/home.htm");
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(CorvaneGlobals::CvHelpWidth, 700);
    EXPECT_EQ(CorvaneGlobals::CvHelpHeight, 400);
    EXPECT_EQ(QRect(int(CorvaneGlobals::CvHelpLeft), int(CorvaneGlobals::CvHelpTop), 700, 400).center(),
              screen.center());
    helptest::WriteFile(book + "/cvindex.xml", "<helpindex/>");
    CorvaneViewer* next = Open();
    ASSERT_NE(next, nullptr);
    // 700 wide, not the 800 of a first window, shows that the stored size was used.
    EXPECT_EQ(next->size(), QSize(700, 400));
}

TEST_F(HelpFixture, OpenPageWithoutAPageShowsTheHomePageOrOnlyTheLists)
{
    // Run is called directly because Open puts the book folder before the name and so cannot pass
    // an empty page.
    engine->Run(QString());
    Settle();
    CorvaneViewer* viewer = CorvaneGlobals::OpenViewers().value(0);
    ASSERT_NE(viewer, nullptr);
    EXPECT_TRUE(viewer->HelpView()->toPlainText().contains("Home page"));
    EXPECT_EQ(viewer->HistoryFile.size(), 2u);

    // Neither the page asked for nor the home page exists now; the window must still open, with an
    // empty view and no alert.
    engine->HomePage = "missing.html";
    engine->Run(book + "/missing.htm");
    Settle();
    viewer = CorvaneGlobals::OpenViewers().value(0);
    ASSERT_NE(viewer, nullptr);
    EXPECT_TRUE(viewer->HelpView()->toPlainText().isEmpty());
    EXPECT_EQ(viewer->HistoryFile.size(), 1u);
    EXPECT_TRUE(Alerts().isEmpty());
}

TEST_F(HelpFixture, ShadesComeFromTheBevelColours)
{
    struct Case {
        QColor light, dark, lightShade, darkShade;
    };
    // Each light channel drops by 50 and stops at 0, so (20,200,60) gives (0,150,10). Dark
    // channels drop by 40, 128 to 88, but (30,120,120), with a channel under 40, is expected
    // unchanged.
    const Case cases[] = {
        {QColor(255, 255, 255), QColor(30, 120, 120), QColor(205, 205, 205), QColor(30, 120, 120)},
        {QColor(50, 50, 50), QColor(40, 40, 40), QColor(0, 0, 0), QColor(0, 0, 0)},
        {QColor(20, 200, 60), QColor(128, 128, 128), QColor(0, 150, 10), QColor(88, 88, 88)},
    };
    CorvaneViewer viewer;
    for (const Case& c : cases) {
        QPalette p = viewer.palette();
        p.setColor(QPalette::Light, c.light);
        p.setColor(QPalette::Dark, c.dark);
        viewer.setPalette(p);
        // Called again for each palette, since the shades are worked out from the colours in force
        // when it runs.
        viewer.Event_Open();
        EXPECT_EQ(viewer.LightShade, c.lightShade);
        EXPECT_EQ(viewer.DarkShade, c.darkShade);
    }
}

TEST_F(HelpFixture, AScreenReaderNamesTheHelpWindowsFieldsAndLists)
{
    CorvaneViewer* viewer = Open();
    ASSERT_NE(viewer, nullptr);
    // None of them has a caption beside it: the window names what each is for.
    const std::vector<std::pair<const char*, const char*>> names = {
        {"HelpList", "Contents"},     {"IndexField", "Index entry"},  {"IndexList", "Index"},
        {"SearchField", "Search for"}, {"SearchBtn", "Find"},         {"SearchList", "Pages found"},
        {"HelpView", "Help page"},
    };
    for (const auto& [control, name] : names) {
        // The lookup is by object name, so renaming a control in the viewer breaks this table.
        QWidget* widget = viewer->findChild<QWidget*>(QString::fromLatin1(control));
        ASSERT_NE(widget, nullptr) << control;
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
        ASSERT_NE(face, nullptr) << control;
        EXPECT_EQ(face->text(QAccessible::Name).toStdString(), name) << control;
    }
}
