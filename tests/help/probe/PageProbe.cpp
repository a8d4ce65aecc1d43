// Opens one page of a help book in the help window, as the Help menu does,
// and prints every alert the window raised, one a line, then "opened in N ms"
// (until the page is wholly laid out).
// Run by the page-loading tests in a process of their own, so that a page
// the window cannot lay out in time stalls this program and not the tests.
//
//   help_page_probe BOOK PAGE

#include "help/CorvaneEngine.h"
#include "help/CorvaneViewer.h"
#include "help/HelpView.h"
#include "link/Globals.h"
#include "platform/Prompts.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QElapsedTimer>
#include <QPoint>

#include <cstdio>
#include <memory>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: help_page_probe BOOK PAGE\n");
        return 2;
    }
    auto prompts = std::make_unique<platform::ScriptedPrompts>();
    const platform::ScriptedPrompts* recorded = prompts.get();
    platform::SetPrompts(std::move(prompts));
    const QString book = QString::fromLocal8Bit(argv[1]);
    Globals::appHelpFolder = book;
    CorvaneGlobals::Corvane = std::make_unique<CorvaneEngine>(QPoint(0, 0));
    QElapsedTimer clock;
    clock.start();
    CorvaneGlobals::Corvane->Run(book + "/" + QString::fromLocal8Bit(argv[2]));
    // The view reports its load after the call returns; the page is laid
    // out when it is first shown, and what the text browser left of the
    // layout for later is done here too.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    for (CorvaneViewer* v : CorvaneGlobals::OpenViewers())
        v->HelpView()->document()->documentLayout()->documentSize();
    const qint64 ms = clock.elapsed();
    for (const auto& r : recorded->Records())
        if (r.kind == QLatin1String("message"))
            std::printf("%s\n", qPrintable(r.explanation));
    std::printf("opened in %lld ms\n", static_cast<long long>(ms));
    std::fflush(stdout);
    for (CorvaneViewer* v : CorvaneGlobals::OpenViewers())
        delete v;
    CorvaneGlobals::Corvane.reset();
    return 0;
}
