#include "app/App.h"

#include "app/GlobalMenu.h"
#include "help/CorvaneEngine.h"
#include "help/Pictures.h"
#include "link/Globals.h"
#include "mainwindow/Window1.h"
#include "platform/OnScreen.h"
#include "platform/WindowBuilder.h"
#include "platform/Prompts.h"

#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QLabel>

#include <algorithm>

namespace app {
namespace {

// Without its screen reader a user cannot reach the Activity Log on its
// tab: the window's status line, at the foot of every tab, says it too.
void SayWhereAScreenReaderUserLooks(Window1& window, const std::vector<LeftOut>& leftOut)
{
    QStringList words;
    for (const LeftOut& left : leftOut)
        if (left.service != Service::GlobalMenu)
            words << LeftOutText(left);
    QLabel* status = window.DisplayStatus();
    if (words.isEmpty() || !status)
        return;
    status->setText(words.join(QLatin1Char(' ')));
    status->setToolTip(status->text());
    // Its words whole: the line as wide as the window (and following it),
    // wrapped, growing upward from the window's foot as it needs.
    platform::WindowBuilder& builder = window.Builder();
    if (const platform::ControlInfo* info = builder.Info(QStringLiteral("DisplayStatus")); info && info->anchorSlot >= 0) {
        platform::AnchorEngine& anchors = builder.Anchors();
        QRect line = anchors.DesignRect(info->anchorSlot);
        line.setWidth(anchors.DesignSize().width() - 2 * line.left());
        status->setWordWrap(true);
        line.setTop(line.bottom() + 1 - std::max(line.height(), status->heightForWidth(line.width())));
        anchors.Redesign(info->anchorSlot, line, platform::Locks::FromText(QStringLiteral("L R B")));
        builder.Relayout();
    }
    status->show();
}

} // namespace

App::App(int& argc, char** argv)
    : QApplication(argc, argv)
{
    // Every window, the system's dialogs included, opens within reach.
    platform::KeepWindowsOnScreen();
    // The menu entry `cmake --install` lays down: the desktop matches the
    // windows with it.
    setDesktopFileName(QStringLiteral("vla2200-utility"));
}

bool App::Event_Open(const QString& programFolder)
{
    const QString bundle = QDir(programFolder).filePath(QString::fromLatin1(kBundleName));
    if (!QFileInfo(bundle).isDir()) {
        Globals::appHelpFolder.clear();
        platform::prompts().Message(QStringLiteral("%1 not found!").arg(QString::fromLatin1(kBundleName)));
        return false;
    }
    // Whether the help folder is there is for the help window to find out.
    Globals::appHelpFolder = QDir(bundle).filePath(QString::fromLatin1(kHelpInBundle));
    return true;
}

void App::CreateHelpEngine(QPoint mainWindowTopLeft)
{
    CorvaneGlobals::Corvane = std::make_unique<CorvaneEngine>(mainWindowTopLeft);
}

int App::Run(const QString& programFolder, const std::vector<LeftOut>& leftOut)
{
    if (!Event_Open(programFolder))
        return 1;
    // Every window carries the program's own picture (the one its menu
    // entry's icon is drawn from), not the toolkit's blank.
    if (const PictureRef icon = icon48())
        setWindowIcon(QIcon(QPixmap::fromImage(icon->Image())));
    Window1* window = Window1::Instance();
    if (!window || !window->IsBuilt())
        return 1;
    // Closed by the user before start-up was over: the program ends, as
    // it does when the window is closed later.
    if (window->IsClosed())
        return 0;
    window->show();
    // The status line first: telling the log turns the event loop.
    SayWhereAScreenReaderUserLooks(*window, leftOut);
    KeepMenuBarShown(window->menuBar());
    for (const LeftOut& left : leftOut)
        Globals::SetStatusText(LeftOutText(left), false);
    // Made once the main window is shown in its place, so that the help
    // window opens beside where the user sees the main window.
    CreateHelpEngine(window->geometry().topLeft());
    const int code = exec();
    CorvaneGlobals::Corvane.reset();
    return code;
}

} // namespace app
