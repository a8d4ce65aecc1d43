#include "operate/PollCycle.h"

#include "link/DataIO.h"
#include "link/Globals.h"
#include "link/Identification.h"
#include "link/LinkHost.h"
#include "link/Protocol.h"
#include "operate/OperateDisplay.h"
#include "operate/OperateEnabling.h"
#include "operate/ReceiveEvents.h"
#include "operate/ReplyParser.h"
#include "platform/Events.h"

#include <QIODevice>

namespace Operate {

namespace {
void WriteBatch(DataIO& io, int number)
{
    io.Write(QString::fromLatin1(kPollBatches[std::size_t(number - 1)]));
}
} // namespace

void queryBatch1(DataIO& io) { WriteBatch(io, 1); }
void queryBatch2(DataIO& io) { WriteBatch(io, 2); }
void queryBatch3(DataIO& io) { WriteBatch(io, 3); }
void queryBatch4(DataIO& io) { WriteBatch(io, 4); }
void queryBatch5(DataIO& io) { WriteBatch(io, 5); }
void queryBatch6(DataIO& io) { WriteBatch(io, 6); }
void queryBatch7(DataIO& io) { WriteBatch(io, 7); }

PollCycle::PollCycle(DataIO* io, QObject* parent)
    : QObject(parent)
    , m_io(io)
    , m_ownTimer(std::make_unique<QTimer>())
    , m_ownThread(std::make_unique<platform::CoopThread>())
    , m_timer(m_ownTimer.get())
    , m_thread(m_ownThread.get())
{
    PrepareTimer();
    connect(m_timer, &QTimer::timeout, this, &PollCycle::OperatePollTimer_Action);
    m_thread->SetBody([this](platform::CoopThread&) { OperatePollThread_Run(); });
}

PollCycle::~PollCycle()
{
    if (m_timer)
        m_timer->stop();
    if (m_thread)
        m_thread->Kill();
}

void PollCycle::UseWindowObjects(DataIO* io, QTimer* timer, platform::CoopThread* thread)
{
    Stop();
    m_io = io;
    m_timer = timer;
    m_thread = thread;
    m_ownTimer.reset();
    m_ownThread.reset();
    PrepareTimer();
}

void PollCycle::PrepareTimer()
{
    if (!m_timer)
        return;
    m_timer->setInterval(kPeriodMs);
    m_timer->setTimerType(Qt::PreciseTimer);
}

void PollCycle::Start()
{
    m_CTS = true;
    // A link found lost stays lost until the amplifier answers: entering
    // the tab has just enabled the panel by the firmware state.
    if (m_linkLost)
        EnableControls(m_panel, m_state, false, Globals::m_Networked);
    if (m_timer)
        m_timer->start();
}

bool PollCycle::Stop()
{
    if (m_timer)
        m_timer->stop();
    QPointer<PollCycle> self(this);
    for (int pass = 0; pass < kStopPasses && m_threadRunning(); ++pass) {
        platform::DoEvents(kStopPassMs);
        if (!self)
            return true;
    }
    if (!m_threadRunning())
        return true;
    m_thread->Kill();
    return false;
}

void PollCycle::OperatePollTimer_Action()
{
    if (Globals::m_TabPanel != kOperateTab) {
        if (m_timer)
            m_timer->stop();
        return;
    }
    if (StartingUp())
        return;
    if (!Polling())
        return;

    if (!m_threadRunning() && m_CTS) {
        // Until a display reply has come (at start, and while the link is
        // lost) the panel shows nothing it was not told.
        if (m_live)
            updateControls(m_panel, m_state, Globals::m_AdvancedMode);
        if (m_thread)
            m_thread->Run();
        m_CTS = false;
        // The recovery counts the silence after this batch only.
        m_cnt = 0;
        return;
    }
    if (!m_CTS) {
        if (++m_cnt >= kRecoveryTicks) {
            m_cnt = 0;
            m_CTS = true;
            MarkLinkLost();
        }
    }
}

void PollCycle::OperatePollThread_Run()
{
    // The run was scheduled on a tick; the tab or the firmware may have
    // changed before it began.
    if (Globals::m_TabPanel != kOperateTab || !Polling() || !m_io)
        return;

    ++m_batchCount;
    switch (m_batchCount) {
    case 1: queryBatch1(*m_io); break;
    case 2: queryBatch2(*m_io); break;
    case 3: queryBatch3(*m_io); break;
    case 4: queryBatch4(*m_io); break;
    case 5: queryBatch5(*m_io); break;
    case 6: queryBatch6(*m_io); break;
    case 7: queryBatch7(*m_io); break;
    default: break;
    }
    m_owed = true;
    m_writtenAt.start();
    if (m_batchCount == 7)
        m_batchCount = 0;
}

bool PollCycle::DataAvailable(QIODevice& source)
{
    if (Globals::m_TabPanel != kOperateTab || StartingUp())
        return false;
    const QByteArray bytes = source.readAll();
    if (m_linkLost) {
        // The amplifier answers the poll again. The panel shows nothing
        // until the window has identified it again (LinkBack); that runs
        // from the event loop, not inside this handler.
        if (bytes.contains(';'))
            QTimer::singleShot(0, this, [] { devlink::host().AmplifierHeard(); });
        return true;
    }
    if (TakePollReplies(m_VLAdata, m_state, bytes)) {
        m_owed = false;
        m_CTS = true;
        m_live = true;
    }
    return true;
}

void PollCycle::SetPanel(const OperatePanel& panel)
{
    m_panel = panel;
    ForgetReadings();
}

void PollCycle::ForgetReadings()
{
    m_live = false;
    ClearPanel(m_panel, m_state);
}

bool PollCycle::Polling() const
{
    // Only the main firmware understands the poll: a boot loader would take
    // the queries for its own single-letter commands. An amplifier that fell
    // silent during the poll is asked on, so that its answer is heard;
    // not one whose boot loader was left in download mode.
    return Globals::IsMain() || (m_linkLost && Globals::IsUnknown() && !devlink::HeldForUser());
}

QString PollCycle::NotRespondingText()
{
    return QStringLiteral("VLA2200 is not responding.");
}

void PollCycle::MarkLinkLost()
{
    if (m_linkLost)
        return;
    MarkLost();
    // Every tab learns that the amplifier is gone.
    devlink::MarkNotAnswering();
    // A link closed by the other end or by a failure has its own line from
    // the transport, saying who closed it: the amplifier did not fall
    // silent. Logged from the event loop: the status log runs the event
    // loop itself, and this is the middle of a timer tick.
    if (m_io && m_io->ClosedNotByUs())
        return;
    QTimer::singleShot(0, this, [] { Globals::SetStatusText(NotRespondingText(), false); });
}

void PollCycle::MarkLost()
{
    m_linkLost = true;
    EnableControls(m_panel, m_state, false, Globals::m_Networked);
    ForgetReadings();
}

void PollCycle::LinkBack()
{
    if (!m_linkLost)
        return;
    m_linkLost = false;
    m_CTS = true;
    m_cnt = 0;
    if (Globals::m_TabPanel == kOperateTab)
        EnableControls(m_panel, m_state, Globals::IsMain(), Globals::m_Networked);
}

QByteArray PollCycle::TakeLateReplies(const QByteArray& bytes)
{
    if (m_owed && m_writtenAt.hasExpired(qint64(kRecoveryTicks) * kPeriodMs)) {
        m_owed = false;
        m_VLAdata.clear();
    }
    if (!m_owed)
        return bytes;
    m_VLAdata += bytes;
    std::optional<QByteArray> after = processUntilDisplay(m_VLAdata, m_state);
    if (!after)
        return {};
    m_owed = false;
    m_CTS = true;
    return *after;
}

void PollCycle::ClearReplyBuffer()
{
    m_VLAdata.clear();
}

} // namespace Operate
