// However an operation on the logon ends (an abort at any command, a
// refusal, a local error, a time-out), the logon survives where the server
// kept it, and a walk leaves the server's current folder and the local
// folder where it began. Against every real server at hand, plain and TLS:
// vsftpd and pure-ftpd end the whole session when a protected data
// connection's handshake fails (vsftpd also when one is reset), so an
// abort before that handshake must finish it and close it politely;
// proftpd answers ABOR before the transfer it cut, pure-ftpd answers a cut
// upload twice.

#include "FtpTestKit.h"
#include "support/DaemonFtpServers.h"
#include "support/ScriptedFileServer.h"

#include <QTemporaryDir>
#include <QTimer>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace ftptest;
using testsupport::DaemonFtpServer;

namespace {

// Runs `action` from the event loop once the client has sent its nth
// command (reply lines do not count), as a click would.
class CommandHook : public RecordingStatus {
public:
    using RecordingStatus::RecordingStatus;
    void Response_FTP(const QString& line) override
    {
        RecordingStatus::Response_FTP(line);
        if (line.isEmpty() || line.at(0).isDigit())
            return;
        ++sent;
        if (onCommand)
            onCommand(line);
        if (sent != abortAt)
            return;
        FTPSessionClass* session = Session;
        QTimer::singleShot(0, session, [session] { session->AbortTransfer(); });
    }
    // Aborts at the first report of bytes moved, when set.
    void Progress_FTP(qint64 count) override
    {
        RecordingStatus::Progress_FTP(count);
        if (!abortOnProgress)
            return;
        abortOnProgress = false;
        FTPSessionClass* session = Session;
        QTimer::singleShot(0, session, [session] { session->AbortTransfer(); });
    }
    int sent = 0;
    int abortAt = 0; // 0: never
    bool abortOnProgress = false;
    std::function<void(const QString&)> onCommand;
};

enum class Server { PyFtpd, Vsftpd, PureFtpd, ProFtpd };

struct ServerCase {
    Server server;
    bool tls;
    bool passive = true;
};

std::ostream& operator<<(std::ostream& os, const ServerCase& c)
{
    const char* names[] = {"pyftpdlib", "vsftpd", "pure-ftpd", "proftpd"};
    return os << names[static_cast<int>(c.server)] << (c.tls ? " tls" : " plain") << (c.passive ? "" : " active");
}

// A session on a served folder holding /t (a file of 200 kB, d/x, d/d1/y,
// e/z) and an empty /up, on the server of the case.
class LogonKeptTest : public FtpTest {
protected:
    void SetUp() override
    {
        FtpTest::SetUp();
        auto sink = std::make_unique<CommandHook>(session.get(), &calls);
        hook = sink.get();
        session->SetStatusSink(std::move(sink));
        // Far beyond any wait of a real server on a busy processor.
        session->SetTimeoutSeconds(60);
    }
    static QString Unavailable(Server server)
    {
        switch (server) {
        case Server::PyFtpd: return QString();
        case Server::Vsftpd: return testsupport::VsFtpServer::Unavailable();
        case Server::PureFtpd: return DaemonFtpServer::Unavailable(DaemonFtpServer::Kind::PureFtpd);
        case Server::ProFtpd: return DaemonFtpServer::Unavailable(DaemonFtpServer::Kind::ProFtpd);
        }
        return QString();
    }
    // Starts the server and logs on; false when either failed.
    bool StartAndLogOn(const ServerCase& c, const QStringList& refuse = {})
    {
        root = servedIn.isEmpty() ? TempDir(QStringLiteral("served")) : servedIn + QStringLiteral("/served");
        QDir(root).removeRecursively(); // nothing of a case before
        for (const char* folder : {"/t/d/d1", "/t/e", "/up"})
            QDir().mkpath(root + QLatin1String(folder));
        WriteFile(root + QStringLiteral("/t/a"), RandomBytes(200 * 1024));
        WriteFile(root + QStringLiteral("/t/d/x"), "dx");
        WriteFile(root + QStringLiteral("/t/d/d1/y"), "dy");
        WriteFile(root + QStringLiteral("/t/e/z"), "ez");
        QString user = DaemonFtpServer::User();
        QString password = DaemonFtpServer::Password();
        int port = 0;
        QSslCertificate cert;
        switch (c.server) {
        case Server::PyFtpd: {
            testsupport::PyFtpOptions options;
            options.root = root;
            options.tls = c.tls;
            options.refuse = refuse;
            pyftpd = StartPyFtp(options);
            if (!pyftpd)
                return false;
            port = pyftpd->Port();
            cert = pyftpd->Certificate();
            break;
        }
        case Server::Vsftpd:
            vsftpd = std::make_unique<testsupport::VsFtpServer>(testsupport::VsFtpOptions{root, c.tls});
            if (!vsftpd->Start())
                return false;
            port = vsftpd->Port();
            cert = vsftpd->Certificate();
            user = QStringLiteral("anonymous");
            password = QStringLiteral("x@y");
            break;
        case Server::PureFtpd:
        case Server::ProFtpd:
            daemon = std::make_unique<DaemonFtpServer>(c.server == Server::PureFtpd ? DaemonFtpServer::Kind::PureFtpd
                                                                                     : DaemonFtpServer::Kind::ProFtpd,
                                                       root, c.tls);
            if (!daemon->Start())
                return false;
            port = daemon->Port();
            cert = daemon->Certificate();
            break;
        }
        session->FTPS = c.tls;
        session->PassiveMode = c.passive;
        if (c.tls)
            session->SslConfiguration.setCaCertificates({cert});
        session->SetLoginInfo(QStringLiteral("127.0.0.1"), user, password);
        session->CommandPort = port;
        const int before = Ends();
        session->Logon();
        return WaitEnds(before + 1, 0) && Of('E').isEmpty();
    }
    QString ServerLog() const
    {
        if (vsftpd)
            return vsftpd->Log();
        if (daemon)
            return daemon->Log();
        return pyftpd ? pyftpd->Commands().join(QLatin1Char('\n')) : QString();
    }
    QString Pwd()
    {
        Run([&] { session->GetWorkingDir(); }, 0);
        return Of('R').isEmpty() ? QString() : Of('R').last().section(QLatin1Char('"'), 1, 1);
    }
    // The server's current folder becomes `folder`, emptied first when
    // `empty`.
    void Enter(const QString& folder, bool empty = false)
    {
        if (empty) {
            QDir(root + folder).removeRecursively();
            QDir().mkpath(root + folder);
            if (daemon || vsftpd) {
                const QByteArray path = QFile::encodeName(root + folder);
                ASSERT_EQ(::chown(path.constData(), testsupport::FtpLogonAccount()->pw_uid,
                                   testsupport::FtpLogonAccount()->pw_gid), 0);
            }
        }
        session->SetServerDirectoryPathName(folder);
        const qsizetype errors = Of('E').size();
        Run([&] { session->ChangeDir(); }, 0);
        ASSERT_EQ(Of('E').size(), errors) << Of('E').join(QLatin1Char('|')).toStdString() << "\n"
                                          << Of('R').join(QLatin1Char('|')).toStdString();
    }
    // One run of `start` with its one end `end`, the abort at the nth
    // command (0: none). True when it ended so.
    bool RunEndingWith(const std::function<void()>& start, int abortAt, const QString& end)
    {
        calls.clear();
        hook->sent = 0;
        hook->abortAt = abortAt;
        // A second end of an aborted operation would show in the pause.
        Run(start, abortAt > 0 ? 150 : 0);
        hook->abortAt = 0;
        const QStringList ends = Of('E') + Of('S');
        EXPECT_EQ(ends, QStringList{end}) << Of('R').join(QLatin1Char('|')).toStdString() << "\n"
                                          << ServerLog().toStdString();
        return ends == QStringList{end};
    }

