#include "app/App.h"
#include "app/FileTypes1.h"

int main(int argc, char** argv)
{
    FileTypes1::_Initialize();
    app::App application(argc, argv);
    QCoreApplication::setApplicationVersion(QStringLiteral(VLA_VERSION));
    return app::App::Run(QCoreApplication::applicationDirPath());
}
