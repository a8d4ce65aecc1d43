// The help window's steps as a user feels them, on a book of 10,000 index
// entries and contents pages (100 chapters of 100 small pages):
//
//   first_open_painted  the program's main window is shown; Help ▸ VLA2200
//                       Utility Help is chosen; the time until the help
//                       window's first frame is painted. Each repeat is a
//                       new process (the first open pays for everything the
//                       help window is the first to use).
//   open_again_painted  the same in the same process, a second time (for
//                       information).
//   index_keystroke     one character typed in the index field.
//   page_change         an index entry chosen: the contents follow and the
//                       page shows.
//   search_first        the first search in a new help window, begun 400 ms
//                       after its first paint (the Search tab chosen and a
//                       word typed), while the window reads its pages ahead
//                       in idle time; search_first_at_once, begun at the
//                       paint (every page read by the search), and
//                       read_ahead_done / read_ahead_longest_turn (when the
//                       reading ahead ended; the longest event-loop turn
//                       spent only on it) for information.
//   search_again        the next search in the same window.
//   …_with_384kb        the same on the book with four pages more, each
//                       just within the view's page limit (384 KB; the
//                       search reads no larger page): ordinary text, stray
//                       "<" that never close, text without tags, many
//                       character references; search_per_384kb_page is
//                       what each such page adds to a search after the
//                       first.
//   open_plain_384kb    a page at the limit opened, until the page is
//                       painted and wholly laid out;
//   open_hit_384kb      the same page opened as a search hit (highlighted);
//                       hit_over_plain is the ratio of the two. The pages
//                       of text without tags and of references, with a hit
//                       every few words, are shown for information; the
//                       page of stray "<" is left out (the text browser
//                       shows nothing of it when opened plainly). Every
//                       hit opened is an admitted page too: the slowest
//                       counts toward worst_admitted_page.
//
//   refusal_…           a page refused (one at the size limit, one whose
//                       layout never ends), each opening a page not opened
//                       before (a kept verdict is no refusal): until the
//                       alert, and the next page until shown by the fresh
//                       helper.
//
//   admitted_<shape>    the slowest page of each shape the view's bounds
//                       admit (the largest size of it that passes them
//                       all: text in eight tables or in one, one long
//                       word, words joined by no-break spaces, text in
//                       "<nobr>", short paragraphs, elements 500 deep,
//                       pictures, and ordinary paragraphs up to the size
//                       limit), opened in a shown window until painted and
//                       wholly laid out (the best of its showings: the
//                       window's own layout on a quiet machine; the helper
//                       lays it out again just before each), beside
//                       the plain measure: what a bare text browser of the
//                       view's size and fonts, with no budgets, spends in
//                       processor time to show it. refused_<shape> is the
//                       plain measure of the smallest page of the shape
//                       refused; plain_fastest_refused_shape the least of
//                       them, to be over 0.3 s. one_table_900kb is one
//                       table cell of about 900 KB, when it is admitted.
//   first_showing_<shape>  the same page shown first in a fresh program (a
//                       process of its own: a help window opened on a
//                       small page, then this page asked for): the window's
//                       processor time for its first showing over the
//                       helper's figure for it, to be within 1.2.
//                       worst_admitted_page is the slowest window of them
//                       all, fresh or not (a fresh showing counts when the
//                       fresh program would show the page: its helper's
//                       figure, taken under roomy bounds so that both
//                       figures exist, within the first layout's bound). The shapes are measured on one
//                       processor (the one the bench is on when they
//                       begin), window and helpers alike, so that the two
//                       figures compare the work, not two processors. A
//                       showing whose processor ran slower just before or
//                       just after it (a fixed sum over 1.25 times its time
//                       at full speed) is measured again on the processor
//                       fastest then: a host that slows a processor to half
//                       speed for minutes measures itself, not the program.
//
//   book_slowest_page   the shipped help book, each page laid out by a
//                       fresh helper under the real bounds: the slowest
//                       page's processor time and its margin against the
//                       deadline.
//
//   pages …             (each folder named on the command line) every page
//                       in it and below: the plain measure, the helper's
//                       (the best of its rounds, under bounds that let it
//                       finish) and the verdict under the real bounds; each
//                       page refused, the slowest admitted and the fastest
//                       refused by their plain measure (none refused is to
//                       be within 0.3 s), the helper over the plain
//                       measure, and the window's own layout of the five
//                       admitted pages the helper took longest over
//                       (window_slowest_admitted_page, within 0.8 s).
//
//   open_index_1000000  the help window opened (Help menu's way, in a new
//   open_contents_1000000  process) on a book whose index, or contents, lists
//                       1,000,000 entries (47 MB): until its first paint,
//                       or until the alert that refuses the file.
//   open_largest_admitted, index_keystroke_largest_admitted,
//   peak_rss_largest_admitted  the same on the largest book the limits
//                       admit (an index and a contents file of 50,000
//                       entries each, 16 MB each): the first paint, one
//                       character typed in the index field once its rows
//                       are listed, and the process's peak memory.
//
// Held against: the worst admitted page, plain or with its hits marked,
// under 0.8 s (room within the second); no page refused for its layout
// that a plain text browser shows within 0.3 s of processor time; every
// page of the shipped book admitted; every step under 100 ms (the
// first search with the pages at
// the limit, which reads them, and the plain open of such a page, which is
// the text browser's own time, only for information); a hit opened in at
// most 1.2 times the time of the plain open; every shape's first showing in
// a fresh program within 1.2 times the helper's figure. The last line says "result ok" or
// "result slow" with the figures that missed.
//
//   bench_help [repeats, default 5] [FOLDER...]
//   bench_help --first-open BOOK   (one first-open process; run by the above)
//   bench_help --open-book BOOK    (one large-book process; run by the above)
//   bench_help --first-showing BOOK PAGE  (one fresh program's first showing
//                                  of a page; run by the above)
//
// Under an X server (QT_QPA_PLATFORM=xcb) it measures the real paint;
// without one it uses the offscreen platform.

#include "help/CorvaneEngine.h"
#include "help/CorvaneViewer.h"
#include "help/HelpBook.h"
#include "help/HelpControls.h"
#include "help/HelpFiles.h"
#include "help/PageLayout.h"
#include "help/HelpView.h"
#include "link/Globals.h"
#include "mainwindow/Window1.h"
#include "platform/Controls.h"
#include "platform/Prompts.h"
#include "support/HelpPages.h"
#include "support/TestEnvironment.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTextDocument>

#include <sched.h>
#include <sys/resource.h>

#include <ctime>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

int g_repeats = 5;
// No page that a plain text browser of the view's size shows within this
// much processor time is to be refused.
constexpr int kPlainMs = 300;
// The most a window's own layout of an admitted page (its first showing in
// a fresh program included) may take over the helper's figure for it.
constexpr double kWindowOverHelper = 1.2;
// How long after the help window is painted a user's first search starts
// at the soonest: the Search tab chosen and a word of five letters typed.
constexpr double kTypingMs = 400;

