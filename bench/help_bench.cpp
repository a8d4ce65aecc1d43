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
//   admitted_<shape>    the slowest page of each shape the view's bounds
//                       admit (the largest size of it that passes them
//                       all: text in eight tables or in one, one long
//                       word, words joined by no-break spaces, text in
//                       "<nobr>", short paragraphs, elements 500 deep,
//                       pictures, and ordinary paragraphs up to the size
//                       limit), opened in a shown window until painted and
//                       wholly laid out; worst_admitted_page is the
//                       slowest of them.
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
// under 0.8 s (room within the second); every step under 100 ms (the
// first search with the pages at
// the limit, which reads them, and the plain open of such a page, which is
// the text browser's own time, only for information); a hit opened in at
// most 1.2 times the time of the plain open. The last line says "result ok" or
// "result slow" with the figures that missed.
//
//   bench_help [repeats, default 5]
//   bench_help --first-open BOOK   (one first-open process; run by the above)
//   bench_help --open-book BOOK    (one large-book process; run by the above)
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

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextDocument>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

int g_repeats = 5;
// How long after the help window is painted a user's first search starts
// at the soonest: the Search tab chosen and a word of five letters typed.
constexpr double kTypingMs = 400;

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
    QApplication::processEvents();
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
    for (const char* name : {"config", "data"})
        QDir().mkpath(home.path() + "/" + name);
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home.path() + "/data").toLocal8Bit());
    qputenv("HOME", home.path().toLocal8Bit());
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
// it). `helperMs` gets what the helper took; -1 when refused.
double openShown(CorvaneViewer* v, const QString& file, bool hit, const QString& term, double* helperMs = nullptr)
{
    help::HelpView* view = v->HelpView();
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const help::PageContent content{false, QString::fromUtf8(f.readAll()), QUrl::fromLocalFile(file),
                                    hit ? term : QString()};
    const help::LayoutVerdict verdict = view->LayoutHelper()->Lay(content, view->Setting());
    if (helperMs)
        *helperMs = verdict.laid ? double(verdict.ms) : -1;
    if (!verdict.laid)
        return -1;
    watch()->Arm();
    view->Present(content);
    // First the paint, then whatever of the layout the text browser left
    // for later, done now: the page is then wholly laid out.
    const bool painted = runUntil([] { return watch()->Painted() >= 0; });
    view->document()->documentLayout()->documentSize();
    QApplication::processEvents();
    const double ms = watch()->Elapsed();
    if (!painted || view->document()->characterCount() <= 1)
        std::printf("open of %s: page not shown\n", qPrintable(file));
    return ms;
}

struct Goal {
    std::string name;
    bool met;
};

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
        if (verdict.laid || verdict.why == QLatin1String("slow"))
            break;
    }
    return verdict.laid;
}

// The largest page `shape(n)` within the size limit that the helper of
// `view` lays out within the deadline: the slowest page of its shape the
// window takes on.
QByteArray largestAdmitted(help::HelpView* view, const QString& file, const std::function<QByteArray(int)>& shape,
                           int* count)
{
    const auto admitted = [&](int n) {
        const QByteArray page = shape(n);
        return page.size() <= help::kPageLimit && admits(view, file, page);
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
    g_repeats = args.size() > 1 ? std::max(1, args[1].toInt()) : 5;
    platform::SetPrompts(std::make_unique<platform::ScriptedPrompts>());
    QTemporaryDir temp;
    if (!temp.isValid())
        return 1;
    std::printf("platform %s, repeats %d\n", qPrintable(QGuiApplication::platformName()), g_repeats);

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
            }
        }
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
                QApplication::processEvents();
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
        // the window's process spent meanwhile.
        const QString never = bigBook + "/never.htm";
        writeFile(never, "<html><body>" + QByteArray("<table><tr><td>").repeated(30) + "x</body></html>");
        for (const auto& [name, file] : std::vector<std::pair<std::string, QString>>{
                 {"refusal_at_" + limit, bigBook + "/big_ordinary.htm"}, {"refusal_never_finishing", never}}) {
            std::vector<double> alerts;
            std::vector<double> ready;
            for (int r = 0; r < g_repeats; ++r) {
                QElapsedTimer t;
                t.start();
                const bool shown = v->LoadHelpFile(file, false, false, {});
                alerts.push_back(double(t.nsecsElapsed()) / 1e6);
                if (shown) {
                    std::printf("%s: shown (the helper laid it out in %lld ms)\n", name.c_str(),
                                static_cast<long long>(v->HelpView()->LastLayout().ms));
                    continue;
                }
                t.restart();
                // The next small page, once the fresh helper is ready.
                v->LoadHelpFile(bigBook + "/p2.htm", false, false, {});
                ready.push_back(double(t.nsecsElapsed()) / 1e6);
            }
            figure(name, median(alerts), 0,
                   "median until the alert, deadline " + std::to_string(help::kLayoutDeadlineMs) + " ms");
            figure(name + "_next_page", median(ready), 0, "median: the next small page shown by a fresh helper");
        }
        closeViewers();
    }

    // The slowest page of each shape the view admits.
    {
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
        for (const auto& [name, shape] : shapes) {
            int count = 0;
            const QString file = folder + "/" + QString::fromStdString(name) + ".htm";
            const QByteArray page = largestAdmitted(v->HelpView(), file, shape, &count);
            writeFile(file, page);
            // Its slowest showing: a loaded machine stretches the window's
            // time, and the helper's too.
            double slowest = 0;
            double helper = 0;
            for (int r = 0; r < std::min(g_repeats, 3); ++r) {
                double helperMs = -1;
                const double ms = openShown(v, file, false, {}, &helperMs);
                if (ms < 0)
                    std::printf("admitted_%s was refused at its showing %d\n", name.c_str(), r + 1);
                if (ms > slowest) {
                    slowest = ms;
                    helper = helperMs;
                }
            }
            figure("admitted_" + name, slowest, 0,
                   std::to_string(page.size() / 1024) + " KB, n = " + std::to_string(count) + ", helper "
                       + std::to_string(int(helper)) + " ms, window over helper "
                       + std::to_string(helper > 0 ? slowest / helper : 0.0).substr(0, 4) + ", for information");
            if (helper > 0)
                worstRatio = std::max(worstRatio, slowest / helper);
            admittedTime(slowest, "admitted_" + name);
        }
        std::printf("deadline %d ms (the helper's layout of a page the window takes on)\n", help::kLayoutDeadlineMs);
        std::printf("window_over_helper_worst %.2f (the window's own layout of an admitted page over the helper's "
                    "processor time for it, for information)\n",
                    worstRatio);
        figure("worst_admitted_page", worst, 800.0, worstShape + ", the window's own layout");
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
                "size limit <= 1.2 x its plain open; a book of 1,000,000 entries or the largest admitted opened or refused < 1 s\n");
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
