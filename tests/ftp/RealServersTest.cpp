// The client against real servers as they ship: vsftpd (anonymous, its
// TLS defaults, session reuse required on data connections; it offers TLS
// 1.2 and 1.3) and stock pyftpdlib, plain and explicit TLS (both versions,
// 1.3 only, 1.2 only), passive and active. Every transfer must arrive byte
// for byte, the one-byte and empty uploads too: a TLS 1.3 server sends
// session tickets on each data connection, which an upload must not leave
// unread at its close.

#include "FtpTestKit.h"

using namespace ftptest;

namespace {

struct Case {
    const char* server; // "vsftpd" or "pyftpdlib"
    bool tls;
    bool passive;
    const char* versions = ""; // TLS versions the server offers: "1.2", "1.3" or "" for both
    const char* expected = ""; // the version the log names
};

std::ostream& operator<<(std::ostream& os, const Case& c)
{
    return os << c.server << (c.tls ? " tls " : " plain") << c.versions << (c.passive ? " passive" : " active");
}

class RealServersTest : public FtpTest, public testing::WithParamInterface<Case> {
protected:
    bool Vsftpd() const { return QLatin1String(GetParam().server) == QLatin1String("vsftpd"); }

    // A served folder with a file of 1.5 MB, a small one, a tree and an
    // empty folder for uploads; the server started on it.
    bool StartServer()
    {
        root = TempDir(QStringLiteral("served"));
        QDir().mkpath(root + QStringLiteral("/pub/tree/sub/deeper"));
        QDir().mkpath(root + QStringLiteral("/pub/up"));
        WriteFile(root + QStringLiteral("/pub/big.bin"), RandomBytes(1536 * 1024 + 17));
        WriteFile(root + QStringLiteral("/pub/small.txt"), "small\r\n");
        // A name holding what looks like a byte count (vsftpd's 150 names
        // the file, then its size).
        WriteFile(root + QStringLiteral("/pub/x (5 bytes).bin"), RandomBytes(1000));
        WriteFile(root + QStringLiteral("/pub/tree/a"), RandomBytes(70000));
        WriteFile(root + QStringLiteral("/pub/tree/empty"), QByteArray());
        WriteFile(root + QStringLiteral("/pub/tree/sub/b"), "b");
        WriteFile(root + QStringLiteral("/pub/tree/sub/deeper/c"), RandomBytes(5000));
        if (Vsftpd()) {
            vsftpd = std::make_unique<testsupport::VsFtpServer>(testsupport::VsFtpOptions{root, GetParam().tls});
            if (!vsftpd->Start())
                return false;
            if (GetParam().tls)
                session->SslConfiguration.setCaCertificates({vsftpd->Certificate()});
            session->FTPS = GetParam().tls;
            session->SetLoginInfo(QStringLiteral("127.0.0.1"), QStringLiteral("anonymous"), QStringLiteral("x@y"));
            session->CommandPort = vsftpd->Port();
            return true;
        }
        testsupport::PyFtpOptions options;
        options.root = root;
        options.tls = GetParam().tls;
        options.tlsVersions = QString::fromLatin1(GetParam().versions);
        pyftpd = StartPyFtp(options);
        if (!pyftpd)
            return false;
        session->SetLoginInfo(QStringLiteral("127.0.0.1"), QStringLiteral("u"), QStringLiteral("p"));
        session->CommandPort = pyftpd->Port();
        return true;
    }
    QString ServerLog() const
    {
        return vsftpd ? vsftpd->Log() : pyftpd->Commands().join(QLatin1Char('\n'));
    }
    std::string Errors() const { return Of('E').join(QStringLiteral(" | ")).toStdString(); }

