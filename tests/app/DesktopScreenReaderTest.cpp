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
    ASSERT_FALSE(registryd.isEmpty()) << "at-spi2-core is not installed (bash scripts/test.sh installs it)";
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

// A desktop where no screen reader ran yet: the accessibility bus starts
// the desktop's registry when it is first asked (as the desktop's own
// service file does, less its registration with a session manager, which
// this desktop has not), and the session bus answers each connection 1.5 s
// late (the registry's start pays it too). The registry's start is not its
// answer: the program is on the registry once the registry answers, and
// the Activity Log blames no service.
TEST(DesktopScreenReader, OnAnXDisplayARegistryStartedOnDemandBehindASlowBusHasTheProgram)
{
    const QString registryd = testsupport::AccessibilityProgram(QStringLiteral("at-spi2-registryd"));
    ASSERT_FALSE(registryd.isEmpty()) << "at-spi2-core is not installed (bash scripts/test.sh installs it)";
    busdesk::XServer x;
    ASSERT_TRUE(x.Start()) << x.Error().toStdString();
    busdesk::SessionBus session;
    ASSERT_TRUE(session.Start()) << session.Error().toStdString();
    busdesk::LateBus late;
    ASSERT_TRUE(late.Listen(testsupport::TempRoot() + "/greets-late-bus", session.SocketPath(), 1500));

    const QString services = testsupport::TempRoot() + "/a11y-services";
    ASSERT_TRUE(QDir().mkpath(services));
    QFile service(services + "/org.a11y.atspi.Registry.service");
    ASSERT_TRUE(service.open(QIODevice::WriteOnly));
    service.write("[D-BUS Service]\nName=org.a11y.atspi.Registry\nExec=" + registryd.toUtf8() + "\n");
    service.close();
    busdesk::SessionBus a11y;
    ASSERT_TRUE(a11y.Start(QStringLiteral("a11y-bus"), services,
                           testsupport::AccessibilityEnvironment(busdesk::ProgramEnvironment(
                               testsupport::TempRoot() + "/home-registry", x.Display(), late.Address()))))
        << a11y.Error().toStdString();
    busdesk::DesktopServices desktop(a11y.Address());
    ASSERT_TRUE(desktop.Register(session.Address()));

    QProcessEnvironment env =
        busdesk::ProgramEnvironment(testsupport::TempRoot() + "/home-reader-late", x.Display(), late.Address());
    env.insert("QT_PLUGIN_PATH", VLA_TEST_DESKTOP_PLUGINS);
    env.insert("QT_QPA_PLATFORMTHEME", "vla-test-desktop");
    QProcess program;
    const Ended programEnds{program};
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(QStringLiteral(VLA_BUILD_TREE "/vla2200-utility"), {});
    ASSERT_TRUE(program.waitForStarted(30000));
    QString said;
    const auto running = [&] {
        said += QString::fromLocal8Bit(program.readAll());
        return program.state() != QProcess::NotRunning;
    };

    QDBusConnection reader = QDBusConnection::connectToBus(a11y.Address(), QStringLiteral("reader-late"));
    ASSERT_TRUE(reader.isConnected());
    const QString kRegistry = QStringLiteral("org.a11y.atspi.Registry");
    // Whether it owns its name is asked without asking it, which would
    // start it. Bounds that only end a hang.
    ASSERT_TRUE(busdesk::WaitAwake(
        [&] { return !running() || reader.interface()->isServiceRegistered(kRegistry).value(); }, 60000))
        << "the registry was never started; its bus said: " << a11y.Complaints().toStdString()
        << "; the program said: " << said.toStdString();
    const Node root{kRegistry, QStringLiteral("/org/a11y/atspi/accessible/root")};
    EXPECT_TRUE(busdesk::WaitAwake([&] { return !running() || !childrenOf(reader, root).isEmpty(); }, 60000));
    static_cast<void>(busdesk::WaitAwake([&] { return !running() || said.contains("\nsettled"); }, 60000));
    EXPECT_TRUE(running()) << said.toStdString();
    EXPECT_FALSE(childrenOf(reader, root).isEmpty()) << "the program is not on the registry; it said: "
                                                     << said.toStdString();
    EXPECT_FALSE(said.contains("did not answer")) << said.toStdString() << a11y.Complaints().toStdString();
    QDBusConnection::disconnectFromBus(QStringLiteral("reader-late"));
}
