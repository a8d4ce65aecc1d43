/*
 * Opens the help window and holds the settings that each new one is built from. Both Run overloads
 * get a viewer from prepareWindow, which first closes the help windows still open, then they show
 * it, open a page or a search in it, and pass it to placeWindow. Place and size live in the
 * CorvaneGlobals variables, shared by all engines, and constructing an engine resets them.
 */
#include "help/CorvaneEngine.h"

#include "help/CorvaneViewer.h"
#include "link/Globals.h"
#include "platform/DesktopFit.h"
#include "platform/OnScreen.h"
#include "platform/Prompts.h"

#include <QApplication>
#include <QDir>
#include <QPointer>

namespace CorvaneGlobals {

std::unique_ptr<CorvaneEngine> Corvane;
qint64 CvHelpLeft = 0;
qint64 CvHelpTop = 0;
qint64 CvHelpWidth = 0;
qint64 CvHelpHeight = 0;

void CVError(const QString& text)
{
    platform::prompts().Beep();
    platform::prompts().Caution(QStringLiteral("The Help System encounted a problem."), text);
}

void CVViewerError(qint64 errorNumber, const QString& errorMessage)
{
    platform::prompts().Beep();
    // The number is filled in before the message, so a "%1" inside the message text stays as it
    // is. Error 5 with "no page" reads "HTMLViewer.Error (5): no page".
    platform::prompts().Caution(QStringLiteral("The Help System's HTML Viewer encounted a problem."),
                                QStringLiteral("HTMLViewer.Error (%1): %2").arg(errorNumber).arg(errorMessage));
}

std::function<bool(bool)> CVViewerStatusHook;

// With no hook set the value passes through unchanged; calling an empty std::function would throw.
bool CVViewerStatus(bool available)
{
    return CVViewerStatusHook ? CVViewerStatusHook(available) : available;
}

void CVClosed() {}

std::function<void()> CVPrintHook;

void CVPrint()
{
    if (CVPrintHook)
        CVPrintHook();
}

// Builds a new list on each call, so a caller can close viewers while walking it. Viewers already
// closed but still among the top-level widgets are left out.
QList<CorvaneViewer*> OpenViewers()
{
    QList<CorvaneViewer*> viewers;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* viewer = qobject_cast<CorvaneViewer*>(w); viewer && !viewer->IsClosed())
            viewers << viewer;
    return viewers;
}

} // namespace CorvaneGlobals

CorvaneEngine::CorvaneEngine(QPoint mainWindowTopLeft)
{
    AutoSet = false;
    CorvaneGlobals::CvHelpWidth = 800;
    CorvaneGlobals::CvHelpHeight = 400;
    // A main window at (100, 50) puts the help window at (180, 130).
    CorvaneGlobals::CvHelpTop = mainWindowTopLeft.y() + 80;
    CorvaneGlobals::CvHelpLeft = mainWindowTopLeft.x() + 80;
    IconCategory = ::bookblue();
    IconCategoryOpen = ::bookblueopen();
    IconPage = ::docwhite();
    FontName = QStringLiteral("Arial");
    AltFont = QStringLiteral("Helvetica");
    FontSize = 11;
    UseFullTextSearch = true;
    ShowSearchHighlights = true;
    ShowPrintButton = false;
    UseVirtualVolume = false;
    if (UseVirtualVolume)
        VVInitialize(QStringLiteral("CorvaneGuide.vv"));
    else
        HelpFolder = Globals::appHelpFolder;
    HomePage = QStringLiteral("VLA2200Utility.html");
    HelpTitle = QStringLiteral("VLA2200 Utility Help");
}

// Returns null when the viewer is destroyed during CustomizeHelp or reports a StartError, so
// callers must check before using it.
CorvaneViewer* CorvaneEngine::prepareWindow()
{
    // Closing a help window stores its place, so the new one opens there.
    for (CorvaneViewer* old : CorvaneGlobals::OpenViewers())
        old->close();

    auto* viewer = new CorvaneViewer;
    viewer->UseFullTextSearch = UseFullTextSearch;
    viewer->ShowSearchHighlights = ShowSearchHighlights;
    viewer->ShowPrintButton = ShowPrintButton;
    viewer->UseVirtualVolume = UseVirtualVolume;
    viewer->IconCategory = IconCategory;
    viewer->IconCategoryOpen = IconCategoryOpen;
    viewer->IconPage = IconPage;
    viewer->FontName = FontName;
    viewer->AltFont = AltFont;
    viewer->FontSize = FontSize;
    if (!PrintSettings.isEmpty())
        viewer->PrintSettings = PrintSettings;
    viewer->HelpFolder = HelpFolder;
    viewer->setWindowTitle(HelpTitle);
    // An empty folder gives an empty home page, not a path relative to the current directory.
    viewer->HomePage = HelpFolder.isEmpty() ? QString() : QDir(HelpFolder).filePath(HomePage);
    QPointer<CorvaneViewer> guard(viewer);
    viewer->CustomizeHelp();
    if (!guard)
        return nullptr;
    if (viewer->StartError) {
        viewer->close();
        return nullptr;
    }
    return viewer;
}

void CorvaneEngine::placeWindow(CorvaneViewer* viewer) const
{
    if (AutoSet || !viewer)
        return;
    // The stored place, beside the main window or where the user left it,
    // may lie past the edges of this screen (a smaller one, a larger scale):
    // the window is moved onto it, and made smaller only where it is larger
    // than the screen's room.
    const QSize stored(static_cast<int>(CorvaneGlobals::CvHelpWidth), static_cast<int>(CorvaneGlobals::CvHelpHeight));
    const QSize room = platform::ContentRoom(viewer);
    // boundedTo takes the smaller value in each direction: 800x400 in a room of 640x900 becomes
    // 640x400. An empty room gives no limit, so the stored size is used.
    viewer->setGeometry(QRect(QPoint(static_cast<int>(CorvaneGlobals::CvHelpLeft), static_cast<int>(CorvaneGlobals::CvHelpTop)),
                              room.isEmpty() ? stored : stored.boundedTo(room)));
    // Placed after it is shown, so checked again here.
    platform::KeepOnScreen(viewer);
}

void CorvaneEngine::Run(const QString& page)
{
    CorvaneViewer* viewer = prepareWindow();
    if (!viewer)
        return;
    // Opening the page may destroy the viewer, and the guard then turns null, so placeWindow isn't
    // handed a dangling pointer.
    QPointer<CorvaneViewer> guard(viewer);
    viewer->show();
    viewer->OpenPage(page);
    if (guard)
        placeWindow(viewer);
}

void CorvaneEngine::Run(const SearchTerm& term)
{
    CorvaneViewer* viewer = prepareWindow();
    if (!viewer)
        return;
    QPointer<CorvaneViewer> guard(viewer);
    viewer->show();
    viewer->OpenSearch(term.text);
    if (guard)
        placeWindow(viewer);
}

void CorvaneEngine::RunScript(const QString&) {}
