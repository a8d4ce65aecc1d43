#pragma once
// A scripted amplifier for the fuzz targets that drive the program's own
// request/reply loops: on its own thread, at the far end of a TCP
// connection on 127.0.0.1 or of a pseudo-terminal, it answers each burst of
// bytes the program writes with the next of its replies (an empty one is
// silence), and hangs up once they are used up or the program has written
// nothing for 300 ms, so that the program's waits (up to 15 s for an erase)
// end on a lost link instead of running into their time limits. The
// program's transport (DataIO) is pointed at it by Attach.

#include "link/DataIO.h"
#include "link/Globals.h"
#include "link/LinkHost.h"

#include <QByteArray>
#include <QList>
#include <QSerialPort>
#include <QString>
#include <QTcpSocket>

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace fuzzsupport {

// The input cut into replies at each LF (the LF dropped). At most `most`
// replies: a long input is not a longer exchange, only a slower one.
inline QList<QByteArray> Replies(const QByteArray& bytes, qsizetype most = 64)
{
    QList<QByteArray> replies = bytes.split('\n');
    if (replies.size() > most)
        replies.resize(most);
    return replies;
}

class ScriptedPeer {
public:
    enum class Route { Tcp, Serial };
    // `everyBurst`: answer every burst the program writes (the boot loader's
    // blocks and filler bytes carry no terminator); otherwise only a burst
    // that ends in ";" (a command) is answered.
    ScriptedPeer(Route route, QList<QByteArray> replies, bool everyBurst)
        : m_route(route), m_replies(std::move(replies)), m_everyBurst(everyBurst)
    {
        if (route == Route::Tcp)
            openTcp();
        else
            openPty();
        if (m_fd >= 0 || m_listen >= 0)
            m_thread = std::thread([this] { run(); });
    }
    ~ScriptedPeer()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        closeAll();
    }
    ScriptedPeer(const ScriptedPeer&) = delete;
    ScriptedPeer& operator=(const ScriptedPeer&) = delete;

    // Points `io` at the peer and opens it; false when that failed.
    bool Attach(DataIO& io, int baudCode = 12)
    {
        if (m_route == Route::Tcp) {
            if (m_port == 0)
                return false;
            Globals::m_Networked = true;
            Globals::m_IP = QStringLiteral("127.0.0.1");
            Globals::m_PortNum = m_port;
            return io.Open();
        }
        if (m_slave.isEmpty())
            return false;
        Globals::m_Networked = false;
        io.SerialPort = {m_slave, m_slave};
        io.Baud = baudCode;
        return io.Open();
    }

private:
    void openTcp()
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (m_listen < 0)
            return;
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(m_listen, 1) != 0 ||
            ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            closeAll();
            return;
        }
        m_port = ntohs(address.sin_port);
    }
    void openPty()
    {
        m_fd = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (m_fd < 0 || ::grantpt(m_fd) != 0 || ::unlockpt(m_fd) != 0) {
            closeAll();
            return;
        }
        termios raw{};
        if (::tcgetattr(m_fd, &raw) == 0) {
            ::cfmakeraw(&raw);
            ::tcsetattr(m_fd, TCSANOW, &raw);
        }
        char name[128] = {};
        if (::ptsname_r(m_fd, name, sizeof name) != 0) {
            closeAll();
            return;
        }
        m_slave = QString::fromLocal8Bit(name);
    }
    void closeAll()
    {
        for (int* fd : {&m_fd, &m_listen}) {
            if (*fd >= 0)
                ::close(*fd);
            *fd = -1;
        }
    }
    // Waits up to `ms` for `fd` to be readable; false on stop or time-out.
    bool readable(int fd, int ms)
    {
        for (int waited = 0; waited < ms && !m_stop; waited += 10) {
            pollfd p{fd, POLLIN, 0};
            const int n = ::poll(&p, 1, 10);
            if (n > 0)
                return true;
            if (n < 0 && errno != EINTR)
                return false;
        }
        return false;
    }
    void run()
    {
        if (m_route == Route::Tcp) {
            if (!readable(m_listen, 5000))
                return;
            m_fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (m_fd < 0)
                return;
        }
        qsizetype next = 0;
        char buffer[4096];
        int idleMs = 0;
        while (!m_stop && idleMs < 300) {
            if (!readable(m_fd, 50)) {
                idleMs += 50;
                continue;
            }
            idleMs = 0;
            const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
            if (n <= 0)
                break; // the program closed its end
            if (!m_everyBurst && buffer[n - 1] != ';')
                continue;
            if (next >= m_replies.size())
                break;
            const QByteArray& reply = m_replies.at(next++);
            for (qsizetype sent = 0; sent < reply.size();) {
                const ssize_t w = ::write(m_fd, reply.constData() + sent, size_t(reply.size() - sent));
                if (w <= 0)
                    break;
                sent += w;
            }
        }
        // Hang up: the program's next wait sees the link gone.
        if (m_route == Route::Tcp)
            ::shutdown(m_fd, SHUT_RDWR);
        else
            ::close(std::exchange(m_fd, -1));
    }

    Route m_route;
    QList<QByteArray> m_replies;
    bool m_everyBurst;
    int m_fd = -1;
    int m_listen = -1;
    quint16 m_port = 0;
    QString m_slave;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// A stand-in for the main window: it owns the transport, as the link needs.
class TransportHost : public devlink::LinkHost {
public:
    DataIO* Transport() override { return &io; }
    QString AvailableVersionText() const override { return available; }

    QString available;
    QSerialPort serial;
    QTcpSocket socket;
    DataIO io{&serial, &socket};
};

// The run's host, installed on the first call.
inline TransportHost& Host()
{
    static TransportHost host;
    devlink::SetHost(&host);
    return host;
}

// Runs `exchange` with the transport attached to a scripted peer that
// answers with `replies`, then closes both of the transport's paths.
template <class Exchange>
void WithPeer(ScriptedPeer::Route route, const QList<QByteArray>& replies, bool everyBurst, Exchange exchange)
{
    TransportHost& host = Host();
    {
        ScriptedPeer peer(route, replies, everyBurst);
        if (peer.Attach(host.io))
            exchange();
        for (const bool path : {false, true}) {
            Globals::m_Networked = path;
            host.io.Close();
        }
    }
}

} // namespace fuzzsupport