    QString root;
    std::unique_ptr<testsupport::VsFtpServer> vsftpd;
    std::unique_ptr<testsupport::PyFtpServer> pyftpd;
};

TEST_P(RealServersTest, ListingsTransfersAndTreesArriveWhole)
{
    if (Vsftpd())
        VLA_NEED_FTP_SERVER(testsupport::VsFtpServer::Unavailable());
    ASSERT_TRUE(StartServer());
    session->SetTimeoutSeconds(60);
    session->PassiveMode = GetParam().passive;
    const QString local = TempDir(QStringLiteral("local"));
    session->SetLocalDirectoryPathName(local);

    Run([&] { session->Logon(); });
    ASSERT_EQ(Errors(), "") << ServerLog().toStdString();
    EXPECT_EQ(session->ProtectedData, GetParam().tls);
    if (GetParam().tls) {
        EXPECT_TRUE(Of('T').contains(QStringLiteral("Encrypted with TLS ") + QLatin1String(GetParam().expected)))
            << Of('T').join(QLatin1Char('|')).toStdString();
    }
    session->SetServerDirectoryPathName(QStringLiteral("/pub"));
    Run([&] { session->ChangeDir(); });

    Run([&] { session->GetDirList(); });
    ASSERT_EQ(Errors(), "") << ServerLog().toStdString();
    EXPECT_TRUE(session->DirectoryFileList.contains(QStringLiteral("big.bin"))) << session->DirectoryFileList.toStdString();

    session->AddFileName(QStringLiteral("big.bin"));
    Run([&] { session->GetSingleFile(); });
    ASSERT_EQ(Errors(), "") << ServerLog().toStdString();
    EXPECT_EQ(ReadFile(local + QStringLiteral("/big.bin")), ReadFile(root + QStringLiteral("/pub/big.bin")));
    session->AddFileName(QStringLiteral("x (5 bytes).bin"));
    Run([&] { session->GetSingleFile(); });
    ASSERT_EQ(Errors(), "") << ServerLog().toStdString();
    EXPECT_EQ(ReadFile(local + QStringLiteral("/x (5 bytes).bin")), ReadFile(root + QStringLiteral("/pub/x (5 bytes).bin")));

    // Uploads go into pub/up; the local copy of big.bin goes back under a
    // new name, with a small and an empty file beside it.
    session->SetServerDirectoryPathName(QStringLiteral("/pub/up"));
    Run([&] { session->ChangeDir(); });
    QFile::rename(local + QStringLiteral("/big.bin"), local + QStringLiteral("/sent.bin"));
    WriteFile(local + QStringLiteral("/none.bin"), QByteArray());
    WriteFile(local + QStringLiteral("/one.bin"), "1");
    for (const char* name : {"sent.bin", "none.bin", "one.bin"}) {
        session->AddFileName(QString::fromLatin1(name));
        Run([&] { session->PutSingleFile(); });
        ASSERT_EQ(Errors(), "") << name << ServerLog().toStdString();
        EXPECT_EQ(ReadFile(root + QStringLiteral("/pub/up/") + QLatin1String(name)),
                  ReadFile(local + QLatin1Char('/') + QLatin1String(name)))
            << name;
    }

    const QString fetched = TempDir(QStringLiteral("fetched"));
    session->SetLocalDirectoryPathName(fetched);
    session->SetServerDirectoryPathName(QStringLiteral("/pub/tree"));
    Run([&] { session->GetDir(); });
    ASSERT_EQ(Errors(), "") << ServerLog().toStdString();
    EXPECT_EQ(TreeOf(fetched + QStringLiteral("/tree")), TreeOf(root + QStringLiteral("/pub/tree")));

    session->SetServerDirectoryPathName(QStringLiteral("/pub/up"));
    Run([&] { session->ChangeDir(); });
    session->SetLocalDirectoryPathName(fetched + QStringLiteral("/tree"));
    Run([&] { session->PutDir(); });
    ASSERT_EQ(Errors(), "") << ServerLog().toStdString();
    for (const char* path : {"a", "empty", "sub/b", "sub/deeper/c"})
        EXPECT_EQ(ReadFile(root + QStringLiteral("/pub/up/") + QLatin1String(path)),
                  ReadFile(root + QStringLiteral("/pub/tree/") + QLatin1String(path)))
            << path;

    Run([&] { session->Logoff(); });
    EXPECT_EQ(Errors(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Servers, RealServersTest,
    testing::Values(Case{"vsftpd", false, true}, Case{"vsftpd", false, false}, Case{"vsftpd", true, true, "", "1.3"},
                    Case{"vsftpd", true, false, "", "1.3"}, Case{"pyftpdlib", false, true},
                    Case{"pyftpdlib", false, false}, Case{"pyftpdlib", true, true, "", "1.3"},
                    Case{"pyftpdlib", true, false, "", "1.3"}, Case{"pyftpdlib", true, true, "1.3", "1.3"},
                    Case{"pyftpdlib", true, false, "1.3", "1.3"}, Case{"pyftpdlib", true, true, "1.2", "1.2"},
                    Case{"pyftpdlib", true, false, "1.2", "1.2"}));

// A tree download stopped between two files (the server refuses one)
// leaves every local file with its old content or its whole new one, and
// no half-written or temporary file behind.
TEST_F(FtpTest, InterruptedTreeDownloadLeavesEachFileOldOrNew)
{
    const QString root = TempDir(QStringLiteral("served"));
    const QString top = root + QStringLiteral("/pub/tree");
    QDir().mkpath(top + QStringLiteral("/sub/deeper"));
    const QStringList files{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("sub/c"), QStringLiteral("sub/d"),
                            QStringLiteral("sub/deeper/e")};
    for (const QString& f : files)
        WriteFile(top + QLatin1Char('/') + f, "new " + f.toUtf8() + RandomBytes(3000));
    const QString local = TempDir(QStringLiteral("local"));
    QDir().mkpath(local + QStringLiteral("/tree/sub/deeper"));
    for (const QString& f : files)
        WriteFile(local + QStringLiteral("/tree/") + f, "old " + f.toUtf8());
    const QMap<QString, QByteArray> before = TreeOf(local);

    testsupport::PyFtpOptions options;
    options.root = root;
    // Files come before subfolders: a and b are fetched, then sub's first.
    options.refuse = QStringList{QStringLiteral("RETR /pub/tree/sub/d"), QStringLiteral("RETR /pub/tree/sub/c")};
    auto server = StartPyFtp(options);
    ASSERT_TRUE(server);
    session->SetTimeoutSeconds(60);
    session->SetLoginInfo(QStringLiteral("127.0.0.1"), QStringLiteral("u"), QStringLiteral("p"));
    session->CommandPort = server->Port();
    session->SetLocalDirectoryPathName(local);
    session->SetServerDirectoryPathName(QStringLiteral("/pub/tree"));
    Run([&] { session->StartGetDir(); });
    ASSERT_EQ(Of('E').size(), 1) << Of('R').join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(server->Commands().contains(QStringLiteral("RETR /pub/tree/a")));

    const QMap<QString, QByteArray> after = TreeOf(local);
    EXPECT_EQ(after.keys(), before.keys()) << "no file added or lost, no temporary file left";
    for (const QString& f : files) {
        const QByteArray now = ReadFile(local + QStringLiteral("/tree/") + f);
        EXPECT_TRUE(now == "old " + f.toUtf8() || now == ReadFile(top + QLatin1Char('/') + f)) << f.toStdString();
    }
}

// vsftpd lists owners by number: "0        0               3 Dec 13 08:01".
// Root's tree of files of a few bytes pads that so wide that the month
// lies beyond field 25 of the line split at single blanks; the walk still
// reads every line as the Unix layout and fetches the tree whole.
TEST_F(FtpTest, TreeOfSmallRootOwnedFilesFromVsftpd)
{
    VLA_NEED_FTP_SERVER(testsupport::VsFtpServer::Unavailable());
    const QString root = TempDir(QStringLiteral("served"));
    const QString top = root + QStringLiteral("/pub/tree");
    QDir().mkpath(top + QStringLiteral("/sub"));
    for (int i = 0; i < 10; ++i)
        WriteFile(top + QStringLiteral("/t%1.bin").arg(i), RandomBytes(i));
    WriteFile(top + QStringLiteral("/sub/s.bin"), "s");
    WriteFile(top + QStringLiteral("/ lead and trail "), "blanks");
    testsupport::VsFtpServer server({root, false, true});
    ASSERT_TRUE(server.Start());
    session->SetTimeoutSeconds(60);
    session->SetLoginInfo(QStringLiteral("127.0.0.1"), QStringLiteral("anonymous"), QStringLiteral("x@y"));
    session->CommandPort = server.Port();
    Run([&] { session->Logon(); });
    const QString local = TempDir(QStringLiteral("local"));
    session->SetLocalDirectoryPathName(local);
    session->SetServerDirectoryPathName(QStringLiteral("/pub/tree"));
    Run([&] { session->GetDir(); });
    EXPECT_EQ(Of('E'), QStringList()) << server.Log().toStdString();
    EXPECT_EQ(TreeOf(local + QStringLiteral("/tree")), TreeOf(top));
}

// A server is taken as ready only when the socket answering on its port is
// its own: with tests starting servers side by side, another's server may
// bind the port found free first, and ours then ends while that one answers.
TEST(ServerReady, OnlyWhenTheListenerIsTheServersOwn)
{
    QTcpServer another;
    ASSERT_TRUE(another.listen(QHostAddress::LocalHost, 0));
    QProcess bystander;
    bystander.start(QStringLiteral("sleep"), {QStringLiteral("30")});
    ASSERT_TRUE(bystander.waitForStarted());
    EXPECT_FALSE(testsupport::WaitListening(bystander, another.serverPort()));
    bystander.kill();
    bystander.waitForFinished();

    QProcess server;
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"), QStringLiteral("import socket, sys, time\n"
                                                       "s = socket.socket(); s.bind(('127.0.0.1', 0)); s.listen()\n"
                                                       "print(s.getsockname()[1], flush=True); time.sleep(30)")});
    ASSERT_TRUE(server.waitForReadyRead(60000));
    const int port = server.readLine().trimmed().toInt();
    EXPECT_TRUE(testsupport::WaitListening(server, port));
    server.kill();
    server.waitForFinished();
}

} // namespace
