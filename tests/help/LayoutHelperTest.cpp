// The page-layout helper as the help window has it: always the running
// program's own image, replaced when it is found ended or is ended from
// outside, given up when it is stopped with a page, bounded by its own
// processor time and memory, measuring the page the window would show,
// and keeping a page's verdict.

#include "HelpFixture.h"
#include "support/ProcessSignal.h"

#include <QAbstractTextDocumentLayout>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QLabel>
#include <QProcess>
#include <QSet>
#include <QStyle>
#include <QTextDocument>
#include <QThread>
#include <QTimeZone>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <cstdio>
#include <optional>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

using helptest::HelpFixture;
using helptest::kRoomyBounds;
using helptest::Settle;
using helptest::StandingClock;
using helptest::WaitFor;
using helptest::WriteFile;

namespace {

const char kStopped[] = "HTMLViewer.Error (-1102): The help's page-layout helper did not answer (it was stopped) "
                        "and was started again; open the page again: ";
const char kAsleep[] = "HTMLViewer.Error (-1102): The help's page-layout helper did not answer (it used no processor "
                       "time) and was started again; open the page again: ";
const char kEnded[] = "HTMLViewer.Error (-1102): The help's page-layout helper ended before it had laid this page "
                      "out, and so did a fresh one (it was ended by signal 9 (Killed)); open the page again: ";
const char kCrashed[] = "HTMLViewer.Error (-1102): The help's page-layout helper crashed as it laid this page out, "
                        "and so did a fresh one (it was ended by signal 6 (Aborted)); the help window cannot show "
                        "this page, though a web browser may show its file: ";
const char kCrashedBefore[] = "HTMLViewer.Error (-1102): This page was refused earlier in this run: the help's "
                              "page-layout helper crashed as it laid it out, and so did a fresh one (it was ended by "
                              "signal 6 (Aborted)); the help window cannot show this page, though a web browser may "
                              "show its file: ";
// A refusal for time made at 20:13:05 by a StandingClock, fresh and held
// from an earlier opening.
const char kTooSlow[] = "HTMLViewer.Error (-1103): The page would take too long to lay out; it will be measured "
                        "again from 20:14:05 on: ";
const char kHeldSlow[] = "HTMLViewer.Error (-1103): This page was refused a moment ago for the time its layout took, "
                         "perhaps in a busy moment; it will be measured again from 20:14:05 on: ";

// Sets an environment variable while it lives: the helpers started
// meanwhile take it.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const QByteArray& value)
        : m_name(name)
    {
        qputenv(name, value);
    }
    ~ScopedVariable() { qunsetenv(m_name); }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* m_name;
};

// The zone the local time is told in, `zone` (a POSIX TZ, which needs no
// zone files) while it lives; the one before after it.
class ScopedZone {
public:
    explicit ScopedZone(const char* zone)
        : m_was(qEnvironmentVariableIsSet("TZ")), m_before(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        ::tzset();
    }
    ~ScopedZone()
    {
        if (m_was)
            qputenv("TZ", m_before);
        else
            qunsetenv("TZ");
        ::tzset();
    }
    ScopedZone(const ScopedZone&) = delete;
    ScopedZone& operator=(const ScopedZone&) = delete;

private:
    const bool m_was;
    const QByteArray m_before;
};

// The application's widget style, put back when it goes.
class RestoredStyle {
public:
    RestoredStyle() = default;
    ~RestoredStyle() { QApplication::setStyle(m_style); }
    RestoredStyle(const RestoredStyle&) = delete;
    RestoredStyle& operator=(const RestoredStyle&) = delete;

private:
    const QString m_style = QApplication::style()->name();
};

// Words of ordinary text, `bytes` long.
QByteArray Words(qsizetype bytes)
{
    const QByteArray words = "the amplifier holds its settings and tunes its antenna ";
    return words.repeated(bytes / words.size() + 1).left(bytes);
}

// Whether this process's child `pid` has ended (`flags`: WNOHANG, or 0 to
// wait for its end), leaving it for its owner to reap. Qt 6.4 reaps the
// processes it started from the event loop; later releases as soon as they
// end, from their SIGCHLD handler: a child no longer there has ended too.
bool ChildEnded(qint64 pid, int flags)
{
    siginfo_t info{};
    if (::waitid(P_PID, id_t(pid), &info, WEXITED | WNOWAIT | flags) == 0)
        return info.si_pid == pid_t(pid);
    return errno == ECHILD;
}

// Sends `signal` to the helper `pid` (never 0 nor negative: that would be
// a whole process group); with SIGKILL, returns once it has ended.
void Signal(qint64 pid, int signal)
{
    ASSERT_GT(pid, 0) << "no helper";
    ASSERT_TRUE(testsupport::SignalProcess(pid, signal));
    if (signal == SIGKILL) {
        ASSERT_TRUE(ChildEnded(pid, 0)) << std::strerror(errno);
    }
}

// Ends `helper`'s process once it is ready and waits for the fresh one to
// start (and, when `ready`, to be ready): a helper of the environment of
// the moment. Its id.
qint64 ReplaceHelper(help::PageLayoutHelper* helper, bool ready)
{
    EXPECT_TRUE(WaitFor([&] { return helper->Ready(); }));
    const qint64 before = helper->ProcessId();
    Signal(before, SIGKILL);
    EXPECT_TRUE(WaitFor([&] {
        return helper->ProcessId() != before && helper->ProcessId() > 0 && (!ready || helper->Ready());
    }));
    return helper->ProcessId();
}

