#include "app/DesktopLook.h"

#include "app/desktoplook/DesktopLookAsk.h"

#include <QCoreApplication>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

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

Finding& FindingOf(DesktopLook& look, Use use)
{
    switch (use) {
    case Use::SessionBus:
        return look.session;
    case Use::Accessibility:
        return look.accessibility;
    case Use::GlobalMenu:
        break;
    }
    return look.menu;
}

// Whether process `pid` is stopped (a signal or a debugger holds it).
bool Stopped(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string fields;
    std::getline(stat, fields);
    // "pid (name) state ...": the name may hold blanks.
    const size_t name = fields.rfind(')');
    return name != std::string::npos && name + 2 < fields.size() &&
           (fields[name + 2] == 'T' || fields[name + 2] == 't');
}

// Whether something is at `path` (a socket a bus listens on, a program).
bool Exists(const std::string& path)
{
    struct stat found{};
    return ::stat(path.c_str(), &found) == 0;
}

// The helper's words, a line at a time, as they come.
class HelperLines {
public:
    explicit HelperLines(int fd)
        : m_fd(fd)
    {
    }
    // The next whole line, without its end; none once `deadline` has come
    // or the helper has ended (Ended()).
    std::optional<std::string> Next(Clock::time_point deadline)
    {
        for (;;) {
            if (const size_t end = m_heard.find('\n'); end != std::string::npos) {
                std::string line = m_heard.substr(0, end);
                m_heard.erase(0, end + 1);
                return line;
            }
            if (m_ended)
                return std::nullopt;
            pollfd p{m_fd, POLLIN, 0};
            const int n = ::poll(&p, 1, MsLeft(deadline));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return std::nullopt;
            char buffer[256];
            const ssize_t got = ::read(m_fd, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                m_ended = true;
            else
                m_heard.append(buffer, size_t(got));
        }
    }
    bool Ended() const { return m_ended; }

private:
    int m_fd;
    std::string m_heard;
    bool m_ended = false;
};

// What the helper's lines tell, by the look's rules, and until when the
// program listens: the helper has `readyBound` from its start to be ready;
// the desktop has the bound from that word; a service the bus starts on
// demand has kServiceStartBound from the word that it starts, or the bound
// again from the word that it is there (asked), whichever ends later. A
// use's first verdict is its verdict; a use with none was held by the
// service it last asked.
class Hearing {
public:
    Hearing(std::chrono::milliseconds bound, std::chrono::milliseconds readyBound)
        : m_bound(bound)
        , m_started(Clock::now())
        , m_deadline(m_started + readyBound)
    {
        // Until a use is heard of, it has not answered.
        for (const Use use : kUses)
            FindingOf(m_look, use).verdict = Verdict::Late;
    }

    void Hear(const lookwire::Heard& line, Clock::time_point now)
    {
        using Kind = lookwire::Heard::Kind;
        if (line.kind == Kind::Ready) {
            if (!m_ready) {
                m_ready = true;
                m_deadline = now + m_bound;
                m_look.readyAfter = std::chrono::duration_cast<std::chrono::milliseconds>(now - m_started);
            }
            return;
        }
        Finding& finding = FindingOf(m_look, line.use);
        if (finding.verdict != Verdict::Late)
            return; // told already
        bool& starting = m_starting.at(size_t(line.use));
        switch (line.kind) {
        case Kind::Starts:
            finding.heldBy = line.service;
            m_deadline = std::max(m_deadline, now + kServiceStartBound);
            starting = true;
            break;
        case Kind::Asks:
            finding.heldBy = line.service;
            if (std::exchange(starting, false))
                m_deadline = std::max(m_deadline, now + m_bound);
            break;
        case Kind::Verdict:
            finding.verdict = line.verdict;
            ++m_told;
            break;
        case Kind::Ready:
            break;
        }
    }

    Clock::time_point Deadline() const { return m_deadline; }
    bool AllTold() const { return m_told == int(std::size(kUses)); }

