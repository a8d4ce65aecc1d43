#include "help/PageLayout.h"

#include "help/HelpView.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QCryptographicHash>
#include <QDataStream>
#include <QEventLoop>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QPointer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringEncoder>
#include <QStyle>
#include <QTimer>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>
#include <cerrno>
#include <cstdlib>
#include <exception>
#include <new>
#include <csignal>
#include <cstring>
#include <ctime>

#include <malloc.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace help {

namespace {

// --- the helper's side ---------------------------------------------------------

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

void overTime(int)
{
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

// A number as four bytes, high byte first, and back.
QByteArray fourBytes(quint32 value)
{
    QByteArray out(4, '\0');
    for (int i = 0; i < 4; ++i)
        out[i] = char((value >> (24 - 8 * i)) & 0xFF);
    return out;
}

quint32 fromFourBytes(const unsigned char* bytes)
{
    return quint32(bytes[0]) << 24 | quint32(bytes[1]) << 16 | quint32(bytes[2]) << 8 | bytes[3];
}

// The next request and its deadline; false when the window has gone.
bool readRequest(QByteArray& request, int& deadlineMs, int pauseMs)
{
    unsigned char head[8];
    if (!readInput(reinterpret_cast<char*>(head), 8))
        return false;
    // A page is coming: from now on the window watches that this helper
    // makes progress, and an end by its own bounds is the page's.
    writeLine("got");
    sleepMs(pauseMs);
    request.resize(qsizetype(fromFourBytes(head)));
    deadlineMs = int(fromFourBytes(head + 4));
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

bool decodeRequest(const QByteArray& request, PageContent& page, ViewSetting& view)
{
    QDataStream in(request);
    in.setVersion(QDataStream::Qt_6_4);
    in >> page.plain >> page.base >> page.term >> view.size >> view.font >> view.documentFont >> view.folder
        >> view.style;
    if (in.status() != QDataStream::Ok)
        return false;
    // The rest is the page's text in UTF-8.
    const qint64 at = in.device()->pos();
    page.text = QString::fromUtf8(request.constData() + at, request.size() - at);
    return true;
}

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

} // namespace

// The heap a page's layout draws on is kept from one page to the next: a
// page's layout is a great many allocations, and memory new to the
// process is a fault at its first touch of each page (on some machines,
// virtual ones most, as costly as the layout itself). So blocks of up to
// 32 MB come from the heap rather than from a mapping of their own made
// anew each time, and the heap keeps up to 64 MB free for the next page.
// The heap is grown and touched once before the first page. The helper
// does it before it says it is ready (its start is no page's cost) and the
// window's process at its start: the helper's figure is what the window
// pays only when both lay pages out from the same heap, its first large
// page included (a process left to the allocator's defaults pays for
// fresh mappings at every large page until its thresholds have grown).
//
// And both touch it again before each page: the window's own work between
// pages (the page's text and the book it reads) leaves less of it free and
// in one piece than the helper's does, and a fork in the window's process
// (libraries fork behind the program's back: the desktop bus's client
// starts its launcher that way when no session bus is found) leaves every
// page of it shared with the child until written, a fault each at its next
// write however soon the child is gone. The window does it a few
// megabytes at a turn of its event loop while the helper has the page, and
// the rest before it lays the page out.
namespace {

constexpr int kKeptMegabytes = 32;
constexpr int kMegabyte = 1024 * 1024;

// The megabytes every touch under way holds.
int& heldMegabytes()
{
    static int held = 0;
    return held;
}

// A megabyte of heap with every page of it written to: the process's own
// and mapped. Null when the memory bound allows no more.
void* touchedBlock()
{
    void* block = std::malloc(kMegabyte);
    if (!block)
        return nullptr;
    const long pageSize = std::max(4096L, ::sysconf(_SC_PAGESIZE));
#ifdef MADV_POPULATE_WRITE
    // Asked of the kernel first, a range at a time: far cheaper than a
    // fault a page where the memory is new or shared after a fork. The
    // writes then find each page mapped and writable; older kernels
    // refuse the advice and the writes do it all.
    const auto first = (reinterpret_cast<std::uintptr_t>(block) + pageSize - 1) / pageSize * pageSize;
    const auto end = (reinterpret_cast<std::uintptr_t>(block) + kMegabyte) / pageSize * pageSize;
    if (end > first)
        ::madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE);
#endif
    // Through a volatile pointer: a store the compiler may not drop.
    volatile char* bytes = static_cast<char*>(block);
    for (long at = 0; at < kMegabyte; at += pageSize)
        bytes[at] = 0;
    return block;
}

} // namespace

void LayoutHeapTouch::FreeBlock::operator()(void* block) const
{
    std::free(block);
    --heldMegabytes();
}

LayoutHeapTouch::~LayoutHeapTouch()
{
    release();
}

void LayoutHeapTouch::release()
{
    // The last touched first: the heap gets them back as it gave them.
    while (!m_blocks.empty())
        m_blocks.pop_back();
    m_underWay = false;
}

void LayoutHeapTouch::Start()
{
    release();
    m_underWay = true;
}

bool LayoutHeapTouch::Go(int megabytes)
{
    if (!m_underWay)
        return true;
    // A tighter memory bound than the whole: the page gets what there is.
    bool bounded = false;
    for (int i = 0; i < megabytes && int(m_blocks.size()) < kKeptMegabytes; ++i) {
        void* block = touchedBlock();
        if (!block) {
            bounded = true;
            break;
        }
        m_blocks.emplace_back(block);
        ++heldMegabytes();
    }
    if (!bounded && int(m_blocks.size()) < kKeptMegabytes)
        return false;
    release();
    return true;
}

void TouchLayoutHeap()
{
    LayoutHeapTouch touch;
    touch.Start();
    touch.Go();
}

int HeldLayoutHeapMegabytes()
{
    return heldMegabytes();
}

void KeepLayoutHeap()
{
    static bool kept = false;
    if (kept)
        return;
    kept = true;
    ::mallopt(M_MMAP_THRESHOLD, kKeptMegabytes * kMegabyte);
    ::mallopt(M_TRIM_THRESHOLD, 2 * kKeptMegabytes * kMegabyte);
    TouchLayoutHeap();
}

namespace {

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
    writeLine("ready");
    ProcessorDeadline deadline;
    QByteArray request;
    int deadlineMs = 0;
    while (readRequest(request, deadlineMs, pauses.afterGotMs)) {
        PageContent page;
        ViewSetting setting;
        if (!decodeRequest(request, page, setting)) {
            writeLine("failed");
            continue;
        }
        // The window is told of a style not taken: the figure is then for
        // the helper's own.
        if (!TakeViewSetting(view, setting))
            writeLine("unstyled");
        view.SetFolder(setting.folder);
        // The page before is let go off the clock (what it held is not
        // this page's cost), and the heap touched again, as the window
        // does before it lays a page out.
        layOut(view, PageContent{});
        TouchLayoutHeap();
        const qint64 started = processorTime();
        deadline.Set(deadlineMs);
        const QSizeF size = layOut(view, page);
        deadline.Set(0);
        writeLine("laid " + QByteArray::number((processorTime() - started) / 1000000) + ' '
                  + QByteArray::number(size.width()) + ' ' + QByteArray::number(size.height()));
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
    if (argc < 2 || std::strcmp(argv[1], kPageLayoutArgument) != 0) {
        KeepLayoutHeap();
        return std::nullopt;
    }
    // The window names the memory a page may take.
    const qint64 memory = argc > 2 ? QByteArray(argv[2]).toLongLong() : 0;
    return runHelper(argc, argv, memory > 0 ? memory : kLayoutMemory, pauses);
}

QByteArray EncodeLayoutRequest(const PageContent& page, const ViewSetting& view)
{
    QByteArray out;
    {
        QDataStream stream(&out, QIODevice::WriteOnly);
        stream.setVersion(QDataStream::Qt_6_4);
        stream << page.plain << page.base << page.term << view.size << view.font << view.documentFont << view.folder
               << view.style;
    }
    // The text last, as UTF-8 written once straight into the request: a
    // stream would write it as UTF-16 (twice the bytes of most pages),
    // byte-swapped through a copy and grown a copy at a time, all on the
    // window's own processor time before the helper has the page.
    QStringEncoder utf8(QStringEncoder::Utf8);
    const qsizetype head = out.size();
    out.resize(head + utf8.requiredSpace(page.text.size()));
    const char* end = utf8.appendToBuffer(out.data() + head, page.text);
    out.truncate(end - out.constData());
    return out;
}

// --- the window's side -----------------------------------------------------------

namespace {

LayoutBounds& bounds()
{
    static LayoutBounds current;
    return current;
}

// What tells one page in one view from another for its verdict: all the
// helper is given but the scroll bar of the page shown before, and the
// bounds it is laid out under.
QByteArray verdictKey(const PageContent& page, const ViewSetting& view, const LayoutBounds& limits)
{
    QByteArray fixed;
    QDataStream stream(&fixed, QIODevice::WriteOnly);
    stream << page.plain << page.base << page.term << view.size << view.font << view.documentFont << view.folder
           << view.style << limits.processorMs << limits.memory;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(fixed);
    hash.addData(QByteArrayView(reinterpret_cast<const char*>(page.text.utf16()), page.text.size() * 2));
    return hash.result();
}

// The program helpers are started from; empty: the running program's own
// image.
QString& helperProgram()
{
    static QString program;
    return program;
}

// The pages' own verdicts, for the run of the program: every help window
// asks the same store.
QHash<QByteArray, LayoutVerdict>& keptVerdicts()
{
    static QHash<QByteArray, LayoutVerdict> verdicts;
    return verdicts;
}

HelperFaultHook& faultHook()
{
    static HelperFaultHook hook;
    return hook;
}

} // namespace

void SetLayoutHelperProgram(const QString& program)
{
    helperProgram() = program;
}

HelperFaultHook SetHelperFaultHook(HelperFaultHook hook)
{
    return std::exchange(faultHook(), std::move(hook));
}

void ForgetLayoutVerdicts()
{
    keptVerdicts().clear();
}

LayoutBounds CurrentLayoutBounds()
{
    return bounds();
}

void SetLayoutBounds(const LayoutBounds& limits)
{
    bounds() = limits;
}

namespace {

// A page is given to at most this many helpers ended from outside while
// they had it: replaced once, it is tried once more.
constexpr int kTries = 2;

// What ended a helper, in words.
QString endedWords(int exitCode, bool crashed)
{
    if (crashed)
        return QStringLiteral("it was ended by signal %1 (%2)").arg(exitCode).arg(QString::fromLocal8Bit(::strsignal(exitCode)));
    return QStringLiteral("it ended with exit code %1").arg(exitCode);
}

// Whether a process ended by `signal` failed on its own (a fault the
// program itself raises), rather than being ended from outside.
bool faultSignal(int signal)
{
    for (const int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS})
        if (signal == fault)
            return true;
    return false;
}

// The processor time `pid` has used, in clock ticks, and its state (R
// running or waiting for a processor, S asleep, D waiting for the disk, T
// stopped, ...); false when they cannot be read.
bool processProgress(qint64 pid, qint64& ticks, char& state)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    // The name, in parentheses, may hold blanks: the fields after it count.
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0)
        return false;
    const QList<QByteArray> fields = line.mid(close + 2).split(' ');
    if (fields.size() < 13)
        return false;
    state = fields[0].isEmpty() ? char(0) : fields[0].front();
    ticks = fields[11].toLongLong() + fields[12].toLongLong();
    return true;
}

