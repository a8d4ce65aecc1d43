#pragma once
// The help engine: the settings of the help book (folder, home page,
// window title, list font, features) and Run, which replaces any open help
// window with a new one on a page. One engine lives for the whole run in
// CorvaneGlobals::Corvane.
//
// The help window here is the plain page viewer: it checks the help book
// (folder, contents and index files) before it shows itself, shows one
// page, and remembers its place for the next window of the run.

#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>

class QTextBrowser;

class CorvaneEngine {
public:
    // `mainWindowTopLeft`: where the main window stands; the first help
    // window of the run opens 80 pixels right of and below it.
    explicit CorvaneEngine(QPoint mainWindowTopLeft);

    // Closes every open help window and opens a new one on `page` (an
    // absolute file path; empty: the home page).
    void Run(const QString& page);

    bool AutoSet = false;
    QString FontName;
    QString AltFont;
    qint64 FontSize = 0;
    QString PrintSettings;
    QString HomePage;
    QString HelpTitle;
    QString HelpFolder; // the help book's folder (pages, cvtoc.xml, cvindex.xml)
    bool UseVirtualVolume = false;
    bool UseFullTextSearch = false;
    bool ShowSearchHighlights = false;
    bool ShowPrintButton = false;
};

// The help window.
class CorvaneViewer : public QWidget {
    Q_OBJECT
public:
    CorvaneViewer();

    QString HelpFolder;
    QString HomePage; // absolute path of the home page
    QString FontName;
    QString AltFont;
    qint64 FontSize = 0;
    bool UseFullTextSearch = false;
    bool ShowSearchHighlights = false;
    bool ShowPrintButton = false;
    bool UseVirtualVolume = false;
    QString PrintSettings;
    bool StartError = false;

    // Checks the help book; every failure is reported and sets StartError.
    void CustomizeHelp();
    // Shows `page` (empty: the home page).
    void OpenPage(const QString& page);

    QTextBrowser* HelpView() const { return m_view; }
    // The page shown last.
    QString CurrentPage() const { return m_page; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void rememberGeometry() const;

    QTextBrowser* m_view = nullptr;
    QString m_page;
};

namespace CorvaneGlobals {

// The one engine; empty until the application's start-up makes it.
extern std::unique_ptr<CorvaneEngine> Corvane;

// Where the next help window opens, for this run only.
extern qint64 CvHelpLeft;
extern qint64 CvHelpTop;
extern qint64 CvHelpWidth;
extern qint64 CvHelpHeight;

// The help component's error report: a modal alert (through the prompt
// interface) with a fixed headline and `text` below it.
void CVError(const QString& text);

// The open help windows.
QList<CorvaneViewer*> OpenViewers();

} // namespace CorvaneGlobals
