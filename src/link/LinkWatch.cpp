#include "link/LinkWatch.h"

#include "link/DataIO.h"
#include "link/Globals.h"
#include "link/LinkHost.h"
#include "link/Protocol.h"
#include "link/RadioState.h"

#include <QPointer>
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
    if (!m_armed) {
        m_unheard = 0;
        m_sensing = -1;
    }
    m_armed = true;
    if (!m_asking)
        WaitInterval();
}

void LinkWatch::Disarm()
{
    m_armed = false;
    m_asking = false;
    m_timer.stop();
}

void LinkWatch::WaitInterval()
{
    m_timer.start(kIntervalMs);
}

void LinkWatch::Tick()
{
    if (!m_armed)
        return;
    // Found by another road: nothing left to look for.
    if (!Globals::IsUnknown()) {
        Disarm();
        return;
    }
    // Someone else talks to the amplifier now; a question of ours that was
    // out is given up, its answer is theirs to flush.
    if (ExchangeScope::Active() || (m_mayAsk && !m_mayAsk())) {
        m_asking = false;
        WaitInterval();
        return;
    }
    if (m_asking)
        Listen();
    else
        Ask();
}

void LinkWatch::Ask()
{
    DataIO& io = Transport();
    if (!io.LinkOpen()) {
        WaitInterval();
        return;
    }
    if (!Globals::m_Networked) {
        const double rate = m_sensing >= 0 ? kSensedRates[m_sensing] : RadioState::LastAnsweredRate();
        const int code = BaudCodeForRate(rate);
        if (io.Baud != code) {
            io.Baud = code;
            io.Reset();
        }
    }
    io.Flush();
    io.Write(QStringLiteral("^I;"));
    m_heard.clear();
    m_asking = true;
    m_askedAt.start();
    m_timer.start(kListenStepMs);
}

void LinkWatch::Listen()
{
    m_heard += Transport().ReadAllBytes();
    if (IdentityInReply(m_heard) != Identity::Unknown) {
        m_asking = false;
        m_unheard = 0;
        m_sensing = -1;
        const QPointer<LinkWatch> self(this);
        if (m_found)
            m_found();
        if (self && m_armed && !m_timer.isActive())
            WaitInterval();
        return;
    }
    if (m_askedAt.elapsed() > kAnswerMs) {
        m_asking = false;
        Unheard();
        return;
    }
    m_timer.start(kListenStepMs);
}

void LinkWatch::Unheard()
{
    if (Globals::m_Networked) {
        WaitInterval();
        return;
    }
    if (m_sensing >= 0) {
        // The next speed at once; after the last, the last answered speed
        // again after the interval.
        if (++m_sensing < int(std::size(kSensedRates))) {
            m_timer.start(0);
            return;
        }
        m_sensing = -1;
        m_unheard = 0;
    } else if (++m_unheard >= kUnheardBeforeSensing) {
        m_sensing = 0;
    }
    WaitInterval();
}

} // namespace devlink
