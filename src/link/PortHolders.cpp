#include "link/PortHolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QObject>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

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

// Interpreters, whose processes the system names after the interpreter:
// they go by the script or module they run.
bool Interpreter(const QString& name)
{
    return name.startsWith(QLatin1String("python")) || name.startsWith(QLatin1String("perl")) ||
           name.startsWith(QLatin1String("ruby"));
}

// The script or module an interpreter's command line runs: "python3 -m
// serial.tools.miniterm" runs miniterm, "python3 /usr/bin/miniterm.py"
// too; empty for code given on the line itself.
QString ScriptOf(const QList<QByteArray>& arguments)
{
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QByteArray& argument = arguments[i];
        if (argument == "-m")
            return QString::fromLocal8Bit(arguments.value(i + 1)).section(QLatin1Char('.'), -1);
        if (argument == "-c" || argument == "-e" || argument == "-")
            return {};
        // Options that take the next word as their value.
        if (argument == "-W" || argument == "-X" || argument == "-I" || argument == "-r") {
            ++i;
            continue;
        }
        if (argument.startsWith('-'))
            continue;
        QString script = QFileInfo(QString::fromLocal8Bit(argument)).fileName();
        for (const char* suffix : {".py", ".pl", ".rb"})
            if (script.endsWith(QLatin1String(suffix)))
                script.chop(int(std::strlen(suffix)));
        return script;
    }
    return {};
}

bool Alive(qint64 pid)
{
    // The id is within pid_max, so it is a process id as the system counts
    // them (never 0 or -1, which name process groups).
    return pid > 0 && pid <= kPidLimit && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM);
}

// The name the system knows a process by; an interpreter's by the script
// or module it runs.
QString ProcessName(qint64 pid)
{
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    if (!comm.open(QIODevice::ReadOnly))
        return {};
    const QString name = QString::fromLocal8Bit(comm.read(64).trimmed());
    if (Interpreter(name)) {
        QFile line(QStringLiteral("/proc/%1/cmdline").arg(pid));
        const QString script = line.open(QIODevice::ReadOnly) ? ScriptOf(line.read(4096).split('\0')) : QString();
        if (!ShownName(script).isEmpty())
            return ShownName(script);
    }
    return ShownName(name);
}

// What stands where a lock file goes, as read without ever waiting: only
// a regular file is opened (never through a link, never a pipe or a
// terminal, whose open or read may wait for ever), and read at most 512
// bytes.
struct LockRead {
    bool there = false;
    bool readable = false;
    bool file = true; // false: a pipe, a link, a device... standing there
    QByteArray bytes;
    struct stat node {}; // the file read
    // Made a moment ago and still empty: its program writes it next.
    bool Making() const
    {
        return readable && bytes.isEmpty() && std::abs(::time(nullptr) - node.st_mtime) < kMakingSeconds;
    }
    // The same file, as it was, stands at `path`.
    bool Stands(const QString& path) const
    {
        struct stat now {};
        return ::lstat(QFile::encodeName(path).constData(), &now) == 0 && now.st_ino == node.st_ino &&
               now.st_dev == node.st_dev && now.st_size == node.st_size && now.st_mtim.tv_sec == node.st_mtim.tv_sec &&
               now.st_mtim.tv_nsec == node.st_mtim.tv_nsec;
    }
    // How long a lock file may stand empty while its program writes it.
    static constexpr time_t kMakingSeconds = 10;
};

