// The program as a screen reader meets it on an X display: the desktop's
// own accessibility registry (at-spi2-core's) on an accessibility bus of
// the test's own, the program's toolkit bridge embedded in it, and the
// tree read from the registry as a screen reader reads it, over the bus.

#include "BusPeers.h"
#include "DesktopReport.h"
#include "support/AccessibilityPrograms.h"
#include "support/ProcessSignal.h"
#include "support/ProgramKill.h"
#include "support/SimHarness.h"
#include "support/TestEnvironment.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QMultiHash>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>
#include <functional>
#include <memory>
#include <optional>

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

// A call on the node's interface `face`; its reply's arguments, or none.
QVariantList ask(const QDBusConnection& bus, const Node& node, const char* face, const char* member,
                 const QVariantList& arguments = {})
{
    QDBusMessage call = QDBusMessage::createMethodCall(node.service, node.path,
                                                       QStringLiteral("org.a11y.atspi.") + face, member);
    call.setArguments(arguments);
    const QDBusMessage reply = bus.call(call);
    return reply.type() == QDBusMessage::ReplyMessage ? reply.arguments() : QVariantList{};
}

// The states a screen reader goes by (the bits of the registry's state set).
constexpr int kChecked = 4;
constexpr int kEnabled = 8;
constexpr int kShowing = 25;

bool hasState(const QDBusConnection& bus, const Node& node, int state)
{
    const QVariantList reply = ask(bus, node, "Accessible", "GetState");
    if (reply.isEmpty())
        return false;
    QList<uint> words;
    reply.first().value<QDBusArgument>() >> words;
    return words.size() > state / 32 && (words.at(state / 32) >> (state % 32) & 1u) != 0;
}

// Where the node is on the screen.
QRect extentsOf(const QDBusConnection& bus, const Node& node)
{
    const QVariantList reply = ask(bus, node, "Component", "GetExtents", {QVariant::fromValue(uint(0))});
    if (reply.isEmpty())
        return {};
    int x = 0, y = 0, w = 0, h = 0;
    const QDBusArgument box = reply.first().value<QDBusArgument>();
    box.beginStructure();
    box >> x >> y >> w >> h;
    box.endStructure();
    return {x, y, w, h};
}

// The node's words as its text, which a screen reader reads and reviews.
QString textOf(const QDBusConnection& bus, const Node& node)
{
    const QVariantList reply = ask(bus, node, "Text", "GetText", {0, -1});
    return reply.isEmpty() ? QString() : reply.first().toString();
}

// One node of the tree as read: what a screen reader says of it and the
// top-level window it is in.
struct Read {
    Node node;
    QString name;
    QString role;
    int window = -1;
    bool inList = false; // inside a combo box (its list, drawn only when opened)
    QString windowPath;  // its top-level window's node
};


