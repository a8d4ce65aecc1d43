#include "app/DesktopLook.h"

#include <QCoreApplication>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string>

extern char** environ;

namespace app {

namespace {

// What a client's library reads in place of an address that names no bus:
// a transport no library knows, so that every attempt fails at once,
// without falling back to the runtime folder's socket or to starting a bus.
constexpr const char* kNoBusAddress = "disabled:";

// A descriptor closed with its owner.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd)
        : m_fd(fd)
    {
    }
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }
    void reset(int fd = -1)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd = -1;
};

using Clock = std::chrono::steady_clock;

int MsLeft(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? int(left) : 0;
}

Verdict& VerdictOf(DesktopLook& look, Service service)
{
    switch (service) {
    case Service::SessionBus:
        return look.session;
    case Service::AccessibilityBus:
        return look.accessibility;
    case Service::GlobalMenu:
        break;
    }
    return look.menu;
}

} // namespace

DesktopLook LookAtTheDesktop(std::chrono::milliseconds bound)
{
    const Clock::time_point deadline = Clock::now() + bound;
    DesktopLook look;
    // Until a service is heard of, it has not answered.
    for (const Service service : kServices)
        VerdictOf(look, service) = Verdict::Late;

    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        look.helperRan = false;
        return look;
    }
    Fd reading(ends[0]);
    Fd writing(ends[1]);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, writing.get(), STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // The running image, not a path an upgrade may have replaced.
    std::string self = "/proc/self/exe";
    std::string flag = kDesktopLookArgument;
    std::string ms = std::to_string(bound.count());
    char* const argv[] = {self.data(), flag.data(), ms.data(), nullptr};
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, self.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    writing.reset();
    if (spawned != 0) {
        look.helperRan = false;
        return look;
    }

    std::string heard;
    int told = 0;
    bool ended = false;
    while (told < int(std::size(kServices)) && !ended) {
        pollfd p{reading.get(), POLLIN, 0};
        const int n = ::poll(&p, 1, MsLeft(deadline));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        char buffer[256];
        const ssize_t got = ::read(reading.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            ended = true;
            break;
        }
        heard.append(buffer, size_t(got));
        for (size_t end; (end = heard.find('\n')) != std::string::npos; heard.erase(0, end + 1))
            if (const auto line = lookwire::ReadLine(std::string_view(heard).substr(0, end))) {
                VerdictOf(look, line->service) = line->verdict;
                ++told;
            }
    }
    // Ended whatever it is doing: no call of the library outlives the bound.
    ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A helper that ended by itself before saying everything failed: what
    // it did not say was never asked.
    if (ended && told < int(std::size(kServices)))
        look.helperRan = false;
    return look;
}

std::vector<LeftOut> WhatToLeaveOut(const DesktopLook& look)
{
    const auto leftOut = [&](Verdict verdict) { return verdict == Verdict::Late; };
    std::vector<LeftOut> out;
    if (leftOut(look.session))
        out.push_back({Service::SessionBus, look.helperRan});
    // Asked without a session bus only where the environment names the
    // accessibility bus; the global menu only on a session bus.
    const char* named = std::getenv("AT_SPI_BUS_ADDRESS");
    const bool sessionServes = look.session == Verdict::Answered;
    if (leftOut(look.accessibility) && (sessionServes || (named && *named)))
        out.push_back({Service::AccessibilityBus, look.helperRan});
    if (leftOut(look.menu) && sessionServes)
        out.push_back({Service::GlobalMenu, look.helperRan});
    return out;
}

std::vector<LeftOut> LeaveOut(const DesktopLook& look)
{
    const std::vector<LeftOut> out = WhatToLeaveOut(look);
    for (const LeftOut& left : out) {
        switch (left.service) {
        case Service::SessionBus:
            // The programs this one starts (a browser for a link, the
            // help's helper) would be held by the same bus: they find none
            // either.
            ::setenv("DBUS_SESSION_BUS_ADDRESS", kNoBusAddress, 1);
            break;
        case Service::AccessibilityBus:
            // The accessibility bridge takes a bus named here before any
            // other and asks nothing else: one that fails at once leaves it
            // off for the run.
            ::setenv("AT_SPI_BUS_ADDRESS", kNoBusAddress, 1);
            ::unsetenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON");
            break;
        case Service::GlobalMenu:
            QCoreApplication::setAttribute(Qt::AA_DontUseNativeMenuBar);
            break;
        }
    }
    return out;
}

QString LeftOutText(const LeftOut& left)
{
    const QString why = left.late ? QStringLiteral("did not answer within %1 s")
                                        .arg(std::chrono::duration<double>(kDesktopLookBound).count())
                                  : QStringLiteral("could not be asked");
    switch (left.service) {
    case Service::SessionBus:
        return QStringLiteral("The desktop's session bus %1: the program runs without it (no screen reader, no "
                              "global menu).")
            .arg(why);
    case Service::AccessibilityBus:
        return QStringLiteral("The desktop's accessibility bus %1: the program runs without a screen reader.").arg(why);
    case Service::GlobalMenu:
        break;
    }
    return QStringLiteral("The desktop's global menu %1: the menu bar stays in the window.").arg(why);
}

} // namespace app
