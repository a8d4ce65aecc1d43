/*
 * Starts, feeds and stops FTP peers on loopback: two run as child processes, one answers inside
 * the test's own event loop. A child server keeps its certificate and log in a work folder beside
 * the served root, so they never show among the served files. The Python server reports the port
 * it chose, while vsftpd is handed one and then checked through /proc. The scripted server lives
 * on Qt signals, so it answers only while the test runs events, as WaitFor does. Its control bytes
 * are cut into lines, which go to the test's callback first and to the built-in answers last.
 */
#include "support/FtpServers.h"

#include "platform/Events.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSslKey>
#include <QSslSocket>
#include <QThread>
#include <QTimer>

#include <pwd.h>
#include <unistd.h>

namespace testsupport {

bool WaitFor(const std::function<bool()>& done, int ms)
{
    QDeadlineTimer deadline(ms);
    // The condition is tested before the deadline, so one that already holds succeeds even with
    // `ms` 0, and one met in the last turn of the loop still counts.
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        platform::DoEvents(5);
    }
    return true;
}

QSslCertificate MakeLoopbackCertificate(const QString& folder)
{
    QDir().mkpath(folder);
    QProcess openssl;
    // `-nodes` leaves the key without a passphrase, so EnableTls can load it with none.
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                   QStringLiteral("-nodes"), QStringLiteral("-keyout"), folder + QStringLiteral("/key.pem"),
                   QStringLiteral("-out"), folder + QStringLiteral("/cert.pem"), QStringLiteral("-days"),
                   QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
                   QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1"),
                   QStringLiteral("-addext"), QStringLiteral("basicConstraints=critical,CA:TRUE")});
    // waitForFinished is also false when openssl could not be started, so a machine without it
    // gives a null certificate.
    if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0)
        return QSslCertificate();
    const QList<QSslCertificate> certs = QSslCertificate::fromPath(folder + QStringLiteral("/cert.pem"));
    return certs.isEmpty() ? QSslCertificate() : certs.first();
}

QString FtpdPrefix()
{
    // A variable set to nothing counts as not set.
    const QString named = qEnvironmentVariable("VLA2200_FTPD_PREFIX");
    return named.isEmpty() ? QStringLiteral(VLA_FTPD_DEFAULT_PREFIX) : named;
}

QString UnpackedFtpd(const QString& path)
{
    // The two are joined as they stand, so `path` must begin with a slash.
    const QString unpacked = FtpdPrefix() + path;
    return QFileInfo::exists(unpacked) ? unpacked : QString();
}

QProcessEnvironment WithUnpackedLibraries(const QString& prefix, QProcessEnvironment env)
{
    QStringList folders;
    for (const char* lib : {"/usr/lib", "/lib"}) {
        const QDir dir(prefix + QLatin1String(lib));
        // The pattern finds the multiarch folder, such as x86_64-linux-gnu, without naming the
        // machine's architecture.
        for (const QString& multiarch : dir.entryList({QStringLiteral("*-linux-gnu*")}, QDir::Dirs))
            folders << dir.filePath(multiarch);
    }
    // The loader searches in the order listed, so what `env` already had goes last.
    const QString before = env.value(QStringLiteral("LD_LIBRARY_PATH"));
    if (!before.isEmpty())
        folders << before;
    if (!folders.isEmpty())
        env.insert(QStringLiteral("LD_LIBRARY_PATH"), folders.join(QLatin1Char(':')));
    return env;
}

QProcessEnvironment UnpackedFtpdEnvironment()
{
    return WithUnpackedLibraries(FtpdPrefix(), QProcessEnvironment::systemEnvironment());
}

QString FtpdUnavailable(const QString& name, const QStringList& paths)
{
    // The first check that fails gives the reason: missing files, then the user, then the account.
    for (const QString& path : paths) {
        if (UnpackedFtpd(path).isEmpty())
            return QStringLiteral("%1 is not unpacked in %2 (bash scripts/test.sh unpacks it)")
                .arg(name, FtpdPrefix());
    }
    // Handing the served tree to another account takes root.
    if (::geteuid() != 0)
        return QStringLiteral("%1 runs only as root").arg(name);
    if (!FtpLogonAccount())
        return QStringLiteral("there is no account daemon for the logons to run as");
    return QString();
}

