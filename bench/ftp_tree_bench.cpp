// Tree transfers against lftp on the same server: the client's GetDir of a
// server folder against `lftp mirror`, and its PutDir of that tree into a
// new server folder against `lftp mirror -R`, in alternating runs. Every
// copy is checked file by file: downloads against each other (and against
// the source when the server is our own), uploads against the tree sent.

#include "FtpBenchRig.h"

#include <functional>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>

namespace {

const char* kUsage =
    "bench_ftp_tree: GetDir against lftp mirror, PutDir against lftp mirror -R.\n"
    "  --path P           the server folder to fetch (needed with --host); the upload goes\n"
    "                     beside it, into new folders named after it\n"
    "  --folders N        folders of the self-started server's tree (default 500)\n"
    "  --files M          small files of that tree (default 5000)\n"
    "  --server NAME      the self-started server: pyftpdlib (default) or vsftpd (needs root)\n"
    "Prints each run's seconds, the medians, then download_ratio and, last, upload_ratio\n"
    "(client median / lftp median). --runs defaults to 3 here.\n"
    "Needs Debian's lftp (apt-get install lftp). With --host the upload folders stay on the server.\n";

// Every file under `root` by its relative path, with its bytes; folders
// (empty ones too) with a trailing "/".
QMap<QString, QByteArray> TreeOf(const QString& root)
{
    QMap<QString, QByteArray> out;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    const QDir base(root);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        const QString rel = base.relativeFilePath(path);
        if (info.isDir()) {
            out.insert(rel + QLatin1Char('/'), QByteArray());
        } else {
            QFile f(path);
            out.insert(rel, f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(unreadable)"));
        }
    }
    return out;
}

// True when both trees hold the same folders and files, byte for byte;
// otherwise prints the first difference.
bool SameTree(const QString& a, const QString& b, const char* what)
{
    const QMap<QString, QByteArray> ta = TreeOf(a);
    const QMap<QString, QByteArray> tb = TreeOf(b);
    if (ta == tb)
        return true;
    for (auto it = ta.cbegin(); it != ta.cend(); ++it)
        if (!tb.contains(it.key()) || tb.value(it.key()) != it.value()) {
            std::printf("%s: %s differs or is missing\n", what, qPrintable(it.key()));
            return false;
        }
    for (auto it = tb.cbegin(); it != tb.cend(); ++it)
        if (!ta.contains(it.key())) {
            std::printf("%s: %s is extra\n", what, qPrintable(it.key()));
            return false;
        }
    return false;
}

// `folders` folders, each below the one a tenth of its number (a tree ten
// wide), with `files` small files of random bytes spread over them.
bool MakeTree(const QString& root, int folders, int files)
{
    QStringList paths{root};
    for (int i = 1; i < folders; ++i)
        paths << paths.at(i / 10) + QStringLiteral("/d%1").arg(i, 3, 10, QLatin1Char('0'));
    for (const QString& p : paths)
        if (!QDir().mkpath(p))
            return false;
    auto* random = QRandomGenerator::global();
    for (int i = 0; i < files; ++i) {
        QByteArray bytes(static_cast<qsizetype>(random->bounded(4096)), Qt::Uninitialized);
        for (char& c : bytes)
            c = static_cast<char>(random->bounded(256));
        QFile f(paths.at(i % folders) + QStringLiteral("/f%1.bin").arg(i, 4, 10, QLatin1Char('0')));
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            return false;
    }
    return true;
}

// lftp's command script for the same logon and protection as the client.
QString LftpOpen(const ftpbench::Options& o)
{
    QString s = QStringLiteral("set cmd:fail-exit yes; set net:max-retries 1; set xfer:clobber yes; ");
    if (o.tls) {
        s += QStringLiteral("set ftp:ssl-force yes; set ftp:ssl-protect-data yes; set ftp:ssl-protect-list yes; ");
        if (!o.caCert.isEmpty())
            s += QStringLiteral("set ssl:ca-file \"%1\"; ").arg(o.caCert);
    } else {
        s += QStringLiteral("set ftp:ssl-allow no; ");
    }
    const QString user = o.user.isEmpty() ? QStringLiteral("anonymous") : o.user;
    const QString password = o.user.isEmpty() ? QStringLiteral("bench@example.invalid") : o.password;
    s += QStringLiteral("open -u \"%1\",\"%2\" -p %3 %4; ").arg(user, password).arg(o.port).arg(o.host);
    return s;
}

// Seconds lftp took for `script` after the logon; -1 when it failed.
double TimedLftp(const ftpbench::Options& o, const QString& script)
{
    QProcess lftp;
    QElapsedTimer clock;
    clock.start();
    lftp.start(QStringLiteral("lftp"), {QStringLiteral("-c"), LftpOpen(o) + script});
    if (!lftp.waitForFinished(1800000) || lftp.exitStatus() != QProcess::NormalExit || lftp.exitCode() != 0) {
        std::printf("lftp failed: exit %d %s\n", lftp.exitCode(), lftp.readAllStandardError().trimmed().constData());
        return -1;
    }
    return clock.nsecsElapsed() / 1e9;
}

// Seconds the client's whole tree session took (logon, the walk, logoff);
// -1 when it failed.
double TimedClient(const ftpbench::Options& o, const QString& local, const QString& server,
                   void (FTPSessionClass::*start)())
{
    QElapsedTimer clock;
    clock.start();
    ftpbench::Session s(o);
    s.ftp.SetLocalDirectoryPathName(local);
    s.ftp.SetServerDirectoryPathName(server);
    if (!s.Run([&] { (s.ftp.*start)(); }))
        return -1;
    return clock.nsecsElapsed() / 1e9;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ftpbench::Options o;
    o.runs = 3;
    int exitCode = 0;
    if (!ftpbench::ParseOptions(app.arguments(), kUsage, o, exitCode))
        return exitCode;
    bool ok = true;
    const int folders = o.Has("--folders") ? o.Value("--folders").toInt(&ok) : 500;
    const int files = ok && o.Has("--files") ? o.Value("--files").toInt(&ok) : 5000;
    if (!ok || folders < 1 || files < 0) {
        std::printf("bad option; --help lists them\n");
        return 2;
    }
    QTemporaryDir scratch;
    QString path = o.Value("--path");
    QString served; // the tree on our own server's disk
    QString servedRoot;
    ftpbench::OwnServer server;
    if (o.host.isEmpty()) {
        servedRoot = scratch.filePath(QStringLiteral("root"));
        // In a folder of its own: vsftpd's anonymous top may not be written.
        served = servedRoot + QStringLiteral("/pub/tree");
        path = QStringLiteral("/pub/tree");
        if (!MakeTree(served, folders, files) ||
            !ftpbench::StartServer(o, o.Value("--server"), servedRoot, server, scratch.path()))
            return 1;
    } else if (path.isEmpty()) {
        std::printf("--path is needed with --host\n");
        return 2;
    }
    if (!path.startsWith(QLatin1Char('/')))
        path.prepend(QLatin1Char('/'));
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    const QString name = QFileInfo(path).fileName();
    const QString parent = QFileInfo(path).path();
    // A name for this program's own upload folders beside the source.
    const QString tag = QStringLiteral("%1-up-%2").arg(name).arg(QCoreApplication::applicationPid());
    const auto serverPath = [&](const QString& leaf) {
        return (parent == QLatin1String("/") ? QString() : parent) + QLatin1Char('/') + leaf;
    };

    std::vector<double> ours[2];
    std::vector<double> theirs[2];
    QString reference; // the first client download: the tree every upload sends
    // The client's run, then lftp's `script`, each printed as it ends;
    // false when either failed.
    const auto timePair = [&o](int run, const char* what, const std::function<double()>& client,
                               const QString& script, double& ours, double& theirs) {
        ours = client();
        if (ours < 0)
            return false;
        std::printf("run%d_client_%s %.3f s\n", run, what, ours);
        theirs = TimedLftp(o, script);
        if (theirs < 0)
            return false;
        std::printf("run%d_lftp_%s %.3f s\n", run, what, theirs);
        std::fflush(stdout);
        return true;
    };
    for (int run = 1; run <= o.runs; ++run) {
        // Download: the client, then lftp, each into a fresh folder.
        const QString mine = scratch.filePath(QStringLiteral("client%1").arg(run));
        const QString lftps = scratch.filePath(QStringLiteral("lftp%1").arg(run));
        QDir().mkpath(mine);
        double a = 0, b = 0;
        if (!timePair(run, "download", [&] { return TimedClient(o, mine, path, &FTPSessionClass::StartGetDir); },
                      QStringLiteral("mirror \"%1\" \"%2\"").arg(path, lftps), a, b))
            return 1;
        if (!SameTree(mine + QLatin1Char('/') + name, lftps, "download") ||
            (!served.isEmpty() && !SameTree(mine + QLatin1Char('/') + name, served, "download")))
            return 1;
        if (reference.isEmpty())
            reference = mine + QLatin1Char('/') + name;
        else
            QDir(lftps).removeRecursively();
        ours[0].push_back(a);
        theirs[0].push_back(b);

        // Upload of the tree just fetched, each into a new folder.
        const QString upMine = serverPath(tag + QStringLiteral("-client%1").arg(run));
        const QString upLftp = serverPath(tag + QStringLiteral("-lftp%1").arg(run));
        double c = 0, d = 0;
        if (!timePair(run, "upload", [&] { return TimedClient(o, reference, upMine, &FTPSessionClass::StartPutDir); },
                      QStringLiteral("mirror -R \"%1\" \"%2\"").arg(reference, upLftp), c, d))
            return 1;
        // The uploads checked: on our own server's disk, else fetched back.
        for (const QString& up : {upMine, upLftp}) {
            QString copy;
            if (!servedRoot.isEmpty()) {
                copy = servedRoot + up;
            } else {
                copy = scratch.filePath(QStringLiteral("back"));
                QDir(copy).removeRecursively();
                if (TimedLftp(o, QStringLiteral("mirror \"%1\" \"%2\"").arg(up, copy)) < 0)
                    return 1;
            }
            if (!SameTree(copy, reference, up == upMine ? "client upload" : "lftp upload"))
                return 1;
        }
        if (mine + QLatin1Char('/') + name != reference)
            QDir(mine).removeRecursively();
        ours[1].push_back(c);
        theirs[1].push_back(d);
    }
    std::printf("verified 1\n");
    const double medians[4] = {ftpbench::Median(ours[0]), ftpbench::Median(theirs[0]), ftpbench::Median(ours[1]),
                               ftpbench::Median(theirs[1])};
    std::printf("client_download_median %.3f s\n", medians[0]);
    std::printf("lftp_download_median %.3f s\n", medians[1]);
    std::printf("client_upload_median %.3f s\n", medians[2]);
    std::printf("lftp_upload_median %.3f s\n", medians[3]);
    std::printf("download_ratio %.2f\n", medians[0] / medians[1]);
    std::printf("upload_ratio %.2f\n", medians[2] / medians[3]);
    return 0;
}
