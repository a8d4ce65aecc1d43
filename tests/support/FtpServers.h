#pragma once
// FTP peers for tests and benchmarks, all on 127.0.0.1.
//   PyFtpServer      Debian's pyftpdlib run by the system interpreter: a
//                    real server with a command log, optional TLS (a
//                    certificate made for 127.0.0.1 by openssl) and
//                    throttled data connections.
//   VsFtpServer      Debian's vsftpd (its package unpacked, see below) run
//                    as a child with a config file of its own: anonymous
//                    logon into a served folder, explicit TLS with its
//                    defaults (session reuse required on data connections).
//                    It needs root, as in CI.
//   ScriptedFtpServer a QTcpServer that answers as a test tells it: late,
//                    split or malformed replies, silence, closes; it records
//                    every byte and command it gets and can serve data
//                    connections in the odd orders real servers rarely show.

#include <QByteArray>
#include <QMap>
#include <QPointer>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QProcessEnvironment>
#include <functional>
#include <memory>

#include <pwd.h>

namespace testsupport {

// The real FTP servers (vsftpd, pure-ftpd, proftpd) run from their Debian
// packages unpacked into the build tree (`scripts/deps.sh test FOLDER`, into FOLDER/ftpd),
// never from a server installed on the machine; VLA2200_FTPD_PREFIX names
// another folder holding them.
QString FtpdPrefix();
// `path` as its package installs it ("/usr/sbin/vsftpd") inside the
// unpacked copy; empty when it is not there.
QString UnpackedFtpd(const QString& path);
// `env` for a program of packages unpacked into `prefix`: it finds the
// libraries unpacked beside it before the machine's.
QProcessEnvironment WithUnpackedLibraries(const QString& prefix, QProcessEnvironment env);
// The environment an unpacked server runs in.
QProcessEnvironment UnpackedFtpdEnvironment();
// Why the server `name`, whose files as installed are `paths`, cannot run
// here; empty when it can.
QString FtpdUnavailable(const QString& name, const QStringList& paths);
// The account the servers run their logons as: "daemon", an unprivileged
// account every Debian system has, so that the tests add none to the
// machine. vsftpd enters the account's home before its served folder, so
// the home must exist: daemon's (/usr/sbin) does, nobody's does not.
const passwd* FtpLogonAccount();
// Makes `root` a served folder: its top root's and read-only to others,
// everything in it handed to the logon account unless `keepOwners`.
bool HandOverServedTree(const QString& root, bool keepOwners = false);
// True under CI (CI set, and not to "false" or "0"), where every server
// must run.
bool UnderCi();

// Skips the test, saying `why`, when a server it needs cannot run here (an
// empty `why`: it can). Under CI a missing server fails the test instead,
// so that a run that could not test against a server never passes.
#define VLA_NEED_FTP_SERVER(why)                                                                   \
    do {                                                                                           \
        const QString vlaWhy_ = (why);                                                             \
        if (vlaWhy_.isEmpty())                                                                     \
            break;                                                                                 \
        if (::testsupport::UnderCi())                                                              \
            FAIL() << "under CI every FTP server must run: " << vlaWhy_.toStdString();             \
        GTEST_SKIP() << vlaWhy_.toStdString();                                                     \
    } while (false)

// Waits for `done` while the event loop runs; false after `ms`.
bool WaitFor(const std::function<bool()>& done, int ms = 20000);

// Ends a server started as `process`: asked to end, killed if it has not
// within 5 s.
void StopServer(QProcess& process);

// A server started as `process` listens once a connection to `port` of
// 127.0.0.1 gets through to a socket of its own; false when another
// program's socket answers there, or it ends or 10 s pass first.
bool WaitListening(const QProcess& process, int port);

// A self-signed certificate and key for IP 127.0.0.1 in `folder`
// (cert.pem, key.pem). Returns the certificate, null on failure.
QSslCertificate MakeLoopbackCertificate(const QString& folder);

struct PyFtpOptions {
    QString root;             // served folder (created if missing)
    QString banner = QStringLiteral("pyftpdlib ready.");
    bool tls = false;         // TLS handler requiring protected data
    QString tlsVersions;      // "1.2" or "1.3" only; empty: both
    int throttleBytesPerSecond = 0;
    QStringList readOnlyFolders; // for user "u"
    QStringList refuse;          // command lines answered 550 ("LINE=>REPLY": REPLY)
    bool opening150 = false;     // RETR's 150 names the file and its size
    int cutAfterBytes = -1;      // file transfers stop after this many bytes ("426")
};

class PyFtpServer {
public:
    explicit PyFtpServer(PyFtpOptions options);
    ~PyFtpServer();
    PyFtpServer(const PyFtpServer&) = delete;
    PyFtpServer& operator=(const PyFtpServer&) = delete;

