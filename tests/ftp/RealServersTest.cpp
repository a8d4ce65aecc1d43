// The client against real servers as they ship: vsftpd (anonymous, its
// TLS defaults, session reuse required on data connections) and stock
// pyftpdlib, plain and explicit TLS, passive and active. Every transfer
// must arrive byte for byte.

#include "FtpTestKit.h"

using namespace ftptest;

namespace {

struct Case {
    const char* server; // "vsftpd" or "pyftpdlib"
    bool tls;
    bool passive;
};

std::ostream& operator<<(std::ostream& os, const Case& c)
{
    return os << c.server << (c.tls ? " tls" : " plain") << (c.passive ? " passive" : " active");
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
    if (Vsftpd() && !testsupport::VsFtpServer::Unavailable().isEmpty())
        GTEST_SKIP() << testsupport::VsFtpServer::Unavailable().toStdString();
    ASSERT_TRUE(StartServer());
    session->SetTimeoutSeconds(10);
    session->PassiveMode = GetParam().passive;
    const QString local = TempDir(QStringLiteral("local"));
    session->SetLocalDirectoryPathName(local);

    Run([&] { session->Logon(); });
    ASSERT_EQ(Errors(), "") << ServerLog().toStdString();
    EXPECT_EQ(session->ProtectedData, GetParam().tls);
    session->SetServerDirectoryPathName(QStringLiteral("/pub"));
    Run([&] { session->ChangeDir(); });

    Run([&] { session->GetDirList(); });
    ASSERT_EQ(Errors(), "") << ServerLog().toStdString();
    EXPECT_TRUE(session->DirectoryFileList.contains(QStringLiteral("big.bin"))) << session->DirectoryFileList.toStdString();

    session->AddFileName(QStringLiteral("big.bin"));
    Run([&] { session->GetSingleFile(); });
    ASSERT_EQ(Errors(), "") << ServerLog().toStdString();
    EXPECT_EQ(ReadFile(local + QStringLiteral("/big.bin")), ReadFile(root + QStringLiteral("/pub/big.bin")));

    // Uploads go into pub/up; the local copy of big.bin goes back under a
    // new name, with a small and an empty file beside it.
    session->SetServerDirectoryPathName(QStringLiteral("/pub/up"));
    Run([&] { session->ChangeDir(); });
    QFile::rename(local + QStringLiteral("/big.bin"), local + QStringLiteral("/sent.bin"));
    WriteFile(local + QStringLiteral("/none.bin"), QByteArray());
    for (const char* name : {"sent.bin", "none.bin"}) {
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

INSTANTIATE_TEST_SUITE_P(Servers, RealServersTest,
                         testing::Values(Case{"vsftpd", false, true}, Case{"vsftpd", false, false},
                                         Case{"vsftpd", true, true}, Case{"vsftpd", true, false},
                                         Case{"pyftpdlib", false, true}, Case{"pyftpdlib", false, false},
                                         Case{"pyftpdlib", true, true}, Case{"pyftpdlib", true, false}));

} // namespace
