// The page-layout helper as the help window has it: always the running
// program's own image, replaced when it is found ended, given up by the
// clock, bounded by its own processor time and memory, measuring the page
// the window would show, and keeping a page's verdict.

#include "HelpFixture.h"
#include "support/ProcessSignal.h"

#include <QAbstractTextDocumentLayout>
#include <QElapsedTimer>
#include <QProcess>
#include <QTextDocument>

#include <algorithm>
#include <atomic>
#include <functional>
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

using helptest::HelpFixture;
using helptest::kRoomyBounds;
using helptest::Settle;
using helptest::WriteFile;

namespace {

const char kTooSlow[] = "HTMLViewer.Error (-1103): The page would take too long to lay out: ";
const char kNoHelper[] =
    "HTMLViewer.Error (-1102): the help could not prepare this page; restart the program: ";

// Words of ordinary text, `bytes` long.
QByteArray Words(qsizetype bytes)
{
    const QByteArray words = "the amplifier holds its settings and tunes its antenna ";
    return words.repeated(bytes / words.size() + 1).left(bytes);
}

// Sends `signal` to the helper `pid` (never 0 nor negative: that would be
// a whole process group); with SIGKILL, returns once it has ended (it is
// left for its owner to reap).
void Signal(qint64 pid, int signal)
{
    ASSERT_GT(pid, 0) << "no helper";
    ASSERT_TRUE(testsupport::SignalProcess(pid, signal));
    if (signal == SIGKILL) {
        siginfo_t info{};
        ASSERT_EQ(::waitid(P_PID, id_t(pid), &info, WEXITED | WNOWAIT), 0);
    }
}

// Runs the event loop until `done` holds; false if it does not within a
// minute.
bool WaitFor(const std::function<bool()>& done)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > 60000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Keeps every core busy while it lives.
class BusyCores {
public:
    BusyCores()
    {
        const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
        for (unsigned i = 0; i < cores; ++i)
            m_threads.emplace_back([this] {
                volatile unsigned long n = 0;
                while (!m_stop.load(std::memory_order_relaxed))
                    n = n + 1;
            });
    }
    ~BusyCores()
    {
        m_stop = true;
        for (std::thread& t : m_threads)
            t.join();
    }
    BusyCores(const BusyCores&) = delete;
    BusyCores& operator=(const BusyCores&) = delete;

private:
    std::atomic<bool> m_stop{false};
    std::vector<std::thread> m_threads;
};

} // namespace

