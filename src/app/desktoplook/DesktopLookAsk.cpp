// The program's look at the desktop (the bus's client library and xcb
// only): it asks each of the desktop's services the first window will
// need, the whole way the toolkit will ask it, with the library the
// toolkit's bus module uses, and says which answered
// (DesktopLookProtocol.h).
//
// Its calls wait as long as the service takes: the program ends the helper
// at its bound, so a call still waiting then is the one that held its use.
// Whatever comes back before, an error reply too (the service left the bus
// while asked, the name has no owner, the method is unknown), is the
// service's answer, as it is the toolkit's.

#include "app/desktoplook/DesktopLookAsk.h"

#include "app/DesktopLookProtocol.h"

#include <dbus/dbus.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace app {

namespace {

constexpr char kA11yService[] = "org.a11y.Bus";
constexpr char kA11yPath[] = "/org/a11y/bus";
constexpr char kRegistrarService[] = "com.canonical.AppMenu.Registrar";
constexpr char kRegistrarPath[] = "/com/canonical/AppMenu/Registrar";
constexpr char kRegistryService[] = "org.a11y.atspi.Registry";
constexpr char kRegistryRoot[] = "/org/a11y/atspi/accessible/root";

struct CloseConnection {
    void operator()(DBusConnection* c) const
    {
        dbus_connection_close(c);
        dbus_connection_unref(c);
    }
};
using Connection = std::unique_ptr<DBusConnection, CloseConnection>;

struct UnrefMessage {
    void operator()(DBusMessage* m) const { dbus_message_unref(m); }
};
using Message = std::unique_ptr<DBusMessage, UnrefMessage>;

struct UnrefPending {
    void operator()(DBusPendingCall* p) const { dbus_pending_call_unref(p); }
};

class Error {
public:
    Error() { dbus_error_init(&m_error); }
    ~Error() { dbus_error_free(&m_error); }
    Error(const Error&) = delete;
    Error& operator=(const Error&) = delete;
    DBusError* get() { return &m_error; }

private:
    DBusError m_error;
};

// One line at a time: a pipe takes a short write whole, so the strands'
// lines never mix.
void sayLine(const std::string& line)
{
    size_t sent = 0;
    while (sent < line.size()) {
        const ssize_t n = ::write(STDOUT_FILENO, line.data() + sent, line.size() - sent);
        if (n > 0)
            sent += size_t(n);
        else if (n < 0 && errno != EINTR)
            return;
    }
}

void say(Use use, bool answered) { sayLine(lookwire::Line(use, answered)); }

// `use` now waits on `service`: if nothing follows, it is what held it.
void asks(Use use, Service service) { sayLine(lookwire::AsksLine(use, service)); }

// `use` now waits on the bus's starting `service`: the program's bound
// counts again once it is there.
void starts(Use use, Service service) { sayLine(lookwire::AsksLine(use, service, lookwire::kStarts)); }

// A call on `bus` and its reply, none for an error reply. It waits as long
// as the service takes: only the program's bound ends a call that is never
// answered.
Message Call(DBusConnection* bus, DBusMessage* call)
{
    Error error;
    return Message(call ? dbus_connection_send_with_reply_and_block(bus, call, DBUS_TIMEOUT_INFINITE, error.get())
                        : nullptr);
}

// Whether `name` has an owner on `bus`, as the toolkit asks before it calls
// the service.
bool HasOwner(DBusConnection* bus, const char* name)
{
    const Message call(
        dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS, "NameHasOwner"));
    if (!call || !dbus_message_append_args(call.get(), DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID))
        return false;
    const Message reply = Call(bus, call.get());
    dbus_bool_t owned = false;
    return reply && dbus_message_get_args(reply.get(), nullptr, DBUS_TYPE_BOOLEAN, &owned, DBUS_TYPE_INVALID) &&
           owned;
}

// Whether a screen reader is on as the accessibility bus's status says it
// (ScreenReaderEnabled, else IsEnabled; an error reply says no). Both are
// asked at once: the toolkit asks the second only where the first is off,
// and a read of it changes nothing, so the look waits for the service once.
bool StatusSaysOn(DBusConnection* bus)
{
    const char* interface = "org.a11y.Status";
    std::vector<std::unique_ptr<DBusPendingCall, UnrefPending>> pending;
    for (const char* property : {"ScreenReaderEnabled", "IsEnabled"}) {
        const Message call(
            dbus_message_new_method_call(kA11yService, kA11yPath, "org.freedesktop.DBus.Properties", "Get"));
        DBusPendingCall* sent = nullptr;
        if (call &&
            dbus_message_append_args(call.get(), DBUS_TYPE_STRING, &interface, DBUS_TYPE_STRING, &property,
                                     DBUS_TYPE_INVALID) &&
            dbus_connection_send_with_reply(bus, call.get(), &sent, DBUS_TIMEOUT_INFINITE) && sent)
            pending.emplace_back(sent);
    }
    bool on = false;
    for (const auto& call : pending) {
        dbus_pending_call_block(call.get());
        const Message reply(dbus_pending_call_steal_reply(call.get()));
        DBusMessageIter it;
        if (!reply || dbus_message_get_type(reply.get()) != DBUS_MESSAGE_TYPE_METHOD_RETURN ||
            !dbus_message_iter_init(reply.get(), &it) || dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_VARIANT)
            continue;
        DBusMessageIter value;
        dbus_message_iter_recurse(&it, &value);
        if (dbus_message_iter_get_arg_type(&value) != DBUS_TYPE_BOOLEAN)
            continue;
        dbus_bool_t flag = false;
        dbus_message_iter_get_basic(&value, &flag);
        on = on || flag != 0;
    }
    return on;
}

