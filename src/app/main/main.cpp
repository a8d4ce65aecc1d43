#include "app/App.h"
#include "app/FileTypes1.h"
#include "app/SessionBus.h"
#include "help/PageLayout.h"

int main(int argc, char** argv)
{
    // Started again as the help viewer's page-layout helper, it does only that.
    if (const auto helper = help::PageLayoutMode(argc, argv))
        return *helper;
    FileTypes1::_Initialize();
    // Before the application object: its platform and its first controls
    // reach the desktop's session bus on this thread.
    app::SetAsideUnansweringSessionBus();
    app::App application(argc, argv);
    QCoreApplication::setApplicationVersion(QStringLiteral(VLA_VERSION));
    return app::App::Run(QCoreApplication::applicationDirPath());
}
