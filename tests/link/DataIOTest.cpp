// The transport on its own, against a plain loopback server and a bare
// pseudo-terminal: what it writes, what it keeps, what it drops.

#include "FakeHost.h"
#include "link/PortHolders.h"
#include "link/SocketErrors.h"

#include "platform/Events.h"

#include <QElapsedTimer>
#include <QFile>
#include <QMetaEnum>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <memory>
#include <optional>
#include <vector>

using namespace linktest;

namespace {

// A bare pseudo-terminal: the test plays the amplifier on the master side.
class Pty {
public:
    Pty()
    {
        char name[256] = {};
        if (openpty(&m_master, &m_slave, name, nullptr, nullptr) == 0) {
            path = QString::fromLocal8Bit(name);
            ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
        }
    }
    ~Pty()
    {
        hangUp();
        if (m_slave >= 0)
            ::close(m_slave);
    }
    // The device side goes away, as when a USB adapter is pulled: every
    // read on the program's side fails from then on.
    void hangUp()
    {
        if (m_master >= 0)
            ::close(m_master);
        m_master = -1;
        if (m_slave >= 0)
            ::close(m_slave);
        m_slave = -1;
    }
    void send(const QByteArray& bytes) { ASSERT_EQ(::write(m_master, bytes.data(), bytes.size()), bytes.size()); }
    QByteArray receive()
    {
        QByteArray out;
        char buf[512];
        for (;;) {
            const ssize_t n = ::read(m_master, buf, sizeof buf);
            if (n <= 0)
                break;
            out.append(buf, n);
        }
        return out;
    }
    // The speed the program set on its side (the master shares the
    // slave's settings).
    int speed() const
    {
        termios t{};
        ::tcgetattr(m_master, &t);
        switch (cfgetospeed(&t)) {
        case B4800: return 4800;
        case B9600: return 9600;
        case B19200: return 19200;
        case B38400: return 38400;
        case B57600: return 57600;
        case B115200: return 115200;
        case B230400: return 230400;
        case B0: return 0;
        default: return -1;
        }
    }
    QString path;

private:
    int m_master = -1;
    int m_slave = -1;
};

// A bound that only stops a test that would hang: each wait under it ends
// on what it waits for. The terminal layer and the loopback hand bytes on
// when the system gets to it, which on a loaded machine is late.
constexpr int kSafetyNetMs = 30000;

// What the program wrote to the terminal until `n` bytes came.
QByteArray receiveAtLeast(Pty& pty, qsizetype n)
{
    QByteArray out;
    // What came is the caller's to compare, whether or not it all came.
    static_cast<void>(QTest::qWaitFor(
        [&] {
            out += pty.receive();
            return out.size() >= n;
        },
        kSafetyNetMs));
    return out;
}

// Whether `n` bytes came to the transport, which must pull them by itself
// (no event loop runs meanwhile).
bool Pulled(DataIO& io, int n)
{
    QElapsedTimer t;
    t.start();
    while (io.BytesAvailable() < n) {
        if (t.elapsed() > kSafetyNetMs)
            return false;
        platform::SleepMs(2);
    }
    return true;
}

// Everything that comes within `ms`: for what must not come.
QByteArray receiveFor(Pty& pty, int ms)
{
    QByteArray out;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        out += pty.receive();
        platform::DoEvents(5);
    }
    return out;
}

// A loopback server with one accepted peer.
struct Loopback {
    QTcpServer server;
    QTcpSocket* peer = nullptr;

    bool listen() { return server.listen(QHostAddress::LocalHost, 0); }
    bool accept()
    {
        for (int i = 0; i < 200 && !peer; ++i) {
            if (server.hasPendingConnections() || server.waitForNewConnection(10))
                peer = server.nextPendingConnection();
        }
        return peer != nullptr;
    }
    // What the program sent until `n` bytes came.
    QByteArray receiveAtLeast(qsizetype n)
    {
        QByteArray out;
        static_cast<void>(QTest::qWaitFor(
            [&] {
                if (peer)
                    out += peer->readAll();
                return out.size() >= n;
            },
            kSafetyNetMs));
        return out;
    }
    QByteArray receiveFor(int ms)
    {
        QByteArray out;
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            platform::DoEvents(5);
            if (peer)
                out += peer->readAll();
        }
        return out;
    }
};

} // namespace

