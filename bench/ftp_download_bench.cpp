// The single-file download against curl: 64 MiB from pyftpdlib on
// loopback, by GetSingleFile and by curl; prints both rates and the ratio.
//
//   bench_ftp_download                                   pyftpdlib on 127.0.0.1
//   bench_ftp_download --host HOST --port N --path P     any server (anonymous)
//   --out FILE                                           keep the fetched file there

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
    QString host = option("--host");
    int port = option("--port").toInt();
    QString path = option("--path");
    std::unique_ptr<testsupport::PyFtpServer> server;
    if (host.isEmpty()) {
        testsupport::PyFtpOptions options;
        options.root = scratch.filePath(QStringLiteral("root"));
        QDir().mkpath(options.root);
        if (!ftpbench::WriteRandomFile(options.root + QStringLiteral("/big.bin"), 64))
            return 1;
        server = std::make_unique<testsupport::PyFtpServer>(options);
        if (!server->Start()) {
            std::printf("pyftpdlib did not start\n");
            return 1;
        }
        host = QStringLiteral("127.0.0.1");
        port = server->Port();
        path = QStringLiteral("/big.bin");
    }
    const QString out = option("--out");
    const QString folder = out.isEmpty() ? scratch.filePath(QStringLiteral("local")) : QFileInfo(out).absolutePath();
    QDir().mkpath(folder);
    const QString name = QFileInfo(path).fileName();
    const QString serverFolder = QFileInfo(path).path();

    ftpbench::Session s(host, port, QStringLiteral("anonymous"), QStringLiteral("bench@example.invalid"));
    s.ftp.SetLocalDirectoryPathName(folder);
    s.ftp.SetServerDirectoryPathName(serverFolder);
    if (!s.Run([&] { s.ftp.Logon(); }) || !s.Run([&] { s.ftp.ChangeDir(); }))
        return 1;
    s.ftp.AddFileName(name);
    QElapsedTimer clock;
    clock.start();
    if (!s.Run([&] { s.ftp.GetSingleFile(); }))
        return 1;
    const double ours = clock.nsecsElapsed() / 1e9;
    const QString local = QDir(folder).filePath(name);
    const qint64 bytes = QFileInfo(local).size();
    s.Run([&] { s.ftp.Logoff(); });
    if (!out.isEmpty() && local != QFileInfo(out).absoluteFilePath()) {
        QFile::remove(out);
        QFile::rename(local, out);
    }

    const QString curlOut = scratch.filePath(QStringLiteral("curl.bin"));
    const double theirs = ftpbench::TimedCurl(
        {QStringLiteral("-s"), QStringLiteral("-o"), curlOut,
         QStringLiteral("ftp://%1:%2%3").arg(host).arg(port).arg(path)});
    std::printf("bytes %lld\n", static_cast<long long>(bytes));
    ftpbench::Report("client", bytes, ours);
    if (theirs > 0) {
        ftpbench::Report("curl", bytes, theirs);
        std::printf("ratio %.2f (client time / curl time)\n", ours / theirs);
    }
    return 0;
}
