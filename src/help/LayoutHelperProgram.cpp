// The page-layout helper: the program started again in its page-layout
// mode, laying out each page the window sends it under the window's
// processor-time deadline and its own memory bound.

#include "help/LayoutHelperProgram.h"

#include "help/HelpView.h"
#include "help/LayoutHeap.h"
#include "help/LayoutProtocol.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QStyle>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <new>
#include <utility>

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

namespace help {

namespace {


// Reads exactly `size` bytes of the standard input; false at its end.
bool readInput(char* into, qsizetype size)
{
    while (size > 0) {
        const ssize_t n = ::read(STDIN_FILENO, into, size_t(size));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        into += n;
        size -= n;
    }
    return true;
}

void writeLine(const QByteArray& line)
{
    const QByteArray out = line + '\n';
    const char* at = out.constData();
    qsizetype left = out.size();
    while (left > 0) {
        const ssize_t n = ::write(STDOUT_FILENO, at, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        at += n;
        left -= n;
    }
}

// Set when a test has the helper stop as its layout's bound ends it.
volatile std::sig_atomic_t g_stopAtTheBound = 0;

void overTime(int)
{
    if (g_stopAtTheBound)
        ::raise(SIGSTOP);
    ::_exit(kHelperOverTime);
}

// Memory refused to the layout (the helper's own address-space limit)
// ends the helper with its own exit code: the page's cost, told apart from
// a crash or a kill.
[[noreturn]] void outOfMemory()
{
    ::_exit(kHelperOutOfMemory);
}

[[noreturn]] void terminated()
{
    if (const std::exception_ptr thrown = std::current_exception()) {
        try {
            std::rethrow_exception(thrown);
        } catch (const std::bad_alloc&) {
            outOfMemory();
        } catch (...) {
        }
    }
    std::abort();
}

void sleepMs(int ms)
{
    if (ms <= 0)
        return;
    timespec left{ms / 1000, long(ms % 1000) * 1000000};
    while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

// Uses processor time, by the clock `ms` long.
void busyMs(int ms)
{
    if (ms <= 0)
        return;
    QElapsedTimer clock;
    clock.start();
    volatile unsigned long turns = 0;
    while (clock.elapsed() < ms)
        turns = turns + 1;
}

// The processor time this process has used, in nanoseconds.
qint64 processorTime()
{
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Uses `ms` of processor time, however long the clock takes.
void busyProcessorMs(int ms)
{
    const qint64 until = processorTime() + qint64(ms) * 1000000;
    volatile unsigned long turns = 0;
    while (processorTime() < until)
        turns = turns + 1;
}

// The next request and its deadline; false when the window has gone.
bool readRequest(QByteArray& request, int& deadlineMs, int pauseMs)
{
    unsigned char head[wire::kHeadBytes];
    if (!readInput(reinterpret_cast<char*>(head), wire::kHeadBytes))
        return false;
    // A page is coming: from now on the window watches that this helper
    // makes progress, and an end by its own bounds is the page's.
    writeLine(wire::kGot);
    sleepMs(pauseMs);
    quint32 bytes = 0;
    quint32 processorMs = 0;
    wire::ReadHead(head, bytes, processorMs);
    request.resize(qsizetype(bytes));
    deadlineMs = int(processorMs);
    return readInput(request.data(), request.size());
}

// Ends the helper once it has used `ms` of processor time from now on (0:
// never). The layout's own time, not the clock's: a loaded machine
// stretches the layout in the helper and the window alike, and the page
// admitted does not turn on what else the machine was doing.
class ProcessorDeadline {
public:
    ProcessorDeadline()
    {
        std::signal(SIGXCPU, overTime);
        sigevent event{};
        event.sigev_notify = SIGEV_SIGNAL;
        event.sigev_signo = SIGXCPU;
        m_armed = ::timer_create(CLOCK_PROCESS_CPUTIME_ID, &event, &m_timer) == 0;
    }
    ~ProcessorDeadline()
    {
        if (m_armed)
            ::timer_delete(m_timer);
    }
    ProcessorDeadline(const ProcessorDeadline&) = delete;
    ProcessorDeadline& operator=(const ProcessorDeadline&) = delete;

    void Set(int ms)
    {
        if (!m_armed)
            return;
        itimerspec when{};
        when.it_value.tv_sec = ms / 1000;
        when.it_value.tv_nsec = long(ms % 1000) * 1000000;
        ::timer_settime(m_timer, 0, &when, nullptr);
    }

private:
    timer_t m_timer{};
    bool m_armed = false;
};


// Lays `page` out whole in `view` and paints its first screen, as the
// window does when it shows it; the document's size.
QSizeF layOut(HelpView& view, const PageContent& page)
{
    view.Present(page);
    const QSizeF size = view.document()->documentLayout()->documentSize();
    QCoreApplication::sendPostedEvents();
    QImage screen(view.viewport()->size().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    view.viewport()->render(&screen);
    QCoreApplication::sendPostedEvents();
    return size;
}

// The address space this process may use from now on: what it holds,
// and `memory` for a page. A page that needs more ends the helper (its
// allocation fails), which the window takes for a refusal.
void limitMemory(qint64 memory)
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return;
    const qint64 pages = statm.readLine().split(' ').value(0).toLongLong();
    if (pages <= 0)
        return;
    const rlim_t limit = rlim_t(pages * ::sysconf(_SC_PAGESIZE) + memory);
    const rlimit bound{limit, limit};
    ::setrlimit(RLIMIT_AS, &bound);
}


// Takes the window's widget style, when it is another: the frame and the
// scroll bar it draws take their share of the view's width. False when
// this process cannot create it (the style it has stays).
bool takeStyle(const QString& style)
{
    if (style.isEmpty() || QApplication::style()->name().compare(style, Qt::CaseInsensitive) == 0)
        return true;
    if (!QApplication::setStyle(style))
        return false;
    QCoreApplication::sendPostedEvents();
    return true;
}

// The window's process has threads of its own (its event queue's, its
// readers'), and in a process that has ever had a second thread every lock
// is taken the long way: the C library's shortcuts for a lone thread end
// for good with the first thread started. The text shaper takes a lock for
// each run of text it shapes, so a helper of one thread would lay a page
// out faster than the window can. It starts one too, before any page, so
// that its figure is the window's. The thread's stack is small: with one
// of the default size (which the C library keeps, once the thread has
// ended, for the next) a page that needs more than the helper's memory
// bound was laid out all the same.
void startAThread()
{
    pthread_attr_t attributes;
    if (::pthread_attr_init(&attributes) != 0)
        return;
    ::pthread_attr_setstacksize(&attributes, 64 * 1024);
    pthread_t thread;
    if (::pthread_create(&thread, &attributes, [](void*) -> void* { return nullptr; }, nullptr) == 0)
        ::pthread_join(thread, nullptr);
    ::pthread_attr_destroy(&attributes);
}

int runHelper(int argc, char** argv, qint64 memory, const HelperPauses& pauses)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    startAThread();
    QApplication app(argc, argv);
    HelpView view;
    view.resize(460, 370);
    view.show();
    // The fonts and the text engine are loaded once, before the memory
    // limit and before any page is timed.
    layOut(view, PageContent{false, QStringLiteral("<p>The <b>amplifier</b> tunes.</p>"), {}, {}});
    limitMemory(memory);
    std::set_new_handler(outOfMemory);
    std::set_terminate(terminated);
    KeepLayoutHeap();
    sleepMs(pauses.asleepBeforeReadyMs);
    busyMs(pauses.busyBeforeReadyMs);
    writeLine(wire::kReady);
    g_stopAtTheBound = pauses.stopAtTheClock ? 1 : 0;
    ProcessorDeadline deadline;
    QByteArray request;
    int deadlineMs = 0;
    int busyInPage = pauses.busyInFirstPageMs;
    while (readRequest(request, deadlineMs, pauses.afterGotMs)) {
        PageContent page;
        ViewSetting setting;
        if (!DecodeLayoutRequest(request, page, setting)) {
            writeLine(wire::kFailed);
            continue;
        }
        // The window is told of a style not taken: the figure is then for
        // the helper's own.
        if (!TakeViewSetting(view, setting))
            writeLine(wire::kUnstyled);
        view.SetFolder(setting.folder);
        // The page before is let go off the clock (what it held is not
        // this page's cost), and the heap touched again, as the window
        // does before it lays a page out.
        layOut(view, PageContent{});
        TouchLayoutHeap();
        if (pauses.stopAtTheClock)
            ::raise(SIGSTOP);
        const qint64 started = processorTime();
        deadline.Set(deadlineMs);
        busyProcessorMs(std::exchange(busyInPage, 0));
        const QSizeF size = layOut(view, page);
        deadline.Set(0);
        writeLine(wire::LaidLine((processorTime() - started) / 1000000, size));
    }
    return 0;
}

} // namespace

bool TakeViewSetting(QTextEdit& browser, const ViewSetting& view)
{
    const bool styled = takeStyle(view.style);
    QFont font;
    if (font.fromString(view.font))
        browser.setFont(font);
    QFont documentFont;
    if (documentFont.fromString(view.documentFont))
        browser.document()->setDefaultFont(documentFont);
    if (view.size.isValid() && browser.size() != view.size)
        browser.resize(view.size);
    return styled;
}

std::optional<int> PageLayoutMode(int argc, char** argv, const HelperPauses& pauses)
{
    if (argc < 2 || std::strcmp(argv[1], kPageLayoutArgument) != 0)
        return std::nullopt;
    // The window names the memory a page may take.
    const qint64 memory = argc > 2 ? QByteArray(argv[2]).toLongLong() : 0;
    return runHelper(argc, argv, memory > 0 ? memory : kLayoutMemory, pauses);
}

} // namespace help
