#include "app/App.h"
#include "app/DesktopLook.h"
#include "app/FileTypes1.h"
#include "app/NoDisplay.h"
#include "help/PageLayout.h"

#include <cstdio>

int main(int argc, char** argv)
{
    // Started again as one of its own helpers, it does only that.
    if (const auto helper = help::PageLayoutMode(argc, argv))
        return *helper;
    // Where no window can be opened the toolkit would abort: say why and end.
    if (const auto line = app::NoDisplayLine(app::DisplaySettingOf(argc, argv))) {
        std::fprintf(stderr, "%s\n", line->c_str());
        return 1;
    }
    FileTypes1::_Initialize();
    // Before the application object: its platform and its first controls
    // reach the desktop's services on this thread.
    const app::DesktopLook look = app::LookAtTheDesktop();
    const std::vector<app::LeftOut> leftOut = app::LeaveOut(look);
    app::App application(argc, argv);
    QCoreApplication::setApplicationVersion(QStringLiteral(VLA_VERSION));
    return app::App::Run(QCoreApplication::applicationDirPath(), leftOut, app::LookNote(look));
}
