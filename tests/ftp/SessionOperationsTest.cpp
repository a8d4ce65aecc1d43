// The session's operations that the program does not call yet: the queue
// of local items, local deletes, the cancel, the logon and time queries,
// the passive connect to a given port and a download into a given item.

#include "FtpTestKit.h"
#include "support/Recorded.h"

#include <QPointer>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>

using namespace ftptest;
using testsupport::ScriptedFtpServer;

// The session's own deletion by name, which only its machines call.
struct FTPSessionTestAccess {
    static void DeleteLocalFile(FTPSessionClass& session, const QString& name) { session.DeleteLocalFile(name); }
};

namespace {

// Records each reported line with the step the session is in.
class StepRecorder : public RecordingStatus {
public:
    StepRecorder(FTPSessionClass* session, std::vector<Call>* calls) : RecordingStatus(session, calls) {}
    void Response_FTP(const QString& l) override
    {
        steps << Session->GetCurrentFTPStep() + QLatin1Char(':') + l;
        RecordingStatus::Response_FTP(l);
    }
    QStringList steps;
};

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

// A name deletes that file of the local folder and nothing anywhere else:
// a name that climbs out, names a path or is no name at all is refused.
TEST_F(SessionOperationsTest, DeleteLocalFileByNameStaysInTheLocalFolder)
{
    const QString root = TempDir(QStringLiteral("byname"));
    const QString dir = root + QStringLiteral("/in");
    QDir().mkpath(dir + QStringLiteral("/sub"));
    for (const char* path : {"/outside.txt", "/in/mine.txt", "/in/sub/deep.txt"})
        WriteFile(root + QLatin1String(path), "keep");
    session->SetLocalDirectoryPathName(dir);
    for (const QString& name : {QStringLiteral("../outside.txt"), QStringLiteral("sub/deep.txt"),
                                QStringLiteral("sub/../../outside.txt"), QStringLiteral(".."), QStringLiteral("."),
                                QString(), root + QStringLiteral("/outside.txt")})
        FTPSessionTestAccess::DeleteLocalFile(*session, name);
    for (const char* path : {"/outside.txt", "/in/mine.txt", "/in/sub/deep.txt"})
        EXPECT_EQ(ReadFile(root + QLatin1String(path)), QByteArray("keep")) << path;
    FTPSessionTestAccess::DeleteLocalFile(*session, QStringLiteral("mine.txt"));
    EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("/mine.txt")));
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
    EXPECT_EQ(testsupport::LastOf(Of('E')), QString());
    EXPECT_FALSE(session->HasSockets());
    EXPECT_FALSE(session->Timer()->isActive());
    EXPECT_TRUE(testsupport::WaitFor([&] { return server.Control() == nullptr ||
                                                  server.Control()->state() != QAbstractSocket::ConnectedState; }));

    // Nothing runs any more: a second cancel reports nothing.
    session->CancelFTPSession(QStringLiteral("again"));
    EXPECT_EQ(Ends(), before + 1);
    Run([&] { session->ChangeDir(); });
    EXPECT_EQ(testsupport::LastOf(Of('E')), QStringLiteral("Data Socket is no longer active."));
}

