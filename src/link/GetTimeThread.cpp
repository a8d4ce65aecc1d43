#include "link/GetTimeThread.h"

#include "link/Ask.h"
#include "link/DataIO.h"
#include "link/Globals.h"
#include "link/LinkHost.h"
#include "link/LinkWatch.h"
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
    // The amplifier lost: the reading is the look-out's question at the
    // last answered speed as much as the clock's, and is listened to as
    // long as the look-out's own; every speed waits meanwhile.
    const int passes = Globals::IsUnknown() ? devlink::LinkWatch::kAnswerMs / kPassMs : kPasses;
    DataIO& io = devlink::Transport();
    // A late reply to another question is set aside; the answer counts
    // when it reads whole: "^CCYY-MM-DDThh:mm:ss;", a real date and time.
    const devlink::Waited waited = devlink::Ask(
        "^cc;", {.firstMs = kPassMs, .passMs = kPassMs, .looks = passes, .pauseBy = [this](int ms) { return Yield(ms); }});
    if (waited.end == devlink::WaitEnd::Abandoned)
        return; // killed: the previous reading stays
    const devlink::Answer& answer = waited.answer;
    const QByteArray& collected = waited.heard;
    const QByteArray& reply = answer.reply;
    // Heard: the answer came, readable or not, or the amplifier said
    // something in the protocol's form at this speed (a reply cut short,
    // another question's).
    m_unheard = !answer.Came() && !devlink::LinkWatch::InProtocolForm(collected);
    m_unanswered = reply.isEmpty() && io.LastRequestUnanswered();
    // A reply that does not read whole tells no time: the last reading
    // stays until a whole one comes. The separators alone say that nothing
    // answered, or that no reading has come yet.
    if (!reply.isEmpty())
        Globals::m_VLATime = devlink::ClockTextFromReply(reply);
    else if (m_unheard || Globals::m_VLATime.isEmpty())
        Globals::m_VLATime = devlink::ClockTextFromReply({});
    // The amplifier answered while the window has it for lost: the one road
    // back hears it, once this run has ended.
    if (!reply.isEmpty() && Globals::IsUnknown())
        QTimer::singleShot(0, this, [] { devlink::host().AmplifierHeard(); });
    // Nothing heard at the speed it knows: the look-out asks at every
    // other speed as soon as this run has ended. Told now, not from the
    // event loop: a question of the look-out's own that fell due while
    // the reading was out must not go first and ask this speed again.
    else if (m_unheard && Globals::IsUnknown())
        devlink::host().SweepForTool();
}
