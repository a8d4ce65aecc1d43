#pragma once
// The signals that ask a program to end (SIGTERM from a `kill` or a
// session that ends its programs, SIGINT from a terminal's Ctrl+C, SIGHUP
// from a terminal that went away) taken into the event loop, so that the
// program ends through the same shutdown as when its window is closed:
// the handler only writes the signal's number to a pipe (all a handler may
// safely do), and the pipe's reader says it on the event loop.

#include <QObject>

#include <csignal>
#include <memory>

class QSocketNotifier;

namespace app {

class EndSignals : public QObject {
    Q_OBJECT
public:
    // Watches the three signals for as long as it lives; the handlers they
    // had before come back when it goes. One at a time.
    explicit EndSignals(QObject* parent = nullptr);
    ~EndSignals() override;
    EndSignals(const EndSignals&) = delete;
    EndSignals& operator=(const EndSignals&) = delete;

    // Whether the handlers are in place (false: the pipe could not be made,
    // or another watcher lives).
    bool Watching() const { return m_watching; }

signals:
    // On the event loop, for the signals that came since it was last said
    // (the last one's number).
    void EndAsked(int signal);

private:
    void readSignals();

    bool m_watching = false;
    int m_readEnd = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
    struct sigaction m_before[3] {};
};

} // namespace app
