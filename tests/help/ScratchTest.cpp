/*
 * Times the laying out of help pages, first by the helper and then in the window, and prints one
 * line per page for a person to read; no time is checked. Files from the folder named by
 * SCRATCH_DIR are copied into the book, and those matching the name patterns are run in name
 * order.
 */
#include "HelpFixture.h"
#include "help/HelpView.h"
#include <QElapsedTimer>
#include <QAbstractTextDocumentLayout>
#include <cstdio>
using helptest::HelpFixture;
TEST_F(HelpFixture, ScratchLayoutTimes)
{
    CorvaneViewer* viewer = Open("two.htm");
    ASSERT_NE(viewer, nullptr);
    viewer->show();
    help::HelpView* view = viewer->HelpView();
    const QString dir = book;
    for (const QString& n : QDir(qEnvironmentVariable("SCRATCH_DIR")).entryList(QDir::Files)) QFile::copy(qEnvironmentVariable("SCRATCH_DIR") + "/" + n, book + "/" + n);
    for (const QString& name : QDir(dir).entryList({"scr*.htm","api*.htm","plain*.htm","pic*.htm"}, QDir::Files, QDir::Name)) {
        QFile f(dir + "/" + name);
        f.open(QIODevice::ReadOnly);
        const help::PageContent content{false, QString::fromUtf8(f.readAll()), QUrl::fromLocalFile(dir + "/" + name), {}};
        QElapsedTimer t; t.start();
        const auto v = view->LayoutHelper()->Lay(help::EncodeLayoutRequest(content, view->Setting()), 60000);
        const qint64 wait = t.elapsed();
        t.restart();
        view->Present(content);
        // Asking for the size makes the layout finish, so its cost falls inside the window's time,
        // along with the painting done by grab().
        view->document()->documentLayout()->documentSize();
        QCoreApplication::processEvents();
        viewer->grab();
        std::printf("%-30s %7lld KB helper %6lld ms (wait %lld) window %lld ms %s\n", qPrintable(name), (long long)f.size()/1024, (long long)v.ms, (long long)wait, (long long)t.elapsed(), qPrintable(v.why)); std::fflush(stdout);
    }
}
