#pragma once
// Shared pieces of the FTP client's tests: a status sink that records every
// call (and still does what the program's sink does), a status-log host
// that records the lines, and a fixture that installs both on loopback.

#include "ftp/FTPDataSocket.h"
#include "ftp/FTPSessionClass.h"
#include "ftp/FTPSockets.h"
#include "ftp/FTPStatusClass.h"
#include "link/Globals.h"
#include "link/LinkHost.h"
#include "platform/Events.h"
#include "support/FtpServers.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

namespace ftptest {

// How long a test waits for an end that must come before it gives up: a
// safety net that stops a hung test, never a measure of speed. A test that
// passes never waits it out, so it leaves room for a processor that the
// client shares with a starved server and a build.
constexpr int kGiveUpMs = 120000;

struct Call {
    char kind; // 'E' error, 'S' success, 'R' response, 'T' status text, 'P' progress
    QString text;
};

class RecordingStatus : public FTPStatusClass {
public:
    RecordingStatus(FTPSessionClass* session, std::vector<Call>* calls) : FTPStatusClass(session), m_calls(calls) {}
    void Error_FTP(const QString& m) override { m_calls->push_back({'E', m}); FTPStatusClass::Error_FTP(m); }
    void Successful_FTP(const QString& m) override { m_calls->push_back({'S', m}); FTPStatusClass::Successful_FTP(m); }
    void Response_FTP(const QString& l) override { m_calls->push_back({'R', l}); FTPStatusClass::Response_FTP(l); }
    void Status_FTP(const QString& t) override { m_calls->push_back({'T', t}); FTPStatusClass::Status_FTP(t); }
    void Progress_FTP(qint64 c) override { m_calls->push_back({'P', QString::number(c)}); }

private:
    std::vector<Call>* m_calls;
};

// The status log: each line without its time stamp and line break.
class LogHost : public devlink::LinkHost {
public:
    void AppendActivityLog(const QString& line) override { lines << line.mid(9).chopped(1); }
    QStringList lines;
};

class FtpTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Qt's warnings (a read of a closed socket, a socket misused) go to
        // standard error: the client causes none, whatever the server does.
        // Only the test machine's own (no runtime folder) are let through.
        DeviceWarnings().clear();
        PreviousHandler() = qInstallMessageHandler(
            [](QtMsgType type, const QMessageLogContext& context, const QString& text) {
                if ((type == QtWarningMsg || type == QtCriticalMsg) && !text.startsWith(QLatin1String("QStandardPaths:")))
                    DeviceWarnings() << text;
                if (PreviousHandler())
                    PreviousHandler()(type, context, text);
            });
        Globals::Reset();
        m_previousHost = devlink::SetHost(&log);
        qputenv("VLA2200_FTP_HOST", "127.0.0.1");
        session = std::make_unique<FTPSessionClass>();
        session->SetStatusSink(std::make_unique<RecordingStatus>(session.get(), &calls));
    }
    void TearDown() override
    {
        session.reset();
        devlink::SetHost(m_previousHost);
        qunsetenv("VLA2200_FTP_HOST");
        Globals::Reset();
        qInstallMessageHandler(PreviousHandler());
        EXPECT_EQ(DeviceWarnings(), QStringList());
    }
    static QStringList& DeviceWarnings()
    {
        static QStringList warnings;
        return warnings;
    }
    static QtMessageHandler& PreviousHandler()
    {
        static QtMessageHandler previous = nullptr;
        return previous;
    }

    // Calls of one kind, in order.
    QStringList Of(char kind) const
    {
        QStringList out;
        for (const Call& c : calls)
            if (c.kind == kind)
                out << c.text;
        return out;
    }
    int Ends() const { return static_cast<int>(Of('E').size() + Of('S').size()); }
    // Waits until `n` operations have ended, then a little longer so that
    // a second, wrong end would show.
    bool WaitEnds(int n, int settleMs = 150, int waitMs = kGiveUpMs)
    {
        const bool ok = testsupport::WaitFor([&] { return Ends() >= n; }, waitMs);
        platform::DoEvents(settleMs);
        return ok;
    }
    void LogonTo(int port, const QString& user = QStringLiteral("anonymous"), const QString& pass = QStringLiteral("x@y"))
    {
        session->SetLoginInfo(QStringLiteral("127.0.0.1"), user, pass);
        session->CommandPort = port;
        const int before = Ends();
        session->Logon();
        ASSERT_TRUE(WaitEnds(before + 1, 0));
        ASSERT_EQ(Of('E'), QStringList()) << "logon failed";
    }
    // Runs one operation and waits for its one end (at most `waitMs`: an
    // operation that moves tens of megabytes on a starved processor needs
    // more than the usual bound).
    void Run(const std::function<void()>& start, int settleMs = 150, int waitMs = kGiveUpMs)
    {
        const int before = Ends();
        start();
        ASSERT_TRUE(WaitEnds(before + 1, settleMs, waitMs)) << Of('R').join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(Ends(), before + 1);
    }
    // pyftpdlib started with `options`; the session trusts its certificate
    // and speaks TLS when the server does. Null when it did not start.
    std::unique_ptr<testsupport::PyFtpServer> StartPyFtp(const testsupport::PyFtpOptions& options)
    {
        auto server = std::make_unique<testsupport::PyFtpServer>(options);
        if (!server->Start())
            return nullptr;
        if (options.tls)
            session->SslConfiguration.setCaCertificates({server->Certificate()});
        session->FTPS = options.tls;
        return server;
    }
    QString TempDir(const QString& name) const
    {
        const QString path = testsupport::TempRoot() + QLatin1Char('/') + name;
        QDir().mkpath(path);
        return path;
    }

    LogHost log;
    std::vector<Call> calls;
    std::unique_ptr<FTPSessionClass> session;

