#include "app/App.h"

#include "app/GlobalMenu.h"
#include "help/CorvaneEngine.h"
#include "help/Pictures.h"
#include "link/Globals.h"
#include "mainwindow/Window1.h"
#include "platform/OnScreen.h"
#include "platform/Prompts.h"

#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QLabel>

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

int App::Run(const QString& programFolder, const std::vector<LeftOut>& leftOut, const QString& lookNote)
{
    if (!Event_Open(programFolder))
        return 1;
    // Every window carries the program's own picture (the one its menu
    // entry's icon is drawn from), not the toolkit's blank.
    if (const PictureRef icon = icon48())
        setWindowIcon(QIcon(QPixmap::fromImage(icon->Image())));
    // Before the main window is first shown: its start-up may show it under
    // a message, and the registrar may change while the message stands.
    KeepMenuBarsShown(QCoreApplication::instance());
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
    if (!lookNote.isEmpty())
        Globals::SetStatusText(lookNote, false);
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
