// The session's operations that the program does not call yet: the queue
// of local items, local deletes, the cancel, the logon and time queries,
// the passive connect to a given port and a download into a given item.

#include "FtpTestKit.h"

#include <QPointer>
#include <QTimer>

using namespace ftptest;
using testsupport::ScriptedFtpServer;

namespace {

class SessionOperationsTest : public FtpTest {
protected:
    void LogonScripted(ScriptedFtpServer& server)
    {
        server.replies.insert(QStringLiteral("USER"), "230 ok\r\n");
        session->SetLoginInfo(QStringLiteral("127.0.0.1"), QStringLiteral("me"), QStringLiteral("x"));
        session->CommandPort = server.Port();
        Run([&] { session->Logon(); }, 0);
        ASSERT_EQ(Of('E'), QStringList());
    }
};

TEST_F(SessionOperationsTest, FolderItemQueueIsLastInFirstOut)
{
    const QString dir = TempDir(QStringLiteral("items"));
    session->AddFile(QFileInfo(dir + QStringLiteral("/a")));
    session->AddFile(QFileInfo(dir + QStringLiteral("/b")));
    EXPECT_EQ(session->GetNextFolderItem().fileName(), QStringLiteral("b"));
    EXPECT_EQ(session->GetNextFolderItem().fileName(), QStringLiteral("a"));
    EXPECT_TRUE(session->GetNextFolderItem().filePath().isEmpty());
    // The name queue is a queue of its own.
    EXPECT_EQ(session->GetFileCount(), -1);
}

// A file and an empty folder go; a folder with contents stays whole; a
// link goes by itself and its target stays; nothing, or an item that is
// not there, changes nothing.
TEST_F(SessionOperationsTest, DeleteLocalItemNeverTakesATree)
{
    const QString dir = TempDir(QStringLiteral("del"));
    WriteFile(dir + QStringLiteral("/file.bin"), "x");
    QDir().mkpath(dir + QStringLiteral("/empty"));
    QDir().mkpath(dir + QStringLiteral("/full/inner"));
    WriteFile(dir + QStringLiteral("/full/keep.bin"), "keep");
    ASSERT_TRUE(QFile::link(dir + QStringLiteral("/full"), dir + QStringLiteral("/link")));

    for (const char* name : {"file.bin", "empty", "full", "link", "missing"})
        session->DeleteLocalFile(QFileInfo(dir + QLatin1Char('/') + QLatin1String(name)));
    session->DeleteLocalFile(QFileInfo());

    EXPECT_EQ(QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
              QStringList{QStringLiteral("full")});
    EXPECT_EQ(ReadFile(dir + QStringLiteral("/full/keep.bin")), QByteArray("keep"));
    EXPECT_TRUE(QFileInfo(dir + QStringLiteral("/full/inner")).isDir());
    EXPECT_EQ(calls.size(), 0u);
}

TEST_F(SessionOperationsTest, NoLoginAndSessionTime)
{
    EXPECT_TRUE(session->VerifyNoLogin());
    const QString set = QStringLiteral("x");
    const QString none;
    for (int field = 0; field < 3; ++field) {
        session->SetLoginInfo(field == 0 ? set : none, field == 1 ? set : none, field == 2 ? set : none);
        EXPECT_FALSE(session->VerifyNoLogin()) << field;
    }
    const double first = session->CalcSessionTime();
    EXPECT_GE(first, 0.0);
    platform::DoEvents(120);
    const double second = session->CalcSessionTime();
    EXPECT_GE(second - first, 0.1);
    EXPECT_LT(second - first, 10.0);
}

// A cancel ends the running operation with one report, its message even
// when empty, and closes both connections although the session is logged
// on; the next immediate operation finds no connection.
TEST_F(SessionOperationsTest, CancelClosesALoggedOnSession)
{
    ScriptedFtpServer server;
    server.onCommand = [](const QString& command) { return command.startsWith(QLatin1String("CWD")); };
    LogonScripted(server);
    session->SetServerDirectoryPathName(QStringLiteral("/fw"));
    session->ChangeDir();
    ASSERT_TRUE(testsupport::WaitFor([&] { return server.commands.contains(QStringLiteral("CWD /fw")); }));
    const int before = Ends();

    session->CancelFTPSession(QString());
    EXPECT_EQ(Ends(), before + 1);
    EXPECT_EQ(Of('E').last(), QString());
    EXPECT_FALSE(session->HasSockets());
    EXPECT_FALSE(session->Timer()->isActive());
    EXPECT_TRUE(testsupport::WaitFor([&] { return server.Control() == nullptr ||
                                                  server.Control()->state() != QAbstractSocket::ConnectedState; }));

    // Nothing runs any more: a second cancel reports nothing.
    session->CancelFTPSession(QStringLiteral("again"));
    EXPECT_EQ(Ends(), before + 1);
    Run([&] { session->ChangeDir(); });
    EXPECT_EQ(Of('E').last(), QStringLiteral("Data Socket is no longer active."));
}

TEST_F(SessionOperationsTest, CancelWithASuccessTextReportsSuccess)
{
    ScriptedFtpServer server;
    server.onCommand = [](const QString& command) { return command.startsWith(QLatin1String("CWD")); };
    LogonScripted(server);
    session->ChangeDir();
    session->CancelFTPSession(QStringLiteral("Logoff Complete."));
    EXPECT_EQ(Of('S').last(), QStringLiteral("Logoff Complete."));
    EXPECT_FALSE(session->HasSockets());
}

// The data socket connects to the given port at the control connection's
// peer; no port, a port out of range or no connection does nothing.
TEST_F(SessionOperationsTest, SetPassivePortConnectsToTheServer)
{
    EXPECT_FALSE(session->SetPassivePort(2121));
    ScriptedFtpServer server;
    QPointer<QTcpSocket> data;
    server.onDataConnection = [&](QTcpSocket* s) { data = s; };
    LogonScripted(server);
    const int port = FTPSessionClass::CalculatePassivePort(QString::fromLatin1(server.PasvReply()));
    for (const int bad : {0, -1, 65536})
        EXPECT_FALSE(session->SetPassivePort(bad)) << bad;
    EXPECT_FALSE(session->Data()->HasConnection());
    ASSERT_TRUE(session->SetPassivePort(port));
    ASSERT_TRUE(testsupport::WaitFor([&] { return data != nullptr; }));
    EXPECT_EQ(data->peerAddress().toIPv4Address(), QHostAddress(QHostAddress::LocalHost).toIPv4Address());
}

// A download given an item goes there, wherever it lies, and nothing is
// left in the local folder; an item that cannot be made ends the download
// with the local-file error; outside a download only the name is taken.
TEST_F(SessionOperationsTest, DownloadIntoAGivenItem)
{
    ScriptedFtpServer server;
    QPointer<QTcpSocket> data;
    server.onDataConnection = [&](QTcpSocket* s) { data = s; };
    server.replies.insert(QStringLiteral("TYPE"), "200 ok\r\n");
    server.onCommand = [](const QString& command) { return command.startsWith(QLatin1String("RETR")); };
    LogonScripted(server);
    const QString local = TempDir(QStringLiteral("local"));
    const QString elsewhere = TempDir(QStringLiteral("elsewhere"));
    session->SetLocalDirectoryPathName(local);

    const QFileInfo item(elsewhere + QStringLiteral("/item.bin"));
    EXPECT_TRUE(session->Data()->SetFileFolderItem(item)); // a logon: the name only
    EXPECT_EQ(session->Data()->GetFileName(), QStringLiteral("item.bin"));
    EXPECT_FALSE(item.exists());

    const QByteArray body(200000, 'q');
    const int before = Ends();
    session->AddFileName(QStringLiteral("server.bin"));
    session->GetSingleFile();
    ASSERT_TRUE(testsupport::WaitFor([&] { return server.commands.contains(QStringLiteral("RETR server.bin")) && data; }));
    ASSERT_TRUE(session->Data()->SetFileFolderItem(item));
    server.Send("150 go\r\n226 done\r\n");
    data->write(body);
    data->disconnectFromHost();
    ASSERT_TRUE(WaitEnds(before + 1));
    EXPECT_EQ(Of('S').last(), QStringLiteral("File Transfer Complete."));
    EXPECT_EQ(ReadFile(item.absoluteFilePath()), body);
    EXPECT_EQ(QDir(local).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());

    data = nullptr;
    session->AddFileName(QStringLiteral("server.bin"));
    session->GetSingleFile();
    ASSERT_TRUE(testsupport::WaitFor([&] { return server.commands.count(QStringLiteral("RETR server.bin")) == 2; }));
    EXPECT_FALSE(session->Data()->SetFileFolderItem(QFileInfo(elsewhere + QStringLiteral("/no/such/item.bin"))));
    ASSERT_TRUE(WaitEnds(before + 2));
    EXPECT_EQ(Of('E').last(), QStringLiteral("Error writing local file: item.bin"));
    EXPECT_EQ(QDir(local).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
}

} // namespace
