#include "help/PageLayout.h"

#include "help/HelpView.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QCryptographicHash>
#include <QDataStream>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QPointer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringEncoder>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>

#include <malloc.h>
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

// The exit status of a helper whose layout used up its processor time.
constexpr int kOverTime = 3;

void overTime(int)
{
    ::_exit(kOverTime);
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
bool readRequest(QByteArray& request, int& deadlineMs)
{
    unsigned char head[8];
    if (!readInput(reinterpret_cast<char*>(head), 8))
        return false;
    // A page is coming: from now on an end of this helper (its memory run
    // out on the request itself, or on its layout) is the page's.
    writeLine("got");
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
        >> view.scrolled;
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

// The heap a page's layout draws on is kept from one page to the next: a
// page's layout is a great many allocations, and memory new to the
// process is a fault at its first touch of each page (on some machines,
// virtual ones most, as costly as the layout itself). The window's
// process, which has shown pages before, seldom pays for that, nor does a
// text browser measured alone: the helper's figure is to be the layout's.
// So blocks of up to 32 MB come from the heap rather than from a mapping
// of their own made anew each time, and the heap keeps up to 64 MB free
// for the next page. (The first page of a fresh helper still meets new
// memory: the deadline leaves room for that.)
void keepHeap()
{
    constexpr int kMegabyte = 1024 * 1024;
    ::mallopt(M_MMAP_THRESHOLD, 32 * kMegabyte);
    ::mallopt(M_TRIM_THRESHOLD, 64 * kMegabyte);
}

int runHelper(int argc, char** argv, qint64 memory)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    HelpView view;
    view.resize(460, 370);
    view.show();
    // The fonts and the text engine are loaded once, before the memory
    // limit and before any page is timed.
    layOut(view, PageContent{false, QStringLiteral("<p>The <b>amplifier</b> tunes.</p>"), {}, {}});
    // A page that takes a vertical scroll bar at any size of the view.
    const PageContent tall{false, QStringLiteral("<p>.</p>").repeated(200), {}, {}};
    limitMemory(memory);
    keepHeap();
    writeLine("ready");
    ProcessorDeadline deadline;
    QByteArray request;
    int deadlineMs = 0;
    while (readRequest(request, deadlineMs)) {
        PageContent page;
        ViewSetting setting;
        if (!decodeRequest(request, page, setting)) {
            writeLine("failed");
            continue;
        }
        TakeViewSetting(view, setting);
        view.SetFolder(setting.folder);
        // The view as the window's stands, by its scroll bar: the page
        // takes the same layouts here as there.
        layOut(view, setting.scrolled ? tall : PageContent{});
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

void TakeViewSetting(QTextEdit& browser, const ViewSetting& view)
{
    QFont font;
    if (font.fromString(view.font))
        browser.setFont(font);
    QFont documentFont;
    if (documentFont.fromString(view.documentFont))
        browser.document()->setDefaultFont(documentFont);
    if (view.size.isValid() && browser.size() != view.size)
        browser.resize(view.size);
}

std::optional<int> PageLayoutMode(int argc, char** argv)
{
    if (argc < 2 || std::strcmp(argv[1], kPageLayoutArgument) != 0)
        return std::nullopt;
    // The window names the memory a page may take.
    const qint64 memory = argc > 2 ? QByteArray(argv[2]).toLongLong() : 0;
    return runHelper(argc, argv, memory > 0 ? memory : kLayoutMemory);
}

QByteArray EncodeLayoutRequest(const PageContent& page, const ViewSetting& view)
{
    QByteArray out;
    {
        QDataStream stream(&out, QIODevice::WriteOnly);
        stream.setVersion(QDataStream::Qt_6_4);
        stream << page.plain << page.base << page.term << view.size << view.font << view.documentFont << view.folder
               << view.scrolled;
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
           << limits.processorMs << limits.memory;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(fixed);
    hash.addData(QByteArrayView(reinterpret_cast<const char*>(page.text.utf16()), page.text.size() * 2));
    return hash.result();
}

} // namespace

LayoutBounds CurrentLayoutBounds()
{
    return bounds();
}

void SetLayoutBounds(const LayoutBounds& limits)
{
    bounds() = limits;
}

PageLayoutHelper::PageLayoutHelper(QObject* parent)
    : QObject(parent)
{
}

PageLayoutHelper::~PageLayoutHelper()
{
    stop();
}

qint64 PageLayoutHelper::ProcessId() const
{
    return m_process ? m_process->processId() : 0;
}

void PageLayoutHelper::Start()
{
    if (m_process && m_process->state() != QProcess::NotRunning)
        return;
    stop();
    m_pending.clear();
    m_lines.clear();
    m_process = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Each thread's malloc arena reserves address space the helper's
    // limit counts; two are plenty for one thread and Qt's few.
    environment.insert(QStringLiteral("MALLOC_ARENA_MAX"), QStringLiteral("2"));
    m_process->setProcessEnvironment(environment);
    m_process->setStandardErrorFile(QProcess::nullDevice());
    m_process->setChildProcessModifier([] {
        // The helper ends with the window's process, and a helper that
        // runs out of memory leaves no core behind.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        const rlimit none{0, 0};
        ::setrlimit(RLIMIT_CORE, &none);
    });
    QProcess* process = m_process.get();
    connect(process, &QProcess::readyReadStandardOutput, this, &PageLayoutHelper::readLines);
    connect(process, &QProcess::finished, this, &PageLayoutHelper::ended);
    connect(process, &QProcess::errorOccurred, this, &PageLayoutHelper::ended);
    // The running program's own image, whatever has become of its file
    // since it started: the helper is this very build, and it starts even
    // when the file was removed or replaced by an upgrade.
    m_process->start(QStringLiteral("/proc/self/exe"),
                     {QString::fromLatin1(kPageLayoutArgument), QString::number(bounds().memory)});
}

void PageLayoutHelper::stop()
{
    m_ready = false;
    if (!m_process)
        return;
    m_process->disconnect(this);
    if (m_process->state() != QProcess::NotRunning) {
        m_process->kill();
        m_process->waitForFinished(5000);
    }
    m_process.reset();
}

void PageLayoutHelper::readLines()
{
    if (!m_process)
        return;
    m_pending += m_process->readAllStandardOutput();
    for (qsizetype end; (end = m_pending.indexOf('\n')) >= 0;) {
        const QByteArray line = m_pending.left(end);
        m_pending.remove(0, end + 1);
        if (line == "ready")
            m_ready = true;
        else
            m_lines << line;
    }
    emit lineRead();
}

void PageLayoutHelper::ended()
{
    const bool wasReady = m_ready;
    m_ready = false;
    emit lineRead();
    // A helper that ended while idle (the out-of-memory killer, a crash,
    // a user's kill) is replaced at once, so that the next page finds one
    // ready; one that never was ready is tried again only by a page.
    if (!m_busy && wasReady)
        QTimer::singleShot(0, this, [this] {
            if (!m_busy && m_process && m_process->state() == QProcess::NotRunning)
                Start();
        });
}

LayoutVerdict PageLayoutHelper::Lay(const PageContent& page, const ViewSetting& view)
{
    LayoutVerdict verdict;
    // One page at a time: a load started while another waits (by a timer,
    // never by the user, whose input waits) is refused.
    if (m_busy) {
        verdict.why = QStringLiteral("busy");
        return verdict;
    }
    const LayoutBounds limits = bounds();
    const QByteArray key = verdictKey(page, view, limits);
    if (const auto known = m_verdicts.constFind(key); known != m_verdicts.constEnd())
        return *known;
    const QByteArray request = EncodeLayoutRequest(page, view);
    m_busy = true;
    QPointer<PageLayoutHelper> self(this);
    // One bound by the clock for all of it, the helper's start included.
    QTimer clock;
    clock.setSingleShot(true);
    clock.setTimerType(Qt::PreciseTimer);
    clock.start(limits.clockMs);
    bool clockPassed = false;
    // A helper found ended before it had the page (it died while idle, and
    // that was not yet seen) is replaced once.
    for (int attempt = 0; attempt < 2 && self; ++attempt) {
        Start();
        m_lines.clear();
        QEventLoop loop;
        bool sent = false;
        bool got = false;
        bool done = false;
        bool endedBeforeGot = false;
        verdict = LayoutVerdict{};
        verdict.why = QStringLiteral("failed");
        const auto finish = [&] {
            done = true;
            loop.quit();
        };
        const auto check = [&] {
            for (const QByteArray& line : std::as_const(m_lines)) {
                if (line == "got") {
                    got = true;
                    continue;
                }
                const QList<QByteArray> words = line.split(' ');
                if (words.value(0) == "laid") {
                    verdict.ms = words.value(1).toLongLong();
                    verdict.documentSize = QSizeF(words.value(2).toDouble(), words.value(3).toDouble());
                    verdict.laid = verdict.ms <= limits.processorMs;
                    verdict.why = verdict.laid ? QString() : QStringLiteral("slow");
                }
                finish();
            }
            m_lines.clear();
            if (done)
                return;
            if (!m_process || m_process->state() == QProcess::NotRunning) {
                // Ended while it laid the page out (its deadline or its
                // memory): the page's. Ended before: not the page's.
                if (got)
                    verdict.why = QStringLiteral("slow");
                else
                    endedBeforeGot = true;
                finish();
                return;
            }
            if (!sent && m_ready) {
                // The request itself is handed over, not copied behind the head.
                m_process->write(fourBytes(quint32(request.size())) + fourBytes(quint32(limits.processorMs)));
                m_process->write(request);
                sent = true;
            }
        };
        QMetaObject::Connection reading = connect(this, &PageLayoutHelper::lineRead, &loop, check);
        QMetaObject::Connection timing = connect(&clock, &QTimer::timeout, &loop, [&] {
            clockPassed = true;
            verdict.why = got ? QStringLiteral("clock") : QStringLiteral("failed");
            finish();
        });
        check();
        if (!done && clock.isActive())
            loop.exec(QEventLoop::ExcludeUserInputEvents);
        else if (!done)
            clockPassed = true;
        disconnect(reading);
        disconnect(timing);
        if (!self)
            return verdict;
        if (!endedBeforeGot || clockPassed)
            break;
        stop();
    }
    m_busy = false;
    if (verdict.laid || verdict.why == QLatin1String("slow"))
        m_verdicts.insert(key, verdict);
    if (!verdict.laid) {
        // Whatever it is doing, it stops now; the next page gets a fresh
        // helper, started at once.
        stop();
        Start();
    }
    return verdict;
}

} // namespace help
