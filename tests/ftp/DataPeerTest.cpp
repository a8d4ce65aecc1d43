// Who may open an active-mode data connection, and the local folder a
// folder item names.

#include "FtpTestKit.h"

#include <QTcpServer>

using namespace ftptest;
using testsupport::ScriptedFtpServer;

namespace {

using DataPeerTest = FtpTest;

// A connection from another address reaches the listener first: it is
// closed, and the listing comes from the server's own connection.
TEST_F(DataPeerTest, ActiveModeTakesDataOnlyFromTheServer)
{
    ScriptedFtpServer server;
    server.replies = {{"USER", "230 ok\r\n"}, {"PWD", "257 \"/\"\r\n"}};
    quint16 port = 0;
    QTcpSocket intruder;
    QTcpSocket real;
    server.onCommand = [&](const QString& command) {
        if (command.startsWith(QLatin1String("PORT "))) {
            const QStringList f = command.mid(5).split(QLatin1Char(','));
            port = static_cast<quint16>(f.value(4).toInt() * 256 + f.value(5).toInt());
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
            server.Send("150 here\r\n");
            real.connectToHost(QHostAddress::LocalHost, port);
            real.waitForConnected(2000);
            real.write("server's listing\r\n");
            real.disconnectFromHost();
            server.SendLater("226 done\r\n", 100);
            return true;
        }
        return false;
    };
    session->SetLoginInfo(QStringLiteral("127.0.0.1"), QStringLiteral("me"), QStringLiteral("x"));
    session->CommandPort = server.Port();
    session->PassiveMode = false;
    Run([&] { session->Logon(); }, 0);
    Run([&] { session->GetDirList(); });
    EXPECT_EQ(Of('E'), QStringList());
    EXPECT_EQ(session->DirectoryFileList, QStringLiteral("server's listing\r\n"));
    testsupport::WaitFor([&] { return intruder.state() == QAbstractSocket::UnconnectedState; }, 2000);
    EXPECT_EQ(intruder.state(), QAbstractSocket::UnconnectedState);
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
    server.replies = {{"USER", "230 ok\r\n"}, {"PWD", "257 \"/\"\r\n"}};
    int announced = 0;
    QTcpSocket data;
    server.onCommand = [&](const QString& command) {
        if (command.startsWith(QLatin1String("PORT "))) {
            const QStringList f = command.mid(5).split(QLatin1Char(','));
            announced = f.value(4).toInt() * 256 + f.value(5).toInt();
            server.Send("200 ok\r\n");
            return true;
        }
        if (command.startsWith(QLatin1String("LIST"))) {
            server.Send("150 here\r\n");
            data.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(announced));
            data.waitForConnected(2000);
            data.write("listing\r\n");
            data.disconnectFromHost();
            server.SendLater("226 done\r\n", 100);
            return true;
        }
        return false;
    };
    session->SetLoginInfo(QStringLiteral("127.0.0.1"), QStringLiteral("me"), QStringLiteral("x"));
    session->CommandPort = server.Port();
    session->PassiveMode = false;
    Run([&] { session->Logon(); }, 0);
    session->SetDataPortRange(busy, busy + 8);
    session->DataPort = busy;
    Run([&] { session->GetDirList(); });
    EXPECT_EQ(Of('E'), QStringList());
    EXPECT_GT(announced, busy);
    EXPECT_LE(announced, busy + 8);
    EXPECT_EQ(session->DirectoryFileList, QStringLiteral("listing\r\n"));

    calls.clear();
    session->SetDataPortRange(busy, busy);
    Run([&] { session->GetDirList(); });
    EXPECT_EQ(Of('E'), QStringList{QStringLiteral("Error: cannot listen for the data connection on port %1.").arg(busy)});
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
