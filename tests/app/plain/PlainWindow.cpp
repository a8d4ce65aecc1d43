// A plain Qt widgets program, the peer the program's start is measured
// against: a main window with a menu bar and five tabs, shown with its
// title, and nothing else. It runs until it is ended, or with
// --end-when-shown until its window is first exposed.
//
// Built with VLA_PLAIN_WITH_START_WORK it does, before its window, what the
// program's own start must do whatever its window holds: it loads the
// program's libraries (network, serial port, XPath), shows a start-up
// notice and turns the event loop once, and lists the system's serial
// ports: the least a start of the program can cost.

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QTabWidget>
#include <QTimer>
#include <QWindow>

#include <string_view>

#ifdef VLA_PLAIN_WITH_START_WORK
#include <QSerialPortInfo>
#include <QTcpSocket>
#include <pugixml.hpp>
#endif

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
#ifdef VLA_PLAIN_WITH_START_WORK
    // Used, so that the linker keeps the libraries the program loads.
    QTcpSocket socket;
    const pugi::xml_document document;
    QLabel notice(QStringLiteral("Initializing..."));
    notice.setWindowTitle(QStringLiteral("Notice"));
    notice.show();
    QApplication::processEvents();
    const QList<QSerialPortInfo> ports = QSerialPortInfo::availablePorts();
    notice.close();
#endif
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Plain Qt Window"));
    for (const char* menu : {"&File", "&Edit", "&View", "&Help"})
        window.menuBar()->addMenu(QString::fromLatin1(menu))->addAction(QStringLiteral("Action"));
    auto* tabs = new QTabWidget;
    for (int tab = 1; tab <= 5; ++tab)
        tabs->addTab(new QLabel(QStringLiteral("Tab %1").arg(tab)), QStringLiteral("Tab %1").arg(tab));
    window.setCentralWidget(tabs);
    window.resize(800, 600);
    window.show();
    struct ExposeEnds : QObject {
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Expose)
                QTimer::singleShot(0, qApp, &QCoreApplication::quit);
            return false;
        }
    } ends;
    if (argc > 1 && std::string_view(argv[1]) == "--end-when-shown")
        window.windowHandle()->installEventFilter(&ends);
    return QApplication::exec();
}