// The result points into storage of the C library: do not free it, and expect a later getpwnam to
// overwrite it. Null when the account does not exist.
const passwd* FtpLogonAccount() { return ::getpwnam("daemon"); }

bool HandOverServedTree(const QString& root, bool keepOwners)
{
    const passwd* account = FtpLogonAccount();
    if (!account || !QDir().mkpath(root))
        return false;
    // Mode 0755: root alone may write to the top.
    QFile::setPermissions(root, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                    QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                    QFileDevice::ExeOther);
    // The iterator starts below `root`, so the top keeps its owner. Hidden and System bring in dot
    // files and dangling links too, and without FollowSymlinks linked folders are not entered.
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    // lchown changes a link itself and not its target, which may lie outside the tree. The first
    // failure ends the walk, leaving the entries before it already handed over.
    while (!keepOwners && it.hasNext())
        if (::lchown(QFile::encodeName(it.next()).constData(), account->pw_uid, account->pw_gid) != 0)
            return false;
    return true;
}

bool UnderCi()
{
    const QString ci = qEnvironmentVariable("CI");
    return !ci.isEmpty() && ci != QLatin1String("false") && ci != QLatin1String("0");
}

void StopServer(QProcess& process)
{
    // Makes the call harmless for a process that never started or has already ended; the
    // destructors rely on it.
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        // Waits again so that the killed child is reaped before the caller destroys or restarts
        // the QProcess.
        process.waitForFinished(5000);
    }
}

PyFtpServer::PyFtpServer(PyFtpOptions options) : m_options(std::move(options)) {}

// Gives the server its chance to end in order; QProcess's own destructor would kill it outright.
PyFtpServer::~PyFtpServer() { StopServer(m_process); }

bool PyFtpServer::Start()
{
    QDir().mkpath(m_options.root);
    // A sibling of the root: "/tmp/a/served" gives "/tmp/a/served.server". The root must not end
    // in a slash, or this folder would land inside the served tree.
    m_workDir = m_options.root + QStringLiteral(".server");
    QDir().mkpath(m_workDir);
    m_logPath = m_workDir + QStringLiteral("/commands.log");
    QStringList args{QStringLiteral(VLA_SOURCE_ROOT "/tests/support/ftp_fixture.py"), QStringLiteral("--root"),
                     m_options.root, QStringLiteral("--log"), m_logPath, QStringLiteral("--banner"), m_options.banner};
    if (m_options.tls) {
        m_cert = MakeLoopbackCertificate(m_workDir);
        if (m_cert.isNull())
            return false;
        args << QStringLiteral("--cert") << m_workDir + QStringLiteral("/cert.pem") << QStringLiteral("--key")
             << m_workDir + QStringLiteral("/key.pem");
        // Looked at only with `tls` on; without it the option has no effect.
        if (!m_options.tlsVersions.isEmpty())
            args << QStringLiteral("--tls-versions") << m_options.tlsVersions;
    }
    if (m_options.throttleBytesPerSecond > 0)
        args << QStringLiteral("--throttle") << QString::number(m_options.throttleBytesPerSecond);
    for (const QString& folder : m_options.readOnlyFolders)
        args << QStringLiteral("--readonly") << folder;
    for (const QString& line : m_options.refuse)
        args << QStringLiteral("--refuse") << line;
    if (m_options.opening150)
        args << QStringLiteral("--opening150");
    // 0 is passed on as a limit of its own, so a negative number stands for no cut.
    if (m_options.cutAfterBytes >= 0)
        args << QStringLiteral("--cut") << QString::number(m_options.cutAfterBytes);
    // Python's errors appear in the test's output, while standard output stays piped, since the
    // port is read from it below.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Debian's interpreter: the one first on PATH may not see Debian's
    // Python packages.
    m_process.start(QStringLiteral("/usr/bin/python3"), args);
    if (!m_process.waitForStarted(10000))
        return false;
    // The interpreter and its imports take seconds of a starved processor;
    // the bound only stops a server that will never listen.
    QByteArray out;
    QDeadlineTimer deadline(120000);
    while (!out.contains('\n') && !deadline.hasExpired()) {
        // A wait of 200 ms without output is no failure by itself; it is one only when the process
        // has ended too.
        if (!m_process.waitForReadyRead(200) && m_process.state() == QProcess::NotRunning)
            return false;
        out += m_process.readAllStandardOutput();
    }
    const QByteArray line = out.left(out.indexOf('\n')).trimmed();
    // The first line has to read like "PORT 40123", whose number starts at index 5. Text that is
    // no number becomes 0 in toInt and fails the last check.
    if (!line.startsWith("PORT "))
        return false;
    m_port = line.mid(5).toInt();
    return m_port > 0;
}

