// The help window while a page is being prepared: it takes keys, clicks,
// other pages and its close meanwhile, shows the page last asked for and
// records only what it showed; a window closed meanwhile is gone, with its
// helper, and nothing of the page runs on it.

#include "HelpFixture.h"
#include "support/ProcessSignal.h"
#include "support/WindowSystem.h"

#include <QAbstractTextDocumentLayout>
#include <QElapsedTimer>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QTreeWidgetItem>

#include <functional>

#include <signal.h>

using helptest::HelpFixture;
using helptest::kRoomyBounds;
using helptest::Settle;
using helptest::WaitFor;
using helptest::WriteFile;

namespace {

int RowTitled(help::HelpListBox* list, const QString& title)
{
    for (int row = 0; row < list->RowCount(); ++row)
        if (list->Cell(row, 0) == title)
            return row;
    return -1;
}

// A click on the contents row of `title`, as the user makes it; the page
// is not waited for.
void ClickRow(CorvaneViewer* viewer, const QString& title)
{
    help::HelpListBox* list = viewer->HelpList();
    const int row = RowTitled(list, title);
    ASSERT_GE(row, 0) << title.toStdString();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->Row(row)).center());
}

// Stops the helper of `viewer`, so that the pages it is given wait.
qint64 StopTheHelper(CorvaneViewer* viewer)
{
    help::PageLayoutHelper* helper = viewer->HelpView()->LayoutHelper();
    EXPECT_TRUE(WaitFor([&] { return helper->Ready(); }));
    const qint64 pid = helper->ProcessId();
    EXPECT_TRUE(testsupport::SignalProcess(pid, SIGSTOP));
    return pid;
}

// Shows `viewer` and stops its helper; the helper's id.
qint64 ShowWithTheHelperStopped(CorvaneViewer* viewer)
{
    viewer->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(viewer));
    const qint64 helper = StopTheHelper(viewer);
    testsupport::Prompts().Clear();
    return helper;
}

} // namespace