private:
    devlink::LinkHost* m_previousHost = nullptr;
};

inline void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A session pointed at a scripted server that answers the plain commands,
// and a local folder whose keep.bin a bad download must leave alone.
class ScriptedSessionTest : public FtpTest {
protected:
    void SetUp() override
    {
        FtpTest::SetUp();
        server.onDataConnection = [this](QTcpSocket* s) { data = s; };
        server.replies = {{"USER", "230 ok\r\n"}, {"PWD", "257 \"/\"\r\n"}, {"TYPE", "200 ok\r\n"},
                          {"CWD", "250 ok\r\n"}};
        session->SetLoginInfo(QStringLiteral("127.0.0.1"), QStringLiteral("me"), QStringLiteral("x"));
        session->CommandPort = server.Port();
        local = TempDir(QStringLiteral("local"));
        session->SetLocalDirectoryPathName(local);
        WriteFile(local + QStringLiteral("/keep.bin"), "the good local file");
    }

    // Logs on to the scripted server, over TLS (protected data too) when
    // `tls`, and forgets the logon's calls.
    void LogOnScripted(bool tls)
    {
        if (tls) {
            const QSslCertificate cert = server.EnableTls(TempDir(QStringLiteral("cert")));
            ASSERT_FALSE(cert.isNull());
            session->SslConfiguration.setCaCertificates({cert});
            session->FTPS = true;
        }
        Run([&] { session->Logon(); }, 0);
        ASSERT_EQ(Of('E'), QStringList());
        calls.clear();
    }

    testsupport::ScriptedFtpServer server;
    QPointer<QTcpSocket> data;
    QString local;
};

inline QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

inline QByteArray RandomBytes(qsizetype n)
{
    std::vector<quint32> words(static_cast<size_t>(n / 4 + 1));
    QRandomGenerator::global()->fillRange(words.data(), static_cast<qsizetype>(words.size()));
    return QByteArray(reinterpret_cast<const char*>(words.data()), n);
}

// One line of a listing a ScriptedFileServer serves: a file (with the
// size of what it serves) or, of kind 'd', a folder.
inline QByteArray Listed(const char* name, char kind = '-')
{
    return QByteArray(1, kind) + "rw-r--r--   1 u  g   10 Jan 01 12:00 " + name + "\r\n";
}

// Runs `then` once `ready` holds, looking every few milliseconds while the
// event loop runs; nothing runs after `context` has gone.
inline void WhenReady(QObject* context, const std::function<bool()>& ready, const std::function<void()>& then)
{
    auto* poll = new QTimer(context);
    QObject::connect(poll, &QTimer::timeout, context, [poll, ready, then] {
        if (!ready())
            return;
        poll->stop();
        poll->deleteLater();
        then();
    });
    poll->start(2);
}

// Every folder and file below `root` (links left out), with the files'
// contents: two trees are equal when their maps are.
inline QMap<QString, QByteArray> TreeOf(const QString& root)
{
    QMap<QString, QByteArray> out;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        if (info.isSymLink())
            continue;
        const QString rel = QDir(root).relativeFilePath(info.filePath());
        out.insert(rel, info.isDir() ? QByteArray("<dir>") : ReadFile(info.filePath()));
    }
    return out;
}

} // namespace ftptest

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QStringList& l, std::ostream* os)
{
    *os << '{';
    for (const QString& s : l)
        *os << " \"" << s.toStdString() << '"';
    *os << " }";
}
QT_END_NAMESPACE