    // The look as heard, once the helper is ended: `ended` whether it ended
    // by itself, `stopped` whether it was held stopped (a signal, a
    // debugger) at the deadline. The look's own failure is never a
    // service's: what it did not learn then was not asked.
    DesktopLook Look(bool ended, bool stopped) &&
    {
        if (stopped)
            m_look.run = LookRun::Failed;
        else if (!m_ready)
            m_look.run = ended ? LookRun::Failed : LookRun::NotReady;
        else if (ended && !AllTold())
            m_look.run = LookRun::Failed;
        return std::move(m_look);
    }

private:
    std::chrono::milliseconds m_bound;
    Clock::time_point m_started;
    Clock::time_point m_deadline;
    DesktopLook m_look;
    bool m_ready = false;
    int m_told = 0;
    // Per use: a service the bus is starting for it, not yet asked.
    std::array<bool, std::size(kUses)> m_starting{};
};

// The helper started with its output on a pipe: by default the look's own
// file beside the running image's real path (a link in bin/ starts it),
// never a name looked for elsewhere, else `helper`; it is told this
// process's id, to end itself if it finds another parent. Where the look's
// own file cannot be started, the same look runs in a process forked from
// this one. The pid, or -1 with `look` saying why.
pid_t StartHelper(std::vector<std::string> words, DesktopLook& look, Fd& reading)
{
    const bool ownHelper = words.empty();
    if (ownHelper) {
        std::error_code failed;
        const std::filesystem::path image = std::filesystem::read_symlink("/proc/self/exe", failed);
        words = {failed ? std::string(kDesktopLookProgram) : (image.parent_path() / kDesktopLookProgram).string()};
    }
    look.program = words.front();
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        look.notStarted = std::strerror(errno);
        return -1;
    }
    reading.reset(ends[0]);
    const Fd writing(ends[1]);
    const pid_t program = ::getpid();
    words.push_back(std::to_string(program));
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, writing.get(), STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned == 0)
        return pid;
    look.notStarted = std::strerror(spawned);
    if (!ownHelper)
        return -1;
    // The program's own file missing or broken (an install that left it
    // out, a copy of the program alone): the same look from the running
    // image, which is there whatever happened to the files.
    pid = ::fork();
    if (pid == 0) {
        reading.reset();
        const int none = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (::dup2(writing.get(), STDOUT_FILENO) < 0 || none < 0 || ::dup2(none, STDIN_FILENO) < 0)
            ::_exit(1);
        ::_exit(AskTheDesktop(program));
    }
    return pid;
}

} // namespace

// The bus's client library fails at once on an address whose every entry
// names a socket at a path with nothing there, or no transport it knows
// (as the one the program gives the programs it starts where it left the
// bus out); with none named, where the runtime folder has no bus socket and
// it could not start a bus for the display (its dbus-launch is not
// installed, or there is no X display). Anything else is for the helper to
// ask.
bool NothingToAsk()
{
    const char* a11y = std::getenv("AT_SPI_BUS_ADDRESS");
    if (a11y && *a11y)
        return false;
    const char* named = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (!named) {
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        const char* display = std::getenv("DISPLAY");
        return !(runtime && *runtime && Exists(std::string(runtime) + "/bus")) &&
               !(display && *display && Exists("/usr/bin/dbus-launch"));
    }
    const std::string_view addresses = named;
    if (addresses.empty())
        return false;
    for (size_t from = 0; from <= addresses.size();) {
        const size_t end = std::min(addresses.find(';', from), addresses.size());
        const std::string_view address = addresses.substr(from, end - from);
        from = end + 1;
        if (address.empty() || address == kNoBusAddress)
            continue;
        // "unix:path=P[,key=value...]", P without escapes: nothing at P.
        constexpr std::string_view kPath = "unix:path=";
        if (address.substr(0, kPath.size()) != kPath)
            return false;
        const std::string_view path = address.substr(kPath.size(), address.find(',') - kPath.size());
        if (path.empty() || path.find('%') != std::string_view::npos || Exists(std::string(path)))
            return false;
    }
    return true;
}

DesktopLook LookAtTheDesktop(std::chrono::milliseconds bound, std::chrono::milliseconds readyBound,
                             const std::vector<std::string>& helper)
{
    DesktopLook started;
    // Where there is nothing to ask, the toolkit finds nothing at once too:
    // no helper is started.
    if (helper.empty() && NothingToAsk())
        return started;
    Fd reading;
    const pid_t pid = StartHelper(helper, started, reading);
    if (pid < 0) {
        started.run = LookRun::NotStarted;
        return started;
    }
    Hearing hearing(bound, readyBound);
    HelperLines lines(reading.get());
    while (!hearing.AllTold()) {
        const std::optional<std::string> line = lines.Next(hearing.Deadline());
        if (!line)
            break; // the deadline, or the helper's end
        if (const auto heard = lookwire::ReadLine(*line))
            hearing.Hear(*heard, Clock::now());
    }
    // A helper stopped at the deadline failed: the service it was asking
    // is not to blame.
    const bool stopped = !hearing.AllTold() && !lines.Ended() && Stopped(pid);
    // Ended whatever it is doing: no call of the library outlives the bound.
    ::kill(pid, SIGKILL);
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    DesktopLook look = std::move(hearing).Look(lines.Ended(), stopped);
    look.program = std::move(started.program);
    look.notStarted = std::move(started.notStarted);
    return look;
}