class Transport : public LinkTest {
protected:
    bool connect(Loopback& lb)
    {
        Globals::m_Networked = true;
        Globals::m_IP = QStringLiteral("127.0.0.1");
        Globals::m_PortNum = lb.server.serverPort();
        return host->io.Open() && lb.accept();
    }
    bool openPty(Pty& pty)
    {
        Globals::m_Networked = false;
        host->io.SerialPort = {pty.path, pty.path};
        return host->io.Open();
    }
};

TEST_F(Transport, NetworkWriteWithoutConnectionSendsNothingAndReadsAreEmpty)
{
    Globals::m_Networked = true;
    host->io.Write(QStringLiteral("^fq;"));
    EXPECT_EQ(host->io.ReadAll(), QString());
    EXPECT_EQ(host->io.LookAhead(), QString());
    EXPECT_EQ(host->io.BytesAvailable(), 0);
    host->pollBuffer = QStringLiteral("^FQ14");
    host->io.Flush();
    EXPECT_TRUE(host->pollBuffer.isEmpty());
}

TEST_F(Transport, NetworkExchangeLookAheadKeepsReadAllTakes)
{
    Loopback lb;
    ASSERT_TRUE(lb.listen());
    ASSERT_TRUE(connect(lb));
    EXPECT_TRUE(host->messages.isEmpty());

    host->io.Write(QStringLiteral("^an;^ai;"));
    EXPECT_EQ(lb.receiveAtLeast(8), QByteArray("^an;^ai;"));

    lb.peer->write("^AN1;^AI0;");
    lb.peer->flush();
    ASSERT_TRUE(Pulled(host->io, 10));
    EXPECT_EQ(host->io.LookAhead(), QStringLiteral("^AN1;^AI0;"));
    EXPECT_EQ(host->io.BytesAvailable(), 10);
    EXPECT_EQ(host->io.Read(5), QStringLiteral("^AN1;"));
    EXPECT_EQ(host->io.ReadAll(), QStringLiteral("^AI0;"));
    EXPECT_EQ(host->io.ReadAll(), QString());

    // Flush drops what came before it and empties the poll buffer.
    lb.peer->write("^FQ14200;");
    lb.peer->flush();
    ASSERT_TRUE(Pulled(host->io, 9));
    host->pollBuffer = QStringLiteral("^FQ");
    host->io.Flush();
    EXPECT_EQ(host->io.ReadAll(), QString());
    EXPECT_TRUE(host->pollBuffer.isEmpty());
}

TEST_F(Transport, RefusedConnectionShowsTheSocketErrorAndOutOfRangePortFailsAtOnce)
{
    quint16 closedPort = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        closedPort = probe.serverPort();
    }
    Globals::m_Networked = true;
    Globals::m_IP = QStringLiteral("127.0.0.1");
    Globals::m_PortNum = closedPort;
    EXPECT_FALSE(host->io.Open());
    ASSERT_EQ(host->messages.size(), 1);
    // Qt numbers "connection refused" 0; the message shows the program's own code.
    EXPECT_EQ(host->messages[0], QStringLiteral("Server not found on 127.0.0.1:%1\nSocket Error: 101").arg(closedPort));

    for (const int port : {0, -1, 65536, 70000}) {
        host->messages.clear();
        Globals::m_PortNum = port;
        QElapsedTimer t;
        t.start();
        EXPECT_FALSE(host->io.Open()) << port;
        // No connection tried: well short of the connect's time-out.
        EXPECT_LT(t.elapsed(), 1900) << port;
        EXPECT_EQ(host->messages, QStringList{QStringLiteral("Server not found on 127.0.0.1:%1").arg(port)});
    }
}

