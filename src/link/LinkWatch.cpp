#include "link/LinkWatch.h"

#include "link/DataIO.h"
#include "link/Globals.h"
#include "link/LinkHost.h"
#include "link/Protocol.h"
#include "link/RadioState.h"

#include <iterator>

namespace devlink {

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
    // out is given up, its answer is theirs to flush.
    if (ExchangeScope::Active() || (m_mayAsk && !m_mayAsk())) {
        Rest();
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
    }
    if (!Globals::m_Networked) {
        const double rate =
            m_plan.sensing >= 0 ? kSensedRates[m_plan.sensing] : RadioState::LastAnsweredRate();
        const int code = BaudCodeForRate(rate);
        if (io.Baud != code) {
            io.Baud = code;
            io.Reset();
        }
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
    if (m_askedAt.elapsed() > kAnswerMs) {
        Unheard();
        return;
    }
    m_timer.start(kListenStepMs);
}

void LinkWatch::Unheard()
{
    if (Globals::m_Networked) {
        Rest();
        return;
    }
    if (m_plan.sensing >= 0) {
        // The next speed at once; after the last, the last answered speed
        // again after the interval.
        if (++m_plan.sensing < int(std::size(kSensedRates))) {
            Rest(0);
            return;
        }
        m_plan = {};
    } else if (++m_plan.unheard >= kUnheardBeforeSensing) {
        m_plan.sensing = 0;
    }
    Rest();
}

} // namespace devlink
