#include "help/CorvaneViewer.h"

#include "help/CorvaneEngine.h"
#include "help/HelpControls.h"
#include "help/HelpView.h"
#include "platform/Controls.h"
#include "platform/DesktopFit.h"
#include "platform/Keyboard.h"
#include "platform/OnScreen.h"
#include "platform/WindowBuilder.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>

#include <pugixml.hpp>

#include <algorithm>
#include <utility>

CorvaneViewer::CorvaneViewer()
{
    // Stored settings: a document window, hidden until Run shows it.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlag(Qt::Window);
    setObjectName(QStringLiteral("CorvaneViewer"));
    setWindowTitle(QStringLiteral("Help"));
    resize(platform::WindowSizeFor(this, QSize(700, 400)));
    setMinimumSize(400, 200);
    setMaximumSize(32000, 32000);
    platform::KeepOnScreenWhenShown(*this);
    // The splitter's cursor follows the pointer without a button held.
    setMouseTracking(true);
    _CreateControls0();
    Event_Open();
}

CorvaneViewer::~CorvaneViewer() = default;

// --- lifecycle -------------------------------------------------------------

void CorvaneViewer::Event_Open()
{
    HistoryNum = 0;
    UseVirtualVolume = false;
    IsCVLink = false;
    const QColor light = palette().color(QPalette::Light);
    // A light bevel colour below 50 would give a negative shade: held at 0.
    LightShade = QColor(std::max(0, light.red() - 50), std::max(0, light.green() - 50), std::max(0, light.blue() - 50));
    const QColor dark = palette().color(QPalette::Dark);
    if (dark.red() >= 40 && dark.green() >= 40 && dark.blue() >= 40)
        DarkShade = QColor(dark.red() - 40, dark.green() - 40, dark.blue() - 40);
    else
        DarkShade = QColor(dark.red(), dark.green(), dark.blue());
}

void CorvaneViewer::storeGeometry() const
{
    const QRect g = geometry();
    CorvaneGlobals::CvHelpLeft = g.x();
    CorvaneGlobals::CvHelpTop = g.y();
    CorvaneGlobals::CvHelpWidth = g.width();
    CorvaneGlobals::CvHelpHeight = g.height();
}

void CorvaneViewer::Event_Close()
{
    storeGeometry();
    CorvaneGlobals::CVClosed();
}

void CorvaneViewer::Event_Deactivate()
{
    storeGeometry();
}

bool CorvaneViewer::Event_KeyDown(const QString& key)
{
    // The key event carries the modifiers even where the application's
    // keyboard state has not caught up (synthetic events).
    if (key.compare(QLatin1String("w"), Qt::CaseInsensitive) == 0 && (m_eventCommand || platform::CommandKeyDown()))
        close();
    return false;
}

void CorvaneViewer::closeEvent(QCloseEvent* event)
{
    if (!m_closed) {
        m_closed = true;
        stopReadingAhead();
        // Nothing of a page still being prepared runs on a closed window.
        dropPendingLoad();
        Event_Close();
    }
    QWidget::closeEvent(event);
}

void CorvaneViewer::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::ActivationChange && !isActiveWindow() && isVisible() && !m_closed)
        Event_Deactivate();
    QWidget::changeEvent(event);
}

void CorvaneViewer::keyPressEvent(QKeyEvent* event)
{
    m_eventCommand = event->modifiers() & Qt::ControlModifier;
    Event_KeyDown(platform::KeyText(event));
    m_eventCommand = false;
    QWidget::keyPressEvent(event);
}

void CorvaneViewer::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    Event_Resized();
}

// --- start-up and page loading ----------------------------------------------