// Helpers killed and not yet ended: their end is never waited for on the
// window's thread (a process with much memory to give back, on a busy
// machine, may take a while to end). Each is let go once it has ended,
// whether the page view that had it lives on or not; the application's end
// waits for those still ending (they were killed: it is soon).
class EndedHelpers : public QObject {
public:
    // The application's; none without one.
    static EndedHelpers* Instance()
    {
        static QPointer<EndedHelpers> ended;
        if (!ended && QCoreApplication::instance())
            ended = new EndedHelpers(QCoreApplication::instance());
        return ended;
    }

    void Take(QProcess* process)
    {
        process->setParent(this);
        connect(process, &QProcess::stateChanged, process, [process](QProcess::ProcessState state) {
            if (state == QProcess::NotRunning)
                process->deleteLater();
        });
    }

    ~EndedHelpers() override
    {
        for (QProcess* process : findChildren<QProcess*>(Qt::FindDirectChildrenOnly))
            process->waitForFinished();
    }

private:
    using QObject::QObject;
};

} // namespace

PageLayoutHelper::PageLayoutHelper(QObject* parent)
    : QObject(parent)
    , m_watch(new QTimer(this))
    , m_toucher(new QTimer(this))
{
    connect(m_watch, &QTimer::timeout, this, &PageLayoutHelper::watch);
    // A few megabytes a turn: the window paints and answers meanwhile.
    m_toucher->setInterval(0);
    connect(m_toucher, &QTimer::timeout, this, [this] {
        if (m_touch.Go(4))
            m_toucher->stop();
    });
}