    CommandHook* hook = nullptr;
    QString servedIn; // the folder the served one is made in; the test's own when empty
    QString root;
    std::unique_ptr<testsupport::PyFtpServer> pyftpd;
    std::unique_ptr<testsupport::VsFtpServer> vsftpd;
    std::unique_ptr<DaemonFtpServer> daemon;
};

// --- Aborts at every command, on every server ------------------------------------

class AbortEverywhereTest : public LogonKeptTest, public testing::WithParamInterface<ServerCase> {
protected:
    void SetUp() override
    {
        LogonKeptTest::SetUp();
        VLA_NEED_FTP_SERVER(Unavailable(GetParam().server));
        ASSERT_TRUE(StartAndLogOn(GetParam())) << Of('E').join(QLatin1Char('|')).toStdString() << ServerLog().toStdString();
        local = TempDir(QStringLiteral("local"));
        from = TempDir(QStringLiteral("from"));
        QDir().mkpath(from + QStringLiteral("/d/d1"));
        WriteFile(from + QStringLiteral("/a"), RandomBytes(100000));
        WriteFile(from + QStringLiteral("/d/x"), "dx");
        WriteFile(from + QStringLiteral("/d/d1/y"), "dy");
    }
    // An operation run from `folder` (emptied first when `empty`) with an
    // abort at each of its commands in turn: each ends "Transfer Aborted"
    // alone, the logon is back in `folder` with the local folder it had,
    // and the operation run again whole lands as on a fresh logon.
    void AbortAtEveryCommand(const QString& folder, bool empty, const std::function<void()>& start,
                             const QString& done, const std::function<bool()>& landed)
    {
        Enter(folder, empty);
        const QString localBefore = session->GetLocalDirectoryPathName();
        ASSERT_TRUE(RunEndingWith(start, 0, done));
        const int commands = hook->sent;
        ASSERT_TRUE(landed());
        for (int n = 1; n <= commands; ++n) {
            SCOPED_TRACE(n);
            Enter(folder, empty);
            ASSERT_TRUE(RunEndingWith(start, n, QStringLiteral("Transfer Aborted")));
            ASSERT_EQ(Pwd(), folder) << Of('E').join(QLatin1Char('|')).toStdString() << ServerLog().toStdString();
            ASSERT_EQ(session->GetLocalDirectoryPathName(), localBefore);
            Enter(folder, empty);
            ASSERT_TRUE(RunEndingWith(start, 0, done));
            ASSERT_TRUE(landed());
        }
    }

