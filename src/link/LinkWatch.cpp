#include "link/LinkWatch.h"

#include "link/DataIO.h"
#include "link/Globals.h"
#include "link/LinkHost.h"
#include "link/Protocol.h"
#include "link/RadioState.h"

#include <algorithm>
#include <iterator>

namespace devlink {

namespace {

// Replies in the protocol's form, late or cut as they may be: plain text
// with a ";" in it. Bytes read at a speed other than the sender's come as
// framing noise, seldom as clean text with a terminator.
bool InProtocolForm(const QByteArray& heard)
{
    return heard.contains(';') && std::all_of(heard.begin(), heard.end(), [](char c) {
               return (c >= 0x20 && c < 0x7f) || c == '\r' || c == '\n';
           });
}

} // namespace

LinkWatch::LinkWatch(std::function<bool()> mayAsk, std::function<void()> found, QObject* parent)
    : QObject(parent), m_mayAsk(std::move(mayAsk)), m_found(std::move(found))
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &LinkWatch::Tick);
}

void LinkWatch::Arm()
{
    switch (m_step) {
    case Step::Off:
        m_plan = {};
        Rest();
        break;
    case Step::Resting:
        Rest();
        break;
    case Step::Listening:
        break; // the question out is answered first
    }
}

void LinkWatch::Disarm()
{
    m_step = Step::Off;
    m_timer.stop();
}

void LinkWatch::Rest(int ms)
{
    m_step = Step::Resting;
    m_timer.start(ms);
}

void LinkWatch::Tick()
{
    if (m_step == Step::Off)
        return;
    // Found by another road: nothing left to look for.
    if (!Globals::IsUnknown()) {
        Disarm();
        return;
    }
    // Someone else talks to the amplifier now; a question of ours that was
    // out is given up, its answer is theirs to flush. Asked again soon after
    // they are done: an identification of the road back that found nothing
    // must not cost the look-out a whole interval.
    if (ExchangeScope::Active() || (m_mayAsk && !m_mayAsk())) {
        Rest(kBusyRetryMs);
        return;
    }
    switch (m_step) {
    case Step::Off:
        break;
    case Step::Resting:
        Ask();
        break;
    case Step::Listening:
        Listen();
        break;
    }
}

void LinkWatch::Ask()
{
    DataIO& io = Transport();
    if (!io.LinkOpen()) {
        // A serial port whose device failed comes back under its own name
        // (an adapter plugged in again): open it again and ask at once. A
        // network connection closed by either end, or a port the user
        // closed, waits for the user.
        if (Globals::m_Networked || !io.ClosedByFailure() || !io.Open()) {
            Rest();
            return;
        }
        // The device was away: the amplifier may be back at any speed.
        // One question at the last answered speed, then every other.
        m_plan = {};
        m_plan.unheard = kUnheardBeforeSensing - 1;
    }
    if (!Globals::m_Networked) {
        const double rate = m_plan.sensing >= 0 ? kSensedRates[m_plan.sensing] : RadioState::LastAnsweredRate();
        // Replies that came since the last question, at the speed asked
        // now: the amplifier talks at that speed, however late, and no
        // other speed is asked meanwhile.
        if (m_plan.sensing < 0 && io.Baud == BaudCodeForRate(rate) && InProtocolForm(io.ReadAllBytes()))
            m_plan.unheard = 0;
        AtSpeed(io, rate);
    }
    io.Flush();
    io.Write(QStringLiteral("^I;"));
    m_heard.clear();
    m_step = Step::Listening;
    m_askedAt.start();
    m_timer.start(kListenStepMs);
}

void LinkWatch::Listen()
{
    m_heard += Transport().ReadAllBytes();
    // Named from the start of what came: the tail of a late reply names
    // nothing.
    if (IdentityNamedFirst(m_heard) != Identity::Unknown) {
        // Looking on from the start, should the identification find it
        // silent again; found, the owner disarms the watch.
        m_plan = {};
        Rest();
        if (m_found)
            m_found();
        return;
    }
    if (m_askedAt.elapsed() > (m_plan.sensing >= 0 ? kSweepAnswerMs : kAnswerMs)) {
        Unheard();
        return;
    }
    m_timer.start(kListenStepMs);
}

void LinkWatch::AtSpeed(DataIO& io, double rate)
{
    const int code = BaudCodeForRate(rate);
    if (io.Baud != code) {
        io.Baud = code;
        io.Reset();
    }
}

int LinkWatch::NextOtherRate(int from)
{
    const double known = RadioState::LastAnsweredRate();
    for (int i = from; i < int(std::size(kSensedRates)); ++i)
        if (kSensedRates[i] != known)
            return i;
    return -1;
}

void LinkWatch::Unheard()
{
    if (Globals::m_Networked) {
        Rest();
        return;
    }
    // After the last question unheard at the last answered speed, every
    // other speed at once, one after the other (that one was asked just
    // now); after the last, the last answered speed again after the
    // interval. Replies heard at the last answered speed, though not the
    // name from the start (late ones, or a reply cut short), are the
    // amplifier talking there: no other speed is asked.
    int from = -1;
    if (m_plan.sensing >= 0)
        from = m_plan.sensing + 1;
    else if (InProtocolForm(m_heard))
        m_plan.unheard = 0;
    else if (++m_plan.unheard >= kUnheardBeforeSensing)
        from = 0;
    m_plan.sensing = from < 0 ? -1 : NextOtherRate(from);
    if (m_plan.sensing >= 0) {
        Rest(0);
        return;
    }
    if (from >= 0) {
        // Nothing at any speed: the port goes back to the last answered
        // speed, where the next question goes, so that whatever the
        // amplifier sends meanwhile is heard, and identified, there.
        m_plan = {};
        AtSpeed(Transport(), RadioState::LastAnsweredRate());
    }
    Rest();
}

} // namespace devlink
