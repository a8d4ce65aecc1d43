// The page view's events: which followed links the view may load, the
// history of pages reached by a link, the link under the pointer, errors.
#include "help/CorvaneEngine.h"
#include "help/CorvaneViewer.h"
#include "help/HelpLinks.h"
#include "help/HelpView.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QLabel>
#include <QUrl>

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

void CorvaneViewer::HelpView_DocumentComplete(help::HelpView*, const QString& url)
{
    if (IsCVLink) {
        // A load the window started: its caller has seen to the history.
        IsCVLink = false;
        return;
    }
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
    IsCVLink = false;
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

void CorvaneViewer::HelpView_Error(help::HelpView*, int errorNumber, const QString& errorMessage)
{
    // A failed load completes nothing: the next followed link must still
    // be taken for the user's own.
    IsCVLink = false;
    CorvaneGlobals::CVViewerError(errorNumber, errorMessage);
}