PageLayoutHelper::~PageLayoutHelper()
{
    stop(false);
}

qint64 PageLayoutHelper::ProcessId() const
{
    return m_process ? m_process->processId() : 0;
}

bool PageLayoutHelper::HasPage() const
{
    return m_got && m_sent && m_wanted && m_sent->id == m_wanted->id;
}

void PageLayoutHelper::Start()
{
    if (m_process && m_process->state() != QProcess::NotRunning)
        return;
    stop(true);
    m_pending.clear();
    m_process = std::make_unique<QProcess>();
    QProcess* process = m_process.get();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Each thread's malloc arena reserves address space the helper's
    // limit counts; two are plenty for one thread and Qt's few.
    environment.insert(QStringLiteral("MALLOC_ARENA_MAX"), QStringLiteral("2"));
    // A sanitizer's report ends the helper with a code of its own, told
    // apart from the page's bounds and from an end from outside (their
    // default, 1, is any failure's).
    for (const QString& tool : {QStringLiteral("ASAN_OPTIONS"), QStringLiteral("UBSAN_OPTIONS"),
                                QStringLiteral("LSAN_OPTIONS")}) {
        const QString before = environment.value(tool);
        environment.insert(tool, (before.isEmpty() ? QString() : before + QLatin1Char(':'))
                                     + QStringLiteral("exitcode=%1").arg(kHelperFaultReport));
    }
    process->setProcessEnvironment(environment);
#ifdef VLA_SANITIZED
    // What a sanitizer says of the helper reaches the test's output.
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
#else
    process->setStandardErrorFile(QProcess::nullDevice());
#endif
    process->setChildProcessModifier([] {
        // The helper ends with the window's process, and a helper that
        // runs out of memory leaves no core behind.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        const rlimit none{0, 0};
        ::setrlimit(RLIMIT_CORE, &none);
    });
    connect(process, &QProcess::readyReadStandardOutput, this, &PageLayoutHelper::readLines);
    connect(process, &QProcess::finished, this,
            [this](int code, QProcess::ExitStatus status) { finished(code, status == QProcess::CrashExit); });
    connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            failedToStart(process->errorString());
    });
    m_ticks = -1;
    m_moved.start();
    m_since.start();
    m_started = false;
    // The running program's own image, whatever has become of its file
    // since it started: the helper is this very build, and it starts even
    // when the file was removed or replaced by an upgrade.
    process->start(helperProgram().isEmpty() ? QStringLiteral("/proc/self/exe") : helperProgram(),
                   {QString::fromLatin1(kPageLayoutArgument), QString::number(bounds().memory)});
}