// The processor time this thread has used, in milliseconds.
double threadMs()
{
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// The processor time the calling thread takes for a fixed sum, in ms.
double sumMs()
{
    const double before = threadMs();
    volatile unsigned long sum = 0;
    for (unsigned long i = 0; i < 20000000UL; ++i)
        sum = sum + i * i;
    return threadMs() - before;
}

// A fixed sum's time on the fastest processor when the bench began: the
// processor speed its figures are taken at.
double g_fullSpeedSumMs = 0;

// Whether the processor this thread is on runs at full speed now: the
// fixed sum, ten times over (about 0.1 s, long enough to span the host's
// own time slices), within 1.25 times its time at full speed.
bool atFullSpeed()
{
    if (g_fullSpeedSumMs <= 0)
        return true;
    double total = 0;
    for (int i = 0; i < 10; ++i)
        total += sumMs();
    return total / 10 <= 1.25 * g_fullSpeedSumMs;
}

// While it lives, this thread (and every process it starts: the page-layout
// helpers, the fresh programs) runs on one processor, the fastest of those
// it may run on when it is chosen. A window's processor time is held to its
// helper's for the same page: on a machine whose processors differ in
// speed (a virtual machine's share of a busy host, cores of two kinds),
// two processes on two processors would compare the processors, not the
// work; and a processor the host holds back to half its speed, as it may
// for minutes, would measure the host, not the program.
class OneProcessor {
public:
    OneProcessor()
    {
        if (::sched_getaffinity(0, sizeof m_before, &m_before) == 0)
            Choose(0);
    }
    ~OneProcessor()
    {
        if (m_held)
            ::sched_setaffinity(0, sizeof m_before, &m_before);
    }
    OneProcessor(const OneProcessor&) = delete;
    OneProcessor& operator=(const OneProcessor&) = delete;

    // Chooses the fastest processor again and holds this thread there, and
    // `helper` (a process started before, when not 0).
    void Choose(qint64 helper)
    {
        m_cpu = -1;
        m_slowestMs = 0;
        for (const auto& [cpu, ms] : SumOnEach(m_before)) {
            m_slowestMs = std::max(m_slowestMs, ms);
            if (m_cpu < 0 || ms < m_fastestMs) {
                m_cpu = cpu;
                m_fastestMs = ms;
            }
        }
        m_held = m_cpu >= 0 && hold(0, m_cpu);
        if (m_held && helper > 0)
            hold(pid_t(helper), m_cpu);
    }
    // A fixed sum's time on each processor of `cpus` this thread can be
    // held to; the thread is left on the last.
    static std::vector<std::pair<int, double>> SumOnEach(const cpu_set_t& cpus)
    {
        std::vector<std::pair<int, double>> times;
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (CPU_ISSET(cpu, &cpus) && hold(0, cpu))
                times.emplace_back(cpu, std::min(sumMs(), sumMs()));
        }
        return times;
    }
    // Runs `showing` until the processor held ran at full speed both just
    // before it and just after it, choosing the fastest processor again
    // (for `helper` too) after each that did not; at most five times, the
    // last kept whatever its speed. A showing on a processor the host has
    // slowed (to half speed, on the machine measured, for a minute or more)
    // measures the host. Returns how many showings were measured again.
    int AtFullSpeed(qint64 helper, const std::function<void()>& showing)
    {
        for (int tries = 0;; ++tries) {
            const bool before = atFullSpeed();
            showing();
            if ((before && atFullSpeed()) || tries == 4)
                return tries;
            if (Cpu() >= 0)
                Choose(helper);
        }
    }
    // The processor held; -1 when the thread could not be held to one.
    int Cpu() const { return m_held ? m_cpu : -1; }
    // A fixed sum's time on it, and on the slowest of the others.
    double FastestMs() const { return m_fastestMs; }
    double SlowestMs() const { return m_slowestMs; }

private:
    static bool hold(pid_t who, int cpu)
    {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        return ::sched_setaffinity(who, sizeof one, &one) == 0;
    }

    cpu_set_t m_before{};
    int m_cpu = -1;
    double m_fastestMs = 0;
    double m_slowestMs = 0;
    bool m_held = false;
};

// Holds this thread, and all it starts, to the processors that run at
// full speed now: within 1.3 times the fastest's time for a fixed sum. A
// processor the host holds back (on the machine measured, one or two of
// eight at half speed for minutes) would measure the host.
void holdToFullSpeed()
{
    cpu_set_t allowed;
    if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0)
        return;
    const auto times = OneProcessor::SumOnEach(allowed);
    if (times.empty()) {
        ::sched_setaffinity(0, sizeof allowed, &allowed);
        return;
    }
    double fastest = times.front().second;
    for (const auto& [cpu, ms] : times)
        fastest = std::min(fastest, ms);
    g_fullSpeedSumMs = fastest;
    cpu_set_t full;
    CPU_ZERO(&full);
    std::string held;
    std::string left;
    for (const auto& [cpu, ms] : times) {
        char one[32];
        std::snprintf(one, sizeof one, " %d (%.1f ms)", cpu, ms);
        if (ms <= 1.3 * fastest) {
            CPU_SET(cpu, &full);
            held += one;
        } else {
            left += one;
        }
    }
    ::sched_setaffinity(0, sizeof full, &full);
    std::printf("processors at full speed (a fixed sum's time):%s; left out:%s\n", held.c_str(),
                left.empty() ? " none" : left.c_str());
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::exit(1);
    }
}

// The application, watching for the help window's paints: `Painted` is
// the moment the outermost event during which a help window painted was
// over (its frame then stands on the screen).
class PaintWatch : public QApplication {
public:
    using QApplication::QApplication;

    void Arm()
    {
        m_painted = -1;
        m_sawPaint = false;
        m_clock.start();
    }
    // Milliseconds from Arm to the first paint; negative while none.
    double Painted() const { return m_painted < 0 ? -1.0 : double(m_painted) / 1e6; }
    double Elapsed() const { return double(m_clock.nsecsElapsed()) / 1e6; }

    bool notify(QObject* receiver, QEvent* event) override
    {
        ++m_depth;
        const bool result = QApplication::notify(receiver, event);
        --m_depth;
        if (event->type() == QEvent::Paint && receiver->isWidgetType()
            && qobject_cast<CorvaneViewer*>(static_cast<QWidget*>(receiver)->window()))
            m_sawPaint = true;
        if (m_depth == 0 && m_sawPaint && m_painted < 0 && m_clock.isValid())
            m_painted = m_clock.nsecsElapsed();
        return result;
    }

private:
    QElapsedTimer m_clock;
    qint64 m_painted = -1;
    bool m_sawPaint = false;
    int m_depth = 0;
};

PaintWatch* watch()
{
    return static_cast<PaintWatch*>(QCoreApplication::instance());
}

// Runs events until `done` or `limitMs` passed; false on the limit.
bool runUntil(const std::function<bool()>& done, double limitMs = 20000)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > limitMs)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

double best(std::vector<double> v)
{
    return v.empty() ? -1.0 : *std::min_element(v.begin(), v.end());
}

