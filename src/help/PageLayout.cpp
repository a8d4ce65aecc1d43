#include "help/PageLayout.h"

#include "help/HelpView.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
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
// window does when it shows it.
void layOut(HelpView& view, const PageContent& page)
{
    view.Present(page);
    view.document()->documentLayout()->documentSize();
    QCoreApplication::sendPostedEvents();
    QImage screen(view.viewport()->size().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    view.viewport()->render(&screen);
    QCoreApplication::sendPostedEvents();
}

// The memory this process may use from now on: what it holds, and
// kLayoutMemory for a page. A page that needs more ends the helper (its
// allocation fails), which the window takes for a refusal.
void limitMemory()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return;
    const qint64 pages = statm.readLine().split(' ').value(0).toLongLong();
    if (pages <= 0)
        return;
    const rlim_t limit = rlim_t(pages * ::sysconf(_SC_PAGESIZE) + kLayoutMemory);
    const rlimit bound{limit, limit};
    ::setrlimit(RLIMIT_AS, &bound);
}

int runHelper(int argc, char** argv)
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
    limitMemory();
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
        QFont font;
        if (font.fromString(setting.font))
            view.setFont(font);
        QFont documentFont;
        if (documentFont.fromString(setting.documentFont))
            view.document()->setDefaultFont(documentFont);
        view.SetFolder(setting.folder);
        if (setting.size.isValid() && view.size() != setting.size)
            view.resize(setting.size);
        // The view as the window's stands, by its scroll bar: the page
        // takes the same layouts here as there.
        layOut(view, setting.scrolled ? tall : PageContent{});
        const qint64 started = processorTime();
        deadline.Set(deadlineMs);
        layOut(view, page);
        deadline.Set(0);
        writeLine("laid " + QByteArray::number((processorTime() - started) / 1000000));
    }
    return 0;
}

} // namespace

std::optional<int> PageLayoutMode(int argc, char** argv)
{
    if (argc < 2 || std::strcmp(argv[1], kPageLayoutArgument) != 0)
        return std::nullopt;
    return runHelper(argc, argv);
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

// What the helper may take beyond the deadline to set its view up for a
// page and to answer.
constexpr int kSetUpMs = 50;

} // namespace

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
    if (m_process)
        return;
    m_ready = false;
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
    connect(process, &QProcess::finished, this, &PageLayoutHelper::lineRead);
    connect(process, &QProcess::errorOccurred, this, &PageLayoutHelper::lineRead);
    m_process->start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kPageLayoutArgument)});
}

void PageLayoutHelper::stop()
{
    if (!m_process)
        return;
    m_process->disconnect(this);
    if (m_process->state() != QProcess::NotRunning) {
        m_process->kill();
        m_process->waitForFinished(5000);
    }
    m_process.reset();
    m_ready = false;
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

LayoutVerdict PageLayoutHelper::Lay(const QByteArray& request, int deadlineMs)
{
    LayoutVerdict verdict;
    // One page at a time: a load started while another waits (by a timer,
    // never by the user, whose input waits) is refused.
    if (m_busy) {
        verdict.why = QStringLiteral("busy");
        return verdict;
    }
    verdict.why = QStringLiteral("failed");
    m_busy = true;
    Start();
    m_lines.clear();
    QPointer<PageLayoutHelper> self(this);
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    bool sent = false;
    bool done = false;
    const auto finish = [&] {
        done = true;
        loop.quit();
    };
    const auto send = [&] {
        // The request itself is handed over, not copied behind the head.
        m_process->write(fourBytes(quint32(request.size())) + fourBytes(quint32(deadlineMs)));
        m_process->write(request);
        sent = true;
        // The helper ends itself once its layout has used the deadline's
        // processor time; one the machine starves of it is stopped by the
        // clock, after kClockDeadlines of them (and its setting the view
        // up as the window's stands).
        deadline.start(deadlineMs * kClockDeadlines + kSetUpMs);
    };
    const auto check = [&] {
        if (!m_process || m_process->state() == QProcess::NotRunning) {
            if (sent)
                verdict.why = QStringLiteral("slow");
            finish();
            return;
        }
        if (!sent && m_ready)
            send();
        for (const QByteArray& line : std::as_const(m_lines)) {
            if (line.startsWith("laid ")) {
                verdict.ms = line.mid(5).toLongLong();
                verdict.laid = verdict.ms <= deadlineMs;
                verdict.why = verdict.laid ? QString() : QStringLiteral("slow");
            }
            finish();
        }
        m_lines.clear();
    };
    connect(this, &PageLayoutHelper::lineRead, &loop, check);
    connect(&deadline, &QTimer::timeout, &loop, [&] {
        verdict.why = sent ? QStringLiteral("slow") : QStringLiteral("failed");
        finish();
    });
    if (!sent && m_ready)
        send();
    if (!sent)
        deadline.start(kHelperStartMs);
    check();
    if (!done)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (!self)
        return verdict;
    m_busy = false;
    if (!verdict.laid) {
        // Whatever it is doing, it stops now; the next page gets a fresh
        // helper, started at once.
        stop();
        Start();
    }
    return verdict;
}

} // namespace help