    QString local;
    QString from;
};

TEST_P(AbortEverywhereTest, TreeDownload)
{
    session->SetLocalDirectoryPathName(local);
    AbortAtEveryCommand(
        QStringLiteral("/up"), true,
        [&] {
            // A whole walk leaves the local folder in the one it made.
            session->SetLocalDirectoryPathName(local);
            session->SetServerDirectoryPathName(QStringLiteral("/t"));
            session->GetDir();
        },
        QStringLiteral("Directory Transfer Complete."),
        [&] { return TreeOf(local + QStringLiteral("/t")) == TreeOf(root + QStringLiteral("/t")); });
}

TEST_P(AbortEverywhereTest, TreeUpload)
{
    session->SetLocalDirectoryPathName(from);
    AbortAtEveryCommand(QStringLiteral("/up"), true, [&] { session->PutDir(); },
                        QStringLiteral("Directory Transfer Complete."),
                        [&] { return TreeOf(root + QStringLiteral("/up")) == TreeOf(from); });
}

TEST_P(AbortEverywhereTest, SingleTransfersAndListing)
{
    session->SetLocalDirectoryPathName(local);
    AbortAtEveryCommand(
        QStringLiteral("/t"), false,
        [&] {
            session->AddFileName(QStringLiteral("a"));
            session->GetSingleFile();
        },
        QStringLiteral("File Transfer Complete."),
        [&] { return ReadFile(local + QStringLiteral("/a")) == ReadFile(root + QStringLiteral("/t/a")); });
    AbortAtEveryCommand(
        QStringLiteral("/t"), false,
        [&] {
            session->DirectoryFileList.clear();
            session->GetDirList();
        },
        QStringLiteral("The file list has been transferred."), [&] { return !session->DirectoryFileList.isEmpty(); });
    session->SetLocalDirectoryPathName(from);
    AbortAtEveryCommand(
        QStringLiteral("/up"), true,
        [&] {
            session->AddFileName(QStringLiteral("a"));
            session->PutSingleFile();
        },
        QStringLiteral("File Transfer Complete."),
        [&] { return ReadFile(root + QStringLiteral("/up/a")) == ReadFile(from + QStringLiteral("/a")); });
}

// An abort while the bytes flow: a download or an upload of 16 MiB cut
// at its first progress report ends without an error and keeps the logon
// (the transfer may have ended just before the abort came: then both
// report), and the next whole transfer lands.
TEST_P(AbortEverywhereTest, WhileTheBytesFlow)
{
    const QByteArray big = RandomBytes(16 * 1024 * 1024);
    WriteFile(root + QStringLiteral("/t/big"), big);
    WriteFile(from + QStringLiteral("/big"), big);
    for (const bool upload : {false, true}) {
        SCOPED_TRACE(upload);
        const QString folder = upload ? QStringLiteral("/up") : QStringLiteral("/t");
        const auto start = [&] {
            session->SetLocalDirectoryPathName(upload ? from : local);
            session->AddFileName(QStringLiteral("big"));
            upload ? session->PutSingleFile() : session->GetSingleFile();
        };
        Enter(folder, upload);
        calls.clear();
        hook->abortOnProgress = true;
        Run(start, 300);
        hook->abortOnProgress = false;
        EXPECT_EQ(Of('E'), QStringList()) << Of('R').join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(Of('S').value(Of('S').size() - 1), QStringLiteral("Transfer Aborted"));
        EXPECT_EQ(Pwd(), folder) << Of('E').join(QLatin1Char('|')).toStdString() << ServerLog().toStdString();
        ASSERT_TRUE(RunEndingWith(start, 0, QStringLiteral("File Transfer Complete.")));
        EXPECT_EQ(ReadFile(upload ? root + QStringLiteral("/up/big") : local + QStringLiteral("/big")), big);
    }
}

INSTANTIATE_TEST_SUITE_P(Servers, AbortEverywhereTest,
                         testing::Values(ServerCase{Server::Vsftpd, true}, ServerCase{Server::Vsftpd, false},
                                         ServerCase{Server::Vsftpd, true, false},
                                         ServerCase{Server::PureFtpd, true}, ServerCase{Server::PureFtpd, false},
                                         ServerCase{Server::ProFtpd, true}, ServerCase{Server::ProFtpd, false},
                                         ServerCase{Server::PyFtpd, true}));

// --- Every end of a walk puts the logon back --------------------------------------

// Each way a walk on the logon can end early, for a download of /t and an
// upload into /up, both begun in /up: the end is reported once, with its
// own message, and afterwards the logon answers PWD with /up, the local
// folder is the one the walk began in, and (where the server will) the
// same walk run again lands whole. A real daemon refuses by permission
// (it runs the logon as an ordinary user); pyftpdlib by its test option.
// The time-outs need a server that stalls a transfer while it still
// answers on the control connection: a scripted one, with pyftpdlib's run.
class WalkEndTest : public LogonKeptTest, public testing::WithParamInterface<ServerCase> {};

TEST_P(WalkEndTest, EveryEndOfAWalkLeavesTheLogonWhereItBegan)
{
    VLA_NEED_FTP_SERVER(Unavailable(GetParam().server));
    const bool daemonServer = GetParam().server != Server::PyFtpd;
    enum class End { Refused, LocalError, Abort, TimeOut };
    const struct {
        const char* label;
        bool put;
        End end;
        const char* expected; // the start of the one end report
    } cases[] = {
        {"download, 550 on a deep RETR", false, End::Refused, "Error: 55"},
        {"download, a local folder cannot be made", false, End::LocalError, "Error: cannot make the local folder "},
        {"download, aborted at a deep RETR", false, End::Abort, "Transfer Aborted"},
        {"download, the data connection stalls", false, End::TimeOut, "Error: The connection timed out."},
        {"upload, STOR refused", true, End::Refused, "Error: 55"},
        {"upload, a local file gone before its STOR", true, End::LocalError, "Cannot Find File: y"},
        {"upload, aborted at a deep STOR", true, End::Abort, "Transfer Aborted"},
        {"upload, the server never confirms", true, End::TimeOut, "Error: The connection timed out."},
    };
    int run = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ++run;
        if (c.end == End::TimeOut && daemonServer)
            continue;
        calls.clear();
        session = std::make_unique<FTPSessionClass>();
        auto sink = std::make_unique<CommandHook>(session.get(), &calls);
        hook = sink.get();
        session->SetStatusSink(std::move(sink));
        session->SetTimeoutSeconds(c.end == End::TimeOut ? 1 : 60);
        const QString from = TempDir(QStringLiteral("from%1").arg(run));
        QDir().mkpath(from + QStringLiteral("/d/d1"));
        WriteFile(from + QStringLiteral("/a"), RandomBytes(5000));
        WriteFile(from + QStringLiteral("/d/x"), "dx");
        WriteFile(from + QStringLiteral("/d/d1/y"), "dy");
        const QString local = TempDir(QStringLiteral("into%1").arg(run));
        if (c.end == End::LocalError && !c.put) {
            // A file where the walk needs the folder t/d/d1.
            QDir().mkpath(local + QStringLiteral("/t/d"));
            WriteFile(local + QStringLiteral("/t/d/d1"), "in the way");
        }
        const QString deepCommand = c.put ? QStringLiteral("STOR y") : QStringLiteral("RETR /t/d/d1/y");

        // The time-outs need a server that stalls a transfer and still
        // answers on the control connection.
        testsupport::ScriptedFileServer tree;
        if (c.end == End::TimeOut) {
            for (const char* folder : {"/up", "/t", "/t/d", "/t/d/d1"})
                tree.listings.insert(QLatin1String(folder), QByteArray());
            tree.listings["/t"] = Listed("a") + Listed("d", 'd');
            tree.listings["/t/d"] = Listed("x") + Listed("d1", 'd');
            tree.listings["/t/d/d1"] = Listed("y");
            tree.server.onCommand = [&tree, deepCommand](const QString& command) {
                const QString verb = command.section(QLatin1Char(' '), 0, 0);
                if (command == deepCommand) {
                    // Data may come and go; the final reply never does.
                    tree.server.Send("150 stalls\r\n");
                    return true;
                }
                if (verb == QLatin1String("STOR") && tree.data) {
                    // Any other file is taken whole, then confirmed.
                    QTcpSocket* data = tree.data;
                    QObject::connect(data, &QTcpSocket::readyRead, data, [data] { data->readAll(); });
                    QObject::connect(data, &QTcpSocket::disconnected, &tree.server,
                                     [&tree] { tree.server.Send("226 done\r\n"); });
                    tree.server.Send("150 go\r\n");
                    return true;
                }
                if (verb == QLatin1String("ABOR")) {
                    tree.server.Send("426 cut\r\n226 aborted\r\n");
                    return true;
                }
                if (verb == QLatin1String("MKD")) {
                    const QString made = FTPSessionClass::NormalisedPath(tree.cwd + QLatin1Char('/') + command.mid(4));
                    tree.listings.insert(made, QByteArray());
                    tree.server.Send("257 made\r\n");
                    return true;
                }
                return tree.Handle(command);
            };
            session->SetLoginInfo(QStringLiteral("127.0.0.1"), QStringLiteral("me"), QStringLiteral("x"));
            session->CommandPort = tree.server.Port();
            Run([&] { session->Logon(); }, 0);
            root = QString();
        } else {
            pyftpd.reset();
            vsftpd.reset();
            daemon.reset();
            ASSERT_TRUE(StartAndLogOn(GetParam(), c.end == End::Refused ? QStringList{deepCommand} : QStringList{}))
                << ServerLog().toStdString();
            if (c.end == End::Refused && daemonServer) {
                // The deep file cannot be read; the deep folder taken by
                // the upload cannot be written.
                QFile::setPermissions(root + QStringLiteral("/t/d/d1/y"), QFileDevice::Permissions());
                QDir().mkpath(root + QStringLiteral("/up/d/d1"));
                QFile::setPermissions(root + QStringLiteral("/up/d/d1"), QFileDevice::ReadOwner | QFileDevice::ExeOwner |
                                                                            QFileDevice::ReadOther | QFileDevice::ExeOther);
            }
        }
        Enter(QStringLiteral("/up"));
        const QString localFolder = c.put ? from : local;
        session->SetLocalDirectoryPathName(localFolder);
        if (c.end == End::Abort)
            hook->onCommand = [this, deepCommand](const QString& command) {
                if (command == deepCommand)
                    hook->abortAt = hook->sent;
            };
        if (c.end == End::LocalError && c.put)
            hook->onCommand = [from](const QString& command) {
                if (command == QLatin1String("CWD d1"))
                    QFile::remove(from + QStringLiteral("/d/d1/y"));
            };
        const auto walk = [&] {
            session->SetServerDirectoryPathName(QStringLiteral("/t"));
            c.put ? session->PutDir() : session->GetDir();
        };
        calls.clear();
        Run(walk, 300);
        hook->onCommand = nullptr;
        hook->abortAt = 0;
        const QStringList ends = Of('E') + Of('S');
        ASSERT_EQ(ends.size(), 1) << ends.join(QLatin1Char('|')).toStdString();
        // proftpd resets the data connection of a STOR it refuses before its
        // refusal comes: the refusal is still what the user reads.
        EXPECT_TRUE(ends.first().startsWith(QLatin1String(c.expected))) << ends.first().toStdString();
        EXPECT_EQ(Pwd(), QStringLiteral("/up")) << Of('R').join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(session->GetLocalDirectoryPathName(), localFolder);
        if (c.end == End::Refused || c.end == End::TimeOut)
            continue;
        // The same walk, run again on the same logon, lands whole.
        if (c.end == End::LocalError)
            c.put ? WriteFile(from + QStringLiteral("/d/d1/y"), "dy") : (void)QFile::remove(local + QStringLiteral("/t/d/d1"));
        Enter(QStringLiteral("/up"));
        calls.clear();
        Run(walk, 0);
        EXPECT_EQ(Of('E'), QStringList());
        EXPECT_TRUE(c.put ? TreeOf(root + QStringLiteral("/up")) == TreeOf(from)
                          : TreeOf(local + QStringLiteral("/t")) == TreeOf(root + QStringLiteral("/t")));
    }
}