// The desktop a screen reader user has: an X display, a session bus whose
// accessibility service names an accessibility bus of the test's own, the
// desktop's registry on it, and the program started there with the
// preferences `prefs` (key, value) and the environment `extra`, embedded in
// the registry. Read() reads its tree as a screen reader does.
class ReaderDesktop {
public:
    void Start(const QString& name, const QList<std::pair<QString, QString>>& prefs = {},
               const QList<std::pair<QString, QString>>& extra = {})
    {
        const QString registryd = testsupport::AccessibilityProgram(QStringLiteral("at-spi2-registryd"));
        ASSERT_FALSE(registryd.isEmpty()) << "at-spi2-core is not unpacked (bash scripts/test.sh unpacks it into the build tree)";
        ASSERT_TRUE(m_x.Start()) << m_x.Error().toStdString();
        ASSERT_TRUE(m_session.Start()) << m_session.Error().toStdString();
        ASSERT_TRUE(m_a11y.Start(QStringLiteral("a11y-bus"))) << m_a11y.Error().toStdString();
        // The desktop's accessibility service on the session bus: a screen
        // reader is on, and its bus is the test's. It answers on a thread of
        // its own, as another program of the desktop does: the test's
        // blocking calls to the program must not hold it (a program asking
        // it while it was asked itself held both for the bus's 25 s).
        m_desktop = std::make_unique<busdesk::DesktopServices>(m_a11y.Address());
        m_servicesThread.start();
        m_desktop->moveToThread(&m_servicesThread);
        ASSERT_TRUE(m_desktop->Register(m_session.Address()));
        const QString home = testsupport::TempRoot() + "/home-" + name;
        QDir(home).removeRecursively();
        QDir().mkpath(home + "/config");
        QFile file(home + "/config/VLA2200UtilPrefs");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        for (const auto& [key, value] : prefs)
            file.write(key.toUtf8() + '\n' + value.toUtf8() + '\n');
        file.close();
        QProcessEnvironment env = busdesk::ProgramEnvironment(home, m_x.Display(), m_session.Address());

        QProcessEnvironment registryEnv = testsupport::AccessibilityEnvironment(env);
        registryEnv.insert("AT_SPI_BUS_ADDRESS", m_a11y.Address());
        m_registry.setProcessEnvironment(registryEnv);
        m_registry.setProcessChannelMode(QProcess::MergedChannels);
        m_registry.start(registryd, {});
        ASSERT_TRUE(m_registry.waitForStarted(30000)) << m_registry.errorString().toStdString();
        m_reader = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(m_a11y.Address(), QStringLiteral("reader")));
        ASSERT_TRUE(m_reader->isConnected());
        // Bounds that only end a hang.
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_reader->interface()->isServiceRegistered(kRegistry).value(); },
                                    30000))
            << "the registry did not start: " << m_registry.readAll().toStdString();

        for (const auto& [key, value] : extra)
            env.insert(key, value);
        m_program.setProcessEnvironment(env);
        m_program.setProcessChannelMode(QProcess::MergedChannels);
        m_program.start(QStringLiteral(VLA_BUILD_TREE "/vla2200-utility"), {});
        ASSERT_TRUE(m_program.waitForStarted(30000));
        const Node root{kRegistry, QStringLiteral("/org/a11y/atspi/accessible/root")};
        const bool embedded = QTest::qWaitFor(
            [&] {
                m_apps = childrenOf(*m_reader, root);
                return !m_apps.isEmpty() || m_program.state() == QProcess::NotRunning;
            },
            60000);
        ASSERT_TRUE(embedded && !m_apps.isEmpty()) << m_program.readAll().toStdString();
    }

    ~ReaderDesktop()
    {
        for (QProcess* p : {&m_program, &m_registry})
            if (p->state() != QProcess::NotRunning)
                testsupport::KillProgram(*p);
        if (m_reader)
            QDBusConnection::disconnectFromBus(QStringLiteral("reader"));
    }

    const QDBusConnection& Reader() const { return *m_reader; }
    const QString& Display() const { return m_x.Display(); }
    // The environment of another program of the desktop, at home in `home`.
    QProcessEnvironment Environment(const QString& home) const
    {
        return busdesk::ProgramEnvironment(home, m_x.Display(), m_session.Address());
    }
    bool Running() const { return m_program.state() != QProcess::NotRunning; }
    QString Said() { return QString::fromLocal8Bit(m_program.readAll()); }

    // The whole tree, each top-level window's nodes under its index.
    QList<Read> Tree() const
    {
        QList<Read> tree;
        QList<Read> todo;
        for (const Node& app : m_apps)
            for (const Node& window : childrenOf(*m_reader, app))
                todo.push_back({window, {}, {}, -1, false, window.path});
        int windows = 0;
        for (int seen = 0; !todo.isEmpty() && seen < 20000; ++seen) {
            Read r = todo.takeFirst();
            r.name = nameOf(*m_reader, r.node);
            r.role = roleOf(*m_reader, r.node);
            if (r.window < 0)
                r.window = windows++;
            const bool inList = r.inList || r.role == QLatin1String("combo box");
            for (const Node& child : childrenOf(*m_reader, r.node))
                todo.push_back({child, {}, {}, r.window, inList, r.windowPath});
            tree.push_back(r);
        }
        return tree;
    }

    // Waits until the tree holds a node that `wanted` takes; that node.
    std::optional<Read> WaitFor(const std::function<bool(const Read&)>& wanted) const
    {
        std::optional<Read> found;
        static_cast<void>(QTest::qWaitFor(
            [&] {
                for (const Read& r : Tree())
                    if (wanted(r)) {
                        found = r;
                        return true;
                    }
                return !Running();
            },
            60000));
        return found;
    }

private:
    const QString kRegistry = QStringLiteral("org.a11y.atspi.Registry");
    busdesk::XServer m_x;
    busdesk::SessionBus m_session;
    busdesk::SessionBus m_a11y;
    std::unique_ptr<busdesk::DesktopServices> m_desktop;
    // Ended before the services it runs are taken down.
    struct ServicesThread : QThread {
        ~ServicesThread() override
        {
            quit();
            wait();
        }
    } m_servicesThread;
    QProcess m_registry;
    QProcess m_program;
    std::unique_ptr<QDBusConnection> m_reader;
    QList<Node> m_apps;
};

