// A real server (vsftpd as it ships) whose file is cut on disk while it is
// being sent: the server has announced the whole size in its 150, sends
// what is left and then says "426" or (as other servers do) "226". The
// download must not count, and the user's good local copy stays.

#include "FtpTestKit.h"

#include <QRegularExpression>

using namespace ftptest;

namespace {

// The file on the server is cut to `keep` bytes when the client reports
// the transfer's 150: the server is then still sending.
class CuttingStatus : public RecordingStatus {
public:
    CuttingStatus(FTPSessionClass* session, std::vector<Call>* calls, QString path, qint64 keep)
        : RecordingStatus(session, calls), m_path(std::move(path)), m_keep(keep)
    {
    }
    void Response_FTP(const QString& line) override
    {
        if (line.startsWith(QLatin1String("150")) && !cut)
            cut = QFile::resize(m_path, m_keep);
        RecordingStatus::Response_FTP(line);
    }
    bool cut = false;

private:
    QString m_path;
    qint64 m_keep;
};

class CutDownloadTest : public FtpTest {};

TEST_F(CutDownloadTest, ServerFileCutDuringTheDownloadNeverCounts)
{
    VLA_NEED_FTP_SERVER(testsupport::VsFtpServer::Unavailable());
    constexpr qint64 kSize = 256LL * 1024 * 1024;
    const QString root = TempDir(QStringLiteral("served"));
    QDir().mkpath(root + QStringLiteral("/pub"));
    const QString served = root + QStringLiteral("/pub/big.bin");
    {
        QFile f(served);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(kSize));
    }
    testsupport::VsFtpServer server(testsupport::VsFtpOptions{root, false});
    ASSERT_TRUE(server.Start());
    auto sink = std::make_unique<CuttingStatus>(session.get(), &calls, served, 1024 * 1024);
    CuttingStatus* cutter = sink.get();
    session->SetStatusSink(std::move(sink));
    session->SetTimeoutSeconds(20);
    LogonTo(server.Port(), QStringLiteral("anonymous"), QStringLiteral("x@y"));
    session->SetServerDirectoryPathName(QStringLiteral("/pub"));
    Run([&] { session->ChangeDir(); });

    const QString local = TempDir(QStringLiteral("local"));
    WriteFile(local + QStringLiteral("/big.bin"), "the good local file");
    session->SetLocalDirectoryPathName(local);
    session->AddFileName(QStringLiteral("big.bin"));
    Run([&] { session->GetSingleFile(); });

    ASSERT_TRUE(cutter->cut);
    const QStringList replies = Of('R');
    EXPECT_TRUE(replies.filter(QStringLiteral("(268435456 bytes)")).size() == 1) << replies.join('|').toStdString();
    EXPECT_EQ(Of('S'), (QStringList{QStringLiteral("Connected to Vantorel server."),
                                    QStringLiteral("Directory Change Complete.")}));
    ASSERT_EQ(Of('E').size(), 1);
    RecordProperty("end", Of('E').first().toStdString());
    RecordProperty("replies", replies.filter(QRegularExpression(QStringLiteral("^(150|226|4)"))).join('|').toStdString());
    // The server either says the transfer failed or claims it complete;
    // in the second case the error names both counts.
    if (replies.contains(QStringLiteral("226 Transfer complete."))) {
        EXPECT_TRUE(Of('E').first().startsWith(QStringLiteral("Error: the server sent ")) &&
                    Of('E').first().endsWith(QStringLiteral(" of 268435456 bytes.")))
            << Of('E').first().toStdString();
    }
    EXPECT_EQ(ReadFile(local + QStringLiteral("/big.bin")), QByteArray("the good local file"));
}

} // namespace
