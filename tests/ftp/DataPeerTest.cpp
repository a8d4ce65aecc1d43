// Who may open an active-mode data connection, and the local folder a
// folder item names.

#include "FtpTestKit.h"

#include <QTcpServer>

using namespace ftptest;
using testsupport::ScriptedFtpServer;

namespace {

class DataPeerTest : public FtpTest {
protected:
    // A logged-on active-mode session on a scripted server whose PWD
    // answers "/".
    void ActiveLogon(ScriptedFtpServer& server)
    {
        server.replies = {{"USER", "230 ok\r\n"}, {"PWD", "257 \"/\"\r\n"}};
        session->SetLoginInfo(QStringLiteral("127.0.0.1"), QStringLiteral("me"), QStringLiteral("x"));
        session->CommandPort = server.Port();
        session->PassiveMode = false;
        Run([&] { session->Logon(); }, 0);
    }
};

// The data port a PORT command names.
quint16 PortOf(const QString& command)
{
    const QStringList f = command.mid(5).split(QLatin1Char(','));
    return static_cast<quint16>(f.value(4).toInt() * 256 + f.value(5).toInt());
}

// The server's side of a LIST in active mode: 150, the listing on a
// connection to `port`, then 226.
void ServeListing(ScriptedFtpServer& server, QTcpSocket& data, quint16 port, const QByteArray& listing)
{
    server.Send("150 here\r\n");
    data.connectToHost(QHostAddress::LocalHost, port);
    data.waitForConnected(2000);
    data.write(listing);
    data.disconnectFromHost();
    server.SendLater("226 done\r\n", 100);
}

// A connection from another address reaches the listener first: it is
// closed, and the listing comes from the server's own connection.
TEST_F(DataPeerTest, ActiveModeTakesDataOnlyFromTheServer)
{
    ScriptedFtpServer server;
    ActiveLogon(server);
    quint16 port = 0;
    QTcpSocket intruder;
    QTcpSocket real;
    server.onCommand = [&](const QString& command) {
        if (command.startsWith(QLatin1String("PORT "))) {
            port = PortOf(command);
            // Another host's address on the loopback net, to the client's
            // listener on 127.0.0.1.
            intruder.bind(QHostAddress(QStringLiteral("127.0.0.2")));
            intruder.connectToHost(QHostAddress::LocalHost, port);
            intruder.waitForConnected(2000);
            intruder.write("intruder's listing\r\n");
            intruder.flush();
            server.SendLater("200 ok\r\n", 100);
            return true;
        }
        if (command.startsWith(QLatin1String("LIST"))) {
            ServeListing(server, real, port, "server's listing\r\n");
            return true;
        }
        return false;
    };
    Run([&] { session->GetDirList(); });
    EXPECT_EQ(Of('E'), QStringList());
    EXPECT_EQ(session->DirectoryFileList, QStringLiteral("server's listing\r\n"));
    testsupport::WaitFor([&] { return intruder.state() == QAbstractSocket::UnconnectedState; });
    EXPECT_EQ(intruder.state(), QAbstractSocket::UnconnectedState);
    // The refusal is in the log, with the address refused.
    EXPECT_EQ(Of('T').filter(QStringLiteral("127.0.0.2")),
              QStringList{QStringLiteral("Refused a data connection from 127.0.0.2: only the server (127.0.0.1) may connect.")});
}

// Another program (or another session) listening on the data port moves
// the listener on through the range; the PORT command names the port that
// listens. With every port of the range taken, the operation fails.
TEST_F(DataPeerTest, ActiveModePassesOverAPortInUse)
{
    QTcpServer taken;
    ASSERT_TRUE(taken.listen(QHostAddress::LocalHost));
    const int busy = taken.serverPort();
    ScriptedFtpServer server;
    ActiveLogon(server);
    quint16 announced = 0;
    QTcpSocket data;
    server.onCommand = [&](const QString& command) {
        if (command.startsWith(QLatin1String("PORT "))) {
            announced = PortOf(command);
            server.Send("200 ok\r\n");
            return true;
        }
        if (command.startsWith(QLatin1String("LIST"))) {
            ServeListing(server, data, announced, "listing\r\n");
            return true;
        }
        return false;
    };
    session->SetDataPortRange(busy, busy + 8);
    session->DataPort = busy;
    Run([&] { session->GetDirList(); });
    EXPECT_EQ(Of('E'), QStringList());
    EXPECT_GT(announced, busy);
    EXPECT_LE(announced, busy + 8);
    EXPECT_EQ(session->DirectoryFileList, QStringLiteral("listing\r\n"));

    // Every port of a range of two taken: the error names the range.
    QTcpServer low;
    QTcpServer high;
    for (int i = 0; i < 50 && !high.isListening(); ++i) {
        low.close();
        if (low.listen(QHostAddress::LocalHost) && low.serverPort() < 65535)
            high.listen(QHostAddress::LocalHost, low.serverPort() + 1);
    }
    ASSERT_TRUE(high.isListening());
    calls.clear();
    session->SetDataPortRange(low.serverPort(), high.serverPort());
    session->DataPort = low.serverPort();
    Run([&] { session->GetDirList(); });
    EXPECT_EQ(Of('E'), QStringList{QStringLiteral("Error: no port from %1 to %2 is free for the data connection.")
                                       .arg(low.serverPort())
                                       .arg(high.serverPort())});
}

TEST_F(DataPeerTest, FolderItemIsTheLocalFolderAndAFileItemNamesItsFolder)
{
    const QString folder = TempDir(QStringLiteral("items/fw"));
    WriteFile(folder + QStringLiteral("/notes.rtf"), "n");
    session->SetLocalFolderItem(QFileInfo(folder));
    EXPECT_EQ(session->GetLocalDirectoryPathName(), folder + QLatin1Char('/'));
    EXPECT_EQ(session->GetFileCount(), -1);
    session->SetLocalFolderItem(QFileInfo(folder + QStringLiteral("/notes.rtf")));
    EXPECT_EQ(session->GetLocalDirectoryPathName(), folder + QLatin1Char('/'));
    EXPECT_EQ(session->FileQueue(), QStringList{QStringLiteral("notes.rtf")});
}

} // namespace
