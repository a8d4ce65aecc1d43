// Why a serial port cannot be opened, as a user meets it: a pseudo-terminal
// the user may not open, one another program holds exclusively or by its
// lock file, one whose name has gone. Each is opened by the serial port as
// the program opens it, by an ordinary user (a test run as root opens it
// from a child process that has become nobody), and the reason read then.

#include "link/PortFault.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSerialPort>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

using devlink::PortFaultKind;

namespace {

constexpr uid_t kNobody = 65534;

bool Root()
{
    return ::geteuid() == 0;
}

// A pseudo-terminal's device node, its other end held by the test.
class Pty {
public:
    Pty()
    {
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY);
        std::array<char, 128> name {};
        if (m_master >= 0 && ::grantpt(m_master) == 0 && ::unlockpt(m_master) == 0 &&
            ::ptsname_r(m_master, name.data(), name.size()) == 0)
            path = QString::fromLocal8Bit(name.data());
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
        ::close(fds[end]);
        fds[end] = -1;
    }
    std::array<int, 2> fds {-1, -1};
    bool ok = false;
};

std::string ReadAll(int fd)
{
    std::string all;
    std::array<char, 512> chunk {};
    for (ssize_t n; (n = ::read(fd, chunk.data(), chunk.size())) != 0;) {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            break;
        all.append(chunk.data(), size_t(n));
    }
    return all;
}

struct Opened {
    bool opened = false;
    devlink::PortFault fault {};
    QString advice {};
    QString error {}; // why the open could not be tried
};

// Opens `path` as the program does, from a child process; as an ordinary
// user (`asUser`): one that has become nobody where the test runs as root.
Opened OpenFromChild(const QString& path, bool asUser)
{
    Pipe said;
    if (!said.ok)
        return {.error = QStringLiteral("no pipe")};
    const pid_t child = ::fork();
    if (child < 0)
        return {.error = QStringLiteral("no fork")};
    if (child == 0) {
        said.Close(0);
        const gid_t groups[] = {kNobody};
        if (asUser && Root() && (::setgroups(1, groups) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0))
            ::_exit(3);
        std::string line;
        {
            QSerialPort port;
            port.setPortName(path);
            const bool opened = port.open(QIODevice::ReadWrite);
            const devlink::PortFault fault = devlink::FindPortFault(path, port.error(), port.errorString());
            line = std::to_string(int(opened)) + '\n' + std::to_string(int(fault.kind)) + '\n' +
                   std::to_string(fault.holderPid) + '\n' + fault.holder.toStdString() + '\n' +
                   fault.group.toStdString() + '\n' + devlink::PortFaultAdvice(fault).toStdString();
        }
        const ssize_t written = ::write(said.fds[1], line.data(), line.size());
        ::_exit(written == ssize_t(line.size()) ? 0 : 4);
    }
    said.Close(1);
    const QStringList lines = QString::fromStdString(ReadAll(said.fds[0])).split(QLatin1Char('\n'));
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || lines.size() < 6)
        return {.error = QStringLiteral("the opening process failed (status %1)").arg(status)};
    Opened result;
    result.opened = lines[0] == QLatin1String("1");
    result.fault.kind = PortFaultKind(lines[1].toInt());
    result.fault.holderPid = lines[2].toLongLong();
    result.fault.holder = lines[3];
    result.fault.group = lines[4];
    result.advice = lines.mid(5).join(QLatin1Char('\n'));
    return result;
}

// Another program with the port open, as a second copy of this program
// holds it: the serial port's lock file names it, and the device is held
// exclusively. It lets the port go when it ends.
class Holder {
public:
    explicit Holder(const QString& path)
    {
        if (!m_ready.ok || !m_release.ok)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            m_ready.Close(0);
            m_release.Close(1);
            QSerialPort port;
            port.setPortName(path);
            const char opened = port.open(QIODevice::ReadWrite) ? '1' : '0';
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
    ~Holder()
    {
        m_release.Close(1);
        if (m_pid > 0)
            ::waitpid(m_pid, nullptr, 0);
    }
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;

    pid_t Pid() const { return m_pid; }
    bool holds = false;

private:
    Pipe m_ready;
    Pipe m_release;
    pid_t m_pid = -1;
};

enum class Condition { Unreadable, HeldExclusively, HeldByLockFile, Removed };

struct Row {
    const char* name;
    Condition condition;
};

// Listed by its name, the same on every build.
void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

class PortFaultOpens : public testing::TestWithParam<Row> {};

} // namespace