    bool Start();
    int Port() const { return m_port; }
    QString Root() const { return m_options.root; }
    // Command lines the server received, in order.
    QStringList Commands() const;
    // The certificate to trust (tls only).
    QSslCertificate Certificate() const { return m_cert; }

private:
    PyFtpOptions m_options;
    QProcess m_process;
    QString m_logPath;
    QString m_workDir;
    QSslCertificate m_cert;
    int m_port = 0;
};

struct VsFtpOptions {
    // The folder anonymous users see. Its top stays root's and read-only
    // (vsftpd refuses a writable anonymous root); everything in it when
    // the server starts is handed to the anonymous user, so that uploads,
    // folders and deletes work below the top.
    QString root;
    bool tls = false;
    // Leave the served files with the owners they have (a tree of root's,
    // listed with numeric owners, as vsftpd lists by default); the top
    // still becomes read-only.
    bool keepOwners = false;
};

class VsFtpServer {
public:
    explicit VsFtpServer(VsFtpOptions options);
    ~VsFtpServer();
    VsFtpServer(const VsFtpServer&) = delete;
    VsFtpServer& operator=(const VsFtpServer&) = delete;

    // Why the server cannot run here (not root, not unpacked); empty if it can.
    static QString Unavailable();
    bool Start();
    int Port() const { return m_port; }
    QString Root() const { return m_options.root; }
    QSslCertificate Certificate() const { return m_cert; }
    // The server's protocol log (commands and replies).
    QString Log() const;

private:
    bool StartOnFreePort(const QString& jail);

    VsFtpOptions m_options;
    QProcess m_process;
    QString m_workDir;
    QSslCertificate m_cert;
    int m_port = 0;
};

// Accepts every connection as a QSslSocket, so that a scripted server can
// switch it to TLS.
class SslReadyListener : public QTcpServer {
    Q_OBJECT
public:
    using QTcpServer::QTcpServer;

protected:
    void incomingConnection(qintptr descriptor) override;
};

class ScriptedFtpServer : public QObject {
    Q_OBJECT
public:
    ScriptedFtpServer();
    ~ScriptedFtpServer() override;

    // Explicit TLS with a certificate made in `folder`: "AUTH TLS" is
    // answered 234 and the control connection encrypted, and after
    // "PROT P" every data connection is (its bytes flow once the handshake
    // is done). Returns the certificate to trust, null on failure.
    QSslCertificate EnableTls(const QString& folder);

    quint16 Port() const { return m_server.serverPort(); }

    // Sent when the client connects (may be empty or split by the test).
    QByteArray greeting = "220 scripted\r\n";
    // Reply to a command by its verb ("USER"); a verb not here gets
    // "502 not scripted". "PASV" is answered with the data listener's port
    // unless the table holds a reply for it, "NOOP" with 200.
    QMap<QString, QByteArray> replies;
    // Called for every command line before the table; return true when it
    // answered itself.
    std::function<bool(const QString& command)> onCommand;
    // Called when the client's data connection arrives (passive).
    std::function<void(QTcpSocket* data)> onDataConnection;

    void Send(const QByteArray& bytes);
    void SendLater(const QByteArray& bytes, int ms);
    void CloseControl();
    // A passive data listener; its reply text names its port.
    QByteArray PasvReply();
    QTcpSocket* Control() const { return m_control; }

    QByteArray received;
    QStringList commands;

private:
    void OnControlReadable();

    SslReadyListener m_server;
    SslReadyListener m_dataServer;
    QPointer<QTcpSocket> m_control;
    QSslConfiguration m_tls;
    bool m_tlsOn = false;
    bool m_protected = false;
    QByteArray m_pending;
};

} // namespace testsupport
