#include "DialogTestSupport.h"

#include "dialogs/AboutWindow.h"
#include "dialogs/LicenseView.h"
#include "dialogs/MessageWindow.h"
#include "dialogs/ProgressWin.h"

#include <QDir>
#include <QMainWindow>
#include <QScreen>

using dialogtest::DialogTest;

namespace {

class Placement : public DialogTest {};

} // namespace

// Windows that are centred over the window in front when they are made.
TEST_F(Placement, CentredOverTheWindowInFront)
{
    Globals::appHelpFolder = testsupport::TempRoot();
    Globals::fileToDisplay = QStringLiteral("License.rtf");
    QFile licence(Globals::appHelpFolder + QStringLiteral("/License.rtf"));
    ASSERT_TRUE(licence.open(QIODevice::WriteOnly));
    licence.write("{\\rtf1 terms}");
    licence.close();

    // A front window whose centre leaves room on the screen for the
    // largest of them (the licence viewer).
    QMainWindow front;
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    front.setGeometry(area.adjusted(20, 40, -10, -10));
    dialogtest::Activate(front);
    const QPoint centre = front.frameGeometry().center();

    const std::pair<const char*, std::function<QWidget*()>> makers[] = {
        {"About", [] { return &dialogs::AboutWindow::Instance(); }},
        {"new-firmware notice", [] { return &dialogs::MessageWindow::Instance(); }},
        {"start-up notice", [] { return &dialogs::initWin::Instance(); }},
        {"licence viewer", [] { return &dialogs::LicenseView::Instance(); }},
    };
    for (const auto& [what, make] : makers) {
        testsupport::SetActiveWindow(&front);
        QWidget* window = make();
        window->show();
        const QPoint off = window->frameGeometry().center() - centre;
        EXPECT_LE(off.manhattanLength(), 2) << what << " is off by " << off.x() << "," << off.y();
        window->close();
    }
}

// The licence viewer, wider than the About window it is centred over, opens
// fully on the screen when the About window stands at the screen's edge.
TEST_F(Placement, LicenceViewerOverAnAboutWindowAtTheScreenEdgeIsFullyVisible)
{
    Globals::appHelpFolder = testsupport::TempRoot();
    QFile licence(Globals::appHelpFolder + QStringLiteral("/License.rtf"));
    ASSERT_TRUE(licence.open(QIODevice::WriteOnly));
    licence.write("{\\rtf1 terms}");
    licence.close();

    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    for (const QPoint corner : {area.topLeft(), area.bottomLeft() - QPoint(0, 213)}) {
        dialogs::AboutWindow& about = dialogs::AboutWindow::Instance();
        about.move(corner);
        dialogtest::Activate(about);
        about.PushButton2()->click();
        dialogs::LicenseView* viewer = dialogs::LicenseView::Current();
        ASSERT_NE(viewer, nullptr);
        QTest::qWait(20);
        EXPECT_TRUE(area.contains(viewer->frameGeometry())) << "viewer at " << viewer->frameGeometry().x() << ","
                                                            << viewer->frameGeometry().y();
        viewer->close();
        about.close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
