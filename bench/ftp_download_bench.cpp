// The single-file download against curl on the same server and file: the
// client's whole session (logon, CWD, GetSingleFile, logoff) and `curl -o`,
// in alternating runs. The client's file is checked against curl's (and
// against the source when the server is our own) before the figures.

#include "FtpBenchRig.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {
const char* kUsage =
    "bench_ftp_download: GetSingleFile against curl -o.\n"
    "  --path P           the server file to fetch (needed with --host); with a leading /\n"
    "                     absolute, else relative to the folder the logon starts in\n"
    "  --out FILE         keep the client's copy there\n"
    "  --server NAME      the self-started server: pyftpdlib (default) or vsftpd (needs root)\n";
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ftpbench::Options o;
    int exitCode = 0;
    if (!ftpbench::ParseOptions(app.arguments(), kUsage, o, exitCode))
        return exitCode;
    QTemporaryDir scratch;
    QString path = o.Value("--path");
    QString source;
    // Declared after scratch, so it is destroyed before the temporary folder that holds its files
    // is removed.
    ftpbench::OwnServer server;
    if (o.host.isEmpty()) {
        const QString root = scratch.filePath(QStringLiteral("root"));
        path = QStringLiteral("/pub/big.bin");
        source = root + path;
        QDir().mkpath(QFileInfo(source).absolutePath());
        // The || runs left to right: the file is on disk before the server starts, and a failed
        // write starts no server.
        if (!ftpbench::WriteRandomFile(source, o.mib) ||
            !ftpbench::StartServer(o, o.Value("--server"), root, server, scratch.path()))
            return 1;
    } else if (path.isEmpty()) {
        std::printf("--path is needed with --host\n");
        return 2;
    }
    const QString out = o.Value("--out");
    // The client saves under the server's file name, so --out sets only the folder here; the
    // rename to the wanted name waits until the runs are over.
    const QString folder = out.isEmpty() ? scratch.filePath(QStringLiteral("local")) : QFileInfo(out).absolutePath();
    QDir().mkpath(folder);
    const QString name = QFileInfo(path).fileName();
    // "/pub/big.bin" splits into "/pub" and "big.bin"; a bare "big.bin" gives ".", the folder the
    // logon starts in.
    const QString serverFolder = QFileInfo(path).path();
    const QString local = QDir(folder).filePath(name);
    const QString curlOut = scratch.filePath(QStringLiteral("curl.bin"));

    // The clock starts before the Session is built, so its setup counts too; -1 stands for a
    // failed run.
    const auto client = [&]() -> double {
        QElapsedTimer clock;
        clock.start();
        ftpbench::Session s(o);
        s.ftp.SetLocalDirectoryPathName(folder);
        s.ftp.SetServerDirectoryPathName(serverFolder);
        if (!s.Run([&] { s.ftp.Logon(); }) || !s.Run([&] { s.ftp.ChangeDir(); }))
            return -1;
        s.ftp.AddFileName(name);
        if (!s.Run([&] { s.ftp.GetSingleFile(); }))
            return -1;
        // The result is ignored: the file has already arrived, and only the logoff's time still
        // matters.
        s.Run([&] { s.ftp.Logoff(); });
        return clock.nsecsElapsed() / 1e9;
    };
    const auto curl = [&] {
        return ftpbench::TimedCurl(ftpbench::CurlLogon(o) << QStringLiteral("-o") << curlOut << ftpbench::Url(o, path));
    };
    // Returns the size in bytes, or -1 on a mismatch. With --host, source is empty and curl's copy
    // is the only reference.
    const auto verify = [&]() -> qint64 {
        if (!ftpbench::SameContents(local, curlOut) || (!source.isEmpty() && !ftpbench::SameContents(local, source)))
            return -1;
        return QFileInfo(local).size();
    };
    const int result = ftpbench::Alternate(o.runs, client, curl, verify);
    // With --path /pub/big.bin --out /tmp/a.bin the copy sits at /tmp/big.bin. QFile::rename does
    // not overwrite, hence the remove; when both names are equal, that remove would delete the
    // download itself.
    if (!out.isEmpty() && local != QFileInfo(out).absoluteFilePath()) {
        QFile::remove(out);
        QFile::rename(local, out);
    }
    return result;
}
