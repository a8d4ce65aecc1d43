#include "mainwindow/Window1.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QCoreApplication::setApplicationVersion(QStringLiteral(VLA_VERSION));
    Window1* window = Window1::Instance();
    if (!window || !window->IsBuilt())
        return 1;
    window->show();
    return app.exec();
}
