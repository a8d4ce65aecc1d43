// The single-file upload against curl on the same server and file: the
// client's whole session (logon, CWD, PutSingleFile, logoff) and `curl -T`,
// side by side. By default servers of our own take turns: vsftpd and, where
// it is unpacked (scripts/deps.sh test), proftpd, each plain
// and with TLS; each round runs the client and curl on every one of them,
// so that a change in the machine's load touches all alike. Every stored
// copy is checked against the source before the figures: on our own
// server's disk, or fetched back with curl.
//
// Our own servers keep their folders in memory (/dev/shm) unless --disk:
// a server's writing of 256 MiB to disk takes as long as the transfer and
// swings by a quarter from run to run, whichever client sent the file, and
// the comparison is of the clients. Before each run the last copy goes and
// the disk is synced, so that no run pays for the writing of the one
// before it.

#include "FtpBenchRig.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <unistd.h>

namespace {
const char* kUsage =
    "bench_ftp_upload: PutSingleFile against curl -T, plain and TLS side by side.\n"
    "  --in FILE          the file to send (default a random file of --mib MiB, here 256)\n"
    "  --folder P         the server folder to store it in (default the folder the logon\n"
    "                     starts in; /pub on a self-started server)\n"
    "  --server NAMES     the self-started servers, comma-separated: vsftpd, proftpd (both\n"
    "                     need root; proftpd is skipped where it is not at hand) and\n"
    "                     pyftpdlib (default vsftpd,proftpd)\n"
    "  --only MODE        plain or tls: the self-started servers measure that mode only\n"
    "                     (default both); with --host the mode is the one --tls says\n"
    "  --disk             the self-started servers' folders in the temporary folder\n"
    "                     (default /dev/shm, where it can be written)\n"
    "Prints each run's seconds, then per server and mode the bytes, both medians, rates\n"
    "and <server>_<mode>_ratio, and last the largest ratio. --runs defaults to 7 here.\n";

// One server and mode measured: its options and, on our own server, where
// the upload lands on disk.
struct Target {
    QString mode; // "<server>_plain" or "<server>_tls"; "plain" or "tls" with --host
    ftpbench::Options o;
    QString folder; // server folder the file goes to; empty: the logon's own
    QString stored; // our own server's copy, empty for another's
    ftpbench::OwnServer server;
    std::vector<double> ours;
    std::vector<double> theirs;
};
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ftpbench::Options o;
    int exitCode = 0;
    if (!ftpbench::ParseOptions(app.arguments(), kUsage, o, exitCode))
        return exitCode;
    if (!o.Has("--runs"))
        o.runs = 7;
    if (!o.Has("--mib"))
        o.mib = 256;
    const QStringList kinds =
        (o.Has("--server") ? o.Value("--server") : QStringLiteral("vsftpd,proftpd")).split(QLatin1Char(','));
    const QString only = o.Value("--only");
    const QStringList known{QStringLiteral("vsftpd"), QStringLiteral("proftpd"), QStringLiteral("pyftpdlib")};
    if (std::any_of(kinds.begin(), kinds.end(), [&](const QString& k) { return !known.contains(k); }) ||
        (!only.isEmpty() && only != QLatin1String("plain") && only != QLatin1String("tls"))) {
        std::printf("bad option; --help lists them\n");
        return 2;
    }
    QTemporaryDir scratch;
    // The servers' folders: in memory unless --disk (see the top).
    std::unique_ptr<QTemporaryDir> inMemory;
    if (!o.Has("--disk") && QFileInfo(QStringLiteral("/dev/shm")).isWritable()) {
        inMemory = std::make_unique<QTemporaryDir>(QStringLiteral("/dev/shm/bench_ftp_upload-XXXXXX"));
        if (!inMemory->isValid())
            inMemory.reset();
    }
    const QString serverBase = inMemory ? inMemory->path() : scratch.path();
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

    std::vector<std::unique_ptr<Target>> targets;
    if (!o.host.isEmpty()) {
        auto t = std::make_unique<Target>();
        t->mode = o.tls ? QStringLiteral("tls") : QStringLiteral("plain");
        t->o = o;
        t->folder = o.Value("--folder");
        targets.push_back(std::move(t));
    } else {
        for (const QString& kind : kinds) {
            if (kind == QLatin1String("proftpd") && !o.Has("--server") &&
                !testsupport::DaemonFtpServer::Unavailable(testsupport::DaemonFtpServer::Kind::ProFtpd).isEmpty()) {
                std::printf("proftpd: not at hand, left out\n");
                continue;
            }
            for (const bool tls : {false, true}) {
                if (!only.isEmpty() && (only == QLatin1String("tls")) != tls)
                    continue;
                auto t = std::make_unique<Target>();
                t->mode = kind + (tls ? QStringLiteral("_tls") : QStringLiteral("_plain"));
                t->o = o;
                t->o.tls = tls;
                // vsftpd's anonymous top (proftpd's served folder) may not be
                // written: the file goes one folder down.
                const QString root = serverBase + QStringLiteral("/root-") + t->mode;
                QDir().mkpath(root + QStringLiteral("/pub"));
                if (!ftpbench::StartServer(t->o, kind, root, t->server, scratch.path()))
                    return 1;
                t->folder = o.Has("--folder") ? o.Value("--folder") : QStringLiteral("/pub");
                t->stored = root + t->folder + QLatin1Char('/') + file.fileName();
                targets.push_back(std::move(t));
            }
        }
    }