double median(std::vector<double> v)
{
    if (v.empty())
        return -1.0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// A book of `entries` index entries and contents pages; `big` more pages
// (their sources) are listed in a last chapter.
void writeBook(const QString& folder, int entries, const QStringList& big = {})
{
    QDir().mkpath(folder);
    QByteArray toc = "<helpbook>";
    for (int c = 0; c < entries / 100; ++c) {
        toc += "<chapter name=\"Chapter " + QByteArray::number(c) + "\">";
        for (int p = 0; p < 100; ++p) {
            const QByteArray n = QByteArray::number(c * 100 + p);
            toc += "<page name=\"Page " + n + "\" source=\"p" + n + ".htm\" key=\"amplifier\" desc=\"Page " + n + "\"/>";
            writeFile(folder + "/p" + n + ".htm", "<html><head><title>Page " + n +
                                                      "</title></head><body><h1>Page " + n +
                                                      "</h1><p>The tuner &amp; the amplifier, page " + n +
                                                      ".</p></body></html>");
        }
        toc += "</chapter>";
    }
    if (!big.isEmpty()) {
        toc += "<chapter name=\"Large pages\">";
        for (const QString& source : big)
            toc += "<page name=\"" + source.toUtf8() + "\" source=\"" + source.toUtf8() + "\"/>";
        toc += "</chapter>";
    }
    writeFile(folder + "/cvtoc.xml", toc + "</helpbook>");
    QByteArray index = "<helpindex>";
    for (int i = 0; i < entries; ++i)
        index += "<topic name=\"Entry " + QByteArray::number(i).rightJustified(5, '0') + "\" source=\"p" +
                 QByteArray::number(i) + ".htm\"/>";
    writeFile(folder + "/cvindex.xml", index + "</helpindex>");
    // The page the Help menu opens, and the engine's home page.
    const QByteArray home = "<html><head><title>VLA2200 Utility</title></head><body><h1>VLA2200 Utility</h1>"
                            "<p>Welcome to the help.</p></body></html>";
    writeFile(folder + "/VLA2200Utility.htm", home);
    writeFile(folder + "/VLA2200Utility.html", home);
}

// A page of about `bytes` bytes of one kind.
QString makePage(const std::string& kind, int bytes)
{
    const QString line = kind == "ordinary"     ? QStringLiteral("<p>Tune the <b>ATU</b> before you <a href=\"x.htm\">transmit</a>.</p>\n")
                         : kind == "stray"      ? QStringLiteral("SWR < 2.0 is fine, * tune the ATU when it rises\n")
                         : kind == "untagged"   ? QStringLiteral("tune the ATU, then tune again before you transmit. ")
                                                : QStringLiteral("tune &amp; &copy; &eacute; &#8212; &quot;x&quot; ");
    QString page = QStringLiteral("<html><head><title>Tune</title></head><body>\n");
    page.reserve(bytes + 200);
    while (page.size() < bytes)
        page += line;
    return page + QStringLiteral("</body></html>\n");
}

const std::vector<std::string> kKinds = {"ordinary", "stray", "untagged", "references"};

CorvaneViewer* openViewer(const QString& folder, const QString& page)
{
    Globals::appHelpFolder = folder;
    CorvaneGlobals::Corvane = std::make_unique<CorvaneEngine>(QPoint(0, 0));
    CorvaneGlobals::Corvane->Run(folder + "/" + page);
    testsupport::WaitForHelpPages();
    const auto viewers = CorvaneGlobals::OpenViewers();
    return viewers.isEmpty() ? nullptr : viewers.front();
}

void closeViewers()
{
    for (CorvaneViewer* v : CorvaneGlobals::OpenViewers())
        delete v;
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// --- the first open, in a process of its own ---------------------------------

// Shows the program's main window, waits until it is painted and idle,
// then chooses Help ▸ VLA2200 Utility Help twice (closing the help window
// between) and prints the two times to the first paint.
int firstOpen(const QString& book)
{
    QTemporaryDir home;
    testsupport::UseHomeIn(home.path());
    QCoreApplication::setApplicationVersion(QStringLiteral("1.0.0"));
    platform::SetPrompts(std::make_unique<platform::ScriptedPrompts>());
    Globals::appHelpFolder = book;

    auto window = std::make_unique<Window1>();
    if (!window->IsBuilt()) {
        std::fprintf(stderr, "the main window was not built\n");
        return 1;
    }
    window->Open();
    window->show();
    CorvaneGlobals::Corvane = std::make_unique<CorvaneEngine>(window->geometry().topLeft());
    // Shown, painted and settled, as a user would find it.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 500)
        QApplication::processEvents(QEventLoop::AllEvents, 20);

    for (const char* name : {"first_open_painted", "open_again_painted"}) {
        watch()->Arm();
        window->HelpVLA2200UtilHelp_Action();
        const double ran = watch()->Elapsed();
        if (!runUntil([] { return watch()->Painted() >= 0; })) {
            std::fprintf(stderr, "the help window was never painted\n");
            return 1;
        }
        std::printf("%s %.2f ms (the menu's handler returned after %.2f ms)\n", name, watch()->Painted(), ran);
        // The window's frame is painted first; its page follows once the
        // page-layout helper has answered.
        if (!testsupport::WaitForHelpPages()) {
            std::fprintf(stderr, "the help window's page was never shown\n");
            return 1;
        }
        std::printf("%s_page_shown %.2f ms\n", name, watch()->Elapsed());
        std::fflush(stdout);
        if (CorvaneGlobals::OpenViewers().isEmpty()) {
            std::fprintf(stderr, "no help window was opened\n");
            return 1;
        }
        closeViewers();
        QApplication::processEvents();
    }
    window->mStartup = true; // writes no preferences
    window.reset();
    CorvaneGlobals::Corvane.reset();
    return 0;
}

// --- book files at the limits --------------------------------------------------

// A book of one page whose contents and index list `tocEntries` and
// `indexEntries` entries, each title padded to `titleBytes`.
void writeLargeBook(const QString& folder, int tocEntries, int indexEntries, int titleBytes)
{
    QDir().mkpath(folder);
    const QByteArray pad(std::max(0, titleBytes - 12), 'x');
    QByteArray toc = "<helpbook>";
    toc.reserve(qsizetype(tocEntries) * (titleBytes + 40));
    for (int i = 0; i < tocEntries; ++i)
        toc += "<page name=\"Page " + QByteArray::number(i).rightJustified(7, '0') + pad + "\" source=\"p.htm\"/>";
    writeFile(folder + "/cvtoc.xml", toc + "</helpbook>");
    QByteArray index = "<helpindex>";
    index.reserve(qsizetype(indexEntries) * (titleBytes + 40));
    for (int i = 0; i < indexEntries; ++i)
        index += "<topic name=\"Entry " + QByteArray::number(i).rightJustified(7, '0') + pad + "\" source=\"p.htm\"/>";
    writeFile(folder + "/cvindex.xml", index + "</helpindex>");
    writeFile(folder + "/p.htm", "<html><body><h1>Page</h1><p>The tuner.</p></body></html>");
}

// Opens the help window on `book` as the Help menu does and prints the time
// to its first paint (or to the alert that refused it), the index
// keystroke once its rows are listed, and the process's peak memory.
int openBook(const QString& book)
{
    auto prompts = std::make_unique<platform::ScriptedPrompts>();
    const platform::ScriptedPrompts* recorded = prompts.get();
    platform::SetPrompts(std::move(prompts));
    Globals::appHelpFolder = book;
    CorvaneGlobals::Corvane = std::make_unique<CorvaneEngine>(QPoint(0, 0));
    watch()->Arm();
    CorvaneGlobals::Corvane->Run(book + "/p.htm");
    const auto viewers = CorvaneGlobals::OpenViewers();
    if (viewers.isEmpty()) {
        const double ms = watch()->Elapsed();
        QString alert;
        for (const auto& r : recorded->Records())
            if (r.kind == QLatin1String("message"))
                alert = r.explanation;
        std::printf("open %.2f refused: %s\n", ms, qPrintable(alert));
    } else {
        CorvaneViewer* v = viewers.front();
        if (!runUntil([] { return watch()->Painted() >= 0; }))
            return 1;
        std::printf("open %.2f painted\n", watch()->Painted());
        v->TabSelected(1);
        runUntil([v] { return v->IndexList()->RowCount() > 0; });
        const QStringList typed = {"E", "En", "Ent", "Entr", "Entry", "Entry ", "Entry 0", "Entry 00", "Entry 004",
                                   "Entry 0049"};
        std::vector<double> key;
        for (int i = 0; i < g_repeats; ++i) {
            QElapsedTimer t;
            t.start();
            for (const QString& text : typed)
                v->IndexField()->setText(text);
            key.push_back(double(t.nsecsElapsed()) / 1e6 / double(typed.size()));
            v->IndexField()->setText(QString());
        }
        std::printf("keystroke %.2f rows %d\n", best(key), v->IndexList()->RowCount());
        closeViewers();
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("rss %.1f\n", double(usage.ru_maxrss) / 1024.0);
    std::fflush(stdout);
    CorvaneGlobals::Corvane.reset();
    return 0;
}

// --- the window's own layout of an admitted page -------------------------------

// The page-layout helper of `v` lays `file` out (as a hit of `term`, or
// plainly); when it admits it, the window shows it, and the time from then
// until the page is painted and its whole text laid out is returned: what
// the window's event loop spends on it (the helper's time does not stall
// it). `helperMs` gets what the helper took; -1 when refused. `windowCpuMs`
// gets the window's processor time for the same.
double openShown(CorvaneViewer* v, const QString& file, bool hit, const QString& term, double* helperMs = nullptr,
                 double* windowCpuMs = nullptr)
{
    help::HelpView* view = v->HelpView();
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const help::PageContent content{false, QString::fromUtf8(f.readAll()), QUrl::fromLocalFile(file),
                                    hit ? term : QString()};
    // A helper given up by the clock (a machine too busy to give it its
    // processor time) has not answered for the page: it is asked again.
    help::LayoutVerdict verdict;
    for (int attempt = 0; attempt < 5; ++attempt) {
        verdict = view->LayoutHelper()->Lay(content, view->Setting());
        if (verdict.laid || verdict.why == help::Refusal::Slow)
            break;
    }
    if (helperMs)
        *helperMs = verdict.laid ? double(verdict.ms) : -1;
    if (!verdict.laid)
        return -1;
    watch()->Arm();
    const double cpu = threadMs();
    view->Present(content);
    // First the paint, then whatever of the layout the text browser left
    // for later, done now: the page is then wholly laid out.
    const bool painted = runUntil([] { return watch()->Painted() >= 0; });
    view->document()->documentLayout()->documentSize();
    QApplication::processEvents();
    const double ms = watch()->Elapsed();
    if (windowCpuMs)
        *windowCpuMs = threadMs() - cpu;
    if (!painted || view->document()->characterCount() <= 1)
        std::printf("open of %s: page not shown\n", qPrintable(file));
    return ms;
}

struct Goal {
    std::string name;
    bool met;
};

// A help window opened on `folder`'s first page in this program, fresh
// (its main has done only what the program's does), then `file` shown in
// it: prints the helper's processor time for the page and the window's for
// its first showing.
int firstShowing(const QString& folder, const QString& file)
{
    platform::SetPrompts(std::make_unique<platform::ScriptedPrompts>());
    CorvaneViewer* v = openViewer(folder, QStringLiteral("p1.htm"));
    if (!v)
        return 1;
    runUntil([v] { return !v->ReadingAhead(); });
    // Under bounds that let the helper finish: a page near the deadline,
    // which a busy machine may push over it, still has both figures.
    const help::ScopedLayoutBounds roomy(help::kRoomyLayoutBounds);
    double helperMs = -1;
    double windowMs = -1;
    if (openShown(v, file, false, {}, &helperMs, &windowMs) < 0)
        std::printf("first_showing refused\n");
    else
        std::printf("first_showing helper %.2f window %.2f\n", helperMs, windowMs);
    std::fflush(stdout);
    closeViewers();
    CorvaneGlobals::Corvane.reset();
    return 0;
}

// The processor time a bare text browser of the view's size and fonts
// takes to show `file` as it shows any file (its own reading of the page,
// its style sheets and pictures, no budgets), until the page is wholly
// laid out and its first screen painted: the plain measure the deadline
// is held to (no page it shows within kPlainMs is to be refused).
double plainMs(const QString& file, const help::ViewSetting& setting)
{
    QTextBrowser browser;
    help::TakeViewSetting(browser, setting);
    browser.show();
    QCoreApplication::sendPostedEvents();
    const double started = threadMs();
    browser.setSource(QUrl::fromLocalFile(file));
    browser.document()->documentLayout()->documentSize();
    QCoreApplication::sendPostedEvents();
    QImage screen(browser.viewport()->size().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    browser.viewport()->render(&screen);
    QCoreApplication::sendPostedEvents();
    return threadMs() - started;
}

double bestPlainMs(const QString& file, const help::ViewSetting& setting)
{
    std::vector<double> runs;
    for (int r = 0; r < std::min(g_repeats, 3); ++r)
        runs.push_back(plainMs(file, setting));
    return best(runs);
}

// A page as the view reads it.
help::PageContent pageContent(const QString& file)
{
    QFile f(file);
    const bool text = file.endsWith(QLatin1String(".txt"), Qt::CaseInsensitive);
    return help::PageContent{text, f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString(),
                             QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath()), {}};
}

// What a page-layout helper of its own (no verdict kept from before) says
// of each of `files` in `setting`, under the bounds in force; one round of
// a fresh helper for each repeat.
std::vector<std::vector<help::LayoutVerdict>> helperRounds(const QStringList& files, const help::ViewSetting& setting,
                                                            int rounds)
{
    std::vector<std::vector<help::LayoutVerdict>> out(size_t(files.size()));
    for (int r = 0; r < rounds; ++r) {
        // Verdicts are kept for the program: each round measures afresh.
        help::ForgetLayoutVerdicts();
        help::PageLayoutHelper helper;
        helper.Start();
        for (qsizetype i = 0; i < files.size(); ++i) {
            help::LayoutVerdict verdict;
            // A helper given up by the clock (a machine too busy to give it
            // its processor time) has not answered for the page.
            for (int attempt = 0; attempt < 5; ++attempt) {
                verdict = helper.Lay(pageContent(files[i]), setting);
                if (verdict.laid || verdict.why == help::Refusal::Slow)
                    break;
            }
            out[size_t(i)].push_back(verdict);
        }
    }
    return out;
}

// The pages of `folder` and below, by name.
QStringList pagesIn(const QString& folder)
{
    QStringList pages;
    QDirIterator it(folder, {QStringLiteral("*.htm"), QStringLiteral("*.html")}, QDir::Files,
                    QDirIterator::Subdirectories | QDirIterator::FollowSymlinks);
    while (it.hasNext())
        pages << it.next();
    pages.sort();
    return pages;
}

// Whether the page-layout helper of `view` lays `page` out within the
// deadline (the page is not shown). A helper given up by the clock (a
// machine too busy to give it its processor time) has not answered for
// the page: it is asked again.
bool admits(help::HelpView* view, const QString& file, const QByteArray& page)
{
    const help::PageContent content{false, QString::fromUtf8(page), QUrl::fromLocalFile(file), {}};
    help::LayoutVerdict verdict;
    for (int i = 0; i < 5; ++i) {
        verdict = view->LayoutHelper()->Lay(content, view->Setting());
        if (verdict.laid || verdict.why == help::Refusal::Slow)
            break;
    }
    return verdict.laid;
}

// The largest page `shape(n)` within the size limit that the helper of
// `view` lays out within the deadline: the slowest page of its shape the
// window takes on. `refused` gets the n of the smallest page of the shape
// within the size limit that the helper refused (0: none).
QByteArray largestAdmitted(help::HelpView* view, const QString& file, const std::function<QByteArray(int)>& shape,
                           int* count, int* refused)
{
    *refused = 0;
    const auto admitted = [&](int n) {
        const QByteArray page = shape(n);
        if (page.size() > help::kPageLimit)
            return false;
        if (admits(view, file, page))
            return true;
        if (*refused == 0 || n < *refused)
            *refused = n;
        return false;
    };
    int low = 1;
    int high = 2;
    while (admitted(high))
        high *= 2;
    while (high - low > 1) {
        const int mid = low + (high - low) / 2;
        (admitted(mid) ? low : high) = mid;
    }
    *count = low;
    return shape(low);
}

} // namespace

int main(int argc, char** argv)
{
    if (const auto helper = help::PageLayoutMode(argc, argv))
        return *helper;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    PaintWatch app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() == 3 && args[1] == QLatin1String("--first-open"))
        return firstOpen(args[2]);
    if (args.size() == 3 && args[1] == QLatin1String("--open-book"))
        return openBook(args[2]);
    if (args.size() == 4 && args[1] == QLatin1String("--first-showing"))
        return firstShowing(args[2], args[3]);
    // A number is the repeats; a folder, pages to measure.
    QStringList pageFolders;
    for (qsizetype i = 1; i < args.size(); ++i) {
        if (QFileInfo(args[i]).isDir())
            pageFolders << args[i];
        else
            g_repeats = std::max(1, args[i].toInt());
    }
    platform::SetPrompts(std::make_unique<platform::ScriptedPrompts>());
    QTemporaryDir temp;
    if (!temp.isValid())
        return 1;
    std::printf("platform %s, repeats %d\n", qPrintable(QGuiApplication::platformName()), g_repeats);
    holdToFullSpeed();

    std::vector<Goal> goals;
    const auto figure = [&](const std::string& name, double ms, double limit, const std::string& note = {}) {
        std::printf("%s %.2f ms%s\n", name.c_str(), ms, note.empty() ? "" : (" (" + note + ")").c_str());
        std::fflush(stdout);
        if (limit > 0)
            goals.push_back({name, ms < limit});
    };

    const QString book = temp.path() + "/book";
    writeBook(book, 10000);

    // The first open, each in a new process.
    {
        std::vector<double> first;
        std::vector<double> again;
        std::vector<double> firstShown;
        for (int i = 0; i < g_repeats; ++i) {
            QProcess child;
            child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--first-open"), book});
            if (!child.waitForFinished(120000) || child.exitCode() != 0) {
                std::printf("the first-open run failed\n");
                return 1;
            }
            for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
                const QList<QByteArray> words = line.split(' ');
                if (words.size() < 2)
                    continue;
                if (words[0] == "first_open_painted")
                    first.push_back(words[1].toDouble());
                else if (words[0] == "open_again_painted")
                    again.push_back(words[1].toDouble());
                else if (words[0] == "first_open_painted_page_shown")
                    firstShown.push_back(words[1].toDouble());
            }
        }
        figure("first_open_page_shown_10000", best(firstShown), 0,
               "median " + std::to_string(median(firstShown)).substr(0, 6) + " ms, the helper's start included");
        figure("first_open_painted_10000", best(first), 100.0, "median " + std::to_string(median(first)).substr(0, 6) + " ms");
        figure("open_again_painted_10000", best(again), 0, "median " + std::to_string(median(again)).substr(0, 6) + " ms");
    }

    // Index and contents.
    {
        CorvaneViewer* v = openViewer(book, QStringLiteral("p5042.htm"));
        if (!v)
            return 1;
        v->TabSelected(1);
        const QStringList typed = {"E", "En", "Ent", "Entr", "Entry", "Entry ", "Entry 0", "Entry 07", "Entry 076", "Entry 0765"};
        std::vector<double> key;
        std::vector<double> change;
        int row = 0;
        for (int i = 0; i < g_repeats; ++i) {
            QElapsedTimer t;
            t.start();
            for (const QString& s : typed)
                v->IndexField()->setText(s);
            key.push_back(double(t.nsecsElapsed()) / 1e6 / double(typed.size()));
            t.restart();
            for (int j = 0; j < 10; ++j) {
                row = (row + 10000 / 7 + 1) % 10000;
                v->IndexList()->SetSelected(row, true);
                testsupport::WaitForHelpPages();
            }
            change.push_back(double(t.nsecsElapsed()) / 1e6 / 10.0);
        }
        figure("index_keystroke_10000", best(key), 100.0);
        figure("page_change_10000", best(change), 100.0);
        closeViewers();
    }

    // The search, on the book alone and with four pages at the limit. A user's
    // first search comes after the window is painted, the Search tab is
    // chosen and the word typed: it starts kTypingMs after the first paint,
    // while the window reads its pages ahead in idle time. The same search
    // made at once after the paint, before anything was read ahead, is
    // shown for information.
    const auto search = [&](const QString& folder, const std::string& suffix, bool firstHeld) {
        std::vector<double> first;
        std::vector<double> atOnce;
        std::vector<double> again;
        std::vector<double> readAhead;
        double longestTurn = 0;
        int found = 0;
        for (int i = 0; i < g_repeats; ++i) {
            for (const bool typing : {true, false}) {
                watch()->Arm();
                CorvaneViewer* v = openViewer(folder, QStringLiteral("p1.htm"));
                if (!v || !runUntil([] { return watch()->Painted() >= 0; }))
                    std::exit(1);
                const double painted = watch()->Painted();
                double readAheadDone = -1;
                while (typing && watch()->Elapsed() - painted < kTypingMs) {
                    // A turn of the event loop in which only the reading
                    // ahead had work: what a key pressed then waits for at
                    // most.
                    const bool onlyReading = v->ReadingAhead() && v->IndexList()->RowCount() > 0;
                    QElapsedTimer turn;
                    turn.start();
                    QApplication::processEvents(QEventLoop::AllEvents, 5);
                    if (onlyReading)
                        longestTurn = std::max(longestTurn, double(turn.nsecsElapsed()) / 1e6);
                    if (readAheadDone < 0 && !v->ReadingAhead())
                        readAheadDone = watch()->Elapsed() - painted;
                }
                if (typing)
                    readAhead.push_back(readAheadDone < 0 ? kTypingMs : readAheadDone);
                v->TabSelected(2);
                // Every small page holds "tuner" in its text only: each is read.
                v->SearchField()->setText(QStringLiteral("tuner"));
                QElapsedTimer t;
                t.start();
                v->StartSearch();
                (typing ? first : atOnce).push_back(double(t.nsecsElapsed()) / 1e6);
                if (typing) {
                    v->SearchField()->setText(QStringLiteral("tuner &"));
                    t.restart();
                    v->StartSearch();
                    again.push_back(double(t.nsecsElapsed()) / 1e6);
                    found = v->SearchList()->RowCount();
                }
                closeViewers();
            }
        }
        if (found != 10000)
            std::printf("search%s found %d of 10000 pages\n", suffix.c_str(), found);
        const std::string typed = "begun " + std::to_string(int(kTypingMs)) + " ms after the first paint, median "
                                  + std::to_string(median(first)).substr(0, 6) + " ms";
        figure("search_first_10000" + suffix, best(first), firstHeld ? 100.0 : 0,
               firstHeld ? typed : typed + ", for information");
        figure("search_first_at_once_10000" + suffix, best(atOnce), 0,
               "begun at the first paint, nothing read ahead: every page read, for information");
        figure("read_ahead_done_10000" + suffix, median(readAhead), 0,
               "median after the first paint, index rows listed first; " + std::to_string(int(kTypingMs))
                   + " = not done when the search began, for information");
        figure("read_ahead_longest_turn_10000" + suffix, longestTurn, 0,
               "the longest event-loop turn that only read ahead, for information");
        figure("search_again_10000" + suffix, best(again), 100.0);
        return best(again);
    };
    const double alone = search(book, "", true);
    // The pages at the view's limit, named by it ("384kb").
    const std::string limit = std::to_string(help::kPageLimit / 1024) + "kb";
    QStringList big;
    for (const std::string& kind : kKinds)
        big << QStringLiteral("big_%1.htm").arg(QString::fromStdString(kind));
    const QString bigBook = temp.path() + "/bigbook";
    writeBook(bigBook, 10000, big);
    for (size_t i = 0; i < kKinds.size(); ++i)
        writeFile(bigBook + "/" + big[qsizetype(i)], makePage(kKinds[i], int(help::kPageLimit) - 1024).toUtf8());
    const double withBig = search(bigBook, "_with_" + limit, false);
    figure("search_per_" + limit + "_page", (withBig - alone) / double(kKinds.size()), 0, "for information");

    // The slowest admitted page, plain or with its hits marked.
    double worst = 0;
    std::string worstShape;
    const auto admittedTime = [&](double ms, const std::string& shape) {
        if (ms > worst) {
            worst = ms;
            worstShape = shape;
        }
    };

    // A hit on a page beside the same page opened plainly, on pages of a
    // size the window takes on.
    {
        const int hitBytes = 384 * 1024;
        const std::string size = std::to_string(hitBytes / 1024) + "kb";
        for (const std::string& kind : kKinds)
            writeFile(bigBook + "/hit_" + QString::fromStdString(kind) + ".htm", makePage(kind, hitBytes).toUtf8());
        CorvaneViewer* v = openViewer(bigBook, QStringLiteral("p1.htm"));
        if (!v)
            return 1;
        runUntil([] { return false; }, 300);
        // The page texts read ahead first, so that no slice of it falls in
        // an open timed here.
        runUntil([v] { return !v->ReadingAhead(); });
        for (const std::string& kindName : kKinds) {
            // The text browser shows nothing of a page whose "<" never
            // closes: there is no plain open to compare with.
            if (kindName == "stray")
                continue;
            const QString file = bigBook + "/hit_" + QString::fromStdString(kindName) + ".htm";
            std::vector<double> plain;
            std::vector<double> hit;
            for (int r = 0; r < g_repeats; ++r) {
                plain.push_back(openShown(v, file, false, {}));
                hit.push_back(openShown(v, file, true, QStringLiteral("tune")));
            }
            const std::string kind = kindName == "ordinary" ? "" : "_" + kindName;
            // Held on the ordinary page; the pages with a hit every few
            // words are shown for information.
            const bool held = kindName == "ordinary";
            figure("open_plain_" + size + kind, best(plain), 0, "the text browser's own time, for information");
            figure("open_hit_" + size + kind, best(hit), 0, held ? "" : "for information");
            const double ratio = best(hit) / best(plain);
            std::printf("hit_over_plain_%s%s %.2f\n", size.c_str(), kind.c_str(), ratio);
            if (held)
                goals.push_back({"hit_over_plain_" + size + kind, ratio <= 1.2});
            admittedTime(best(plain), "open_plain_" + size + kind);
            admittedTime(best(hit), "open_hit_" + size + kind);
        }

        // What a refusal costs: a page at the size limit, and one whose
        // layout never ends (tables 30 deep), each opened in the window
        // until its alert; then until the fresh helper is ready, and what
        // the window's process spent meanwhile. Each opening is of a page
        // of its own (a comment tells them apart): a page opened again gets
        // its kept verdict at once, which is no refusal.
        const QByteArray bigOrdinary = makePage("ordinary", int(help::kPageLimit) - 1024).toUtf8();
        const QByteArray neverEnding = "<html><body>" + QByteArray("<table><tr><td>").repeated(30) + "x</body></html>";
        int nextPage = 2;
        for (const auto& [name, bytes] : std::vector<std::pair<std::string, QByteArray>>{
                 {"refusal_at_" + limit, bigOrdinary}, {"refusal_never_finishing", neverEnding}}) {
            std::vector<double> alerts;
            std::vector<double> ready;
            for (int r = 0; r < g_repeats; ++r) {
                const QString file = bigBook + "/" + QString::fromStdString(name) + "_" + QString::number(r) + ".htm";
                writeFile(file, bytes + "<!-- " + QByteArray::number(r) + " -->");
                QElapsedTimer t;
                t.start();
                // The window returns at once; the refusal is its load's end.
                bool shown = v->LoadHelpFile(file, false, false, {});
                testsupport::WaitForHelpPages();
                shown = shown && v->HelpView()->LastLayout().laid;
                alerts.push_back(double(t.nsecsElapsed()) / 1e6);
                if (shown) {
                    std::printf("%s: shown (the helper laid it out in %lld ms)\n", name.c_str(),
                                static_cast<long long>(v->HelpView()->LastLayout().ms));
                    continue;
                }
                t.restart();
                // The next small page (one not shown before), once the
                // fresh helper is ready.
                v->LoadHelpFile(bigBook + "/p" + QString::number(nextPage++) + ".htm", false, false, {});
                testsupport::WaitForHelpPages();
                ready.push_back(double(t.nsecsElapsed()) / 1e6);
            }
            figure(name, median(alerts), 0,
                   "median until the alert, deadline " + std::to_string(help::kLayoutDeadlineMs)
                       + " ms, a first layout stopped at "
                       + std::to_string(int(help::kLayoutDeadlineMs * help::kSureOverFactor)) + " ms");
            figure(name + "_next_page", median(ready), 0, "median: the next small page shown by a fresh helper");
        }
        closeViewers();
    }

    // The slowest page of each shape the view admits.
    {
        OneProcessor one;
        if (one.Cpu() >= 0)
            std::printf("shapes each on one processor, the fastest when the shape begins (the window, its "
                        "helpers and the fresh programs)\n");
        else
            std::printf("shapes on any processor (this thread could not be held to one)\n");
        const QString folder = temp.path() + "/bounds";
        writeBook(folder, 100);
        writeFile(folder + "/dot.png", QByteArray::fromBase64("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg=="));
        const auto words = [](int bytes) {
            return QByteArray("the amplifier holds its settings and tunes its antenna ").repeated(bytes / 56 + 1).left(bytes);
        };
        const auto body = [](const QByteArray& inner) { return "<html><body>" + inner + "</body></html>"; };
        const std::vector<std::pair<std::string, std::function<QByteArray(int)>>> shapes = {
            {"eight_tables", [&](int n) { return body(QByteArray("<table><tr><td>").repeated(8) + words(n)); }},
            {"one_table", [&](int n) { return body("<table><tr><td>" + words(n)); }},
            // One table cell of about 900 KB, whatever the deadline admits
            // of the shape on this machine (any larger n stands for a page
            // over the size limit).
            {"one_table_900kb",
             [&](int n) {
                 return n <= 1 ? body("<table><tr><td>" + words(900 * 1024)) : QByteArray(help::kPageLimit + 1, 'x');
             }},
            {"long_word", [&](int n) { return body(QByteArray(n, 'a')); }},
            {"no_break_spaces", [&](int n) { return body(QByteArray("word\xC2\xA0").repeated(n)); }},
            {"nobr", [&](int n) { return body("<nobr>" + words(n) + "</nobr>"); }},
            {"paragraphs", [&](int n) { return body(QByteArray("<p>x").repeated(n)); }},
            {"chains_500_deep",
             [&](int n) {
                 return body((QByteArray("<div>").repeated(500) + words(100) + QByteArray("</div>").repeated(500))
                                 .repeated(n));
             }},
            {"pictures",
             [&](int n) {
                 QByteArray pictures;
                 for (int i = 0; i < n; ++i)
                     pictures += "<p><img src=\"dot.png?" + QByteArray::number(i) + "\" width=\"16\" height=\"16\">";
                 return body(pictures);
             }},
            {"list_items", [&](int n) { return body("<ul>" + QByteArray("<li>x").repeated(n) + "</ul>"); }},
            {"stray_end_tags", [&](int n) { return body(QByteArray("word</p> ").repeated(n)); }},
            {"colspan", [&](int n) {
                 return body(QByteArray("<table><tr><td colspan=\"65535\">x</td></tr></table>").repeated(n));
             }},
            {"cjk_text", [&](int n) { return body(QString(QChar(0x6F22)).repeated(n).toUtf8()); }},
            {"soft_hyphens", [&](int n) { return body(QByteArray("ampli&shy;fier ").repeated(n)); }},
            {"ordinary_paragraphs",
             [&](int n) {
                 return body(QByteArray("<p>Tune the <b>ATU</b> before you <a href=\"x.htm\">transmit</a>.</p>\n")
                                 .repeated(n));
             }},
        };
        CorvaneViewer* v = openViewer(folder, QStringLiteral("p1.htm"));
        if (!v)
            return 1;
        runUntil([v] { return !v->ReadingAhead(); });
        double worstRatio = 0;
        double freshWorstRatio = 0;
        // The plain measure of the smallest page refused, of each shape
        // refused for its time: none is to be within kPlainMs.
        double fastestRefused = -1;
        std::string fastestRefusedShape;
        for (const auto& [name, shape] : shapes) {
            if (one.Cpu() >= 0) {
                one.Choose(v->HelpView()->LayoutHelper()->ProcessId());
                std::printf("%s on processor %d (a fixed sum %.1f ms there, %.1f ms on the slowest)\n", name.c_str(),
                            one.Cpu(), one.FastestMs(), one.SlowestMs());
            }
            int count = 0;
            int refusedCount = 0;
            const QString file = folder + "/" + QString::fromStdString(name) + ".htm";
            const QByteArray page = largestAdmitted(v->HelpView(), file, shape, &count, &refusedCount);
            writeFile(file, page);
            const help::ViewSetting setting = v->HelpView()->Setting();
            const double plain = bestPlainMs(file, setting);
            // Its showings: the best is the window's own layout on a quiet
            // machine, the slowest what a loaded one made of it.
            double fastest = -1;
            double slowest = 0;
            double helper = 0;
            double cpu = 0;
            // Showings measured again because their processor had slowed.
            int again = 0;
            for (int r = 0; r < std::min(g_repeats, 3); ++r) {
                double helperMs = -1;
                double cpuMs = -1;
                double ms = -1;
                // The helper lays the page out again beside each showing: its
                // figure from the search for the largest page, minutes ago,
                // would compare the processor's speed then with its speed now
                // (on a virtual machine it can halve meanwhile). Under bounds
                // that let it finish: a page at the deadline, admitted by
                // that search, still has both figures.
                again += one.AtFullSpeed(v->HelpView()->LayoutHelper()->ProcessId(), [&] {
                    help::ForgetLayoutVerdicts();
                    const help::ScopedLayoutBounds roomy(help::kRoomyLayoutBounds);
                    ms = openShown(v, file, false, {}, &helperMs, &cpuMs);
                });
                if (ms < 0) {
                    std::printf("admitted_%s was refused at its showing %d\n", name.c_str(), r + 1);
                    continue;
                }
                slowest = std::max(slowest, ms);
                if (fastest < 0 || ms < fastest) {
                    fastest = ms;
                    helper = helperMs;
                    cpu = cpuMs;
                }
            }
            figure("admitted_" + name, fastest, 0,
                   std::to_string(page.size() / 1024) + " KB, n = " + std::to_string(count) + ", plain "
                       + std::to_string(int(plain)) + " ms, helper " + std::to_string(int(helper))
                       + " ms, window processor " + std::to_string(int(cpu)) + " ms, window over helper "
                       + std::to_string(helper > 0 ? fastest / helper : 0.0).substr(0, 4) + ", slowest showing "
                       + std::to_string(int(slowest)) + " ms, " + std::to_string(again)
                       + " measured again on a processor at full speed, for information");
            if (helper > 0)
                worstRatio = std::max(worstRatio, fastest / helper);
            // The window's processor time: what its layout takes on a quiet
            // machine, whatever else this one is doing.
            admittedTime(cpu, "admitted_" + name + " (its window's processor time)");
            // Its first showing in a fresh program, as a user meets it: the
            // window's process has shown no large page before (nor has its
            // helper), and what the window pays is held to the helper's
            // figure for the same page.
            {
                std::vector<double> windowMs;
                std::vector<double> helperMs;
                // The showings the fresh program would have made under its
                // own bounds: a helper over the first layout's bound
                // refuses the page there.
                std::vector<double> shownMs;
                const double firstBoundMs = help::kLayoutDeadlineMs * help::kSureOverFactor;
                int freshAgain = 0;
                for (int r = 0; r < std::min(g_repeats, 3); ++r) {
                    // The program is measured against the helper it starts:
                    // both on the processor fastest now.
                    if (one.Cpu() >= 0)
                        one.Choose(v->HelpView()->LayoutHelper()->ProcessId());
                    double childHelper = -1;
                    double childWindow = -1; // -1: refused
                    bool ran = false;
                    freshAgain += one.AtFullSpeed(v->HelpView()->LayoutHelper()->ProcessId(), [&] {
                        childHelper = -1;
                        childWindow = -1;
                        QProcess child;
                        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
                        child.start(QCoreApplication::applicationFilePath(),
                                    {QStringLiteral("--first-showing"), folder, file});
                        ran = child.waitForFinished(300000) && child.exitCode() == 0;
                        if (!ran)
                            return;
                        for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
                            const QList<QByteArray> words = line.split(' ');
                            if (words.size() >= 5 && words[0] == "first_showing" && words[1] == "helper") {
                                childHelper = words[2].toDouble();
                                childWindow = words[4].toDouble();
                            }
                        }
                    });
                    if (!ran)
                        std::printf("the first-showing run of %s failed\n", name.c_str());
                    if (childWindow < 0)
                        continue;
                    helperMs.push_back(childHelper);
                    windowMs.push_back(childWindow);
                    if (childHelper <= firstBoundMs)
                        shownMs.push_back(childWindow);
                }
                if (windowMs.empty()) {
                    std::printf("first_showing_%s refused in every fresh program\n", name.c_str());
                } else {
                    const double ratio = best(windowMs) / std::max(1.0, best(helperMs));
                    std::printf("first_showing_%s window %.0f ms, helper %.0f ms, window over helper %.2f (a fresh "
                                "program's first showing, processor time, best of %zu; medians %.0f and %.0f ms; %d measured "
                                "again on a processor at full speed)\n",
                                name.c_str(), best(windowMs), best(helperMs), ratio, windowMs.size(),
                                median(windowMs), median(helperMs), freshAgain);
                    std::fflush(stdout);
                    goals.push_back({"first_showing_" + name, ratio <= kWindowOverHelper});
                    freshWorstRatio = std::max(freshWorstRatio, ratio);
                    if (!shownMs.empty())
                        admittedTime(best(shownMs), "first_showing_" + name + " (a fresh window's processor time)");
                    else
                        std::printf("first_showing_%s: a fresh program refuses it (its helper over %.0f ms), "
                                    "not counted as an admitted page\n",
                                    name.c_str(), firstBoundMs);
                }
            }
            if (refusedCount > 0) {
                const QString refusedFile = folder + "/" + QString::fromStdString(name) + "_refused.htm";
                writeFile(refusedFile, shape(refusedCount));
                // Its helper's time, under bounds that let it finish: a page
                // refused for its memory has none.
                double refusedHelper = -1;
                {
                    const help::ScopedLayoutBounds roomy(help::kRoomyLayoutBounds);
                    help::PageLayoutHelper measure;
                    const help::LayoutVerdict verdict = measure.Lay(pageContent(refusedFile), setting);
                    if (verdict.laid)
                        refusedHelper = double(verdict.ms);
                }
                const double refusedPlain = bestPlainMs(refusedFile, setting);
                std::printf("refused_%s plain %.2f ms (n = %d, helper %s, for information)\n", name.c_str(),
                            refusedPlain, refusedCount,
                            refusedHelper < 0 ? "out of memory" : (std::to_string(int(refusedHelper)) + " ms").c_str());
                if (refusedHelper >= 0 && (fastestRefused < 0 || refusedPlain < fastestRefused)) {
                    fastestRefused = refusedPlain;
                    fastestRefusedShape = name;
                }
            }
        }
        std::printf("deadline %d ms (the helper's layout of a page the window takes on)\n", help::kLayoutDeadlineMs);
        std::printf("window_over_helper_worst %.2f (the window's own layout of an admitted page over the helper's "
                    "processor time for it, for information)\n",
                    worstRatio);
        std::printf("first_showing_window_over_helper_worst %.2f (a fresh window's first showing of a page over the "
                    "helper's processor time for it; to be within %.1f)\n",
                    freshWorstRatio, kWindowOverHelper);
        if (fastestRefused >= 0) {
            std::printf("plain_fastest_refused_shape %.2f ms (refused_%s: the plain browser's time of the smallest "
                        "page refused for its time, to be over %d ms)\n",
                        fastestRefused, fastestRefusedShape.c_str(), kPlainMs);
            goals.push_back({"plain_fastest_refused_shape", fastestRefused > kPlainMs});
        }
        figure("worst_admitted_page", worst, 800.0, worstShape + ", the window's own layout");
        closeViewers();
    }

    // The shipped book under the real bounds: each page laid out by a
    // helper of its own (no verdict kept), once for each repeat; its
    // slowest page and what is left of the deadline.
    {
        const QString folder = temp.path() + "/bounds";
        CorvaneViewer* v = openViewer(folder, QStringLiteral("p1.htm"));
        if (!v)
            return 1;
        help::ViewSetting setting = v->HelpView()->Setting();
        setting.folder = QStringLiteral(VLA_HELP_BOOK);
        const QStringList pages = pagesIn(setting.folder);
        const auto rounds = helperRounds(pages, setting, std::min(g_repeats, 3));
        double slowest = -1;
        QString slowestPage;
        int refused = 0;
        for (qsizetype i = 0; i < pages.size(); ++i)
            for (const help::LayoutVerdict& verdict : rounds[size_t(i)]) {
                if (!verdict.laid) {
                    ++refused;
                    std::printf("book page %s refused: %s\n", qPrintable(QFileInfo(pages[i]).fileName()),
                                qPrintable(help::RefusalWords(verdict, pages[i])));
                    continue;
                }
                if (double(verdict.ms) > slowest) {
                    slowest = double(verdict.ms);
                    slowestPage = QFileInfo(pages[i]).fileName();
                }
            }
        std::printf("book_slowest_page %.0f ms (%s, the helper's processor time under the real bounds, the slowest "
                    "of %d rounds of %lld pages; deadline %d ms, margin %.0f ms, %.1f times)\n",
                    slowest, qPrintable(slowestPage), std::min(g_repeats, 3), static_cast<long long>(pages.size()),
                    help::kLayoutDeadlineMs, help::kLayoutDeadlineMs - slowest,
                    slowest > 0 ? help::kLayoutDeadlineMs / slowest : 0.0);
        goals.push_back({"book_every_page_admitted", refused == 0 && !pages.isEmpty()});
        closeViewers();
    }

    // The pages of the folders named on the command line: each page's plain
    // measure beside the helper's, the verdict under the real bounds, and
    // the window's own layout of the slowest pages admitted.
    if (!pageFolders.isEmpty()) {
        const QString home = temp.path() + "/bounds";
        CorvaneViewer* v = openViewer(home, QStringLiteral("p1.htm"));
        if (!v)
            return 1;
        help::HelpView* view = v->HelpView();
        struct Measured {
            QString file;
            QString folder;
            double plain = -1;
            double helper = -1; // the helper's best, under bounds that let it finish; -1: out of memory
            bool admitted = false;
        };
        std::vector<Measured> pages;
        int unchecked = 0;
        for (const QString& pageFolder : pageFolders) {
            help::ViewSetting setting = view->Setting();
            setting.folder = QDir(pageFolder).absolutePath();
            QStringList files;
            for (const QString& file : pagesIn(setting.folder)) {
                if (help::CheckViewFile(file, setting.folder) == help::ReadStatus::Ok)
                    files << file;
                else
                    ++unchecked;
            }
            std::vector<std::vector<help::LayoutVerdict>> roomy;
            {
                const help::ScopedLayoutBounds bounds(help::kRoomyLayoutBounds);
                roomy = helperRounds(files, setting, std::min(g_repeats, 3));
            }
            const auto real = helperRounds(files, setting, 1);
            for (qsizetype i = 0; i < files.size(); ++i) {
                Measured m{files[i], setting.folder, bestPlainMs(files[i], setting), -1, real[size_t(i)][0].laid};
                for (const help::LayoutVerdict& verdict : roomy[size_t(i)])
                    if (verdict.laid && (m.helper < 0 || double(verdict.ms) < m.helper))
                        m.helper = double(verdict.ms);
                pages.push_back(m);
            }
        }
        const auto name = [&](const Measured& m) { return QDir(m.folder).relativeFilePath(m.file).toStdString(); };
        int shown = 0;
        const Measured* slowestAdmitted = nullptr;
        const Measured* fastestRefused = nullptr;
        const Measured* worstRatio = nullptr;
        std::vector<double> ratios;
        for (const Measured& m : pages) {
            if (m.admitted) {
                ++shown;
                if (!slowestAdmitted || m.plain > slowestAdmitted->plain)
                    slowestAdmitted = &m;
            } else {
                std::printf("page_refused %s: plain %.0f ms, helper %s\n", name(m).c_str(), m.plain,
                            m.helper < 0 ? "out of memory" : (std::to_string(int(m.helper)) + " ms").c_str());
                if (m.helper >= 0 && (!fastestRefused || m.plain < fastestRefused->plain))
                    fastestRefused = &m;
            }
            // Pages too small for the ratio to be more than the clock's grain
            // are left out.
            if (m.helper >= 0 && m.plain >= 20) {
                ratios.push_back(m.helper / m.plain);
                if (!worstRatio || m.helper / m.plain > worstRatio->helper / worstRatio->plain)
                    worstRatio = &m;
            }
        }
        std::printf("pages %lld measured: %d shown, %lld refused for their layout, %d refused by the file checks\n",
                    static_cast<long long>(pages.size()), shown, static_cast<long long>(pages.size()) - shown,
                    unchecked);
        std::printf("deadline %d ms\n", help::kLayoutDeadlineMs);
        if (slowestAdmitted)
            std::printf("plain_slowest_admitted %.2f ms (%s, helper %.0f ms)\n", slowestAdmitted->plain,
                        name(*slowestAdmitted).c_str(), slowestAdmitted->helper);
        if (fastestRefused) {
            std::printf("plain_fastest_refused %.2f ms (%s, helper %.0f ms; to be over %d ms)\n",
                        fastestRefused->plain, name(*fastestRefused).c_str(), fastestRefused->helper, kPlainMs);
            goals.push_back({"plain_fastest_refused", fastestRefused->plain > kPlainMs});
        }
        if (worstRatio)
            std::printf("helper_over_plain worst %.2f (%s: %.0f ms over %.0f ms), median %.2f, over %zu pages of "
                        "20 ms or more\n",
                        worstRatio->helper / worstRatio->plain, name(*worstRatio).c_str(), worstRatio->helper,
                        worstRatio->plain, median(ratios), ratios.size());
        // The window's own layout of the admitted pages the helper took
        // longest over.
        std::vector<const Measured*> admitted;
        for (const Measured& m : pages)
            if (m.admitted && m.helper >= 0)
                admitted.push_back(&m);
        std::sort(admitted.begin(), admitted.end(),
                  [](const Measured* a, const Measured* b) { return a->helper > b->helper; });
        admitted.resize(std::min<size_t>(admitted.size(), 5));
        double worstWindow = -1;
        std::string worstWindowPage;
        for (const Measured* m : admitted) {
            view->SetFolder(m->folder);
            double fastest = -1;
            double helperMs = -1;
            double cpu = -1;
            for (int r = 0; r < std::min(g_repeats, 3); ++r) {
                double h = -1;
                double c = -1;
                const double ms = openShown(v, m->file, false, {}, &h, &c);
                if (ms >= 0 && (fastest < 0 || ms < fastest)) {
                    fastest = ms;
                    helperMs = h;
                    cpu = c;
                }
            }
            std::printf("window_page %.2f ms processor (%s, by the clock %.0f ms, helper %.0f ms, plain %.0f ms)\n",
                        cpu, name(*m).c_str(), fastest, helperMs, m->plain);
            if (cpu > worstWindow) {
                worstWindow = cpu;
                worstWindowPage = name(*m);
            }
        }
        view->SetFolder(home);
        if (worstWindow >= 0)
            figure("window_slowest_admitted_page", worstWindow, 800.0,
                   worstWindowPage + ", the window's own layout in its processor time, best of its showings");
        closeViewers();
    }

    // Book files at the limits, each opened in a process of its own.
    {
        const auto run = [&](const QString& folder) {
            QHash<QString, QString> out;
            QProcess child;
            child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--open-book"), folder});
            if (!child.waitForFinished(300000) || child.exitCode() != 0) {
                std::printf("the large-book run on %s failed\n", qPrintable(folder));
                std::exit(1);
            }
            for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
                const qsizetype blank = line.indexOf(' ');
                if (blank > 0)
                    out.insert(QString::fromUtf8(line.left(blank)), QString::fromUtf8(line.mid(blank + 1)));
            }
            return out;
        };
        const auto number = [](const QString& text) { return text.section(' ', 0, 0).toDouble(); };
        writeLargeBook(temp.path() + "/index1m", 1, 1000000, 20);
        writeLargeBook(temp.path() + "/toc1m", 1000000, 1, 20);
        for (const char* name : {"index", "contents"}) {
            const QHash<QString, QString> r = run(temp.path() + (name[0] == 'i' ? "/index1m" : "/toc1m"));
            const QString open = r.value(QStringLiteral("open"));
            figure(std::string("open_") + name + "_1000000", number(open), 1000.0,
                   open.section(' ', 1).toStdString());
        }
        // The largest book admitted: as many entries in each file as the
        // lists carry, each file near the size limit.
        writeLargeBook(temp.path() + "/largest", help::kBookRowLimit, help::kBookRowLimit,
                       int(help::kBookFileLimit / help::kBookRowLimit) - 45);
        const QHash<QString, QString> r = run(temp.path() + "/largest");
        figure("open_largest_admitted", number(r.value(QStringLiteral("open"))), 1000.0,
               r.value(QStringLiteral("open")).section(' ', 1).toStdString());
        figure("index_keystroke_largest_admitted", number(r.value(QStringLiteral("keystroke"))), 100.0,
               r.value(QStringLiteral("keystroke")).section(' ', 1).toStdString());
        std::printf("peak_rss_largest_admitted %.1f MB (the whole process, for information)\n",
                    number(r.value(QStringLiteral("rss"))));
    }

    std::printf("limit the worst admitted page < 0.8 s; every step < 100 ms (first open to its paint, index, page change, searches after the "
                "first, and the first on small pages begun 400 ms after the paint); a hit on a page at the "
                "size limit <= 1.2 x its plain open; a fresh window's first showing of each shape <= 1.2 x the helper's; a book of 1,000,000 entries or the largest admitted opened or refused < 1 s\n");
    std::string slow;
    for (const Goal& g : goals)
        if (!g.met)
            slow += (slow.empty() ? "" : " ") + g.name;
    if (slow.empty())
        std::printf("result ok\n");
    else
        std::printf("result slow %s\n", slow.c_str());
    Globals::appHelpFolder.clear();
    CorvaneGlobals::Corvane.reset();
    return 0;
}