TEST(SocketErrors, EveryQtErrorHasANonZeroCodeAndAText)
{
    const QMetaEnum errors = QMetaEnum::fromType<QAbstractSocket::SocketError>();
    for (int i = 0; i < errors.keyCount(); ++i) {
        const auto error = static_cast<QAbstractSocket::SocketError>(errors.value(i));
        EXPECT_GT(devlink::SocketErrorCode(error), 100) << errors.key(i);
        EXPECT_FALSE(devlink::SocketErrorText(error).isEmpty()) << errors.key(i);
    }
    EXPECT_EQ(101, devlink::SocketErrorCode(QAbstractSocket::ConnectionRefusedError));
    EXPECT_EQ(102, devlink::SocketErrorCode(QAbstractSocket::RemoteHostClosedError));
    EXPECT_EQ(199, devlink::SocketErrorCode(QAbstractSocket::UnknownSocketError));
}

TEST_F(Transport, DroppedConnectionIsLoggedOnce)
{
    Loopback lb;
    ASSERT_TRUE(lb.listen());
    ASSERT_TRUE(connect(lb));
    lb.peer->close();
    for (int i = 0; i < 20; ++i) {
        host->io.Write(QStringLiteral("^fq;"));
        host->io.ReadAll();
        platform::DoEvents(5);
    }
    ASSERT_EQ(host->activity.size(), 1);
    // Who closed it, in words: a socket's error number means nothing to a
    // user.
    const QString line = host->activity[0];
    EXPECT_TRUE(line.endsWith(QStringLiteral("Network connection to 127.0.0.1:%1 was closed by the other end "
                                             "(the VLA2200's network server).\n")
                                  .arg(lb.server.serverPort())))
        << line.toStdString();
    EXPECT_FALSE(line.contains(QStringLiteral("Socket Error"))) << line.toStdString();
    EXPECT_FALSE(line.contains(QStringLiteral("erial"))) << line.toStdString();
    EXPECT_TRUE(host->io.ClosedByPeer());
    EXPECT_TRUE(host->io.LastRequestUnanswered());

    // Reconnecting and closing on purpose logs nothing more.
    ASSERT_TRUE(host->io.Open());
    EXPECT_FALSE(host->io.ClosedByPeer());
    host->io.Close();
    platform::DoEvents(20);
    EXPECT_EQ(host->activity.size(), 1);
    EXPECT_EQ(host->io.Last().outcome, DataIO::Outcome::NotOpen);
}

TEST_F(Transport, SerialOpenAppliesTheBaudCodeAndZeroMeans38400)
{
    Pty pty;
    ASSERT_FALSE(pty.path.isEmpty());
    host->io.RequestToSend = true; // no modem lines on a pty: harmless
    ASSERT_TRUE(openPty(pty));
    EXPECT_EQ(pty.speed(), 38400);

    host->io.Baud = 14;
    host->io.Reset();
    EXPECT_EQ(pty.speed(), 115200);
    // Close keeps the code; the next Open applies it.
    host->io.Close();
    ASSERT_TRUE(host->io.Open());
    EXPECT_EQ(pty.speed(), 115200);

    host->io.Write(QStringLiteral("^rv;"));
    host->io.XmitWait();
    EXPECT_EQ(receiveAtLeast(pty, 4), QByteArray("^rv;"));

    pty.send("^RV01.23;");
    ASSERT_TRUE(Pulled(host->io, 9));
    EXPECT_EQ(host->io.LookAhead(), QStringLiteral("^RV01.23;"));
    EXPECT_EQ(host->io.ReadAll(), QStringLiteral("^RV01.23;"));

    pty.send("stale;");
    ASSERT_TRUE(Pulled(host->io, 6));
    host->pollBuffer = QStringLiteral("x");
    host->io.Flush();
    EXPECT_EQ(host->io.ReadAll(), QString());
    EXPECT_TRUE(host->pollBuffer.isEmpty());
}