TEST_P(PortFaultOpens, SayTheSystemsReasonAndWhatToDo)
{
    Pty pty;
    ASSERT_FALSE(pty.path.isEmpty()) << "no pseudo-terminal";
    const QByteArray node = QFile::encodeName(pty.path);
    // Open to the user unless the row says otherwise.
    ASSERT_EQ(::chmod(node.constData(), 0666), 0);
    const QString user = Root() ? QStringLiteral("nobody") : devlink::UserName();

    QString path = pty.path;
    std::optional<Holder> holder;
    int exclusive = -1;
    QTemporaryDir links;
    QString group;
    switch (GetParam().condition) {
    case Condition::Unreadable:
        // Debian's USB serial adapters: root's, mode 0660, group dialout,
        // and a new account is not in dialout.
        if (Root()) {
            const struct group* dialout = ::getgrnam("dialout");
            const gid_t gid = dialout ? dialout->gr_gid : 20;
            ASSERT_EQ(::chown(node.constData(), 0, gid), 0);
            ASSERT_EQ(::chmod(node.constData(), 0660), 0);
        } else {
            // The owner's own bits shut the user out; the terminal's group
            // may open it.
            ASSERT_EQ(::chmod(node.constData(), 0060), 0);
            struct stat st {};
            ASSERT_EQ(::stat(node.constData(), &st), 0);
            std::vector<gid_t> own(size_t(std::max(::getgroups(0, nullptr), 0)));
            own.resize(size_t(std::max(::getgroups(int(own.size()), own.data()), 0)));
            if (std::find(own.begin(), own.end(), st.st_gid) != own.end())
                GTEST_SKIP() << "this user is in the terminal's group, so it may open it";
        }
        {
            struct stat st {};
            ASSERT_EQ(::stat(node.constData(), &st), 0);
            const struct group* owner = ::getgrgid(st.st_gid);
            group = owner ? QString::fromLocal8Bit(owner->gr_name) : QString::number(st.st_gid);
        }
        break;
    case Condition::HeldExclusively:
        exclusive = ::open(node.constData(), O_RDWR | O_NOCTTY);
        ASSERT_GE(exclusive, 0);
        ASSERT_EQ(::ioctl(exclusive, TIOCEXCL), 0);
        break;
    case Condition::HeldByLockFile:
        holder.emplace(pty.path);
        ASSERT_TRUE(holder->holds) << "the other program could not open the port";
        ASSERT_TRUE(QFile::exists(devlink::SerialLockFile(pty.path))) << devlink::SerialLockFile(pty.path).toStdString();
        break;
    case Condition::Removed:
        // A name of its own that goes with the device, as an adapter's
        // link under /dev/serial does.
        ASSERT_TRUE(links.isValid());
        path = links.filePath(QStringLiteral("ttyVLA"));
        ASSERT_TRUE(QFile::link(pty.path, path));
        ASSERT_TRUE(QFile::remove(path));
        break;
    }

    // The test's own folders are its user's alone: a name gone from them
    // is looked for by that user.
    const Opened opened = OpenFromChild(path, GetParam().condition != Condition::Removed);
    if (exclusive >= 0)
        ::close(exclusive);
    ASSERT_TRUE(opened.error.isEmpty()) << opened.error.toStdString();
    ASSERT_FALSE(opened.opened) << "the port opened";
    const std::string advice = opened.advice.toStdString();

    switch (GetParam().condition) {
    case Condition::Unreadable:
        EXPECT_EQ(opened.fault.kind, PortFaultKind::Denied) << advice;
        EXPECT_EQ(opened.fault.group, group);
        EXPECT_EQ(opened.advice,
                  QStringLiteral("Permission denied (group %2): sudo adduser %1 %2, then log in again.").arg(user, group));
        break;
    case Condition::HeldExclusively:
        EXPECT_EQ(opened.fault.kind, PortFaultKind::Busy) << advice;
        EXPECT_EQ(opened.advice, "Another program holds it. Close it, then try again.");
        break;
    case Condition::HeldByLockFile:
        EXPECT_EQ(opened.fault.kind, PortFaultKind::Busy) << advice;
        EXPECT_EQ(opened.fault.holderPid, holder->Pid());
        // The holder's name as the system knows the process.
        EXPECT_EQ(opened.advice, QStringLiteral("Another program holds it: %1 (process %2). Close it, then try again.")
                                     .arg(QFileInfo(QCoreApplication::applicationFilePath()).fileName().left(15))
                                     .arg(holder->Pid()));
        break;
    case Condition::Removed:
        EXPECT_EQ(opened.fault.kind, PortFaultKind::Gone) << advice;
        EXPECT_EQ(opened.advice, "Unplugged: it is opened again by itself once it is back.");
        break;
    }
    // Only a device that has gone comes back by itself.
    EXPECT_EQ(opened.advice.contains(QLatin1String("once it is back")), GetParam().condition == Condition::Removed)
        << advice;

    // The other program let the port go, and its lock file with it; none
    // is left behind by the test.
    const QString lockFile = devlink::SerialLockFile(pty.path);
    holder.reset();
    EXPECT_FALSE(QFile::exists(lockFile)) << lockFile.toStdString();
    QFile::remove(lockFile);
}

INSTANTIATE_TEST_SUITE_P(Opens, PortFaultOpens,
                         testing::Values(Row {"Unreadable", Condition::Unreadable},
                                         Row {"HeldExclusively", Condition::HeldExclusively},
                                         Row {"HeldByLockFile", Condition::HeldByLockFile},
                                         Row {"Removed", Condition::Removed}),
                         [](const testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });
