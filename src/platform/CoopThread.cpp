/*
 * Runs a body on the UI thread from a zero-delay timer. The body calls Yield to let events through
 * and must return once that gives false. Kill only sets a flag once the body has begun.
 */
#include "platform/CoopThread.h"

#include "platform/Events.h"

#include <QPointer>
#include <QTimer>

namespace platform {

CoopThread::CoopThread(QObject* parent) : QObject(parent) {}

CoopThread::CoopThread(Body body, QObject* parent) : QObject(parent), m_body(std::move(body)) {}

CoopThread::~CoopThread() = default;

void CoopThread::SetBody(Body body)
{
    m_body = std::move(body);
}

void CoopThread::Run()
{
    if (m_running)
        return;
    m_running = true;
    m_killed = false;
    m_started = false;
    // Run, Kill, Run leaves two timers pending, holding 1 and 3; only 3 still matches, so the body
    // runs once.
    const quint64 generation = ++m_generation;
    QTimer::singleShot(0, this, [this, generation] {
        if (generation == m_generation && m_running && !m_started)
            execute();
    });
}

void CoopThread::Kill()
{
    if (!m_running)
        return;
    m_killed = true;
    if (!m_started) {
        // Scheduled but not yet begun: it never runs.
        m_running = false;
        ++m_generation;
        emit finished();
    }
}

bool CoopThread::Yield(int ms)
{
    if (m_killed)
        return false;
    QPointer<CoopThread> self(this);
    DoEvents(ms);
    // Events may have deleted this object, so self is tested before m_killed is read.
    return self && !m_killed;
}

void CoopThread::execute()
{
    m_started = true;
    QPointer<CoopThread> self(this);
    if (m_body && !m_killed)
        m_body(*this);
    if (!self)
        return;
    // Cleared before the signal so that a directly connected slot can call Run again.
    m_running = false;
    m_started = false;
    emit finished();
}

} // namespace platform
