#include "help/PageLayout.h"

#include "help/HelpView.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QDataStream>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QPointer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <cstring>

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

// The next request; false when the window has gone.
bool readRequest(QByteArray& request)
{
    unsigned char length[4];
    if (!readInput(reinterpret_cast<char*>(length), 4))
        return false;
    const quint32 size = quint32(length[0]) << 24 | quint32(length[1]) << 16 | quint32(length[2]) << 8 | length[3];
    request.resize(qsizetype(size));
    return readInput(request.data(), request.size());
}

bool decodeRequest(const QByteArray& request, PageContent& page, ViewSetting& view)
{
    QDataStream in(request);
    in.setVersion(QDataStream::Qt_6_4);
    in >> page.plain >> page.text >> page.base >> page.term >> view.size >> view.font >> view.documentFont >> view.folder
        >> view.scrolled;
    return in.status() == QDataStream::Ok;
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
    QByteArray request;
    while (readRequest(request)) {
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
        QElapsedTimer clock;
        clock.start();
        layOut(view, page);
        writeLine("laid " + QByteArray::number(clock.elapsed()));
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
    QDataStream stream(&out, QIODevice::WriteOnly);
    stream.setVersion(QDataStream::Qt_6_4);
    stream << page.plain << page.text << page.base << page.term << view.size << view.font << view.documentFont
           << view.folder << view.scrolled;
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
    verdict.why = QStringLiteral("failed");
    // One page at a time: a load started while another waits (by a timer,
    // never by the user, whose input waits) is refused.
    if (m_busy)
        return verdict;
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
        QByteArray framed(4, '\0');
        const auto size = quint32(request.size());
        for (int i = 0; i < 4; ++i)
            framed[i] = char((size >> (24 - 8 * i)) & 0xFF);
        m_process->write(framed + request);
        sent = true;
        // The helper times the layout itself; the clock here also covers
        // its setting the view up as the window's stands.
        deadline.start(deadlineMs + kSetUpMs);
    };
    const auto check = [&] {
        if (!m_process || m_process->state() == QProcess::NotRunning) {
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
