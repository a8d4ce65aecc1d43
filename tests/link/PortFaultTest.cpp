// Why a serial port cannot be opened, and whether it is opened at all, as a
// user meets it on a pseudo-terminal: held by the serial programs Debian
// ships (minicom, picocom) and by every convention they share a port by
// (a lock file in either form, flock, the exclusive mode), a lock file
// left stale, a device the user may not open, a name gone. Each is opened
// by the program's own open, by an ordinary user (a test run as root
// opens from a child process that has become nobody), and the reason read
// then.

#include "FakeHost.h"
#include "link/PortFault.h"
#include "link/PortHolders.h"
#include "platform/Events.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSerialPort>
#include <QSignalSpy>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>

using devlink::PortFaultKind;

// Texts compared by the tests read as texts when they differ.
static void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

constexpr uid_t kNobody = 65534;
constexpr gid_t kDaemonGroup = 1;

bool Root()
{
    return ::geteuid() == 0;
}

// A pseudo-terminal's device node, open to every user, its other end held
// by the test (the amplifier's side).
class Pty {
public:
    Pty()
    {
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY);
        std::array<char, 128> name {};
        if (m_master >= 0 && ::grantpt(m_master) == 0 && ::unlockpt(m_master) == 0 &&
            ::ptsname_r(m_master, name.data(), name.size()) == 0)
            path = QString::fromLocal8Bit(name.data());
        if (!path.isEmpty())
            ::chmod(QFile::encodeName(path).constData(), 0666);
    }
    ~Pty()
    {
        if (m_master >= 0)
            ::close(m_master);
    }
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    QString path;

private:
    int m_master = -1;
};

// The file descriptors of a pipe, closed with it.
struct Pipe {
    Pipe() { ok = ::pipe(fds.data()) == 0; }
    ~Pipe()
    {
        for (const int fd : fds)
            if (fd >= 0)
                ::close(fd);
    }
    void Close(int end)
    {
        if (fds[end] >= 0)
            ::close(fds[end]);
        fds[end] = -1;
    }
    std::array<int, 2> fds {-1, -1};
    bool ok = false;
};

QByteArray ReadAll(int fd)
{
    QByteArray all;
    std::array<char, 512> chunk {};
    for (ssize_t n; (n = ::read(fd, chunk.data(), chunk.size())) != 0;) {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            break;
        all.append(chunk.data(), n);
    }
    return all;
}

QByteArray FileBytes(const QString& path)
{
    if (path.isEmpty())
        return {};
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString CommOf(qint64 pid)
{
    return QString::fromLocal8Bit(FileBytes(QStringLiteral("/proc/%1/comm").arg(pid)).trimmed());
}

bool Alive(qint64 pid)
{
    return pid > 0 && ::kill(pid_t(pid), 0) == 0;
}

// A process id that names no process: a child's, once it has ended.
qint64 EndedPid()
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

// Who opens: an ordinary user (nobody, where the test runs as root, with
// the session nobody logs in with or one that lacks nobody's own group),
// or the test's own account (root, for a root run).
enum class Opener { User, UserWithoutOwnGroup, Itself };

struct Opened {
    bool opened = false;
    devlink::PortFault fault {};
    QString advice {};
    QByteArray ownLock {};    // the lock file the open left, as it read
    bool ownLockGone = false; // and gone once the port was closed
    QString error {};         // why the open could not be tried
};

// Another name of a device, seen only by the processes of a mount
// namespace of the test's own: `device` bound over `alias`.
struct Alias {
    QString device;
    QString alias;
};

// Enters a mount namespace of its own where `alias` names the device. Only
// /dev is made private there: in a chroot the root is no mount point, and
// marking it is refused.
bool EnterAlias(const Alias& alias)
{
    return ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/dev", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           ::mount(QFile::encodeName(alias.device).constData(), QFile::encodeName(alias.alias).constData(), nullptr,
                   MS_BIND, nullptr) == 0;
}

// Opens `path` with the program's own open, from a child process, as
// `opener` (where `alias` is given, in a mount namespace where it names the
// device). An open held in anything the lock folders hold ends the child
// (its alarm) instead of the test.
Opened OpenFromChild(const QString& path, const devlink::PortPlaces& places, Opener opener = Opener::User,
                     const std::optional<Alias>& alias = std::nullopt)
{
    Pipe said;
    if (!said.ok)
        return {.error = QStringLiteral("no pipe")};
    const pid_t child = ::fork();
    if (child < 0)
        return {.error = QStringLiteral("no fork")};
    if (child == 0) {
        said.Close(0);
        ::alarm(120);
        if (alias && !EnterAlias(*alias))
            ::_exit(5);
        if (Root() && opener != Opener::Itself) {
            const gid_t own[] = {kNobody};
            const bool withOwn = opener == Opener::User;
            if (::setgroups(withOwn ? 1 : 0, withOwn ? own : nullptr) != 0 ||
                ::setgid(withOwn ? kNobody : kDaemonGroup) != 0 || ::setuid(kNobody) != 0)
                ::_exit(3);
        }
        QByteArray bytes;
        {
            QDataStream out(&bytes, QIODevice::WriteOnly);
            QSerialPort port;
            const devlink::PortFault fault = devlink::OpenShared(port, path, places);
            const bool opened = port.isOpen();
            const QString ownLock = opened ? devlink::SerialLockFile(QFileInfo(path).canonicalFilePath()) : QString();
            const QByteArray ownBytes = FileBytes(ownLock);
            port.close();
            out << opened << int(fault.kind) << fault.holderPid << fault.holder << fault.group << ownBytes
                << (opened && !QFileInfo::exists(ownLock)) << devlink::PortFaultAdvice(fault);
        }
        const ssize_t written = ::write(said.fds[1], bytes.constData(), size_t(bytes.size()));
        ::_exit(written == bytes.size() ? 0 : 4);
    }
    said.Close(1);
    const QByteArray bytes = ReadAll(said.fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {.error = QStringLiteral("the opening process failed (status %1)").arg(status)};
    Opened result;
    QDataStream in(bytes);
    int kind = 0;
    in >> result.opened >> kind >> result.fault.holderPid >> result.fault.holder >> result.fault.group >>
        result.ownLock >> result.ownLockGone >> result.advice;
    result.fault.kind = PortFaultKind(kind);
    if (in.status() != QDataStream::Ok)
        return {.error = QStringLiteral("the opening process said too little")};
    return result;
}

// The pid of the process named `name` that descends from `parent`. Not
// only a child: `script` runs the command line through the user's shell,
// and a shell that does not replace itself with the program (dash, the
// shell `script` falls back to where SHELL is unset) stands between.
qint64 DescendantNamed(qint64 parent, const QString& name)
{
    std::map<qint64, qint64> parentOf;
    QList<qint64> named;
    const QStringList all = QDir(QStringLiteral("/proc")).entryList({QStringLiteral("[0-9]*")}, QDir::Dirs);
    for (const QString& entry : all) {
        const QByteArray stat = FileBytes(QStringLiteral("/proc/") + entry + QStringLiteral("/stat"));
        // "pid (comm) state ppid ...": the name may hold spaces and brackets.
        const qsizetype close = stat.lastIndexOf(')');
        const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
        if (close <= 0 || fields.size() < 2)
            continue;
        const qint64 pid = entry.toLongLong();
        parentOf[pid] = fields[1].toLongLong();
        if (CommOf(pid) == name)
            named.append(pid);
    }
    for (const qint64 candidate : named) {
        // The walk up ends at a process whose parent is unknown or at
        // init; the step count guards against a cycle of reused pids.
        qint64 up = candidate;
        for (int step = 0; step < 64 && up > 1; ++step) {
            const auto found = parentOf.find(up);
            if (found == parentOf.end())
                break;
            up = found->second;
            if (up == parent)
                return candidate;
        }
    }
    return 0;
}

// A terminal program as a user runs it, on a terminal of the test's own
// (`script`), its keyboard a pipe the test holds. Ended by the test.
class TerminalProgram {
public:
    TerminalProgram(const QString& name, const QString& commandLine)
        : m_name(name)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TERM"), QStringLiteral("xterm"));
        m_script.setProcessEnvironment(env);
        m_script.setProgram(QStringLiteral("script"));
        // Its exit status comes back as the script's own.
        m_script.setArguments({QStringLiteral("-eqfc"), commandLine, QStringLiteral("/dev/null")});
        m_script.start();
        // A program that refuses the port ends at once.
        if (m_script.waitForStarted(30000))
            static_cast<void>(QTest::qWaitFor(
                [&] {
                    return (pid = DescendantNamed(m_script.processId(), m_name)) != 0 ||
                           m_script.state() == QProcess::NotRunning;
                },
                30000));
    }
    ~TerminalProgram()
    {
        // Asked to end as a session's end asks it; killed only if it will
        // not.
        if (Alive(pid))
            ::kill(pid_t(pid), SIGTERM);
        if (!m_script.waitForFinished(30000)) {
            if (Alive(pid))
                ::kill(pid_t(pid), SIGKILL);
            m_script.kill();
            m_script.waitForFinished(30000);
        }
    }
    TerminalProgram(const TerminalProgram&) = delete;
    TerminalProgram& operator=(const TerminalProgram&) = delete;

    // Whether it ended by itself within `ms`, and how.
    bool Ended(int ms) { return m_script.state() == QProcess::NotRunning || m_script.waitForFinished(ms); }
    int ExitCode() const { return m_script.exitCode(); }

    qint64 pid = 0;

private:
    QString m_name;
    QProcess m_script;
};