LockRead ReadLock(const QString& path)
{
    LockRead read;
    const QByteArray name = QFile::encodeName(path);
    struct stat standing {};
    if (::lstat(name.constData(), &standing) != 0)
        return read;
    read.there = true;
    read.file = S_ISREG(standing.st_mode);
    if (!read.file)
        return read;
    const Descriptor file(::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
    if (file.fd() < 0) {
        // Replaced by a link since: not a lock file.
        read.file = errno != ELOOP;
        return read;
    }
    if (::fstat(file.fd(), &read.node) != 0 || !S_ISREG(read.node.st_mode)) {
        read.file = false;
        return read;
    }
    std::array<char, 512> chunk {};
    for (ssize_t n; read.bytes.size() < qsizetype(chunk.size()) &&
                    (n = ::read(file.fd(), chunk.data(), chunk.size() - size_t(read.bytes.size()))) != 0;) {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return read;
        read.bytes.append(chunk.data(), n);
    }
    read.readable = true;
    return read;
}

// The device number of a character device at `path`, 0 for anything else.
dev_t DeviceNumber(const QString& path)
{
    struct stat node {};
    return ::stat(QFile::encodeName(path).constData(), &node) == 0 && S_ISCHR(node.st_mode) ? node.st_rdev : 0;
}

// Whether the lock file called `name` (LCK..NAME) names the device numbered
// `device`: /dev/NAME, its underscores read as slashes as the serial
// programs write them (LCK..pts_3) or as they stand (LCK..ttyUSB0), and
// cu's name for a pseudo-terminal, its number alone (LCK..3 for
// /dev/pts/3). The names under /dev that lead into a process's own
// descriptors (/dev/fd, /dev/stdin) name whatever the reader has open.
bool NamesDevice(const QString& name, dev_t device)
{
    if (device == 0 || !name.startsWith(QLatin1String("LCK..")))
        return false;
    const QString rest = name.mid(5);
    const QString first = rest.section(QLatin1Char('_'), 0, 0);
    if (rest.isEmpty() || rest.contains(QLatin1String("..")) || first == QLatin1String("fd") ||
        first == QLatin1String("stdin") || first == QLatin1String("stdout") || first == QLatin1String("stderr"))
        return false;
    QString slashed = rest;
    slashed.replace(QLatin1Char('_'), QLatin1Char('/'));
    QStringList paths = {QStringLiteral("/dev/") + rest, QStringLiteral("/dev/") + slashed};
    bool number = false;
    rest.toUInt(&number);
    if (number)
        paths << QStringLiteral("/dev/pts/") + rest;
    return std::any_of(paths.begin(), paths.end(), [device](const QString& path) { return DeviceNumber(path) == device; });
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

// Whether process `pid` has the device open, as its descriptors say (all
// of them to root, a user's own to a user).
bool HasOpen(qint64 pid, const QString& device)
{
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    const QFileInfoList open = fds.entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    return std::any_of(open.begin(), open.end(), [&device](const QFileInfo& fd) { return fd.symLinkTarget() == device; });
}

// Whether process `pid` names the device at `real` on its command line: an
// argument, or an option's value ("-D/dev/x", "--port=/dev/x"), that leads
// to it from where the process runs. A serial program writes its lock
// before it opens the device, and its line already says which.
bool NamesOnItsLine(qint64 pid, const QString& real)
{
    QFile line(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (real.isEmpty() || !line.open(QIODevice::ReadOnly))
        return false;
    const QDir cwd(QStringLiteral("/proc/%1/cwd").arg(pid));
    const QList<QByteArray> arguments = line.read(4096).split('\0');
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString argument = QFile::decodeName(arguments[i]);
        QStringList paths = {argument, argument.section(QLatin1Char('='), 1)};
        if (argument.startsWith(QLatin1Char('-')) && !argument.startsWith(QLatin1String("--")))
            paths << argument.mid(2);
        for (const QString& path : paths)
            if (!path.isEmpty() && QFileInfo(cwd.filePath(path)).canonicalFilePath() == real)
                return true;
    }
    return false;
}

// A process other than this one with the device open, as its descriptors
// say (all of them to root, a user's own to a user).
void DeviceOpener(const QString& device, PortFault& fault)
{
    const QStringList processes = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& process : processes) {
        bool ok = false;
        const qint64 pid = process.toLongLong(&ok);
        if (!ok || pid == ::getpid() || !HasOpen(pid, device))
            continue;
        fault.holderPid = pid;
        fault.holder = ProcessName(pid);
        return;
    }
}

// A device held in its exclusive mode: by the process that has it open,
// where this user can see it; a pseudo-terminal keeps the mode after its
// holder has ended (while its other end is open), and this user cannot
// tell that from a holder of another user's.
void ExclusiveHolder(const QString& device, PortFault& fault)
{
    fault.kind = PortFaultKind::Busy;
    DeviceOpener(device, fault);
    if (!fault.holderPid && device.startsWith(QLatin1String("/dev/pts/")))
        fault.kind = PortFaultKind::Exclusive;
}

// A new file at `path` holding `bytes` whole, made only where nothing
// stands; 0, or the system's error.
int MakeFile(const QByteArray& path, const QByteArray& bytes)
{
    const Descriptor file(::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (file.fd() < 0)
        return errno;
    if (::write(file.fd(), bytes.constData(), size_t(bytes.size())) == bytes.size())
        return 0;
    ::unlink(path.constData());
    return EIO;
}

// The program's own lock file, in the serial programs' form (its id in
// ten columns and a new line), made whole beside the lock and linked into
// place at once: it is there whole or not at all, and only if no other
// stands. EEXIST when another does.
int TakeLock(const QString& path)
{
    const QByteArray lock = QFile::encodeName(path);
    const QByteArray id = QByteArray::number(qint64(::getpid())).rightJustified(10, ' ') + '\n';
    const QByteArray made = QFile::encodeName(QFileInfo(path).absolutePath()) + "/LTMP." + QByteArray::number(::getpid());
    ::unlink(made.constData());
    if (MakeFile(made, id) == 0) {
        const int linked = ::link(made.constData(), lock.constData()) == 0 ? 0 : errno;
        ::unlink(made.constData());
        if (linked == 0 || linked == EEXIST)
            return linked;
    }
    // A file system without links: the lock made in place, exclusively.
    return MakeFile(lock, id);
}

// The lock files this process holds, by their real paths: a lock naming
// this process's id that is not among them was left by an earlier process
// that had the same id.
QStringList& HeldHere()
{
    // Never destroyed: a port closed by the last words at the program's
    // exit still finds it.
    static QStringList* const held = new QStringList;
    return *held;
}

bool HeldHere(const QString& path)
{
    const QString real = QFileInfo(path).canonicalFilePath();
    return !real.isEmpty() && HeldHere().contains(real);
}

// Removes the program's own lock file, and only while it names this
// process.
void RemoveOwnLock(const QString& path)
{
    HeldHere().removeAll(QFileInfo(path).canonicalFilePath());
    const LockRead read = ReadLock(path);
    if (read.readable && LockFilePid(read.bytes) == ::getpid())
        ::unlink(QFile::encodeName(path).constData());
}

// How the program holds a port it opens, for as long as the port is open:
// its lock file under every name of the device, and its own descriptor of
// the device with the device's flock. Each lock is made whole and only
// where none stands; all are removed, and the descriptor closed, when the
// port closes (by the program, by a failure, or with the port).
class PortHold : public QObject {
public:
    PortHold() { setObjectName(QStringLiteral("devlink-port-hold")); }
    ~PortHold() override { Release(); }
    PortHold(const PortHold&) = delete;
    PortHold& operator=(const PortHold&) = delete;

    // Every lock of `paths` taken, or none: 0, or the system's error
    // (EEXIST: another lock stands under one of them).
    int Take(const QStringList& paths)
    {
        for (const QString& path : paths) {
            if (const int taken = TakeLock(path); taken != 0) {
                Release();
                return taken;
            }
            HeldHere() << QFileInfo(path).canonicalFilePath();
            m_locks << path;
        }
        return 0;
    }
    // Kept with the locks from now on: the descriptor `fd` and its flock.
    void Keep(int fd) { m_fd = fd; }
    void HoldWith(QSerialPort& port)
    {
        setParent(&port);
        connect(&port, &QIODevice::aboutToClose, this, [this] { Release(); });
    }
    void Release()
    {
        for (const QString& path : std::exchange(m_locks, {}))
            RemoveOwnLock(path);
        if (m_fd >= 0)
            ::close(std::exchange(m_fd, -1));
    }

private:
    QStringList m_locks;
    int m_fd = -1;
};

// What earlier runs of this program that were killed left in the lock
// folder, each named by the process that has ended: the serial port's own
// lock, under the name of the descriptor the port was read through
// (LCK.._proc_PID_fd_N), and the file a lock is made in before it is
// linked into place (LTMP.PID, empty if the run ended before it wrote its
// id). A file whose process lives is left alone.
void RemoveEndedRunsFiles(const QString& folder)
{
    const QStringList names = QDir(folder).entryList({QStringLiteral("LCK.._proc_*_fd_*"), QStringLiteral("LTMP.*")},
                                                     QDir::Files | QDir::System | QDir::Hidden);
    for (const QString& name : names) {
        const bool making = name.startsWith(QLatin1String("LTMP."));
        bool number = false;
        const qint64 pid = (making ? name.mid(5) : name.section(QLatin1Char('_'), 2, 2)).toLongLong(&number);
        const QString path = folder + QLatin1Char('/') + name;
        const LockRead read = ReadLock(path);
        if (number && read.readable && (LockFilePid(read.bytes) == pid || (making && read.bytes.isEmpty())) &&
            !Alive(pid) && read.Stands(path))
            ::unlink(QFile::encodeName(path).constData());
    }
}

// The port's error for a system error of the program's own open.
QSerialPort::SerialPortError PortError(int code)
{
    switch (code) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
        return QSerialPort::DeviceNotFoundError;
    case EACCES:
    case EPERM:
    case EBUSY:
        return QSerialPort::PermissionError;
    default:
        return QSerialPort::OpenError;
    }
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
    const qint64 most = std::min(pidMax, kPidLimit);
    // The first line: blanks, then digits (no sign, and few enough that the
    // number is exact), then the line's end, a blank or a NUL and whatever
    // a program writes after its id.
    qsizetype at = 0;
    while (at < bytes.size() && (bytes[at] == ' ' || bytes[at] == '\t'))
        ++at;
    const qsizetype digits = at;
    while (at < bytes.size() && bytes[at] >= '0' && bytes[at] <= '9')
        ++at;
    const bool ends = at == bytes.size() || bytes[at] == '\n' || bytes[at] == '\0' || bytes[at] == ' ' ||
                      bytes[at] == '\t' || bytes[at] == '\r';
    if (at > digits && at - digits <= 18 && ends) {
        const qint64 pid = bytes.sliced(digits, at - digits).toLongLong();
        return pid > 0 && pid <= most ? pid : 0;
    }
    // The old binary form: the id as the four bytes of an int, alone.
    if (bytes.size() == 4) {
        qint32 pid = 0;
        std::memcpy(&pid, bytes.data(), sizeof pid);
        return pid > 0 && pid <= most ? pid : 0;
    }
    return 0;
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
    QString name = device.startsWith(QLatin1String("/dev/")) ? device.mid(5) : device.section(QLatin1Char('/'), -1);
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
    const qint64 pidMax = PidMax();
    QStringList named;
    for (const QString& name : DeviceNames(location, places.linkFolders))
        named << LockFileName(name);
    const dev_t device = DeviceNumber(location);
    const QString real = QFileInfo(location).canonicalFilePath();
    for (const QString& folder : DistinctFolders(places.lockFolders)) {
        // The names the device goes by, then every other lock in the folder
        // whose name leads to the same device.
        QStringList locks = named;
        const QStringList standing =
            QDir(folder).entryList({QStringLiteral("LCK..*")}, QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
        for (const QString& name : standing) {
            if (locks.contains(name))
                continue;
            if (NamesDevice(name, device)) {
                locks << name;
                continue;
            }
            // A lock under a name outside /dev (minicom names a link in
            // the user's folder by its last part): its live program's
            // descriptors, or its command line before it has opened the
            // device, say whether the device is the one it locked.
            const LockRead other = ReadLock(folder + QLatin1Char('/') + name);
            const qint64 pid = other.readable ? LockFilePid(other.bytes, pidMax) : 0;
            if (!real.isEmpty() && pid != ::getpid() && Alive(pid) &&
                (HasOpen(pid, real) || NamesOnItsLine(pid, real))) {
                fault.kind = PortFaultKind::Busy;
                fault.holderPid = pid;
                fault.holder = ProcessName(pid);
                return fault;
            }
        }
        for (const QString& name : locks) {
            const QString path = folder + QLatin1Char('/') + name;
            const LockRead read = ReadLock(path);
            if (!read.there)
                continue;
            if (!read.file) {
                // A pipe, a link or a device where a lock file goes: never
                // opened, and the port left alone until it is removed.
                fault.kind = PortFaultKind::NotALock;
                fault.lockFile = path;
                return fault;
            }
            if (!read.readable) {
                // Somebody's lock that this user may not read: held, by
                // whom is not said.
                fault.kind = PortFaultKind::Busy;
                return fault;
            }
            const qint64 pid = LockFilePid(read.bytes, pidMax);
            const bool ours = pid == ::getpid();
            if (ours && HeldHere(path))
                continue;
            // A serial program creates its lock, then writes its id into
            // it: held meanwhile.
            if (read.Making()) {
                fault.kind = PortFaultKind::Busy;
                return fault;
            }
            if (!ours && Alive(pid)) {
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
            // Stale: removed, unless another file stands there since, or
            // this one changed (its program has just written it).
            if (!read.Stands(path)) {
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
    // The hold of an earlier open of this port goes with it.
    qDeleteAll(port.findChildren<QObject*>(QStringLiteral("devlink-port-hold"), Qt::FindDirectChildrenOnly));
    const QString real = QFileInfo(location).canonicalFilePath();
    const QString device = real.isEmpty() ? location : real;
    port.setPortName(device);
    // The program's own lock under every name of the device it knows: a
    // serial program looks under the name it is started on. They are taken
    // before anything else: the look before them removes a stale lock, and
    // a lock that stands when they are taken is looked at again (its
    // program has just made it).
    QStringList locks;
    for (const QString& name : DeviceNames(location, places.linkFolders))
        if (const QString lock = SerialLockFile(name); !lock.isEmpty() && !locks.contains(lock))
            locks << lock;
    PortFault fault;
    fault.location = location;
    if (locks.isEmpty()) {
        fault.kind = PortFaultKind::Other;
        fault.words = QStringLiteral("No lock folder may be written (%1)").arg(SerialLockFolders().constFirst());
        return fault;
    }
    // Whatever is taken goes again when the open fails.
    auto hold = std::make_unique<PortHold>();
    for (int tries = 0;; ++tries) {
        fault = LookForLockHolder(location, places, true);
        if (fault.kind != PortFaultKind::None)
            return fault;
        const int taken = hold->Take(locks);
        if (taken == 0)
            break;
        if (taken != EEXIST || tries == 2) {
            fault.kind = taken == EEXIST ? PortFaultKind::Busy : PortFaultKind::Other;
            fault.words = QStringLiteral("Its lock file %1 cannot be made: %2")
                              .arg(locks.join(QStringLiteral(", ")), qt_error_string(taken));
            return fault;
        }
    }
    for (const QString& lock : locks)
        RemoveEndedRunsFiles(QFileInfo(lock).absolutePath());
    // From here no serial program takes the port under these names. One
    // that locked it under another name in the moment before is seen now.
    fault = LookForLockHolder(location, places, false);
    if (fault.kind != PortFaultKind::None)
        return fault;
    // The device opened by the program and its flock taken, kept for as
    // long as the port is open; the serial port reads the device through
    // that descriptor: its own lock then goes under that name
    // (LCK.._proc_PID_fd_N), which no serial program reads, never under
    // the device's, where it would take a live program's lock of the other
    // form for stale.
    const int own = ::open(QFile::encodeName(device).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (own < 0) {
        const int code = errno;
        // The exclusive mode keeps every user but root out.
        if (code == EBUSY) {
            ExclusiveHolder(device, fault);
            return fault;
        }
        return FindPortFault(location, PortError(code), qt_error_string(code), places.lockFolders);
    }
    hold->Keep(own);
    int exclusive = 0;
    // Root passes the mode: held while another process has the device
    // open; a pseudo-terminal's left by a holder that ended is free.
    if (::ioctl(own, TIOCGEXCL, &exclusive) == 0 && exclusive) {
        DeviceOpener(device, fault);
        if (fault.holderPid) {
            fault.kind = PortFaultKind::Busy;
            return fault;
        }
    }
    if (::flock(own, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        fault.kind = PortFaultKind::Busy;
        FlockHolder(device, fault);
        return fault;
    }
    port.setPortName(QStringLiteral("/proc/%1/fd/%2").arg(::getpid()).arg(own));
    const bool opened = port.open(QIODevice::ReadWrite);
    port.setPortName(device);
    if (!opened) {
        // The exclusive mode set by another in the moment since, or the
        // serial port's own lock refused.
        if (port.errorString() == qt_error_string(EBUSY)) {
            ExclusiveHolder(device, fault);
            return fault;
        }
        return FindPortFault(location, port.error(), port.errorString(), places.lockFolders);
    }
    // Held from here as the serial programs hold a port, and nothing
    // watched: the lock files, the flock and the exclusive mode.
    ::ioctl(int(port.handle()), TIOCEXCL);
    hold.release()->HoldWith(port);
    return fault;
}

} // namespace devlink
