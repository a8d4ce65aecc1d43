#pragma once
// Shared pieces of the FTP benchmarks: a session driven to its end, the
// pyftpdlib server on loopback, and curl run with an argument list.

#include "ftp/FTPSessionClass.h"
#include "ftp/FTPStatusClass.h"
#include "platform/Events.h"
#include "support/FtpServers.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QProcess>
#include <cstdio>
#include <memory>

namespace ftpbench {

// Records the end of one operation.
class EndSink : public FTPStatusClass {
public:
    using FTPStatusClass::FTPStatusClass;
    void Error_FTP(const QString& m) override { ended = true; error = m; }
    void Successful_FTP(const QString&) override { ended = true; }
    void Response_FTP(const QString&) override {}
    void Status_FTP(const QString&) override {}
    void Progress_FTP(qint64) override {}
    bool ended = false;
    QString error;
};

struct Session {
    FTPSessionClass ftp;
    EndSink* sink = nullptr;
    Session(const QString& host, int port, const QString& user, const QString& pass)
    {
        auto owned = std::make_unique<EndSink>(&ftp);
        sink = owned.get();
        ftp.SetStatusSink(std::move(owned));
        ftp.SetTimeoutSeconds(60);
        ftp.SetLoginInfo(host, user, pass);
        ftp.CommandPort = port;
    }
    // Runs one operation to its end; false (and the reason printed) on error.
    bool Run(const std::function<void()>& start)
    {
        sink->ended = false;
        sink->error.clear();
        start();
        while (!sink->ended)
            platform::DoEvents(5);
        if (!sink->error.isEmpty())
            std::printf("error: %s\n", qPrintable(sink->error.trimmed()));
        return sink->error.isEmpty();
    }
};

// Seconds curl took with these arguments; -1 when it failed.
inline double TimedCurl(const QStringList& arguments)
{
    QProcess curl;
    QElapsedTimer clock;
    clock.start();
    curl.start(QStringLiteral("curl"), arguments);
    if (!curl.waitForFinished(600000) || curl.exitCode() != 0) {
        std::printf("curl failed: exit %d\n", curl.exitCode());
        return -1;
    }
    return clock.nsecsElapsed() / 1e9;
}

// The value after `name` on the command line; empty without one.
inline QString Option(const QStringList& args, const char* name)
{
    const qsizetype at = args.indexOf(QString::fromLatin1(name));
    return at >= 0 && at + 1 < args.size() ? args.at(at + 1) : QString();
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

inline void Report(const char* label, qint64 bytes, double seconds)
{
    std::printf("%s_seconds %.3f s\n", label, seconds);
    std::printf("%s_rate %.1f MB/s\n", label, bytes / 1048576.0 / seconds);
}

} // namespace ftpbench
