#include "link/GetTimeThread.h"

#include "link/DataIO.h"
#include "link/Globals.h"
#include "link/LinkHost.h"
#include "link/Protocol.h"

#include <QTimer>

GetTimeThread::GetTimeThread(QObject* parent) : platform::CoopThread(parent)
{
    SetBody([this](platform::CoopThread&) { Event_Run(); });
}

void GetTimeThread::Event_Run()
{
    // Nothing else asks the amplifier while the reading is out.
    const devlink::ExchangeScope exchange;
    m_unheard = true;
    DataIO& io = devlink::Transport();
    io.Flush();
    io.Write(QStringLiteral("^cc;"));
    QByteArray collected;
    QByteArray reply;
    for (int pass = 0; pass < kPasses; ++pass) {
        if (!Yield(10))
            return; // killed: the previous reading stays
        collected += io.ReadAllBytes();
        // A late reply to another question is set aside; the answer counts
        // when it reads whole: "^CCYY-MM-DDThh:mm:ss;", a real date and time.
        const devlink::Answer answer = io.AnswerIn("^cc;", collected);
        if (answer.Came()) {
            m_unheard = false;
            reply = answer.reply;
            break;
        }
    }
    m_unanswered = reply.isEmpty() && io.LastRequestUnanswered();
    // An answer that does not read whole shows nothing: the last reading
    // stays until the next run reads one, and a first one shows the
    // separators alone, as no answer does.
    if (reply.isEmpty() && !m_unheard && !Globals::m_VLATime.isEmpty())
        return;
    Globals::m_VLATime = devlink::ClockTextFromReply(reply);
    // The amplifier answered while the window has it for lost: the one road
    // back hears it, once this run has ended.
    if (reply.startsWith("^CC") && Globals::IsUnknown())
        QTimer::singleShot(0, this, [] { devlink::host().AmplifierHeard(); });
    // Nothing heard at the speed it knows: the look-out asks at every
    // speed at once.
    else if (m_unheard && Globals::IsUnknown())
        QTimer::singleShot(0, this, [] { devlink::host().SweepForTool(); });
}
