#include "app/App.h"
#include "app/DesktopLook.h"
#include "app/FileTypes1.h"
#include "app/NoDisplay.h"
#include "help/PageLayout.h"
#include "platform/PortList.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    // Started again as one of its own helpers, it does only that.
    if (const auto helper = help::PageLayoutMode(argc, argv))
        return *helper;
    // Where no window can be opened the toolkit would abort: say why and end.
    const app::DisplaySetting display = app::DisplaySettingOf(argc, argv);
    if (const auto line = app::NoDisplayLine(display)) {
        std::fprintf(stderr, "%s\n", line->c_str());
        return 1;
    }
    // The display the command line names is the toolkit's: the look at the
    // desktop and the programs started from here open that one too.
    if (!display.displayArgument.empty())
        ::setenv("DISPLAY", display.displayArgument.c_str(), 1);
    const platform::EarlyPortList earlyPorts;
    FileTypes1::_Initialize();
    // Before the application object: its platform and its first controls
    // reach the desktop's services on this thread.
    const app::DesktopLook look = app::LookAtTheDesktop();
    const std::vector<app::LeftOut> leftOut = app::LeaveOut(look);
    app::App application(argc, argv);
    QCoreApplication::setApplicationVersion(QStringLiteral(VLA_VERSION));
    return app::App::Run(QCoreApplication::applicationDirPath(), leftOut, app::LookNote(look));
}
