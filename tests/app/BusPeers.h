#pragma once
// Peers of a program started as on a desktop: an X server (Xvfb), a session
// bus (a real dbus-daemon with a configuration of its own), and the
// desktop's services on that bus that the program's toolkit asks for (the
// accessibility bus's status and address, the global menu's registrar, the
// registry on an accessibility bus), played by the test and recording what
// the program asked them; and busy loops that load the machine.

#include "support/AccessibilityPrograms.h"
#include "support/TestEnvironment.h"

#include <dbus/dbus.h>

#include <QDBusConnection>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QHash>
#include <QLocalServer>
#include <QLockFile>
#include <QLocalSocket>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <sched.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <string>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace busdesk {

// The main window's title from its start, as the window manager sees it.
inline const QString kMainWindowTitle = QStringLiteral("^Vantorel VLA2200 Utility (Revision|v)");

// How long a test waits for the main window where the desktop must not hold
// it: the look's own bounds (5 s for its helper to start, which a small
// program does in a fraction of a second, then 2 s, and for a registry the
// bus starts on demand 5 s for its start and 2 s from there) and the
// program's start on a machine as busy as the whole suite makes it; and
// less than each of the toolkit's waits on the bus (25 s), so that a
// window that came only once one of them gave up comes too late.
constexpr int kWindowWithin = 20000;

// Waits until `done` holds or `ms` have passed, this thread's event loop
// handling each event as it comes (QTest::qWaitFor sleeps between its
// passes): the bus peers played here pass a message on at once. Whether
// `done` held.
inline bool WaitAwake(const std::function<bool()>& done, int ms)
{
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    check.start(20);
    if (!done())
        loop.exec();
    return done();
}

// Runs `work` on a thread of its own while this thread's event loop goes
// on (listeners of the test's own answer there); returns when it is done.
inline void RunBeside(const std::function<void()>& work)
{
    std::atomic<bool> done = false;
    std::thread beside([&] {
        work();
        done = true;
    });
    // The bound only ends a hang: the work is bounded by itself.
    static_cast<void>(QTest::qWaitFor([&] { return done.load(); }, 120000));
    beside.join();
}

// A child process whose first line of output says where it serves.
class Served {
public:
    ~Served() { End(); }
    // Asked to end first, so that it takes its sockets with it.
    void End()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(5000)) {
                m_process.kill();
                m_process.waitForFinished(10000);
            }
        }
    }
    const QString& Error() const { return m_error; }
    // What it has said on its error output so far.
    QString Complaints() { return QString::fromLocal8Bit(m_process.readAllStandardError()); }

protected:
    // Starts `program` and reads its first line; false (with Error()) when
    // it is not installed or says nothing.
    bool StartAndRead(const QString& program, const QStringList& arguments, QString& line,
                      const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment())
    {
        const QString found = QStandardPaths::findExecutable(program);
        if (found.isEmpty()) {
            m_error = program + " is not installed (bash scripts/test.sh installs it)";
            return false;
        }
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.setProcessEnvironment(env);
        m_process.start(found, arguments);
        if (!m_process.waitForStarted(30000)) {
            m_error = program + ": " + m_process.errorString();
            return false;
        }
        QByteArray said;
        while (!said.contains('\n') && m_process.waitForReadyRead(60000))
            said += m_process.readAllStandardOutput();
        line = QString::fromLocal8Bit(said.left(said.indexOf('\n'))).trimmed();
        if (line.isEmpty())
            m_error = program + " said nothing: " + QString::fromLocal8Bit(m_process.readAllStandardError());
        return !line.isEmpty();
    }

private:
    QProcess m_process;
    QString m_error;
};

