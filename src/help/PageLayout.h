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
// not finish in its processor time, or for which it runs out of its own
// memory (an address-space limit it sets itself), is refused: the helper
// ends, telling which by its exit code, and a fresh one starts for the
// next page.
//
// The window never waits for the helper: a page is asked for and its
// verdict comes later as a signal, while the window goes on. A helper's
// start is no page's cost (a page waits for a helper that is starting for
// as long as it takes to start, while it moves); a helper ended by
// anything but its own bounds (a kill, the out-of-memory killer, a crash)
// is replaced and the page given to the fresh one; only a helper that has
// the page, or is starting, and uses no processor time for a while (a
// stopped or a hung one) is given up. Nor does the window wait for a
// helper's end: one it ends is killed and reaped once it has ended.
//
// A page's verdict is kept for the run of the program, whichever help
// window asks, for the view's setting it was measured at (its size, fonts
// and style: another is another layout, measured afresh): a page opened
// again at that setting, in the same window or a later one, gets the
// answer it got the first time, whatever the machine is doing
// meanwhile (the processor time a layout takes is itself stretched by a
// busy machine's shared caches, so a page near the deadline could
// otherwise be shown at one opening and refused at the next). Only the
// page's own verdicts are kept: shown, or refused for its time or memory;
// never what became of a helper.
//
// The helper's figure is what the window will pay only when both lay the
// page out from the same state: the same widget style and fonts (sent
// with every page), and the same heap (each process keeps its heap the
// same way from its start, KeepLayoutHeap).
//
// Every program that can open a help window calls PageLayoutMode first in
// its main(), so that the helper is always this very executable.

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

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
// A helper that has a page, or is starting (asleep, or stopped), and uses
// no processor time for this long, in milliseconds by the clock, is given
// up and a fresh one started: a stopped or hung helper, not a slow one (a
// busy machine still gives a helper some of its time, and one starting
// that waits for a processor or the disk is not asleep).
inline constexpr int kStallMs = 5000;
// A helper that has not said it is ready this long after it was started,
// in milliseconds by the clock, is given up while a page waits for it,
// even one that moves: generous, so that a busy machine's slow start is
// waited for, but a helper that runs on as it starts and never gets ready
// is not waited for without end.
inline constexpr int kStartMs = 60000;

// What the helper may take beyond what it holds when it is ready: the most
// address space a page's layout (its text, its tables, its pictures) may
// reserve. Address space, not memory filled: the threads' stacks and the
// allocator's arenas count toward it too.
inline constexpr qint64 kLayoutMemory = 320 * 1024 * 1024;

// The bounds every page is laid out under.
struct LayoutBounds {
    int processorMs = kLayoutDeadlineMs;
    int stallMs = kStallMs;
    qint64 memory = kLayoutMemory;
    int startMs = kStartMs;
};
// The bounds in force, and (for tests, which must not turn on the speed of
// the machine or of the build) others; a helper started from then on
// takes them.
LayoutBounds CurrentLayoutBounds();
void SetLayoutBounds(const LayoutBounds& bounds);

// The program helpers are started from from now on: empty (the running
// program's own image, always but in tests of a helper that cannot be
// started) or another.
void SetLayoutHelperProgram(const QString& program);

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

// Pauses a helper takes, for tests of its start and of a helper ended
// while it has a page: the test program's main sets them from its
// environment; the program never does. Before it is ready asleep, using
// no processor time (a hung start), or busy, using it (a slow start on a
// busy machine); once it has a page, asleep.
struct HelperPauses {
    int asleepBeforeReadyMs = 0;
    int busyBeforeReadyMs = 0;
    int afterGotMs = 0;
};

// When argv asks for the page-layout mode, runs this process as a helper
// until its input ends and returns its exit code; otherwise keeps this
// process's heap as the helper keeps its own (KeepLayoutHeap) and returns
// nothing.
std::optional<int> PageLayoutMode(int argc, char** argv, const HelperPauses& pauses = {});

