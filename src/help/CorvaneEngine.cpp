#include "help/CorvaneEngine.h"

#include "link/Globals.h"
#include "platform/Prompts.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include <pugixml.hpp>

namespace CorvaneGlobals {

std::unique_ptr<CorvaneEngine> Corvane;
qint64 CvHelpLeft = 0;
qint64 CvHelpTop = 0;
qint64 CvHelpWidth = 0;
qint64 CvHelpHeight = 0;

void CVError(const QString& text)
{
    platform::prompts().Beep();
    platform::prompts().Message(QStringLiteral("The Help System encounted a problem."), text);
}

QList<CorvaneViewer*> OpenViewers()
{
    QList<CorvaneViewer*> viewers;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* viewer = qobject_cast<CorvaneViewer*>(w); viewer && viewer->isVisible())
            viewers << viewer;
    return viewers;
}

} // namespace CorvaneGlobals

CorvaneEngine::CorvaneEngine(QPoint mainWindowTopLeft)
{
    AutoSet = false;
    CorvaneGlobals::CvHelpWidth = 800;
    CorvaneGlobals::CvHelpHeight = 400;
    CorvaneGlobals::CvHelpTop = mainWindowTopLeft.y() + 80;
    CorvaneGlobals::CvHelpLeft = mainWindowTopLeft.x() + 80;
    FontName = QStringLiteral("Arial");
    AltFont = QStringLiteral("Helvetica");
    FontSize = 11;
    UseFullTextSearch = true;
    ShowSearchHighlights = true;
    ShowPrintButton = false;
    UseVirtualVolume = false;
    HelpFolder = Globals::appHelpFolder;
    HomePage = QStringLiteral("VLA2200Utility.html");
    HelpTitle = QStringLiteral("VLA2200 Utility Help");
}

void CorvaneEngine::Run(const QString& page)
{
    // Closing a help window stores its place, so the new one opens there.
    for (CorvaneViewer* old : CorvaneGlobals::OpenViewers())
        old->close();

    auto* viewer = new CorvaneViewer;
    viewer->UseFullTextSearch = UseFullTextSearch;
    viewer->ShowSearchHighlights = ShowSearchHighlights;
    viewer->ShowPrintButton = ShowPrintButton;
    viewer->UseVirtualVolume = UseVirtualVolume;
    viewer->FontName = FontName;
    viewer->AltFont = AltFont;
    viewer->FontSize = FontSize;
    if (!PrintSettings.isEmpty())
        viewer->PrintSettings = PrintSettings;
    viewer->HelpFolder = HelpFolder;
    viewer->setWindowTitle(HelpTitle);
    viewer->HomePage = HelpFolder.isEmpty() ? QString() : QDir(HelpFolder).filePath(HomePage);
    viewer->CustomizeHelp();
    if (viewer->StartError) {
        viewer->close();
        return;
    }
    viewer->show();
    viewer->OpenPage(page);
    if (!AutoSet)
        viewer->setGeometry(static_cast<int>(CorvaneGlobals::CvHelpLeft), static_cast<int>(CorvaneGlobals::CvHelpTop),
                            static_cast<int>(CorvaneGlobals::CvHelpWidth),
                            static_cast<int>(CorvaneGlobals::CvHelpHeight));
}

CorvaneViewer::CorvaneViewer()
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlag(Qt::Window);
    setObjectName(QStringLiteral("CorvaneViewer"));
    resize(700, 400);
    setMinimumSize(400, 200);
    setMaximumSize(32000, 32000);
    m_view = new QTextBrowser(this);
    m_view->setObjectName(QStringLiteral("HelpView"));
    // Links to other pages of the book open here; web links go to the
    // system browser.
    m_view->setOpenLinks(false);
    connect(m_view, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
        if (url.isLocalFile() || url.scheme().isEmpty()) {
            const QUrl resolved = m_view->source().resolved(url);
            OpenPage(resolved.toLocalFile());
        } else {
            platform::prompts().OpenUrl(url);
        }
    });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
}

namespace {

// A book file that must be there and be well-formed XML.
bool readBookFile(const QString& folder, const char* name, const char* kind)
{
    const QString path = QDir(folder).filePath(QString::fromLatin1(name));
    const QString file = QString::fromLatin1(name);
    pugi::xml_document doc;
    if (!QFileInfo(path).isFile()) {
        CorvaneGlobals::CVError(QStringLiteral("Corvane cannot read the %1 file. Please make sure that it is located in "
                                               "the help folder and that it is compatible with Corvane.")
                                    .arg(file));
        return false;
    }
    const pugi::xml_parse_result parsed = doc.load_file(QFile::encodeName(path).constData());
    if (!parsed) {
        const bool missing = parsed.status == pugi::status_file_not_found || parsed.status == pugi::status_io_error;
        if (missing)
            CorvaneGlobals::CVError(QStringLiteral("Corvane cannot read the %1 file. Please make sure that it is located "
                                                   "in the help folder and that it is compatible with Corvane.")
                                        .arg(file));
        else
            CorvaneGlobals::CVError(QStringLiteral("Corvane cannot read the %1 file. Please make sure that it is a valid "
                                                   "XML file that is compatible with Corvane's %2 format.")
                                        .arg(file, QString::fromLatin1(kind)));
        return false;
    }
    return true;
}

} // namespace

void CorvaneViewer::CustomizeHelp()
{
    StartError = false;
    if (HelpFolder.isEmpty() || !QFileInfo(HelpFolder).isDir()) {
        CorvaneGlobals::CVError(QStringLiteral("The \"%1\" folder is missing! This folder must remain in the same "
                                               "directory as the application.")
                                    .arg(QFileInfo(QDir::cleanPath(HelpFolder)).fileName()));
        StartError = true;
        return;
    }
    if (!readBookFile(HelpFolder, "cvtoc.xml", "TOC"))
        StartError = true;
    if (!readBookFile(HelpFolder, "cvindex.xml", "Index"))
        StartError = true;
}

void CorvaneViewer::OpenPage(const QString& page)
{
    const QString path = page.isEmpty() ? HomePage : page;
    m_page = path;
    if (path.endsWith(QLatin1String(".txt"), Qt::CaseInsensitive)) {
        QFile file(path);
        m_view->setPlainText(file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString());
        return;
    }
    m_view->setSource(QUrl::fromLocalFile(path));
}

void CorvaneViewer::rememberGeometry() const
{
    const QRect g = geometry();
    CorvaneGlobals::CvHelpLeft = g.x();
    CorvaneGlobals::CvHelpTop = g.y();
    CorvaneGlobals::CvHelpWidth = g.width();
    CorvaneGlobals::CvHelpHeight = g.height();
}

void CorvaneViewer::closeEvent(QCloseEvent* event)
{
    rememberGeometry();
    QWidget::closeEvent(event);
}

void CorvaneViewer::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::ActivationChange && !isActiveWindow() && isVisible())
        rememberGeometry();
    QWidget::changeEvent(event);
}