// The accessibility bus's address as its service gives it, empty for none.
std::string A11yAddress(DBusConnection* bus)
{
    const Message call(dbus_message_new_method_call(kA11yService, kA11yPath, kA11yService, "GetAddress"));
    const Message reply = Call(bus, call.get());
    const char* address = nullptr;
    if (!reply || !dbus_message_get_args(reply.get(), nullptr, DBUS_TYPE_STRING, &address, DBUS_TYPE_INVALID))
        return {};
    return address;
}

// Connects to the accessibility bus at `address` and says Hello, as the
// toolkit does for a bus it is given; where the toolkit will register
// there (`registry`), then asks the registry what the toolkit's
// registering waits on: a property of the root the toolkit embeds itself
// in, read only, so that this look is never listed as an application. The
// registry's own code answers it, as it answers the toolkit. A bus or a
// registry that refuses at once has answered: the toolkit goes on at once
// too.
void Reach(const std::string& address, bool registry)
{
    asks(Use::Accessibility, Service::AccessibilityBus);
    Error error;
    const Connection bus(dbus_connection_open_private(address.c_str(), error.get()));
    // Hello waits as long as the library's default, beyond the bound.
    if (!bus || !dbus_bus_register(bus.get(), error.get()) || !registry)
        return;
    // A registry the bus starts when it is first asked (where no screen
    // reader ran yet) is started as a step of its own, as the toolkit's
    // first call would start it: its start is a program's start, and the
    // bound counts again once it is there.
    if (!HasOwner(bus.get(), kRegistryService)) {
        starts(Use::Accessibility, Service::AccessibilityRegistry);
        const Message start(
            dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS, "StartServiceByName"));
        const char* name = kRegistryService;
        const dbus_uint32_t flags = 0;
        if (start &&
            dbus_message_append_args(start.get(), DBUS_TYPE_STRING, &name, DBUS_TYPE_UINT32, &flags, DBUS_TYPE_INVALID))
            Call(bus.get(), start.get());
    }
    asks(Use::Accessibility, Service::AccessibilityRegistry);
    const Message call(
        dbus_message_new_method_call(kRegistryService, kRegistryRoot, "org.freedesktop.DBus.Properties", "Get"));
    const char* interface = "org.a11y.atspi.Accessible";
    const char* property = "ChildCount";
    if (call && dbus_message_append_args(call.get(), DBUS_TYPE_STRING, &interface, DBUS_TYPE_STRING, &property,
                                         DBUS_TYPE_INVALID))
        Call(bus.get(), call.get());
}

// The accessibility bus the X display's root window names (its AT_SPI_BUS
// property, read as the toolkit reads it), or none.
std::string RootWindowBus()
{
    int screenNumber = 0;
    const std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> x(xcb_connect(nullptr, &screenNumber),
                                                                          &xcb_disconnect);
    if (!x || xcb_connection_has_error(x.get()))
        return {};
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(x.get()));
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    if (!screens.rem)
        return {};
    static constexpr char kName[] = "AT_SPI_BUS";
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
        xcb_intern_atom_reply(x.get(), xcb_intern_atom(x.get(), 1, sizeof kName - 1, kName), nullptr), &std::free);
    if (!atom || atom->atom == XCB_ATOM_NONE)
        return {};
    const std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> property(
        xcb_get_property_reply(x.get(), xcb_get_property(x.get(), 0, screens.data->root, atom->atom, XCB_ATOM_STRING, 0, 128),
                               nullptr),
        &std::free);
    if (!property)
        return {};
    const int length = xcb_get_property_value_length(property.get());
    return std::string(static_cast<const char*>(xcb_get_property_value(property.get())), size_t(length > 0 ? length : 0));
}

// The toolkit's accessibility bridge on a session bus, as it decides: it
// asks whether the accessibility service is there and, where it is,
// whether a screen reader is on (QT_LINUX_ACCESSIBILITY_ALWAYS_ON set, else
// the service's ScreenReaderEnabled, then IsEnabled), each on the window's
// thread; then it greets the bus the X display's root window names. It
// registers with the registry only where a screen reader is on: on the
// root window's bus where one is named (the first it greets), else on the
// bus the service gives, whose address it asks without waiting. Where none
// is on, it hears nothing of a bus it greets and never registers there
// (Qt 6.4's bridge starts listening only after its bus is greeted). Unused
// where a bus is named on the root window and no screen reader is on: the
// program leaves that bus alone.
Verdict LookForAccessibility(DBusConnection* session)
{
    // The root window is read beside the asks on the bus.
    std::future<std::string> rootBus = std::async(std::launch::async, RootWindowBus);
    bool on = false;
    if (HasOwner(session, kA11yService)) {
        asks(Use::Accessibility, Service::AccessibilityBus);
        on = std::getenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON") != nullptr || StatusSaysOn(session);
    }
    const std::string named = rootBus.get();
    if (!on)
        return named.empty() ? Verdict::Answered : Verdict::Unused;
    const std::string address = named.empty() ? A11yAddress(session) : named;
    if (!address.empty())
        Reach(address, /*registry=*/true);
    return Verdict::Answered;
}

