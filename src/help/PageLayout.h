#pragma once
// A page is laid out in a process of its own before the help window lays
// it out. Nothing read from a page foretells what the text browser will
// make of it (every spelling of its markup, its style sheets, its pictures
// and the break chances of its scripts count), so the only faithful
// measure of a page's layout is the layout itself: the running program's
// own image (never the file it was started from, which an upgrade may
// have replaced or removed since), started again in its page-layout mode,
// lays the page out with the same view, fonts, width and resource budgets
// as the window and tells how much processor time it took. A page it
// finishes within the deadline is then shown in the window; one it does
// not finish in time, or for which it runs out of its own memory (an
// address-space limit it sets itself), is refused: the helper ends or is
// killed, and a fresh one starts for the next page.
//
// A page's verdict is kept for as long as its view lives: a page opened
// again gets the answer it got the first time, whatever the machine is
// doing meanwhile (the processor time a layout takes is itself stretched
// by a busy machine's shared caches, so a page near the deadline could
// otherwise be shown at one opening and refused at the next).
//
// Every program that can open a help window calls PageLayoutMode first in
// its main(), so that the helper is always this very executable.

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

class QProcess;
class QTextEdit;

namespace help {

// The argument that starts the program as a page-layout helper.
inline constexpr char kPageLayoutArgument[] = "--help-page-layout";

// The longest layout the window takes on, in milliseconds of processor
// time: what the helper may spend to lay a page out and paint its first
// screen. Set from measurement (bench_help prints both): no page that a
// bare text browser of the view's size lays out in 0.3 s is refused,
// though a fresh helper's first page meets memory new to it and a busy
// machine stretches processor time too; and the window, whose own layout
// of a page costs about what the helper's does, shows the slowest page
// admitted within 0.8 s. Processor time, not the clock's: a page the
// helper is starved of time for is not taken for a slow one.
inline constexpr int kLayoutDeadlineMs = 600;
// The longest the window waits by the clock for one page's verdict, a
// helper's start included: keys and clicks wait no longer. A helper the
// machine starves, or one that does not start in that time, is given up.
inline constexpr int kClockBoundMs = 1000;

// What the helper may take beyond what it holds when it is ready: the most
// address space a page's layout (its text, its tables, its pictures) may
// reserve. Address space, not memory filled: the threads' stacks and the
// allocator's arenas count toward it too.
inline constexpr qint64 kLayoutMemory = 320 * 1024 * 1024;

// The bounds every page is laid out under.
struct LayoutBounds {
    int processorMs = kLayoutDeadlineMs;
    int clockMs = kClockBoundMs;
    qint64 memory = kLayoutMemory;
};
// The bounds in force, and (for tests, which must not turn on the speed of
// the machine or of the build) others; a helper started from then on
// takes them.
LayoutBounds CurrentLayoutBounds();
void SetLayoutBounds(const LayoutBounds& bounds);

// Other bounds while it lives (for tests); the ones before after it.
class ScopedLayoutBounds {
public:
    explicit ScopedLayoutBounds(const LayoutBounds& bounds)
        : m_before(CurrentLayoutBounds())
    {
        SetLayoutBounds(bounds);
    }
    ~ScopedLayoutBounds() { SetLayoutBounds(m_before); }
    ScopedLayoutBounds(const ScopedLayoutBounds&) = delete;
    ScopedLayoutBounds& operator=(const ScopedLayoutBounds&) = delete;

private:
    LayoutBounds m_before;
};

// Bounds under which every page but one that never ends is shown, on any
// machine and build: for tests of what a page shows, not of the bounds.
inline constexpr LayoutBounds kRoomyLayoutBounds{60000, 120000, kLayoutMemory};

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

// Gives `browser` the fonts and the size of `view`: the helper's own view,
// and a bare text browser measured beside it (bench_help).
void TakeViewSetting(QTextEdit& browser, const ViewSetting& view);

// The request and the view's setting, as the helper reads them.
QByteArray EncodeLayoutRequest(const PageContent& page, const ViewSetting& view);

// The helper's verdict on one page.
struct LayoutVerdict {
    bool laid = false;  // within the deadline and its memory
    qint64 ms = -1;     // the processor time the helper took, when it told
    // When not laid: "slow" (the processor-time deadline passed, or the
    // helper ended while it laid the page out, as when its memory ran out),
    // "clock" (the helper was given up by the clock while it worked),
    // "busy" (another page was being laid out), "failed" (no helper could
    // be had in time).
    QString why;
    // The laid-out document's size, as the helper measured it.
    QSizeF documentSize;
};

// The one helper process of a page view.
class PageLayoutHelper : public QObject {
    Q_OBJECT
public:
    explicit PageLayoutHelper(QObject* parent = nullptr);
    ~PageLayoutHelper() override;

    // Starts a helper when none runs; returns at once.
    void Start();
    // Has the helper lay out `page` in `view` and waits for its verdict
    // while the event loop runs, keys and clicks held back (kClockBoundMs
    // at most): the window repaints and the page shown stays until the
    // next is admitted. A helper found ended before it has the page is
    // replaced; only one that ends while it lays the page out counts
    // against the page. A verdict of the page's own (laid, or "slow") is
    // kept: the same page in the same view gets it again at once.
    LayoutVerdict Lay(const PageContent& page, const ViewSetting& view);
    // The helper's process id (0: none), and whether it is ready for a
    // page; for tests.
    qint64 ProcessId() const;
    bool Ready() const { return m_ready; }

signals:
    void lineRead();

private:
    void readLines();
    void ended();
    void stop();

    std::unique_ptr<QProcess> m_process;
    bool m_ready = false;
    QByteArray m_pending; // what the helper wrote, not yet a whole line
    QList<QByteArray> m_lines;
    bool m_busy = false;
    QHash<QByteArray, LayoutVerdict> m_verdicts;
};

} // namespace help
