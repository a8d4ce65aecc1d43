#pragma once
// The operate poll: while the Operate tab is shown, a 50 ms timer sends one
// of seven fixed query batches at a time, each only after the amplifier has
// answered the previous one. Every batch ends with the display query, and
// the display reply re-arms the clear-to-send flag. The batch is written by
// a cooperative thread so that the tick returns at once.
//
// The main window owns one PollCycle, forwards its tab changes and its
// receive events to it, and fills in the panel it paints.

#include "operate/OperatePanel.h"
#include "operate/OperateState.h"
#include "platform/CoopThread.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QByteArray>
#include <QElapsedTimer>
#include <QTimer>
#include <array>
#include <memory>

class DataIO;
class QIODevice;

namespace Operate {

// The seven poll batches, in the order they are sent.
inline constexpr std::array<const char*, 7> kPollBatches{
    "^an;^ai;^am;^ds;",
    "^bn;^cr;^fl;^ds;",
    "^fq;^lr;^os;^ds;",
    "^oc;^pc;^vmh;^ds;",
    "^pwd;^pwf;^pwi;^ds;",
    "^pwr;^on;^si;^ds;",
    "^sw;^sb;^tm;^tp;^ds;",
};

// Each writes its batch in one write of the transport.
void queryBatch1(DataIO& io);
void queryBatch2(DataIO& io);
void queryBatch3(DataIO& io);
void queryBatch4(DataIO& io);
void queryBatch5(DataIO& io);
void queryBatch6(DataIO& io);
void queryBatch7(DataIO& io);

class PollCycle : public QObject {
    Q_OBJECT
public:
    static constexpr int kPeriodMs = 50;
    // Ticks without a display reply after which the next batch goes anyway,
    // so a lost reply never stops the poll.
    static constexpr int kRecoveryTicks = 40;
    // A tab change waits this many passes of kStopPassMs for a batch in flight.
    static constexpr int kStopPasses = 100;
    static constexpr int kStopPassMs = 10;
    static constexpr int kOperateTab = 2;

    // The poll makes its own timer and thread.
    explicit PollCycle(DataIO* io, QObject* parent = nullptr);
    ~PollCycle() override;

    // Drive a window's own transport, timer and thread instead; the window
    // routes the timer's ticks to OperatePollTimer_Action and the thread's
    // runs to OperatePollThread_Run. The poll's own timer and thread go.
    void UseWindowObjects(DataIO* io, QTimer* timer, platform::CoopThread* thread);

    // The controls painted before each batch, and the window's flags. The
    // panel is cleared: it shows nothing until the amplifier has answered.
    void SetPanel(const OperatePanel& panel);
    const OperatePanel& Panel() const { return m_panel; }

    // The operate state, the reply buffer, the clear-to-send flag and the
    // number of the batch sent last (0 after batch 7 or before the first).
    State m_state;
    QByteArray m_VLAdata; // bytes as received: decoded reply by reply
    bool m_CTS = true;
    qint64 m_batchCount = 0;

    // True from the moment a batch is started until it has been written.
    bool m_threadRunning() const { return m_thread && m_thread->IsRunning(); }

    // Ticks counted since the last batch was sent while the flag was clear.
    int RecoveryCount() const { return m_cnt; }

    // The amplifier stopped answering (the recovery fired, or another road
    // found it so): the panel is disabled and empty until the window has
    // identified the amplifier again (LinkBack); batches still go out, and
    // an answer to one is passed on (LinkHost::AmplifierHeard).
    bool LinkLost() const { return m_linkLost; }
    // Lost: disable and empty the panel; the poll asks nothing more.
    void MarkLost();
    // Identified again: the poll asks at once, and on the Operate tab the
    // panel is enabled for the main firmware.
    void LinkBack();
    // The activity-log line written once when the link is found lost.
    static QString NotRespondingText();

    QTimer& OperatePollTimer() { return *m_timer; }
    platform::CoopThread& OperatePollThread() { return *m_thread; }

    // Entering the Operate tab (after the controls have been enabled): the
    // first tick sends a batch at once.
    void Start();

    // Any change of tab and the window's close: stop the timer and wait for
    // a batch in flight, at most kStopPasses x kStopPassMs, running the event
    // loop. A batch that has not begun by then is dropped, so nothing is
    // written once the Operate tab is left. Returns false if it had to drop one.
    bool Stop();

    void OperatePollTimer_Action();
    void OperatePollThread_Run();

    // The Operate-tab receive path: reads everything pending on `source`
    // (the serial port or the socket itself, not the transport), feeds it
    // to the reply parser and re-arms the flag on a display reply. Does
    // nothing and returns false off the Operate tab or during start-up, so
    // the input stays in the port for whoever reads it next.
    bool DataAvailable(QIODevice& source);

    // Off the Operate tab: the replies still owed to the last batch the
    // poll wrote are no answer to anyone else. They are taken as poll
    // replies up to the batch's display reply; the bytes after it are
    // returned for whoever reads the link now. A batch unanswered for the
    // recovery time (kRecoveryTicks x kPeriodMs) is owed nothing more.
    QByteArray TakeLateReplies(const QByteArray& bytes);

    // Empties the reply buffer (the transport's flush calls this through
    // the main window).
    void ClearReplyBuffer();

    // The amplifier's readings are no longer live: the panel is cleared and
    // painted again only after the next display reply.
    void ForgetReadings();

private:
    bool StartingUp() const { return m_panel.mStartup && *m_panel.mStartup; }
    bool Polling() const;

    void PrepareTimer();
    void MarkLinkLost();

    QPointer<DataIO> m_io;
    std::unique_ptr<QTimer> m_ownTimer;
    std::unique_ptr<platform::CoopThread> m_ownThread;
    QPointer<QTimer> m_timer;
    QPointer<platform::CoopThread> m_thread;
    OperatePanel m_panel;
    int m_cnt = 0;
    bool m_linkLost = false;
    // A display reply has come since the start or the last loss.
    bool m_live = false;
    // The last batch written still awaits its display reply; since when.
    bool m_owed = false;
    QElapsedTimer m_writtenAt;
};

// The poll thread's running flag where a plain flag is expected: reads as
// true from the moment a batch is started until it has been written.
class ThreadRunningFlag {
public:
    explicit ThreadRunningFlag(const PollCycle& poll) : m_poll(poll) {}
    operator bool() const { return m_poll.m_threadRunning(); }

private:
    const PollCycle& m_poll;
};

} // namespace Operate
