// The help window on large books and pages: books of 1,000 and 10,000
// index entries and contents pages (chapters of 100 pages), and pages of
// 0.1, 1 and 5 MB of four kinds (ordinary pages, stray "<" that never
// close, long text without tags, many character references). Figures:
// the help window's opening, the index look-up per keystroke, a page
// change (an index entry chosen: the contents follow and the page shows),
// the search over the book, and the page text and the highlighting of a
// hit on each page; then the text browser's own time to show a
// highlighted page, for information (Qt's layout, not the help's code).
//
// Held against: every figure under 100 ms at 10,000 entries and at 1 MB,
// and growing linearly (the 10x case at most about 10x the 1x case).
//
//   bench_help [repeats, default 3]

#include "help/CorvaneEngine.h"
#include "help/CorvaneViewer.h"
#include "help/HelpControls.h"
#include "help/HelpPageText.h"
#include "link/Globals.h"
#include "platform/Controls.h"
#include "platform/Prompts.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

int g_repeats = 3;

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::exit(1);
    }
}

// The best of the repeats of `work`, in milliseconds; `prepare` runs
// before each, untimed.
double bestMs(const std::function<void()>& work, const std::function<void()>& prepare = {})
{
    double best = 1e12;
    for (int i = 0; i < g_repeats; ++i) {
        if (prepare)
            prepare();
        QElapsedTimer t;
        t.start();
        work();
        best = std::min(best, double(t.nsecsElapsed()) / 1e6);
    }
    return best;
}

// A book of `entries` index entries and contents pages.
void writeBook(const QString& folder, int entries)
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
    writeFile(folder + "/cvtoc.xml", toc + "</helpbook>");
    QByteArray index = "<helpindex>";
    for (int i = 0; i < entries; ++i)
        index += "<topic name=\"Entry " + QByteArray::number(i).rightJustified(5, '0') + "\" source=\"p" +
                 QByteArray::number(i) + ".htm\"/>";
    writeFile(folder + "/cvindex.xml", index + "</helpindex>");
    writeFile(folder + "/VLA2200Utility.html", "<html><body><p>Home</p></body></html>");
}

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

struct Figure {
    std::string name;
    double ms;
    bool goal;      // held against the 100 ms limit
    std::string ten; // the figure this one is the 10x case of
};

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    g_repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    platform::SetPrompts(std::make_unique<platform::ScriptedPrompts>());
    QTemporaryDir temp;
    if (!temp.isValid())
        return 1;

    std::vector<Figure> figures;
    const auto add = [&](const std::string& name, double ms, bool goal, const std::string& ten = {}) {
        figures.push_back({name, ms, goal, ten});
        std::printf("%s %.2f ms\n", name.c_str(), ms);
        std::fflush(stdout);
    };

    for (const int entries : {1000, 10000}) {
        const std::string n = std::to_string(entries);
        const std::string small = entries == 10000 ? "1000" : "";
        const QString folder = temp.path() + "/book" + QString::number(entries);
        writeBook(folder, entries);
        const QString middle = QStringLiteral("p%1.htm").arg(entries / 2 + 42);
        add("open_" + n, bestMs([&] { openViewer(folder, middle); }, closeViewers), entries == 10000,
            small.empty() ? "" : "open_" + small);
        CorvaneViewer* v = openViewer(folder, middle);
        if (!v)
            return 1;
        v->TabSelected(1);
        const QStringList typed = {"E", "En", "Ent", "Entr", "Entry", "Entry ", "Entry 0", "Entry 07", "Entry 076", "Entry 0765"};
        add("index_keystroke_" + n,
            bestMs([&] {
                for (const QString& t : typed)
                    v->IndexField()->setText(t);
            }) / double(typed.size()),
            entries == 10000, small.empty() ? "" : "index_keystroke_" + small);
        int row = 0;
        add("page_change_" + n,
            bestMs([&] {
                for (int i = 0; i < 10; ++i) {
                    row = (row + entries / 7 + 1) % entries;
                    v->IndexList()->SetSelected(row, true);
                    QApplication::processEvents();
                }
            }) / 10.0,
            entries == 10000, small.empty() ? "" : "page_change_" + small);
        // Every page holds "tuner" in its text only: each is read.
        v->TabSelected(2);
        v->SearchField()->setText(QStringLiteral("tuner"));
        add("search_book_" + n, bestMs([&] { v->StartSearch(); }), entries == 10000,
            small.empty() ? "" : "search_book_" + small);
        if (v->SearchList()->RowCount() != entries)
            std::printf("search_book_%s found %d of %d pages\n", n.c_str(), v->SearchList()->RowCount(), entries);
        closeViewers();
    }

    for (const std::string kind : {"ordinary", "stray", "untagged", "references"}) {
        for (const int kb : {100, 1000, 5000}) {
            const QString page = makePage(kind, kb * 1000);
            const std::string size = kb == 100 ? "0.1mb" : kb == 1000 ? "1mb" : "5mb";
            const std::string ten = kb == 1000 ? "0.1mb" : "";
            add("strip_" + kind + "_" + size, bestMs([&] { (void)help::StripHTML(page); }), kb == 1000,
                ten.empty() ? "" : "strip_" + kind + "_" + ten);
            add("highlight_" + kind + "_" + size, bestMs([&] { (void)help::HighlightSource(page, QStringLiteral("tune")); }),
                kb == 1000, ten.empty() ? "" : "highlight_" + kind + "_" + ten);
        }
    }

    // The text browser showing a highlighted hit, for information.
    {
        const QString folder = temp.path() + "/book1000";
        CorvaneViewer* v = openViewer(folder, QStringLiteral("p1.htm"));
        for (const int kb : {100, 1000}) {
            const QString file = folder + QStringLiteral("/big%1.htm").arg(kb);
            writeFile(file, makePage("ordinary", kb * 1000).toUtf8());
            const double ms = bestMs([&] {
                v->LoadHelpFile(file, false, true, QStringLiteral("tune"));
                QApplication::processEvents();
            });
            std::printf("view_highlighted_%s %.2f ms (the text browser's layout, for information)\n",
                        kb == 100 ? "0.1mb" : "1mb", ms);
        }
        closeViewers();
    }

    std::map<std::string, double> byName;
    for (const Figure& f : figures)
        byName[f.name] = f.ms;
    std::vector<std::string> slow;
    for (const Figure& f : figures) {
        if (f.goal && f.ms >= 100.0)
            slow.push_back(f.name);
        // Growth: 10x the work at most about 10x the time; figures of a
        // few milliseconds are within the clock's noise.
        if (!f.ten.empty() && f.ms > 5.0 && f.ms > 12.0 * byName[f.ten])
            slow.push_back(f.name + "_growth");
    }
    std::printf("limit every figure at 10,000 entries and 1 MB < 100 ms, 10x case <= about 10x\n");
    if (slow.empty()) {
        std::printf("result ok\n");
    } else {
        std::string which;
        for (const std::string& s : slow)
            which += (which.empty() ? "" : " ") + s;
        std::printf("result slow %s\n", which.c_str());
    }
    Globals::appHelpFolder.clear();
    CorvaneGlobals::Corvane.reset();
    return 0;
}
