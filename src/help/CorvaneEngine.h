#pragma once
// The help engine: the settings of the help book (folder, home page,
// window title, list pictures, list font, features) and Run, which
// replaces any open help window with a new one on a page or a search. One
// engine lives for the whole run in CorvaneGlobals::Corvane. The module
// CorvaneGlobals also keeps the help window's place for the run and the
// help component's alerts and hooks.

#include "help/CorvaneViewer.h"
#include "help/Pictures.h"
#include "help/UstarReader.h"

#include <QList>
#include <QPoint>
#include <QString>

#include <functional>
#include <memory>

// The engine's search entry takes a term, not a page.
struct SearchTerm {
    QString text;
};

class CorvaneEngine {
public:
    // `mainWindowTopLeft`: where the main window stands; the first help
    // window of the run opens 80 pixels right of and below it.
    explicit CorvaneEngine(QPoint mainWindowTopLeft);
    virtual ~CorvaneEngine() = default;

    // Closes every open help window and opens a new one on `page` (an
    // absolute file path; empty: the home page, or only the contents).
    virtual void Run(const QString& page);
    // The same, opened on the search for `term`.
    virtual void Run(const SearchTerm& term);
    // The hook for "CVScript:" links, with the decoded script text. It
    // does nothing in this program.
    virtual void RunScript(const QString& script);
    // Unpacks the help book packed in the volume file `name` (a ustar
    // archive) into a new temporary folder and makes it HelpFolder. Only
    // with UseVirtualVolume, which this program never sets.
    virtual void VVInitialize(const QString& name);
    // Copies one entry of the volume to `target` (a folder is made).
    virtual void VVExtract(const help::UstarReader& volume, const help::UstarEntry& source, const QString& target);

    PictureRef IconCategory;
    PictureRef IconCategoryOpen;
    PictureRef IconPage;
    QString FontName;
    QString AltFont;
    QString PrintSettings;
    QString HomePage; // the home page's name within HelpFolder
    QString HelpTitle;
    QString HelpFolder; // the help book's folder (pages, cvtoc.xml, cvindex.xml)
    bool UseVirtualVolume = false;
    bool AutoSet = false;
    bool UseFullTextSearch = false;
    bool ShowSearchHighlights = false;
    bool ShowPrintButton = false;
    qint64 FontSize = 0;

private:
    // Steps 1 to 7 of both Run entries: a new, prepared window, or nullptr
    // when it could not be prepared (its alerts shown, the window closed).
    CorvaneViewer* prepareWindow();
    void placeWindow(CorvaneViewer* viewer) const;
};

namespace CorvaneGlobals {

// The one engine; empty until the application's start-up makes it.
extern std::unique_ptr<CorvaneEngine> Corvane;

// Where the next help window opens, for this run only.
extern qint64 CvHelpLeft;
extern qint64 CvHelpTop;
extern qint64 CvHelpWidth;
extern qint64 CvHelpHeight;

// The help component's error report: a modal caution alert (through the
// prompt interface) with a fixed headline and `text` below it.
void CVError(const QString& text);
// The same for an error the page view reports.
void CVViewerError(qint64 errorNumber, const QString& errorMessage);
// Passes the page view's availability through, or the answer of
// CVViewerStatusHook when a host (or a test) has set one.
bool CVViewerStatus(bool available);
extern std::function<bool(bool available)> CVViewerStatusHook;
// Hooks: a help window closed; the Print button pressed. Both empty.
void CVClosed();
void CVPrint();
// What CVPrint runs when a host (or a test) has set it.
extern std::function<void()> CVPrintHook;

// The open help windows, hidden ones included.
QList<CorvaneViewer*> OpenViewers();

} // namespace CorvaneGlobals