// Debian's screen reader on the desktop, unpacked into the build tree: its
// settings its own (speech on, but no speech server: what it says goes to
// its debug log only, each utterance a line "SPEECH OUTPUT: '…'"). The log
// is a terminal the test holds, which it writes a line at a time (to a
// file or a pipe it writes in blocks of 8 KB, long after it spoke).
class Orca {
public:
    void Start(const ReaderDesktop& desktop, const QString& name)
    {
        const QString script = testsupport::ScreenReaderScript();
        ASSERT_FALSE(script.isEmpty()) << "orca is not unpacked (bash scripts/test.sh unpacks it into the build tree)";
        const QString home = testsupport::TempRoot() + "/home-" + name;
        QDir(home).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(home + "/data/orca"));
        QFile settings(home + "/data/orca/user-settings.conf");
        ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
        settings.write(R"({"general": {"speechServerFactory": ""}, "pronunciations": {}, "keybindings": {},
                          "profiles": {"default": {"profile": ["Default", "default"], "speechServerFactory": ""}}})");
        settings.close();
        m_terminal = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(m_terminal, 0);
        char log[128] = {};
        ASSERT_TRUE(::grantpt(m_terminal) == 0 && ::unlockpt(m_terminal) == 0 &&
                    ::ptsname_r(m_terminal, log, sizeof log) == 0);
        m_reading = std::make_unique<QSocketNotifier>(m_terminal, QSocketNotifier::Read);
        QObject::connect(m_reading.get(), &QSocketNotifier::activated, [this] { Drain(); });
        m_orca.setProcessEnvironment(testsupport::ScreenReaderEnvironment(desktop.Environment(home)));
        m_orca.setProcessChannelMode(QProcess::MergedChannels);
        // Orca runs once per user: another test's (the suite run twice at
        // once) makes it refuse to start, in these words (orca 43 and 48
        // alike); it is tried again once that one has ended. Bounds that
        // only end a hang.
        const QString another = QStringLiteral("Another screen reader process is already running");
        // It logs its entry into its event loop, where it starts to listen:
        // "Starting registry" (Debian 12's orca 43), "Starting Atspi main
        // event loop" (Debian 13's orca 48).
        const auto listening = [this] {
            return Log().contains("ORCA: Starting registry") || Log().contains("ORCA: Starting Atspi main event loop");
        };
        QString said;
        for (int attempt = 0; attempt < 60; ++attempt) {
            m_orca.start(QStringLiteral("/usr/bin/python3"), {script, QStringLiteral("--debug-file=") + log});
            ASSERT_TRUE(m_orca.waitForStarted(30000)) << m_orca.errorString().toStdString();
            static_cast<void>(QTest::qWaitFor(
                [&] { return listening() || m_orca.state() == QProcess::NotRunning; },
                60000));
            said = QString::fromLocal8Bit(m_orca.readAll());
            if (m_orca.state() != QProcess::NotRunning || !said.contains(another))
                break;
            QTest::qWait(5000);
        }
        ASSERT_TRUE(m_orca.state() != QProcess::NotRunning && listening())
            << said.toStdString() << Log().toStdString();
    }
    ~Orca()
    {
        if (m_orca.state() != QProcess::NotRunning) {
            testsupport::SignalProcess(m_orca.processId(), SIGKILL);
            m_orca.waitForFinished(10000);
        }
        m_reading.reset();
        if (m_terminal >= 0)
            ::close(m_terminal);
    }

    // Its debug log so far.
    const QString& Log()
    {
        Drain();
        return m_log;
    }
    // What it has said, one utterance an entry, in order.
    QStringList Spoken()
    {
        // An utterance may run over several lines (a message's).
        static const QRegularExpression utterance(QStringLiteral("SPEECH OUTPUT: '(.*?)'[ \\[]*\\{'established"),
                                                  QRegularExpression::DotMatchesEverythingOption);
        QStringList out;
        for (auto it = utterance.globalMatch(Log()); it.hasNext();)
            out << it.next().captured(1);
        return out;
    }
    // Types `keys` where the focus is and waits until it has said
    // something `done` takes; what it said since the last call (the rest
    // of what the last keys made it say included), in one line, or empty
    // where it never says it.
    QString SaysAfter(const QString& display, const QString& keys, const std::function<bool(const QString&)>& done)
    {
        const qsizetype since = m_told;
        const qsizetype typed = Spoken().size();
        busdesk::XDo(display, {"key", "--clearmodifiers", keys});
        if (!WaitToSay(typed, done))
            return {};
        const QStringList said = Spoken();
        m_told = said.size();
        return said.mid(since).join(QLatin1Char(' '));
    }
    // Waits until what it has said since its `since` first utterances
    // holds something `wanted` takes; whether it did. The bound only ends
    // a hang: with the whole suite on one processor beside a build, orca,
    // the registry and the program have taken over a minute for one step.
    bool WaitToSay(qsizetype since, const std::function<bool(const QString&)>& wanted)
    {
        return QTest::qWaitFor(
            [&] {
                const QStringList said = Spoken().mid(since);
                return std::any_of(said.begin(), said.end(), wanted);
            },
            180000);
    }

