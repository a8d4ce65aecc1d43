// The two ways a data connection is let go of outside a transfer's own
// end: a protected one given up half set up is closed in the background
// within its bound, whatever the server does; a send into a connection the
// server reset says so in the words every other message uses.

#include "FtpTestKit.h"
#include "ftp/FTPDataClosing.h"
#include "ftp/FTPDataEnd.h"

#include <QTcpServer>

#include <poll.h>
#include <sys/socket.h>

using namespace ftptest;

namespace {

// A loopback connection: the client's socket and the server's end of it.
struct Pair {
    QTcpServer listener;
    QPointer<QTcpSocket> server;
    bool Open(QAbstractSocket& client)
    {
        if (!listener.listen(QHostAddress::LocalHost))
            return false;
        client.connectToHost(QHostAddress::LocalHost, listener.serverPort());
        return testsupport::WaitFor([&] {
            if (!server && listener.hasPendingConnections())
                server = listener.nextPendingConnection();
            return server && client.state() == QAbstractSocket::ConnectedState;
        });
    }
};

// The server never answers the handshake: the connection is still cut,
// within the bound and not long after it.
TEST_F(FtpTest, AHalfSetUpProtectedConnectionIsCutAtItsBound)
{
    auto* socket = new QSslSocket;
    Pair pair;
    ASSERT_TRUE(pair.Open(*socket));
    bool cut = false;
    QObject::connect(pair.server, &QTcpSocket::disconnected, [&] { cut = true; });
    QObject holder;
    QElapsedTimer since;
    since.start();
    QPointer<FTPDataClosing> closing =
        new FTPDataClosing(&holder, socket, QSslConfiguration::defaultConfiguration(), QStringLiteral("127.0.0.1"));
    EXPECT_TRUE(testsupport::WaitFor([&] { return cut && !closing; }, FTPDataClosing::kBoundMs + 5000));
    // Not cut before its time (a coarse timer may fire 5 % early).
    EXPECT_GE(since.elapsed(), FTPDataClosing::kBoundMs * 94 / 100);
}

// The peer's reset waits on our side until the next send meets it.
TEST_F(FtpTest, ASendIntoAResetConnectionSaysTheServerResetIt)
{
    QTcpSocket client;
    Pair pair;
    ASSERT_TRUE(pair.Open(client));
    FTPDataEnd end(nullptr, client.socketDescriptor());
    const linger hard{1, 0}; // close with a reset, not a FIN
    ASSERT_EQ(::setsockopt(static_cast<int>(pair.server->socketDescriptor()), SOL_SOCKET, SO_LINGER, &hard, sizeof hard), 0);
    pair.server->abort();
    pollfd reset{static_cast<int>(client.socketDescriptor()), POLLIN, 0};
    ASSERT_EQ(::poll(&reset, 1, 5000), 1);
    QString failure;
    EXPECT_EQ(end.Send("x", 1, &failure), -1);
    EXPECT_EQ(failure, ResetInWords());
    EXPECT_EQ(failure, QStringLiteral("107 (the server reset the connection)"));
}

} // namespace
