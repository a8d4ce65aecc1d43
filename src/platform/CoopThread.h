#pragma once
// A cooperative thread: its body runs on the UI thread, started from a
// zero-delay timer, and gives way only where it waits. Nothing is shared
// across OS threads, so the transport and shared state need no locks.

#include <QObject>
#include <functional>

namespace platform {

class CoopThread : public QObject {
    Q_OBJECT
public:
    using Body = std::function<void(CoopThread&)>;

    explicit CoopThread(QObject* parent = nullptr);
    explicit CoopThread(Body body, QObject* parent = nullptr);
    ~CoopThread() override;

    void SetBody(Body body);

    // Schedule one run of the body. The thread counts as running from this
    // call on, so whoever waits for it never misses a run that has not yet
    // begun. A second Run while running is ignored.
    void Run();

    // Ask the running body to stop at its next wait. A run that has been
    // scheduled but not begun is dropped.
    void Kill();

    bool IsRunning() const { return m_running; }
    bool IsKilled() const { return m_killed; }

    // For the body: let the event loop run for `ms` milliseconds.
    // Returns false when the thread has been killed meanwhile; the body
    // should then return at once.
    bool Yield(int ms);

signals:
    void finished();

private:
    void execute();

    Body m_body;
    bool m_running = false;
    bool m_killed = false;
    bool m_started = false;
    quint64 m_generation = 0;
};

} // namespace platform
