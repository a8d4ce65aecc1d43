#include "link/PortHolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>

namespace devlink {

namespace {

// Linux's own bound on pid_max, for a system that does not say its own.
constexpr qint64 kPidLimit = 4194304;

// A descriptor of the device, closed with it.
class Descriptor {
public:
    explicit Descriptor(int fd)
        : m_fd(fd)
    {
    }
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int fd() const { return m_fd; }

private:
    int m_fd;
};

bool Alive(qint64 pid)
{
    // The id is within pid_max, so it is a process id as the system counts
    // them (never 0 or -1, which name process groups).
    return pid > 0 && pid <= kPidLimit && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM);
}

// The name the system knows a process by.
QString ProcessName(qint64 pid)
{
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    if (!comm.open(QIODevice::ReadOnly))
        return {};
    return ShownName(QString::fromLocal8Bit(comm.read(64).trimmed()));
}

// One lock file, as read: the live process it names, or none (stale).
struct LockRead {
    bool there = false;
    bool readable = false;
    QByteArray bytes;
};

LockRead ReadLock(const QString& path)
{
    LockRead read;
    read.there = QFileInfo::exists(path) || QFileInfo(path).isSymLink();
    QFile file(path);
    if (read.there && file.open(QIODevice::ReadOnly)) {
        read.readable = true;
        read.bytes = file.read(512);
    }
    return read;
}

// The lock folders as distinct folders (/var/lock is /run/lock on Debian).
QStringList DistinctFolders(const QStringList& folders)
{
    QStringList seen;
    QStringList distinct;
    for (const QString& folder : folders) {
        const QString real = QFileInfo(folder).canonicalFilePath();
        if (real.isEmpty() || seen.contains(real))
            continue;
        seen << real;
        distinct << folder;
    }
    return distinct;
}

// The program holding an flock on the device, as /proc/locks lists it:
// "1: FLOCK  ADVISORY  WRITE 4242 00:1a:3 0 EOF" (the device's
// filesystem, in hex, and its inode).
void FlockHolder(const QString& device, PortFault& fault)
{
    struct stat node {};
    if (::stat(QFile::encodeName(device).constData(), &node) != 0)
        return;
    const QByteArray id = QByteArray::number(::major(node.st_dev), 16).rightJustified(2, '0') + ':' +
                          QByteArray::number(::minor(node.st_dev), 16).rightJustified(2, '0') + ':' +
                          QByteArray::number(quint64(node.st_ino));
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly))
        return;
    // Read to its end in one go: /proc files say how long they are only
    // by ending.
    for (const QByteArray& line : locks.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        // Waiters are listed with "->" before their kind.
        if (fields.size() < 6 || fields[1] != "FLOCK" || fields[5] != id)
            continue;
        bool ok = false;
        const qint64 pid = fields[4].toLongLong(&ok);
        if (ok && Alive(pid) && pid != ::getpid()) {
            fault.holderPid = pid;
            fault.holder = ProcessName(pid);
            return;
        }
    }
}

// A process other than this one with the device open, as its descriptors
// say (all of them to root, a user's own to a user).
void DeviceOpener(const QString& device, PortFault& fault)
{
    const QStringList processes = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& process : processes) {
        bool ok = false;
        const qint64 pid = process.toLongLong(&ok);
        if (!ok || pid == ::getpid())
            continue;
        const QDir fds(QStringLiteral("/proc/") + process + QStringLiteral("/fd"));
        for (const QFileInfo& fd : fds.entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
            if (fd.symLinkTarget() == device) {
                fault.holderPid = pid;
                fault.holder = ProcessName(pid);
                return;
            }
        }
    }
}

// The serial port writes its lock file in its own form (the process id,
// the program's name, the host and the boot on four lines); the serial
// programs write the id in ten columns and a new line. Rewritten in place,
// the file stays the serial port's (locked and removed by it), and reads
// the same to the serial programs as theirs to each other.
void WriteOwnLockInTenColumns(const QString& device)
{
    const QString path = SerialLockFile(device);
    const LockRead read = ReadLock(path);
    if (!read.readable || LockFilePid(read.bytes) != ::getpid())
        return;
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    const Descriptor file(fd);
    const QByteArray tenColumns = QByteArray::number(qint64(::getpid())).rightJustified(10, ' ') + '\n';
    // Written over the id first, then cut: a reader in between finds the
    // id on the first line all the same.
    if (::pwrite(file.fd(), tenColumns.constData(), size_t(tenColumns.size()), 0) != tenColumns.size())
        return;
    // Left uncut, the file still gives the id on its first line.
    [[maybe_unused]] const int cut = ::ftruncate(file.fd(), tenColumns.size());
}

} // namespace

qint64 PidMax()
{
    QFile file(QStringLiteral("/proc/sys/kernel/pid_max"));
    bool ok = false;
    const qint64 max = file.open(QIODevice::ReadOnly) ? file.readLine(32).trimmed().toLongLong(&ok) : 0;
    return ok && max > 0 && max <= kPidLimit ? max : kPidLimit;
}