void CorvaneViewer::CustomizeHelp()
{
    StartError = false;
    if (!CorvaneGlobals::CVViewerStatus(HelpView() && HelpView()->IsAvailable())) {
        CorvaneGlobals::CVError(
            QStringLiteral("The WebKit library required by the HTML Help Viewer is not installed."));
        StartError = true;
        return;
    }
    // The page-layout helper starts while the window is set up, so that
    // the first page seldom waits for it.
    HelpView()->StartLayoutHelper();
    if (HelpFolder.isEmpty() || !QFileInfo(HelpFolder).isDir()) {
        CorvaneGlobals::CVError(QStringLiteral("The \"%1\" folder is missing! This folder must remain in the same "
                                               "directory as the application.")
                                    .arg(QFileInfo(QDir::cleanPath(HelpFolder)).fileName()));
        StartError = true;
        return;
    }
    HelpView()->SetFolder(HelpFolder);
    // Centred on the main screen until Run places it.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        setGeometry(QRect(QPoint(0, 0), size()).translated(area.center() - QRect(QPoint(0, 0), size()).center()));
    }
    SetFontName(FontName);
    SetFontSize(FontSize);
    ConfigureGraphics();
    if (help::PaintCanvas* print = BtnPrint()) {
        if (ShowPrintButton) {
            print->setVisible(true);
            print->setEnabled(true);
        } else {
            print->setEnabled(false);
            print->setVisible(false);
        }
    }
    LoadTOC();
    ListIndex();
}

void CorvaneViewer::OpenPage(const QString& page)
{
    TabSelected(0);
    showFirstPage(!page.isEmpty() ? page : HomePage, false, QString());
}

void CorvaneViewer::showFirstPage(const QString& page, bool highlight, const QString& term)
{
    // The window shows its frame and lists at once, with an empty page
    // until the first is prepared.
    ListTOC(HelpFolder);
    if (page.isEmpty())
        return;
    LoadHelpFile(page, false, highlight, term, [this, page](bool shown) {
        if (!shown)
            return;
        AddToHistory(page);
        SelectListTopic(page);
    });
}

