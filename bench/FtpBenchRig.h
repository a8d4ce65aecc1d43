#pragma once
// Shared pieces of the FTP benchmarks: the command line, a session driven
// to its end, the pyftpdlib server on loopback, curl run with an argument
// list, and the alternating runs with their medians.

#include "ftp/FTPSessionClass.h"
#include "ftp/FTPStatusClass.h"
#include "support/DaemonFtpServers.h"
#include "support/FtpServers.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSslCertificate>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace ftpbench {

// The options both benchmarks share; see Usage.
struct Options {
    QString host;
    int port = 21;
    QString user;      // empty: anonymous
    QString password;
    bool tls = false;
    bool trace = false; // print the client's commands and replies
    QString caCert;    // PEM file to trust with --tls
    int runs = 5;
    int mib = 64;      // size of the file a self-started server gets
    QStringList args;

    QString Value(const char* name) const
    {
        const qsizetype at = args.indexOf(QString::fromLatin1(name));
        return at >= 0 && at + 1 < args.size() ? args.at(at + 1) : QString();
    }
    bool Has(const char* name) const { return args.contains(QString::fromLatin1(name)); }
};

inline const char* kCommonUsage =
    "  --host HOST        a server of your own instead of pyftpdlib on 127.0.0.1\n"
    "  --port N           its control port (default 21)\n"
    "  --user NAME        logon name (default anonymous; the self-started server's upload user is u)\n"
    "  --password TEXT    logon password\n"
    "  --tls              explicit TLS (AUTH TLS) with protected data, for the client and curl\n"
    "  --cacert FILE      CA certificate (PEM) that signs the server's certificate with --tls\n"
    "  --runs N           runs of the client and of curl, alternating (default 5)\n"
    "  --trace            print the client's commands and the server's replies\n"
    "  --mib N            size of the self-started server's file in MiB (default 64)\n"
    "  --help             print this and run nothing\n"
    "Prints each run's seconds, then bytes, both medians and rates, and the ratio of the\n"
    "medians (client / curl) last.\n";

// Reads the shared options; false when the program should stop (after
// --help, with `exitCode` 0, or after an error, with 2).
inline bool ParseOptions(const QStringList& args, const char* usage, Options& o, int& exitCode)
{
    o.args = args;
    if (o.Has("--help") || o.Has("-h")) {
        std::printf("%s%s", usage, kCommonUsage);
        exitCode = 0;
        return false;
    }
    o.host = o.Value("--host");
    if (o.Has("--port"))
        o.port = o.Value("--port").toInt();
    o.user = o.Value("--user");
    o.password = o.Value("--password");
    o.tls = o.Has("--tls");
    o.trace = o.Has("--trace");
    o.caCert = o.Value("--cacert");
    bool ok = true;
    if (o.Has("--runs"))
        o.runs = o.Value("--runs").toInt(&ok);
    if (ok && o.Has("--mib"))
        o.mib = o.Value("--mib").toInt(&ok);
    if (!ok || o.runs < 1 || o.mib < 1 || o.port < 1 || o.port > 65535) {
        std::printf("bad option; --help lists them\n");
        exitCode = 2;
        return false;
    }
    return true;
}

// Records the end of one operation.
class EndSink : public FTPStatusClass {
public:
    explicit EndSink(FTPSessionClass* session) : FTPStatusClass(session) { clock.start(); }
    void Error_FTP(const QString& m) override
    {
        error = m;
        End();
    }
    void Successful_FTP(const QString&) override { End(); }
    void Response_FTP(const QString& line) override
    {
        if (trace)
            std::printf("%9.3f ms > %s\n", clock.nsecsElapsed() / 1e6, qPrintable(line));
    }
    void Status_FTP(const QString&) override {}
    void Progress_FTP(qint64) override {}
    void End()
    {
        ended = true;
        if (onEnd)
            onEnd();
    }
    std::function<void()> onEnd;
    bool ended = false;
    bool trace = false;
    QString error;
    QElapsedTimer clock; // the trace's times, from the sink's making
};

