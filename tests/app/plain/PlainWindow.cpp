// A plain Qt widgets program, the peer the program's start is measured
// against: a main window with a menu bar and five tabs, shown with its
// title, and nothing else. It runs until it is ended, or with
// --end-when-shown until its window is first exposed.
//
// Built with VLA_PLAIN_WITH_START_WORK it does, before its window, what the
// program's own start must do whatever its window holds, the way the
// program does it: the system's serial ports listed on a thread of their
// own from the start of main (the program's own platform::EarlyPortList),
// the program's libraries loaded (network, serial port, XPath), a start-up
// notice shown with one turn of the event loop, and the ports the thread
// listed taken: the least a start of the program can cost.

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QTabWidget>
#include <QTimer>
#include <QWindow>

#include <string_view>

#ifdef VLA_PLAIN_WITH_START_WORK
#include "platform/PortList.h"

#include <QTcpSocket>
#include <pugixml.hpp>
#endif

int main(int argc, char** argv)
{
#ifdef VLA_PLAIN_WITH_START_WORK
    const platform::EarlyPortList earlyPorts;
#endif
    QApplication application(argc, argv);
#ifdef VLA_PLAIN_WITH_START_WORK
    // Used, so that the linker keeps the libraries the program loads.
    QTcpSocket socket;
    const pugi::xml_document document;
    QLabel notice(QStringLiteral("Initializing..."));
    notice.setWindowTitle(QStringLiteral("Notice"));
    notice.show();
    QApplication::processEvents();
    const QList<platform::PortDescriptor> ports = platform::AvailablePorts();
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