private:
    void Drain()
    {
        char chunk[65536];
        for (ssize_t n; (n = ::read(m_terminal, chunk, sizeof chunk)) > 0;)
            m_log += QString::fromUtf8(chunk, n);
    }

    QProcess m_orca;
    int m_terminal = -1;
    std::unique_ptr<QSocketNotifier> m_reading;
    QString m_log;
    qsizetype m_told = 0; // utterances SaysAfter has returned
};

} // namespace

// Every read-out is said with the caption beside it (not only as its
// number), every field with its label, the port list with what it is for;
// and no field, list or box of the program goes without a name.
TEST(DesktopScreenReader, OnAnXDisplayTheDesktopsRegistryNamesEveryReadOutAndField)
{
    ReaderDesktop desktop;
    desktop.Start(QStringLiteral("reader"));
    if (HasFatalFailure())
        return;

    QMultiHash<QString, QString> rolesByName;
    QStringList unnamed;
    const auto read = [&] {
        rolesByName.clear();
        unnamed.clear();
        for (const Read& r : desktop.Tree()) {
            rolesByName.insert(r.name, r.role);
            if (r.name.isEmpty() && QStringList{"entry", "text", "combo box", "check box", "radio button",
                                                "spin button", "password text"}
                                        .contains(r.role))
                unnamed << r.role + " " + r.node.path;
        }
    };
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            read();
            return rolesByName.contains(QStringLiteral("Frequency")) || !desktop.Running();
        },
        60000))
        << desktop.Said().toStdString();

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
}