// The FLOCK line /proc/locks has for the device, if any.
bool Flocked(const QString& device)
{
    struct stat node {};
    if (::stat(QFile::encodeName(device).constData(), &node) != 0)
        return false;
    const QByteArray id = QByteArray::number(::major(node.st_dev), 16).rightJustified(2, '0') + ':' +
                          QByteArray::number(::minor(node.st_dev), 16).rightJustified(2, '0') + ':' +
                          QByteArray::number(quint64(node.st_ino));
    for (const QByteArray& line : FileBytes(QStringLiteral("/proc/locks")).split('\n'))
        if (line.contains(" FLOCK ") && line.contains(" " + id + " "))
            return true;
    return false;
}

enum class Holding {
    Minicom,            // Debian's minicom: a lock file in ten columns
    Picocom,            // Debian's picocom: flock alone
    AnotherCopy,        // a second copy of this program
    TenColumnLock,      // a process and its lock file in ten columns
    ToolkitLock,        // a process and its lock file in the serial port's form
    FlockOnly,          // an flock on the device, nothing else
    ExclusiveOnly,      // the exclusive mode, nothing else
    ExclusiveOnlyToRoot,// the same, opened by root (whom the mode lets in)
    ExclusiveModeLeft,  // the mode, left on a pseudo-terminal by a holder that ended
    StaleOwn,           // the user's own lock file, naming an ended process
    StaleRootsInSticky, // root's, in a sticky folder the user may not remove it from
    Garbage,            // the user's own lock file, naming nothing
    PidBeyondMax,       // the user's own lock file, naming an id beyond pid_max
    HeldThroughLink,    // locked under a link's name, opened by the device's
    OpenedThroughLink,  // locked under the device's name, opened by a link
    MinicomOnAlias,     // minicom on another name of the device under /dev
    MinicomOnLink,      // minicom on a link in the user's folder (LCK..ttyVLAPID)
    CuOnPseudoTerminal, // cu's lock for /dev/pts/N: LCK..N
    PipeAsLock,         // a named pipe where the lock file goes
    TerminalAsLock,     // a link to another terminal where the lock file goes
    LiveIdThenText,     // a live id, then more text on its line
    LiveIdThenNul,      // a live id in ten columns, then a NUL
    LiveBinaryId,       // a live id in the old binary form (four bytes)
    OwnMiniterm,        // the user's own miniterm, in exclusive mode alone
    LockedBeforeOpen,   // a lock under a link's name outside /dev, its
                        // owner not yet at the device its line names
    ExclusiveModeLeftToUser, // the mode left by an ended holder, met by a user
};

struct HolderRow {
    const char* name;
    Holding holding;
    bool opens;
    // The words, %1 the holder's process id, %2 its name, %3 the lock
    // file; none where the port opens.
    const char* words;
};

void PrintTo(const HolderRow& row, std::ostream* out)
{
    *out << row.name;
}

constexpr const char* kNamed = "Another program holds it: %2 (process %1). Close it: the port is then opened by itself.";
constexpr const char* kUnnamed = "Another program holds it. Close it: the port is then opened by itself.";
constexpr const char* kNoLockFile = "Held by %3, which is no lock file: once it is removed, the port is opened by "
                                    "itself.";
constexpr const char* kExclusive = "Held in exclusive mode, by a program this user cannot see or left so by one that "
                                   "has ended: close it, or restart the program that made the pseudo-terminal.";

class PortHolders : public testing::TestWithParam<HolderRow> {};

// A process that only sleeps, standing for a program that holds the port.
struct Sleeper {
    Sleeper()
    {
        process.start(QStringLiteral("sleep"), {QStringLiteral("600")});
        process.waitForStarted(30000);
    }
    ~Sleeper()
    {
        process.kill();
        process.waitForFinished(30000);
    }
    QProcess process;
};

