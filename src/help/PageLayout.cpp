// The help window's side of its page-layout helper: the one helper process
// of a page view, the pages' verdicts kept for the program, and the
// helpers ended and not yet reaped.

#include "help/PageLayout.h"

#include "platform/Clock.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDataStream>
#include <QEventLoop>
#include <QFile>
#include <QHash>
#include <QPointer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <utility>

#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>

namespace help {

namespace {

// A page's own verdict, kept: for the run of the program, or, a refusal
// for time, for the hold from when it was made by the program's clock
// (invalid: for the run).
struct KeptVerdict {
    LayoutVerdict verdict;
    QDateTime heldSince;
};

// What every help window of the program shares: the bounds in force, the
// program helpers are started from (empty: the running program's own
// image), the pages' own verdicts, and the hook told of a helper's fault.
struct Shared {
    LayoutBounds bounds;
    QString program;
    QHash<QByteArray, KeptVerdict> verdicts;
    HelperFaultHook faultHook;
};

Shared& shared()
{
    static Shared state;
    return state;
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

// Keeps `verdict`, the page's own, under `key`; a refusal for time is told
// from when on the page is measured again.
void keepVerdict(const QByteArray& key, LayoutVerdict& verdict)
{
    KeptVerdict kept{verdict, {}};
    if (verdict.why == Refusal::Slow) {
        kept.heldSince = platform::CurrentClock().NowUtc();
        verdict.measuredAgainFrom = kept.heldSince.addMSecs(kRefusalHoldMs);
    }
    shared().verdicts.insert(key, kept);
}

// The verdict kept under `key`, marked as kept; none when there is none, or
// when it was a refusal for time whose hold has passed (it is forgotten
// then, and the page measured again). A clock set back to before the
// refusal ends its hold too: the page costs one more measure, where a hold
// that waited for the clock to come back could last for hours.
std::optional<LayoutVerdict> keptVerdict(const QByteArray& key)
{
    const auto known = shared().verdicts.constFind(key);
    if (known == shared().verdicts.constEnd())
        return std::nullopt;
    LayoutVerdict verdict = known->verdict;
    if (known->heldSince.isValid()) {
        const QDateTime now = platform::CurrentClock().NowUtc();
        const QDateTime until = known->heldSince.addMSecs(kRefusalHoldMs);
        if (now < known->heldSince || now >= until) {
            shared().verdicts.erase(known);
            return std::nullopt;
        }
        verdict.measuredAgainFrom = until;
    }
    verdict.kept = true;
    return verdict;
}

} // namespace

void SetLayoutHelperProgram(const QString& program)
{
    shared().program = program;
}

HelperFaultHook SetHelperFaultHook(HelperFaultHook hook)
{
    return std::exchange(shared().faultHook, std::move(hook));
}

void ForgetLayoutVerdicts()
{
    shared().verdicts.clear();
}

LayoutBounds CurrentLayoutBounds()
{
    return shared().bounds;
}

void SetLayoutBounds(const LayoutBounds& limits)
{
    shared().bounds = limits;
}

namespace {

// A page is given to at most this many helpers ended from outside while
// they had it: replaced once, it is tried once more.
constexpr int kTries = 2;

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

} // namespace

// A helper's process. Qt's own object, gone while its child runs, kills
// the child and waits for its end up to 30 s; one the program's end gives
// up on is let go instead.
class HelperProcess : public QProcess {
public:
    using QProcess::QProcess;
    // Forgets the child, ended or not: the object then goes without
    // waiting, and the system reaps the child once this process has ended.
    void LetGo() { setProcessState(QProcess::NotRunning); }
};

namespace {

// Helpers killed and not yet ended: their end is never waited for on the
// window's thread (a process with much memory to give back, on a busy
// machine, may take a while to end). Each is let go once it has ended,
// whether the page view that had it lives on or not. The application's end
// waits a second at the most for those still ending: a killed process that
// a stopped tracer holds is not reaped until the tracer goes on.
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

    void Take(HelperProcess* process)
    {
        process->setParent(this);
        connect(process, &QProcess::stateChanged, process, [process](QProcess::ProcessState state) {
            if (state == QProcess::NotRunning)
                process->deleteLater();
        });
    }