qint64 LockFilePid(QByteArrayView bytes, qint64 pidMax)
{
    const qsizetype end = bytes.indexOf('\n');
    const QByteArrayView first = (end < 0 ? bytes : bytes.first(end)).trimmed();
    // Digits alone: no sign, and few enough that the number is exact.
    if (first.isEmpty() || first.size() > 18)
        return 0;
    for (const char c : first)
        if (c < '0' || c > '9')
            return 0;
    const qint64 pid = first.toLongLong();
    return pid > 0 && pid <= std::min(pidMax, kPidLimit) ? pid : 0;
}

QString ShownName(const QString& name, int max)
{
    QString shown;
    for (const QChar c : name) {
        if (shown.size() >= max)
            break;
        if (c.isPrint() && !c.isSurrogate())
            shown += c;
    }
    return shown.trimmed();
}

QString LockFileName(const QString& device)
{
    QString name = device.startsWith(QLatin1String("/dev/")) ? device.mid(5) : device;
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    return QStringLiteral("LCK..") + name;
}

QStringList DeviceNames(const QString& location, const QStringList& linkFolders)
{
    QStringList names = {location};
    const QString real = QFileInfo(location).canonicalFilePath();
    if (real.isEmpty())
        return names;
    if (!names.contains(real))
        names << real;
    for (const QString& folder : linkFolders) {
        const QFileInfoList links =
            QDir(folder).entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
        for (const QFileInfo& link : links)
            if (link.isSymLink() && link.canonicalFilePath() == real && !names.contains(link.absoluteFilePath()))
                names << link.absoluteFilePath();
    }
    return names;
}

PortFault LookForLockHolder(const QString& location, const PortPlaces& places, bool takeOver)
{
    PortFault fault;
    fault.location = location;
    const QStringList folders = DistinctFolders(places.lockFolders);
    const qint64 pidMax = PidMax();
    for (const QString& name : DeviceNames(location, places.linkFolders)) {
        for (const QString& folder : folders) {
            const QString path = folder + QLatin1Char('/') + LockFileName(name);
            const LockRead read = ReadLock(path);
            if (!read.there)
                continue;
            if (!read.readable) {
                // Somebody's lock that this user may not read: held, by
                // whom is not said.
                fault.kind = PortFaultKind::Busy;
                return fault;
            }
            const qint64 pid = LockFilePid(read.bytes, pidMax);
            if (pid == ::getpid())
                continue;
            if (Alive(pid)) {
                fault.kind = PortFaultKind::Busy;
                fault.holderPid = pid;
                fault.holder = ProcessName(pid);
                // A process this user may not look into: the name the lock
                // file gives it on its second line.
                if (fault.holder.isEmpty())
                    fault.holder = ShownName(QString::fromLocal8Bit(read.bytes.split('\n').value(1)));
                return fault;
            }
            if (!takeOver)
                continue;
            // Stale: removed, unless it changed since it was read (its
            // program has just written it).
            if (ReadLock(path).bytes != read.bytes) {
                fault.kind = PortFaultKind::Busy;
                return fault;
            }
            const QByteArray file = QFile::encodeName(path);
            if (::unlink(file.constData()) == 0 || errno == ENOENT)
                continue;
            struct stat owned {};
            fault.kind = PortFaultKind::StaleLock;
            fault.lockFile = path;
            if (::lstat(file.constData(), &owned) == 0)
                fault.owner = OwnerName(owned.st_uid);
            return fault;
        }
    }
    return fault;
}

PortFault OpenShared(QSerialPort& port, const QString& location, const PortPlaces& places)
{
    PortFault fault = LookForLockHolder(location, places, true);
    if (fault.kind != PortFaultKind::None)
        return fault;
    // The device under its own name: the serial port's lock file goes
    // under the name the serial programs give it.
    const QString real = QFileInfo(location).canonicalFilePath();
    const QString device = real.isEmpty() ? location : real;
    port.setPortName(device);
    {
        // The device's exclusive mode keeps other users out, not root: a
        // look at the device first finds it set (and who has the device
        // open), and any flock on it. The
        // look stays open across the port's open, so that the device is not
        // closed by its last opener (and its modem lines dropped) between
        // the two.
        const Descriptor look(
            ::open(QFile::encodeName(device).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
        if (look.fd() >= 0) {
            int exclusive = 0;
            // A pseudo-terminal keeps the mode after its holder has ended
            // (while its other end is open): held only while a process has
            // it open.
            if (::ioctl(look.fd(), TIOCGEXCL, &exclusive) == 0 && exclusive) {
                DeviceOpener(device, fault);
                if (fault.holderPid) {
                    fault.kind = PortFaultKind::Busy;
                    return fault;
                }
            }
            if (::flock(look.fd(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
                fault.kind = PortFaultKind::Busy;
                FlockHolder(device, fault);
                return fault;
            }
            ::flock(look.fd(), LOCK_UN);
        }
        if (!port.open(QIODevice::ReadWrite))
            return FindPortFault(location, port.error(), port.errorString(), places.lockFolders);
    }
    // Held from here as the serial programs hold a port; a program that
    // took the flock in the moment between is left the port.
    if (::flock(int(port.handle()), LOCK_EX | LOCK_NB) != 0) {
        port.close();
        fault.kind = PortFaultKind::Busy;
        FlockHolder(device, fault);
        return fault;
    }
    WriteOwnLockInTenColumns(device);
    return fault;
}

} // namespace devlink
