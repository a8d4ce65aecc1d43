#include "link/PortFault.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <vector>

namespace devlink {

namespace {

// The system's error number behind the port's words: the port says what
// the system said in the words Qt gives that number, so the number that
// gives the same words is the one.
int SystemError(const QString& words)
{
    static constexpr std::array kKnown = {EACCES, EPERM, EBUSY, ENOENT, ENODEV, ENXIO, EIO, EAGAIN, EROFS};
    for (const int code : kKnown)
        if (qt_error_string(code) == words)
            return code;
    return 0;
}

// A user's or group's entry, read with the reentrant calls into a buffer
// that grows as the entry needs.
template <typename Entry, typename Key, typename Call>
bool ReadEntry(Key key, Entry& entry, std::vector<char>& buffer, Call call)
{
    buffer.resize(4096);
    for (;;) {
        Entry* found = nullptr;
        const int failed = call(key, &entry, buffer.data(), buffer.size(), &found);
        if (failed == ERANGE && buffer.size() < (1u << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        return failed == 0 && found;
    }
}

// A group's name; its number where the system has no name for it.
QString GroupName(gid_t gid)
{
    group entry {};
    std::vector<char> buffer;
    return ReadEntry(gid, entry, buffer, ::getgrgid_r) ? QString::fromLocal8Bit(entry.gr_name) : QString::number(gid);
}

bool Alive(qint64 pid)
{
    return pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM);
}

// The process a lock file names: its id on the first line (the serial
// port's own lock files, and the ten-column ones of other serial
// programs), its name as the system knows the process, else as the lock
// file's second line gives it. Nothing for a lock file naming no live
// process.
void ReadHolder(const QString& lockFile, PortFault& fault)
{
    QFile file(lockFile);
    if (lockFile.isEmpty() || !file.open(QIODevice::ReadOnly))
        return;
    const QList<QByteArray> lines = file.read(512).split('\n');
    bool ok = false;
    const qint64 pid = lines.value(0).trimmed().toLongLong(&ok);
    if (!ok || !Alive(pid) || pid == ::getpid())
        return;
    fault.holderPid = pid;
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    if (comm.open(QIODevice::ReadOnly))
        fault.holder = QString::fromLocal8Bit(comm.read(256).trimmed());
    if (fault.holder.isEmpty())
        fault.holder = QString::fromLocal8Bit(lines.value(1).trimmed());
}

} // namespace

QStringList SerialLockFolders()
{
    return {QStringLiteral("/var/lock"),       QStringLiteral("/etc/locks"),
            QStringLiteral("/var/spool/locks"), QStringLiteral("/var/spool/uucp"),
            QStringLiteral("/tmp"),             QStringLiteral("/var/tmp"),
            QStringLiteral("/var/lock/lockdev"), QStringLiteral("/run/lock"),
            QStandardPaths::writableLocation(QStandardPaths::TempLocation)};
}

QString SerialLockFile(const QString& location, const QStringList& folders)
{
    // Named as the serial port names it: the path under /dev/, its slashes
    // made underscores.
    QString name = location.startsWith(QLatin1String("/dev/")) ? location.mid(5) : location;
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    name.prepend(QLatin1String("/LCK.."));
    for (const QString& folder : folders) {
        const QFileInfo info(folder);
        if (info.isReadable() && (QFile::exists(folder + name) || info.isWritable()))
            return folder + name;
    }
    return {};
}

PortFault FindPortFault(const QString& location, QSerialPort::SerialPortError error, const QString& words,
                        const QStringList& lockFolders)
{
    PortFault fault;
    fault.words = words;
    const QByteArray path = QFile::encodeName(location);
    struct stat node {};
    const bool there = ::stat(path.constData(), &node) == 0;
    const int missing = there ? 0 : errno;
    const int code = SystemError(words);
    if (missing == ENOENT || missing == ENOTDIR || error == QSerialPort::DeviceNotFoundError || code == ENOENT ||
        code == ENODEV || code == ENXIO) {
        fault.kind = PortFaultKind::Gone;
        return fault;
    }
    // A lock file naming a live process is another copy of this program,
    // or any program that locks its ports the same way: the port refuses
    // before it tries the device.
    if (error == QSerialPort::PermissionError || code == EBUSY) {
        ReadHolder(SerialLockFile(location, lockFolders), fault);
        if (fault.holderPid) {
            fault.kind = PortFaultKind::Busy;
            return fault;
        }
    }
    const bool mayUse = there && ::faccessat(AT_FDCWD, path.constData(), R_OK | W_OK, AT_EACCESS) == 0;
    if (code == EACCES || code == EPERM || missing == EACCES || (error == QSerialPort::PermissionError && !mayUse)) {
        fault.kind = PortFaultKind::Denied;
        if (there) {
            fault.group = GroupName(node.st_gid);
            fault.groupMay = (node.st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP);
        }
        return fault;
    }
    // The device refuses a second opener (it is held exclusively), or a
    // lock file stands that names no process this user can see.
    if (code == EBUSY || error == QSerialPort::PermissionError) {
        fault.kind = PortFaultKind::Busy;
        return fault;
    }
    fault.kind = PortFaultKind::Other;
    return fault;
}

QString UserName()
{
    passwd entry {};
    std::vector<char> buffer;
    if (ReadEntry(::geteuid(), entry, buffer, ::getpwuid_r))
        return QString::fromLocal8Bit(entry.pw_name);
    return qEnvironmentVariable("USER", QStringLiteral("$USER"));
}

QString PortFaultAdvice(const PortFault& fault, const QString& user)
{
    // Short enough, after "Serial port /dev/ttyUSB0 cannot be opened. ", for
    // the two lines of the tabs' reason line.
    switch (fault.kind) {
    case PortFaultKind::None:
        return {};
    case PortFaultKind::Gone:
        return QStringLiteral("Unplugged: it is opened again by itself once it is back.");
    case PortFaultKind::Denied:
        if (fault.group.isEmpty() || !fault.groupMay)
            return QStringLiteral("Permission denied: the device is not open to %1.").arg(user);
        // Groups are taken at login: one joined now counts from the next.
        return QStringLiteral("Permission denied (group %2): sudo adduser %1 %2, then log in again.")
            .arg(user, fault.group);
    case PortFaultKind::Busy: {
        QString who;
        if (fault.holderPid)
            who = fault.holder.isEmpty() ? QStringLiteral(" (process %1)").arg(fault.holderPid)
                                         : QStringLiteral(": %1 (process %2)").arg(fault.holder).arg(fault.holderPid);
        return QStringLiteral("Another program holds it") + who + QStringLiteral(". Close it, then try again.");
    }
    case PortFaultKind::Other:
        break;
    }
    return fault.words.isEmpty() ? QStringLiteral("The system gives no reason.") : fault.words + QLatin1Char('.');
}

} // namespace devlink