// Another copy of this program with the port open, as it opens it; in
// the mount namespace of process `inNamespaceOf`, where one is given.
class AnotherCopy {
public:
    explicit AnotherCopy(const QString& path, qint64 inNamespaceOf = 0)
    {
        if (!m_ready.ok || !m_release.ok)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            m_ready.Close(0);
            m_release.Close(1);
            if (inNamespaceOf) {
                // Entering a mount namespace moves the root to the
                // namespace's own; in a chroot (a CI tree) the root is
                // then taken back to the namespace's process's, as
                // nsenter -r does.
                const QByteArray proc = QStringLiteral("/proc/%1/").arg(inNamespaceOf).toLatin1();
                const int root = ::open((proc + "root").constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
                const int space = ::open((proc + "ns/mnt").constData(), O_RDONLY | O_CLOEXEC);
                if (root < 0 || space < 0 || ::setns(space, CLONE_NEWNS) != 0 || ::fchdir(root) != 0 ||
                    ::chroot(".") != 0)
                    ::_exit(5);
            }
            QSerialPort port;
            const char opened = devlink::OpenShared(port, path).kind == PortFaultKind::None ? '1' : '0';
            if (::write(m_ready.fds[1], &opened, 1) != 1)
                ::_exit(4);
            char ignored = 0;
            while (::read(m_release.fds[0], &ignored, 1) < 0 && errno == EINTR) {
            }
            port.close();
            ::_exit(0);
        }
        m_ready.Close(1);
        m_release.Close(0);
        char opened = 0;
        holds = m_pid > 0 && ::read(m_ready.fds[0], &opened, 1) == 1 && opened == '1';
    }
    ~AnotherCopy() { Release(); }
    // The port closed, and the copy ended.
    void Release()
    {
        m_release.Close(1);
        if (m_pid > 0 && !m_ended)
            ::waitpid(m_pid, nullptr, 0);
        m_ended = true;
    }
    AnotherCopy(const AnotherCopy&) = delete;
    AnotherCopy& operator=(const AnotherCopy&) = delete;

    pid_t Pid() const { return m_pid; }
    bool holds = false;

private:
    Pipe m_ready;
    Pipe m_release;
    pid_t m_pid = -1;
    bool m_ended = false;
};

bool WriteFile(const QString& path, const QByteArray& bytes, std::optional<uid_t> owner = std::nullopt)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return false;
    file.close();
    return !owner || ::chown(QFile::encodeName(path).constData(), *owner, gid_t(-1)) == 0;
}

QByteArray TenColumns(qint64 pid)
{
    return QByteArray::number(pid).rightJustified(10, ' ') + '\n';
}

} // namespace

