/*
 * Shows the modal firmware-load dialog and runs the load inside it. Instance() creates the window
 * and calls Open(), which raises Globals::m_loadingfirmware, writes the opening status and starts
 * the timer; the timer's single shot enters BeginLoad(). That call holds control until
 * MCULoader::Load() returns, with two callbacks moving the progress bar meanwhile. m_loading makes
 * closeEvent() and done() refuse to end the window during that time, and done() lowers the global
 * flag again.
 */
#include "mainwindow/LoadWindow.h"

#include "dialogs/AboutWindow.h"
#include "firmware/MCULoader.h"
#include "link/Globals.h"
#include "link/LinkHost.h"
#include "mainwindow/Window1.h"
#include "platform/Events.h"
#include "platform/LogClipboard.h"
#include "platform/ScreenReader.h"

#include <QCloseEvent>
#include <QScrollBar>
#include <QTextCursor>

namespace {

using platform::ControlRow;

const std::vector<ControlRow>& table()
{
    // The names are the keys the accessors below pass to Control(), and each listed event has an
    // invokable method named after control and event, such as CloseIt_Action, so a rename must
    // change both.
    static const std::vector<ControlRow> rows = {
        {.name = "GroupBox1", .kind = "GroupBox", .left = 12, .top = 14, .width = 476, .height = 242},
        // Long lines wrap within the frame: a line cut at the edge would
        // hide the end of what went wrong.
        {.name = "ActivityLog", .kind = "TextArea", .parent = "GroupBox1", .left = 20, .top = 23, .width = 440,
         .height = 210, .tabIndex = 0,
         .props = {{"ReadOnly", true}, {"Multiline", true}, {"Styled", false}, {"ScrollbarVertical", true},
                   {"ScrollbarHorizontal", false}, {"Border", true}},
         .events = {"KeyDown", "MouseDown", "TextChange"}},
        {.name = "ProgressBar1", .kind = "ProgressBar", .left = 12, .top = 275, .width = 360, .height = 20,
         .props = {{"Maximum", 100}, {"Value", 0}}},
        {.name = "CloseIt", .kind = "PushButton", .left = 398, .top = 272, .width = 90, .height = 20, .tabIndex = 1,
         .text = "Close", .events = {"Action"}},
    };
    return rows;
}

// The QPointer turns null when the window is destroyed, so Current() never hands out a deleted
// one.
QPointer<LoadWindow>& slot()
{
    static QPointer<LoadWindow> window;
    return window;
}

} // namespace

LoadWindow::LoadWindow(Window1& main)
    : DialogWindow(QSize(500, 317), Frame::ModalDialog, QStringLiteral("Loading VLA2200 Firmware"))
    , m_main(main)
{
    BuildControls(table());
    platform::NameControls(Builder(), {{"ActivityLog", "", "Activity Log"}});
    // A window-modal sheet over the main window, like the other tools.
    setParent(&main, windowFlags());
    setWindowModality(Qt::WindowModal);
    CentreOver(&main);
    m_timer.setInterval(25);
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] { Timer1_Action(); });
}

LoadWindow& LoadWindow::Instance(Window1& main)
{
    if (!slot() || slot()->Ended()) {
        auto* window = new LoadWindow(main);
        // Stored before Open() runs, since the status lines set there are meant for this window
        // too.
        slot() = window;
        window->Open();
    }
    return *slot();
}

LoadWindow* LoadWindow::Current()
{
    return slot() && !slot()->Ended() ? slot().data() : nullptr;
}

QGroupBox* LoadWindow::GroupBox1() const
{
    return Control<QGroupBox>("GroupBox1");
}

platform::TextArea* LoadWindow::ActivityLog() const
{
    return Control<platform::TextArea>("ActivityLog");
}

platform::ProgressBar* LoadWindow::ProgressBar1() const
{
    return Control<platform::ProgressBar>("ProgressBar1");
}

QPushButton* LoadWindow::CloseIt() const
{
    return Control<QPushButton>("CloseIt");
}

void LoadWindow::Open()
{
    DialogWindow::Open();
    // Centred across the main window, 40 pixels below where it was placed.
    const QRect main = m_main.geometry();
    // Truncates to whole pixels: a main window at x = 100, 1001 wide, with this one 500 wide gives
    // 100 + 500.5 - 250 = 350.5, so 350.
    const int left = static_cast<int>(main.x() + main.width() / 2.0 - width() / 2.0);
    setGeometry(QRect(QPoint(left, geometry().y() + 40), size()));
    // Must precede the status text below, because this flag is what routes status lines to the
    // log.
    Globals::m_loadingfirmware = true;
    Globals::SetStatusText(QStringLiteral("Vantorel VLA2200 Utility for %1 Revision ").arg(dialogs::PlatformName()) +
                               devlink::host().ShortVersion(),
                           false);
    m_main.GetOSVersion();
    // Started last: the load waits for the event loop, so the steps above are finished before its
    // first line.
    m_timer.start();
}