TEST_F(Transport, EveryCallFollowsTheNetworkFlagAtTheTimeOfTheCall)
{
    Pty pty;
    Loopback lb;
    ASSERT_TRUE(lb.listen());
    ASSERT_TRUE(connect(lb));
    ASSERT_TRUE(openPty(pty));

    Globals::m_Networked = true;
    host->io.Write(QStringLiteral("net;"));
    Globals::m_Networked = false;
    // A sign the amplifier has no byte for: nothing at all is written.
    EXPECT_FALSE(host->io.Write(QStringLiteral("^bt\u20ac;")));
    EXPECT_TRUE(host->io.Write(QStringLiteral("ser;")));
    EXPECT_EQ(lb.receiveAtLeast(4), QByteArray("net;"));
    EXPECT_EQ(receiveAtLeast(pty, 4), QByteArray("ser;"));

    // Bytes come back one character per byte, never decoded as UTF-8.
    pty.send(QByteArray("\xC3\xA9\xB0;", 4));
    ASSERT_TRUE(Pulled(host->io, 4));
    EXPECT_EQ(host->io.LookAhead(), QStringLiteral("\u00c3\u00a9\u00b0;"));
    EXPECT_EQ(host->io.ReadAll(), QStringLiteral("\u00c3\u00a9\u00b0;"));
}

TEST_F(Transport, SerialOpenWithoutAPortFails)
{
    Globals::m_Networked = false;
    EXPECT_FALSE(host->io.Open());
    host->io.SerialPort = {QStringLiteral("/nonexistent/tty"), QStringLiteral("/nonexistent/tty")};
    EXPECT_FALSE(host->io.Open());
    EXPECT_TRUE(host->messages.isEmpty());
}

TEST_F(Transport, ReplySentJustBeforeTheServerClosesIsStillRead)
{
    Loopback lb;
    ASSERT_TRUE(lb.listen());
    ASSERT_TRUE(connect(lb));
    lb.peer->write("^SN12345;");
    lb.peer->flush();
    lb.peer->close();
    platform::SleepMs(50);
    EXPECT_EQ(host->io.ReadAll(), QStringLiteral("^SN12345;"));
    platform::DoEvents(20);
    EXPECT_EQ(host->activity.size(), 1);
}

TEST_F(Transport, ServerThatNeverAnswersTheConnectGivesTheTimeOutMessage)
{
    // A loopback listener whose accept queue is full: the kernel drops
    // further connection requests, so the connect neither succeeds nor
    // fails, as with an address where nothing answers.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(listener, 0), 0);
    socklen_t len = sizeof addr;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
    const quint16 port = ntohs(addr.sin_port);
    std::vector<std::unique_ptr<QTcpSocket>> fillers;
    for (int i = 0; i < 4; ++i) {
        fillers.push_back(std::make_unique<QTcpSocket>());
        fillers.back()->connectToHost(QHostAddress::LocalHost, port);
        fillers.back()->waitForConnected(100);
    }

    Globals::m_Networked = true;
    Globals::m_IP = QStringLiteral("127.0.0.1");
    Globals::m_PortNum = port;
    QElapsedTimer t;
    t.start();
    const bool opened = host->io.Open();
    const qint64 ms = t.elapsed();
    fillers.clear();
    ::close(listener);

    EXPECT_FALSE(opened);
    // The program's own time-out, not the system's (minutes); a loaded
    // machine may wake it late.
    EXPECT_GE(ms, 1900);
    EXPECT_LT(ms, 10000);
    EXPECT_EQ(host->messages, QStringList{QStringLiteral("Server not found on 127.0.0.1:%1").arg(port)});
}

