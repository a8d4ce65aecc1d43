#pragma once
// Reads the amplifier's clock once per run, on a cooperative thread, into
// Globals::m_VLATime ("YY-MM-DD hh:mm:ss", or "-- ::" when nothing
// answered; a reply that does not read whole, cut short or another
// question's, leaves the last reading in place).
// The clock window starts a run whenever the thread is idle and kills it
// when it closes.

#include "platform/CoopThread.h"

class GetTimeThread : public platform::CoopThread {
    Q_OBJECT
public:
    explicit GetTimeThread(QObject* parent = nullptr);

    // Passes of kPassMs waited for the reply before giving up (fewer while
    // the amplifier is lost: see Event_Run).
    static constexpr int kPasses = 51;
    static constexpr int kPassMs = 10;

    // The last run's request got nothing at all back.
    bool Unanswered() const { return m_unanswered; }
    // The last run heard nothing in the protocol's form: no reply to its
    // question, whole or not, and no other.
    bool Unheard() const { return m_unheard; }

protected:
    void Event_Run();

private:
    bool m_unanswered = false;
    bool m_unheard = false;
};
