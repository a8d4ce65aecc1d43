#include "app/App.h"
#include "app/DesktopLook.h"
#include "app/FileTypes1.h"
#include "help/PageLayout.h"

int main(int argc, char** argv)
{
    // Started again as one of its own helpers, it does only that.
    if (const auto helper = help::PageLayoutMode(argc, argv))
        return *helper;
    FileTypes1::_Initialize();
    // Before the application object: its platform and its first controls
    // reach the desktop's services on this thread.
    const std::vector<app::LeftOut> leftOut = app::LeaveOut(app::LookAtTheDesktop());
    app::App application(argc, argv);
    QCoreApplication::setApplicationVersion(QStringLiteral(VLA_VERSION));
    return app::App::Run(QCoreApplication::applicationDirPath(), leftOut);
}
