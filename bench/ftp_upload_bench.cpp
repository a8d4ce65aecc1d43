// The single-file upload against curl on the same server and file: the
// client's whole session (logon, PutSingleFile, logoff) and `curl -T`, in
// alternating runs, both into the folder the logon starts in under the
// file's own name. The stored file is checked against the source before
// the figures: on our own server's disk, or fetched back with curl.

#include "FtpBenchRig.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {
const char* kUsage =
    "bench_ftp_upload: PutSingleFile against curl -T.\n"
    "  --in FILE          the file to send (default a random file of --mib MiB), stored under\n"
    "                     its own name in the folder the logon starts in\n";
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ftpbench::Options o;
    int exitCode = 0;
    if (!ftpbench::ParseOptions(app.arguments(), kUsage, o, exitCode))
        return exitCode;
    QTemporaryDir scratch;
    QString in = o.Value("--in");
    if (in.isEmpty()) {
        in = scratch.filePath(QStringLiteral("local/big.bin"));
        QDir().mkpath(QFileInfo(in).absolutePath());
        if (!ftpbench::WriteRandomFile(in, o.mib))
            return 1;
    } else if (!QFileInfo(in).isFile()) {
        std::printf("--in names no file: %s\n", qPrintable(in));
        return 2;
    }
    const QFileInfo file(in);
    std::unique_ptr<testsupport::PyFtpServer> server;
    QString stored; // where our own server keeps the upload
    if (o.host.isEmpty()) {
        testsupport::PyFtpOptions options;
        options.root = scratch.filePath(QStringLiteral("root"));
        if (!ftpbench::StartOwnServer(o, options, server, scratch.path()))
            return 1;
        if (o.user.isEmpty()) { // its anonymous user may not write
            o.user = QStringLiteral("u");
            o.password = QStringLiteral("p");
        }
        stored = options.root + QLatin1Char('/') + file.fileName();
    }

    const auto client = [&]() -> double {
        QElapsedTimer clock;
        clock.start();
        ftpbench::Session s(o);
        s.ftp.SetLocalDirectoryPathName(file.absolutePath());
        if (!s.Run([&] { s.ftp.Logon(); }))
            return -1;
        s.ftp.AddFileName(file.fileName());
        if (!s.Run([&] { s.ftp.PutSingleFile(); }))
            return -1;
        s.Run([&] { s.ftp.Logoff(); });
        return clock.nsecsElapsed() / 1e9;
    };
    const auto curl = [&] {
        return ftpbench::TimedCurl(ftpbench::CurlLogon(o) << QStringLiteral("-T") << file.absoluteFilePath()
                                                          << ftpbench::Url(o, file.fileName()));
    };
    // The last run was curl's: one more client upload, then its copy,
    // read on our own server's disk or fetched back from another.
    const auto verify = [&]() -> qint64 {
        if (client() < 0)
            return -1;
        QString copy = stored;
        if (copy.isEmpty()) {
            copy = scratch.filePath(QStringLiteral("fetched.bin"));
            if (ftpbench::TimedCurl(ftpbench::CurlLogon(o) << QStringLiteral("-o") << copy
                                                           << ftpbench::Url(o, file.fileName())) < 0)
                return -1;
        }
        return ftpbench::SameContents(copy, file.absoluteFilePath()) ? file.size() : -1;
    };
    return ftpbench::Alternate(o.runs, client, curl, verify);
}