std::vector<LeftOut> WhatToLeaveOut(const DesktopLook& look)
{
    // Asked without a session bus only where the environment names the
    // accessibility bus; the global menu only on a session bus.
    const char* named = std::getenv("AT_SPI_BUS_ADDRESS");
    const bool a11yNamed = named && *named;
    std::vector<LeftOut> out;
    if (look.run == LookRun::NotStarted || look.run == LookRun::NotReady) {
        const Why why = look.run == LookRun::NotStarted ? Why::NotStarted : Why::NotInTime;
        out.push_back({Service::SessionBus, why, look.program});
        if (a11yNamed)
            out.push_back({Service::AccessibilityBus, why, look.program});
        return out;
    }
    // What the look itself failed to learn was not asked: only that is
    // left out, in the look's name; what it learned serves as it answered.
    const bool lookFailed = look.run == LookRun::Failed;
    const auto notAsked = [lookFailed](const Finding& f) {
        return f.verdict == Verdict::Failed || (lookFailed && f.verdict == Verdict::Late);
    };
    const auto late = [lookFailed](const Finding& f) { return !lookFailed && f.verdict == Verdict::Late; };
    const auto a11yService = [](const Finding& f) {
        return f.heldBy == Service::SessionBus ? Service::AccessibilityBus : f.heldBy;
    };
    if (notAsked(look.session)) {
        out.push_back({Service::SessionBus, Why::NotAsked, look.program});
        if (a11yNamed && notAsked(look.accessibility))
            out.push_back({a11yService(look.accessibility), Why::NotAsked, look.program});
        return out;
    }
    // The bus itself held a use: its greeting, or a call only it answers.
    // The toolkit would wait on it the same way, for every use.
    const bool busHeld = late(look.session) || (late(look.accessibility) && look.accessibility.heldBy == Service::SessionBus) ||
                         (late(look.menu) && look.menu.heldBy == Service::SessionBus);
    if (busHeld)
        out.push_back({Service::SessionBus, Why::Late});
    const bool sessionServes = look.session.verdict == Verdict::Answered && !busHeld;
    if (late(look.accessibility) && look.accessibility.heldBy != Service::SessionBus && (sessionServes || a11yNamed))
        out.push_back({look.accessibility.heldBy, Why::Late});
    else if (notAsked(look.accessibility) && (sessionServes || a11yNamed))
        out.push_back({a11yService(look.accessibility), Why::NotAsked, look.program});
    if (late(look.menu) && look.menu.heldBy != Service::SessionBus && sessionServes)
        out.push_back({look.menu.heldBy, Why::Late});
    else if (notAsked(look.menu) && sessionServes)
        out.push_back({Service::GlobalMenu, Why::NotAsked, look.program});
    return out;
}

std::vector<LeftOut> LeaveOut(const DesktopLook& look)
{
    // The accessibility bridge takes a bus named here before any other and
    // asks nothing else: one that fails at once leaves it off for the run.
    const auto closeAccessibilityBus = [] {
        ::setenv("AT_SPI_BUS_ADDRESS", kNoBusAddress, 1);
        ::unsetenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON");
    };
    // A bus the toolkit would only greet, never register on (no screen
    // reader is on), is left alone by the toolkit too: no word of it.
    if (look.accessibility.verdict == Verdict::Unused)
        closeAccessibilityBus();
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
        case Service::AccessibilityRegistry:
            closeAccessibilityBus();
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
    QString what;
    QString without;
    switch (left.service) {
    case Service::SessionBus:
        what = QStringLiteral("session bus");
        without = QStringLiteral("the program runs without it (no screen reader, no global menu)");
        break;
    case Service::AccessibilityBus:
        what = QStringLiteral("accessibility bus");
        without = QStringLiteral("the program runs without a screen reader");
        break;
    case Service::AccessibilityRegistry:
        what = QStringLiteral("accessibility registry");
        without = QStringLiteral("the program runs without a screen reader");
        break;
    case Service::GlobalMenu:
        what = QStringLiteral("global menu");
        without = QStringLiteral("the menu bar stays in the window");
        break;
    }
    const QString look = QString::fromStdString(left.look);
    switch (left.why) {
    case Why::Late:
        return QStringLiteral("The desktop's %1 did not answer within %2 s: %3.")
            .arg(what)
            .arg(std::chrono::duration<double>(kDesktopLookBound).count())
            .arg(without);
    // No service is to blame where the program's own look failed: it is
    // named, with its file.
    case Why::NotStarted:
        return QStringLiteral("The program's own look at the desktop (%1) could not be started, so the %2 was not "
                              "asked: %3.")
            .arg(look, what, without);
    case Why::NotAsked:
        return QStringLiteral("The program's own look at the desktop (%1) failed before it asked the %2: %3.")
            .arg(look, what, without);
    case Why::NotInTime:
        break;
    }
    return QStringLiteral("The program's own look at the desktop (%1) was not ready within %2 s to ask the %3: %4.")
        .arg(look)
        .arg(std::chrono::duration<double>(kDesktopLookReadyBound).count())
        .arg(what, without);
}

QString LookNote(const DesktopLook& look)
{
    if (look.notStarted.empty() || look.run == LookRun::NotStarted)
        return {};
    return QStringLiteral("The program's own look at the desktop (%1) could not be started (%2): the program "
                          "looked at the desktop from its own process.")
        .arg(QString::fromStdString(look.program), QString::fromStdString(look.notStarted));
}

} // namespace app