TEST_P(PortHolders, OpenOnlyAFreePortAndSayWhoHoldsIt)
{
    const HolderRow& row = GetParam();
    const bool needsRoot = row.holding == Holding::StaleRootsInSticky || row.holding == Holding::ExclusiveOnlyToRoot ||
                           row.holding == Holding::ExclusiveModeLeft || row.holding == Holding::MinicomOnAlias;
    if (needsRoot && !Root())
        GTEST_SKIP() << "only root makes a file of root's or opens past the exclusive mode";
    Pty pty;
    ASSERT_FALSE(pty.path.isEmpty()) << "no pseudo-terminal";
    const QByteArray node = QFile::encodeName(pty.path);

    // A lock folder of the test's own, sticky and open to all as /var/lock
    // is, looked in first; the serial programs' own folders after it.
    QTemporaryDir locks;
    ASSERT_TRUE(locks.isValid());
    ASSERT_EQ(::chmod(QFile::encodeName(locks.path()).constData(), 01777), 0);
    QTemporaryDir links;
    ASSERT_TRUE(links.isValid());
    ASSERT_EQ(::chmod(QFile::encodeName(links.path()).constData(), 0755), 0);
    const QString link = links.filePath(QStringLiteral("ttyVLA%1").arg(QCoreApplication::applicationPid()));
    ASSERT_TRUE(QFile::link(pty.path, link));
    devlink::PortPlaces places;
    places.lockFolders.prepend(locks.path());
    places.linkFolders = {links.path()};
    const auto lockIn = [&](const QString& device) {
        return locks.path() + QLatin1Char('/') + devlink::LockFileName(device);
    };
    // The user's own files are nobody's where the test runs as root.
    const std::optional<uid_t> user = Root() ? std::optional<uid_t>(kNobody) : std::nullopt;

    QString path = pty.path;
    const char* words = row.words;
    Opener opener = Opener::User;
    qint64 holderPid = 0;
    QString holderName;
    QString heldLock; // the holder's lock file, which must stay as it is
    QString standing; // what stands where a lock file goes, never read
    std::optional<Alias> alias;
    std::optional<Pty> other;
    std::optional<QProcess> miniterm;
    QTemporaryDir modules;
    std::optional<TerminalProgram> terminal;
    std::optional<Sleeper> sleeper;
    std::optional<AnotherCopy> copy;
    int held = -1;
    switch (row.holding) {
    case Holding::Minicom:
    case Holding::MinicomOnLink:
    case Holding::Picocom: {
        const bool minicom = row.holding != Holding::Picocom;
        const QString program = minicom ? QStringLiteral("minicom") : QStringLiteral("picocom");
        const QString on = row.holding == Holding::MinicomOnLink ? link : pty.path;
        terminal.emplace(program, minicom ? QStringLiteral("minicom -D ") + on
                                          : QStringLiteral("picocom -q --noreset ") + on);
        // Opened by the account that runs the terminal program, as one
        // user runs both.
        opener = Opener::Itself;
        ASSERT_NE(terminal->pid, 0) << program.toStdString() << " did not start";
        holderPid = terminal->pid;
        holderName = program;
        if (minicom) {
            // A name outside /dev goes by its last part.
            heldLock = devlink::SerialLockFile(row.holding == Holding::MinicomOnLink ? QFileInfo(on).fileName() : on);
            ASSERT_TRUE(QTest::qWaitFor([&] { return devlink::LockFilePid(FileBytes(heldLock)) == holderPid; }, 30000))
                << heldLock.toStdString();
            // It opens the device right after.
            ASSERT_TRUE(QTest::qWaitFor(
                [&] {
                    const QFileInfoList fds = QDir(QStringLiteral("/proc/%1/fd").arg(holderPid))
                                                  .entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
                    return std::any_of(fds.begin(), fds.end(),
                                       [&](const QFileInfo& fd) { return fd.symLinkTarget() == pty.path; });
                },
                30000));
        } else {
            ASSERT_TRUE(QTest::qWaitFor([&] { return Flocked(pty.path); }, 30000));
        }
        break;
    }
    case Holding::AnotherCopy:
        copy.emplace(pty.path);
        ASSERT_TRUE(copy->holds) << "the other copy could not open the port";
        holderPid = copy->Pid();
        holderName = CommOf(::getpid());
        heldLock = devlink::SerialLockFile(pty.path);
        break;
    case Holding::TenColumnLock:
    case Holding::ToolkitLock:
    case Holding::HeldThroughLink:
    case Holding::OpenedThroughLink:
        sleeper.emplace();
        holderPid = sleeper->process.processId();
        holderName = QStringLiteral("sleep");
        heldLock = lockIn(row.holding == Holding::HeldThroughLink ? link : pty.path);
        ASSERT_TRUE(WriteFile(heldLock, row.holding == Holding::ToolkitLock
                                            ? QByteArray::number(holderPid) + "\nsleep\n" +
                                                  QSysInfo::machineHostName().toUtf8() + '\n'
                                            : TenColumns(holderPid)));
        if (row.holding == Holding::OpenedThroughLink)
            path = link;
        break;
    case Holding::FlockOnly:
        held = ::open(node.constData(), O_RDWR | O_NOCTTY);
        ASSERT_GE(held, 0);
        ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
        holderPid = ::getpid();
        holderName = CommOf(holderPid);
        break;
    case Holding::ExclusiveOnly:
    case Holding::ExclusiveOnlyToRoot:
        held = ::open(node.constData(), O_RDWR | O_NOCTTY);
        ASSERT_GE(held, 0);
        ASSERT_EQ(::ioctl(held, TIOCEXCL), 0);
        // Run by an ordinary user, the holder is the user's own, and named.
        if (row.holding == Holding::ExclusiveOnlyToRoot || !Root()) {
            words = kNamed;
            // Root sees who has the device open.
            opener = Opener::Itself;
            holderPid = ::getpid();
            holderName = CommOf(holderPid);
        }
        break;
    case Holding::ExclusiveModeLeft: {
        // Set by a program that ended without clearing it (killed).
        const int ended = ::open(node.constData(), O_RDWR | O_NOCTTY);
        ASSERT_GE(ended, 0);
        ASSERT_EQ(::ioctl(ended, TIOCEXCL), 0);
        ::close(ended);
        opener = Opener::Itself;
        break;
    }
    case Holding::StaleOwn:
        ASSERT_TRUE(WriteFile(lockIn(pty.path), TenColumns(EndedPid()), user));
        break;
    case Holding::MinicomOnAlias: {
        // A node of /dev that the namespace's bind makes the terminal's
        // other name, as udev makes an adapter's.
        alias = Alias {pty.path, QStringLiteral("/dev/ttyS0")};
        if (!QFileInfo::exists(alias->alias))
            GTEST_SKIP() << "no /dev/ttyS0 to bind the terminal over";
        const QString program = QStringLiteral("minicom");
        // Only /dev is made private in the namespace: in a chroot the root
        // is no mount point, and unshare's own "--propagation private"
        // (which marks the root) is refused there.
        terminal.emplace(program, QStringLiteral("unshare -m --propagation unchanged sh -c 'mount --make-rprivate /dev && "
                                                 "mount --bind %1 %2 && exec minicom -D %2'")
                                      .arg(pty.path, alias->alias));
        opener = Opener::Itself;
        ASSERT_NE(terminal->pid, 0) << "minicom did not start";
        holderPid = terminal->pid;
        holderName = program;
        heldLock = devlink::SerialLockFile(alias->alias);
        ASSERT_TRUE(QTest::qWaitFor([&] { return devlink::LockFilePid(FileBytes(heldLock)) == holderPid; }, 30000))
            << heldLock.toStdString();
        break;
    }
    case Holding::CuOnPseudoTerminal:
    case Holding::LiveIdThenText:
    case Holding::LiveIdThenNul:
    case Holding::LiveBinaryId: {
        sleeper.emplace();
        holderPid = sleeper->process.processId();
        holderName = QStringLiteral("sleep");
        QByteArray bytes = TenColumns(holderPid);
        if (row.holding == Holding::LiveIdThenText)
            bytes = QByteArray::number(holderPid) + " sleep nobody\n";
        if (row.holding == Holding::LiveIdThenNul)
            bytes = QByteArray::number(holderPid).rightJustified(10, ' ') + QByteArray(1, '\0');
        if (row.holding == Holding::LiveBinaryId) {
            const auto id = qint32(holderPid);
            bytes = QByteArray(reinterpret_cast<const char*>(&id), sizeof id);
        }
        heldLock = row.holding == Holding::CuOnPseudoTerminal
                       ? locks.path() + QStringLiteral("/LCK..") + pty.path.section(QLatin1Char('/'), -1)
                       : lockIn(pty.path);
        // The user's own: a lock taken for stale would be removed.
        ASSERT_TRUE(WriteFile(heldLock, bytes, user));
        break;
    }
    case Holding::PipeAsLock:
        standing = lockIn(pty.path);
        ASSERT_EQ(::mkfifo(QFile::encodeName(standing).constData(), 0666), 0);
        break;
    case Holding::TerminalAsLock:
        // A terminal nobody writes to: a read of it waits for ever.
        other.emplace();
        ASSERT_FALSE(other->path.isEmpty());
        standing = lockIn(pty.path);
        ASSERT_TRUE(QFile::link(other->path, standing));
        break;
    case Holding::OwnMiniterm: {
        // Run as the user runs it ("python3 -m serial.tools.miniterm"),
        // holding the port by the exclusive mode alone; its module stands
        // in a folder of the test's own.
        ASSERT_TRUE(modules.isValid());
        ASSERT_EQ(::chmod(QFile::encodeName(modules.path()).constData(), 0755), 0);
        ASSERT_TRUE(QDir(modules.path()).mkpath(QStringLiteral("serial/tools")));
        ASSERT_TRUE(WriteFile(modules.filePath(QStringLiteral("serial/__init__.py")), ""));
        ASSERT_TRUE(WriteFile(modules.filePath(QStringLiteral("serial/tools/__init__.py")), ""));
        ASSERT_TRUE(WriteFile(modules.filePath(QStringLiteral("serial/tools/miniterm.py")),
                              "import fcntl, os, sys, termios, time\n"
                              "fd = os.open(sys.argv[1], os.O_RDWR | os.O_NOCTTY)\n"
                              "fcntl.ioctl(fd, termios.TIOCEXCL)\n"
                              "print('ready', flush=True)\n"
                              "time.sleep(600)\n"));
        for (const char* file : {"serial", "serial/tools", "serial/__init__.py", "serial/tools/__init__.py",
                                 "serial/tools/miniterm.py"})
            ::chmod(QFile::encodeName(modules.filePath(QLatin1String(file))).constData(),
                    QFileInfo(modules.filePath(QLatin1String(file))).isDir() ? 0755 : 0644);
        miniterm.emplace();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PYTHONPATH"), modules.path());
        miniterm->setProcessEnvironment(env);
        QStringList command = {QStringLiteral("/usr/bin/python3"), QStringLiteral("-m"),
                               QStringLiteral("serial.tools.miniterm"), pty.path};
        if (Root())
            command = QStringList {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                                   QStringLiteral("--clear-groups")} +
                      command;
        miniterm->start(Root() ? QStringLiteral("setpriv") : command.takeFirst(), command);
        ASSERT_TRUE(miniterm->waitForStarted(30000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return miniterm->canReadLine() || miniterm->state() != QProcess::Running; },
                                    30000));
        ASSERT_EQ(miniterm->readLine().trimmed(), "ready") << miniterm->readAllStandardError().toStdString();
        holderPid = miniterm->processId();
        holderName = QStringLiteral("miniterm");
        break;
    }
    case Holding::LockedBeforeOpen: {
        // As minicom stands between writing its lock (LCK..myamp) and
        // opening the device: its line names the link in the user's
        // folder, from where it runs.
        ASSERT_TRUE(QFile::link(pty.path, modules.filePath(QStringLiteral("myamp"))));
        miniterm.emplace();
        miniterm->setWorkingDirectory(modules.path());
        miniterm->start(QStringLiteral("/usr/bin/python3"),
                        {QStringLiteral("-c"), QStringLiteral("import time; time.sleep(600)"), QStringLiteral("-D"),
                         QStringLiteral("myamp")});
        ASSERT_TRUE(miniterm->waitForStarted(30000));
        holderPid = miniterm->processId();
        holderName = QStringLiteral("python3");
        heldLock = locks.path() + QStringLiteral("/LCK..myamp");
        ASSERT_TRUE(WriteFile(heldLock, TenColumns(holderPid)));
        // Seen by the account that runs it, as one user runs both.
        opener = Opener::Itself;
        break;
    }
    case Holding::ExclusiveModeLeftToUser: {
        const int ended = ::open(node.constData(), O_RDWR | O_NOCTTY);
        ASSERT_GE(ended, 0);
        ASSERT_EQ(::ioctl(ended, TIOCEXCL), 0);
        ::close(ended);
        break;
    }
    case Holding::StaleRootsInSticky:
        heldLock = lockIn(pty.path);
        ASSERT_TRUE(WriteFile(heldLock, TenColumns(EndedPid())));
        break;
    case Holding::Garbage:
        ASSERT_TRUE(WriteFile(lockIn(pty.path), "\x1b[31mlocked\n", user));
        break;
    case Holding::PidBeyondMax:
        // One beyond 2^32 names process 1 when cut to a process id.
        ASSERT_TRUE(WriteFile(lockIn(pty.path), "4294967297\n", user));
        break;
    }
    const QByteArray heldBytes = FileBytes(heldLock);

    const Opened opened = OpenFromChild(path, places, opener, alias);
    if (held >= 0)
        ::close(held);
    ASSERT_TRUE(opened.error.isEmpty()) << opened.error.toStdString();
    const std::string advice = opened.advice.toStdString();

    EXPECT_EQ(opened.opened, row.opens) << advice;
    if (row.opens) {
        // Its own lock file in the form the serial programs read, gone
        // with the port.
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^ *[1-9][0-9]*\n$"))
                        .match(QString::fromLatin1(opened.ownLock))
                        .hasMatch())
            << opened.ownLock.toStdString();
        EXPECT_EQ(opened.ownLock.size(), 11);
        EXPECT_TRUE(opened.ownLockGone);
        // The stale lock was taken over.
        EXPECT_FALSE(QFileInfo::exists(lockIn(pty.path)));
    } else {
        EXPECT_EQ(opened.advice, QString::fromUtf8(words)
                                     .replace(QLatin1String("%1"), QString::number(holderPid))
                                     .replace(QLatin1String("%2"), holderName)
                                     .replace(QLatin1String("%3"), standing.isEmpty() ? heldLock : standing));
    }
    if (!standing.isEmpty()) {
        struct stat there {};
        EXPECT_EQ(::lstat(QFile::encodeName(standing).constData(), &there), 0) << standing.toStdString();
    }
    // The holder keeps its lock file, as it was, and its port.
    if (!heldLock.isEmpty()) {
        EXPECT_TRUE(QFileInfo::exists(heldLock)) << heldLock.toStdString();
        EXPECT_EQ(FileBytes(heldLock), heldBytes);
    }
    if (holderPid) {
        EXPECT_TRUE(Alive(holderPid));
    }
    if (miniterm) {
        miniterm->kill();
        miniterm->waitForFinished(30000);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Holders, PortHolders,
    testing::Values(
        HolderRow {"Minicom", Holding::Minicom, false, kNamed}, HolderRow {"Picocom", Holding::Picocom, false, kNamed},
        HolderRow {"AnotherCopy", Holding::AnotherCopy, false, kNamed},
        HolderRow {"TenColumnLock", Holding::TenColumnLock, false, kNamed},
        HolderRow {"ToolkitLock", Holding::ToolkitLock, false, kNamed},
        HolderRow {"FlockOnly", Holding::FlockOnly, false, kNamed},
        HolderRow {"ExclusiveOnly", Holding::ExclusiveOnly, false, kExclusive},
        HolderRow {"ExclusiveOnlyToRoot", Holding::ExclusiveOnlyToRoot, false, kNamed},
        HolderRow {"ExclusiveModeLeftByAnEndedHolder", Holding::ExclusiveModeLeft, true, ""},
        HolderRow {"StaleOwn", Holding::StaleOwn, true, ""},
        HolderRow {"StaleRootsInSticky", Holding::StaleRootsInSticky, false,
                   "Its lock file names no running program and is root's: sudo rm %3"},
        HolderRow {"Garbage", Holding::Garbage, true, ""}, HolderRow {"PidBeyondMax", Holding::PidBeyondMax, true, ""},
        HolderRow {"HeldThroughLink", Holding::HeldThroughLink, false, kNamed},
        HolderRow {"OpenedThroughLink", Holding::OpenedThroughLink, false, kNamed},
        HolderRow {"MinicomOnAlias", Holding::MinicomOnAlias, false, kNamed},
        HolderRow {"MinicomOnLink", Holding::MinicomOnLink, false, kNamed},
        HolderRow {"CuOnPseudoTerminal", Holding::CuOnPseudoTerminal, false, kNamed},
        HolderRow {"PipeAsLock", Holding::PipeAsLock, false, kNoLockFile},
        HolderRow {"TerminalAsLock", Holding::TerminalAsLock, false, kNoLockFile},
        HolderRow {"LiveIdThenText", Holding::LiveIdThenText, false, kNamed},
        HolderRow {"LiveIdThenNul", Holding::LiveIdThenNul, false, kNamed},
        HolderRow {"LiveBinaryId", Holding::LiveBinaryId, false, kNamed},
        HolderRow {"OwnMiniterm", Holding::OwnMiniterm, false, kNamed},
        HolderRow {"LockedBeforeOpen", Holding::LockedBeforeOpen, false, kNamed},
        HolderRow {"ExclusiveModeLeftToUser", Holding::ExclusiveModeLeftToUser, false, kExclusive}),
    [](const testing::TestParamInfo<HolderRow>& info) { return std::string(info.param.name); });