// With the amplifier there (the simulator on the serial port the user
// chose), as a screen reader reads the windows a user opens: every one-of
// choice is a radio button, the chosen port is the port list's value, no
// control it says lies outside its window, every window has a name (the
// message box too), and the clock's two times are named by their values.
TEST(DesktopScreenReader, OnAnXDisplayChoicesTimesPortsAndWindowsAreSaidAsTheyAre)
{
    testsupport::SimHarness amplifier;
    ASSERT_TRUE(amplifier.isRunning()) << amplifier.error().toStdString();
    ReaderDesktop desktop;
    desktop.Start(QStringLiteral("reader-amplifier"), {{"PortName", amplifier.ptyPath()}, {"Tab", "2"}},
                  {{"VLA2200_EXTRA_PORTS", amplifier.ptyPath()}});
    if (HasFatalFailure())
        return;
    const QDBusConnection& reader = desktop.Reader();
    const auto find = [](const QList<Read>& tree, const char* name, const char* role) -> std::optional<Read> {
        for (const Read& r : tree)
            if (r.name == QLatin1String(name) && r.role == QLatin1String(role))
                return r;
        return std::nullopt;
    };
    const std::optional<Read> first = desktop.WaitFor(
        [](const Read& r) { return r.name == QLatin1String("Set Date and Time") && r.role == QLatin1String("push button"); });
    ASSERT_TRUE(first) << desktop.Said().toStdString();
    const QList<Read> mainWindow = desktop.Tree();
    const std::optional<Read> clockButton = find(mainWindow, "Set Date and Time", "push button");
    const std::optional<Read> testButton = find(mainWindow, "Test Communications", "push button");
    ASSERT_TRUE(clockButton && testButton);
    // As a user presses them: once the window is on the screen, its start
    // (the amplifier's identification) over. The tree is read from the
    // start on, before the window shows.
    const Node window{first->node.service, first->windowPath};
    ASSERT_TRUE(QTest::qWaitFor([&] { return hasState(reader, window, kShowing) || !desktop.Running(); }, 60000))
        << desktop.Said().toStdString();
    // Once the amplifier has answered, its clock can be set.
    ASSERT_TRUE(QTest::qWaitFor([&] { return hasState(reader, clockButton->node, kEnabled) || !desktop.Running(); },
                                60000))
        << desktop.Said().toStdString();

    // The port list says the chosen port (the name of the simulator's
    // terminal, as the list shows it).
    const QString port = QFileInfo(amplifier.ptyPath()).fileName();
    bool portSaid = false;
    for (const Read& r : mainWindow)
        if (r.role == QLatin1String("combo box") && (r.name.contains(port) || textOf(reader, r.node).contains(port)))
            portSaid = true;
    EXPECT_TRUE(portSaid) << "no list says " << port.toStdString();

    // A message box (Test Communications' answer), then the clock window
    // over the main window, each found by what it shows; each has a name.
    const struct {
        std::optional<Read> button;
        std::function<bool(const Read&)> shows;
    } opened[] = {
        {testButton, [](const Read& r) { return r.name.startsWith(QLatin1String("VLA2200 MCU")); }},
        {clockButton, [](const Read& r) { return r.name == QLatin1String("PC Date and Time:") && r.role == QLatin1String("label"); }},
    };
    for (const auto& o : opened) {
        // A button is held while an exchange of the link runs.
        ASSERT_TRUE(QTest::qWaitFor([&] { return hasState(reader, o.button->node, kEnabled) || !desktop.Running(); },
                                    60000));
        ask(reader, o.button->node, "Action", "DoAction", {0});
        const std::optional<Read> shown = desktop.WaitFor(o.shows);
        ASSERT_TRUE(shown) << o.button->name.toStdString() << " showed nothing; " << desktop.Said().toStdString();
        EXPECT_FALSE(nameOf(reader, {shown->node.service, shown->windowPath}).trimmed().isEmpty())
            << "the window " << o.button->name.toStdString() << " opened has no name";
    }

    const QList<Read> tree = desktop.Tree();
    QMap<int, QRect> windows;
    QStringList outside;
    QStringList unnamedWindows;
    QStringList notRadio;
    int radios = 0;
    // The one-of choices of the Operate tab and the clock window.
    const QStringList choices = {"STBY", "OPER", "ANT 1", "ANT 2", "IN", "BYP", "1.8", "14", "AUX", "UTC", "Local"};
    for (const Read& r : tree) {
        if (!windows.contains(r.window)) {
            windows.insert(r.window, extentsOf(reader, r.node));
            if (hasState(reader, r.node, kShowing) && r.name.trimmed().isEmpty())
                unnamedWindows << r.role + " " + r.node.path;
            continue;
        }
        if (choices.contains(r.name) && r.role != QLatin1String("label")) {
            if (r.role == QLatin1String("radio button"))
                ++radios;
            else
                notRadio << r.name + " (" + r.role + ")";
        }
        // A combo box's list says it shows while closed, at 0,0: the
        // toolkit's own, and no screen reader reads it before it opens.
        if (!r.inList && hasState(reader, r.node, kShowing)) {
            const QRect at = extentsOf(reader, r.node);
            if (at.isValid() && !at.intersects(windows.value(r.window)))
                outside << QStringLiteral("%1 \"%2\" at %3,%4").arg(r.role, r.name).arg(at.x()).arg(at.y());
        }
    }
    EXPECT_GE(radios, choices.size()) << "not radio buttons: " << notRadio.join(", ").toStdString();
    EXPECT_TRUE(notRadio.isEmpty()) << notRadio.join(", ").toStdString();
    EXPECT_TRUE(outside.isEmpty()) << "shown outside their windows: " << outside.join(", ").toStdString();
    EXPECT_TRUE(unnamedWindows.isEmpty()) << "windows without a name: " << unnamedWindows.join(", ").toStdString();
    // Each time is the name of its label: the computer's clock at once,
    // the amplifier's once it has answered the window's question.
    const QRegularExpression time(QStringLiteral("\\d\\d:\\d\\d:\\d\\d"));
    QStringList named;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            named.clear();
            for (const Read& r : desktop.Tree())
                if (r.role == QLatin1String("label") && r.name.contains(time))
                    named << r.name;
            return named.size() >= 2 || !desktop.Running();
        },
        60000))
        << "labels named by a time: " << named.join(", ").toStdString();
}

