#include "support/DaemonFtpServers.h"

#include "support/FtpServers.h"

#include <QDir>
#include <QFile>
#include <QTcpServer>

#include <pwd.h>
#include <sys/stat.h>

#include <cerrno>
#include <csignal>
#include <cstring>

namespace testsupport {

namespace {

QString Binary(DaemonFtpServer::Kind kind)
{
    return UnpackedFtpd(kind == DaemonFtpServer::Kind::PureFtpd ? QStringLiteral("/usr/sbin/pure-ftpd")
                                                                : QStringLiteral("/usr/sbin/proftpd"));
}

bool WriteText(const QString& path, const QByteArray& text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

int FreePort()
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

// proftpd resolves the user's home as that user, so the account the
// logons run as must pass every folder above the served one. Those the
// test made (below the temporary folder) are opened to others, each
// keeping the rest of its mode; the temporary folder and every folder
// above it are the machine's and never change. Empty when the way is
// open; otherwise the folder that blocks it.
QString OpenWayToServedFolder(const QString& root)
{
    const QString top = QFileInfo(QDir::tempPath()).canonicalFilePath();
    const QString served = QFileInfo(root).canonicalFilePath();
    if (served.isEmpty())
        return QStringLiteral("%1 does not exist").arg(root);
    bool ours = !top.isEmpty() && served.startsWith(top + QLatin1Char('/'));
    for (QDir up(served); up.cdUp();) {
        const QString path = up.path();
        ours = ours && path != top;
        const QByteArray name = QFile::encodeName(path);
        struct stat st {};
        if (::stat(name.constData(), &st) != 0)
            return QStringLiteral("%1 cannot be read").arg(path);
        if ((st.st_mode & S_IXOTH) != 0)
            continue;
        if (!ours)
            return QStringLiteral("%1 does not let others pass, and it is not the test's to change").arg(path);
        // Every other bit kept: the sticky and set-group bits too.
        if (::chmod(name.constData(), (st.st_mode & 07777) | S_IXOTH) != 0)
            return QStringLiteral("%1 cannot be opened to others").arg(path);
    }
    return QString();
}

} // namespace

DaemonFtpServer::DaemonFtpServer(Kind kind, QString root, bool tls) : m_kind(kind), m_root(std::move(root)), m_tls(tls)
{
}

DaemonFtpServer::~DaemonFtpServer()
{
    StopServer(m_process);
    if (m_kind == Kind::PureFtpd)
        RemoveEndedSessionFiles();
}

// pure-ftpd keeps a file for each session in a folder it was built with
// (for its pure-ftpwho); a session ended by a signal leaves its file. Those
// of sessions that have ended are removed, whichever server of the tests
// left them; a live session's stays.
void DaemonFtpServer::RemoveEndedSessionFiles()
{
    const QDir sessions(QStringLiteral("/var/run/pure-ftpd"));
    for (const QString& name : sessions.entryList({QStringLiteral("client-*")}, QDir::Files | QDir::System)) {
        bool ok = false;
        const qint64 pid = name.mid(int(std::strlen("client-"))).toLongLong(&ok);
        if (ok && pid > 0 && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH)
            QFile::remove(sessions.filePath(name));
    }
}

QString DaemonFtpServer::Unavailable(Kind kind)
{
    if (kind == Kind::PureFtpd)
        return FtpdUnavailable(QStringLiteral("pure-ftpd"),
                               {QStringLiteral("/usr/sbin/pure-ftpd"), QStringLiteral("/usr/bin/pure-pw")});
    return FtpdUnavailable(QStringLiteral("proftpd"),
                           {QStringLiteral("/usr/sbin/proftpd"), QStringLiteral("/usr/lib/proftpd/mod_tls.so")});
}

bool DaemonFtpServer::Start()
{
    if (!Unavailable(m_kind).isEmpty() || !HandOverServedTree(m_root))
        return false;
    m_workDir = m_root + (m_kind == Kind::PureFtpd ? QStringLiteral(".pureftpd") : QStringLiteral(".proftpd"));
    QDir().mkpath(m_workDir);
    if (m_tls) {
        m_cert = MakeLoopbackCertificate(m_workDir);
        if (m_cert.isNull())
            return false;
    }
    // The free port found may be taken by another program before the
    // server binds it: it then ends at once, and another port is tried.
    for (int attempt = 0; attempt < 3; ++attempt) {
        m_port = FreePort();
        if (m_port == 0)
            return false;
        const bool started = m_kind == Kind::PureFtpd ? StartPureFtpd() : StartProFtpd();
        if (started && WaitListening(m_process, m_port))
            return true;
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    return false;
}

bool DaemonFtpServer::StartPureFtpd()
{
    const QString passwdFile = m_workDir + QStringLiteral("/pureftpd.passwd");
    const QString database = m_workDir + QStringLiteral("/pureftpd.pdb");
    QFile::remove(passwdFile);
    QProcess pw;
    // The "/./" makes the user's home its chroot.
    pw.setProcessEnvironment(UnpackedFtpdEnvironment());
    pw.start(UnpackedFtpd(QStringLiteral("/usr/bin/pure-pw")),
             {QStringLiteral("useradd"), User(), QStringLiteral("-u"), QString::fromLocal8Bit(FtpLogonAccount()->pw_name),
              QStringLiteral("-d"),
              m_root + QStringLiteral("/./"), QStringLiteral("-f"), passwdFile, QStringLiteral("-m"), QStringLiteral("-F"),
              database});
    pw.write((Password() + QLatin1Char('\n') + Password() + QLatin1Char('\n')).toLatin1());
    pw.closeWriteChannel();
    if (!pw.waitForFinished(30000) || pw.exitCode() != 0 || !QFileInfo::exists(database))
        return false;
    QStringList args{QStringLiteral("-S"), QStringLiteral("127.0.0.1,%1").arg(m_port), QStringLiteral("-l"),
                     QStringLiteral("puredb:") + database, QStringLiteral("-u"), QStringLiteral("1"), QStringLiteral("-A"),
                     QStringLiteral("-H"), QStringLiteral("-E")};
    if (m_tls)
        args << QStringLiteral("-Y") << QStringLiteral("2") << QStringLiteral("-2")
             << m_workDir + QStringLiteral("/cert.pem,") + m_workDir + QStringLiteral("/key.pem");
    m_process.setProcessChannelMode(QProcess::ForwardedChannels);
    m_process.setProcessEnvironment(UnpackedFtpdEnvironment());
    m_process.start(Binary(Kind::PureFtpd), args);
    return m_process.waitForStarted(10000);
}

bool DaemonFtpServer::StartProFtpd()
{
    const QString blocked = OpenWayToServedFolder(m_root);
    if (!blocked.isEmpty()) {
        qWarning("proftpd cannot start: %s", qPrintable(blocked));
        return false;
    }
    QProcess crypt;
    crypt.start(QStringLiteral("openssl"), {QStringLiteral("passwd"), QStringLiteral("-1"), Password()});
    if (!crypt.waitForFinished(30000) || crypt.exitCode() != 0)
        return false;
    const QByteArray hash = crypt.readAllStandardOutput().trimmed();
    const passwd* ftpUser = FtpLogonAccount();
    const QByteArray w = QFile::encodeName(m_workDir);
    if (!WriteText(m_workDir + QStringLiteral("/passwd"), User().toLatin1() + ':' + hash + ':' +
                                                               QByteArray::number(ftpUser->pw_uid) + ':' +
                                                               QByteArray::number(ftpUser->pw_gid) + "::" +
                                                               QFile::encodeName(m_root) + ":/bin/false\n") ||
        !WriteText(m_workDir + QStringLiteral("/group"), "ftpgroup:x:" + QByteArray::number(ftpUser->pw_gid) + ":\n"))
        return false;
    QFile::setPermissions(m_workDir + QStringLiteral("/passwd"), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QFile::setPermissions(m_workDir + QStringLiteral("/group"), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // Listing, transfers and the delay table are built into Debian 12's
    // server and are modules of their own in Debian 13's: those the release
    // ships as modules are loaded, as its own modules.conf loads them,
    // before the lines that set them.
    const QString modules = QFileInfo(UnpackedFtpd(QStringLiteral("/usr/lib/proftpd/mod_tls.so"))).path();
    QByteArray config = "ModulePath " + QFile::encodeName(modules) + '\n';
    for (const QString& module : {QStringLiteral("mod_ls"), QStringLiteral("mod_xfer"), QStringLiteral("mod_delay")}) {
        if (QFileInfo::exists(modules + QLatin1Char('/') + module + QStringLiteral(".so")))
            config += "LoadModule " + module.toLatin1() + ".c\n";
    }
    if (m_tls)
        config += "LoadModule mod_tls.c\n";
    config += "ServerName \"test\"\nServerType standalone\nDefaultServer on\nDefaultAddress 127.0.0.1\n"
                        "SocketBindTight on\nUseIPv6 off\nUser nobody\nGroup nogroup\nUmask 022\nDelayTable none\n"
                        "WtmpLog off\nUseReverseDNS off\nRequireValidShell off\nAuthOrder mod_auth_file.c\n"
                        "DefaultRoot ~\nTransferLog none\nAllowOverwrite on\n";
    config += "Port " + QByteArray::number(m_port) + "\n";
    config += "PidFile " + w + "/proftpd.pid\nScoreboardFile " + w + "/proftpd.scoreboard\n";
    config += "AuthUserFile " + w + "/passwd\nAuthGroupFile " + w + "/group\n";
    config += "SystemLog " + w + "/proftpd.log\n";
    // Its control socket in the test's folder, not in /run.
    config += "ControlsSocket " + w + "/proftpd.sock\n";
    if (m_tls) {
        // The server's defaults otherwise: session reuse stays required.
        config += "TLSEngine on\nTLSRequired on\nTLSProtocol TLSv1.2 TLSv1.3\nTLSVerifyClient off\n";
        config += "TLSRSACertificateFile " + w + "/cert.pem\nTLSRSACertificateKeyFile " + w + "/key.pem\n";
        config += "TLSLog " + w + "/tls.log\n";
    }
    const QString configPath = m_workDir + QStringLiteral("/proftpd.conf");
    if (!WriteText(configPath, config))
        return false;
    m_process.setProcessChannelMode(QProcess::ForwardedChannels);
    m_process.setProcessEnvironment(UnpackedFtpdEnvironment());
    m_process.start(Binary(Kind::ProFtpd), {QStringLiteral("-n"), QStringLiteral("-q"), QStringLiteral("-c"), configPath});
    return m_process.waitForStarted(10000);
}

QString DaemonFtpServer::Log() const
{
    QString out;
    for (const char* name : {"/proftpd.log", "/tls.log"}) {
        QFile log(m_workDir + QLatin1String(name));
        if (log.open(QIODevice::ReadOnly))
            out += QString::fromLatin1(log.readAll());
    }
    return out;
}

} // namespace testsupport