    const auto remote = [&](const Target& t) {
        return t.folder.isEmpty() ? file.fileName() : t.folder + QLatin1Char('/') + file.fileName();
    };
    const auto client = [&](const Target& t) -> double {
        QElapsedTimer clock;
        clock.start();
        ftpbench::Session s(t.o);
        if (t.o.trace)
            std::printf("session made after %.3f ms\n", clock.nsecsElapsed() / 1e6);
        s.ftp.SetLocalDirectoryPathName(file.absolutePath());
        if (!s.Run([&] { s.ftp.Logon(); }))
            return -1;
        if (!t.folder.isEmpty()) {
            s.ftp.SetServerDirectoryPathName(t.folder);
            if (!s.Run([&] { s.ftp.ChangeDir(); }))
                return -1;
        }
        s.ftp.AddFileName(file.fileName());
        if (!s.Run([&] { s.ftp.PutSingleFile(); }))
            return -1;
        s.Run([&] { s.ftp.Logoff(); });
        return clock.nsecsElapsed() / 1e9;
    };
    const auto curl = [&](const Target& t) {
        return ftpbench::TimedCurl(ftpbench::CurlLogon(t.o) << QStringLiteral("-T") << file.absoluteFilePath()
                                                            << ftpbench::Url(t.o, remote(t)));
    };

    if (o.host.isEmpty())
        std::printf("server folders: %s\n", inMemory ? "in memory (/dev/shm)" : "on disk");
    const auto settle = [](const Target& t) {
        if (!t.stored.isEmpty())
            QFile::remove(t.stored);
        ::sync();
    };
    for (int run = 1; run <= o.runs; ++run) {
        for (const auto& t : targets) {
            settle(*t);
            const double a = client(*t);
            if (a < 0)
                return 1;
            std::printf("run%d_%s_client %.3f s\n", run, qPrintable(t->mode), a);
            settle(*t);
            const double b = curl(*t);
            if (b < 0)
                return 1;
            std::printf("run%d_%s_curl %.3f s\n", run, qPrintable(t->mode), b);
            std::fflush(stdout);
            t->ours.push_back(a);
            t->theirs.push_back(b);
        }
    }
    // The last run was curl's: one more client upload, then its copy, read
    // on our own server's disk or fetched back from another.
    for (const auto& t : targets) {
        QString copy = t->stored;
        if (client(*t) < 0)
            return 1;
        if (copy.isEmpty()) {
            copy = scratch.filePath(QStringLiteral("fetched-") + t->mode);
            if (ftpbench::TimedCurl(ftpbench::CurlLogon(t->o) << QStringLiteral("-o") << copy
                                                              << ftpbench::Url(t->o, remote(*t))) < 0)
                return 1;
        }
        if (!ftpbench::SameContents(copy, file.absoluteFilePath())) {
            std::printf("%s_verified 0 (the client's file differs)\n", qPrintable(t->mode));
            return 1;
        }
        std::printf("%s_verified 1\n", qPrintable(t->mode));
    }
    double worst = 0;
    for (const auto& t : targets) {
        const QByteArray name = t->mode.toLatin1();
        const char* m = name.constData();
        const double mine = ftpbench::Median(t->ours);
        const double peer = ftpbench::Median(t->theirs);
        const double mib = file.size() / 1048576.0;
        std::printf("%s_bytes %lld\n", m, static_cast<long long>(file.size()));
        std::printf("%s_client_median %.3f s\n", m, mine);
        std::printf("%s_client_rate %.1f MB/s\n", m, mib / mine);
        std::printf("%s_curl_median %.3f s\n", m, peer);
        std::printf("%s_curl_rate %.1f MB/s\n", m, mib / peer);
        std::printf("%s_ratio %.2f (client median / curl median)\n", m, mine / peer);
        worst = std::max(worst, mine / peer);
    }
    std::printf("ratio %.2f (the larger of the modes' ratios)\n", worst);
    return 0;
}