void PageLayoutHelper::stop(bool later)
{
    m_ready = false;
    m_got = false;
    if (!m_process)
        return;
    QProcess* process = m_process.release();
    process->disconnect(this);
    if (process->state() == QProcess::NotRunning) {
        // Let go once its own signal (which may be running now) has
        // returned; held by the helper until then, and gone with it if
        // that is sooner.
        if (later) {
            process->setParent(this);
            process->deleteLater();
        } else {
            delete process;
        }
        return;
    }
    process->kill();
    EndedHelpers* ended = EndedHelpers::Instance();
    if (!ended) {
        // No application to reap it later (a helper of no window).
        process->waitForFinished();
        delete process;
        return;
    }
    ended->Take(process);
}

quint64 PageLayoutHelper::Request(const PageContent& page, const ViewSetting& view)
{
    const LayoutBounds limits = bounds();
    const quint64 id = ++m_serial;
    m_latest = id;
    const QByteArray key = verdictKey(page, view, limits);
    if (const auto known = keptVerdicts().constFind(key); known != keptVerdicts().constEnd()) {
        m_wanted.reset();
        answer(id, *known);
    } else {
        m_wanted = Job{id, key, EncodeLayoutRequest(page, view), limits, 0, true};
    }
    pump();
    // This process lays the page out next, on the kept heap: touched again
    // while the helper has the page.
    m_touch.Start();
    m_toucher->start();
    return id;
}