// A session bus of the test's own, listening on a path in the test's
// temporary folder; `name` tells two apart (an accessibility bus is one
// too). Where `services` names a folder, it is an accessibility bus that
// starts the services described there on demand, in `env`, as the
// desktop's own does (a session bus would name itself to them as their
// session bus).
class SessionBus : public Served {
public:
    bool Start(const QString& name = QStringLiteral("session-bus"), const QString& services = {},
               const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment())
    {
        m_socket = testsupport::TempRoot() + "/" + name;
        const QString config = testsupport::TempRoot() + "/" + name + ".conf";
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        file.write(QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                                  " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                                  "<busconfig><type>%3</type><listen>unix:path=%1</listen>%2"
                                  "<auth>EXTERNAL</auth><policy context=\"default\">"
                                  "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                                  "<allow own=\"*\"/></policy></busconfig>\n")
                       .arg(m_socket, services.isEmpty() ? QString() : "<servicedir>" + services + "</servicedir>",
                            services.isEmpty() ? QStringLiteral("session") : QStringLiteral("accessibility"))
                       .toUtf8());
        file.close();
        return StartAndRead(QStringLiteral("dbus-daemon"),
                            {"--config-file=" + config, "--nofork", "--nosyslog", "--print-address=1"}, m_address,
                            env);
    }
    const QString& Address() const { return m_address; }
    const QString& SocketPath() const { return m_socket; }

private:
    QString m_address;
    QString m_socket;
};

// Runs xdotool on `display`; its output, or nothing where it failed.
inline QString XDo(const QString& display, const QStringList& arguments)
{
    QProcess tool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display);
    tool.setProcessEnvironment(env);
    tool.start(QStringLiteral("xdotool"), arguments);
    if (!tool.waitForFinished(30000) || tool.exitCode() != 0)
        return {};
    return QString::fromLocal8Bit(tool.readAllStandardOutput()).trimmed();
}

// An X server of the test's own; Display() names it (":N"). It keeps what
// its root window holds when its last client goes, as a desktop's does.
class XServer : public Served {
public:
    bool Start()
    {
        // An X server that picks its own display number binds the
        // display's socket path before it knows the number is free, and
        // another starting beside it may take the same one: the tests' X
        // servers start one at a time, across test programs.
        QLockFile starting(QDir::tempPath() + "/vla2200-tests-xvfb-start.lock");
        starting.setStaleLockTime(0);
        if (!starting.lock()) {
            m_display.clear();
            return false;
        }
        QString number;
        if (!StartAndRead(QStringLiteral("Xvfb"),
                          {"-displayfd", "1", "-noreset", "-nolisten", "tcp", "-screen", "0", "1280x1024x24"}, number))
            return false;
        m_display = ":" + number;
        return true;
    }
    const QString& Display() const { return m_display; }

    // Whether a window whose title matches `title` (a regular expression)
    // is on the screen.
    bool Shows(const QString& title) const { return !Windows(title).isEmpty(); }
    // The ids of the windows on the screen whose title matches `title`.
    QStringList Windows(const QString& title) const
    {
        return XDo(m_display, {"search", "--onlyvisible", "--name", title}).split('\n', Qt::SkipEmptyParts);
    }

private:
    QString m_display;
};