struct Session {
    FTPSessionClass ftp;
    EndSink* sink = nullptr;
    explicit Session(const Options& o)
    {
        auto owned = std::make_unique<EndSink>(&ftp);
        sink = owned.get();
        sink->trace = o.trace;
        ftp.SetStatusSink(std::move(owned));
        ftp.SetTimeoutSeconds(60);
        const bool anonymous = o.user.isEmpty();
        ftp.SetLoginInfo(o.host, anonymous ? QStringLiteral("anonymous") : o.user,
                         anonymous ? QStringLiteral("bench@example.invalid") : o.password);
        ftp.CommandPort = o.port;
        ftp.FTPS = o.tls;
        if (o.tls && !o.caCert.isEmpty())
            ftp.SslConfiguration.setCaCertificates(QSslCertificate::fromPath(o.caCert));
    }
    // Runs one operation to its end, and no longer: the figures are the
    // client's, not a polling wait's. False (and the reason printed) on
    // error.
    bool Run(const std::function<void()>& start)
    {
        sink->ended = false;
        sink->error.clear();
        QEventLoop loop;
        sink->onEnd = [&loop] { loop.quit(); };
        start();
        if (!sink->ended)
            loop.exec();
        sink->onEnd = nullptr;
        if (!sink->error.isEmpty())
            std::printf("error: %s\n", qPrintable(sink->error.trimmed()));
        return sink->error.isEmpty();
    }
};

// curl's arguments for the same logon and protection as the client.
inline QStringList CurlLogon(const Options& o)
{
    QStringList args{QStringLiteral("-s"), QStringLiteral("-S")};
    if (!o.user.isEmpty())
        args << QStringLiteral("-u") << o.user + QLatin1Char(':') + o.password;
    if (o.tls) {
        args << QStringLiteral("--ssl-reqd");
        if (!o.caCert.isEmpty())
            args << QStringLiteral("--cacert") << o.caCert;
    }
    return args;
}

// A path with a leading "/" is absolute on the server (curl's "%2F"); any
// other is relative to the folder the logon starts in.
inline QString Url(const Options& o, const QString& path)
{
    const QString tail = path.startsWith(QLatin1Char('/')) ? QStringLiteral("%2F") + path.mid(1) : path;
    return QStringLiteral("ftp://%1:%2/%3").arg(o.host).arg(o.port).arg(tail);
}

// Seconds curl took with these arguments; -1 when it failed.
inline double TimedCurl(const QStringList& arguments)
{
    QProcess curl;
    QElapsedTimer clock;
    clock.start();
    curl.start(QStringLiteral("curl"), arguments);
    if (!curl.waitForFinished(600000) || curl.exitStatus() != QProcess::NormalExit || curl.exitCode() != 0) {
        std::printf("curl failed: exit %d %s\n", curl.exitCode(), curl.readAllStandardError().trimmed().constData());
        return -1;
    }
    return clock.nsecsElapsed() / 1e9;
}

// Points `o` at a server just started on 127.0.0.1 at `port`; with --tls
// its certificate goes to a file in `scratch` for the client and curl to
// trust. False (and why printed) when that file cannot be written.
inline bool UseOwnServer(Options& o, int port, const QSslCertificate& certificate, const QString& scratch)
{
    o.host = QStringLiteral("127.0.0.1");
    o.port = port;
    if (!o.tls)
        return true;
    o.caCert = scratch + QStringLiteral("/server-%1-ca.pem").arg(port);
    QFile pem(o.caCert);
    if (!pem.open(QIODevice::WriteOnly) || pem.write(certificate.toPem()) < 0) {
        std::printf("cannot write %s\n", qPrintable(o.caCert));
        return false;
    }
    return true;
}

// Starts pyftpdlib on 127.0.0.1 for `o` when no host is given: the host,
// port and, with --tls, the certificate to trust (written beside `scratch`).
inline bool StartOwnServer(Options& o, testsupport::PyFtpOptions server,
                           std::unique_ptr<testsupport::PyFtpServer>& out, const QString& scratch)
{
    server.tls = o.tls;
    out = std::make_unique<testsupport::PyFtpServer>(server);
    if (!out->Start()) {
        std::printf("pyftpdlib did not start\n");
        return false;
    }
    return UseOwnServer(o, out->Port(), out->Certificate(), scratch);
}

// Starts vsftpd on 127.0.0.1 serving `root` (anonymous, uploads allowed
// below its top) for `o`, as StartOwnServer does. Needs root, as vsftpd
// does.
inline bool StartVsftpd(Options& o, const QString& root, std::unique_ptr<testsupport::VsFtpServer>& out,
                        const QString& scratch)
{
    if (const QString why = testsupport::VsFtpServer::Unavailable(); !why.isEmpty()) {
        std::printf("vsftpd: %s\n", qPrintable(why));
        return false;
    }
    out = std::make_unique<testsupport::VsFtpServer>(testsupport::VsFtpOptions{root, o.tls});
    if (!out->Start()) {
        std::printf("vsftpd did not start\n");
        return false;
    }
    return UseOwnServer(o, out->Port(), out->Certificate(), scratch);
}