    ~EndedHelpers() override
    {
        // Qt's wait for a child's end takes no bound once the child has
        // ended: it would wait for the tracer. So the system is asked,
        // without waiting, whether the child may be reaped, or was already
        // (from its SIGCHLD handler, as Qt 6.8 does).
        const QDeadlineTimer deadline(1000);
        for (QProcess* process : findChildren<QProcess*>(Qt::FindDirectChildrenOnly)) {
            process->disconnect(process);
            const auto reapable = [pid = id_t(process->processId())] {
                siginfo_t info{};
                if (pid <= 0)
                    return false;
                if (::waitid(P_PID, pid, &info, WEXITED | WNOHANG | WNOWAIT) == 0)
                    return info.si_pid != 0;
                return errno == ECHILD;
            };
            while (process->state() != QProcess::NotRunning && !reapable() && !deadline.hasExpired())
                QThread::msleep(10);
            if (process->state() != QProcess::NotRunning && !reapable())
                static_cast<HelperProcess*>(process)->LetGo();
            process->waitForFinished();
        }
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
    return m_state == State::Laying && m_sent && m_wanted && m_sent->id == m_wanted->id;
}

void PageLayoutHelper::Start()
{
    if (m_process && m_process->state() != QProcess::NotRunning)
        return;
    stop(true);
    m_pending.clear();
    m_process = std::make_unique<HelperProcess>();
    QProcess* process = m_process.get();
    process->setProcessEnvironment(wire::HelperEnvironment(QProcessEnvironment::systemEnvironment()));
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
    m_state = State::Starting;
    // The running program's own image, whatever has become of its file
    // since it started: the helper is this very build, and it starts even
    // when the file was removed or replaced by an upgrade.
    process->start(shared().program.isEmpty() ? QStringLiteral("/proc/self/exe") : shared().program,
                   wire::HelperArguments(shared().bounds.memory));
}

void PageLayoutHelper::stop(bool later)
{
    m_state = State::None;
    if (!m_process)
        return;
    HelperProcess* process = m_process.release();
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
    const LayoutBounds limits = shared().bounds;
    const quint64 id = ++m_serial;
    m_latest = id;
    const QByteArray key = verdictKey(page, view, limits);
    if (const std::optional<LayoutVerdict> known = keptVerdict(key)) {
        m_wanted.reset();
        answer(id, *known);
    } else {
        m_wanted = Job{id, key, EncodeLayoutRequest(page, view), limits};
    }
    pump();
    // This process lays the page out next, on the kept heap: kept from the
    // first page asked for on (a user who never opens the help never pays
    // for it, and a helper process, whose view asks for none, keeps its
    // own within its memory bound), and touched again while the helper
    // has the page.
    KeepLayoutHeap();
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

bool PageLayoutHelper::sentIsWanted() const
{
    return m_wanted && (!m_sent || m_sent->id == m_wanted->id);
}

void PageLayoutHelper::refuseWanted(const LayoutVerdict& verdict)
{
    if (!m_wanted)
        return;
    const quint64 id = m_wanted->id;
    m_wanted.reset();
    answer(id, verdict);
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
    if (m_state != State::Ready)
        return;
    m_process->write(wire::Head(quint32(m_wanted->request.size()), quint32(m_wanted->processorMs())));
    m_process->write(m_wanted->request);
    m_sent = m_wanted;
    m_state = State::Sent;
    m_moved.start();
}

void PageLayoutHelper::readLines()
{
    if (!m_process)
        return;
    m_pending += m_process->readAllStandardOutput();
    for (qsizetype end; (end = m_pending.indexOf('\n')) >= 0;) {
        const wire::Line line = wire::ReadLine(m_pending.left(end));
        m_pending.remove(0, end + 1);
        if (line.kind == wire::Line::Kind::Ready) {
            m_state = State::Ready;
            continue;
        }
        if (!m_sent)
            continue;
        LayoutVerdict verdict;
        switch (line.kind) {
        case wire::Line::Kind::Ready:
            break;
        case wire::Line::Kind::Got:
            m_state = State::Laying;
            continue;
        case wire::Line::Kind::Unstyled:
            m_sent->unstyled = true;
            continue;
        case wire::Line::Kind::Laid:
            if (measureAgain(line.ms))
                continue;
            verdict.ms = line.ms;
            verdict.documentSize = line.size;
            verdict.laid = verdict.ms <= m_sent->bounds.processorMs;
            verdict.why = verdict.laid ? Refusal::None : Refusal::Slow;
            break;
        case wire::Line::Kind::Failed:
        case wire::Line::Kind::Unknown:
            verdict.why = Refusal::Failed;
            break;
        }
        // Either way the helper waits for the next page now.
        m_state = State::Ready;
        settle(verdict, verdict.why != Refusal::Failed);
    }
    pump();
}

void PageLayoutHelper::settle(const LayoutVerdict& told, bool own)
{
    const Job job = *m_sent;
    m_sent.reset();
    LayoutVerdict verdict = told;
    verdict.styleTaken = !job.unstyled;
    verdict.layouts = job.nearLayouts + 1;
    if (own)
        keepVerdict(job.key, verdict);
    if (m_wanted && m_wanted->id == job.id) {
        m_wanted.reset();
        answer(job.id, verdict);
    }
}

bool PageLayoutHelper::measureAgain(qint64 ms)
{
    const Job& job = *m_sent;
    if (ms <= job.bounds.processorMs || job.nearLayouts > 0 || ms > qint64(job.processorMs()))
        return false;
    // Over by less than the margin: no sure refusal. This helper lays it
    // out again, warm now; a page no longer asked for gets no verdict.
    const quint64 id = job.id;
    m_sent.reset();
    m_state = State::Ready;
    if (m_wanted && m_wanted->id == id)
        ++m_wanted->nearLayouts;
    return true;
}

void PageLayoutHelper::finished(int exitCode, bool crashed)
{
    const State was = m_state;
    stop(true);
    LayoutVerdict verdict;
    verdict.code = exitCode;
    switch (const wire::Ending ending = wire::EndingOf(exitCode, crashed, was == State::Laying)) {
    case wire::Ending::Fault:
        // A fault of the program: told as such (never the page's verdict,
        // nor tried again on a fresh helper to pass over it).
        verdict.why = Refusal::Fault;
        verdict.end = HelperEnd::FaultReport;
        if (shared().faultHook)
            shared().faultHook(HelperEndWords(verdict));
        if (m_sent)
            settle(verdict, false);
        else
            refuseWanted(verdict);
        break;
    case wire::Ending::OverTime:
    case wire::Ending::OutOfMemory:
        // Its own bounds ended it: the page's verdict.
        verdict.why = ending == wire::Ending::OverTime ? Refusal::Slow : Refusal::Memory;
        settle(verdict, true);
        break;
    case wire::Ending::CrashedOnPage:
    case wire::Ending::Outside: {
        // Ended from outside (a kill, the out-of-memory killer, a crash),
        // or before it had the page: not the page's. The page is tried
        // once more on a fresh helper.
        const bool ours = sentIsWanted();
        m_sent.reset();
        if (!ours)
            break;
        ++m_wanted->ended;
        if (ending == wire::Ending::CrashedOnPage)
            ++m_wanted->crashed;
        if (m_wanted->ended < kTries)
            break;
        verdict.why = m_wanted->crashed == m_wanted->ended ? Refusal::Crashed : Refusal::Ended;
        verdict.end = crashed ? HelperEnd::Signal : HelperEnd::ExitCode;
        // Every helper given it crashed on it: opened again, it would crash
        // two more. That is the page's own verdict, kept like any other.
        if (verdict.why == Refusal::Crashed)
            keepVerdict(m_wanted->key, verdict);
        refuseWanted(verdict);
        break;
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
    if (was != State::Starting)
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
        verdict.why = Refusal::Unstarted;
        verdict.end = HelperEnd::NotStarted;
        verdict.reason = reason;
        refuseWanted(verdict);
    }
    pump();
}

HelperEnd PageLayoutHelper::stallOf(char system) const
{
    const LayoutBounds& limits = m_sent ? m_sent->bounds : m_wanted->bounds;
    const bool stopped = system == 'T' || system == 't';
    const bool idle = m_moved.elapsed() >= limits.stallMs;
    switch (m_state) {
    case State::None:
        break;
    case State::Starting:
        // A helper that is starting takes as long as the machine gives it,
        // up to the start bound, as long as it moves: one that has used no
        // processor time for the stall bound and is asleep (not waiting for
        // a processor or the disk, as on a busy machine) is hung.
        if (idle && system != 'R' && system != 'D')
            return stopped ? HelperEnd::Stopped : HelperEnd::HungStarting;
        if (m_since.elapsed() >= limits.startMs)
            return stopped ? HelperEnd::Stopped : HelperEnd::NotReady;
        break;
    case State::Ready:
        if (idle && stopped)
            return HelperEnd::Stopped;
        break;
    case State::Sent:
    case State::Laying:
        if (idle)
            return stopped ? HelperEnd::Stopped : HelperEnd::Idle;
        break;
    }
    return HelperEnd::None;
}

void PageLayoutHelper::watch()
{
    if (!m_process || (!m_wanted && !m_sent)) {
        m_watch->stop();
        return;
    }
    qint64 ticks = 0;
    char system = 0;
    if (!processProgress(m_process->processId(), ticks, system))
        return;
    if (ticks != m_ticks) {
        m_ticks = ticks;
        m_moved.start();
    }
    const HelperEnd stall = stallOf(system);
    if (stall == HelperEnd::None)
        return;
    const bool ours = sentIsWanted();
    m_sent.reset();
    stop(true);
    if (ours) {
        LayoutVerdict verdict;
        verdict.why = Refusal::Stalled;
        verdict.end = stall;
        verdict.sinceStartMs = m_since.elapsed();
        refuseWanted(verdict);
    }
    // A fresh one at once, for the next page (or the one still asked for).
    Start();
    pump();
}

} // namespace help