// The desktop's services the toolkit asks the session bus for: the
// accessibility bus (its status says a screen reader is on, or, told
// SetScreenReader(false), that none is, as a desktop's launcher says with
// its flags off; the address it gives is `a11yBus`, none by default) and the global menu's registrar,
// whose own code answers, or, `stuck`, never answers a call (its bus
// library still answers Ping, as a library does by itself). Every call is
// recorded as "interface.member".
class DesktopServices : public QDBusVirtualObject {
public:
    enum class Registrar { Answers, Stuck };
    explicit DesktopServices(QString a11yBus = {}, Registrar registrar = Registrar::Answers)
        : m_a11yBus(std::move(a11yBus))
        , m_registrar(registrar)
    {
    }
    // `registrar`: this client is the global menu's registrar too.
    bool Register(const QString& address, bool registrar = true)
    {
        m_bus = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address, QStringLiteral("desktop")));
        return m_bus->isConnected() && m_bus->registerService(QStringLiteral("org.a11y.Bus")) &&
               (!registrar || m_bus->registerService(QStringLiteral("com.canonical.AppMenu.Registrar"))) &&
               m_bus->registerVirtualObject(QStringLiteral("/org/a11y/bus"), this) &&
               m_bus->registerVirtualObject(QStringLiteral("/com/canonical/AppMenu/Registrar"), this);
    }
    ~DesktopServices() override
    {
        if (m_bus) {
            m_bus->unregisterObject(QStringLiteral("/org/a11y/bus"));
            m_bus->unregisterObject(QStringLiteral("/com/canonical/AppMenu/Registrar"));
            QDBusConnection::disconnectFromBus(QStringLiteral("desktop"));
        }
    }
    const QStringList& Calls() const { return m_calls; }
    void SetA11yBus(const QString& address) { m_a11yBus = address; }
    void SetScreenReader(bool on) { m_readerOn = on; }
    // The first of the launcher's flags asked is answered only once a
    // second is asked (a launcher slow to answer, as its client sees it):
    // whoever waits for one flag before asking the next waits for ever.
    void HoldTheFirstFlagForTheSecond() { m_holdFirstFlag = true; }

    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        m_calls << message.interface() + "." + message.member();
        if (m_registrar == Registrar::Stuck && message.path() == QLatin1String("/com/canonical/AppMenu/Registrar"))
            return true; // taken, never answered
        QDBusMessage reply = message.createReply();
        const bool registrar = message.path() == QLatin1String("/com/canonical/AppMenu/Registrar");
        if (registrar && message.member() == QLatin1String("RegisterWindow") && message.arguments().size() == 2) {
            m_menus.insert(message.arguments().at(0).toUInt(),
                           {message.service(), message.arguments().at(1).value<QDBusObjectPath>()});
        } else if (registrar && message.member() == QLatin1String("GetMenuForWindow")) {
            // As a registrar answers: the menu a window registered, the
            // connection that holds it, or an error for one it does not
            // know.
            const auto held = m_menus.constFind(message.arguments().value(0).toUInt());
            reply = held == m_menus.constEnd()
                        ? message.createErrorReply(QStringLiteral("com.canonical.AppMenu.Registrar.Error.WindowNotFound"),
                                                   QStringLiteral("no menu for that window"))
                        : message.createReply({held->first, QVariant::fromValue(held->second)});
        } else if (message.member() == QLatin1String("Get")) {
            reply = message.createReply(QVariant::fromValue(QDBusVariant(m_readerOn)));
            if (m_holdFirstFlag && message.arguments().value(0) == QLatin1String("org.a11y.Status")) {
                if (!m_heldFlag) {
                    m_heldFlag = reply;
                    return true; // answered with the next
                }
                m_holdFirstFlag = false;
                connection.send(*m_heldFlag);
                m_heldFlag.reset();
            }
        } else if (message.member() == QLatin1String("GetAll"))
            reply = message.createReply(QVariantMap{{"IsEnabled", m_readerOn}, {"ScreenReaderEnabled", m_readerOn}});
        else if (message.member() == QLatin1String("GetAddress"))
            reply = message.createReply(m_a11yBus);
        connection.send(reply);
        return true;
    }

private:
    QString m_a11yBus;
    Registrar m_registrar;
    bool m_readerOn = true;
    bool m_holdFirstFlag = false;
    std::optional<QDBusMessage> m_heldFlag;
    QHash<uint, std::pair<QString, QDBusObjectPath>> m_menus;
    std::unique_ptr<QDBusConnection> m_bus;
    QStringList m_calls;
};

// The accessibility registry on an accessibility bus, answering what the
// toolkit asks it: the root it embeds an application in, and the root's
// properties. Every call is recorded as "interface.member".
class A11yRegistry : public QDBusVirtualObject {
public:
    bool Register(const QString& address)
    {
        m_bus = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address, QStringLiteral("registry")));
        return m_bus->isConnected() && m_bus->registerService(QStringLiteral("org.a11y.atspi.Registry")) &&
               m_bus->registerVirtualObject(QStringLiteral("/org/a11y/atspi/accessible/root"), this);
    }
    ~A11yRegistry() override
    {
        if (m_bus) {
            m_bus->unregisterObject(QStringLiteral("/org/a11y/atspi/accessible/root"));
            QDBusConnection::disconnectFromBus(QStringLiteral("registry"));
        }
    }
    const QStringList& Calls() const { return m_calls; }

    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        m_calls << message.interface() + "." + message.member();
        QDBusMessage reply = message.createReply();
        if (message.member() == QLatin1String("Embed")) {
            // The reference of the desktop's root: (bus name, object path).
            QDBusArgument root;
            root.beginStructure();
            root << connection.baseService() << QDBusObjectPath(QStringLiteral("/org/a11y/atspi/accessible/root"));
            root.endStructure();
            reply = message.createReply(QVariant::fromValue(root));
        } else if (message.member() == QLatin1String("Get")) {
            reply = message.createReply(QVariant::fromValue(QDBusVariant(0)));
        }
        connection.send(reply);
        return true;
    }

