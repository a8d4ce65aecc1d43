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
// next page. A refusal is kept only when it is sure: a page whose first
// layout is over the deadline by less than the margin (kSureOverFactor) is
// laid out once more by the same helper, and that figure decides.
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
// A page's verdict is kept for the program, whichever help window asks,
// for the view's setting it was measured at (its size, fonts and style:
// another is another layout, measured afresh): a page opened again at that
// setting, in the same window or a later one, gets the answer it got the
// first time, whatever the machine is doing meanwhile (the processor time
// a layout takes is itself stretched by a busy machine's shared caches, so
// a page near the deadline could otherwise be shown at one opening and
// refused at the next). Only the page's own verdicts are kept: shown,
// refused for its time or memory, or refused because every helper given
// it crashed on it; never what became of a helper ended from outside. A
// page shown, one refused for its memory and one every helper crashed on
// keep their verdict for the program's run (a page shown is not taken
// back, and neither a memory bound nor a crash turns on a busy moment). A
// refusal for time, near (both layouts over the deadline) or far (the
// first over it by the margin), is a fact about the moment it was measured
// in as much as about the page: it is held for a while (kRefusalHoldMs, by
// the program's clock), and the page is measured again at its first
// opening after that, and held again if it is refused again.
//
// The helper's figure is what the window will pay only when both lay the
// page out from the same state: the same widget style and fonts (sent
// with every page), and the same heap (each process keeps its heap the
// same way before its first page, KeepLayoutHeap: the helper before it is
// ready, the window's process as it asks for its first page).
//
// This is the window's side; the helper program, the heap both keep and
// the words the two speak have headers of their own, included here.

#include "help/LayoutHeap.h"
#include "help/LayoutHelperProgram.h"
#include "help/LayoutProtocol.h"

#include <QByteArray>
#include <QDateTime>
#include <QElapsedTimer>
#include <QObject>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QProcess;