INSTANTIATE_TEST_SUITE_P(Servers, WalkEndTest,
                         testing::Values(ServerCase{Server::PyFtpd, false}, ServerCase{Server::Vsftpd, true},
                                         ServerCase{Server::PureFtpd, true}, ServerCase{Server::ProFtpd, true}));

// --- The machine's temporary folder stays as it was ------------------------------

// A server started on a folder of the test's own in the machine's
// temporary folder serves it, and leaves the temporary folder's mode as it
// was: here one of mode 1777 (anyone may add files, only their owner
// remove them), as a machine's /tmp is, given as TMPDIR. Qt's permissions
// carry no sticky bit, so the mode is read with stat().
class TemporaryFolderKeptTest : public LogonKeptTest, public testing::WithParamInterface<ServerCase> {
protected:
    void TearDown() override
    {
        if (hadTmpdir)
            qputenv("TMPDIR", tmpdir);
        else
            qunsetenv("TMPDIR");
        LogonKeptTest::TearDown();
    }
    // The mode in octal, as ls and chmod write it.
    static std::string Mode(const QString& path)
    {
        struct stat st {};
        if (::stat(QFile::encodeName(path).constData(), &st) != 0)
            return "missing";
        return QString::number(st.st_mode & 07777, 8).toStdString();
    }