private:
    std::unique_ptr<QDBusConnection> m_bus;
    QStringList m_calls;
};

// A client of a bus that owns `name` and then never reads another byte:
// every call to the name waits for good, as on a hung service.
class MuteOwner {
public:
    bool Own(const QString& address, const char* name)
    {
        DBusError error;
        dbus_error_init(&error);
        m_connection.reset(dbus_connection_open_private(address.toUtf8().constData(), &error));
        const bool owned = m_connection && dbus_bus_register(m_connection.get(), &error) &&
                           dbus_bus_request_name(m_connection.get(), name, DBUS_NAME_FLAG_DO_NOT_QUEUE, &error) ==
                               DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER;
        dbus_error_free(&error);
        return owned;
    }

private:
    struct Close {
        void operator()(DBusConnection* c) const
        {
            dbus_connection_close(c);
            dbus_connection_unref(c);
        }
    };
    std::unique_ptr<DBusConnection, Close> m_connection;
};

// The global menu's registrar as a client of a bus of its own, on a thread
// of its own: it answers every call as a registrar does (the menu a window
// registered, and by whom; an error for a window it does not know), or
// leaves the bus at the first, unanswered, its connection closed as when
// its process ends; or it leaves when told. It takes the name over from a
// registrar that has it (the name handed over without a gap), and lets a
// later one take it from it. It records the calls it had by their member.
class Registrar {
public:
    enum class Leaves { OnTheFirstCall, WhenTold };
    ~Registrar() { Leave(); }
    bool Start(const QString& address, Leaves leaves)
    {
        DBusError error;
        dbus_error_init(&error);
        DBusConnection* bus = dbus_connection_open_private(address.toUtf8().constData(), &error);
        const bool owned =
            bus && dbus_bus_register(bus, &error) &&
            dbus_bus_request_name(bus, kName,
                                  DBUS_NAME_FLAG_DO_NOT_QUEUE | DBUS_NAME_FLAG_ALLOW_REPLACEMENT |
                                      DBUS_NAME_FLAG_REPLACE_EXISTING,
                                  &error) == DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER;
        dbus_error_free(&error);
        if (!owned) {
            if (bus) {
                dbus_connection_close(bus);
                dbus_connection_unref(bus);
            }
            return false;
        }
        m_serving = std::thread([this, bus, leaves] { Serve(bus, leaves); });
        return true;
    }
    // Leaves the bus; returns once it has.
    void Leave()
    {
        m_leave = true;
        if (m_serving.joinable())
            m_serving.join();
    }
    bool Gone() const { return m_gone; }
    QStringList Calls() const
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_calls;
    }