namespace {

// One side of a race for the port, in a child process: waits for the
// start, takes the port its way, says whether it holds it ('1') and keeps
// it until released.
class Racer {
public:
    template <typename Take, typename Release>
    Racer(const Pipe& start, Take take, Release release)
    {
        if (!m_said.ok || !m_release.ok)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::alarm(120);
            m_said.Close(0);
            m_release.Close(1);
            // The start comes when the test closes its end: the child's
            // copy goes first.
            ::close(start.fds[1]);
            char ignored = 0;
            while (::read(start.fds[0], &ignored, 1) < 0 && errno == EINTR) {
            }
            const char holds = take() ? '1' : '0';
            if (::write(m_said.fds[1], &holds, 1) != 1)
                ::_exit(4);
            while (::read(m_release.fds[0], &ignored, 1) < 0 && errno == EINTR) {
            }
            release(holds == '1');
            ::_exit(0);
        }
        m_said.Close(1);
        m_release.Close(0);
    }
    ~Racer()
    {
        m_release.Close(1);
        if (m_pid > 0)
            ::waitpid(m_pid, nullptr, 0);
    }
    Racer(const Racer&) = delete;
    Racer& operator=(const Racer&) = delete;

    // Whether it holds the port; false if it could not say.
    bool Holds()
    {
        char holds = 0;
        return m_pid > 0 && ::read(m_said.fds[0], &holds, 1) == 1 && holds == '1';
    }

private:
    Pipe m_said;
    Pipe m_release;
    pid_t m_pid = -1;
};

