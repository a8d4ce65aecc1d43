#pragma once
// Two more real servers for the tests that must hold on every server the
// client meets, both run as they ship from Debian (their packages unpacked,
// see FtpServers.h) with a config of their own on 127.0.0.1, as root (as in
// CI), and skipped where not unpacked (failed under CI):
//   PureFtpServer  pure-ftpd with one virtual user "u"/"p" chrooted to the
//                  served folder; explicit TLS required when asked.
//   ProFtpServer   proftpd with one user "u"/"p" from a file of its own,
//                  chrooted to the served folder; explicit TLS when asked
//                  (its defaults: session reuse required on data).
// pure-ftpd ends the whole session when a protected data connection's
// handshake fails, as vsftpd does.

#include <QProcess>
#include <QSslCertificate>
#include <QString>

namespace testsupport {

class DaemonFtpServer {
public:
    enum class Kind { PureFtpd, ProFtpd };
    DaemonFtpServer(Kind kind, QString root, bool tls);
    ~DaemonFtpServer();
    DaemonFtpServer(const DaemonFtpServer&) = delete;
    DaemonFtpServer& operator=(const DaemonFtpServer&) = delete;

    // Why the server cannot run here; empty if it can.
    static QString Unavailable(Kind kind);
    // Everything below the served folder is handed to the user the logons
    // run as; the folder itself stays root's and read-only.
    bool Start();
    int Port() const { return m_port; }
    QSslCertificate Certificate() const { return m_cert; }
    QString Log() const;
    static QString User() { return QStringLiteral("u"); }
    static QString Password() { return QStringLiteral("p"); }

private:
    bool StartPureFtpd();
    bool StartProFtpd();
    static void RemoveEndedSessionFiles();

    Kind m_kind;
    QString m_root;
    bool m_tls;
    QString m_workDir;
    QProcess m_process;
    QSslCertificate m_cert;
    int m_port = 0;
};

} // namespace testsupport