private:
    static constexpr char kName[] = "com.canonical.AppMenu.Registrar";
    static constexpr char kPath[] = "/com/canonical/AppMenu/Registrar";

    void Serve(DBusConnection* bus, Leaves leaves)
    {
        while (!m_leave && dbus_connection_read_write(bus, 20)) {
            while (DBusMessage* message = dbus_connection_pop_message(bus)) {
                if (dbus_message_get_type(message) == DBUS_MESSAGE_TYPE_METHOD_CALL) {
                    const bool mine = dbus_message_has_path(message, kPath);
                    if (mine) {
                        const std::lock_guard<std::mutex> lock(m_mutex);
                        m_calls << QString::fromLatin1(dbus_message_get_member(message));
                    }
                    if (mine && leaves == Leaves::OnTheFirstCall)
                        m_leave = true;
                    else if (DBusMessage* reply = mine ? Answer(message)
                                                       : dbus_message_new_error(message, DBUS_ERROR_UNKNOWN_METHOD,
                                                                                "no such object")) {
                        dbus_connection_send(bus, reply, nullptr);
                        dbus_message_unref(reply);
                    }
                }
                dbus_message_unref(message);
                if (m_leave)
                    break;
            }
        }
        dbus_connection_close(bus);
        dbus_connection_unref(bus);
        m_gone = true;
    }

    // A registrar's answer to a call of its own: it remembers each window's
    // menu and who registered it, and gives it to whoever asks.
    DBusMessage* Answer(DBusMessage* call)
    {
        dbus_uint32_t window = 0;
        if (dbus_message_has_member(call, "RegisterWindow")) {
            const char* path = nullptr;
            if (dbus_message_get_args(call, nullptr, DBUS_TYPE_UINT32, &window, DBUS_TYPE_OBJECT_PATH, &path,
                                      DBUS_TYPE_INVALID))
                m_menus[window] = {dbus_message_get_sender(call), path};
        } else if (dbus_message_has_member(call, "GetMenuForWindow")) {
            const auto held = dbus_message_get_args(call, nullptr, DBUS_TYPE_UINT32, &window, DBUS_TYPE_INVALID)
                                  ? m_menus.find(window)
                                  : m_menus.end();
            if (held == m_menus.end())
                return dbus_message_new_error(call, "com.canonical.AppMenu.Registrar.Error.WindowNotFound",
                                              "no menu for that window");
            DBusMessage* reply = dbus_message_new_method_return(call);
            const char* service = held->second.first.c_str();
            const char* path = held->second.second.c_str();
            if (reply)
                dbus_message_append_args(reply, DBUS_TYPE_STRING, &service, DBUS_TYPE_OBJECT_PATH, &path,
                                         DBUS_TYPE_INVALID);
            return reply;
        }
        return dbus_message_new_method_return(call);
    }

    std::map<dbus_uint32_t, std::pair<std::string, std::string>> m_menus;
    std::thread m_serving;
    std::atomic<bool> m_leave = false;
    std::atomic<bool> m_gone = false;
    mutable std::mutex m_mutex;
    QStringList m_calls;
};

// A peer at a socket path that answers lines of the bus's authentication
// from a script (a line it has no answer for gets none) and never says
// anything after it: what a bus that answers part of its handshake does.
class ScriptedBus {
public:
    struct Answer {
        QByteArray heard; // the start of the client's line
        QByteArray said;  // the whole answer, its line end included
    };
    bool Listen(const QString& path, std::vector<Answer> script)
    {
        m_script = std::move(script);
        QObject::connect(&m_server, &QLocalServer::newConnection, &m_server, [this] {
            while (QLocalSocket* s = m_server.nextPendingConnection()) {
                auto heard = std::make_shared<QByteArray>();
                QObject::connect(s, &QLocalSocket::readyRead, s, [this, s, heard] {
                    *heard += s->readAll();
                    for (qsizetype end; (end = heard->indexOf("\r\n")) >= 0; heard->remove(0, end + 2)) {
                        // The client's first byte is a NUL before its first line.
                        const QByteArray line = heard->left(end).replace('\0', QByteArray());
                        for (const Answer& a : m_script)
                            if (line.startsWith(a.heard))
                                s->write(a.said);
                    }
                });
            }
        });
        return m_server.listen(path);
    }
    QString Address() const { return "unix:path=" + m_server.fullServerName(); }

private:
    QLocalServer m_server;
    std::vector<Answer> m_script;
};