namespace help {

class HelperProcess;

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
// A page's first layout that comes in over the deadline by less than this
// many times it is no sure refusal: a fresh helper's first large page and
// a busy moment (a host that slows a processor for a while, the caches
// shared with a build) stretch a layout's processor time: a page of
// 32,768 paragraphs was measured from 202 to 449 ms, by fresh helpers and
// warm ones, beside other builds and with every core kept busy, and
// elsewhere once over 600 ms where it takes 255. The helper that laid it
// out, warm now, lays it out again under the deadline, and its second
// figure is the page's verdict. A page over by more is refused at once: a
// helper's first layout of a page is bounded by this many times the
// deadline. No more than this: a second layout of the same page costs
// less than its first (a page of ordinary paragraphs 0.6 s against 0.94 s
// on bench_help), so a page admitted by it costs a fresh window what the
// first figure said (first showings measured at up to 1.06 times it), and
// the window's slowest admitted page is to stay within 0.8 s with room to
// spare (at 1.25 times, pages costing a fresh window 0.8 s came in).
inline constexpr double kSureOverFactor = 1.2;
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

// How long a refusal for time is held, in milliseconds by the program's
// clock. A page refused for its time may have been measured in a busy
// stretch (a build beside the program, a host that slows a processor for
// a while: one such moment took a page the helper lays out in 0.53 s past
// the first layout's bound), and such a stretch passes within about a
// minute: kept for the run, the page would stay refused long after the
// machine was quiet again. Within the hold it is refused again at once,
// without a helper: a user who opens it again and again while the machine
// is still busy does not pay one or two more layouts each time, nor get
// one answer now and the other a moment later.
inline constexpr qint64 kRefusalHoldMs = 60000;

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

// Called with what happened whenever a helper ends on a sanitizer's report
// (tests fail on it); none by default. Returns the hook it replaces.
using HelperFaultHook = std::function<void(const QString& detail)>;
HelperFaultHook SetHelperFaultHook(HelperFaultHook hook);

// Forgets every page's kept verdict (benchmarks that measure a page
// afresh).
void ForgetLayoutVerdicts();

// Why a page was not laid out.
enum class Refusal {
    None, // it was: within the deadline and its memory
    // The page's own, kept for it.
    Slow,    // its layout used up its processor time
    Memory,  // its layout ran out of the helper's memory
    Crashed, // each helper given it crashed, by a fault of its own, as it laid it out
    // The helper's, never kept: the page is asked about again.
    Stalled,   // the helper used no processor time for the stall bound, or was not ready for the start bound
    Unstarted, // no helper could be started
    Ended,     // the helpers given the page ended before they had laid it out
    Failed,    // the helper could not read the request
    Fault,     // a sanitizer reported a fault in the helper
};

// What became of the helper, when the refusal is the helper's.
enum class HelperEnd {
    None,
    Stopped,      // it was stopped, with the page or as it started
    HungStarting, // it used no processor time as it started
    NotReady,     // it was not ready the start bound after it was started
    Idle,         // it used no processor time with the page
    Signal,       // it was ended by signal `code`
    ExitCode,     // it ended with exit code `code`
    FaultReport,  // a sanitizer ended it with exit code `code`
    NotStarted,   // it could not be started, for `reason`
};

// The helper's verdict on one page.
struct LayoutVerdict {
    bool laid = false;  // within the deadline and its memory
    qint64 ms = -1;     // the processor time the helper took, when it told
    Refusal why = Refusal::None;
    HelperEnd end = HelperEnd::None;
    int code = 0;            // the signal or the exit code, for Signal, ExitCode and FaultReport
    qint64 sinceStartMs = 0; // for NotReady
    QString reason;          // the system's, for NotStarted
    // The layouts this verdict took: two when the first came in over the
    // deadline by less than the margin and the page was laid out again.
    int layouts = 0;
    // The laid-out document's size, as the helper measured it.
    QSizeF documentSize;
    // The verdict kept from an earlier opening of the page in this run:
    // no helper was asked this time.
    bool kept = false;
    // A refusal for time, fresh or kept: from when on, by the program's
    // clock, the page is measured again.
    QDateTime measuredAgainFrom;
    // False when the helper could not create the view's widget style (a
    // style of the desktop's the helper, on no desktop, cannot load) and
    // laid the page out in its own: its figure is less sure then.
    bool styleTaken = true;
};

// Whether `why` is the page's own cost (its time or its memory).
constexpr bool TooCostly(Refusal why)
{
    return why == Refusal::Slow || why == Refusal::Memory;
}

// What the user is told of a page `verdict` refused, whose file is `path`;
// and of what became of the helper (empty: nothing did).
QString RefusalWords(const LayoutVerdict& verdict, const QString& path);
QString HelperEndWords(const LayoutVerdict& verdict);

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
    bool Ready() const { return m_state == State::Ready; }
    bool HasPage() const;

signals:
    void Verdict(quint64 request, const help::LayoutVerdict& verdict);

private:
    // One page asked for: its request as the helper reads it, the key of
    // its verdict, the bounds it is laid out under, the layouts of it that
    // came in over the deadline by less than the margin, the helpers ended
    // while it was theirs so far and how many of them crashed on it, and
    // whether the helper that has it said it could not take its style.
    struct Job {
        quint64 id = 0;
        QByteArray key;
        QByteArray request;
        LayoutBounds bounds;
        int nearLayouts = 0;
        int ended = 0;
        int crashed = 0;
        bool unstyled = false;
        // The processor time its next layout may take: its first, up to
        // the margin; the one after, the deadline.
        int processorMs() const
        {
            return nearLayouts == 0 ? int(bounds.processorMs * kSureOverFactor) : bounds.processorMs;
        }
    };

    // Where the helper is: none running, starting (not yet ready), ready
    // for a page, a page written to it, or laying the page out (it said it
    // has it).
    enum class State { None, Starting, Ready, Sent, Laying };

    void readLines();
    void finished(int exitCode, bool crashed);
    void failedToStart(const QString& reason);
    // Sends the page asked for to a ready helper, starting one if needed.
    void pump();
    // Whether the page the helper had, whose layout took `ms`, is to be
    // laid out again before its verdict (it is then let go, and asked
    // for again when it is still wanted).
    bool measureAgain(qint64 ms);
    // The page the helper had is done with `verdict`; kept when `own`.
    void settle(const LayoutVerdict& verdict, bool own);
    // Sends `verdict` on `id` once the caller has returned, unless another
    // request came meanwhile.
    void answer(quint64 id, const LayoutVerdict& verdict);
    // Whether the page asked for is the one the helper has, or none is;
    // and the page asked for answered with `verdict` (a refusal).
    bool sentIsWanted() const;
    void refuseWanted(const LayoutVerdict& verdict);
    // Gives up a helper that has made no progress for the stall bound.
    void watch();
    // How the helper has stalled (None: it has not), its state read from
    // the system being `system` (a letter of /proc's).
    HelperEnd stallOf(char system) const;
    // Ends the helper; its process object is let go at once, or `later`
    // (from its own signals).
    void stop(bool later);

    std::unique_ptr<HelperProcess> m_process;
    State m_state = State::None;
    QByteArray m_pending; // what the helper wrote, not yet a whole line
    // The page last asked for and not yet answered, and the one the helper
    // has (the same, or one asked for before it).
    std::optional<Job> m_wanted;
    std::optional<Job> m_sent;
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
