// The main window on a desktop: its stored place is the content's, yet its
// frame, title bar included, always opens on the screen.

#include "ShellFixture.h"

#include "platform/OnScreen.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>

using shelltest::ReadPrefs;
using shelltest::WritePrefs;

namespace {

class DesktopPlacement : public shelltest::ShellTest {};

QRect frameOf(const QWidget& window)
{
    return window.geometry().marginsAdded(platform::FrameMargins(&window));
}

} // namespace

TEST_F(DesktopPlacement, MainWindowFrameOpensInsideTheAvailableArea)
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    struct Case {
        const char* what;
        QList<QPair<QString, QString>> prefs;
    };
    const Case cases[] = {
        {"first start: no preferences", {}},
        {"content at the screen's top", {{"winLEFT", "0"}, {"winTOP", QString::number(area.top())}}},
        {"title bar just above the screen", {{"winLEFT", "30"}, {"winTOP", QString::number(area.top() - 10)}}},
        {"past the bottom right",
         {{"winLEFT", QString::number(area.right() - 100)}, {"winTOP", QString::number(area.bottom() - 100)}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        WritePrefs(c.prefs);
        Window1& w = Start();
        const QRect frame = frameOf(w);
        if (frame.height() <= area.height())
            EXPECT_TRUE(area.contains(frame)) << frame.x() << "," << frame.y() << " " << frame.width() << "x"
                                              << frame.height();
        else
            EXPECT_EQ(frame.topLeft(), area.topLeft()) << "the title bar comes first";
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        QTest::qWait(20);
        EXPECT_TRUE(area.contains(w.frameGeometry().topLeft())) << "shown, the title bar is on the screen";
    }
}