// A way to a real bus whose answers reach the client `delayMs` after it
// connected: a bus that answers, late. It passes bytes on a thread of its
// own, as a bus does whatever its clients do: a test's blocking call (a
// screen reader's question to a registry that waits on this bus) must not
// hold it.
class LateBus {
public:
    ~LateBus()
    {
        if (m_server)
            QMetaObject::invokeMethod(m_server, [server = m_server] { delete server; }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    bool Listen(const QString& path, const QString& busSocket, int delayMs)
    {
        m_thread.start();
        m_server = new QLocalServer;
        m_server->moveToThread(&m_thread);
        bool listening = false;
        QMetaObject::invokeMethod(
            m_server,
            [this, path, busSocket, delayMs, &listening] {
                QObject::connect(m_server, &QLocalServer::newConnection, m_server, [this, busSocket, delayMs] {
                    while (QLocalSocket* client = m_server->nextPendingConnection())
                        Pass(client, busSocket, delayMs);
                });
                listening = m_server->listen(path);
                m_name = m_server->fullServerName();
            },
            Qt::BlockingQueuedConnection);
        return listening;
    }
    QString Address() const { return "unix:path=" + m_name; }

private:
    static void Pass(QLocalSocket* client, const QString& busSocket, int delayMs)
    {
        auto* bus = new QLocalSocket(client);
        bus->connectToServer(busSocket);
        auto held = std::make_shared<QByteArray>();
        auto open = std::make_shared<bool>(false);
        QObject::connect(client, &QLocalSocket::readyRead, bus, [client, bus] { bus->write(client->readAll()); });
        QObject::connect(bus, &QLocalSocket::readyRead, client, [client, bus, held, open] {
            *held += bus->readAll();
            if (*open)
                client->write(std::exchange(*held, {}));
        });
        QTimer::singleShot(delayMs, client, [client, held, open] {
            *open = true;
            client->write(std::exchange(*held, {}));
        });
    }

    QThread m_thread;
    QLocalServer* m_server = nullptr; // lives on m_thread, deleted there
    QString m_name;
};

// A way to a real bus that passes on a client's greeting (its
// authentication and its Hello) and the bus's answers, and nothing the
// client says after: a bus that greets and then answers nothing.
class GreetingOnlyBus {
public:
    bool Listen(const QString& path, const QString& busSocket)
    {
        QObject::connect(&m_server, &QLocalServer::newConnection, &m_server, [this, busSocket] {
            while (QLocalSocket* client = m_server.nextPendingConnection()) {
                auto* bus = new QLocalSocket(client);
                bus->connectToServer(busSocket);
                auto heard = std::make_shared<QByteArray>();
                auto passed = std::make_shared<qsizetype>(0);
                QObject::connect(client, &QLocalSocket::readyRead, bus, [client, bus, heard, passed] {
                    *heard += client->readAll();
                    const qsizetype greeting = GreetingLength(*heard);
                    const qsizetype upTo = greeting < 0 ? heard->size() : std::min(greeting, heard->size());
                    if (upTo > *passed) {
                        bus->write(heard->mid(*passed, upTo - *passed));
                        *passed = upTo;
                    }
                });
                QObject::connect(bus, &QLocalSocket::readyRead, client, [client, bus] { client->write(bus->readAll()); });
            }
        });
        return m_server.listen(path);
    }
    QString Address() const { return "unix:path=" + m_server.fullServerName(); }

private:
    // How many of the client's first bytes are its greeting: the
    // authentication through BEGIN, then one whole message (Hello); -1
    // while that is not all heard.
    static qsizetype GreetingLength(const QByteArray& heard)
    {
        const qsizetype begin = heard.indexOf("BEGIN\r\n");
        if (begin < 0)
            return -1;
        const qsizetype start = begin + 7;
        if (heard.size() < start + 16)
            return -1;
        const auto word = [&](qsizetype at) {
            const auto* b = reinterpret_cast<const unsigned char*>(heard.constData() + start + at);
            return heard[start] == 'l' ? quint32(b[0] | b[1] << 8 | b[2] << 16 | quint32(b[3]) << 24)
                                       : quint32(quint32(b[0]) << 24 | b[1] << 16 | b[2] << 8 | b[3]);
        };
        const qsizetype fields = (qsizetype(word(12)) + 7) / 8 * 8;
        return start + 16 + fields + qsizetype(word(4));
    }

    QLocalServer m_server;
};

// A desktop whose services all answer: a session bus, its accessibility
// service giving an accessibility bus of its own with a registry that
// answers, and a global-menu registrar that answers (or, `registrar` false,
// none: the test brings its own).
class WorkingDesktop {
public:
    // False, with Error(), where a part could not be started.
    bool Start(bool registrar = true)
    {
        if (!bus.Start()) {
            m_error = bus.Error();
            return false;
        }
        if (!a11yBus.Start(QStringLiteral("a11y-bus"))) {
            m_error = a11yBus.Error();
            return false;
        }
        desktop.SetA11yBus(a11yBus.Address());
        if (!registry.Register(a11yBus.Address()) || !desktop.Register(bus.Address(), registrar)) {
            m_error = QStringLiteral("the desktop's services could not be registered");
            return false;
        }
        return true;
    }
    const QString& Error() const { return m_error; }
    bool Embedded() const { return registry.Calls().contains(QLatin1String("org.a11y.atspi.Socket.Embed")); }

    SessionBus bus;
    SessionBus a11yBus;
    A11yRegistry registry;
    DesktopServices desktop;

private:
    QString m_error;
};

// The processors this process may run on.
inline int Processors()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    return sched_getaffinity(0, sizeof set, &set) == 0 ? std::max(1, CPU_COUNT(&set)) : 1;
}

// How many busy loops bring the machine's load (its processes waiting to
// run, over the last minute) up to `times` its processors: the load others
// make counts too, and none is added past it.
inline int LoopsUpTo(int times)
{
    double load = 0;
    const int wanted = times * Processors();
    if (getloadavg(&load, 1) != 1)
        return wanted;
    return std::max(0, wanted - int(load));
}

// Busy loops that load the machine while they live, each ended at `seconds`
// by itself should its owner not end it.
class BusyLoops {
public:
    bool Start(int count, int seconds)
    {
        for (int i = 0; i < count; ++i) {
            auto loop = std::make_unique<QProcess>();
            loop->start(QStringLiteral("timeout"),
                        {QString::number(seconds), QStringLiteral("sh"), QStringLiteral("-c"),
                         QStringLiteral("while :; do :; done")});
            if (!loop->waitForStarted(30000))
                return false;
            m_loops.push_back(std::move(loop));
        }
        return true;
    }
    ~BusyLoops()
    {
        // Asked to end: the time limit passes it on to its loop.
        for (auto& loop : m_loops)
            loop->terminate();
        for (auto& loop : m_loops)
            if (!loop->waitForFinished(10000)) {
                loop->kill();
                loop->waitForFinished(10000);
            }
    }

private:
    std::vector<std::unique_ptr<QProcess>> m_loops;
};

// The environment of the program started on X display `display` with the
// session bus at `bus`, fresh folders under `home` (made here), and none of
// the caller's desktop settings.
inline QProcessEnvironment ProgramEnvironment(const QString& home, const QString& display, const QString& bus)
{
    QDir().mkpath(home + "/runtime");
    QFile::setPermissions(home + "/runtime", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"VLA2200_EXTRA_PORTS", "QT_QPA_PLATFORMTHEME", "QT_PLUGIN_PATH",
                             "QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION",
                             "AT_SPI_BUS_ADDRESS"})
        env.remove(name);
    env.insert("HOME", home);
    env.insert("XDG_CONFIG_HOME", home + "/config");
    env.insert("XDG_DATA_HOME", home + "/data");
    env.insert("XDG_RUNTIME_DIR", home + "/runtime");
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("DISPLAY", display);
    env.insert("DBUS_SESSION_BUS_ADDRESS", bus);
    return env;
}