// Starts proftpd (unpacked into the build tree by scripts/deps.sh test)
// on 127.0.0.1 serving `root` for `o`, as its user u. Needs root.
inline bool StartProFtpd(Options& o, const QString& root, std::unique_ptr<testsupport::DaemonFtpServer>& out,
                         const QString& scratch)
{
    using Kind = testsupport::DaemonFtpServer::Kind;
    if (const QString why = testsupport::DaemonFtpServer::Unavailable(Kind::ProFtpd); !why.isEmpty()) {
        std::printf("proftpd: %s\n", qPrintable(why));
        return false;
    }
    out = std::make_unique<testsupport::DaemonFtpServer>(Kind::ProFtpd, root, o.tls);
    if (!out->Start()) {
        std::printf("proftpd did not start: %s\n", qPrintable(out->Log()));
        return false;
    }
    o.user = testsupport::DaemonFtpServer::User();
    o.password = testsupport::DaemonFtpServer::Password();
    return UseOwnServer(o, out->Port(), out->Certificate(), scratch);
}

// The servers a benchmark may start for itself; one of them runs.
struct OwnServer {
    std::unique_ptr<testsupport::PyFtpServer> pyftpd;
    std::unique_ptr<testsupport::VsFtpServer> vsftpd;
    std::unique_ptr<testsupport::DaemonFtpServer> daemon;
};

// Starts the server `kind` names (vsftpd, else pyftpdlib) serving `root`,
// for `o`. pyftpdlib's anonymous user may not write: without a user of its
// own `o` logs on there as its user u.
inline bool StartServer(Options& o, const QString& kind, const QString& root, OwnServer& out, const QString& scratch)
{
    if (kind == QLatin1String("vsftpd"))
        return StartVsftpd(o, root, out.vsftpd, scratch);
    if (kind == QLatin1String("proftpd"))
        return StartProFtpd(o, root, out.daemon, scratch);
    testsupport::PyFtpOptions options;
    options.root = root;
    if (!StartOwnServer(o, options, out.pyftpd, scratch))
        return false;
    if (o.user.isEmpty()) {
        o.user = QStringLiteral("u");
        o.password = QStringLiteral("p");
    }
    return true;
}

// A file of `mib` MiB of random bytes.
inline bool WriteRandomFile(const QString& path, int mib)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray block(1024 * 1024, Qt::Uninitialized);
    for (int i = 0; i < mib; ++i) {
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(block.data()), block.size() / 4);
        if (file.write(block) != block.size())
            return false;
    }
    return true;
}

inline bool SameContents(const QString& a, const QString& b)
{
    QFile fa(a);
    QFile fb(b);
    if (!fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly) || fa.size() != fb.size())
        return false;
    while (!fa.atEnd())
        if (fa.read(1 << 20) != fb.read(1 << 20))
            return false;
    return true;
}

inline double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// `runs` rounds of the client, then curl, each timed by the callee (seconds,
// negative on failure); prints every run, whether the files check out, the
// medians and the ratio last.
inline int Alternate(int runs, const std::function<double()>& client, const std::function<double()>& curl,
                     const std::function<qint64()>& verifiedBytes)
{
    std::vector<double> ours;
    std::vector<double> theirs;
    for (int i = 1; i <= runs; ++i) {
        const double a = client();
        if (a < 0)
            return 1;
        std::printf("run%d_client %.3f s\n", i, a);
        const double b = curl();
        if (b < 0)
            return 1;
        std::printf("run%d_curl %.3f s\n", i, b);
        std::fflush(stdout);
        ours.push_back(a);
        theirs.push_back(b);
    }
    const qint64 bytes = verifiedBytes();
    if (bytes < 0) {
        std::printf("verified 0 (the client's file differs)\n");
        return 1;
    }
    std::printf("verified 1\n");
    const double mine = Median(ours);
    const double peer = Median(theirs);
    std::printf("bytes %lld\n", static_cast<long long>(bytes));
    std::printf("client_median %.3f s\n", mine);
    std::printf("client_rate %.1f MB/s\n", bytes / 1048576.0 / mine);
    std::printf("curl_median %.3f s\n", peer);
    std::printf("curl_rate %.1f MB/s\n", bytes / 1048576.0 / peer);
    std::printf("ratio %.2f (client median / curl median)\n", mine / peer);
    return 0;
}

} // namespace ftpbench
