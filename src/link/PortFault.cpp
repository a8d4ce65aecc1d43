#include "link/PortFault.h"

#include "link/PortHolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

#include <cerrno>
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

// Whether the account `user` is in group `gid` by the group database
// (its own group, or listed as a member), and whether this process has it.
void GroupMembership(const QString& user, gid_t gid, PortFault& fault)
{
    passwd entry {};
    std::vector<char> buffer;
    const QByteArray name = user.toLocal8Bit();
    if (ReadEntry(name.constData(), entry, buffer, ::getpwnam_r)) {
        std::vector<gid_t> listed(64);
        for (int tries = 0; tries < 8; ++tries) {
            int count = int(listed.size());
            if (::getgrouplist(name.constData(), entry.pw_gid, listed.data(), &count) >= 0) {
                listed.resize(size_t(count));
                fault.groupListed = std::find(listed.begin(), listed.end(), gid) != listed.end();
                break;
            }
            listed.resize(size_t(std::max(count, int(listed.size()) * 2)));
        }
    }
    std::vector<gid_t> session(size_t(std::max(::getgroups(0, nullptr), 0)));
    session.resize(size_t(std::max(::getgroups(int(session.size()), session.data()), 0)));
    fault.groupInSession =
        ::getegid() == gid || std::find(session.begin(), session.end(), gid) != session.end();
}

// Groups made for using devices, which an account joins to use them. Any
// other group (root, disk, adm, shadow...) gives far more than a serial
// port: joining it is the administrator's decision, not advice.
bool DeviceGroup(const QString& group)
{
    static const QStringList kGroups = {QStringLiteral("dialout"), QStringLiteral("uucp"), QStringLiteral("tty"),
                                        QStringLiteral("dip"), QStringLiteral("plugdev")};
    return kGroups.contains(group);
}

// A path as it may be pasted into a shell.
QString ShellWord(const QString& path)
{
    static const QRegularExpression kPlain(QStringLiteral("^[A-Za-z0-9_./+:@,%=-]+$"));
    if (kPlain.match(path).hasMatch())
        return path;
    QString quoted = path;
    quoted.replace(QLatin1Char('\''), QLatin1String("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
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
    const QString name = QLatin1Char('/') + LockFileName(location);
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
    fault.location = location;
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
        PortPlaces places;
        places.lockFolders = lockFolders;
        const PortFault held = LookForLockHolder(location, places, false);
        if (held.holderPid) {
            fault.kind = PortFaultKind::Busy;
            fault.holder = held.holder;
            fault.holderPid = held.holderPid;
            return fault;
        }
    }
    const bool mayUse = there && ::faccessat(AT_FDCWD, path.constData(), R_OK | W_OK, AT_EACCESS) == 0;
    if (code == EACCES || code == EPERM || missing == EACCES || (error == QSerialPort::PermissionError && !mayUse)) {
        fault.kind = PortFaultKind::Denied;
        if (there) {
            fault.group = GroupName(node.st_gid);
            fault.groupMay = (node.st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP);
            fault.owner = OwnerName(node.st_uid);
            fault.mode = node.st_mode & 07777;
            GroupMembership(UserName(), node.st_gid, fault);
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

bool ReopenedOnceBack(const QString& location)
{
    return !location.startsWith(QLatin1String("/dev/pts/"));
}

QString OwnerName(unsigned uid)
{
    passwd entry {};
    std::vector<char> buffer;
    return ReadEntry(uid_t(uid), entry, buffer, ::getpwuid_r) ? QString::fromLocal8Bit(entry.pw_name)
                                                             : QString::number(uid);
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
        if (!ReopenedOnceBack(fault.location))
            return QStringLiteral("Gone: a pseudo-terminal is not opened again by itself. Choose a port on the Port "
                                  "tab.");
        return QStringLiteral("Unplugged: it is opened again by itself once it is back.");
    case PortFaultKind::Denied:
        if (!fault.group.isEmpty() && fault.groupMay) {
            // Groups are taken at login: one joined since counts from the
            // next, or in a shell started by newgrp.
            if (fault.groupListed && !fault.groupInSession)
                return QStringLiteral("Permission denied (group %2): %1 joined it after logging in. Log in again, or "
                                      "run newgrp %2.")
                    .arg(user, fault.group);
            if (!fault.groupListed && DeviceGroup(fault.group))
                return QStringLiteral("Permission denied (group %2): sudo adduser %1 %2, then log in again.")
                    .arg(user, fault.group);
        }
        if (fault.group.isEmpty())
            return QStringLiteral("Permission denied: ask the administrator to open the device to %1.").arg(user);
        return QStringLiteral("Permission denied (owner %2, group %3, mode %4): ask the administrator to open it to "
                              "%1.")
            .arg(user, fault.owner, fault.group, QStringLiteral("%1").arg(fault.mode, 4, 8, QLatin1Char('0')));
    case PortFaultKind::Busy: {
        QString who;
        if (fault.holderPid)
            who = fault.holder.isEmpty() ? QStringLiteral(" (process %1)").arg(fault.holderPid)
                                         : QStringLiteral(": %1 (process %2)").arg(fault.holder).arg(fault.holderPid);
        return QStringLiteral("Another program holds it") + who +
               QStringLiteral(". Close it: the port is then opened by itself.");
    }
    case PortFaultKind::StaleLock:
        return QStringLiteral("Its lock file names no running program and is %1's: sudo rm %2")
            .arg(fault.owner, ShellWord(fault.lockFile));
    case PortFaultKind::NotALock:
        return QStringLiteral("Held by %1, which is no lock file: once it is removed, the port is opened by itself.")
            .arg(ShellWord(fault.lockFile));
    case PortFaultKind::Exclusive:
        // The mode outlives its holder on a pseudo-terminal until the
        // terminal is made anew; another user's holder is not seen.
        return QStringLiteral("Held in exclusive mode, by a program this user cannot see or left so by one that has "
                              "ended: close it, or restart the program that made the pseudo-terminal.");
    case PortFaultKind::Other:
        break;
    }
    return fault.words.isEmpty() ? QStringLiteral("The system gives no reason.") : fault.words + QLatin1Char('.');
}

} // namespace devlink