// A desktop where no screen reader ran yet: the accessibility bus starts
// the desktop's registry when it is first asked, by the desktop's own
// service file (the registry registers with the desktop's session manager
// as it starts), and the session bus answers each connection 1.5 s late.
// The registry's start pays that twice (the accessibility bus's address,
// then its session-manager registration) before its own code answers
// anything. Its start is not its answer: the program is on the registry
// once the registry answers, and no word says a service did not answer.
// A registry held in its start (a session manager that never answers its
// registration) must not hold the window: the toolkit would wait on it for
// its 25 s; the accessibility is left out and the registry named.
TEST(DesktopScreenReader, OnAnXDisplayARegistryStartedOnDemandBehindASlowBusHasTheProgramOnceItAnswers)
{
    const QByteArray serviceFile = testsupport::AccessibilityServiceFile(QStringLiteral("org.a11y.atspi.Registry"));
    ASSERT_FALSE(serviceFile.isEmpty()) << "at-spi2-core is not unpacked (bash scripts/test.sh unpacks it into the build tree)";
    ASSERT_TRUE(serviceFile.contains("--use-gnome-session")) << serviceFile.toStdString();
    const QString kRegistry = QStringLiteral("org.a11y.atspi.Registry");
    const Node root{kRegistry, QStringLiteral("/org/a11y/atspi/accessible/root")};
    const QString kRegistryLate = QStringLiteral(
        "The desktop's accessibility registry did not answer within 2 s: the program runs without a screen reader.");
    struct Case {
        const char* what;
        bool managerNeverAnswers;
    };
    for (const Case& c : {Case{"no session manager", false}, Case{"a session manager that never answers", true}}) {
        SCOPED_TRACE(c.what);
        const QString tag = c.managerNeverAnswers ? QStringLiteral("-held") : QStringLiteral("-free");
        busdesk::XServer x;
        ASSERT_TRUE(x.Start()) << x.Error().toStdString();
        busdesk::SessionBus session;
        ASSERT_TRUE(session.Start("session-bus" + tag)) << session.Error().toStdString();
        busdesk::MuteOwner manager;
        if (c.managerNeverAnswers) {
            ASSERT_TRUE(manager.Own(session.Address(), "org.gnome.SessionManager"));
        }
        busdesk::LateBus late;
        ASSERT_TRUE(late.Listen(testsupport::TempRoot() + "/greets-late-bus" + tag, session.SocketPath(), 1500));

        busdesk::SessionBus a11y;
        ASSERT_TRUE(
            busdesk::StartA11yBusStartingTheRegistry(a11y, "a11y-bus" + tag, serviceFile, x.Display(), late.Address()))
            << a11y.Error().toStdString();
        busdesk::DesktopServices desktop(a11y.Address());
        ASSERT_TRUE(desktop.Register(session.Address()));

        QProcessEnvironment env =
            busdesk::ProgramEnvironment(testsupport::TempRoot() + "/home-reader" + tag, x.Display(), late.Address());
        busdesk::Reporting(env);
        QProcess program;
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.start(QStringLiteral(VLA_BUILD_TREE "/vla2200-utility"), {});
        ASSERT_TRUE(program.waitForStarted(30000));
        QString said;
        const auto running = [&] {
            said += QString::fromLocal8Bit(program.readAll());
            return program.state() != QProcess::NotRunning;
        };
        // An outer bound, not a measure.
        const bool shown = busdesk::WaitAwake(
            [&] { return !running() || (said.contains("\nsettled") && x.Shows(busdesk::kMainWindowTitle)); },
            busdesk::kWindowWithin);
        EXPECT_TRUE(shown && running()) << "no main window within " << busdesk::kWindowWithin / 1000
                                        << " s; the program said: " << said.toStdString();
        if (c.managerNeverAnswers) {
            EXPECT_TRUE(said.contains("log ") && said.contains(kRegistryLate)) << said.toStdString();
        } else {
            QDBusConnection reader = QDBusConnection::connectToBus(a11y.Address(), QStringLiteral("reader-late"));
            EXPECT_TRUE(reader.isConnected());
            // A bound that only ends a hang.
            EXPECT_TRUE(busdesk::WaitAwake([&] { return !running() || !childrenOf(reader, root).isEmpty(); }, 60000))
                << "the program is not on the registry; it said: " << said.toStdString();
            EXPECT_TRUE(running());
            EXPECT_FALSE(said.contains("did not answer")) << said.toStdString();
            QDBusConnection::disconnectFromBus(QStringLiteral("reader-late"));
        }
        testsupport::KillProgram(program);
    }
}