// Starts `a11y` as an accessibility bus named `name` that starts the
// desktop's registry on demand by its own service file (`serviceFile`), in
// the environment of a program on X display `display` with the session bus
// at `session`, as the desktop's own bus does. False where it could not.
inline bool StartA11yBusStartingTheRegistry(SessionBus& a11y, const QString& name, const QByteArray& serviceFile,
                                            const QString& display, const QString& session)
{
    const QString services = testsupport::TempRoot() + "/" + name + "-services";
    QFile service(services + "/org.a11y.atspi.Registry.service");
    if (!QDir().mkpath(services) || !service.open(QIODevice::WriteOnly) || service.write(serviceFile) != serviceFile.size())
        return false;
    service.close();
    return a11y.Start(name, services,
                      testsupport::AccessibilityEnvironment(
                          ProgramEnvironment(testsupport::TempRoot() + "/home-" + name, display, session)));
}

// Sets (or, with an empty value, removes) a property of the root window of
// X display `display`, as a desktop does.
inline bool SetRootProperty(const QString& display, const QString& name, const QString& value)
{
    QProcess xprop;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display);
    xprop.setProcessEnvironment(env);
    xprop.start(QStringLiteral("xprop"), value.isEmpty() ? QStringList{"-root", "-remove", name}
                                                         : QStringList{"-root", "-f", name, "8s", "-set", name, value});
    return xprop.waitForFinished(30000) && xprop.exitCode() == 0;
}

} // namespace busdesk
