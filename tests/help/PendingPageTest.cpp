// The help window while a page is being prepared: it takes keys, clicks,
// other pages and its close meanwhile, shows the page last asked for and
// records only what it showed; a window closed meanwhile is gone, with its
// helper, and nothing of the page runs on it.

#include "HelpFixture.h"
#include "support/ProcessSignal.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QTreeWidgetItem>
#include <qpa/qwindowsysteminterface.h>

#include <functional>

#include <signal.h>

using helptest::HelpFixture;
using helptest::kRoomyBounds;
using helptest::Settle;
using helptest::WaitFor;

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
             QTimer::singleShot(50, v, [v] { QWindowSystemInterface::handleCloseEvent(v->windowHandle()); });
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
        EXPECT_FALSE(testsupport::SignalProcess(helper, 0)) << "its helper is ended";
        EXPECT_TRUE(Alerts().isEmpty()) << qPrintable(Alerts().join('|'));
        EXPECT_TRUE(CorvaneGlobals::OpenViewers().isEmpty());
    }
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

// A helper that takes seconds to start (a busy machine): the new window
// shows its frame at once with an empty page and a line saying the page is
// being prepared, answers keys and clicks meanwhile, and shows the page
// when the helper is ready, with no alert.
TEST_F(HelpFixture, AHelperSlowToStartCostsThePageNothing)
{
    help::SetLayoutBounds(help::LayoutBounds{kRoomyBounds.processorMs, 300, help::kLayoutMemory});
    qputenv("VLA_TEST_HELPER_START_PAUSE_MS", "3000");
    engine->Run(book + "/home.htm");
    qunsetenv("VLA_TEST_HELPER_START_PAUSE_MS");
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