void LoadWindow::appendAndShow(const QString& text)
{
    platform::TextArea* log = ActivityLog();
    // A separate cursor inserts at the end wherever the user has clicked or selected. It adds no
    // line break, so the text must bring its own.
    QTextCursor end(log->document());
    end.movePosition(QTextCursor::End);
    end.insertText(text);
    log->moveCursor(QTextCursor::End);
    if (QScrollBar* bar = log->verticalScrollBar())
        bar->setValue(bar->maximum());
    // Draws at once; a queued update could wait until the load gives the event loop a turn.
    log->repaint();
}

void LoadWindow::SetActivityLog(const QString& text)
{
    appendAndShow(text);
    // Events delivered here during a load can include a request to close, which m_loading turns
    // away.
    platform::DoEvents(-1);
}

void LoadWindow::AppendStatusLine(const QString& line)
{
    appendAndShow(line);
}

bool LoadWindow::ActivityLog_KeyDown(platform::TextArea* log, const QString& key)
{
    // The helper's result is dropped and the answer is false for every key, whereas
    // ActivityLog_MouseDown() passes its helper's answer on.
    platform::LogClipboardKey(log, key);
    return false;
}

bool LoadWindow::ActivityLog_MouseDown(platform::TextArea* log, int x, int y)
{
    return platform::LogClipboardMenu(log, x, y);
}

void LoadWindow::ActivityLog_TextChange(platform::TextArea* log)
{
    // textCursor() returns a copy, so the move takes effect only through setTextCursor().
    QTextCursor cursor = log->textCursor();
    cursor.movePosition(QTextCursor::End);
    log->setTextCursor(cursor);
}

void LoadWindow::CloseIt_Action(QPushButton*)
{
    close();
}

void LoadWindow::Timer1_Action()
{
    BeginLoad();
}

void LoadWindow::BeginLoad()
{
    // The window may be destroyed while events run during the load, so the callbacks and the code
    // after it test this pointer before touching a member.
    QPointer<LoadWindow> self(this);
    m_loading = true;
    CloseIt()->setEnabled(false);
    ProgressBar1()->SetValue(0);
    MCULoader::LoadProgress progress;
    progress.setMaximum = [self](int maximum) {
        if (self) {
            self->ProgressBar1()->setMaximum(maximum);
            self->ProgressBar1()->SetValue(0);
        }
    };
    // `bytes` is an increment, not a total: at value 512, a call with 256 moves the bar to 768.
    progress.advance = [self](int bytes) {
        if (self) {
            self->ProgressBar1()->SetValue(self->ProgressBar1()->value() + bytes);
            self->ProgressBar1()->repaint();
        }
    };
    const bool ok = MCULoader::Load(progress);
    if (!self)
        return;
    // Cleared before the close() below, which closeEvent() and done() would otherwise refuse.
    m_loading = false;
    m_loadEnded = true;
    if (!ok)
        Globals::SetStatusText(QStringLiteral("VLA2200 firmware load failed"), false);
    // Only a successful load closes the window by itself, and not while both flags are set; a
    // failed one stays open with its log.
    if (ok && !(Globals::m_loadingfirmware && Globals::m_Verbose)) {
        close();
        return;
    }
    // A whole load fills the bar; a failed one leaves it at what the boot
    // loader acknowledged, so that it shows where the load stopped.
    if (ok) {
        ProgressBar1()->setMaximum(100);
        ProgressBar1()->SetValue(100);
    }
    Globals::SetStatusText(QStringLiteral("Click \"Close\" to close this window"), true);
    CloseIt()->setEnabled(true);
}

void LoadWindow::closeEvent(QCloseEvent* event)
{
    // The load writes into this window until it returns.
    if (m_loading) {
        event->ignore();
        return;
    }
    DialogWindow::closeEvent(event);
}

void LoadWindow::done(int result)
{
    // A dialog can end through done() without a close event, so the guard is needed here as well.
    // Returning early also keeps m_loadingfirmware set, so a running load goes on reaching the
    // log.
    if (m_loading)
        return;
    Globals::m_loadingfirmware = false;
    DialogWindow::done(result);
}
