#pragma once
// Peers of a program started as on a desktop: an X server (Xvfb), a session
// bus (a real dbus-daemon with a configuration of its own), and the
// desktop's services on that bus that the program's toolkit asks for (the
// accessibility bus's status and address, the global menu's registrar),
// played by the test and recording what the program asked them.

#include "support/TestEnvironment.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <atomic>
#include <functional>
#include <thread>

namespace busdesk {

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
    ~Served()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(10000);
        }
    }
    const QString& Error() const { return m_error; }

protected:
    // Starts `program` and reads its first line; false (with Error()) when
    // it is not installed or says nothing.
    bool StartAndRead(const QString& program, const QStringList& arguments, QString& line)
    {
        const QString found = QStandardPaths::findExecutable(program);
        if (found.isEmpty()) {
            m_error = program + " is not installed (bash scripts/test.sh installs it)";
            return false;
        }
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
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
// temporary folder.
class SessionBus : public Served {
public:
    bool Start()
    {
        m_socket = testsupport::TempRoot() + "/session-bus";
        const QString config = testsupport::TempRoot() + "/session-bus.conf";
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        file.write(QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                                  " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                                  "<busconfig><type>session</type><listen>unix:path=%1</listen>"
                                  "<auth>EXTERNAL</auth><policy context=\"default\">"
                                  "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                                  "<allow own=\"*\"/></policy></busconfig>\n")
                       .arg(m_socket)
                       .toUtf8());
        file.close();
        return StartAndRead(QStringLiteral("dbus-daemon"),
                            {"--config-file=" + config, "--nofork", "--nosyslog", "--print-address=1"}, m_address);
    }
    const QString& Address() const { return m_address; }
    const QString& SocketPath() const { return m_socket; }

private:
    QString m_address;
    QString m_socket;
};

// An X server of the test's own; Display() names it (":N").
class XServer : public Served {
public:
    bool Start()
    {
        QString number;
        if (!StartAndRead(QStringLiteral("Xvfb"),
                          {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "1280x1024x24"}, number))
            return false;
        m_display = ":" + number;
        return true;
    }
    const QString& Display() const { return m_display; }

    // Whether a window whose title matches `title` (a regular expression)
    // is on the screen.
    bool Shows(const QString& title) const
    {
        QProcess search;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", m_display);
        search.setProcessEnvironment(env);
        search.start(QStringLiteral("xdotool"), {"search", "--onlyvisible", "--name", title});
        return search.waitForFinished(30000) && search.exitCode() == 0 &&
               !search.readAllStandardOutput().trimmed().isEmpty();
    }

private:
    QString m_display;
};

// The desktop's services the toolkit asks the session bus for: the
// accessibility bus (its status says a screen reader is on; the address it
// gives is none) and the global menu's registrar. Every call is recorded
// as "interface.member".
class DesktopServices : public QDBusVirtualObject {
public:
    bool Register(const QString& address)
    {
        m_bus = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address, QStringLiteral("desktop")));
        return m_bus->isConnected() && m_bus->registerService(QStringLiteral("org.a11y.Bus")) &&
               m_bus->registerService(QStringLiteral("com.canonical.AppMenu.Registrar")) &&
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

    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        m_calls << message.interface() + "." + message.member();
        QDBusMessage reply = message.createReply();
        if (message.member() == QLatin1String("Get"))
            reply = message.createReply(QVariant::fromValue(QDBusVariant(true)));
        else if (message.member() == QLatin1String("GetAll"))
            reply = message.createReply(QVariantMap{{"IsEnabled", true}, {"ScreenReaderEnabled", true}});
        else if (message.member() == QLatin1String("GetAddress"))
            reply = message.createReply(QString());
        connection.send(reply);
        return true;
    }

private:
    std::unique_ptr<QDBusConnection> m_bus;
    QStringList m_calls;
};

} // namespace busdesk