// Takes the port as minicom does (as traced): its lock file read, and
// refused while it names a live process; then created exclusively, its id
// in ten columns; then the device opened.
bool TakeAsMinicom(const QString& device, const QString& lock)
{
    const QByteArray file = QFile::encodeName(lock);
    const QByteArray standing = FileBytes(lock);
    if (!standing.isEmpty() && Alive(devlink::LockFilePid(standing)))
        return false;
    const int fd = ::open(file.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0)
        return false;
    const QByteArray id = TenColumns(::getpid());
    const bool written = ::write(fd, id.constData(), size_t(id.size())) == id.size();
    ::close(fd);
    // Kept open until the process ends.
    if (!written || ::open(QFile::encodeName(device).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK) < 0) {
        ::unlink(file.constData());
        return false;
    }
    return true;
}

} // namespace

// A holder that starts at any moment of the program's open, many times,
// each a little later than the last, across the whole open: each time one
// of the two holds the port and the other refuses it, never both.
TEST(PortOwner, AHolderStartingAtAnyMomentNeverSharesThePort)
{
    Pty pty;
    ASSERT_FALSE(pty.path.isEmpty()) << "no pseudo-terminal";
    // A stale lock another left for this terminal's number is taken over
    // by whichever side comes first.
    const QString lock = devlink::SerialLockFile(pty.path);
    ASSERT_FALSE(lock.isEmpty());
    int shared = 0;
    int program = 0;
    int holder = 0;
    constexpr int kTries = 150;
    for (int i = 0; i < kTries; ++i) {
        Pipe start;
        ASSERT_TRUE(start.ok);
        std::optional<QSerialPort> port;
        Racer ours(
            start,
            [&] {
                port.emplace();
                return devlink::OpenShared(*port, pty.path).kind == PortFaultKind::None && port->isOpen();
            },
            [&](bool) { port.reset(); });
        // Started i steps of 40 microseconds after the program's open.
        Racer theirs(
            start,
            [&] {
                timespec wait {0, 40000L * i};
                while (::nanosleep(&wait, &wait) != 0 && errno == EINTR) {
                }
                return TakeAsMinicom(pty.path, lock);
            },
            [&](bool held) {
                if (held && devlink::LockFilePid(FileBytes(lock)) == ::getpid())
                    ::unlink(QFile::encodeName(lock).constData());
            });
        start.Close(1);
        const bool ourHolds = ours.Holds();
        const bool theirHolds = theirs.Holds();
        shared += ourHolds && theirHolds;
        program += ourHolds;
        holder += theirHolds;
    }
    EXPECT_EQ(shared, 0) << "of " << kTries << " tries; the program held it in " << program << ", the holder in "
                         << holder;
    RecordProperty("program", program);
    RecordProperty("holder", holder);
    // Every lock went with its holder.
    EXPECT_FALSE(QFileInfo::exists(lock));
    ::unlink(QFile::encodeName(lock).constData());
}

namespace {

// A mount namespace of the test's own in which /dev/serial/by-id/NAME
// leads to `device`, as udev makes an adapter's link. /dev is covered
// there by an overlay (its terminals' own file system moved onto it), so
// the link stands in no /dev but the namespace's. It lasts while its one
// process sleeps; others enter it by that process's id.
class SerialLinkNamespace {
public:
    SerialLinkNamespace(const QString& device, const QString& name)
    {
        const QString at = m_dir.path();
        if (!m_dir.isValid() || !QDir(at).mkpath(QStringLiteral("up")) || !QDir(at).mkpath(QStringLiteral("work")) ||
            !QDir(at).mkpath(QStringLiteral("pts")))
            return;
        // Only /dev is made private: in a chroot the root is no mount point.
        const QString script =
            QStringLiteral("mount --make-rprivate /dev && mount --rbind /dev/pts %1/pts && "
                           "mount -t overlay overlay -o lowerdir=/dev,upperdir=%1/up,workdir=%1/work /dev && "
                           "mount --move %1/pts /dev/pts && mkdir -p /dev/serial/by-id && "
                           "ln -s %2 /dev/serial/by-id/%3 && echo ready && exec sleep 600")
                .arg(at, device, name);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(QStringLiteral("unshare"), {QStringLiteral("-m"), QStringLiteral("--propagation"),
                                                    QStringLiteral("unchanged"), QStringLiteral("sh"),
                                                    QStringLiteral("-c"), script});
        if (m_process.waitForStarted(30000) &&
            QTest::qWaitFor([&] { return m_process.canReadLine() || m_process.state() != QProcess::Running; }, 30000))
            m_said = m_process.readAll();
        if (m_said.startsWith("ready"))
            link = QStringLiteral("/dev/serial/by-id/") + name;
    }
    ~SerialLinkNamespace()
    {
        m_process.kill();
        m_process.waitForFinished(30000);
    }
    SerialLinkNamespace(const SerialLinkNamespace&) = delete;
    SerialLinkNamespace& operator=(const SerialLinkNamespace&) = delete;

    qint64 Pid() const { return m_process.processId(); }
    // `command` run inside.
    QString Inside(const QString& command) const
    {
        // -r -w: its root and folder too, which a chroot (a CI tree) moves.
        return QStringLiteral("nsenter -m -r -w -t %1 ").arg(Pid()) + command;
    }
    QByteArray Said() const { return m_said; }

    QString link; // empty: the namespace could not be made

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    QByteArray m_said;
};

// The lock files in the serial programs' lock folder that name `pid`
// (but the serial port's own, under the name of the descriptor it read
// the device through), in order.
std::string LocksNaming(qint64 pid)
{
    const QString folder = QFileInfo(devlink::SerialLockFile(QStringLiteral("/dev/x"))).absolutePath();
    QStringList named;
    for (const QString& name : QDir(folder).entryList({QStringLiteral("LCK..*")}, QDir::Files))
        if (!name.startsWith(QLatin1String("LCK.._proc_")) &&
            devlink::LockFilePid(FileBytes(folder + QLatin1Char('/') + name)) == pid)
            named << name;
    return named.join(QLatin1Char(' ')).toStdString();
}

enum class Name { Device, Link, UsersLink };
enum class Later { Minicom, Picocom, FlockOnly };

struct LaterRow {
    const char* name;
    Name chosen; // the name the program opens the port by
    Later holder;
    Name on;     // the name the holder is started on
};

void PrintTo(const LaterRow& row, std::ostream* out)
{
    *out << row.name;
}

class HoldersAfterTheProgram : public testing::TestWithParam<LaterRow> {};

} // namespace

