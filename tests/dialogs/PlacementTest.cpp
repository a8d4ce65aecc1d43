#include "DialogTestSupport.h"

#include "dialogs/AboutWindow.h"
#include "dialogs/LicenseView.h"
#include "dialogs/MessageWindow.h"
#include "dialogs/ProgressWin.h"

#include <QDir>
#include <QMainWindow>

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

    QMainWindow front;
    front.setGeometry(140, 90, 800, 600);
    dialogtest::Activate(front);
    const QPoint centre = front.frameGeometry().center();

    const std::pair<const char*, std::function<QWidget*()>> makers[] = {
        {"About", [] { return &dialogs::AboutWindow::Instance(); }},
        {"new-firmware notice", [] { return &dialogs::MessageWindow::Instance(); }},
        {"start-up notice", [] { return &dialogs::initWin::Instance(); }},
        {"licence viewer", [] { return &dialogs::LicenseView::Instance(); }},
    };
    for (const auto& [what, make] : makers) {
        QApplication::setActiveWindow(&front);
        QWidget* window = make();
        window->show();
        const QPoint off = window->frameGeometry().center() - centre;
        EXPECT_LE(off.manhattanLength(), 2) << what << " is off by " << off.x() << "," << off.y();
        window->close();
    }
}
