#pragma once
// A page is laid out in a process of its own before the help window lays
// it out. Nothing read from a page foretells what the text browser will
// make of it (every spelling of its markup, its style sheets, its pictures
// and the break chances of its scripts count), so the only faithful
// measure of a page's layout is the layout itself: the program's own
// executable, started in its page-layout mode, lays the page out with the
// same view, fonts, width and resource budgets as the window and tells how
// much processor time it took. A page it finishes within kLayoutDeadlineMs
// of it is then shown in the window; one it does not finish in time, or
// for which it runs out of its own memory (an address-space limit it sets
// itself), is refused: the helper ends or is killed, and a fresh one
// starts for the next page.
//
// Every program that can open a help window calls PageLayoutMode first in
// its main(), so that the helper is always this very executable.

#include <QByteArray>
#include <QObject>
#include <QSize>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

class QProcess;

namespace help {

// The argument that starts the program as a page-layout helper.
inline constexpr char kPageLayoutArgument[] = "--help-page-layout";

// The longest layout the window takes on, in milliseconds of processor
// time: what the helper may spend to lay a page out and paint its first
// screen. The window spends about as much to show it; bench_help shows
// the slowest pages admitted staying under a second in the window on a
// loaded machine. Processor time, not the clock's: which page is admitted
// does not turn on what else the machine is doing.
inline constexpr int kLayoutDeadlineMs = 450;
// How many deadlines by the clock a helper may take before it is stopped
// whatever processor time it has had (a helper the machine starves).
inline constexpr int kClockDeadlines = 3;

// What the helper may take beyond what it holds when it is ready: the most
// address space a page's layout (its text, its tables, its pictures) may
// reserve. Address space, not memory filled: the threads' stacks and the
// allocator's arenas count toward it too.
inline constexpr qint64 kLayoutMemory = 320 * 1024 * 1024;

// How long a helper may take to start (a loaded machine starts a program
// slowly; a page waits for it only when none is ready).
inline constexpr int kHelperStartMs = 30000;

// When argv asks for the page-layout mode, runs this process as a helper
// until its input ends and returns its exit code; otherwise nothing.
std::optional<int> PageLayoutMode(int argc, char** argv);

// A page as the view shows it: HTML or plain text, against a base URL, with
// a search's term marked (empty: none).
struct PageContent {
    bool plain = false;
    QString text;
    QUrl base;
    QString term;
};

// How the view lays out: its size, its fonts, where it reads resources,
// and whether the page it shows now has a vertical scroll bar (the next
// page is laid out first at the width that leaves, and again at the other
// width when it needs the bar and that page did not, or the other way).
struct ViewSetting {
    QSize size;
    QString font;
    QString documentFont;
    QString folder;
    bool scrolled = false;
};

// The request and the view's setting, as the helper reads them.
QByteArray EncodeLayoutRequest(const PageContent& page, const ViewSetting& view);

// The helper's verdict on one page.
struct LayoutVerdict {
    bool laid = false;  // within the deadline and its memory
    qint64 ms = -1;     // the processor time the helper took, when laid
    // When not laid: "slow" (the deadline passed, or the helper ended
    // while it worked, as when its memory ran out), "busy" (another page
    // was being laid out), "failed" (no helper could be started).
    QString why;
};

// The one helper process of a page view.
class PageLayoutHelper : public QObject {
    Q_OBJECT
public:
    explicit PageLayoutHelper(QObject* parent = nullptr);
    ~PageLayoutHelper() override;

    // Starts a helper when none runs; returns at once.
    void Start();
    // Has the helper lay out `request` (EncodeLayoutRequest) and waits for
    // its verdict while the event loop runs, keys and clicks held back: the
    // window repaints and the page shown stays until the next is admitted.
    LayoutVerdict Lay(const QByteArray& request, int deadlineMs = kLayoutDeadlineMs);
    // The helper's process id (0: none), for tests.
    qint64 ProcessId() const;

signals:
    void lineRead();

private:
    void readLines();
    void stop();

    std::unique_ptr<QProcess> m_process;
    bool m_ready = false;
    QByteArray m_pending; // what the helper wrote, not yet a whole line
    QList<QByteArray> m_lines;
    bool m_busy = false;
};

} // namespace help