TEST_F(Transport, SerialDeviceThatGoesAwayIsLoggedOnceAndTheLinkReadsAsClosed)
{
    Pty pty;
    ASSERT_TRUE(openPty(pty));
    pty.hangUp();
    for (int i = 0; i < 20; ++i) {
        host->io.Write(QStringLiteral("^fq;"));
        EXPECT_EQ(host->io.ReadAll(), QString());
        platform::DoEvents(5);
    }
    EXPECT_FALSE(host->serial.isOpen());
    ASSERT_EQ(host->activity.size(), 1);
    // Said in words, with the system's own text in brackets.
    const QString line = host->activity[0].trimmed();
    const QString head = QStringLiteral("The serial connection to the VLA2200 was lost (");
    ASSERT_TRUE(line.contains(head)) << line.toStdString();
    const QString reason = line.mid(line.indexOf(head) + head.size());
    EXPECT_TRUE(reason.endsWith(u')')) << line.toStdString();
    EXPECT_GT(reason.size(), 1) << "the system's text is kept";

    // Another port opens and works as before.
    Pty other;
    ASSERT_TRUE(openPty(other));
    other.send("^AN1;");
    ASSERT_TRUE(Pulled(host->io, 5));
    EXPECT_EQ(host->io.ReadAll(), QStringLiteral("^AN1;"));
    EXPECT_EQ(host->activity.size(), 1);
}

// A device that hangs up while nothing is written: seen by a look at the
// link alone (no event loop: a wait between its looks), and by the event
// loop alone (no look: the program idle), each once, with the port closed.
TEST_F(Transport, SerialDeviceThatHangsUpUnderNoWriteIsSeenByALookOrTheEventLoop)
{
    enum class Seen { ByALook, ByTheEventLoop };
    for (const Seen seen : {Seen::ByALook, Seen::ByTheEventLoop}) {
        SCOPED_TRACE(seen == Seen::ByALook ? "a look" : "the event loop");
        fresh();
        Pty pty;
        ASSERT_TRUE(openPty(pty));
        QSignalSpy closed(&host->io, &DataIO::ClosedNotByProgram);
        pty.hangUp();
        if (seen == Seen::ByALook) {
            EXPECT_FALSE(host->io.LinkOpen());
        } else {
            ASSERT_TRUE(QTest::qWaitFor([&] { return !host->serial.isOpen(); }, kSafetyNetMs));
        }
        EXPECT_TRUE(host->io.ClosedByFailure());
        EXPECT_EQ(host->io.OpenFault().kind, devlink::PortFaultKind::Gone);
        platform::DoEvents(20);
        EXPECT_EQ(closed.count(), 1);
        ASSERT_EQ(host->activity.size(), 1) << host->activity.join('|').toStdString();
        EXPECT_TRUE(host->activity[0].contains(QStringLiteral("The serial connection to the VLA2200 was lost (")))
            << host->activity[0].toStdString();
    }
}

namespace {

// A pseudo-terminal behind a name of its own (a link), as the system names
// an adapter: pulled out, the device goes away and the name leads nowhere;
// plugged in again, a new device comes under the same name.
class NamedPty {
public:
    NamedPty() { plug(); }
    void unplug()
    {
        QFile::remove(name);
        pty.reset();
    }
    bool plug()
    {
        pty = std::make_unique<Pty>();
        QFile::remove(name);
        return !pty->path.isEmpty() && QFile::link(pty->path, name);
    }
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("ttyVLA%1").arg(QCoreApplication::applicationPid()));
    std::unique_ptr<Pty> pty;
};

} // namespace

// A request answered on the serial port is recorded as answered, one that
// is not stays asked: the tools and the look-out read "unanswered" from it.
TEST_F(Transport, ASerialRequestIsRecordedAskedThenAnswered)
{
    Pty pty;
    ASSERT_TRUE(openPty(pty));
    host->io.Write(QStringLiteral("^rv;"));
    EXPECT_EQ(host->io.BytesAvailable(), 0);
    EXPECT_EQ(host->io.Last().outcome, DataIO::Outcome::Asked);
    EXPECT_TRUE(host->io.LastRequestUnanswered());
    pty.send("^RV01.60;");
    ASSERT_TRUE(QTest::qWaitFor([&] { return host->io.BytesAvailable() > 0; }, 5000));
    EXPECT_EQ(host->io.Last().outcome, DataIO::Outcome::Answered);
    EXPECT_FALSE(host->io.LastRequestUnanswered());
    EXPECT_GE(host->io.LastAnswerDelay().ms, 0);
    EXPECT_EQ(host->io.LastAnswerDelay().rate, 38400);
}

