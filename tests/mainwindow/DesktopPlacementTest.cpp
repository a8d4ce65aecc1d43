// The main window on a desktop: its stored place is the content's, yet its
// frame, title bar included, always opens on the screen.

#include "ShellFixture.h"

#include "dialogs/AboutWindow.h"
#include "help/CorvaneViewer.h"
#include "platform/OnScreen.h"
#include "platform/Prompts.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <functional>

using shelltest::ReadPrefs;
using shelltest::WritePrefs;

namespace {

class DesktopPlacement : public shelltest::ShellTest {};

QRect frameOf(const QWidget& window)
{
    return window.geometry().marginsAdded(platform::FrameMargins(&window));
}

// The shown window's whole frame in `area`, or, larger than the area, its
// title bar at the area's top left.
bool onScreen(const QWidget& window, const QRect& area)
{
    const QRect frame = window.frameGeometry();
    return frame.width() <= area.width() && frame.height() <= area.height() ? area.contains(frame)
                                                                             : frame.topLeft() == area.topLeft();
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

// Every kind of window the program opens keeps its whole frame on the
// screen each time it is shown, wherever it was left, with nothing watching
// the whole application: the main window, a dialog and the help window
// shown again after being left past the screen's bottom right, and the
// prompts (a message, a question, the file and folder choosers), which
// place themselves over a window standing past that corner.
TEST_F(DesktopPlacement, EveryKindOfWindowIsOnTheScreenEachTimeItIsShown)
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    Window1& main = Start();
    const auto about = std::make_unique<dialogs::AboutWindow>();
    const auto help = std::make_unique<CorvaneViewer>();
    for (QWidget* window : {static_cast<QWidget*>(&main), static_cast<QWidget*>(about.get()),
                            static_cast<QWidget*>(help.get())}) {
        const char* what = window->metaObject()->className();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window)) << what;
        window->hide();
        window->setGeometry(QRect(area.bottomRight() - QPoint(60, 40), window->size()));
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window)) << what;
        QTest::qWait(20);
        EXPECT_TRUE(onScreen(*window, area)) << what << " at " << window->frameGeometry().x() << ","
                                             << window->frameGeometry().y();
        window->hide();
    }

    QWidget owner;
    owner.setGeometry(QRect(area.bottomRight() - QPoint(120, 90), QSize(400, 300)));
    owner.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
    platform::QtPrompts real;
    const QString folder = QDir::tempPath();
    const std::pair<const char*, std::function<void()>> prompts[] = {
        {"message", [&] { real.Message(QStringLiteral("Error opening serial port"), {}, &owner); }},
        {"question",
         [&] { real.Ask(QStringLiteral("Erase?"), {}, {QStringLiteral("Yes"), QStringLiteral("Cancel")}, -1, 1, &owner); }},
        {"file chooser", [&] { real.ChooseOpenFile(QStringLiteral("Select"), folder, QStringLiteral("*"), &owner); }},
        {"folder chooser", [&] { real.ChooseFolder(QStringLiteral("Select"), folder, &owner, {}); }},
    };
    for (const auto& [what, open] : prompts) {
        bool seen = false;
        bool kept = false;
        QTimer::singleShot(0, [&] {
            QPointer<QWidget> prompt;
            seen = QTest::qWaitFor([&] { return (prompt = QApplication::activeModalWidget()) != nullptr; }, 5000) &&
                   QTest::qWaitForWindowExposed(prompt);
            QTest::qWait(20);
            if (prompt) {
                kept = onScreen(*prompt, area);
                prompt->close();
            }
        });
        open();
        EXPECT_TRUE(seen) << what;
        EXPECT_TRUE(kept) << what;
    }
}
