// The page view's events: which followed links the view may load, the
// history of pages reached by a link, the link under the pointer, errors.
#include "help/CorvaneEngine.h"
#include "help/CorvaneViewer.h"
#include "help/HelpLinks.h"
#include "help/HelpView.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QLabel>
#include <QStyle>
#include <QUrl>

namespace {

// A page the view's helper measured without the window's widget style (one
// the helper cannot create) is shown all the same: the status line says so
// until another page is shown.
void NoteLayout(const help::HelpView& view, QLabel& status)
{
    const QString note =
        QStringLiteral("Layout time measured without the window's style \"%1\"").arg(view.style()->name());
    if (!view.LastLayout().styleTaken)
        status.setText(note);
    else if (status.text() == note)
        status.clear();
}

} // namespace

bool CorvaneViewer::HelpView_CancelLoad(help::HelpView*, const QString& url)
{
    if (help::IsExternalLink(url)) {
        // Whether or not the system could open it, the view never loads a
        // web, FTP or mail address itself.
        QDesktopServices::openUrl(QUrl(url));
        return true;
    }
    if (help::IsScriptLink(url)) {
        if (CorvaneEngine* engine = CorvaneGlobals::Corvane.get())
            engine->RunScript(help::ScriptTextOf(url));
        return true;
    }
    return false;
}

void CorvaneViewer::HelpView_DocumentComplete(help::HelpView* view, const QString& url)
{
    if (view)
        NoteLayout(*view, *StatusLabel());
    const quint64 load = view ? view->EndingLoad() : 0;
    if (load != 0 && load == m_windowLoad) {
        // A load the window started: its own end sees to the history.
        loadEnded(load, true);
        return;
    }
    // Another load of the window's: one replaced, or one that ended already.
    if (load != 0 && load <= m_lastWindowLoad)
        return;
    // A followed link's page: a load of the window it replaced ends in
    // nothing.
    m_loadEnds = nullptr;
    m_windowLoad = 0;
    IsCVLink = false;
    const QString file = QUrl(url).toLocalFile();
    if (!file.isEmpty() && QFileInfo::exists(file)) {
        const QString name = QFileInfo(file).fileName();
        if (name.contains(QLatin1String(".htm"), Qt::CaseInsensitive)
            || name.contains(QLatin1String(".txt"), Qt::CaseInsensitive)) {
            AddToHistory(file);
            IsBackHistory = true;
            PaintBack();
            PaintHistory();
            ListTOC(file);
        }
    }
}

void CorvaneViewer::HelpView_StatusChanged(help::HelpView*, const QString& status)
{
    const QString target = help::QuotedTarget(status);
    if (help::IsExternalLink(target))
        StatusLabel()->setText(target);
    else if (help::IsScriptLink(target))
        StatusLabel()->setText(QStringLiteral("Click to Run Script"));
    else
        StatusLabel()->setText(QString());
}

void CorvaneViewer::HelpView_Error(help::HelpView* view, int errorNumber, const QString& errorMessage)
{
    CorvaneGlobals::CVViewerError(errorNumber, errorMessage);
    // A refused load of the window's leaves the history and the lists as
    // they were.
    if (view && view->EndingLoad() != 0)
        loadEnded(view->EndingLoad(), false);
}