// The program's file replaced, as an upgrade does, by one that never
// answers, or removed: the running program's helper is still its own, so
// pages are still shown. The program here is a copy of this test program,
// running the test below.
TEST_F(HelpFixture, PagesAreShownAfterTheProgramsFileIsReplacedOrRemoved)
{
    for (const bool replaced : {true, false}) {
        SCOPED_TRACE(replaced ? "replaced" : "removed");
        const QString folder = testsupport::TempRoot() + (replaced ? "/replaced" : "/removed");
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString program = folder + "/program";
        ASSERT_TRUE(QFile::copy(QCoreApplication::applicationFilePath(), program));
        QProcess child;
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(program, {"--gtest_also_run_disabled_tests",
                              "--gtest_filter=HelpFixture.DISABLED_OpensPagesOnceItsFileChanged"});
        ASSERT_TRUE(child.waitForStarted());
        QByteArray output;
        while (!output.contains("waiting for the file to change") && child.waitForReadyRead(120000))
            output += child.readAll();
        ASSERT_TRUE(output.contains("waiting for the file to change")) << output.toStdString();
        ASSERT_TRUE(QFile::remove(program));
        if (replaced) {
            WriteFile(program, "#!/bin/sh\nexec sleep 600\n");
            ASSERT_TRUE(QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        }
        child.write("go\n");
        ASSERT_TRUE(child.waitForFinished(240000));
        output += child.readAll();
        EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
        EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
    }
}

// The program whose file the test above changes: a help window open, its
// helper ready; then, its file changed, the idle helper ends (a fresh one
// must start) and pages are opened.
TEST_F(HelpFixture, DISABLED_OpensPagesOnceItsFileChanged)
{
    // Waits no longer than a user would; a helper the changed file started
    // would never answer.
    help::SetLayoutBounds({kRoomyBounds.processorMs, 20000, help::kLayoutMemory});
    CorvaneViewer* viewer = Open("two.htm");
    ASSERT_NE(viewer, nullptr);
    ASSERT_EQ(viewer->CurrentPage(), book + "/two.htm");
    std::cout << "waiting for the file to change" << std::endl;
    std::string line;
    ASSERT_TRUE(std::getline(std::cin, line));
    Signal(viewer->HelpView()->LayoutHelper()->ProcessId(), SIGKILL);
    for (const char* page : {"home.htm", "sub/page.htm", "two.htm"}) {
        SCOPED_TRACE(page);
        testsupport::Prompts().Clear();
        QElapsedTimer held;
        held.start();
        viewer->LoadHelpFile(book + "/" + page, false, false, {});
        std::cout << page << " " << held.elapsed() << " ms" << std::endl;
        Settle();
        EXPECT_TRUE(Alerts().isEmpty()) << qPrintable(Alerts().join('|'));
        EXPECT_EQ(viewer->CurrentPage().toStdString(), (book + "/" + page).toStdString());
    }
}

// A helper that ended while idle (the out-of-memory killer, a crash)
// costs no page: found ended before the page, or only when the page is
// sent, it is replaced and the page laid out.
TEST_F(HelpFixture, AHelperEndedWhileIdleIsReplacedAndThePageShown)
{
    CorvaneViewer* viewer = Open("two.htm");
    ASSERT_NE(viewer, nullptr);
    help::PageLayoutHelper* helper = viewer->HelpView()->LayoutHelper();
    for (const bool seen : {false, true}) {
        SCOPED_TRACE(seen ? "its end seen first" : "its end not yet seen");
        WriteFile(book + "/short.htm", "<html><body><h1>Tuning</h1><p>Press Tune.</p></body></html>");
        ASSERT_TRUE(WaitFor([&] { return helper->Ready(); }));
        const qint64 before = helper->ProcessId();
        Signal(before, SIGKILL);
        if (seen) {
            ASSERT_TRUE(WaitFor([&] { return helper->ProcessId() != before && helper->ProcessId() > 0; }));
        }
        testsupport::Prompts().Clear();
        viewer->LoadHelpFile(book + (seen ? "/short.htm" : "/home.htm"), false, false, {});
        Settle();
        EXPECT_TRUE(Alerts().isEmpty()) << qPrintable(Alerts().join('|'));
        EXPECT_EQ(viewer->CurrentPage().toStdString(), (book + (seen ? "/short.htm" : "/home.htm")).toStdString());
        EXPECT_NE(helper->ProcessId(), before);
    }
}

// Keys and clicks wait no longer than the clock's bound for a page: a
// helper that does not become ready in that time, or does not take the
// page, is given up and the page refused in words; one that has not
// finished the page by then (a machine too busy to give it its processor
// time) is given up for a slow page. The next page has a fresh helper.
TEST_F(HelpFixture, AHelperThatDoesNotAnswerIsGivenUpByTheClock)
{
    WriteFile(book + "/never.htm", "<html><body>" + QByteArray("<table><tr><td>").repeated(30) + "x</body></html>");
    CorvaneViewer* viewer = Open("two.htm");
    ASSERT_NE(viewer, nullptr);
    help::PageLayoutHelper* helper = viewer->HelpView()->LayoutHelper();
    const struct {
        const char* name;
        const char* page;
        bool starting; // stopped before it is ready
        bool stopped;
        const char* alert;
    } cases[] = {
        {"stopped while it starts", "home.htm", true, true, kNoHelper},
        {"stopped when ready", "home.htm", false, true, kNoHelper},
        {"laying out past the clock", "never.htm", false, false, kTooSlow},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A ready helper, and the page shown before.
        help::SetLayoutBounds(kRoomyBounds);
        viewer->LoadHelpFile(book + "/two.htm", false, false, {});
        Settle();
        ASSERT_EQ(viewer->CurrentPage(), book + "/two.htm");
        ASSERT_TRUE(WaitFor([&] { return helper->Ready(); }));
        if (c.starting) {
            const qint64 before = helper->ProcessId();
            Signal(before, SIGKILL);
            ASSERT_TRUE(WaitFor([&] { return helper->ProcessId() != before && helper->ProcessId() > 0; }));
        }
        if (c.stopped)
            Signal(helper->ProcessId(), SIGSTOP);
        help::SetLayoutBounds({kRoomyBounds.processorMs, help::kClockBoundMs, help::kLayoutMemory});
        testsupport::Prompts().Clear();
        QElapsedTimer held;
        held.start();
        viewer->LoadHelpFile(book + "/" + c.page, false, false, {});
        const qint64 ms = held.elapsed();
        Settle();
        EXPECT_EQ(Alerts().join('|').toStdString(), (c.alert + book + "/" + c.page).toStdString());
        EXPECT_EQ(viewer->CurrentPage(), book + "/two.htm");
        // The bound, and not some other wait: the window waits on a timer
        // whatever the helper does, for no longer than the second a page
        // may hold keys and clicks (and the moments to end the helper).
        EXPECT_GE(ms, help::kClockBoundMs);
        EXPECT_LT(ms, 1000 + 500);
    }
    help::SetLayoutBounds(kRoomyBounds);
    testsupport::Prompts().Clear();
    viewer->LoadHelpFile(book + "/home.htm", false, false, {});
    Settle();
    EXPECT_TRUE(Alerts().isEmpty()) << qPrintable(Alerts().join('|'));
    EXPECT_EQ(viewer->CurrentPage(), book + "/home.htm");
}

// A layout is bounded by its own processor time, not only the clock's:
// with the clock's bound far off, a page that never ends is refused once
// the helper has spent the deadline on it. And by its memory: a page whose
// layout needs more than the helper may take beyond what it holds is
// refused, and shown when it may take enough.
TEST_F(HelpFixture, AHelperIsBoundedByItsProcessorTimeAndItsMemory)
{
    WriteFile(book + "/never.htm", "<html><body>" + QByteArray("<table><tr><td>").repeated(30) + "x</body></html>");
    WriteFile(book + "/large.htm", "<html><body><table><tr><td>" + Words(1024 * 1024) + "</table></body></html>");
    const struct {
        const char* page;
        help::LayoutBounds bounds;
        const char* why; // empty: shown
    } cases[] = {
        {"never.htm", {200, 60000, help::kLayoutMemory}, "slow"},
#if !defined(__SANITIZE_ADDRESS__)
        // The sanitizer reserves its address space at once: no limit on it
        // holds there.
        {"large.htm", {kRoomyBounds.processorMs, kRoomyBounds.clockMs, 4 * 1024 * 1024}, "slow"},
#endif
        {"large.htm", kRoomyBounds, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page + std::string(" ") + c.why);
        help::SetLayoutBounds(c.bounds);
        CorvaneViewer* viewer = Open("two.htm");
        ASSERT_NE(viewer, nullptr);
        testsupport::Prompts().Clear();
        viewer->LoadHelpFile(book + "/" + c.page, false, false, {});
        Settle();
        EXPECT_EQ(viewer->HelpView()->LastLayout().why.toStdString(), c.why);
        EXPECT_EQ(viewer->CurrentPage(), book + (*c.why ? "/two.htm" : "/" + QString(c.page)));
        delete viewer;
    }
}

// The helper measures the page the window shows: its size, its fonts and
// the folder its pictures are read from are the window's.
TEST_F(HelpFixture, TheHelperLaysThePageOutAsTheWindowShowsIt)
{
    QImage tall(300, 900, QImage::Format_RGB32);
    tall.fill(Qt::gray);
    ASSERT_TRUE(tall.save(book + "/tall.png"));
    WriteFile(book + "/sub/words.htm",
              "<html><body><p>" + Words(4000) + "</p><img src=\"../tall.png\"></body></html>");
    CorvaneViewer* viewer = Open("two.htm");
    ASSERT_NE(viewer, nullptr);
    viewer->show();
    help::HelpView* view = viewer->HelpView();
    const struct {
        const char* change;
        std::function<void()> make;
    } cases[] = {
        {"as opened", [] {}},
        {"narrower", [&] { viewer->resize(viewer->width() - 150, viewer->height()); }},
        {"larger font", [&] {
             QFont font = view->font();
             font.setPixelSize(23);
             view->setFont(font);
         }},
        {"larger document font", [&] {
             QFont font = view->document()->defaultFont();
             font.setPixelSize(31);
             view->document()->setDefaultFont(font);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        c.make();
        QCoreApplication::processEvents();
        viewer->LoadHelpFile(book + "/two.htm", false, false, {});
        Settle();
        viewer->LoadHelpFile(book + "/sub/words.htm", false, false, {});
        Settle();
        QCoreApplication::processEvents();
        ASSERT_EQ(viewer->CurrentPage(), book + "/sub/words.htm");
        const QSizeF shown = view->document()->documentLayout()->documentSize();
        EXPECT_GT(shown.height(), 900) << "the picture, from the help folder, is shown";
        EXPECT_EQ(view->LastLayout().documentSize, shown);
    }
}

// A page's verdict holds from one opening to the next, whatever the
// machine is doing: a page at the very deadline (its middle time on a
// quiet machine), opened ten times while every core is busy, gets one
// answer.
TEST_F(HelpFixture, APageNearTheDeadlineGetsOneVerdictUnderLoad)
{
    const QByteArray page = "<html><body>" + QByteArray("<p>" + Words(300) + "</p>\n").repeated(600) + "</body></html>";
    CorvaneViewer* viewer = Open("two.htm");
    ASSERT_NE(viewer, nullptr);
    // Its time, each copy a page of its own for the helper.
    std::vector<qint64> quiet;
    for (int i = 0; i < 7; ++i) {
        const QString copy = book + QStringLiteral("/near%1.htm").arg(i);
        WriteFile(copy, page);
        viewer->LoadHelpFile(copy, false, false, {});
        Settle();
        ASSERT_EQ(viewer->CurrentPage(), copy);
        quiet.push_back(viewer->HelpView()->LastLayout().ms);
    }
    std::sort(quiet.begin(), quiet.end());
    const qint64 deadline = quiet[quiet.size() / 2];
    ASSERT_GT(deadline, 0);
    help::SetLayoutBounds({int(deadline), kRoomyBounds.clockMs, help::kLayoutMemory});
    WriteFile(book + "/near.htm", page);
    QStringList verdicts;
    {
        const BusyCores busy;
        for (int i = 0; i < 10; ++i) {
            viewer->LoadHelpFile(book + "/two.htm", false, false, {});
            Settle();
            testsupport::Prompts().Clear();
            viewer->LoadHelpFile(book + "/near.htm", false, false, {});
            Settle();
            verdicts << (viewer->CurrentPage() == book + "/near.htm"
                             ? QStringLiteral("shown")
                             : "refused (" + viewer->HelpView()->LastLayout().why + ")");
        }
    }
    std::printf("deadline %lld ms: %s\n", static_cast<long long>(deadline), qPrintable(verdicts.join(' ')));
    verdicts.removeDuplicates();
    EXPECT_EQ(verdicts.size(), 1) << qPrintable(verdicts.join(' '));
}

// The style sheets a page loads count toward its bytes, each file once
// whatever it is called: a sheet read under a second name costs nothing
// more, while a second sheet that does not fit in what the page has left
// is refused (its rules are not applied) in the helper and the window
// alike.
TEST_F(HelpFixture, AStyleSheetCountsTowardThePagesBytesOnceWhateverItsName)
{
    // Two fifths of the budget, and seven tenths: one fits twice, not both.
    const auto rules = [](qint64 bytes) { return QByteArray("p { margin: 0 }\n").repeated(int(bytes / 16)); };
    const QByteArray bold = rules(help::kPageLimit * 2 / 5) + ".b { font-weight: bold }\n";
    const QByteArray plain = rules(help::kPageLimit * 7 / 10);
    WriteFile(book + "/plain.css", plain);
    WriteFile(book + "/bold.css", bold);
    const auto page = [](const QByteArray& first, const QByteArray& second) {
        return "<html><head><link rel=\"stylesheet\" type=\"text/css\" href=\"" + first
               + "\"><link rel=\"stylesheet\" type=\"text/css\" href=\"" + second
               + "\"></head><body><p><span class=\"b\">Tune</span></p></body></html>";
    };
    const struct {
        const char* name;
        QByteArray html;
        bool bold;        // the second sheet's rule applied
        qint64 sheets;    // the bytes of the sheets counted
    } cases[] = {
        {"one_sheet_two_names.htm", page("bold.css", "./bold.css?again"), true, bold.size()},
        {"two_sheets_over_the_budget.htm", page("plain.css", "bold.css"), false, plain.size()},
    };
    CorvaneViewer* viewer = Open("two.htm");
    ASSERT_NE(viewer, nullptr);
    help::HelpView* view = viewer->HelpView();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(book + "/" + c.name, c.html);
        testsupport::Prompts().Clear();
        viewer->LoadHelpFile(book + "/" + c.name, false, false, {});
        Settle();
        ASSERT_EQ(viewer->CurrentPage().toStdString(), (book + "/" + c.name).toStdString());
        EXPECT_EQ(helptest::ShowsBold(view->document()), c.bold);
        EXPECT_GE(view->PageBytes(), c.sheets);
        EXPECT_LT(view->PageBytes(), c.sheets + c.html.size() * 2 + 1);
        EXPECT_LE(view->PageBytes(), help::kPageLimit);
    }
}
