#include "app/App.h"

#include "app/EndSignals.h"
#include "help/CorvaneEngine.h"
#include "link/Globals.h"
#include "mainwindow/Window1.h"
#include "platform/WindowBuilder.h"
#include "platform/Prompts.h"

#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QImageReader>
#include <QLabel>
#include <QPointer>
#include <QSessionManager>

#include <cstdlib>

#include <algorithm>

namespace app {
namespace {

// Without its screen reader a user cannot reach the Activity Log on its
// tab: the window's status line, at the foot of every tab, says it too.
void SayWhereAScreenReaderUserLooks(Window1& window, const std::vector<LeftOut>& leftOut)
{
    QStringList words;
    for (const LeftOut& left : leftOut)
        if (left.service != Service::GlobalMenu)
            words << LeftOutText(left);
    QLabel* status = window.DisplayStatus();
    if (words.isEmpty() || !status)
        return;
    status->setText(words.join(QLatin1Char(' ')));
    status->setToolTip(status->text());
    // Its words whole: the line as wide as the window (and following it),
    // wrapped, growing upward from the window's foot as it needs.
    platform::WindowBuilder& builder = window.Builder();
    if (const platform::ControlInfo* info = builder.Info(QStringLiteral("DisplayStatus")); info && info->anchorSlot >= 0) {
        platform::AnchorEngine& anchors = builder.Anchors();
        QRect line = anchors.DesignRect(info->anchorSlot);
        line.setWidth(anchors.DesignSize().width() - 2 * line.left());
        status->setWordWrap(true);
        line.setTop(line.bottom() + 1 - std::max(line.height(), status->heightForWidth(line.width())));
        anchors.Redesign(info->anchorSlot, line, platform::Locks::FromText(QStringLiteral("L R B")));
        builder.Relayout();
    }
    status->show();
}

// The main window, for the last words said where the toolkit ends the
// program from inside; empty outside Run.
QPointer<Window1>& windowForLastWords()
{
    static QPointer<Window1> window;
    return window;
}

extern "C" void sayLastWords()
{
    if (Window1* window = windowForLastWords())
        window->LastWords();
}

// The main window known to the last words while Run runs.
class LastWordsWhileRunning {
public:
    LastWordsWhileRunning()
    {
        // The display's connection lost, the toolkit reports it and calls
        // exit(): no event runs after that, and no window closes. Its
        // exit handlers still run, on this thread. The pointer they read is
        // made first: a static made after the handler's registration is
        // destroyed before the handler runs.
        windowForLastWords();
        static const bool registered = std::atexit(sayLastWords) == 0;
        (void)registered;
    }
    ~LastWordsWhileRunning() { windowForLastWords().clear(); }
    LastWordsWhileRunning(const LastWordsWhileRunning&) = delete;
    LastWordsWhileRunning& operator=(const LastWordsWhileRunning&) = delete;

    void Know(Window1* window) { windowForLastWords() = window; }
};

} // namespace

App::App(int& argc, char** argv)
    : QApplication(argc, argv)
{
    // The menu entry `cmake --install` lays down: the desktop matches the
    // windows with it.
    setDesktopFileName(QStringLiteral("vla2200-utility"));
}

bool App::Event_Open(const QString& programFolder)
{
    const QString bundle = QDir(programFolder).filePath(QString::fromLatin1(kBundleName));
    if (!QFileInfo(bundle).isDir()) {
        Globals::appHelpFolder.clear();
        platform::prompts().Message(QStringLiteral("%1 not found!").arg(QString::fromLatin1(kBundleName)));
        return false;
    }
    // Whether the help folder is there is for the help window to find out.
    Globals::appHelpFolder = QDir(bundle).filePath(QString::fromLatin1(kHelpInBundle));
    return true;
}

void App::CreateHelpEngine(QPoint mainWindowTopLeft)
{
    CorvaneGlobals::Corvane = std::make_unique<CorvaneEngine>(mainWindowTopLeft);
}

int App::Run(const QString& programFolder, const std::vector<LeftOut>& leftOut, const QString& lookNote)
{
    if (!Event_Open(programFolder))
        return 1;
    // Every window carries the program's own picture, the menu entry's icon
    // as installed, not the toolkit's blank. It is built into the program:
    // joining the bundle's picture with its mask at every start cost as
    // much as a tenth of the main window's own making. Its format named,
    // the reader asks no image plugin whether the bytes are theirs.
    QImageReader icon(QStringLiteral(":/vla2200-utility.png"), "png");
    icon.setAutoDetectImageFormat(false);
    setWindowIcon(QIcon(QPixmap::fromImage(icon.read())));
    // Every end of the program goes through the main window's shutdown:
    // a signal, the desktop session's end, and the toolkit's own end of the
    // event loop, as closing the window does; from the start on, so that a
    // signal during start-up ends it as a close then does.
    const EndSignals endSignals;
    const auto endProgram = [] {
        if (Window1* window = Window1::Instance())
            window->EndProgram();
    };
    connect(&endSignals, &EndSignals::EndAsked, &endSignals, endProgram);
    connect(qApp, &QCoreApplication::aboutToQuit, &endSignals, endProgram);
    // The session saves its programs' data before it ends them (and may
    // yet be cancelled): the preferences are written, the program runs on.
    connect(qApp, &QGuiApplication::commitDataRequest, &endSignals, [](QSessionManager&) {
        if (Window1* window = Window1::Instance(); window && !window->IsClosed())
            window->KeepSettings();
    });
    LastWordsWhileRunning lastWords;
    Window1* window = Window1::Instance();
    if (!window || !window->IsBuilt())
        return 1;
    lastWords.Know(window);
    // Closed by the user before start-up was over: the program ends, as
    // it does when the window is closed later.
    if (window->IsClosed())
        return 0;
    window->show();
    // The status line first: telling the log turns the event loop.
    SayWhereAScreenReaderUserLooks(*window, leftOut);
    if (!lookNote.isEmpty())
        Globals::SetStatusText(lookNote, false);
    for (const LeftOut& left : leftOut)
        Globals::SetStatusText(LeftOutText(left), false);
    // Made once the main window is shown in its place, so that the help
    // window opens beside where the user sees the main window.
    CreateHelpEngine(window->geometry().topLeft());
    const int code = exec();
    CorvaneGlobals::Corvane.reset();
    return code;
}

} // namespace app