// Closed while a page waits, by the window manager's close request, by a
// timer's close or by a deletion the event loop carries out: the window is
// gone, its helper ended, and the program runs on.
TEST_F(HelpFixture, AWindowClosedWhileAPageWaitsIsGoneWithItsHelper)
{
    const struct {
        const char* how;
        std::function<void(CorvaneViewer*)> close;
    } cases[] = {
        {"the window manager's close request",
         [](CorvaneViewer* v) {
             QTimer::singleShot(50, v, [v] { testsupport::CloseAsTheWindowManagerAsks(v->windowHandle()); });
         }},
        {"a timer's close", [](CorvaneViewer* v) { QTimer::singleShot(50, v, &QWidget::close); }},
        {"a deletion later", [](CorvaneViewer* v) { QTimer::singleShot(50, v, &QObject::deleteLater); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        CorvaneViewer* viewer = Open("two.htm");
        ASSERT_NE(viewer, nullptr);
        const qint64 helper = ShowWithTheHelperStopped(viewer);
        const QPointer<CorvaneViewer> window(viewer);
        c.close(viewer);
        ClickRow(viewer, QStringLiteral("Welcome"));
        EXPECT_TRUE(WaitFor([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return window.isNull();
        }));
        EXPECT_TRUE(WaitFor([&] { return !testsupport::SignalProcess(helper, 0); })) << "its helper is ended";
        EXPECT_TRUE(Alerts().isEmpty()) << qPrintable(Alerts().join('|'));
        EXPECT_TRUE(CorvaneGlobals::OpenViewers().isEmpty());
    }
}

// A window closed while it touches its heap for the page it waits for
// (the touch goes a few megabytes a turn of the event loop): the blocks
// it touched go with it, none held for the rest of the program.
TEST_F(HelpFixture, AWindowClosedWhileItTouchesTheHeapLeavesNoneOfItHeld)
{
    CorvaneViewer* viewer = Open("two.htm");
    ASSERT_NE(viewer, nullptr);
    ShowWithTheHelperStopped(viewer);
    ASSERT_EQ(help::HeldLayoutHeapMegabytes(), 0);
    ClickRow(viewer, QStringLiteral("Welcome"));
    for (int turn = 0; turn < 1000 && help::HeldLayoutHeapMegabytes() == 0; ++turn)
        QCoreApplication::processEvents();
    ASSERT_GT(help::HeldLayoutHeapMegabytes(), 0) << "the touch has begun";
    ASSERT_LT(help::HeldLayoutHeapMegabytes(), 32) << "the touch is under way";
    delete viewer;
    EXPECT_EQ(help::HeldLayoutHeapMegabytes(), 0);
}

// Pages asked for one after another while the first waits: the last is
// shown, and the history and the contents hold it alone.
TEST_F(HelpFixture, TheLastPageAskedForIsShownAndRecordedAlone)
{
    CorvaneViewer* viewer = Open("two.htm");
    ASSERT_NE(viewer, nullptr);
    const qint64 helper = ShowWithTheHelperStopped(viewer);
    ClickRow(viewer, QStringLiteral("O'Brien's Page"));
    ClickRow(viewer, QStringLiteral("Colon Page"));
    EXPECT_EQ(viewer->CurrentPage(), book + "/two.htm") << "the page shown stays until the next is ready";
    ASSERT_TRUE(testsupport::SignalProcess(helper, SIGCONT));
    Settle();
    EXPECT_TRUE(Alerts().isEmpty()) << qPrintable(Alerts().join('|'));
    EXPECT_EQ(viewer->CurrentPage(), book + "/a:b.htm");
    EXPECT_EQ(viewer->HistoryFile, (std::vector<QString>{book + "/a:b.htm", book + "/two.htm", QString()}));
    EXPECT_EQ(viewer->HistoryTitle, (QStringList{"Colon Page", "Second Page", ""}));
    help::HelpListBox* list = viewer->HelpList();
    ASSERT_GE(list->ListIndex(), 0);
    EXPECT_EQ(list->Cell(list->ListIndex(), 0), QStringLiteral("Colon Page"));

    // Back while a page waits goes back from the page shown.
    StopTheHelper(viewer);
    ClickRow(viewer, QStringLiteral("Welcome"));
    viewer->BtnBack_MouseDown(viewer->BtnBack(), 1, 1);
    ASSERT_TRUE(testsupport::SignalProcess(viewer->HelpView()->LayoutHelper()->ProcessId(), SIGCONT));
    Settle();
    EXPECT_EQ(viewer->CurrentPage(), book + "/two.htm");
    EXPECT_EQ(viewer->HistoryNum, 1);
    EXPECT_EQ(viewer->HistoryFile.size(), 3u) << "the page never shown is not recorded";
}

// A helper that takes seconds to start (a busy machine: it uses processor
// time all the while), far longer than the stall bound: the new window
// shows its frame at once with an empty page and a line saying the page is
// being prepared, answers keys and clicks meanwhile, and shows the page
// when the helper is ready, with no alert.
TEST_F(HelpFixture, AHelperSlowToStartCostsThePageNothing)
{
    help::SetLayoutBounds(help::LayoutBounds{kRoomyBounds.processorMs, 300, help::kLayoutMemory});
    qputenv("VLA_TEST_HELPER_BUSY_START_MS", "3000");
    engine->Run(book + "/home.htm");
    qunsetenv("VLA_TEST_HELPER_BUSY_START_MS");
    const auto viewers = CorvaneGlobals::OpenViewers();
    ASSERT_EQ(viewers.size(), 1);
    CorvaneViewer* viewer = viewers.front();
    help::HelpView* view = viewer->HelpView();
    EXPECT_TRUE(viewer->isVisible());
    EXPECT_TRUE(view->LoadPending());
    EXPECT_TRUE(view->toPlainText().isEmpty());
    EXPECT_GT(viewer->HelpList()->RowCount(), 0) << "the contents are listed at once";
    EXPECT_TRUE(WaitFor([&] { return !view->PreparingLine().isEmpty(); }));
    EXPECT_TRUE(view->LoadPending());
    // Keys and clicks are taken meanwhile.
    QTest::mouseClick(viewer->BtnSearch(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(viewer->HelpTabs()->Value(), 2);
    QTest::keyClicks(viewer->SearchField(), QStringLiteral("tune"));
    EXPECT_EQ(viewer->SearchField()->text(), QStringLiteral("tune"));
    EXPECT_TRUE(view->LoadPending()) << "the helper is still starting";
    Settle();
    EXPECT_TRUE(Alerts().isEmpty()) << qPrintable(Alerts().join('|'));
    EXPECT_EQ(viewer->CurrentPage(), book + "/home.htm");
    EXPECT_TRUE(view->toPlainText().contains("Welcome home"));
    EXPECT_TRUE(view->PreparingLine().isEmpty());
    EXPECT_EQ(viewer->HistoryFile, (std::vector<QString>{book + "/home.htm", QString()}));
}

// A window resized, or given other fonts, while its page waits: the page
// is laid out at the setting the helper measured it at, the one it is
// shown at (the newest), never at one nobody measured.
TEST_F(HelpFixture, APageIsShownAtTheSettingTheHelperMeasuredItAt)
{
    const QByteArray paragraph = "<p>The amplifier tunes its antenna in steps. </p>";
    const QByteArray words = "<html><body>" + paragraph.repeated(80) + "</body></html>";
    QByteArray toc = "<helpbook><page name=\"Welcome\" source=\"home.htm\"/>";
    for (int i = 0; i < 4; ++i) {
        WriteFile(book + QStringLiteral("/words%1.htm").arg(i), words);
        toc += "<page name=\"Words " + QByteArray::number(i) + "\" source=\"words" + QByteArray::number(i) + ".htm\"/>";
    }
    WriteFile(book + "/cvtoc.xml", toc + "</helpbook>");
    CorvaneViewer* viewer = Open();
    ASSERT_NE(viewer, nullptr);
    help::HelpView* view = viewer->HelpView();
    const auto larger = [](QFont font) {
        font.setPointSizeF(font.pointSizeF() * 1.5);
        return font;
    };
    const struct {
        const char* change;
        std::function<void()> make;
    } cases[] = {
        {"a narrower window", [&] { viewer->resize(viewer->width() - 250, viewer->height()); }},
        {"a wider window", [&] { viewer->resize(viewer->width() + 300, viewer->height()); }},
        {"a larger font", [&] { view->setFont(larger(view->font())); }},
        {"a larger document font", [&] { view->document()->setDefaultFont(larger(view->document()->defaultFont())); }},
    };
    int page = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        const qint64 helper = ShowWithTheHelperStopped(viewer);
        const QString title = QStringLiteral("Words %1").arg(page);
        const QString file = book + QStringLiteral("/words%1.htm").arg(page++);
        ClickRow(viewer, title);
        ASSERT_TRUE(view->LoadPending());
        c.make();
        ASSERT_TRUE(testsupport::SignalProcess(helper, SIGCONT));
        Settle();
        QCoreApplication::processEvents();
        EXPECT_TRUE(Alerts().isEmpty()) << qPrintable(Alerts().join('|'));
        ASSERT_EQ(viewer->CurrentPage(), file);
        const QSizeF measured = view->LastLayout().documentSize;
        const QSizeF shown = view->document()->documentLayout()->documentSize();
        EXPECT_EQ(measured.width(), shown.width());
        EXPECT_EQ(measured.height(), shown.height());
    }
}

// Two pages asked for in one breath, the first with its verdict known
// (answered at once): that verdict is never taken for the second page's.
TEST_F(HelpFixture, AVerdictOnAnOlderRequestIsNeverTakenForTheNewest)
{
    WriteFile(book + "/cvtoc.xml", "<helpbook><page name=\"Welcome\" source=\"home.htm\"/>"
                                   "<page name=\"Never\" source=\"never.htm\"/></helpbook>");
    WriteFile(book + "/never.htm", "<html><body>" + QByteArray("<table><tr><td>").repeated(30) + "x</body></html>");
    CorvaneViewer* viewer = Open("two.htm");
    ASSERT_NE(viewer, nullptr);
    viewer->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(viewer));
    {
        // A layout that never ends, refused under a deadline it passes at
        // once: the verdict is kept, and comes at once the next time.
        const help::ScopedLayoutBounds bounds({200, kRoomyBounds.stallMs, help::kLayoutMemory});
        ClickRow(viewer, QStringLiteral("Never"));
        Settle();
        ASSERT_EQ(Alerts().size(), 1);
        testsupport::Prompts().Clear();
        ClickRow(viewer, QStringLiteral("Never"));
    }
    ClickRow(viewer, QStringLiteral("Welcome"));
    Settle();
    EXPECT_TRUE(Alerts().isEmpty()) << qPrintable(Alerts().join('|'));
    EXPECT_EQ(viewer->CurrentPage().toStdString(), (book + "/home.htm").toStdString());
    EXPECT_EQ(viewer->HistoryFile, (std::vector<QString>{book + "/home.htm", book + "/two.htm", QString()}));
}

// A load of a file that has gone since it was listed is the newest
// request, though it fails at once: the page asked for before it is
// dropped, never shown after it; the history does not move onto a missing
// entry, and nothing is said.
TEST_F(HelpFixture, ALoadOfAFileThatHasGoneDropsTheOlderPageAndLeavesTheHistory)
{
    const struct {
        const char* road;
        const char* gone;
        std::function<void(CorvaneViewer*)> go;
    } cases[] = {
        {"a contents row", "o'brien.htm", [](CorvaneViewer* v) { ClickRow(v, QStringLiteral("O'Brien's Page")); }},
        {"Back", "a:b.htm",
         [](CorvaneViewer* v) { QTest::mousePress(v->BtnBack(), Qt::LeftButton, {}, QPoint(3, 3)); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.road);
        CorvaneViewer* viewer = Open("two.htm");
        ASSERT_NE(viewer, nullptr);
        viewer->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(viewer));
        for (const char* title : {"Colon Page", "Welcome"}) {
            ClickRow(viewer, QString::fromUtf8(title));
            Settle();
        }
        // The pages of the history, by name.
        const auto history = [&] {
            const QStringList files(viewer->HistoryFile.begin(), viewer->HistoryFile.end());
            return files.join(' ').replace(book + "/", "").toStdString();
        };
        ASSERT_EQ(history(), "home.htm a:b.htm two.htm ");
        ASSERT_TRUE(viewer->IsBackHistory);
        const qint64 helper = ShowWithTheHelperStopped(viewer);
        ClickRow(viewer, QStringLiteral("Deep Page"));
        ASSERT_TRUE(viewer->HelpView()->LoadPending());
        ASSERT_TRUE(QFile::remove(book + "/" + c.gone));
        c.go(viewer);
        EXPECT_FALSE(viewer->HelpView()->LoadPending());
        ASSERT_TRUE(testsupport::SignalProcess(helper, SIGCONT));
        Settle();
        EXPECT_TRUE(Alerts().isEmpty()) << qPrintable(Alerts().join('|'));
        EXPECT_EQ(viewer->CurrentPage().toStdString(), (book + "/home.htm").toStdString());
        EXPECT_EQ(history(), "home.htm a:b.htm two.htm ");
        EXPECT_EQ(viewer->HistoryNum, 0);
        EXPECT_TRUE(viewer->IsBackHistory);
        EXPECT_FALSE(viewer->IsNextHistory);
        help::HelpListBox* list = viewer->HelpList();
        ASSERT_GE(list->ListIndex(), 0);
        EXPECT_EQ(list->Cell(list->ListIndex(), 0).toStdString(), "Welcome");
        // Put back for the next case.
        WriteFile(book + "/" + c.gone, "<html><body><p>Back again</p></body></html>");
    }
}
