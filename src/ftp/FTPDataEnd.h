#pragma once
// How a data connection ended, read from the connection itself. Qt reports
// a reset as an ordinary close (its read returns 0) and closes its handle
// at once, so neither its signals nor a later look at the socket can tell
// a cut transfer from a whole one. This object holds a second handle on the
// connection from its start: the kernel keeps the connection's state for
// it after Qt has let go, and no FIN leaves until it closes.
//
// A plain upload's bytes go through this handle as well, straight into the
// kernel: Qt's queue hands the kernel one small block per turn of the event
// loop, a fraction of what a fast link takes.

#include <QAbstractSocket>
#include <QObject>
#include <QSocketNotifier>
#include <functional>
#include <memory>

class FTPDataEnd : public QObject {
public:
    // A second handle on `descriptor`'s connection; without one (dup
    // failed, no descriptor) every question answers as for a sound end.
    FTPDataEnd(QObject* parent, qintptr descriptor);
    ~FTPDataEnd() override;
    FTPDataEnd(const FTPDataEnd&) = delete;
    FTPDataEnd& operator=(const FTPDataEnd&) = delete;

    // The connection was reset or broke. Asked before our own FIN: until
    // then only the peer's reset (or a network error) closes it.
    bool Broken() const;
    // An upload's end, once the socket has closed its own handle (the
    // close_notify of a protected connection is out): our FIN goes, then
    // whatever the peer still sends (session tickets, its close_notify) is
    // read and dropped until it ends. `done(true)` for its orderly close,
    // `done(false)` for a reset; called once, from the event loop.
    void Drain(std::function<void(bool orderly)> done);
    bool Draining() const { return m_done != nullptr; }
    // Bytes we sent that the peer has not acknowledged yet; 0 without a
    // handle of our own.
    qint64 Unacknowledged() const;
    // Whether Send can be used (the handle exists).
    bool CanSend() const { return m_fd >= 0; }
    // Hands the kernel as much of `data` as it takes now, without waiting:
    // the count taken, 0 when the connection's buffer is full, -1 when the
    // connection failed (`failure` says how, in the words of every other
    // message: a reset reads as ResetInWords).
    qint64 Send(const char* data, qint64 size, QString* failure);
    // `ready` runs once, from the event loop, when the connection takes
    // bytes again.
    void WhenWritable(std::function<void()> ready);
    // No more reports; the object goes with deleteLater (it may be inside
    // its own event), and the connection with it.
    void Drop();

private:
    void OnReadable();
    void End(bool orderly);

    int m_fd = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::function<void(bool)> m_done;
    std::unique_ptr<QSocketNotifier> m_writable;
    std::function<void()> m_ready;
};