TEST_F(SessionOperationsTest, CancelWithASuccessTextReportsSuccess)
{
    ScriptedFtpServer server;
    server.onCommand = [](const QString& command) { return command.startsWith(QLatin1String("CWD")); };
    LogonScripted(server);
    session->ChangeDir();
    session->CancelFTPSession(QStringLiteral("Logoff Complete."));
    EXPECT_EQ(testsupport::LastOf(Of('S')), QStringLiteral("Logoff Complete."));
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
    // A RETR given up is settled by ABOR's reply.
    server.replies.insert(QStringLiteral("ABOR"), "225 aborted\r\n");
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
    EXPECT_EQ(testsupport::LastOf(Of('S')), QStringLiteral("File Transfer Complete."));
    EXPECT_EQ(ReadFile(item.absoluteFilePath()), body);
    EXPECT_EQ(QDir(local).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());

    data = nullptr;
    session->AddFileName(QStringLiteral("server.bin"));
    session->GetSingleFile();
    ASSERT_TRUE(testsupport::WaitFor([&] { return server.commands.count(QStringLiteral("RETR server.bin")) == 2; }));
    EXPECT_FALSE(session->Data()->SetFileFolderItem(QFileInfo(elsewhere + QStringLiteral("/no/such/item.bin"))));
    ASSERT_TRUE(WaitEnds(before + 2));
    EXPECT_EQ(testsupport::LastOf(Of('E')), QStringLiteral("Error writing local file: item.bin"));
    EXPECT_EQ(QDir(local).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
}

// The local NOOP's line is reported like a server's; steps carry the
// names the log and the step error name them by.
TEST_F(SessionOperationsTest, StepNamesAndTheLocalNoopLine)
{
    auto owned = std::make_unique<StepRecorder>(session.get(), &calls);
    StepRecorder* recorder = owned.get();
    session->SetStatusSink(std::move(owned));
    // The scripted server takes one connection: one server per session.
    std::vector<std::unique_ptr<ScriptedFtpServer>> servers;
    const auto next = [&] {
        auto server = std::make_unique<ScriptedFtpServer>();
        server->replies = {{"USER", "230 ok\r\n"}, {"TYPE", "200 ok\r\n"}, {"RNFR", "350 ok\r\n"},
                           {"RNTO", "250 ok\r\n"}, {"DELE", "250 ok\r\n"}, {"QUIT", "221 bye\r\n"},
                           {"CWD", "250 ok\r\n"}};
        session->CommandPort = server->Port();
        servers.push_back(std::move(server));
    };
    session->SetLoginInfo(QStringLiteral("127.0.0.1"), QStringLiteral("me"), QStringLiteral("x"));

    next();
    session->AddFileName(QStringLiteral("new"));
    session->AddFileName(QStringLiteral("old"));
    Run([&] { session->StartRenameFile(); });
    EXPECT_EQ(testsupport::LastOf(Of('S')), QStringLiteral("File Rename Complete."));
    for (const char* seen : {"FROM:200 NOOP command successful.", "TO:RNFR old", "TO:350 ok", "DONE:RNTO new", "DONE:250 ok"})
        EXPECT_TRUE(recorder->steps.contains(QLatin1String(seen))) << seen << recorder->steps.join(QLatin1Char('|')).toStdString();

    recorder->steps.clear();
    next();
    session->AddFileName(QStringLiteral("gone"));
    Run([&] { session->StartDeleteFile(); });
    EXPECT_EQ(testsupport::LastOf(Of('S')), QStringLiteral("File has been deleted."));
    for (const char* seen : {"DELETEFILE:200 NOOP command successful.", "DELE:DELE gone"})
        EXPECT_TRUE(recorder->steps.contains(QLatin1String(seen))) << seen << recorder->steps.join(QLatin1Char('|')).toStdString();

    // On the logged-on connection: the starter's local NOOP comes first.
    next();
    Run([&] { session->Logon(); }, 0);
    recorder->steps.clear();
    session->SetServerDirectoryPathName(QStringLiteral("/fw"));
    Run([&] { session->ChangeDir(); });
    EXPECT_EQ(recorder->steps.mid(0, 3), (QStringList{QStringLiteral("START:200 NOOP command successful."),
                                                      QStringLiteral("CWD:CWD /fw"), QStringLiteral("CWD:250 ok")}));
    recorder->steps.clear();
    session->SetServerDirectoryPathName(QStringLiteral("/none"));
    session->SetLocalDirectoryPathName(TempDir(QStringLiteral("tree")));
    session->GetDir();
    ASSERT_FALSE(recorder->steps.isEmpty());
    EXPECT_EQ(recorder->steps.first(), QStringLiteral("Start:200 NOOP command successful."));
}

// A server line waiting in the client's socket when an operation starts
// answers none of its commands: it is logged as stray, never handled in
// a step, and the logon goes.
TEST_F(SessionOperationsTest, ServerLineWaitingWhenAnOperationStartsIsStray)
{
    ScriptedFtpServer server;
    server.replies.insert(QStringLiteral("CWD"), "250 ok\r\n");
    LogonScripted(server);
    server.Send("250 late\r\n");
    server.Control()->flush();
    QThread::msleep(50); // in the client's socket, not yet read
    session->SetServerDirectoryPathName(QStringLiteral("/fw"));
    Run([&] { session->ChangeDir(); });
    EXPECT_EQ(Of('E'), QStringList{QStringLiteral("Error: the server sent a reply no command asked for: 250 late")});
    EXPECT_TRUE(Of('T').contains(QStringLiteral("Stray reply ignored: 250 late")));
    EXPECT_EQ(server.commands.count(QStringLiteral("CWD /fw")), 0);
}

TEST_F(SessionOperationsTest, MicrosoftGreetingInAnyCase)
{
    for (const auto& [greeting, nt] : {std::pair{"220 MICROSOFT FTP Service\r\n", true},
                                        std::pair{"220 microsoft ftp service\r\n", true},
                                        std::pair{"220 Micro soft\r\n", false}}) {
        ScriptedFtpServer server;
        server.greeting = greeting;
        LogonScripted(server);
        EXPECT_EQ(session->NT, nt) << greeting;
    }
}

// A tree download's set-up for a subdirectory names itself as such; the
// set-ups of files and of the top directory keep their plain texts.
TEST_F(SessionOperationsTest, SubdirectorySetUpTexts)
{
    testsupport::PyFtpOptions options;
    options.root = TempDir(QStringLiteral("root"));
    QDir().mkpath(options.root + QStringLiteral("/t/sub"));
    WriteFile(options.root + QStringLiteral("/t/a"), "a");
    WriteFile(options.root + QStringLiteral("/t/sub/b"), "b");
    auto server = StartPyFtp(options);
    ASSERT_TRUE(server);
    LogonTo(server->Port());
    session->SetServerDirectoryPathName(QStringLiteral("/t"));
    for (const bool passive : {true, false}) {
        SCOPED_TRACE(passive);
        session->PassiveMode = passive;
        session->SetLocalDirectoryPathName(TempDir(passive ? QStringLiteral("p") : QStringLiteral("a")));
        calls.clear();
        const qsizetype mark = server->Commands().size();
        Run([&] { session->GetDir(); });
        ASSERT_EQ(Of('E'), QStringList());
        const QStringList texts = Of('T');
        if (passive) {
            EXPECT_EQ(texts.count(QStringLiteral("Handle Subdirectory Passive Mode")), 1);
            EXPECT_EQ(texts.count(QStringLiteral("Passive Mode")), 3); // the top listing, a and b
        } else {
            // The subdirectory's port is the one its PORT command names.
            const QRegularExpression sub(QStringLiteral("^Handle Subdirectory Set data port to: (\\d+)$"));
            const QStringList subs = texts.filter(sub);
            ASSERT_EQ(subs.size(), 1) << texts.join(QLatin1Char('|')).toStdString();
            const int port = sub.match(subs.first()).captured(1).toInt();
            EXPECT_TRUE(server->Commands().mid(mark).contains(
                QStringLiteral("PORT 127,0,0,1,%1,%2").arg(port / 256).arg(port % 256)));
            EXPECT_EQ(texts.filter(QRegularExpression(QStringLiteral("^Set data port to: \\d+$"))).size(), 3);
        }
    }
}

} // namespace