void PageLayoutHelper::Cancel()
{
    m_wanted.reset();
    m_latest = 0;
    pump();
}

LayoutVerdict PageLayoutHelper::Lay(const PageContent& page, const ViewSetting& view)
{
    LayoutVerdict verdict;
    QEventLoop loop;
    const quint64 id = Request(page, view);
    const QMetaObject::Connection connection =
        connect(this, &PageLayoutHelper::Verdict, &loop, [&](quint64 request, const LayoutVerdict& answered) {
            if (request != id)
                return;
            verdict = answered;
            loop.quit();
        });
    loop.exec();
    disconnect(connection);
    return verdict;
}

void PageLayoutHelper::answer(quint64 id, const LayoutVerdict& verdict)
{
    QMetaObject::invokeMethod(
        this,
        [this, id, verdict] {
            if (id != m_latest)
                return;
            // The page may be laid out here as soon as it is answered.
            m_touch.Go();
            m_toucher->stop();
            emit Verdict(id, verdict);
        },
        Qt::QueuedConnection);
}

void PageLayoutHelper::pump()
{
    const bool waiting = m_wanted || m_sent;
    if (!waiting) {
        m_watch->stop();
        return;
    }
    if (!m_watch->isActive()) {
        // Often enough to give up a stopped helper near the stall bound.
        const int stall = (m_sent ? m_sent->bounds : m_wanted->bounds).stallMs;
        m_watch->start(std::clamp(stall / 4, 20, 1000));
    }
    if (!m_wanted || m_sent)
        return;
    if (!m_process || m_process->state() == QProcess::NotRunning) {
        Start();
        return;
    }
    if (!m_ready)
        return;
    m_process->write(fourBytes(quint32(m_wanted->request.size())) + fourBytes(quint32(m_wanted->bounds.processorMs)));
    m_process->write(m_wanted->request);
    m_sent = m_wanted;
    m_ready = false;
    m_got = false;
    m_unstyled = false;
    m_moved.start();
}

void PageLayoutHelper::readLines()
{
    if (!m_process)
        return;
    m_pending += m_process->readAllStandardOutput();
    for (qsizetype end; (end = m_pending.indexOf('\n')) >= 0;) {
        const QByteArray line = m_pending.left(end);
        m_pending.remove(0, end + 1);
        if (line == "ready") {
            m_ready = true;
            m_started = true;
            continue;
        }
        if (!m_sent)
            continue;
        if (line == "got") {
            m_got = true;
            continue;
        }
        if (line == "unstyled") {
            m_unstyled = true;
            continue;
        }
        // Either way the helper waits for the next page now.
        m_ready = true;
        LayoutVerdict verdict;
        const QList<QByteArray> words = line.split(' ');
        if (words.value(0) == "laid") {
            verdict.ms = words.value(1).toLongLong();
            verdict.documentSize = QSizeF(words.value(2).toDouble(), words.value(3).toDouble());
            verdict.laid = verdict.ms <= m_sent->bounds.processorMs;
            verdict.why = verdict.laid ? QString() : QStringLiteral("slow");
            settle(verdict, true);
        } else {
            verdict.why = QStringLiteral("failed");
            settle(verdict, false);
        }
    }
    pump();
}

void PageLayoutHelper::settle(const LayoutVerdict& told, bool own)
{
    const Job job = *m_sent;
    m_sent.reset();
    m_got = false;
    LayoutVerdict verdict = told;
    verdict.styleTaken = !m_unstyled;
    if (own)
        keptVerdicts().insert(job.key, verdict);
    if (m_wanted && m_wanted->id == job.id) {
        m_wanted.reset();
        answer(job.id, verdict);
    }
}