// While the program holds the port, a serial program started on any name
// of the device the program knew at its open is refused, as the serial
// programs refuse each other: minicom by the program's lock under that
// name (run by root it passes the exclusive mode), picocom and a holder
// that takes an flock alone by the program's flock. The program's locks
// stand under every name, as they were, and go with the port.
TEST_P(HoldersAfterTheProgram, AreRefusedOnEveryNameTheProgramKnows)
{
    const LaterRow& row = GetParam();
    const bool inNamespace = row.chosen == Name::Link || row.on == Name::Link;
    if ((inNamespace || row.holder == Later::FlockOnly) && !Root())
        GTEST_SKIP() << "only root makes a mount namespace, and passes the exclusive mode to meet the flock";
    Pty pty;
    ASSERT_FALSE(pty.path.isEmpty()) << "no pseudo-terminal";
    std::optional<SerialLinkNamespace> links;
    if (inNamespace) {
        links.emplace(pty.path, QStringLiteral("usb-VLA2200-%1-if00").arg(::getpid()));
        ASSERT_FALSE(links->link.isEmpty()) << "no namespace: " << links->Said().toStdString();
    }
    // A link in the user's own folder, which the program knows only when
    // it is the name chosen.
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString usersLink = home.filePath(QStringLiteral("amp%1").arg(::getpid()));
    ASSERT_TRUE(QFile::link(pty.path, usersLink));
    const auto nameOf = [&](Name name) {
        return name == Name::Link ? links->link : name == Name::UsersLink ? usersLink : pty.path;
    };

    AnotherCopy program(nameOf(row.chosen), links ? links->Pid() : 0);
    ASSERT_TRUE(program.holds) << "the program could not open the port";
    QStringList expected = {devlink::LockFileName(pty.path)};
    if (links)
        expected << devlink::LockFileName(links->link);
    if (row.chosen == Name::UsersLink)
        expected << devlink::LockFileName(usersLink);
    expected.sort();
    ASSERT_EQ(LocksNaming(program.Pid()), expected.join(QLatin1Char(' ')).toStdString());
    const QByteArray ownLock = FileBytes(devlink::SerialLockFile(pty.path));

    const QString on = nameOf(row.on);
    const auto inside = [&](const QString& command) { return links ? links->Inside(command) : command; };
    switch (row.holder) {
    case Later::Minicom:
    case Later::Picocom: {
        const bool minicom = row.holder == Later::Minicom;
        const QString command = minicom ? QStringLiteral("minicom -D ") : QStringLiteral("picocom -q --noreset ");
        TerminalProgram holder(minicom ? QStringLiteral("minicom") : QStringLiteral("picocom"), inside(command + on));
        // It says so and ends by itself; the bound only ends a hang.
        ASSERT_TRUE(holder.Ended(30000)) << "it runs beside the program";
        EXPECT_EQ(holder.ExitCode(), 1);
        break;
    }
    case Later::FlockOnly: {
        // flock(1) takes the device's flock alone; 7 says the flock
        // refused it.
        QProcess flock;
        flock.start(QStringLiteral("flock"), {QStringLiteral("-n"), QStringLiteral("-E"), QStringLiteral("7"), on,
                                              QStringLiteral("true")});
        ASSERT_TRUE(flock.waitForFinished(30000));
        EXPECT_EQ(flock.exitCode(), 7) << flock.readAllStandardError().toStdString();
        break;
    }
    }
    // The program's locks, as they were, under every name.
    EXPECT_EQ(LocksNaming(program.Pid()), expected.join(QLatin1Char(' ')).toStdString());
    EXPECT_EQ(FileBytes(devlink::SerialLockFile(pty.path)), ownLock);
    program.Release();
    EXPECT_EQ(LocksNaming(program.Pid()), "");
}

INSTANTIATE_TEST_SUITE_P(
    Later, HoldersAfterTheProgram,
    testing::Values(LaterRow {"MinicomOnTheDevice", Name::Device, Later::Minicom, Name::Device},
                    LaterRow {"MinicomOnItsLink", Name::Device, Later::Minicom, Name::Link},
                    LaterRow {"MinicomOnTheDeviceTheChosenLinkLeadsTo", Name::Link, Later::Minicom, Name::Device},
                    LaterRow {"MinicomOnTheChosenLink", Name::Link, Later::Minicom, Name::Link},
                    LaterRow {"MinicomOnTheChosenLinkInTheUsersFolder", Name::UsersLink, Later::Minicom,
                              Name::UsersLink},
                    LaterRow {"PicocomOnTheDevice", Name::Device, Later::Picocom, Name::Device},
                    LaterRow {"PicocomOnItsLink", Name::Device, Later::Picocom, Name::Link},
                    LaterRow {"FlockOnlyAsRoot", Name::Device, Later::FlockOnly, Name::Device}),
    [](const testing::TestParamInfo<LaterRow>& info) { return std::string(info.param.name); });

// A lock naming this process's own id that this process does not hold was
// left by an earlier process that had the same id: stale, taken over. What
// a killed run left of its own goes too, and a live run's stays: the
// serial port's own lock (under the name of the descriptor it read the
// port through), and the file the program's lock is made in before it is
// linked into place (LTMP.PID), its id written or not yet.
TEST(PortOwner, ALockOfAnEarlierProcessWithTheSameIdIsStale)
{
    Pty pty;
    ASSERT_FALSE(pty.path.isEmpty()) << "no pseudo-terminal";
    // Where the program's own lock goes.
    const QString lock = devlink::SerialLockFile(pty.path);
    ASSERT_TRUE(WriteFile(lock, TenColumns(::getpid())));
    const QString folder = QFileInfo(lock).absolutePath();
    const auto portLock = [&folder](qint64 pid) { return folder + QStringLiteral("/LCK.._proc_%1_fd_9").arg(pid); };
    const auto making = [&folder](qint64 pid) { return folder + QStringLiteral("/LTMP.%1").arg(pid); };
    Sleeper running;
    const qint64 ended = EndedPid();
    const qint64 live = running.process.processId();
    const qint64 endedUnwritten = EndedPid();
    for (const qint64 pid : {ended, live}) {
        ASSERT_TRUE(WriteFile(portLock(pid), QByteArray::number(pid) + "\nvla2200-utility\nhost\n"));
        ASSERT_TRUE(WriteFile(making(pid), TenColumns(pid)));
    }
    ASSERT_TRUE(WriteFile(making(endedUnwritten), ""));
    {
        QSerialPort port;
        const devlink::PortFault fault = devlink::OpenShared(port, pty.path);
        EXPECT_EQ(fault.kind, PortFaultKind::None) << devlink::PortFaultAdvice(fault).toStdString();
        EXPECT_TRUE(port.isOpen());
        // Opened again after a close, and its lock then its own.
        port.close();
        EXPECT_FALSE(QFileInfo::exists(lock));
        EXPECT_EQ(devlink::OpenShared(port, pty.path).kind, PortFaultKind::None);
        EXPECT_EQ(devlink::LockFilePid(FileBytes(lock)), ::getpid());
    }
    EXPECT_FALSE(QFileInfo::exists(lock));
    EXPECT_FALSE(QFileInfo::exists(portLock(ended)));
    EXPECT_TRUE(QFileInfo::exists(portLock(live)));
    EXPECT_FALSE(QFileInfo::exists(making(ended)));
    EXPECT_FALSE(QFileInfo::exists(making(endedUnwritten)));
    EXPECT_TRUE(QFileInfo::exists(making(live)));
    for (const QString& path :
         {lock, portLock(ended), portLock(live), making(ended), making(endedUnwritten), making(live)})
        ::unlink(QFile::encodeName(path).constData());
}

