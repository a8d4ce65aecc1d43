#include "platform/OnScreen.h"

#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>

namespace {

// A title bar and thin borders, as a window manager draws them.
const QMargins kFrame(4, 27, 4, 4);

bool inside(const QRect& frame, const QRect& area)
{
    return area.contains(frame.topLeft()) && area.contains(frame.bottomRight());
}

QRect available()
{
    return QGuiApplication::primaryScreen()->availableGeometry();
}

bool frameInside(const QWidget& window)
{
    return inside(window.geometry().marginsAdded(platform::FrameMargins(&window)), available());
}

} // namespace

// Screens with a panel along the top or left (an offset available area),
// small screens and screens right of the first, with stored content
// positions: the frame, title bar included, ends inside the area, moved no
// more than needed; a frame too large for the area keeps its title bar and
// close box at the area's top left.
TEST(OnScreen, FrameIsMovedIntoTheAvailableArea)
{
    struct Case {
        const char* what;
        QRect area;
        QRect content;
        QPoint contentAfter;
    };
    const Case cases[] = {
        {"fits: unchanged", {0, 0, 1280, 900}, {100, 100, 600, 565}, {100, 100}},
        {"content at the top: title bar above the screen", {0, 0, 1280, 900}, {200, 0, 600, 565}, {200, 27}},
        {"panel along the top", {0, 32, 1280, 868}, {200, 10, 600, 565}, {200, 59}},
        {"panel along the left", {48, 0, 1232, 900}, {0, 100, 600, 565}, {52, 100}},
        {"off the right and bottom", {0, 0, 1280, 900}, {1000, 700, 600, 565}, {676, 331}},
        {"far above", {0, 0, 1280, 900}, {10, -2000, 600, 565}, {10, 27}},
        {"second screen, right of the first", {1280, 24, 1024, 744}, {1200, 24, 600, 400}, {1284, 51}},
        {"small screen: frame larger than the area", {0, 24, 640, 456}, {-50, 100, 700, 565}, {4, 51}},
        {"small screen with an offset", {100, 50, 500, 400}, {300, 300, 600, 565}, {104, 77}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QRect placed = platform::ContentInside(c.content, kFrame, c.area);
        EXPECT_EQ(placed.topLeft(), c.contentAfter);
        EXPECT_EQ(placed.size(), c.content.size()) << "the window keeps its size";
        const QRect frame = placed.marginsAdded(kFrame);
        if (frame.width() <= c.area.width() && frame.height() <= c.area.height())
            EXPECT_TRUE(inside(frame, c.area));
        else
            EXPECT_EQ(frame.topLeft(), c.area.topLeft());
    }
}

// A real window placed off the screen, before and after it is shown, ends
// with its whole frame on the screen; popups are left where Qt puts them.
TEST(OnScreen, WindowsAreKeptOnScreenBeforeAndAfterShowing)
{
    const QRect area = available();
    QWidget before;
    before.setGeometry(area.left() - 150, area.top() - 5, 300, 200);
    platform::KeepOnScreen(&before);
    EXPECT_TRUE(frameInside(before)) << "estimated frame, before the window is shown";
    before.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&before));
    QTest::qWait(20);
    EXPECT_TRUE(inside(before.frameGeometry(), area));

    QWidget after;
    after.resize(300, 200);
    after.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&after));
    after.setGeometry(QRect(QPoint(area.right() - 100, area.bottom() - 50), after.size()));
    platform::KeepOnScreen(&after);
    EXPECT_TRUE(inside(after.frameGeometry(), area));

    QMenu popup;
    popup.addAction(QStringLiteral("x"));
    popup.move(area.left() - 40, area.top() - 40);
    platform::KeepOnScreen(&popup);
    EXPECT_EQ(popup.pos(), QPoint(area.left() - 40, area.top() - 40));
}

// A window given to the watch is kept on the screen each time it is
// shown, including dialogs no code of the program placed, and shown again
// after being left off the screen.
TEST(OnScreen, AWindowGivenToTheWatchIsKeptOnScreenEachTimeItIsShown)
{
    const QRect area = available();
    QDialog dialog;
    platform::KeepOnScreenWhenShown(dialog);
    platform::KeepOnScreenWhenShown(dialog); // a second call adds nothing
    dialog.resize(320, 160);
    for (const QPoint at : {QPoint(area.left() - 200, area.top() - 100), area.bottomRight() - QPoint(50, 40)}) {
        dialog.setGeometry(QRect(at, dialog.size()));
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        QTest::qWait(20);
        EXPECT_TRUE(inside(dialog.frameGeometry(), area)) << "left at " << at.x() << "," << at.y();
        dialog.hide();
    }
}

// A dialog with no place of its own (a file chooser, a message box) is
// centred by Qt over its parent as it is shown; the watch checks it after
// that, and leaves it there, rather than before, which put it at the
// screen's top left corner for good.
TEST(OnScreen, ADialogWithNoPlaceOfItsOwnOpensCentredOverItsParent)
{
    const QRect area = available();
    QWidget parent;
    parent.setGeometry(QRect(area.center() - QPoint(300, 250), QSize(600, 500)));
    parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
    QDialog dialog(&parent);
    platform::KeepOnScreenWhenShown(dialog);
    dialog.resize(320, 160);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QTest::qWait(20);
    const QPoint off = dialog.geometry().center() - parent.geometry().center();
    EXPECT_LE(off.manhattanLength(), 8) << "dialog at " << dialog.geometry().x() << "," << dialog.geometry().y();
    EXPECT_TRUE(inside(dialog.frameGeometry(), area));
    dialog.close();
}

// While the window manager frames a window it may report it for a moment
// somewhere else than its place (openbox: at the screen's origin, the
// frame not yet moved). That report is not the window's place: the window,
// here a 612-pixel editor centred over a 600-pixel main window at the
// screen's left edge, is not moved on account of it, and is where it was
// placed once the report has passed. (The test platform keeps a reported
// place clear of the screen's top and left edges, so here the passing
// report is past the bottom right.)
TEST(OnScreen, APlaceReportedWhileTheWindowIsFramedIsNotTakenForItsOwn)
{
    const QRect area = available();
    QDialog window;
    window.setFixedSize(612, 439);
    window.setGeometry(QRect(QPoint(area.left() + 4 + 300 - 306, area.top() + 28 + 55), window.size()));
    platform::KeepOnScreen(&window);
    const QRect placed = window.geometry();
    ASSERT_TRUE(frameInside(window));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTest::qWait(20);
    ASSERT_EQ(window.geometry(), placed);

    QWindow* handle = window.windowHandle();
    ASSERT_NE(handle, nullptr);
    const QPoint passing = area.bottomRight() - QPoint(100, 50);
    handle->setPosition(passing); // reported by the window system, not asked for
    QTest::qWait(20);
    EXPECT_EQ(window.geometry().topLeft(), passing) << "the program asked for a move of its own, to "
                                                    << window.geometry().x() << "," << window.geometry().y();
    handle->setPosition(placed.topLeft()); // the frame at its place
    QTest::qWait(20);
    EXPECT_EQ(window.geometry(), placed);
}