    bool hadTmpdir = qEnvironmentVariableIsSet("TMPDIR");
    QByteArray tmpdir = qgetenv("TMPDIR");
};

TEST_P(TemporaryFolderKeptTest, StartingTheServerLeavesTheTemporaryFolderAsItWas)
{
    VLA_NEED_FTP_SERVER(Unavailable(GetParam().server));
    // The folders above it let others pass, as those above /tmp do.
    const QString above = testsupport::TempRoot();
    ASSERT_EQ(::chmod(QFile::encodeName(above).constData(), 0711), 0);
    const QString machineTmp = above + QStringLiteral("/tmp");
    ASSERT_TRUE(QDir().mkpath(machineTmp));
    ASSERT_EQ(::chmod(QFile::encodeName(machineTmp).constData(), 01777), 0);
    qputenv("TMPDIR", QFile::encodeName(machineTmp));
    // A test's own folder there, which only its owner may enter.
    const QTemporaryDir own;
    ASSERT_TRUE(own.isValid());
    ASSERT_TRUE(own.path().startsWith(machineTmp + QLatin1Char('/'))) << own.path().toStdString();
    servedIn = own.path();

    ASSERT_TRUE(StartAndLogOn(GetParam())) << Of('E').join(QLatin1Char('|')).toStdString() << ServerLog().toStdString();
    Enter(QStringLiteral("/t"));
    session->DirectoryFileList.clear();
    Run([&] { session->GetDirList(); });
    EXPECT_EQ(Of('E'), QStringList());
    EXPECT_FALSE(session->DirectoryFileList.isEmpty());
    EXPECT_EQ(Mode(machineTmp), "1777");
    EXPECT_EQ(Mode(above), "711");
}