// Keeps the heap a page's layout draws on from one page to the next, and
// grows and touches it once: done by the helper before its first page and
// by the window's process at its start, so that neither meets memory new
// to it at a page the other would not. Once a process; later calls do
// nothing.
void KeepLayoutHeap();

// Touches the kept heap again before a page is laid out: 32 MB of free
// heap made this process's own and mapped, whatever was made of it since
// (a fork leaves each page of it to fault at its next write). A touch
// belongs to what started it: the blocks it has touched are held while it
// is under way (one freed early would be handed out again to the next)
// and freed when it ends or when it goes. Start begins one (anew, when
// one is under way); Go goes on with it, at most `megabytes` this call,
// and is true when none is left. A page view's helper starts one with
// every page it asks about and finishes it before the page is laid out;
// the helper process, before each page.
class LayoutHeapTouch {
public:
    LayoutHeapTouch() = default;
    ~LayoutHeapTouch();
    LayoutHeapTouch(const LayoutHeapTouch&) = delete;
    LayoutHeapTouch& operator=(const LayoutHeapTouch&) = delete;

    void Start();
    bool Go(int megabytes = std::numeric_limits<int>::max());

private:
    void release();

    struct FreeBlock {
        void operator()(void* block) const;
    };
    std::vector<std::unique_ptr<void, FreeBlock>> m_blocks;
    bool m_underWay = false;
};

// A whole touch at once.
void TouchLayoutHeap();

// The megabytes of touched blocks every touch under way in this process
// holds (for tests).
int HeldLayoutHeapMegabytes();

// The exit codes of a helper that ended on a page's own cost: its layout
// used up its processor time, or its memory ran out. Exit codes, never
// signals: a helper ended by signal 3 or 4 was ended from outside.
inline constexpr int kHelperOverTime = 3;
inline constexpr int kHelperOutOfMemory = 4;
// The exit code the sanitizers end a helper with when they report a fault
// in it (set in its environment): a fault of the program, neither the
// page's cost nor an end from outside.
inline constexpr int kHelperFaultReport = 23;

// Called with what happened whenever a helper ends on a sanitizer's report
// (tests fail on it); none by default. Returns the hook it replaces.
using HelperFaultHook = std::function<void(const QString& detail)>;
HelperFaultHook SetHelperFaultHook(HelperFaultHook hook);

// Forgets every page's kept verdict (benchmarks that measure a page
// afresh).
void ForgetLayoutVerdicts();

// A page as the view shows it: HTML or plain text, against a base URL, with
// a search's term marked (empty: none).
struct PageContent {
    bool plain = false;
    QString text;
    QUrl base;
    QString term;
};

// How the view lays out: its size, its fonts, where it reads resources,
// and its widget style (whose frame and scroll bar take their share of the
// width; the desktop may set another for the window than a helper on no
// desktop would have).
struct ViewSetting {
    QSize size;
    QString font;
    QString documentFont;
    QString folder;
    QString style;
    friend bool operator==(const ViewSetting&, const ViewSetting&) = default;
};

// Gives `browser` the fonts, the size and the style of `view`: the
// helper's own view, and a bare text browser measured beside it
// (bench_help). The style is the application's: `browser` is the only
// window of its process. False when the style is one this process cannot
// create (it keeps the one it has).
bool TakeViewSetting(QTextEdit& browser, const ViewSetting& view);

// The request and the view's setting, as the helper reads them.
QByteArray EncodeLayoutRequest(const PageContent& page, const ViewSetting& view);

