// The program as a screen reader meets it on an X display: the desktop's
// own accessibility registry (at-spi2-core's) on an accessibility bus of
// the test's own, the program's toolkit bridge embedded in it, and the
// tree read from the registry as a screen reader reads it, over the bus.

#include "BusPeers.h"
#include "support/AccessibilityPrograms.h"
#include "support/ProcessSignal.h"
#include "support/TestEnvironment.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QMultiHash>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

#include <csignal>

namespace {

struct Node {
    QString service;
    QString path;
};

QList<Node> childrenOf(const QDBusConnection& bus, const Node& node)
{
    const QDBusMessage reply = bus.call(
        QDBusMessage::createMethodCall(node.service, node.path, "org.a11y.atspi.Accessible", "GetChildren"));
    QList<Node> out;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return out;
    const QDBusArgument list = reply.arguments().first().value<QDBusArgument>();
    list.beginArray();
    while (!list.atEnd()) {
        QString service;
        QDBusObjectPath path;
        list.beginStructure();
        list >> service >> path;
        list.endStructure();
        out.push_back({service, path.path()});
    }
    list.endArray();
    return out;
}

QString nameOf(const QDBusConnection& bus, const Node& node)
{
    QDBusMessage get =
        QDBusMessage::createMethodCall(node.service, node.path, "org.freedesktop.DBus.Properties", "Get");
    get << QStringLiteral("org.a11y.atspi.Accessible") << QStringLiteral("Name");
    const QDBusMessage reply = bus.call(get);
    return reply.arguments().isEmpty() ? QString()
                                       : reply.arguments().first().value<QDBusVariant>().variant().toString();
}

QString roleOf(const QDBusConnection& bus, const Node& node)
{
    const QDBusMessage reply = bus.call(
        QDBusMessage::createMethodCall(node.service, node.path, "org.a11y.atspi.Accessible", "GetRoleName"));
    return reply.arguments().isEmpty() ? QString() : reply.arguments().first().toString();
}

// Ends a process the test started, however the test ends.
struct Ended {
    QProcess& process;
    ~Ended()
    {
        if (process.state() == QProcess::NotRunning)
            return;
        testsupport::SignalProcess(process.processId(), SIGKILL);
        process.waitForFinished(10000);
    }
};

} // namespace

// Every read-out is said with the caption beside it (not only as its
// number), every field with its label, the port list with what it is for;
// and no field, list or box of the program goes without a name.
TEST(DesktopScreenReader, OnAnXDisplayTheDesktopsRegistryNamesEveryReadOutAndField)
{
    const QString registryd = testsupport::AccessibilityProgram(QStringLiteral("at-spi2-registryd"));
    ASSERT_FALSE(registryd.isEmpty()) << "at-spi2-core is not unpacked (bash scripts/test.sh unpacks it into the build tree)";
    busdesk::XServer x;
    ASSERT_TRUE(x.Start()) << x.Error().toStdString();
    busdesk::SessionBus session;
    ASSERT_TRUE(session.Start()) << session.Error().toStdString();
    busdesk::SessionBus a11y;
    ASSERT_TRUE(a11y.Start(QStringLiteral("a11y-bus"))) << a11y.Error().toStdString();

    // The desktop's accessibility service on the session bus: a screen
    // reader is on, and its bus is the test's.
    busdesk::DesktopServices desktop(a11y.Address());
    ASSERT_TRUE(desktop.Register(session.Address()));
    QProcessEnvironment env =
        busdesk::ProgramEnvironment(testsupport::TempRoot() + "/home-reader", x.Display(), session.Address());

    QProcess registry;
    const Ended registryEnds{registry};
    QProcessEnvironment registryEnv = testsupport::AccessibilityEnvironment(env);
    registryEnv.insert("AT_SPI_BUS_ADDRESS", a11y.Address());
    registry.setProcessEnvironment(registryEnv);
    registry.setProcessChannelMode(QProcess::MergedChannels);
    registry.start(registryd, {});
    ASSERT_TRUE(registry.waitForStarted(30000)) << registry.errorString().toStdString();
    QDBusConnection reader = QDBusConnection::connectToBus(a11y.Address(), QStringLiteral("reader"));
    ASSERT_TRUE(reader.isConnected());
    const QString kRegistry = QStringLiteral("org.a11y.atspi.Registry");
    // Bounds that only end a hang.
    ASSERT_TRUE(QTest::qWaitFor([&] { return reader.interface()->isServiceRegistered(kRegistry).value(); }, 30000))
        << "the registry did not start: " << registry.readAll().toStdString();

    QProcess program;
    const Ended programEnds{program};
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(QStringLiteral(VLA_BUILD_TREE "/vla2200-utility"), {});
    ASSERT_TRUE(program.waitForStarted(30000));
    const Node root{kRegistry, QStringLiteral("/org/a11y/atspi/accessible/root")};
    QList<Node> apps;
    const bool embedded = QTest::qWaitFor(
        [&] {
            apps = childrenOf(reader, root);
            return !apps.isEmpty() || program.state() == QProcess::NotRunning;
        },
        60000);
    ASSERT_TRUE(embedded && !apps.isEmpty()) << program.readAll().toStdString();

    // The whole tree, read once the main window is there.
    QMultiHash<QString, QString> rolesByName;
    QStringList unnamed;
    const auto read = [&] {
        rolesByName.clear();
        unnamed.clear();
        QList<Node> todo = apps;
        for (int seen = 0; !todo.isEmpty() && seen < 20000; ++seen) {
            const Node node = todo.takeFirst();
            const QString name = nameOf(reader, node);
            const QString role = roleOf(reader, node);
            rolesByName.insert(name, role);
            if (name.isEmpty() && QStringList{"entry", "text", "combo box", "check box", "radio button",
                                              "spin button", "password text"}
                                      .contains(role))
                unnamed << role + " " + node.path;
            todo += childrenOf(reader, node);
        }
    };
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            read();
            return rolesByName.contains(QStringLiteral("Frequency")) || program.state() == QProcess::NotRunning;
        },
        60000))
        << program.readAll().toStdString();

    const char* fields[] = {"Forward W",   "Reflected W", "SWR",           "Bypass SWR", "Frequency",
                            "Input W",     "PA Current",  "PA Voltage",    "Temperature C", "Dissipated W",
                            "Efficiency %", "IP",         "Port",          "Local folder for firmware files",
                            "Activity Log", "Command Tester replies",      "VLA2200 display",
                            "Enter VLA2200 command. Return key or semicolon sends",
                            "Choose Serial Port connected to VLA2200"};
    for (const char* field : fields) {
        QStringList roles = rolesByName.values(QString::fromUtf8(field));
        roles.removeAll(QStringLiteral("label"));
        EXPECT_FALSE(roles.isEmpty()) << "no control is named \"" << field << "\" (only its caption, if any)";
    }
    EXPECT_TRUE(unnamed.isEmpty()) << unnamed.join(", ").toStdString();

    QDBusConnection::disconnectFromBus(QStringLiteral("reader"));
}