void PageLayoutHelper::finished(int exitCode, bool crashed)
{
    const bool got = m_got;
    const bool wasReady = m_started;
    stop(true);
    if (!crashed && exitCode == kHelperFaultReport) {
        // A fault of the program: told as such (never the page's verdict,
        // nor tried again on a fresh helper to pass over it).
        const QString detail = QStringLiteral("a sanitizer reported a fault in it (exit code %1)").arg(exitCode);
        if (faultHook())
            faultHook()(detail);
        LayoutVerdict verdict;
        verdict.why = QStringLiteral("fault");
        verdict.detail = detail;
        if (m_sent) {
            settle(verdict, false);
        } else if (m_wanted) {
            const quint64 id = m_wanted->id;
            m_wanted.reset();
            answer(id, verdict);
        }
    } else if (m_sent && got && !crashed && (exitCode == kHelperOverTime || exitCode == kHelperOutOfMemory)) {
        // Its own bounds ended it: the page's verdict.
        LayoutVerdict verdict;
        verdict.why = exitCode == kHelperOverTime ? QStringLiteral("slow") : QStringLiteral("memory");
        settle(verdict, true);
    } else if (m_sent || m_wanted) {
        // Ended from outside (a kill, the out-of-memory killer, a crash),
        // or before it had the page: not the page's. The page is tried
        // once more on a fresh helper.
        const bool ours = !m_sent || (m_wanted && m_sent->id == m_wanted->id);
        const bool crashedOnIt = ours && m_sent && got && crashed && faultSignal(exitCode);
        m_sent.reset();
        if (ours && m_wanted)
            m_wanted->crashedEach = m_wanted->crashedEach && crashedOnIt;
        if (ours && m_wanted && ++m_wanted->tries >= kTries) {
            LayoutVerdict verdict;
            verdict.why = m_wanted->crashedEach ? QStringLiteral("crashed") : QStringLiteral("ended");
            verdict.detail = endedWords(exitCode, crashed);
            const quint64 id = m_wanted->id;
            m_wanted.reset();
            answer(id, verdict);
        }
    }
    if (m_wanted) {
        pump();
        return;
    }
    m_watch->stop();
    // A helper that had been ready is replaced at once (the next page
    // finds a fresh one ready); one that ended as it started is tried
    // again only by a page.
    if (wasReady)
        QTimer::singleShot(0, this, [this] {
            if (!m_process)
                Start();
        });
}

void PageLayoutHelper::failedToStart(const QString& reason)
{
    stop(true);
    m_sent.reset();
    if (m_wanted) {
        LayoutVerdict verdict;
        verdict.why = QStringLiteral("unstarted");
        verdict.detail = reason;
        const quint64 id = m_wanted->id;
        m_wanted.reset();
        answer(id, verdict);
    }
    pump();
}

void PageLayoutHelper::watch()
{
    if (!m_process || (!m_wanted && !m_sent)) {
        m_watch->stop();
        return;
    }
    qint64 ticks = 0;
    char state = 0;
    if (!processProgress(m_process->processId(), ticks, state))
        return;
    const bool stopped = state == 'T' || state == 't';
    if (ticks != m_ticks) {
        m_ticks = ticks;
        m_moved.start();
    }
    // A helper that is starting takes as long as the machine gives it, up
    // to the start bound, as long as it moves: one that has used no
    // processor time for the stall bound and is asleep (not waiting for a
    // processor or the disk, as on a busy machine) is hung, and given up
    // as one that has the page and does not move, or is stopped.
    const LayoutBounds& limits = m_sent ? m_sent->bounds : m_wanted->bounds;
    const bool starting = !m_sent && !m_started;
    const bool unready = starting && m_since.elapsed() >= limits.startMs;
    const bool idle = m_moved.elapsed() >= limits.stallMs;
    const bool hung = starting && idle && state != 'R' && state != 'D';
    const bool stalled = (idle && (m_sent || stopped)) || hung;
    if (!unready && !stalled)
        return;
    const bool ours = !m_sent || (m_wanted && m_sent->id == m_wanted->id);
    m_sent.reset();
    stop(true);
    if (ours && m_wanted) {
        LayoutVerdict verdict;
        verdict.why = QStringLiteral("stalled");
        verdict.detail = stopped  ? QStringLiteral("it was stopped")
                         : hung    ? QStringLiteral("it used no processor time as it started")
                         : unready ? QStringLiteral("it was not ready %1 s after it was started")
                                         .arg(double(m_since.elapsed()) / 1000.0, 0, 'f', 1)
                                   : QStringLiteral("it used no processor time");
        const quint64 id = m_wanted->id;
        m_wanted.reset();
        answer(id, verdict);
    }
    // A fresh one at once, for the next page (or the one still asked for).
    Start();
    pump();
}

} // namespace help