namespace {

enum class FileKind { Text, Picture, Movie, Sound, Page, Other };

// What a help file is, by its name alone (not its real suffix: a page
// named "faq.txt.htm" counts as text).
FileKind kindOf(const QString& name)
{
    static const QRegularExpression picture(QStringLiteral("\\.jpeg|\\.jpg|\\.gif|\\.png"),
                                            QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression movie(QStringLiteral("\\.mov|\\.mpeg|\\.mpg|\\.avi|\\.swf"),
                                          QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression sound(QStringLiteral("\\.mp3|\\.mp2|\\.aif|\\.wav|\\.mid"),
                                          QRegularExpression::CaseInsensitiveOption);
    if (name.contains(QLatin1String(".txt"), Qt::CaseInsensitive))
        return FileKind::Text;
    if (picture.match(name).hasMatch())
        return FileKind::Picture;
    if (movie.match(name).hasMatch())
        return FileKind::Movie;
    if (sound.match(name).hasMatch())
        return FileKind::Sound;
    if (name.contains(QLatin1String(".htm"), Qt::CaseInsensitive))
        return FileKind::Page;
    return FileKind::Other;
}

} // namespace

bool CorvaneViewer::LoadHelpFile(const QString& file, bool addHistory, bool highlight, const QString& term,
                                 std::function<void(bool shown)> then)
{
    const auto passedOver = [&then](bool shown) {
        if (then)
            then(shown);
        return true;
    };
    // The newest request wins, even one that fails at once: a page still
    // being prepared for an older one is never shown after it.
    dropPendingLoad();
    if (file.isEmpty())
        return passedOver(true);
    // A file that has gone since it was listed or entered in the history:
    // nothing is shown, silently, and the history stays where it stood.
    if (!QFileInfo::exists(file)) {
        selectShownTopic();
        return passedOver(false);
    }
    help::HelpView* view = HelpView();
    if (!view) {
        CorvaneGlobals::CVError(QStringLiteral("The requested file is either invalid or could not be found or there is "
                                               "not enough memory to open it."));
        return passedOver(true);
    }
    const FileKind kind = kindOf(QFileInfo(file).fileName());
    if (kind == FileKind::Other)
        return passedOver(true);
    // The view marks the hits in the page it shows, as SearchHighlight
    // marks them in the page's text.
    const bool marked = kind == FileKind::Page && highlight && UseFullTextSearch && ShowSearchHighlights;
    const bool started = view->LoadFile(file, marked ? term : QString());
    // The history records what the view shows, once it shows it: a page
    // it refuses, or one a later load replaces, is not entered.
    const bool recorded = addHistory && (kind == FileKind::Text || kind == FileKind::Page);
    m_windowLoad = m_lastWindowLoad = view->LastLoad();
    IsCVLink = true;
    m_loadEnds = [this, file, recorded, then = std::move(then)](bool shown) {
        if (shown && recorded) {
            AddToHistory(file);
            IsBackHistory = true;
            PaintBack();
            PaintHistory();
        }
        // Refused: a contents row picked for this page, or for one it
        // replaced, gives way to the row of the page still shown.
        if (!shown)
            selectShownTopic();
        if (then)
            then(shown);
    };
    return started;
}

void CorvaneViewer::dropPendingLoad()
{
    m_loadEnds = nullptr;
    m_windowLoad = 0;
    IsCVLink = false;
    if (help::HelpView* view = HelpView())
        view->DropPending();
}

void CorvaneViewer::loadEnded(quint64 load, bool shown)
{
    if (load != m_windowLoad)
        return;
    // Taken before it runs: it may start the next load.
    const std::function<void(bool)> ends = std::exchange(m_loadEnds, nullptr);
    m_windowLoad = 0;
    IsCVLink = false;
    if (ends)
        ends(shown);
}

// --- history -------------------------------------------------------------

QString CorvaneViewer::TopicSourceOf(const QString& file) const
{
    // Only the leading help folder is taken off: the same text deeper in
    // the path, or a ":" in a name, is part of the page's name.
    const QString folder = QDir::cleanPath(HelpFolder);
    const QString path = QDir::cleanPath(file);
    if (!folder.isEmpty() && path.startsWith(folder + QLatin1Char('/')))
        return path.mid(folder.size() + 1);
    return path;
}

QString CorvaneViewer::TitleOf(const QString& file)
{
    QString title = QFileInfo(file).fileName();
    if (!tocxml)
        return title;
    // The source is bound as a variable: an apostrophe in a path is text.
    pugi::xpath_variable_set vars;
    vars.set("source", TopicSourceOf(file).toStdString().c_str());
    const pugi::xpath_query query("//page[@source = $source]", &vars);
    const pugi::xpath_node found = tocxml->select_node(query);
    if (found)
        title = QString::fromUtf8(found.node().attribute("name").value());
    return title;
}

void CorvaneViewer::AddToHistory(const QString& page)
{
    if (page.isEmpty() || !QFileInfo::exists(page))
        return;
    if (!tocxml || HelpFolder.isEmpty()) {
        CorvaneGlobals::CVError(QStringLiteral("Corvane cannot read the cvtoc.xml file. Please make sure that it is "
                                               "located in the help folder and that it is compatible with Corvane."));
        return;
    }
    const QString title = TitleOf(page);
    const auto at = static_cast<size_t>(std::clamp<qint64>(HistoryNum, 0, static_cast<qint64>(HistoryFile.size()) - 1));
    HistoryFile.insert(HistoryFile.begin() + static_cast<std::ptrdiff_t>(at), page);
    HistoryTitle.insert(static_cast<qsizetype>(at), title);
}

// --- tab buttons -------------------------------------------------------------

void CorvaneViewer::TabSelected(qint64 tab)
{
    if (tab < 0 || tab > 2)
        return;
    if (tab == 1)
        ListIndexRows();
    HelpTabs()->SetValue(static_cast<int>(tab));
    if (tab == 2)
        SearchField()->setFocus();
    PaintContents(tab == 0);
    PaintIndex(tab == 1);
    PaintSearch(tab == 2);
    for (help::PaintCanvas* button : {BtnCollapse(), BtnExpand()}) {
        if (tab == 0) {
            button->setVisible(true);
            button->setEnabled(true);
        } else {
            button->setEnabled(false);
            button->setVisible(false);
        }
    }
}

bool CorvaneViewer::BtnContents_MouseDown(help::PaintCanvas*, int, int)
{
    TabSelected(0);
    return false;
}

bool CorvaneViewer::BtnIndex_MouseDown(help::PaintCanvas*, int, int)
{
    TabSelected(1);
    return false;
}

bool CorvaneViewer::BtnSearch_MouseDown(help::PaintCanvas*, int, int)
{
    TabSelected(2);
    return false;
}