QStringList PyFtpServer::Commands() const
{
    QFile log(m_logPath);
    if (!log.open(QIODevice::ReadOnly))
        return {};
    // The log is read anew on each call. "USER u\nPASS p\n" splits into three pieces, the last one
    // empty, and that one is dropped.
    QStringList lines = QString::fromLatin1(log.readAll()).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

VsFtpServer::VsFtpServer(VsFtpOptions options) : m_options(std::move(options)) {}

VsFtpServer::~VsFtpServer() { StopServer(m_process); }

QString VsFtpServer::Unavailable()
{
    return FtpdUnavailable(QStringLiteral("vsftpd"), {QStringLiteral("/usr/sbin/vsftpd")});
}

bool VsFtpServer::Start()
{
    // Unavailable() goes first: it also makes sure that the logon account exists, which
    // StartOnFreePort uses without asking again.
    if (!Unavailable().isEmpty() || !HandOverServedTree(m_options.root, m_options.keepOwners))
        return false;
    m_workDir = m_options.root + QStringLiteral(".vsftpd");
    // vsftpd's empty jail: a folder of root's that nobody else may write.
    const QString jail = m_workDir + QStringLiteral("/empty");
    QDir().mkpath(jail);
    if (m_options.tls) {
        // Made once, before the attempts, so each of them serves the same certificate.
        m_cert = MakeLoopbackCertificate(m_workDir);
        if (m_cert.isNull())
            return false;
    }
    // The free port found may be taken by another program before the
    // server binds it: it then ends at once, and another port is tried.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (StartOnFreePort(jail))
            return true;
        // An attempt can fail with its server still running, and a QProcess cannot be started
        // again until that one has ended.
        StopServer(m_process);
    }
    return false;
}

bool VsFtpServer::StartOnFreePort(const QString& jail)
{
    {
        // The probe lives in a block of its own so that it lets go of the port before vsftpd binds
        // it.
        QTcpServer probe;
        if (!probe.listen(QHostAddress::LocalHost, 0))
            return false;
        m_port = probe.serverPort();
    }
    // `background=NO` keeps vsftpd in the process that QProcess started; otherwise StopServer and
    // the socket check would look at the wrong one.
    QByteArray config = "listen=YES\nlisten_ipv6=NO\nlisten_address=127.0.0.1\nbackground=NO\n"
                        "anonymous_enable=YES\nlocal_enable=NO\nno_anon_password=YES\nwrite_enable=YES\n"
                        "anon_upload_enable=YES\nanon_mkdir_write_enable=YES\nanon_other_write_enable=YES\n"
                        "anon_umask=022\nseccomp_sandbox=NO\npasv_enable=YES\nport_enable=YES\n"
                        "connect_from_port_20=NO\nxferlog_enable=YES\nlog_ftp_protocol=YES\n";
    // Anonymous logons run as the account the tests serve with, not as
    // "ftp", which a machine need not have.
    config += QByteArray("ftp_username=") + FtpLogonAccount()->pw_name + "\n";
    config += "listen_port=" + QByteArray::number(m_port) + "\n";
    config += "anon_root=" + QFile::encodeName(m_options.root) + "\n";
    config += "secure_chroot_dir=" + QFile::encodeName(jail) + "\n";
    config += "vsftpd_log_file=" + QFile::encodeName(m_workDir + QStringLiteral("/vsftpd.log")) + "\n";
    if (m_options.tls) {
        // The server's defaults otherwise: require_ssl_reuse stays on.
        config += "ssl_enable=YES\nallow_anon_ssl=YES\nforce_anon_logins_ssl=YES\nforce_anon_data_ssl=YES\n";
        config += "rsa_cert_file=" + QFile::encodeName(m_workDir + QStringLiteral("/cert.pem")) + "\n";
        config += "rsa_private_key_file=" + QFile::encodeName(m_workDir + QStringLiteral("/key.pem")) + "\n";
    }
    const QString configPath = m_workDir + QStringLiteral("/vsftpd.conf");
    QFile file(configPath);
    if (!file.open(QIODevice::WriteOnly) || file.write(config) != config.size())
        return false;
    // Closing flushes what QFile still buffers, and the server reads this file as soon as it
    // starts.
    file.close();
    m_process.setProcessChannelMode(QProcess::ForwardedChannels);
    m_process.setProcessEnvironment(UnpackedFtpdEnvironment());
    m_process.start(UnpackedFtpd(QStringLiteral("/usr/sbin/vsftpd")), {configPath});
    // A started process may still fail to bind, so success also needs its socket to answer.
    return m_process.waitForStarted(10000) && WaitListening(m_process, m_port);
}