namespace {

struct GroupRow {
    const char* name;
    const char* group; // the device node's group
    Opener opener;
    const char* words; // %1 the user, %2 the group
};

void PrintTo(const GroupRow& row, std::ostream* out)
{
    *out << row.name;
}

class PortGroups : public testing::TestWithParam<GroupRow> {};

} // namespace

// A device node of root's, mode 0660, of a group: the advice fits the
// group and the account. Only a group made for devices is one to join;
// an account in the group whose session started before it joined logs in
// again.
TEST_P(PortGroups, PermissionDeniedAdviceFitsTheGroupAndTheAccount)
{
    if (!Root())
        GTEST_SKIP() << "only root gives a device node to a group";
    const GroupRow& row = GetParam();
    Pty pty;
    ASSERT_FALSE(pty.path.isEmpty()) << "no pseudo-terminal";
    const struct group* owner = ::getgrnam(row.group);
    ASSERT_NE(owner, nullptr) << row.group;
    const QByteArray node = QFile::encodeName(pty.path);
    ASSERT_EQ(::chown(node.constData(), 0, owner->gr_gid), 0);
    ASSERT_EQ(::chmod(node.constData(), 0660), 0);

    const Opened opened = OpenFromChild(pty.path, {}, row.opener);
    ASSERT_TRUE(opened.error.isEmpty()) << opened.error.toStdString();
    EXPECT_FALSE(opened.opened);
    EXPECT_EQ(opened.fault.kind, PortFaultKind::Denied);
    EXPECT_EQ(opened.advice, QString::fromUtf8(row.words).arg(QStringLiteral("nobody"), QString::fromUtf8(row.group)));
}

INSTANTIATE_TEST_SUITE_P(
    Groups, PortGroups,
    testing::Values(
        GroupRow {"DialoutNotListed", "dialout", Opener::User,
                  "Permission denied (group %2): sudo adduser %1 %2, then log in again."},
        // nobody's own group, which its session here lacks.
        GroupRow {"ListedNotInSession", "nogroup", Opener::UserWithoutOwnGroup,
                  "Permission denied (group %2): %1 joined it after logging in. Log in again, or run newgrp %2."},
        GroupRow {"Root", "root", Opener::User,
                  "Permission denied (owner root, group %2, mode 0660): ask the administrator to open it to %1."},
        GroupRow {"OtherSystemGroup", "disk", Opener::User,
                  "Permission denied (owner root, group %2, mode 0660): ask the administrator to open it to %1."}),
    [](const testing::TestParamInfo<GroupRow>& info) { return std::string(info.param.name); });

// A name whose device has gone: one the program opens again once it is
// back (an adapter's link), and a pseudo-terminal's number, which goes to
// the next terminal anyone opens and is never opened again by itself.
TEST(PortGone, OnlyANameThatComesBackIsSaidToComeBack)
{
    // A number beyond the most terminals the system hands out: one that
    // ended, and that no terminal running beside the test can take (the
    // number of one the test ended could go to another test's at once).
    bool counted = false;
    const qint64 most = FileBytes(QStringLiteral("/proc/sys/kernel/pty/max")).trimmed().toLongLong(&counted);
    ASSERT_TRUE(counted);
    const QString number = QStringLiteral("/dev/pts/%1").arg(most + 1);

    QTemporaryDir links;
    ASSERT_TRUE(links.isValid());
    const QString link = links.filePath(QStringLiteral("ttyVLA%1").arg(QCoreApplication::applicationPid()));
    ASSERT_TRUE(QFile::link(number, link));
    const Opened unplugged = OpenFromChild(link, {}, Opener::Itself);
    ASSERT_TRUE(unplugged.error.isEmpty()) << unplugged.error.toStdString();
    EXPECT_EQ(unplugged.fault.kind, PortFaultKind::Gone);
    EXPECT_EQ(unplugged.advice, "Unplugged: it is opened again by itself once it is back.");

    const Opened gone = OpenFromChild(number, {}, Opener::Itself);
    ASSERT_TRUE(gone.error.isEmpty()) << gone.error.toStdString();
    EXPECT_EQ(gone.fault.kind, PortFaultKind::Gone);
    EXPECT_EQ(gone.advice, "Gone: a pseudo-terminal is not opened again by itself. Choose a port on the Port tab.");
}

// What a lock file says about its holder: the serial programs' ten columns
// and the serial port's own form name a process; anything else, and an id
// no process can have, names none (0) and never a process group (cut to a
// process id, 4294967295 is -1, and 4294967297 is 1).
TEST(LockFiles, NameAProcessOnlyByAnIdWithinPidMax)
{
    const qint64 pidMax = 32768;
    const struct {
        QByteArray bytes;
        qint64 pid;
    } rows[] = {
        {"     23706\n", 23706},
        {"23706\nminicom\nhost\n", 23706},
        {"  1\n", 1},
        {"32768\n", 32768},
        {"32769\n", 0},
        {"2147483648\n", 0},
        {"4294967295\n", 0},
        {"4294967297\n", 0},
        {"99999999999999999999999\n", 0},
        {"-1\n", 0},
        {"+5\n", 0},
        {"0\n", 0},
        {"", 0},
        {"\n23706\n", 0},
        {"hello\n", 0},
        {"12ab\n", 0},
        {"23706 minicom alice\n", 23706},
        {QByteArray("     23706\0\n", 12), 23706},
        {QByteArray("23706\0", 6), 23706},
        // The old binary form: the id as four bytes, nothing else.
        {QByteArray("\x9a\x5c\x00\x00", 4), 23706},
        {QByteArray("\x01\x80\x00\x00", 4), 0},
        {QByteArray("\x00\x00\x00\x00", 4), 0},
    };
    for (const auto& row : rows)
        EXPECT_EQ(devlink::LockFilePid(row.bytes, pidMax), row.pid) << row.bytes.toHex().toStdString();
}

// A holder's name goes into a sentence: printable signs only, and few.
TEST(LockFiles, AHoldersNameIsShownPrintableAndShort)
{
    EXPECT_EQ(devlink::ShownName(QStringLiteral("minicom")), "minicom");
    EXPECT_EQ(devlink::ShownName(QStringLiteral("\x1b[2J\x1b]0;owned\x07term")), "[2J]0;ownedterm");
    EXPECT_EQ(devlink::ShownName(QString(300, QLatin1Char('a'))), QString(32, QLatin1Char('a')));
    EXPECT_EQ(devlink::ShownName(QStringLiteral("a\nb\tc\u202Ed")), "abcd");
}