// The helper's verdict on one page.
struct LayoutVerdict {
    bool laid = false;  // within the deadline and its memory
    qint64 ms = -1;     // the processor time the helper took, when it told
    // When not laid. The page's own: "slow" (its layout used up its
    // processor time), "memory" (its layout ran out of the helper's
    // memory). The helper's: "stalled" (it had the page and used no
    // processor time for the stall bound: given up, and a fresh one
    // started), "unstarted" (no helper could be started), "ended" (the
    // helpers given the page ended before they had laid it out),
    // "crashed" (each of them crashed, by a fault of its own, as it laid
    // it out), "failed" (the helper could not read the request).
    QString why;
    // What happened to the helper, in words, when it was the helper's.
    QString detail;
    // The laid-out document's size, as the helper measured it.
    QSizeF documentSize;
    // False when the helper could not create the view's widget style (a
    // style of the desktop's the helper, on no desktop, cannot load) and
    // laid the page out in its own: its figure is less sure then.
    bool styleTaken = true;
};

// The one helper process of a page view.
class PageLayoutHelper : public QObject {
    Q_OBJECT
public:
    explicit PageLayoutHelper(QObject* parent = nullptr);
    ~PageLayoutHelper() override;

    // Starts a helper when none runs; returns at once.
    void Start();
    // Asks for the verdict on `page` in `view` and returns at once; the
    // verdict comes by Verdict with the number returned, never before this
    // returns. A later request replaces this one (its verdict is never
    // sent); so does Cancel. A helper laying out a page no longer asked
    // for finishes it first (its deadline bounds that), and a verdict of
    // the page's own is kept for it all the same.
    quint64 Request(const PageContent& page, const ViewSetting& view);
    void Cancel();
    // Asks and waits in an event loop of its own: for benchmarks, which
    // have no window to keep live.
    LayoutVerdict Lay(const PageContent& page, const ViewSetting& view);
    // The helper's process id (0: none), whether it is ready for a page,
    // and whether it has said it has the page asked for; for tests.
    qint64 ProcessId() const;
    bool Ready() const { return m_ready; }
    bool HasPage() const;

signals:
    void Verdict(quint64 request, const help::LayoutVerdict& verdict);

private:
    // One page asked for: its request as the helper reads it, the key of
    // its verdict, the bounds it is laid out under, the helpers it was
    // given to so far, and whether each of them crashed as it laid it out.
    struct Job {
        quint64 id = 0;
        QByteArray key;
        QByteArray request;
        LayoutBounds bounds;
        int tries = 0;
        bool crashedEach = true;
    };

    void readLines();
    void finished(int exitCode, bool crashed);
    void failedToStart(const QString& reason);
    // Sends the page asked for to a ready helper, starting one if needed.
    void pump();
    // The page the helper had is done with `verdict`; kept when `own`.
    void settle(const LayoutVerdict& verdict, bool own);
    // Sends `verdict` on `id` once the caller has returned, unless another
    // request came meanwhile.
    void answer(quint64 id, const LayoutVerdict& verdict);
    // Gives up a helper that has made no progress for the stall bound.
    void watch();
    // Ends the helper; its process object is let go at once, or `later`
    // (from its own signals).
    void stop(bool later);

    std::unique_ptr<QProcess> m_process;
    bool m_ready = false;
    bool m_started = false; // the helper running was ready once
    QByteArray m_pending; // what the helper wrote, not yet a whole line
    // The page last asked for and not yet answered, and the one the helper
    // has (the same, or one asked for before it).
    std::optional<Job> m_wanted;
    std::optional<Job> m_sent;
    bool m_got = false;
    // The helper said it could not take the view's style for the page it has.
    bool m_unstyled = false;
    quint64 m_serial = 0;
    quint64 m_latest = 0; // the request whose verdict is sent (0: none)
    // The stall watch: the helper's processor time when it last moved,
    // and since when the helper runs.
    QTimer* m_watch;
    // Touches the kept heap a few megabytes at a turn while a page waits.
    LayoutHeapTouch m_touch;
    QTimer* m_toucher;
    qint64 m_ticks = -1;
    QElapsedTimer m_moved;
    QElapsedTimer m_since;
};

} // namespace help
