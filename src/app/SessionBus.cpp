#include "app/SessionBus.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>

namespace app {

namespace {

// What a client's library reads in place of an address that names no bus:
// a transport no library knows, so that every attempt fails at once,
// without falling back to the runtime folder's socket or to starting a bus.
constexpr const char* kNoBusAddress = "disabled:";

bool g_setAside = false;

// A value with its %XX escapes undone; none for a broken escape (the
// client's library refuses such an entry too).
std::optional<std::string> Unescaped(std::string_view value)
{
    std::string out;
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '%') {
            out += value[i];
            continue;
        }
        if (i + 2 >= value.size())
            return std::nullopt;
        unsigned byte = 0;
        const char* const digits = value.data() + i + 1;
        const auto [end, error] = std::from_chars(digits, digits + 2, byte, 16);
        if (error != std::errc() || end != digits + 2)
            return std::nullopt;
        out += char(byte);
        i += 2;
    }
    return out;
}

std::vector<std::string_view> Split(std::string_view text, char at)
{
    std::vector<std::string_view> parts;
    size_t from = 0;
    for (;;) {
        const size_t to = text.find(at, from);
        parts.push_back(text.substr(from, to == std::string_view::npos ? std::string_view::npos : to - from));
        if (to == std::string_view::npos)
            return parts;
        from = to + 1;
    }
}