namespace {

// The inode of the socket listening on 127.0.0.1:`port`; 0 when none does.
quint64 LoopbackListenerInode(int port)
{
    QFile table(QStringLiteral("/proc/net/tcp"));
    if (!table.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray local = "0100007F:" + QByteArray::number(port, 16).rightJustified(4, '0').toUpper();
    table.readLine(); // the heading
    while (!table.atEnd()) {
        const QList<QByteArray> fields = table.readLine().simplified().split(' ');
        // Field 1 is the local address, field 3 the state (0A is listening) and field 9 the inode.
        // simplified() has already reduced the padding to single spaces.
        if (fields.size() > 9 && fields[1] == local && fields[3] == "0A")
            return fields[9].toULongLong();
    }
    return 0;
}

// Whether process `pid` holds socket `inode`. A process whose descriptors
// cannot be read (another account's daemon) is taken at its word.
bool HoldsSocket(qint64 pid, quint64 inode)
{
    const QByteArray folder = "/proc/" + QByteArray::number(pid) + "/fd";
    const QDir fds(QString::fromLatin1(folder));
    if (!fds.isReadable())
        return true;
    const QByteArray socket = "socket:[" + QByteArray::number(inode) + ']';
    // The links name sockets, not files, so QDir lists them only with the System flag.
    for (const QString& name : fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        const QByteArray path = folder + '/' + name.toLatin1();
        char target[64];
        // readlink adds no terminating zero, so the length it returns bounds the text. A longer
        // target is cut at 64 bytes, which cannot match: the name sought has at most 29.
        const ssize_t length = ::readlink(path.constData(), target, sizeof target);
        if (length > 0 && QByteArray(target, static_cast<int>(length)) == socket)
            return true;
    }
    return false;
}

} // namespace

bool WaitListening(const QProcess& process, int port)
{
    QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired() && process.state() == QProcess::Running) {
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
        if (probe.waitForConnected(500)) {
            probe.abort();
            // Between the free port's probe and the server's bind another
            // test may take the port: its listener answers, while ours
            // ends with "address already in use".
            if (const quint64 inode = LoopbackListenerInode(port))
                return HoldsSocket(process.processId(), inode);
        }
        // Reached when the connection failed, or when it got through but the table showed no
        // listener; both are tried again.
        QThread::msleep(50);
    }
    return false;
}

QString VsFtpServer::Log() const
{
    QFile log(m_workDir + QStringLiteral("/vsftpd.log"));
    // Also empty when the server never got far enough to write a log.
    return log.open(QIODevice::ReadOnly) ? QString::fromLatin1(log.readAll()) : QString();
}

void SslReadyListener::incomingConnection(qintptr descriptor)
{
    // QTcpServer itself would make a plain QTcpSocket, which cannot switch to TLS later. This one
    // also starts in plain text and stays so until startServerEncryption.
    auto* socket = new QSslSocket(this);
    if (socket->setSocketDescriptor(descriptor))
        addPendingConnection(socket);
    else
        socket->deleteLater();
}

QSslCertificate ScriptedFtpServer::EnableTls(const QString& folder)
{
    const QSslCertificate cert = MakeLoopbackCertificate(folder);
    QFile keyFile(folder + QStringLiteral("/key.pem"));
    if (cert.isNull() || !keyFile.open(QIODevice::ReadOnly))
        return QSslCertificate();
    m_tls = QSslConfiguration::defaultConfiguration();
    m_tls.setLocalCertificate(cert);
    m_tls.setPrivateKey(QSslKey(keyFile.readAll(), QSsl::Rsa));
    // The client is not asked for a certificate.
    m_tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    // Set last, so a failure above leaves the server answering as one without TLS.
    m_tlsOn = true;
    return cert;
}