// What a screen reader speaks, with the amplifier there: Debian's orca on
// the desktop, driven from the keyboard as its user drives it. Tab onto the
// port list says the chosen port; Tab into the band group lands on the
// chosen band, says it chosen, and the focus stays there until the next key
// (which leaves the group); a message box is said once; orca's review of
// the clock window reads each time beside its caption.
TEST(DesktopScreenReader, OnAnXDisplayOrcaSpeaksThePortTheBandAndTheClocksTimesAsValues)
{
    testsupport::SimHarness amplifier;
    ASSERT_TRUE(amplifier.isRunning()) << amplifier.error().toStdString();
    ReaderDesktop desktop;
    desktop.Start(QStringLiteral("orca-amplifier"), {{"PortName", amplifier.ptyPath()}, {"Tab", "0"}},
                  {{"VLA2200_EXTRA_PORTS", amplifier.ptyPath()}});
    if (HasFatalFailure())
        return;
    const QDBusConnection& reader = desktop.Reader();
    const std::optional<Read> clockButton = desktop.WaitFor([](const Read& r) {
        return r.name == QLatin1String("Set Date and Time") && r.role == QLatin1String("push button");
    });
    ASSERT_TRUE(clockButton) << desktop.Said().toStdString();
    // Once the amplifier has answered, its clock can be set.
    ASSERT_TRUE(QTest::qWaitFor([&] { return hasState(reader, clockButton->node, kEnabled) || !desktop.Running(); },
                                60000))
        << desktop.Said().toStdString();
    Orca orca;
    orca.Start(desktop, QStringLiteral("orca"));
    if (HasFatalFailure())
        return;
    const QString display = desktop.Display();
    const QString window =
        busdesk::XDo(display, {"search", "--onlyvisible", "--name", busdesk::kMainWindowTitle}).section('\n', 0, 0);
    busdesk::XDo(display, {"windowfocus", "--sync", window});
    const auto saysFocus = [](const QString& what) { return [what](const QString& s) { return s.contains(what); }; };
    // Anything but the name of the key typed, which it says as well.
    const auto saysMore = [](const QString& s) {
        return !QStringList{"tab", "left control", "Control"}.contains(s.trimmed());
    };

    // The port list, Tab by Tab round the Port tab.
    const QString port = amplifier.ptyPath();
    QString list;
    for (int press = 0; press < 20 && list.isEmpty(); ++press) {
        const QString said = orca.SaysAfter(display, "Tab", saysMore);
        if (said.contains(QLatin1String("combo box")))
            list = said;
    }
    ASSERT_FALSE(list.isEmpty()) << "Tab never reached the port list: " << orca.Spoken().join(" | ").toStdString();
    EXPECT_TRUE(list.contains(port)) << "the port list is said as \"" << list.toStdString() << "\", without "
                                     << port.toStdString();

    // The band group, Tab by Tab through the Operate tab, once the
    // amplifier's band shows there.
    ASSERT_FALSE(orca.SaysAfter(display, "Tab", saysMore).isEmpty());
    for (int press = 0; press < 2; ++press)
        ASSERT_FALSE(orca.SaysAfter(display, "ctrl+Tab", saysFocus("page tab")).isEmpty());
    const QStringList bands = {"1.8", "3.5", "5", "7", "10", "14", "18", "21", "24", "28", "50", "AUX"};
    QString band;
    QStringList seen;
    static_cast<void>(QTest::qWaitFor(
        [&] {
            seen.clear();
            for (const Read& r : desktop.Tree())
                if (r.role == QLatin1String("radio button") && bands.contains(r.name)) {
                    seen << r.name;
                    if (hasState(reader, r.node, kChecked))
                        band = r.name;
                }
            return !band.isEmpty() || !desktop.Running();
        },
        60000));
    ASSERT_FALSE(band.isEmpty()) << "no band is chosen among " << seen.join(", ").toStdString();
    ASSERT_NE(band, QStringLiteral("1.8")) << "the band group's first button is chosen: the test would not show a move";

    QString group;
    for (int press = 0; press < 40 && group.isEmpty(); ++press) {
        const QString said = orca.SaysAfter(display, "Tab", [](const QString& s) {
            return s.contains(QLatin1String("button")) || s.contains(QLatin1String("check box"));
        });
        if (said.contains(QLatin1String("Band MHz")))
            group = said;
    }
    ASSERT_FALSE(group.isEmpty()) << "Tab never reached the band group: " << orca.Spoken().join(" | ").toStdString();
    // The next Tab leaves the group: all said in between is where the
    // focus went by itself.
    const QString entered = group + " " + orca.SaysAfter(display, "Tab", saysFocus("check box"));
    // "14. selected radio button" (orca 43), "14 selected radio button" (orca 48).
    const QRegularExpression chosen(QStringLiteral("\\b") + QRegularExpression::escape(band) +
                                    QStringLiteral("\\.? selected radio button"));
    EXPECT_TRUE(entered.contains(chosen)) << entered.toStdString();
    EXPECT_FALSE(entered.contains(QLatin1String("not selected"))) << entered.toStdString();

    // A message box (Test Communications' answer) is said once as it
    // opens: its words, and not its description after them.
    const std::optional<Read> testButton = desktop.WaitFor([](const Read& r) {
        return r.name == QLatin1String("Test Communications") && r.role == QLatin1String("push button");
    });
    ASSERT_TRUE(testButton) << desktop.Said().toStdString();
    const qsizetype beforeBox = orca.Spoken().size();
    ask(reader, testButton->node, "Action", "DoAction", {0});
    ASSERT_TRUE(orca.WaitToSay(beforeBox, saysFocus("OK")))
        << orca.Spoken().mid(beforeBox).join(" | ").toStdString();
    QTest::qWait(1000); // what it says of the box after its button
    const QString box = orca.Spoken().mid(beforeBox).join(" | ");
    EXPECT_EQ(box.count(QLatin1String("VLA2200 MCU")), 1) << box.toStdString();
    // The box closed, and the focus back in the main window (orca says
    // where it landed: the window, or the control), before the clock's
    // button is pressed: under the box the button does nothing.
    const auto saysMoreThanTheKey = [](const QString& s) {
        return s.trimmed().compare(QLatin1String("escape"), Qt::CaseInsensitive) != 0;
    };
    ASSERT_FALSE(orca.SaysAfter(display, "Escape", saysMoreThanTheKey).isEmpty())
        << orca.Spoken().mid(beforeBox).join(" | ").toStdString();

    // The clock window, and orca's review of it line by line (the keypad's
    // keys): each time beside its caption.
    ask(reader, clockButton->node, "Action", "DoAction", {0});
    const qsizetype since = orca.Spoken().size();
    ASSERT_TRUE(orca.WaitToSay(since, saysFocus("Set VLA2200 Date and Time dialog")))
        << orca.Spoken().mid(since).join(" | ").toStdString();
    const QRegularExpression time(QStringLiteral("\\d\\d:\\d\\d:\\d\\d"));
    // Up and down the window's lines (between the choices at its top and
    // its buttons), until both times have been read with their captions:
    // the amplifier's comes once it has answered the window's question. A
    // change of focus, as its buttons come on then, starts the review again
    // from the focus.
    const auto saysLine = [](const QString&) { return true; };
    const auto read = [&](const QString& caption) {
        for (const QString& line : orca.Spoken().mid(since))
            if (line.startsWith(caption + ": ") && line.contains(time))
                return line;
        return QString();
    };
    const QString amplifierCaption = QStringLiteral("VLA2200 Date and Time");
    const QString computerCaption = QStringLiteral("PC Date and Time");
    bool up = true;
    for (int press = 0; press < 40 && (read(amplifierCaption).isEmpty() || read(computerCaption).isEmpty()); ++press) {
        if (orca.SaysAfter(display, up ? "KP_Home" : "KP_Page_Up", saysLine).isEmpty())
            break;
        const QString last = orca.Spoken().constLast();
        if (last.contains(QLatin1String("UTC")))
            up = false;
        else if (last.contains(QLatin1String("Cancel")))
            up = true;
        QTest::qWait(300);
    }
    const QString said = orca.Spoken().mid(since).join(" | ");
    EXPECT_FALSE(read(amplifierCaption).isEmpty()) << "the amplifier's time is not read beside its caption: "
                                                   << said.toStdString();
    EXPECT_FALSE(read(computerCaption).isEmpty()) << "the computer's time is not read beside its caption: "
                                                  << said.toStdString();
}