// What this process writes to its error output while it lives, and the
// processes it starts meanwhile that write to it; written on to it after.
class CapturedErrors {
public:
    CapturedErrors()
        : m_path(testsupport::TempRoot() + "/errors.txt")
    {
        std::fflush(stderr);
        m_saved = ::dup(STDERR_FILENO);
        const int file = ::open(QFile::encodeName(m_path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        EXPECT_GE(file, 0);
        EXPECT_GE(m_saved, 0);
        if (file >= 0 && m_saved >= 0)
            ::dup2(file, STDERR_FILENO);
        if (file >= 0)
            ::close(file);
    }
    ~CapturedErrors()
    {
        const QByteArray text = Text();
        if (m_saved >= 0) {
            ::dup2(m_saved, STDERR_FILENO);
            ::close(m_saved);
        }
        std::fwrite(text.constData(), 1, size_t(text.size()), stderr);
    }
    CapturedErrors(const CapturedErrors&) = delete;
    CapturedErrors& operator=(const CapturedErrors&) = delete;

    QByteArray Text() const
    {
        std::fflush(stderr);
        QFile file(m_path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private:
    QString m_path;
    int m_saved = -1;
};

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
    // A helper the changed file started would never answer.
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
        Settle();
        std::cout << page << " " << held.elapsed() << " ms" << std::endl;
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

// A helper ended from outside while it lays a page out (a kill, the
// out-of-memory killer, a crash) is no verdict on the page: the page goes
// to a fresh helper and is shown, with no alert. Signals 3 and 4 too,
// whose numbers are those of the helper's own exits for a page's time and
// memory.
TEST_F(HelpFixture, AHelperEndedFromOutsideWithAPageIsReplacedAndThePageShown)
{
    CorvaneViewer* viewer = Open("two.htm");
    ASSERT_NE(viewer, nullptr);
    help::PageLayoutHelper* helper = viewer->HelpView()->LayoutHelper();
    // Under AddressSanitizer a SEGV, sent or not, is the sanitizer's to
    // report: a fault of the program, which fails the test.
    const std::vector<int> endings = {SIGKILL, SIGTERM, SIGQUIT, SIGILL,
#if !defined(HELPTEST_ADDRESS_SANITIZER)
                                      SIGSEGV
#endif
    };
    for (const int signal : endings) {
        SCOPED_TRACE(::strsignal(signal));
        qint64 pausing = 0;
        {
            // A helper that pauses once it has the page, so that it is
            // caught laying it out; the one after it does not.
            const ScopedVariable pause("VLA_TEST_HELPER_PAGE_PAUSE_MS", "3000");
            pausing = ReplaceHelper(helper, true);
        }
        // A page of its own each time: a page shown is kept as shown.
        const QString page = book + QStringLiteral("/ended%1.htm").arg(signal);
        WriteFile(page, "<html><body><p>Tune the amplifier.</p></body></html>");
        testsupport::Prompts().Clear();
        viewer->LoadHelpFile(page, false, false, {});
        ASSERT_TRUE(WaitFor([&] { return helper->HasPage(); }));
        Signal(pausing, signal);
        Settle();
        EXPECT_TRUE(Alerts().isEmpty()) << qPrintable(Alerts().join('|'));
        EXPECT_EQ(viewer->CurrentPage(), page);
        EXPECT_TRUE(viewer->HelpView()->LastLayout().laid);
        EXPECT_NE(helper->ProcessId(), pausing);
        viewer->LoadHelpFile(book + "/two.htm", false, false, {});
        Settle();
    }
}

// Every helper ended while it has the page: the page is given to a few
// fresh helpers, not to one after another without end, and then refused
// with an alert that says what happened: ended from outside (a kill), it
// may be opened again, and asked for again it goes to a helper again and
// is shown; crashed each time by a fault of its own, opening it again
// would not help, and the alert says what may show it: that is the page's
// verdict, kept for the run (no moment's), and opened again, an hour on,
// it is refused with no helper given it, in words that say the crashes
// were at an earlier opening.
TEST_F(HelpFixture, APageWhoseHelpersAreAllEndedIsRefusedAfterAFewAndAskedAgainLater)
{
    StandingClock clock;
    CorvaneViewer* viewer = Open("two.htm");
    ASSERT_NE(viewer, nullptr);
    help::HelpView* view = viewer->HelpView();
    help::PageLayoutHelper* helper = view->LayoutHelper();
    const struct {
        int signal;
        const char* alert;
        const char* keptAlert; // opened again, when the refusal is the page's verdict
    } cases[] = {{SIGKILL, kEnded, nullptr}, {SIGABRT, kCrashed, kCrashedBefore}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::strsignal(c.signal));
        const QString page = book + QStringLiteral("/ended-by-%1.htm").arg(c.signal);
        WriteFile(page, "<html><body><p>Tune the amplifier.</p></body></html>");
        // Every helper from here on pauses once it has the page.
        const ScopedVariable pause("VLA_TEST_HELPER_PAGE_PAUSE_MS", "3000");
        ReplaceHelper(helper, true);
        testsupport::Prompts().Clear();
        viewer->LoadHelpFile(page, false, false, {});
        int ended = 0;
        while (ended < 10) {
            ASSERT_TRUE(WaitFor([&] { return helper->HasPage() || !view->LoadPending(); }));
            if (!view->LoadPending())
                break;
            const qint64 pid = helper->ProcessId();
            Signal(pid, c.signal);
            ++ended;
            ASSERT_TRUE(WaitFor([&] { return helper->ProcessId() != pid || !view->LoadPending(); }));
        }
        Settle();
        EXPECT_GE(ended, 2) << "a helper ended is replaced";
        EXPECT_LE(ended, 3) << "helpers given the page";
        EXPECT_EQ(Alerts().join('|').toStdString(), c.alert + page.toStdString());
        EXPECT_EQ(viewer->CurrentPage(), book + "/two.htm");

        ASSERT_TRUE(WaitFor([&] { return helper->Ready(); }));
        const qint64 ready = helper->ProcessId();
        clock.Advance(3600);
        testsupport::Prompts().Clear();
        viewer->LoadHelpFile(page, false, false, {});
        if (c.keptAlert) {
            Settle();
            EXPECT_TRUE(view->LastLayout().kept);
            EXPECT_EQ(Alerts().join('|').toStdString(), c.keptAlert + page.toStdString());
            EXPECT_EQ(viewer->CurrentPage(), book + "/two.htm");
            EXPECT_TRUE(helper->Ready()) << "a helper was given the page";
            EXPECT_EQ(helper->ProcessId(), ready) << "a helper was given the page";
        } else {
            // Asked for again: a helper has it, and lays it out.
            EXPECT_TRUE(WaitFor([&] { return helper->HasPage(); }))
                << "the helpers' end was kept as the page's verdict";
            Settle();
            EXPECT_TRUE(Alerts().isEmpty()) << qPrintable(Alerts().join('|'));
            EXPECT_EQ(viewer->CurrentPage(), page);
        }
        viewer->LoadHelpFile(book + "/two.htm", false, false, {});
        Settle();
    }
}

// A helper that never says it is ready: one asleep as it starts (hung:
// it uses no processor time) is given up once the stall bound has passed,
// and one that runs on (it uses processor time) once the start bound has;
// with an alert that says so. The next page goes to a fresh helper.
TEST_F(HelpFixture, AHelperThatNeverGetsReadyIsGivenUp)
{
    CorvaneViewer* viewer = Open("two.htm");
    ASSERT_NE(viewer, nullptr);
    help::PageLayoutHelper* helper = viewer->HelpView()->LayoutHelper();
    const struct {
        const char* how;
        const char* pause;
        help::LayoutBounds bounds;
        QString said; // what the alert says happened
    } cases[] = {
        {"asleep", "VLA_TEST_HELPER_START_PAUSE_MS",
         {kRoomyBounds.processorMs, 300, help::kLayoutMemory, kRoomyBounds.startMs},
         "(it used no processor time as it started)"},
        {"busy", "VLA_TEST_HELPER_BUSY_START_MS",
         {kRoomyBounds.processorMs, 300, help::kLayoutMemory, 500},
         "(it was not ready "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        help::SetLayoutBounds(c.bounds);
        qint64 hung = 0;
        {
            const ScopedVariable pause(c.pause, "600000");
            hung = ReplaceHelper(helper, false);
        }
        const QString page = book + "/unready-" + c.how + ".htm";
        WriteFile(page, "<html><body><p>Tune the amplifier.</p></body></html>");
        testsupport::Prompts().Clear();
        const QString before = viewer->CurrentPage();
        viewer->LoadHelpFile(page, false, false, {});
        Settle();
        const QStringList alerts = Alerts();
        ASSERT_EQ(alerts.size(), 1);
        EXPECT_TRUE(alerts[0].startsWith("HTMLViewer.Error (-1102): The help's page-layout helper did not answer "
                                         + c.said))
            << alerts[0].toStdString();
        EXPECT_TRUE(alerts[0].endsWith(") and was started again; open the page again: " + page))
            << alerts[0].toStdString();
        EXPECT_EQ(viewer->CurrentPage(), before);
        EXPECT_TRUE(WaitFor([&] { return !testsupport::SignalProcess(hung, 0); })) << "the hung helper is ended";
        help::SetLayoutBounds(kRoomyBounds);
        ExpectShown(viewer, page);
    }
}

// A sanitizer's report ends the helper with its own exit code: the page
// fails as a fault of its own kind (the tests' hook fails the test), never
// taken for an end from outside (tried again on a fresh helper) nor kept
// as the page's verdict; and in a build under a sanitizer, whichever
// compiler built it, the report reaches the program's error output. The
// helper here is a stand-in that ends so once it has the page.
TEST_F(HelpFixture, AHelperEndedByASanitizerReportIsAFaultOfItsOwn)
{
    std::optional<CapturedErrors> errors(std::in_place);
    CorvaneViewer* viewer = Open("two.htm");
    ASSERT_NE(viewer, nullptr);
    help::PageLayoutHelper* helper = viewer->HelpView()->LayoutHelper();
    const QString program = testsupport::TempRoot() + "/reporting-helper";
    WriteFile(program, "#!/bin/sh\necho ready\ndd bs=8 count=1 status=none of=/dev/null\necho got\n"
                       "echo 'stand-in for a sanitizer report' >&2\nexit "
                           + QByteArray::number(help::kHelperFaultReport) + "\n");
    ASSERT_TRUE(QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QStringList faults;
    // The tests' own hook and helper back, whatever happens.
    struct Restore {
        help::HelperFaultHook hook;
        ~Restore()
        {
            help::SetHelperFaultHook(std::move(hook));
            help::SetLayoutHelperProgram({});
        }
    } const restore{help::SetHelperFaultHook([&](const QString& detail) { faults << detail; })};
    help::SetLayoutHelperProgram(program);
    ReplaceHelper(helper, false);
    const QString page = book + "/fault.htm";
    WriteFile(page, "<html><body><p>Tune the amplifier.</p></body></html>");
    for (int opening = 1; opening <= 2; ++opening) {
        SCOPED_TRACE(opening);
        testsupport::Prompts().Clear();
        viewer->LoadHelpFile(page, false, false, {});
        Settle();
        EXPECT_EQ(viewer->HelpView()->LastLayout().why, help::Refusal::Fault);
        EXPECT_EQ(Alerts().size(), 1) << qPrintable(Alerts().join('|'));
        EXPECT_EQ(faults.size(), opening) << "each opening asks a helper, and each fault is told once";
        EXPECT_EQ(viewer->CurrentPage(), book + "/two.htm");
    }
    const int reports = int(errors->Text().count("stand-in for a sanitizer report"));
    errors.reset();
#if defined(HELPTEST_ADDRESS_SANITIZER)
    EXPECT_EQ(reports, 2) << "each report reaches the program's error output";
#else
    EXPECT_EQ(reports, 0) << "a helper's error output is the program's only in a sanitizer build";
#endif
    help::SetLayoutHelperProgram({});
    ASSERT_FALSE(faults.isEmpty());
    EXPECT_TRUE(faults[0].contains("sanitizer")) << faults[0].toStdString();
    ReplaceHelper(helper, true);
    ExpectShown(viewer, page);
}

// A page's verdict is the program's, not one window's: shown or refused in
// one help window, it gets the same answer in the next without its
// helper being asked (a stopped one, which would never answer); a refusal
// for time, held, says so.
TEST_F(HelpFixture, APagesVerdictHoldsInEveryHelpWindowOfTheProgram)
{
    const StandingClock clock;
    WriteFile(book + "/never.htm", "<html><body>" + QByteArray("<table><tr><td>").repeated(30) + "x</body></html>");
    WriteFile(book + "/kept.htm", "<html><body><p>Tune the amplifier.</p></body></html>");
    help::SetLayoutBounds({200, 300, help::kLayoutMemory});
    const struct {
        const char* page;
        help::Refusal why;
    } cases[] = {{"never.htm", help::Refusal::Slow}, {"kept.htm", help::Refusal::None}};
    for (const bool later : {false, true}) {
        SCOPED_TRACE(later ? "a later window" : "the first window");
        CorvaneViewer* viewer = Open("two.htm");
        ASSERT_NE(viewer, nullptr);
        help::PageLayoutHelper* helper = viewer->HelpView()->LayoutHelper();
        qint64 stopped = 0;
        if (later) {
            ASSERT_TRUE(WaitFor([&] { return helper->Ready(); }));
            stopped = helper->ProcessId();
            Signal(stopped, SIGSTOP);
        }
        for (const auto& c : cases) {
            SCOPED_TRACE(c.page);
            testsupport::Prompts().Clear();
            viewer->LoadHelpFile(book + "/" + c.page, false, false, {});
            Settle();
            const bool refused = c.why != help::Refusal::None;
            EXPECT_EQ(viewer->HelpView()->LastLayout().why, c.why);
            const QString alerts = Alerts().join('|');
            EXPECT_EQ(alerts.toStdString(),
                      refused ? (later ? kHeldSlow : kTooSlow) + (book + "/" + c.page).toStdString() : "");
            EXPECT_EQ(viewer->CurrentPage(), book + (refused ? "/two.htm" : "/" + QString(c.page)));
        }
        if (later) {
            EXPECT_EQ(helper->ProcessId(), stopped) << "the helper was asked";
        }
        delete viewer;
    }
}

// A helper stopped (it uses no processor time) while it starts, with the
// page sent to it, or laying the page out, and one asleep with the page
// (not stopped: sleeping uses no processor time either), is given up once
// the stall bound has passed: the page is refused in words that say what
// happened, and a fresh helper shows the next page.
TEST_F(HelpFixture, AHelperStoppedWithAPageIsGivenUpAndAFreshOneStarted)
{
    CorvaneViewer* viewer = Open("two.htm");
    ASSERT_NE(viewer, nullptr);
    help::PageLayoutHelper* helper = viewer->HelpView()->LayoutHelper();
    enum When { Starting, Sent, LayingOut, Asleep };
    const char* const names[] = {"while it starts", "with the page sent", "laying it out", "asleep with the page"};
    for (const When when : {Starting, Sent, LayingOut, Asleep}) {
        SCOPED_TRACE(names[when]);
        help::SetLayoutBounds({kRoomyBounds.processorMs, 300, help::kLayoutMemory});
        {
            const ScopedVariable pause("VLA_TEST_HELPER_PAGE_PAUSE_MS",
                                       when == LayingOut ? "3000" : when == Asleep ? "600000" : "0");
            ReplaceHelper(helper, when != Starting);
        }
        const qint64 stopped = helper->ProcessId();
        if (when == Starting || when == Sent)
            Signal(stopped, SIGSTOP);
        // A page of its own each time: a page shown is kept as shown.
        const QString page = book + QStringLiteral("/stopped%1.htm").arg(int(when));
        WriteFile(page, "<html><body><p>Tune the amplifier.</p></body></html>");
        testsupport::Prompts().Clear();
        viewer->LoadHelpFile(page, false, false, {});
        if (when == LayingOut) {
            ASSERT_TRUE(WaitFor([&] { return helper->HasPage(); }));
            Signal(stopped, SIGSTOP);
        }
        Settle();
        EXPECT_EQ(Alerts().join('|').toStdString(), (when == Asleep ? kAsleep : kStopped) + page.toStdString());
        EXPECT_EQ(viewer->CurrentPage(), book + "/two.htm");
        EXPECT_NE(helper->ProcessId(), stopped);
        EXPECT_TRUE(WaitFor([&] { return !testsupport::SignalProcess(stopped, 0); })) << "the stopped helper is ended";
        // Not a verdict on the page: it is shown at the next opening.
        help::SetLayoutBounds(kRoomyBounds);
        ExpectShown(viewer, page);
        viewer->LoadHelpFile(book + "/two.htm", false, false, {});
        Settle();
    }
}

// A help window closed: its helper is ended, but the window's thread does
// not wait for its end (a process with much memory to give back, on a
// busy machine, may take a while to end); the program reaps it once it
// has ended, and none is left behind, nor its process's object.
TEST_F(HelpFixture, AClosedWindowsHelperIsEndedWithoutWaitingForIt)
{
    CorvaneViewer* viewer = Open("two.htm");
    ASSERT_NE(viewer, nullptr);
    help::PageLayoutHelper* helper = viewer->HelpView()->LayoutHelper();
    ASSERT_TRUE(WaitFor([&] { return helper->Ready(); }));
    const qint64 pid = helper->ProcessId();
    delete viewer;
    EXPECT_TRUE(testsupport::SignalProcess(pid, 0)) << "its end was waited for";
    EXPECT_TRUE(WaitFor([&] { return !testsupport::SignalProcess(pid, 0); })) << "it is ended and reaped";
    EXPECT_TRUE(WaitFor([] { return qApp->findChildren<QProcess*>().isEmpty(); }))
        << "the ended helper's object outlives it";
}

// A helper the program has ended but cannot reap yet (a killed process
// that a stopped tracer holds is not the program's to reap until the
// tracer goes on) keeps the program from its end a second at the most.
// The program is this test program running the test below, which tells how
// long its end took by its own clock; this test is the tracer, and goes on
// only once the program has ended or the test has given up on it. The
// bound allows for a loaded single processor, yet not for a wait of
// several seconds.
TEST_F(HelpFixture, TheProgramEndsSoonThoughAnEndedHelperIsHeld)
{
    QProcess program;
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(QCoreApplication::applicationFilePath(),
                  {"--gtest_also_run_disabled_tests", "--gtest_filter=HelpFixture.DISABLED_EndsWithItsHelperHeld"});
    ASSERT_TRUE(program.waitForStarted());
    QByteArray output;
    while (!output.contains("helper ") && program.waitForReadyRead(120000))
        output += program.readAll();
    while (!output.mid(output.indexOf("helper ")).contains('\n') && program.waitForReadyRead(10000))
        output += program.readAll();
    const QByteArray said = output.mid(output.indexOf("helper ") + 7);
    const pid_t helper = pid_t(said.left(said.indexOf('\n')).trimmed().toLongLong());
    ASSERT_GT(helper, 0) << output.toStdString();
    if (::ptrace(PTRACE_SEIZE, helper, nullptr, nullptr) != 0) {
        const int error = errno;
        program.kill();
        program.waitForFinished();
        GTEST_SKIP() << "this system lets no process trace another: " << std::strerror(error);
    }
    program.write("go\n");
    // Only so that a program that never ends does not hold the test.
    const bool ended = program.waitForFinished(120000);
    // The tracer goes on: it collects the killed helper's end, which lets
    // it be reaped.
    siginfo_t info{};
    EXPECT_EQ(::waitid(P_PID, id_t(helper), &info, WEXITED | __WALL), 0) << std::strerror(errno);
    if (!ended) {
        program.kill();
        program.waitForFinished();
    }
    output += program.readAll();
    ASSERT_TRUE(ended) << "the program waited for the helper it could not reap";
    EXPECT_EQ(program.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
    const qsizetype at = output.lastIndexOf("program ended in ");
    ASSERT_GE(at, 0) << output.toStdString();
    bool read = false;
    const qint64 endMs = output.mid(at + 17, output.indexOf(" ms", at) - at - 17).toLongLong(&read);
    ASSERT_TRUE(read) << output.toStdString();
    EXPECT_LT(endMs, 2000) << "the program waited for the helper it could not reap";
}

namespace {

// When the program's end began, and the line that tells how long it took,
// written once the application has gone.
std::chrono::steady_clock::time_point g_endBegan;

void TellTheEnd()
{
    const auto took = std::chrono::steady_clock::now() - g_endBegan;
    std::printf("program ended in %lld ms\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
    std::fflush(stdout);
}

} // namespace

// The program whose end the test above waits for: a help window open, its
// helper ready; once the helper is traced, the window is closed (its
// helper is killed) and the program ends, and tells, as the last thing it
// does (after its application object has gone), how long its end took.
TEST_F(HelpFixture, DISABLED_EndsWithItsHelperHeld)
{
    CorvaneViewer* viewer = Open("two.htm");
    ASSERT_NE(viewer, nullptr);
    help::PageLayoutHelper* helper = viewer->HelpView()->LayoutHelper();
    ASSERT_TRUE(WaitFor([&] { return helper->Ready(); }));
    std::cout << "helper " << helper->ProcessId() << std::endl;
    std::string line;
    ASSERT_TRUE(std::getline(std::cin, line));
    delete viewer;
    ASSERT_EQ(std::atexit(TellTheEnd), 0);
    g_endBegan = std::chrono::steady_clock::now();
}

// A helper that cannot be started at all: the page is refused in words
// that give the reason, and once a helper can be started the page is shown.
TEST_F(HelpFixture, AHelperThatCannotBeStartedIsToldWithItsReason)
{
    CorvaneViewer* viewer = Open("two.htm");
    ASSERT_NE(viewer, nullptr);
    help::PageLayoutHelper* helper = viewer->HelpView()->LayoutHelper();
    ASSERT_TRUE(WaitFor([&] { return helper->Ready(); }));
    help::SetLayoutHelperProgram(testsupport::TempRoot() + "/no-such-program");
    const qint64 before = helper->ProcessId();
    Signal(before, SIGKILL);
    testsupport::Prompts().Clear();
    viewer->LoadHelpFile(book + "/home.htm", false, false, {});
    Settle();
    help::SetLayoutHelperProgram({});
    const QStringList alerts = Alerts();
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_TRUE(alerts[0].startsWith("HTMLViewer.Error (-1102): The help's page-layout helper could not be started ("))
        << alerts[0].toStdString();
    EXPECT_FALSE(alerts[0].contains("()")) << "the reason is told";
    EXPECT_TRUE(alerts[0].endsWith("; open the page again once the system can start another process: " + book
                                   + "/home.htm"))
        << alerts[0].toStdString();
    EXPECT_EQ(viewer->CurrentPage(), book + "/two.htm");
    testsupport::Prompts().Clear();
    viewer->LoadHelpFile(book + "/home.htm", false, false, {});
    Settle();
    EXPECT_TRUE(Alerts().isEmpty()) << qPrintable(Alerts().join('|'));
    EXPECT_EQ(viewer->CurrentPage(), book + "/home.htm");
}

// A layout is bounded by its own processor time: a page that never ends is
// refused once the helper has spent the deadline on it, and the verdict
// is held (opened again within the hold, it is refused at once, with no
// helper ended). And by its memory: a page whose layout needs more than
// the helper may take beyond what it holds is refused, for the run (opened
// again an hour on, likewise), and shown when it may take enough.
TEST_F(HelpFixture, AHelperIsBoundedByItsProcessorTimeAndItsMemory)
{
    StandingClock clock;
    WriteFile(book + "/never.htm", "<html><body>" + QByteArray("<table><tr><td>").repeated(30) + "x</body></html>");
    WriteFile(book + "/large.htm", "<html><body><table><tr><td>" + Words(1024 * 1024) + "</table></body></html>");
    const struct {
        const char* page;
        help::LayoutBounds bounds;
        help::Refusal why;
        int againAfterS; // when it is opened again, refused
    } cases[] = {
        {"never.htm", {200, kRoomyBounds.stallMs, help::kLayoutMemory}, help::Refusal::Slow, 59},
#if !defined(HELPTEST_ADDRESS_SANITIZER)
        // The sanitizer reserves its address space at once: no limit on it
        // holds there.
        {"large.htm", {kRoomyBounds.processorMs, kRoomyBounds.stallMs, 4 * 1024 * 1024}, help::Refusal::Memory, 3600},
#endif
        {"large.htm", kRoomyBounds, help::Refusal::None, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page + std::string(" ") + std::to_string(int(c.why)));
        const bool refused = c.why != help::Refusal::None;
        help::SetLayoutBounds(c.bounds);
        CorvaneViewer* viewer = Open("two.htm");
        ASSERT_NE(viewer, nullptr);
        testsupport::Prompts().Clear();
        viewer->LoadHelpFile(book + "/" + c.page, false, false, {});
        Settle();
        EXPECT_EQ(viewer->HelpView()->LastLayout().why, c.why);
        EXPECT_EQ(viewer->CurrentPage(), book + (refused ? "/two.htm" : "/" + QString(c.page)));
        if (refused) {
            const qint64 fresh = viewer->HelpView()->LayoutHelper()->ProcessId();
            clock.Advance(c.againAfterS);
            testsupport::Prompts().Clear();
            viewer->LoadHelpFile(book + "/" + c.page, false, false, {});
            Settle();
            EXPECT_EQ(viewer->HelpView()->LastLayout().why, c.why);
            EXPECT_EQ(Alerts().size(), 1);
            EXPECT_EQ(viewer->HelpView()->LayoutHelper()->ProcessId(), fresh) << "the kept verdict";
        }
        delete viewer;
    }
}

// One figure over the deadline is no sure refusal: a page whose first
// layout comes in over it by less than the margin (here a helper busy
// within its first page, as a cold helper or a busy moment makes it) is
// laid out again by the same helper, warm now, and shown when that layout
// is within the deadline; a page over by more (a helper slowed for that
// one layout) is refused after one. Either refusal for time (the near one
// here by a stand-in helper whose every layout takes 1.1 times the
// deadline, as a busy stretch makes it) is a fact about its moment:
// opened again within the hold, a minute by the program's clock, the page
// is refused without a helper, in words that say until when; opened once
// the minute has passed, it is measured again by a helper that lays it
// out at once, and shown. A page shown keeps its verdict. The pages'
// figures are the test's own, not the margin's: a margin made narrower or
// wider than 1.2 times the deadline fails it, as does a hold of a few
// seconds or of more than a minute.
TEST_F(HelpFixture, APageOverTheDeadlineOnceIsMeasuredAgainAndARefusalForTimeHeldAMinute)
{
    CorvaneViewer* viewer = Open("two.htm");
    ASSERT_NE(viewer, nullptr);
    help::PageLayoutHelper* helper = viewer->HelpView()->LayoutHelper();
    const int deadline = 1000;
    // The stand-in writes a line to its log for each page it is sent.
    const QString log = testsupport::TempRoot() + "/near-helper.log";
    const QString nearHelper = testsupport::TempRoot() + "/near-helper";
    WriteFile(nearHelper, "#!/bin/sh\necho ready\n"
                          "while bytes=$(dd bs=8 count=1 iflag=fullblock status=none | od -An -tu1)"
                          " && [ -n \"$bytes\" ]; do\n"
                          "  set -- $bytes\n  echo got\n"
                          "  head -c $(($1 * 16777216 + $2 * 65536 + $3 * 256 + $4)) >/dev/null\n"
                          "  echo page >>'" + log.toUtf8() + "'\n"
                          "  echo laid 1100 400 300\n  echo ready\ndone\n");
    ASSERT_TRUE(QFile::setPermissions(nearHelper, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const auto pagesSent = [&] {
        QFile file(log);
        return file.open(QIODevice::ReadOnly) ? int(file.readAll().count('\n')) : 0;
    };
    struct Restore {
        ~Restore() { help::SetLayoutHelperProgram({}); }
    } const restore;
    // Each opening, this many seconds after the one before by the
    // program's clock; the last with a helper that lays the page out at
    // once.
    const struct {
        const char* name;
        int afterS;
    } openings[] = {{"first", 0}, {"within the hold", 59}, {"once the hold has passed", 1}};
    struct Verdict {
        bool kept;
        int layouts;
        const char* alert; // none: shown
    };
    const struct {
        const char* page;
        int busyMs; // within a helper's first page; 0: the stand-in lays it out
        Verdict at[3];
    } cases[] = {
        {"near.htm", deadline * 11 / 10, {{false, 2, nullptr}, {true, 2, nullptr}, {true, 2, nullptr}}},
        {"far.htm", deadline * 17 / 10, {{false, 1, kTooSlow}, {true, 1, kHeldSlow}, {false, 1, nullptr}}},
        {"near-refused.htm", 0, {{false, 2, kTooSlow}, {true, 2, kHeldSlow}, {false, 1, nullptr}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page);
        StandingClock clock;
        help::SetLayoutBounds({deadline, kRoomyBounds.stallMs, help::kLayoutMemory});
        qint64 measuring = 0;
        if (c.busyMs > 0) {
            const ScopedVariable pause("VLA_TEST_HELPER_BUSY_FIRST_PAGE_MS", QByteArray::number(c.busyMs));
            measuring = ReplaceHelper(helper, true);
        } else {
            help::SetLayoutHelperProgram(nearHelper);
            measuring = ReplaceHelper(helper, true);
        }
        const QString page = book + "/" + c.page;
        WriteFile(page, "<html><body><p>Tune the amplifier.</p></body></html>");
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(openings[i].name);
            const Verdict& expected = c.at[i];
            const bool last = i == 2;
            clock.Advance(openings[i].afterS);
            if (last) {
                help::SetLayoutHelperProgram({});
                measuring = ReplaceHelper(helper, true);
            }
            testsupport::Prompts().Clear();
            viewer->LoadHelpFile(page, false, false, {});
            Settle();
            const help::LayoutVerdict& verdict = viewer->HelpView()->LastLayout();
            const bool shown = expected.alert == nullptr;
            EXPECT_EQ(verdict.kept, expected.kept);
            EXPECT_EQ(verdict.layouts, expected.layouts);
            EXPECT_EQ(verdict.laid, shown);
            EXPECT_EQ(Alerts().join('|').toStdString(), shown ? "" : expected.alert + page.toStdString());
            EXPECT_EQ(viewer->CurrentPage().toStdString(), (shown ? page : book + "/two.htm").toStdString());
            if (shown) {
                EXPECT_LE(verdict.ms, deadline);
                EXPECT_EQ(helper->ProcessId(), measuring) << "laid out by the helper that measured it";
            }
            if (c.busyMs == 0) {
                EXPECT_EQ(pagesSent(), 2) << "the stand-in laid the page out twice, and only at its first opening";
            }
            viewer->LoadHelpFile(book + "/two.htm", false, false, {});
            Settle();
        }
    }
}

// A refusal for time tells when the page is measured again as the user's
// clock shows it, here in a zone 5 h 30 min ahead of UTC, and never a time
// at which it is still held: a hold that ends within a second is told to
// end at the next whole second. Fresh and held, the same time.
TEST_F(HelpFixture, ARefusalForTimeTellsWhenItEndsByTheUsersClockToTheNextWholeSecond)
{
    const ScopedZone zone("XST-5:30");
    help::SetLayoutBounds({200, kRoomyBounds.stallMs, help::kLayoutMemory});
    CorvaneViewer* viewer = Open("two.htm");
    ASSERT_NE(viewer, nullptr);
    const struct {
        int ms; // into the second 23:47:37 UTC the page is refused at
        const char* measuredAgainFrom;
    } cases[] = {{153, "05:18:38"}, {999, "05:18:38"}, {0, "05:18:37"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ms);
        StandingClock clock(QDateTime(QDate(2026, 12, 15), QTime(23, 47, 37, c.ms), QTimeZone::utc()));
        const QString page = book + QString("/never-%1.htm").arg(c.ms);
        WriteFile(page, "<html><body>" + QByteArray("<table><tr><td>").repeated(30) + "x</body></html>");
        for (const int afterS : {0, 59}) {
            SCOPED_TRACE(afterS);
            clock.Advance(afterS);
            testsupport::Prompts().Clear();
            viewer->LoadHelpFile(page, false, false, {});
            Settle();
            EXPECT_EQ(viewer->HelpView()->LastLayout().kept, afterS > 0);
            const std::string refused = afterS > 0 ? "This page was refused a moment ago for the time its layout "
                                                     "took, perhaps in a busy moment"
                                                   : "The page would take too long to lay out";
            EXPECT_EQ(Alerts().join('|').toStdString(),
                      "HTMLViewer.Error (-1103): " + refused + "; it will be measured again from "
                          + c.measuredAgainFrom + " on: " + page.toStdString());
        }
    }
}

// A hold runs from the refusal by the program's clock: a clock set back to
// before it (by the user, or by a time server) ends it, and the page is
// measured again at once rather than held until the clock comes back.
TEST_F(HelpFixture, AHeldRefusalEndsWhenTheClockIsSetBackBeforeIt)
{
    StandingClock clock;
    WriteFile(book + "/never.htm", "<html><body>" + QByteArray("<table><tr><td>").repeated(30) + "x</body></html>");
    const QString page = book + "/never.htm";
    help::SetLayoutBounds({200, kRoomyBounds.stallMs, help::kLayoutMemory});
    CorvaneViewer* viewer = Open("two.htm");
    ASSERT_NE(viewer, nullptr);
    const struct {
        int afterS;
        const char* measuredAgainFrom;
    } openings[] = {{0, "20:14:05"}, {-3600, "19:14:05"}};
    for (const auto& o : openings) {
        SCOPED_TRACE(o.afterS);
        clock.Advance(o.afterS);
        testsupport::Prompts().Clear();
        viewer->LoadHelpFile(page, false, false, {});
        Settle();
        EXPECT_FALSE(viewer->HelpView()->LastLayout().kept) << "held";
        EXPECT_EQ(Alerts().join('|').toStdString(),
                  QString(kTooSlow).replace("20:14:05", o.measuredAgainFrom).toStdString() + page.toStdString());
    }
}

// The processor time the live process `pid` has used, in microseconds (-1:
// it cannot be read).
qint64 ProcessorUs(qint64 pid)
{
    clockid_t clock{};
    timespec used{};
    if (::clock_getcpuclockid(pid_t(pid), &clock) != 0 || ::clock_gettime(clock, &used) != 0)
        return -1;
    return qint64(used.tv_sec) * 1000000 + used.tv_nsec / 1000;
}

// Waits up to `ms` by the clock for this process's child `pid` to end;
// whether it did.
bool EndedWithin(qint64 pid, int ms)
{
    const QDeadlineTimer deadline(ms);
    do {
        if (ChildEnded(pid, WNOHANG))
            return true;
        QThread::msleep(2);
    } while (!deadline.hasExpired());
    return false;
}

// Whether this process's child `pid` has stopped (its stop left to be seen
// again).
bool StoppedChild(qint64 pid)
{
    siginfo_t info{};
    return ::waitid(P_PID, id_t(pid), &info, WSTOPPED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid_t(pid);
}

// Waits up to `ms` by the clock, the event loop not run, for this
// process's child `pid` to stop; whether it did.
bool StoppedChildWithin(qint64 pid, int ms)
{
    const QDeadlineTimer deadline(ms);
    while (!StoppedChild(pid)) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(2);
    }
    return true;
}

// A page's first layout is stopped at 1.2 times the deadline of 0.6 s, as
// the system counts the helper's processor time: a page that would take
// the helper many seconds (here a helper busy for 20 s of processor time
// within its first page) is refused, and its layout has used no less than
// the 0.72 s it was given and no more than a tick of the system's beyond
// it when its bound ends it (a bound of 1.3 times the deadline or more is
// over the window). The helper stops itself as the layout's clock is about
// to start and as the bound ends the layout, so that what it spends before
// (taking the page, touching its heap again: several tenths of a second in
// a build with the sanitizers) and on its own end (giving its memory back:
// up to 0.07 s in a build with the sanitizers beside other tests) is left
// out; it then ends, and the page is refused.
TEST_F(HelpFixture, AFarPageIsStoppedOnceItsLayoutHasUsed072Seconds)
{
    const StandingClock clock;
    CorvaneViewer* viewer = Open("two.htm");
    ASSERT_NE(viewer, nullptr);
    help::PageLayoutHelper* helper = viewer->HelpView()->LayoutHelper();
    // The program's own bounds.
    help::SetLayoutBounds({});
    qint64 pid = 0;
    {
        const ScopedVariable busy("VLA_TEST_HELPER_BUSY_FIRST_PAGE_MS", "20000");
        const ScopedVariable stop("VLA_TEST_HELPER_STOP_AT_THE_CLOCK", "1");
        pid = ReplaceHelper(helper, true);
    }
    const QString page = book + "/far.htm";
    WriteFile(page, "<html><body><p>Tune the amplifier.</p></body></html>");
    testsupport::Prompts().Clear();
    viewer->LoadHelpFile(page, false, false, {});
    // The window's event loop hands the page over meanwhile.
    ASSERT_TRUE(WaitFor([&] { return StoppedChild(pid); })) << "the helper did not reach the layout";
    const qint64 atTheClock = ProcessorUs(pid);
    ASSERT_GE(atTheClock, 0);
    Signal(pid, SIGCONT);
    ASSERT_TRUE(StoppedChildWithin(pid, 120000)) << "the helper's layout was not stopped";
    const qint64 atTheBound = ProcessorUs(pid);
    ASSERT_GE(atTheBound, 0);
    Signal(pid, SIGCONT);
    ASSERT_TRUE(EndedWithin(pid, 120000)) << "the helper did not end";
    Settle();
    EXPECT_EQ(Alerts().join('|').toStdString(), kTooSlow + page.toStdString());
    EXPECT_EQ(viewer->HelpView()->LastLayout().layouts, 1);
    const qint64 layoutMs = (atTheBound - atTheClock) / 1000;
    EXPECT_GE(layoutMs, 715) << "the layout was stopped before 0.72 s: " << layoutMs << " ms";
    EXPECT_LT(layoutMs, 780) << "the layout was not stopped at 0.72 s: " << layoutMs << " ms";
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
    const RestoredStyle restored;
    const QString otherStyle =
        QApplication::style()->name().compare("windows", Qt::CaseInsensitive) == 0 ? "Fusion" : "Windows";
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
        // As "-style" on the command line or a desktop's setting gives it:
        // its frame and scroll bar take another share of the width.
        {"another widget style", [&] { QApplication::setStyle(otherStyle); }},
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

// A widget style the helper cannot create (a desktop's style, which a
// helper on no desktop may be unable to load) is not passed over in
// silence: the helper lays the page out in the style it has and says so,
// and the window shows the page with a line on its status that says so,
// until a page measured in its style is shown.
TEST_F(HelpFixture, AStyleTheHelperCannotTakeIsToldOf)
{
    {
        help::PageLayoutHelper helper;
        const help::PageContent page{false, QStringLiteral("<p>Tune the amplifier.</p>"), {}, {}};
        const struct {
            const char* style;
            bool taken;
        } cases[] = {{"Fusion", true}, {"no-such-style", false}, {"Windows", true}};
        for (const auto& c : cases) {
            SCOPED_TRACE(c.style);
            const help::LayoutVerdict verdict =
                helper.Lay(page, help::ViewSetting{QSize(400, 300), {}, {}, {}, QString::fromLatin1(c.style)});
            EXPECT_TRUE(verdict.laid) << help::RefusalWords(verdict, "page").toStdString();
            EXPECT_EQ(verdict.styleTaken, c.taken);
        }
    }
    // The window's side, with a helper that says it could not take the
    // window's style.
    CorvaneViewer* viewer = Open("two.htm");
    ASSERT_NE(viewer, nullptr);
    help::PageLayoutHelper* helper = viewer->HelpView()->LayoutHelper();
    const QString program = testsupport::TempRoot() + "/unstyled-helper";
    WriteFile(program, "#!/bin/sh\necho ready\nhead -c 8 >/dev/null\necho got\necho unstyled\n"
                       "echo laid 1 400 300\nexec sleep 600\n");
    ASSERT_TRUE(QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    struct Restore {
        ~Restore() { help::SetLayoutHelperProgram({}); }
    } const restore;
    help::SetLayoutHelperProgram(program);
    ReplaceHelper(helper, true);
    ExpectShown(viewer, book + "/home.htm");
    const QString note =
        "Layout time measured without the window's style \"" + viewer->HelpView()->style()->name() + "\"";
    EXPECT_EQ(viewer->StatusLabel()->text(), note);
    help::SetLayoutHelperProgram({});
    ReplaceHelper(helper, true);
    ExpectShown(viewer, book + "/o'brien.htm");
    EXPECT_EQ(viewer->StatusLabel()->text(), QString());
}

// The faults this thread takes writing a byte to each page of `megabytes`
// of heap blocks: the memory a large page's layout draws on next.
long FaultsWritingHeap(int megabytes)
{
    const auto faults = [] {
        rusage usage{};
        ::getrusage(RUSAGE_THREAD, &usage);
        return usage.ru_minflt;
    };
    const long before = faults();
    std::vector<std::unique_ptr<char[]>> blocks;
    for (int i = 0; i < megabytes; ++i) {
        blocks.push_back(std::make_unique_for_overwrite<char[]>(1024 * 1024));
        volatile char* bytes = blocks.back().get();
        for (int at = 0; at < 1024 * 1024; at += 4096)
            bytes[at] = 1;
    }
    return faults() - before;
}

// A library may fork behind the program's back (the desktop bus's client
// does, to start its launcher, where no session bus is found), and every
// page of the heap is then shared until its next write, a fault each. The
// page asked for next is laid out on a heap the window may write to at
// once, as the helper's is: else a large page's first showing pays a fault
// for every page of the heap the helper never paid.
TEST_F(HelpFixture, APageAfterAForkIsLaidOutOnAHeapTheWindowMayWrite)
{
#if defined(HELPTEST_ADDRESS_SANITIZER)
    GTEST_SKIP() << "the sanitizer's allocator keeps no heap of the program's";
#endif
    WriteFile(book + "/words.htm", "<html><body><p>" + Words(4000) + "</p></body></html>");
    CorvaneViewer* viewer = Open("two.htm");
    ASSERT_NE(viewer, nullptr);
    viewer->show();
    Settle();
    // The first time the helper is asked; the second, the page's verdict
    // is the one kept and the page is laid out at once.
    for (const char* opening : {"asked of the helper", "its verdict kept"}) {
        SCOPED_TRACE(opening);
        viewer->LoadHelpFile(book + "/two.htm", false, false, {});
        Settle();
        const pid_t child = ::fork();
        if (child == 0)
            ::_exit(0);
        ASSERT_GT(child, 0);
        ASSERT_EQ(::waitpid(child, nullptr, 0), child);
        viewer->LoadHelpFile(book + "/words.htm", false, false, {});
        Settle();
        ASSERT_EQ(viewer->CurrentPage(), book + "/words.htm");
        // 8,192 pages in all; a few may be new to the heap.
        EXPECT_LT(FaultsWritingHeap(32), 1024);
    }
}

// A page is laid out at one width, the one the helper laid it out at,
// whether the page before it was long or short: a scroll bar that came or
// went with the page's length would narrow or widen the view just after
// the layout and have the whole page laid out again.
TEST_F(HelpFixture, APageIsLaidOutOnceAtOneWidthWhateverThePageBefore)
{
    WriteFile(book + "/long.htm",
              "<html><body>" + QByteArray("<p>" + Words(200) + "</p>\n").repeated(40) + "</body></html>");
    CorvaneViewer* viewer = Open("two.htm");
    ASSERT_NE(viewer, nullptr);
    viewer->show();
    help::HelpView* view = viewer->HelpView();
    const struct {
        const char* before;
        const char* page;
    } cases[] = {{"two.htm", "long.htm"}, {"long.htm", "two.htm"}, {"long.htm", "long.htm"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.before) + " then " + c.page);
        viewer->LoadHelpFile(book + "/" + c.before, false, false, {});
        Settle();
        QSet<qreal> widths;
        const QMetaObject::Connection sizes = QObject::connect(
            view->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged,
            [&](const QSizeF& size) {
                if (!view->document()->isEmpty())
                    widths.insert(size.width());
            });
        viewer->LoadHelpFile(book + "/" + c.page, false, false, {});
        Settle();
        QCoreApplication::processEvents();
        QObject::disconnect(sizes);
        ASSERT_EQ(viewer->CurrentPage(), book + "/" + c.page);
        EXPECT_LE(widths.size(), 1) << "laid out at " << widths.size() << " widths";
        EXPECT_EQ(view->LastLayout().documentSize, view->document()->documentLayout()->documentSize());
    }
}

// A page's verdict holds from one opening to the next, whatever the
// machine is doing: a page at the very deadline (its middle time on a
// quiet machine), opened ten times while every core is busy (within a
// refusal's hold, by the program's clock), gets one answer.
TEST_F(HelpFixture, APageNearTheDeadlineGetsOneVerdictUnderLoad)
{
    const StandingClock clock;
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
    help::SetLayoutBounds({int(deadline), kRoomyBounds.stallMs, help::kLayoutMemory});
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
            // One answer, however it is told: a refusal for time held from
            // an earlier opening says so.
            const help::LayoutVerdict& verdict = viewer->HelpView()->LastLayout();
            verdicts << (viewer->CurrentPage() == book + "/near.htm" ? QStringLiteral("shown")
                         : verdict.why == help::Refusal::Slow
                             ? QStringLiteral("refused for its time")
                             : "refused: " + help::RefusalWords(verdict, "near.htm"));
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