// A socket closed with its owner.
struct Socket {
    int fd = -1;
    explicit Socket(int d)
        : fd(d)
    {
    }
    ~Socket()
    {
        if (fd >= 0)
            ::close(fd);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
};

using Clock = std::chrono::steady_clock;

int MsLeft(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? int(left) : 0;
}

// Waits for `events` on `fd` until the deadline; true when they came.
bool WaitFor(int fd, short events, Clock::time_point deadline)
{
    for (;;) {
        pollfd p{fd, events, 0};
        const int n = ::poll(&p, 1, MsLeft(deadline));
        if (n > 0)
            return true;
        if (n == 0 || errno != EINTR)
            return false;
    }
}

enum class Reached { No, Yes, Hangs };

// Connects without waiting past the deadline. A unix socket whose listener
// has a full backlog would hold a blocking connect for good: that is a bus
// that does not answer.
Reached Connect(const Socket& s, const sockaddr* address, socklen_t length, Clock::time_point deadline)
{
    if (::connect(s.fd, address, length) == 0)
        return Reached::Yes;
    if (errno == EAGAIN)
        return Reached::Hangs;
    if (errno != EINPROGRESS && errno != EINTR)
        return Reached::No;
    if (!WaitFor(s.fd, POLLOUT, deadline))
        return Reached::Hangs;
    int error = 0;
    socklen_t size = sizeof error;
    if (::getsockopt(s.fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0)
        return Reached::No;
    return Reached::Yes;
}

// The greeting: the bus's first exchange is its authentication, which a
// bus that works answers at once (OK, or REJECTED with the ways it takes).
// Any line, and an end of the connection, is an answer: a client would not
// be held by either.
bool Greets(const Socket& s, Clock::time_point deadline)
{
    std::string hexUid;
    for (const char c : std::to_string(::getuid())) {
        static constexpr char kHex[] = "0123456789abcdef";
        hexUid += kHex[(unsigned char)c >> 4];
        hexUid += kHex[(unsigned char)c & 15];
    }
    const std::string hello = std::string(1, '\0') + "AUTH EXTERNAL " + hexUid + "\r\n";
    size_t sent = 0;
    while (sent < hello.size()) {
        const ssize_t n = ::send(s.fd, hello.data() + sent, hello.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // Not taking bytes is no answer; gone is one.
        if (n < 0 && errno == EAGAIN) {
            if (WaitFor(s.fd, POLLOUT, deadline))
                continue;
            return false;
        }
        return true;
    }
    std::string heard;
    while (heard.find('\n') == std::string::npos) {
        if (!WaitFor(s.fd, POLLIN, deadline))
            return false;
        char buffer[256];
        const ssize_t n = ::recv(s.fd, buffer, sizeof buffer, 0);
        if (n > 0)
            heard.append(buffer, size_t(n));
        else if (n == 0 || (errno != EINTR && errno != EAGAIN))
            return true;
    }
    return true;
}

Reached Ask(const BusPlace& place, Clock::time_point deadline)
{
    if (place.kind == BusPlace::Kind::Tcp) {
        addrinfo hints{};
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_flags = AI_NUMERICSERV;
        addrinfo* found = nullptr;
        if (::getaddrinfo(place.where.c_str(), place.port.c_str(), &hints, &found) != 0)
            return Reached::No;
        const std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> owned(found, &::freeaddrinfo);
        for (const addrinfo* a = found; a; a = a->ai_next) {
            const Socket s(::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol));
            if (s.fd < 0)
                continue;
            const Reached reached = Connect(s, a->ai_addr, a->ai_addrlen, deadline);
            if (reached == Reached::Yes)
                return Greets(s, deadline) ? Reached::Yes : Reached::Hangs;
            if (reached == Reached::Hangs)
                return reached;
        }
        return Reached::No;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const bool abstract = place.kind == BusPlace::Kind::Abstract;
    const size_t offset = abstract ? 1 : 0;
    // A name that does not fit (with the path's terminating NUL) is no
    // socket a client could reach either.
    if (place.where.size() + offset + (abstract ? 0 : 1) > sizeof address.sun_path)
        return Reached::No;
    std::memcpy(address.sun_path + offset, place.where.data(), place.where.size());
    const socklen_t length = socklen_t(offsetof(sockaddr_un, sun_path) + offset + place.where.size() + (abstract ? 0 : 1));
    const Socket s(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (s.fd < 0)
        return Reached::No;
    const Reached reached = Connect(s, reinterpret_cast<const sockaddr*>(&address), length, deadline);
    if (reached != Reached::Yes)
        return reached;
    return Greets(s, deadline) ? Reached::Yes : Reached::Hangs;
}

} // namespace

std::vector<BusPlace> BusPlaces(const std::string& address, const std::string& runtimeDir)
{
    std::vector<BusPlace> places;
    for (const std::string_view entry : Split(address, ';')) {
        const size_t colon = entry.find(':');
        if (colon == std::string_view::npos)
            continue;
        const std::string_view transport = entry.substr(0, colon);
        std::optional<std::string> path, abstract, host, port;
        bool runtime = false;
        bool broken = false;
        if (colon + 1 < entry.size()) {
            for (const std::string_view pair : Split(entry.substr(colon + 1), ',')) {
                const size_t equals = pair.find('=');
                if (equals == std::string_view::npos) {
                    broken = true;
                    break;
                }
                const std::string_view key = pair.substr(0, equals);
                const std::optional<std::string> value = Unescaped(pair.substr(equals + 1));
                if (!value) {
                    broken = true;
                    break;
                }
                if (key == "path")
                    path = value;
                else if (key == "abstract")
                    abstract = value;
                else if (key == "runtime")
                    runtime = *value == "yes";
                else if (key == "host")
                    host = value;
                else if (key == "port")
                    port = value;
            }
        }
        if (broken)
            continue;
        if (transport == "unix") {
            if (path)
                places.push_back({BusPlace::Kind::Path, *path, {}});
            else if (abstract)
                places.push_back({BusPlace::Kind::Abstract, *abstract, {}});
            else if (runtime && !runtimeDir.empty())
                places.push_back({BusPlace::Kind::Path, runtimeDir + "/bus", {}});
        } else if ((transport == "tcp" || transport == "nonce-tcp") && port && !port->empty()) {
            // A listening-only entry ("port=0") names nothing to connect to.
            if (*port != "0")
                places.push_back({BusPlace::Kind::Tcp, host ? *host : std::string("localhost"), *port});
        }
    }
    return places;
}

BusAnswer AskBus(const std::vector<BusPlace>& places, std::chrono::milliseconds bound)
{
    const Clock::time_point deadline = Clock::now() + bound;
    // A client takes the first entry it can connect to, and stays with it.
    for (const BusPlace& place : places) {
        switch (Ask(place, deadline)) {
        case Reached::Yes:
            return BusAnswer::Answered;
        case Reached::Hangs:
            return BusAnswer::NoAnswer;
        case Reached::No:
            break;
        }
    }
    return BusAnswer::NoBus;
}

bool SetAsideUnansweringSessionBus(std::chrono::milliseconds bound)
{
    const char* named = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // Without an address, a client looks for the bus's socket in the
    // runtime folder (and else may start a bus of its own, which answers).
    const std::string address = named ? std::string(named) : std::string("unix:runtime=yes");
    if (AskBus(BusPlaces(address, runtime ? runtime : ""), bound) != BusAnswer::NoAnswer)
        return false;
    // The programs this one starts (a browser for a link, the help's
    // helper) would be held by the same bus: they find none either.
    ::setenv("DBUS_SESSION_BUS_ADDRESS", kNoBusAddress, 1);
    g_setAside = true;
    return true;
}

bool SessionBusSetAside()
{
    return g_setAside;
}

} // namespace app