// The global menu's registrar, where one owns its name: a call its own code
// must answer, as it must the toolkit's registering of its window (a bus
// library answers Ping by itself, whatever that code does). The menu of
// window 0, which is no window: read only, it registers nothing. Whether
// there is one to use.
bool LookForGlobalMenu(DBusConnection* session)
{
    if (!HasOwner(session, kRegistrarService))
        return false;
    asks(Use::GlobalMenu, Service::GlobalMenu);
    const Message call(
        dbus_message_new_method_call(kRegistrarService, kRegistrarPath, kRegistrarService, "GetMenuForWindow"));
    const dbus_uint32_t noWindow = 0;
    if (call && dbus_message_append_args(call.get(), DBUS_TYPE_UINT32, &noWindow, DBUS_TYPE_INVALID))
        Call(session, call.get());
    return true;
}

// The accessibility's asking on a session-bus connection of its own.
void AccessibilityOnItsOwnConnection()
{
    Error error;
    const Connection own(dbus_bus_get_private(DBUS_BUS_SESSION, error.get()));
    if (!own) {
        // No session bus, or one that refused: the toolkit asks it for
        // nothing.
        say(Use::Accessibility, false);
        return;
    }
    dbus_connection_set_exit_on_disconnect(own.get(), false);
    if (LookForAccessibility(own.get()) == Verdict::Unused)
        sayLine(lookwire::UnusedLine(Use::Accessibility));
    else
        say(Use::Accessibility, true);
}

int Look()
{
    // A bus named for accessibility in the environment is the only one the
    // toolkit greets for it, with or without a session bus, as it starts;
    // it hears nothing of it after and never registers there. Greeted from
    // the start, beside the session bus's greeting.
    std::thread accessibility;
    const char* named = std::getenv("AT_SPI_BUS_ADDRESS");
    const bool a11yNamed = named && *named;
    pid_t apart = -1;
    if (a11yNamed) {
        accessibility = std::thread([address = std::string(named)] {
            Reach(address, /*registry=*/false);
            say(Use::Accessibility, true);
        });
    } else {
        // Otherwise it is asked on the session bus beside the global menu,
        // on a connection of its own (a connection's blocking calls wait on
        // each other), greeted at the same time as the other: in a process
        // of its own, as the library greets a process's session
        // connections one at a time. A bus slow to greet costs its delay
        // once. The process dies with this one; this one waits for it.
        const pid_t helper = ::getpid();
        apart = ::fork();
        if (apart == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() == helper)
                AccessibilityOnItsOwnConnection();
            ::_exit(0);
        }
        if (apart < 0)
            accessibility = std::thread(AccessibilityOnItsOwnConnection);
    }
    // The second process killed or stopped before it said what it found:
    // the look itself failed there, not a service it asked.
    std::thread apartWatch;
    if (apart > 0)
        apartWatch = std::thread([apart] {
            int status = 0;
            pid_t got = -1;
            while ((got = ::waitpid(apart, &status, WUNTRACED)) < 0 && errno == EINTR) {
            }
            if (got == apart && (WIFSIGNALED(status) || WIFSTOPPED(status)))
                sayLine(lookwire::FailedLine(Use::Accessibility));
        });

    // The session bus as the toolkit finds it: the same address, the same
    // fallbacks, through Hello.
    Error error;
    const Connection session(dbus_bus_get_private(DBUS_BUS_SESSION, error.get()));
    if (session) {
        dbus_connection_set_exit_on_disconnect(session.get(), false);
        say(Use::SessionBus, true);
        asks(Use::GlobalMenu, Service::SessionBus);
        say(Use::GlobalMenu, LookForGlobalMenu(session.get()));
    } else {
        // No session bus, or one that refused: the toolkit asks it for
        // nothing.
        say(Use::SessionBus, false);
        say(Use::GlobalMenu, false);
    }
    if (accessibility.joinable())
        accessibility.join();
    if (apartWatch.joinable())
        apartWatch.join();
    return 0;
}

} // namespace

int AskTheDesktop(pid_t parent)
{
    // Dies with the program, whatever ends it: the program's bound is the
    // only clock. The program may have gone before this was set: the
    // helper then has another parent, and ends now.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (parent <= 0 || ::getppid() != parent)
        return 1;
    // A word to a program gone fails, and the helper goes on to its end.
    ::signal(SIGPIPE, SIG_IGN);
    sayLine(lookwire::ReadyLine());
    return Look();
}

} // namespace app
