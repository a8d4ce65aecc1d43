// The single-file upload against curl: 64 MiB to pyftpdlib on loopback, by
// PutSingleFile and by curl; prints both rates and the ratio.
//
//   bench_ftp_upload                          pyftpdlib on 127.0.0.1
//   bench_ftp_upload --host HOST --port N     any server that takes user "u", password "p"

#include "FtpBenchRig.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const auto option = [&args](const char* name) { return ftpbench::Option(args, name); };
    QTemporaryDir scratch;
    const QString local = scratch.filePath(QStringLiteral("local"));
    QDir().mkpath(local);
    if (!ftpbench::WriteRandomFile(local + QStringLiteral("/big.bin"), 64))
        return 1;
    QString host = option("--host");
    int port = option("--port").toInt();
    std::unique_ptr<testsupport::PyFtpServer> server;
    if (host.isEmpty()) {
        testsupport::PyFtpOptions options;
        options.root = scratch.filePath(QStringLiteral("root"));
        server = std::make_unique<testsupport::PyFtpServer>(options);
        if (!server->Start()) {
            std::printf("pyftpdlib did not start\n");
            return 1;
        }
        host = QStringLiteral("127.0.0.1");
        port = server->Port();
    }

    ftpbench::Session s(host, port, QStringLiteral("u"), QStringLiteral("p"));
    s.ftp.SetLocalDirectoryPathName(local);
    if (!s.Run([&] { s.ftp.Logon(); }))
        return 1;
    s.ftp.AddFileName(QStringLiteral("big.bin"));
    QElapsedTimer clock;
    clock.start();
    if (!s.Run([&] { s.ftp.PutSingleFile(); }))
        return 1;
    const double ours = clock.nsecsElapsed() / 1e9;
    s.Run([&] { s.ftp.Logoff(); });
    const qint64 bytes = QFileInfo(local + QStringLiteral("/big.bin")).size();

    const double theirs = ftpbench::TimedCurl({QStringLiteral("-s"), QStringLiteral("-u"), QStringLiteral("u:p"),
                                               QStringLiteral("-T"), local + QStringLiteral("/big.bin"),
                                               QStringLiteral("ftp://%1:%2/curl.bin").arg(host).arg(port)});
    std::printf("bytes %lld\n", static_cast<long long>(bytes));
    ftpbench::Report("client", bytes, ours);
    if (theirs > 0) {
        ftpbench::Report("curl", bytes, theirs);
        std::printf("ratio %.2f (client time / curl time)\n", ours / theirs);
    }
    return 0;
}
