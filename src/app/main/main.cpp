#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QMainWindow w;
    w.setWindowTitle(QStringLiteral("Vantorel VLA2200 Utility"));
    w.resize(600, 540);
    w.show();
    return app.exec();
}