// The device of a serial port fails (an adapter pulled out): the transport
// opens the port again by itself once the device is back under its name,
// and says so. A port the program closed meanwhile (the user unticked it),
// or a failure seen from the network path, is not its to open; while an
// exchange waits for its answer, the port is opened only once it is over.
TEST_F(Transport, AFailedSerialPortIsOpenedAgainOnceItsDeviceIsBackUnlessTheProgramClosedIt)
{
    enum class Meanwhile { Nothing, ClosedByProgram, NetworkChosen, ExchangeOut };
    const struct {
        const char* name;
        Meanwhile meanwhile;
    } cases[] = {
        {"nothing", Meanwhile::Nothing},
        {"closed by the program", Meanwhile::ClosedByProgram},
        {"network chosen", Meanwhile::NetworkChosen},
        {"an exchange out", Meanwhile::ExchangeOut},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        NamedPty adapter;
        Globals::m_Networked = false;
        host->io.SerialPort = {adapter.name, adapter.name};
        ASSERT_TRUE(host->io.Open());
        QSignalSpy reopened(&host->io, &DataIO::PortReopened);
        adapter.unplug();
        host->io.Write(QStringLiteral("^fq;"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !host->io.LinkOpen(); }, 5000));
        EXPECT_TRUE(host->io.ClosedByFailure());
        switch (c.meanwhile) {
        case Meanwhile::Nothing:
        case Meanwhile::ExchangeOut:
            break;
        case Meanwhile::ClosedByProgram:
            host->io.Close();
            EXPECT_EQ(host->io.Last().outcome, DataIO::Outcome::NotOpen);
            break;
        case Meanwhile::NetworkChosen:
            Globals::m_Networked = true;
            // Of the network path nothing failed: it was never opened.
            EXPECT_EQ(host->io.Last().outcome, DataIO::Outcome::NotOpen);
            EXPECT_TRUE(host->io.Last().networked);
            EXPECT_FALSE(host->io.ClosedNotByUs());
            break;
        }
        std::optional<devlink::ExchangeScope> exchange;
        if (c.meanwhile == Meanwhile::ExchangeOut)
            exchange.emplace();
        ASSERT_TRUE(adapter.plug());
        if (exchange) {
            // The device is back, but a question waits for its answer on
            // the port as it found it.
            platform::DoEvents(8 * DataIO::kReopenIntervalMs);
            EXPECT_EQ(reopened.count(), 0);
            EXPECT_FALSE(host->io.LinkOpen());
            exchange.reset();
        }
        if (c.meanwhile == Meanwhile::Nothing || c.meanwhile == Meanwhile::ExchangeOut) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return reopened.count() == 1; }, 10000));
            EXPECT_TRUE(host->io.LinkOpen());
            EXPECT_EQ(host->io.Last().outcome, DataIO::Outcome::Open);
            // Nothing is asked on it by the transport.
            EXPECT_EQ(receiveFor(*adapter.pty, 50), QByteArray());
        } else {
            platform::DoEvents(8 * DataIO::kReopenIntervalMs);
            EXPECT_EQ(reopened.count(), 0);
            Globals::m_Networked = false;
            EXPECT_FALSE(host->io.LinkOpen());
        }
    }
}

