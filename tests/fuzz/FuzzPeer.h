#pragma once
// A scripted amplifier for the fuzz targets that drive the program's own
// request/reply loops: at the far end of a TCP connection on 127.0.0.1 or
// of a pseudo-terminal, it answers each burst of bytes the program writes
// with the next of its replies (an empty one is silence), and hangs up once
// they are used up or the program has written nothing for 300 ms, so that
// the program's waits (up to 15 s for an erase) end on a lost link instead
// of running into their time limits. It answers on a thread of its own, in
// real time, or in step with the program at each of its pauses, on the
// fuzz clock (FuzzClock.h), where a time limit costs no time at all. The
// program's transport (DataIO) is pointed at it by Attach.

#include "FuzzClock.h"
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
    enum class Pacing {
        OwnThread, // answers as the bytes come, on its own thread
        InStep,    // answers at the program's pauses (Step), on the fuzz clock
    };
    // `everyBurst`: answer every burst the program writes (the boot loader's
    // blocks and filler bytes carry no terminator); otherwise only a burst
    // that ends in ";" (a command) is answered.
    ScriptedPeer(Route route, QList<QByteArray> replies, bool everyBurst, Pacing pacing = Pacing::OwnThread)
        : m_route(route), m_replies(std::move(replies)), m_everyBurst(everyBurst), m_pacing(pacing)
    {
        if (route == Route::Tcp)
            openTcp();
        else
            openPty();
        if (pacing == Pacing::OwnThread && (m_fd >= 0 || m_listen >= 0))
            m_thread = std::thread([this] { run(); });
    }
    ~ScriptedPeer()
    {
        QObject::disconnect(m_counting);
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
            return io.Open() && inStepWith(io);
        }
        if (m_slave.isEmpty())
            return false;
        Globals::m_Networked = false;
        io.SerialPort = {m_slave, m_slave};
        io.Baud = baudCode;
        return io.Open() && inStepWith(io);
    }

    // In step: the program pauses for `pauseMs`. What it wrote since its
    // last pause is taken whole and answered, and the answer is at the
    // program's end before the pause ends; a pause with nothing written
    // counts towards the hang-up.
    void Step(int pauseMs)
    {
        if (m_fd < 0)
            return;
        QByteArray burst;
        char buffer[4096];
        while (burst.size() < m_owed && readable(m_fd, kCatchUpMs)) {
            const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
            if (n <= 0) {
                hangUp();
                return;
            }
            burst.append(buffer, n);
        }
        m_owed = 0;
        if (burst.isEmpty()) {
            m_idleMs += pauseMs;
            if (m_idleMs >= kIdleMs)
                hangUp();
            return;
        }
        m_idleMs = 0;
        const qsizetype sent = answer(burst);
        if (sent < 0)
            hangUp();
        else if (sent > 0)
            readable(m_programFd, kCatchUpMs);
    }

private:
    // How long the program has written nothing before the peer hangs up.
    static constexpr int kIdleMs = 300;
    // In step, the most real time the bytes of one side take to reach the
    // other: only a wedged machine comes near it.
    static constexpr int kCatchUpMs = 2000;

    // In step: the connection taken, the program's end known and its
    // writes counted. Nothing to do (true) when the peer has its own thread.
    bool inStepWith(DataIO& io)
    {
        if (m_pacing != Pacing::InStep)
            return true;
        if (m_route == Route::Tcp) {
            if (!readable(m_listen, kCatchUpMs))
                return false;
            m_fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            m_programFd = int(io.socket()->socketDescriptor());
        } else {
            m_programFd = int(io.serialPort()->handle());
        }
        m_counting = QObject::connect(&io, &DataIO::RequestWritten,
                                      [this](const QByteArray& written) { m_owed += written.size(); });
        return m_fd >= 0 && m_programFd >= 0;
    }
    // The next reply for a burst the program wrote: its size (0 for none
    // or silence), or -1 once the replies are used up.
    qsizetype answer(QByteArrayView burst)
    {
        if (!m_everyBurst && !burst.endsWith(';'))
            return 0;
        if (m_next >= m_replies.size())
            return -1;
        const QByteArray& reply = m_replies.at(m_next++);
        for (qsizetype sent = 0; sent < reply.size();) {
            const ssize_t w = ::write(m_fd, reply.constData() + sent, size_t(reply.size() - sent));
            if (w <= 0)
                break;
            sent += w;
        }
        return reply.size();
    }
    // The program's next wait sees the link gone.
    void hangUp()
    {
        if (m_route == Route::Tcp)
            ::shutdown(m_fd, SHUT_RDWR);
        else
            ::close(std::exchange(m_fd, -1));
    }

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
        char buffer[4096];
        int idleMs = 0;
        while (!m_stop && idleMs < kIdleMs) {
            if (!readable(m_fd, 50)) {
                idleMs += 50;
                continue;
            }
            idleMs = 0;
            const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
            if (n <= 0)
                break; // the program closed its end
            if (answer(QByteArrayView(buffer, n)) < 0)
                break;
        }
        hangUp();
    }

    Route m_route;
    QList<QByteArray> m_replies;
    bool m_everyBurst;
    Pacing m_pacing;
    qsizetype m_next = 0;
    int m_fd = -1;
    // In step: the program's end of the link, the bytes it wrote that the
    // peer has not yet taken, and the pauses since it last wrote.
    int m_programFd = -1;
    qsizetype m_owed = 0;
    int m_idleMs = 0;
    QMetaObject::Connection m_counting;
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
// answers with `replies`, then closes both of the transport's paths. In
// step, the program's pauses drive the peer (only on the fuzz clock).
template <class Exchange>
void WithPeer(ScriptedPeer::Route route, const QList<QByteArray>& replies, bool everyBurst, Exchange exchange,
              ScriptedPeer::Pacing pacing = ScriptedPeer::Pacing::OwnThread)
{
    TransportHost& host = Host();
    {
        ScriptedPeer peer(route, replies, everyBurst, pacing);
        if (peer.Attach(host.io)) {
            if (pacing == ScriptedPeer::Pacing::InStep)
                PauseHook() = [&peer](int ms) { peer.Step(ms); };
            exchange();
            PauseHook() = nullptr;
        }
        for (const bool path : {false, true}) {
            Globals::m_Networked = path;
            host.io.Close();
        }
    }
}

} // namespace fuzzsupport