INSTANTIATE_TEST_SUITE_P(Servers, TemporaryFolderKeptTest,
                         testing::Values(ServerCase{Server::Vsftpd, false}, ServerCase{Server::PureFtpd, false},
                                         ServerCase{Server::ProFtpd, false}));

// A delete walk refused deep in the tree (a DELE two folders down) reports
// the refusal and leaves the logon in the folder it was deleting.
TEST_F(LogonKeptTest, ARefusedDeleteLeavesTheLogonInTheFolderItBegan)
{
    ASSERT_TRUE(StartAndLogOn(ServerCase{Server::PyFtpd, false}, {QStringLiteral("DELE /t/d/d1/y")}));
    Enter(QStringLiteral("/t"));
    calls.clear();
    Run([&] { session->DeleteDir(); }, 150);
    ASSERT_EQ(Of('E').size(), 1);
    EXPECT_TRUE(Of('E').first().startsWith(QLatin1String("Error: 550"))) << Of('E').first().toStdString();
    EXPECT_EQ(Pwd(), QStringLiteral("/t"));
    EXPECT_TRUE(QFileInfo::exists(root + QStringLiteral("/t/d/d1/y")));
}

// --- Relative folder names ------------------------------------------------------

// A walk given a relative server folder reads it from the server's current
// folder: the tree lands under the folder's own name, the walk finds its
// way by what the server answers to PWD, and it ends as a walk given the
// full path does. A session of its own reads it from the logon's folder.
TEST_F(LogonKeptTest, RelativeFolderNamesAreReadFromTheCurrentFolder)
{
    ASSERT_TRUE(StartAndLogOn(ServerCase{Server::PyFtpd, false}));
    const struct {
        const char* from;    // the server's current folder
        const char* name;    // the folder named
        const char* fetched; // which served folder lands
        const char* as;      // under which local name
    } cases[] = {
        {"/", "t", "/t", "t"},
        {"/t", "d", "/t/d", "d"},
        {"/t", "d/d1", "/t/d/d1", "d1"},
        {"/t/d", "..", "/t", "t"},
        {"/t/e", "../d/", "/t/d", "d"},
    };
    int run = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Enter(QLatin1String(c.from));
        const QString local = TempDir(QStringLiteral("relative%1").arg(++run));
        session->SetLocalDirectoryPathName(local);
        session->SetServerDirectoryPathName(QLatin1String(c.name));
        calls.clear();
        Run([&] { session->GetDir(); }, 0);
        EXPECT_EQ(Of('E'), QStringList());
        EXPECT_EQ(TreeOf(local + QLatin1Char('/') + QLatin1String(c.as)), TreeOf(root + QLatin1String(c.fetched)));
    }

    // In a session of its own the name is read from the logon's folder.
    const QString local = TempDir(QStringLiteral("relativeOwn"));
    session->SetLocalDirectoryPathName(local);
    session->SetServerDirectoryPathName(QStringLiteral("t/d"));
    calls.clear();
    Run([&] { session->StartGetDir(); });
    EXPECT_EQ(Of('E'), QStringList());
    EXPECT_EQ(TreeOf(local + QStringLiteral("/d")), TreeOf(root + QStringLiteral("/t/d")));
}

} // namespace