ScriptedFtpServer::ScriptedFtpServer()
{
    m_server.listen(QHostAddress::LocalHost, 0);
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        QTcpSocket* socket = m_server.nextPendingConnection();
        // One control connection at a time. The pointer turns null when the socket is deleted, not
        // when it disconnects, so a closed one still keeps the next client out.
        if (m_control) {
            socket->abort();
            socket->deleteLater();
            return;
        }
        m_control = socket;
        connect(socket, &QTcpSocket::readyRead, this, &ScriptedFtpServer::OnControlReadable);
        if (!greeting.isEmpty())
            socket->write(greeting);
    });
    connect(&m_dataServer, &QTcpServer::newConnection, this, [this] {
        QTcpSocket* data = m_dataServer.nextPendingConnection();
        // Protection is decided as the connection arrives; a PROT that comes later does not change
        // it.
        if (auto* tls = qobject_cast<QSslSocket*>(data); tls && m_protected) {
            tls->setSslConfiguration(m_tls);
            tls->startServerEncryption();
        }
        if (onDataConnection)
            onDataConnection(data);
    });
}

ScriptedFtpServer::~ScriptedFtpServer() = default;

void ScriptedFtpServer::Send(const QByteArray& bytes)
{
    if (m_control)
        m_control->write(bytes);
}

void ScriptedFtpServer::SendLater(const QByteArray& bytes, int ms)
{
    // With `this` as context the timer does nothing once the server is destroyed, and Send checks
    // again that a client is there.
    QTimer::singleShot(ms, this, [this, bytes] { Send(bytes); });
}

void ScriptedFtpServer::CloseControl()
{
    if (m_control)
        m_control->disconnectFromHost();
}

QByteArray ScriptedFtpServer::PasvReply()
{
    // The listener opens on first use and then stays, so later replies name the same port.
    if (!m_dataServer.isListening())
        m_dataServer.listen(QHostAddress::LocalHost, 0);
    const quint16 port = m_dataServer.serverPort();
    // The port travels as two numbers: 50000 is sent as 195,80, since 195 * 256 + 80 = 50000.
    return QByteArray("227 Entering Passive Mode (127,0,0,1,") + QByteArray::number(port / 256) + ',' +
           QByteArray::number(port % 256) + ").\r\n";
}

void ScriptedFtpServer::OnControlReadable()
{
    const QByteArray bytes = m_control->readAll();
    received += bytes;
    m_pending += bytes;
    qsizetype end;
    // Only whole lines are taken: "USER a\r\nPA" yields "USER a" and leaves "PA" for the next
    // read.
    while ((end = m_pending.indexOf("\r\n")) >= 0) {
        const QString command = QString::fromLatin1(m_pending.left(end));
        m_pending.remove(0, end + 2);
        commands << command;
        if (onCommand && onCommand(command))
            continue;
        // Upper case lets "user bob" find "USER", so the keys of `replies` must be upper case.
        const QString verb = command.section(QLatin1Char(' '), 0, 0).toUpper();
        auto* tls = qobject_cast<QSslSocket*>(m_control.data());
        if (m_tlsOn && tls && verb == QLatin1String("AUTH")) {
            // The 234 has to be written while the socket is still plain, because the client begins
            // its handshake only after reading it.
            Send("234 AUTH TLS ok.\r\n");
            tls->setSslConfiguration(m_tls);
            tls->startServerEncryption();
        } else if (m_tlsOn && verb == QLatin1String("PBSZ")) {
            Send("200 PBSZ=0\r\n");
        } else if (m_tlsOn && verb == QLatin1String("PROT")) {
            // "PROT P" turns protection on; another level, such as "PROT C", turns it off again.
            m_protected = command.endsWith(QLatin1Char('P'), Qt::CaseInsensitive);
            Send("200 PROT ok.\r\n");
        } else if (replies.contains(verb))
            Send(replies.value(verb));
        else if (verb == QLatin1String("PASV"))
            Send(PasvReply());
        else if (verb == QLatin1String("NOOP"))
            Send("200 NOOP ok.\r\n"); // every server answers it
        else
            Send("502 not scripted\r\n");
    }
}

} // namespace testsupport
