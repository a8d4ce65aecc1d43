#include "ftp/FTPDataEnd.h"

#include "ftp/FTPSockets.h"

#include <utility>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif
#ifdef Q_OS_LINUX
#include <linux/sockios.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#endif

FTPDataEnd::FTPDataEnd(QObject* parent, qintptr descriptor) : QObject(parent)
{
#ifdef Q_OS_UNIX
    // Close-on-exec: a child process (a helper the program starts) must
    // not keep the connection open.
    if (descriptor >= 0)
        m_fd = ::fcntl(static_cast<int>(descriptor), F_DUPFD_CLOEXEC, 0);
#else
    (void)descriptor;
#endif
}

FTPDataEnd::~FTPDataEnd()
{
    m_notifier.reset();
    m_writable.reset();
#ifdef Q_OS_UNIX
    if (m_fd >= 0)
        ::close(m_fd);
#endif
}

bool FTPDataEnd::Broken() const
{
#ifdef Q_OS_UNIX
    if (m_fd < 0)
        return false;
#ifdef Q_OS_LINUX
    // With our handle open no FIN of ours has left, so a closed connection
    // is one the peer reset (or the network broke), whoever read the error.
    tcp_info info{};
    socklen_t infoSize = sizeof info;
    if (::getsockopt(m_fd, IPPROTO_TCP, TCP_INFO, &info, &infoSize) == 0 && info.tcpi_state == TCP_CLOSE)
        return true;
#endif
    int error = 0;
    socklen_t size = sizeof error;
    return ::getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error != 0;
#else
    return false;
#endif
}

qint64 FTPDataEnd::Unacknowledged() const
{
#ifdef Q_OS_LINUX
    int unacked = 0;
    if (m_fd >= 0 && ::ioctl(m_fd, SIOCOUTQ, &unacked) == 0)
        return unacked;
#endif
    return 0;
}

void FTPDataEnd::Drain(std::function<void(bool orderly)> done)
{
    if (m_done)
        return;
    m_done = std::move(done);
#ifdef Q_OS_UNIX
    if (m_fd >= 0 && !Broken() && ::shutdown(m_fd, SHUT_WR) == 0) {
        // Level-triggered: an end that is already there is reported at the
        // next turn of the event loop.
        m_notifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
        connect(m_notifier.get(), &QSocketNotifier::activated, this, [this] { OnReadable(); });
        return;
    }
    const bool orderly = m_fd < 0; // no handle of our own: Qt's close is all we know
#else
    const bool orderly = true;
#endif
    QMetaObject::invokeMethod(this, [this, orderly] { End(orderly); }, Qt::QueuedConnection);
}

qint64 FTPDataEnd::Send(const char* data, qint64 size, QString* failure)
{
#ifdef Q_OS_UNIX
    for (;;) {
        // No SIGPIPE for a connection the peer has closed: the error says it.
        const ssize_t n = ::send(m_fd, data, static_cast<size_t>(size), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n >= 0)
            return n;
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return 0;
        *failure = errno == ECONNRESET ? ResetInWords()
                   : errno == EPIPE    ? CodeInWords(QAbstractSocket::RemoteHostClosedError)
                                       : CodeInWords(QAbstractSocket::NetworkError);
        return -1;
    }
#else
    (void)data;
    (void)size;
    *failure = CodeInWords(QAbstractSocket::UnsupportedSocketOperationError);
    return -1;
#endif
}

void FTPDataEnd::WhenWritable(std::function<void()> ready)
{
    m_ready = std::move(ready);
    if (!m_writable) {
        m_writable = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Write);
        connect(m_writable.get(), &QSocketNotifier::activated, this, [this] {
            m_writable->setEnabled(false);
            if (const std::function<void()> ready = std::exchange(m_ready, nullptr))
                ready();
        });
    }
    m_writable->setEnabled(true);
}

void FTPDataEnd::Drop()
{
    m_done = [](bool) {};
    m_ready = nullptr;
    if (m_notifier)
        m_notifier->setEnabled(false);
    if (m_writable)
        m_writable->setEnabled(false);
    deleteLater();
}

void FTPDataEnd::OnReadable()
{
#ifdef Q_OS_UNIX
    char scrap[4096];
    for (;;) {
        const ssize_t n = ::recv(m_fd, scrap, sizeof scrap, MSG_DONTWAIT);
        if (n > 0 || (n < 0 && errno == EINTR))
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        End(n == 0);
        return;
    }
#endif
}

void FTPDataEnd::End(bool orderly)
{
    if (!m_done)
        return;
    if (m_notifier)
        m_notifier->setEnabled(false);
    const std::function<void(bool)> done = std::move(m_done);
    m_done = [](bool) {}; // still Draining(): nothing starts a second one
    done(orderly);
}