// A port named by a pseudo-terminal's number (/dev/pts/N) that fails is
// not opened again: once its other end has closed, the number goes to the
// next terminal opened, anyone's, and that is no adapter come back.
TEST_F(Transport, AFailedBarePseudoTerminalIsNotOpenedAgainWhenItsNumberComesBack)
{
    auto first = std::make_unique<Pty>();
    ASSERT_TRUE(openPty(*first));
    const QString number = first->path;
    ASSERT_TRUE(number.startsWith(QStringLiteral("/dev/pts/"))) << number.toStdString();
    QSignalSpy reopened(&host->io, &DataIO::PortReopened);
    first->hangUp();
    host->io.Write(QStringLiteral("^fq;"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !host->io.LinkOpen(); }, 5000));
    ASSERT_TRUE(host->io.ClosedByFailure());
    first.reset();
    // Somebody else's terminal under the same number. The lowest free
    // number is handed out, but programs running beside this one (other
    // tests) open terminals too and may hold it for a while: terminals are
    // opened until one gets it, those below it kept so that no lower
    // number comes back to us, those above it closed at once.
    const auto numberOf = [](const QString& path) { return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1).toInt(); };
    std::unique_ptr<Pty> again;
    std::vector<std::unique_ptr<Pty>> below;
    QElapsedTimer waited;
    waited.start();
    while (!again && waited.elapsed() < 30000) {
        auto other = std::make_unique<Pty>();
        if (other->path.isEmpty())
            break;
        if (other->path == number)
            again = std::move(other);
        else if (numberOf(other->path) < numberOf(number))
            below.push_back(std::move(other));
        else
            platform::SleepMs(2);
    }
    ASSERT_TRUE(again) << "the number was not handed out again";
    platform::DoEvents(8 * DataIO::kReopenIntervalMs);
    EXPECT_EQ(reopened.count(), 0);
    EXPECT_FALSE(host->io.LinkOpen());
    EXPECT_EQ(receiveFor(*again, 50), QByteArray());
}

// A pseudo-terminal that another program holds is the same terminal all
// the while: the transport tries it again, says who holds it as the
// holder changes (here an flock, as picocom holds a port, then a lock
// file, as minicom does), and opens it by itself once the last lets go.
TEST_F(Transport, AHeldPseudoTerminalIsOpenedByItselfOnceItsHolderLetsGo)
{
    Pty pty;
    ASSERT_TRUE(pty.path.startsWith(QStringLiteral("/dev/pts/"))) << pty.path.toStdString();
    // Not handed to the process started below, which would hold the flock.
    int held = ::open(QFile::encodeName(pty.path).constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    auto closeHeld = qScopeGuard([&] {
        if (held >= 0)
            ::close(held);
    });
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    QSignalSpy reopened(&host->io, &DataIO::PortReopened);
    QSignalSpy changed(&host->io, &DataIO::OpenFaultChanged);
    EXPECT_FALSE(openPty(pty));
    EXPECT_EQ(host->io.OpenFault().kind, devlink::PortFaultKind::Busy);

    QProcess sleeper;
    sleeper.start(QStringLiteral("sleep"), {QStringLiteral("600")});
    ASSERT_TRUE(sleeper.waitForStarted(30000));
    const QString lock = devlink::SerialLockFile(pty.path);
    auto removeLock = qScopeGuard([&] {
        QFile::remove(lock);
        sleeper.kill();
        sleeper.waitForFinished(30000);
    });
    QFile file(lock);
    ASSERT_TRUE(file.open(QIODevice::NewOnly)) << lock.toStdString();
    file.write(QByteArray::number(sleeper.processId()).rightJustified(10, ' ') + '\n');
    file.close();
    ::close(held);
    held = -1;
    EXPECT_TRUE(QTest::qWaitFor([&] { return host->io.OpenFault().holderPid == sleeper.processId(); }, 30000));
    EXPECT_EQ(host->io.OpenFault().holder, QStringLiteral("sleep"));
    EXPECT_GE(changed.count(), 2);
    EXPECT_EQ(reopened.count(), 0);

    QFile::remove(lock);
    EXPECT_TRUE(QTest::qWaitFor([&] { return reopened.count() == 1; }, 30000))
        << host->io.OpenFault().words.toStdString() << host->io.OpenFault().holderPid;
    EXPECT_TRUE(host->io.LinkOpen());
    EXPECT_EQ(host->io.OpenFault().kind, devlink::PortFaultKind::None);
    // The transport's own lock file, in ten columns, goes with the port.
    QFile own(lock);
    ASSERT_TRUE(own.open(QIODevice::ReadOnly)) << lock.toStdString();
    EXPECT_EQ(own.readAll(), QByteArray::number(qint64(::getpid())).rightJustified(10, ' ') + '\n');
    host->io.Close();
    EXPECT_FALSE(QFileInfo::exists(lock));
}
