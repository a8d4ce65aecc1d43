// Test Communications against the simulator over a pseudo-terminal and
// over loopback TCP: what the user is told, the status line, the
// installed-version label, the firmware-send button and the title.

#include "PortTabFixture.h"

#include "firmware/LocalFirmware.h"
#include "link/LinkHost.h"
#include "link/Protocol.h"
#include "platform/Events.h"

#include <QTcpServer>
#include <QPointer>
#include <QTabBar>
#include <QTimer>

using porttab::PortTabTest;
using porttab::PtyOnly;
using porttab::ScopedEnv;
using porttab::TcpOnly;
using testsupport::SimHarness;

namespace {

// The title an earlier identification left.
const QString kUnchangedTitle = QStringLiteral("Vantorel VLA2200 Utility v1.0.0 - S/N 01234 on 127.0.0.1:1500");

QString UnidentifiedTitle()
{
    // Built from the program's version alone, with no serial number and no route, which is what
    // the title must fall back to when nothing was identified.
    return devlink::RevisionTitle(devlink::host().ShortVersion());
}

// Fixture for pressing the Test Communications button over either route. A test first configures
// its simulator, then calls OnSerial or OnNetwork to get a window ready for that route, then
// Press, and reads the results straight afterwards. Both helpers go through Prepared, so title and
// send button start from known values.
class TestCommunications : public PortTabTest {
protected:
    // The window on the simulator's pseudo-terminal, chosen from the list.
    Window1& OnSerial(SimHarness& sim)
    {
        // The list of ports must be in the environment before the menu is filled. It is kept in a
        // member because it has to outlast this helper.
        ports = std::make_unique<ScopedEnv>("VLA2200_EXTRA_PORTS", sim.ptyPath().toLocal8Bit());
        Window1& win = Prepared();
        win.FillSerialPortMenu();
        // Choosing the row is what opens the port; filling the menu alone does not.
        win.SerialPortMenu()->setCurrentIndex(RowOf(sim.ptyPath()));
        EXPECT_TRUE(win.Serial1()->isOpen());
        return win;
    }
    // The window with the network server box ticked and the address typed.
    Window1& OnNetwork(const QString& ip, quint16 port)
    {
        Window1& win = Prepared();
        // Ticking the box selects the network route without connecting. The connection is first
        // attempted when the button is pressed.
        win.NetworkCB()->SetValue(true);
        win.IPField()->setText(ip);
        win.PortNumField()->setText(QString::number(port));
        return win;
    }
    // The click returns once the identification has finished, although events are handled
    // meanwhile, so tests can check results on the next line.
    void Press() { QTest::mouseClick(w->TestCommunications(), Qt::LeftButton); }

    QString IdentifiedTitle(int serial, double speed) const
    {
        // Reads the route from Globals at the time of the call, so call it after Press. Tests also
        // compare the title's ending with literal text, because a mistake inside the title
        // function would otherwise appear on both sides of the comparison.
        return devlink::IdentifiedTitle(devlink::host().ShortVersion(), serial, Globals::m_Networked, Globals::m_IP,
                                        Globals::m_PortNum, speed);
    }

    std::unique_ptr<ScopedEnv> ports;

private:
    Window1& Prepared()
    {
        Window1& win = Open();
        // A marker title: a test can tell a title that was left alone from one that was written
        // anew.
        win.setWindowTitle(kUnchangedTitle);
        // The firmware folder holds a file to send: the button then follows
        // what answers.
        VersionedFilename::m_mstrPath = QStringLiteral("vla2200fw0152.hex");
        // Starts disabled, so that finding it enabled later proves that the answer enabled it.
        win.SendVLA2200Button()->setEnabled(false);
        return win;
    }
};

// An amplifier state with the version and serial number given; its other fields keep the
// simulator's defaults.
ampsim::AmpState Amplifier(const char* version, int serial)
{
    ampsim::AmpState s;
    s.version = version;
    s.serialNumber = serial;
    return s;
}

} // namespace

TEST_F(TestCommunications, MainFirmwareOverSerialGivesVersionSpeedAndTitle)
{
    SimHarness sim(PtyOnly());
    sim.setState(Amplifier("01.52", 123));
    Window1& win = OnSerial(sim);
    Press();

    // The same report takes two forms: the message window breaks the line after the revision, the
    // log keeps it on one line. Both have two blanks before the speed.
    EXPECT_EQ(MessageWindowText(), QStringLiteral("VLA2200 MCU revision 01.52. \nSerial port speed  38400 bps."));
    EXPECT_EQ(ActivityLines().value(0), QStringLiteral("VLA2200 MCU revision 01.52. Serial port speed  38400 bps."));
    EXPECT_TRUE(win.SendVLA2200Button()->isEnabled());
    EXPECT_EQ(win.MCUinstalledText()->text(), QStringLiteral("01.52"));
    EXPECT_EQ(win.windowTitle(), IdentifiedTitle(123, 38400));
    // The serial number is padded to five digits, so 123 appears as 00123.
    EXPECT_TRUE(win.windowTitle().endsWith(QStringLiteral(" - S/N 00123 on USB at 38400 bps")));
    EXPECT_FALSE(win.mStartup);
    EXPECT_TRUE(testsupport::Prompts().Records().empty());
}

TEST_F(TestCommunications, BootLoaderOverEachRouteWaitsForFirmware)
{
    {
        SimHarness sim(PtyOnly());
        sim.setMode(ampsim::FirmwareMode::BootLoader);
        Window1& win = OnSerial(sim);
        Press();
        // Unlike the main firmware report, this text has one blank before the speed and no full
        // stop at the end, whereas the network form further down does end with one. The
        // comparisons are exact, so a change of wording has to be made here too.
        const QString text = QStringLiteral("VLA2200 waiting for firmware load. Serial port speed 38400 bps");
        EXPECT_EQ(MessageWindowText(), text);
        EXPECT_EQ(ActivityLines(), QStringList{text});
        EXPECT_TRUE(win.SendVLA2200Button()->isEnabled());
        EXPECT_EQ(win.MCUinstalledText()->text(), QStringLiteral("---"));
        EXPECT_TRUE(win.windowTitle().endsWith(QStringLiteral(" on USB at 38400 bps"))) << win.windowTitle().toStdString();
    }
    // Running the fixture's hooks by hand closes the message window and the links and destroys the
    // main window, so the network half starts with a new window and reset globals. The framework's
    // own TearDown still follows at the end, which works because a window that is already gone is
    // skipped.
    TearDown();
    SetUp();
    {
        SimHarness sim(TcpOnly());
        sim.setMode(ampsim::FirmwareMode::BootLoader);
        Window1& win = OnNetwork(QStringLiteral("127.0.0.1"), sim.tcpPort());
        Press();
        const QString text = QStringLiteral("VLA2200 waiting for firmware load. Network 127.0.0.1:") +
                             QString::number(sim.tcpPort()) + QLatin1Char('.');
        EXPECT_EQ(MessageWindowText(), text);
        EXPECT_EQ(ActivityLines(), QStringList{text});
        EXPECT_TRUE(win.SendVLA2200Button()->isEnabled());
        EXPECT_EQ(win.MCUinstalledText()->text(), QStringLiteral("---"));
        EXPECT_TRUE(win.windowTitle().endsWith(QStringLiteral(" on 127.0.0.1:") + QString::number(sim.tcpPort())));
    }
}

TEST_F(TestCommunications, MainFirmwareOverTcpReconnectsAndNamesTheServer)
{
    SimHarness sim(TcpOnly());
    sim.setState(Amplifier("02.07", 4567));
    Window1& win = OnNetwork(QStringLiteral("127.0.0.1"), sim.tcpPort());
    const QString where = QStringLiteral("127.0.0.1:") + QString::number(sim.tcpPort());

    // Two rounds on one window: the first starts unconnected, the second starts with the socket
    // the first left connected.
    for (int press = 0; press < 2; ++press) {
        // The second press finds the socket connected: it is closed and
        // connected again before the identification.
        EXPECT_EQ(win.NetworkSocket()->state() == QAbstractSocket::ConnectedState, press == 1);
        // Emptied before each press, so the identification request found at the end of the round
        // belongs to this press and not to the one before.
        sim.clearLog();
        Press();
        EXPECT_EQ(MessageWindowText(), QStringLiteral("VLA2200 MCU revision 02.07. \nNetwork ") + where + '.');
        // The log grows by one line per press, so the round's number is also the index of its
        // line. QStringList::value gives an empty string when the line is absent, which makes a
        // failed comparison instead of an invalid access.
        EXPECT_EQ(ActivityLines().value(press), QStringLiteral("VLA2200 MCU revision 02.07. Network ") + where + '.');
        EXPECT_EQ(win.MCUinstalledText()->text(), QStringLiteral("02.07"));
        EXPECT_TRUE(win.SendVLA2200Button()->isEnabled());
        // The speed passed here does not show in a network title: the next check finds the
        // server's address at the end instead.
        EXPECT_EQ(win.windowTitle(), IdentifiedTitle(4567, 38400));
        EXPECT_TRUE(win.windowTitle().endsWith(QStringLiteral(" - S/N 04567 on ") + where));
        EXPECT_TRUE(sim.received().contains("^I;"));
    }
    EXPECT_EQ(ActivityLines().size(), 2);
}

TEST_F(TestCommunications, SilentSimulatorIsNotRespondingAndTheTitleNamesNoAmplifier)
{
    SimHarness sim(PtyOnly());
    ampsim::Faults silent;
    silent.silent = true;
    sim.setFaults(silent);
    Window1& win = OnSerial(sim);
    // Button and label are set as if an amplifier had been found earlier, because the checks below
    // would mean little if they already had their final values.
    win.SendVLA2200Button()->setEnabled(true);
    win.MCUinstalledText()->setText(QStringLiteral("01.00"));
    Press();

    EXPECT_EQ(MessageWindowText(), QStringLiteral("VLA2200 is not responding."));
    EXPECT_EQ(ActivityLines(), QStringList{QStringLiteral("VLA2200 is not responding.")});
    EXPECT_FALSE(win.SendVLA2200Button()->isEnabled());
    EXPECT_EQ(win.MCUinstalledText()->text(), QStringLiteral("---"));
    EXPECT_EQ(win.windowTitle(), UnidentifiedTitle());
    EXPECT_TRUE(Globals::IsUnknown());
}

TEST_F(TestCommunications, SilentServerOverAMadeConnectionDoesNotClaimAnAmplifier)
{
    // A server that accepts the connection and never answers.
    QTcpServer server;
    // Listening on no particular port lets the system pick a free one, so parallel runs do not
    // collide.
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    Window1& win = OnNetwork(QStringLiteral("127.0.0.1"), server.serverPort());
    Press();

    EXPECT_EQ(MessageWindowText(), QStringLiteral("VLA2200 is not responding."));
    EXPECT_EQ(ActivityLines(), QStringList{QStringLiteral("VLA2200 is not responding.")});
    EXPECT_FALSE(win.SendVLA2200Button()->isEnabled());
    EXPECT_EQ(win.MCUinstalledText()->text(), QStringLiteral("---"));
    EXPECT_EQ(win.windowTitle(), UnidentifiedTitle());
    EXPECT_TRUE(Globals::IsUnknown());
}

TEST_F(TestCommunications, RefusedServerGetsOnlyTheTransportsMessage)
{
    // A port on 127.0.0.1 that nothing listens on.
    quint16 closedPort = 0;
    {
        // The probe borrows a free port number and gives it up at the end of the block, so a
        // connection to it is then refused.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        closedPort = probe.serverPort();
    }
    Window1& win = OnNetwork(QStringLiteral("127.0.0.1"), closedPort);
    // Identified before: none of it holds once the server is gone.
    win.MCUinstalledText()->setText(QStringLiteral("01.00"));
    // Without this the status might be unknown from the start, and the last check would prove
    // nothing.
    Globals::m_FirmwareStatus = QStringLiteral("Main");
    Press();

    // Only the beginning is compared, so the transport may add a reason after the address. The
    // empty log shows that the \"not responding\" report is not added on top.
    EXPECT_TRUE(MessageWindowText().startsWith(QStringLiteral("Server not found on 127.0.0.1:") +
                                                QString::number(closedPort)))
        << MessageWindowText().toStdString();
    EXPECT_TRUE(ActivityLines().isEmpty());
    EXPECT_EQ(win.MCUinstalledText()->text(), QStringLiteral("---"));
    EXPECT_FALSE(win.SendVLA2200Button()->isEnabled());
    EXPECT_EQ(win.windowTitle(), UnidentifiedTitle());
    EXPECT_TRUE(Globals::IsUnknown());
}

TEST_F(TestCommunications, SettingsMarkedInvalidAreNotUsedToConnect)
{
    SimHarness sim(TcpOnly());
    // "127.1" would reach the simulator: short address forms are accepted
    // by the connect, but the field marks it invalid.
    const struct {
        QString ip;
        QString port;
        QString message;
    } cases[] = {
        {QStringLiteral("127.1"), QString::number(sim.tcpPort()),
         QStringLiteral("Server not found on 127.1:") + QString::number(sim.tcpPort())},
        {QStringLiteral("127.0.0.1"), QStringLiteral("0"), QStringLiteral("Server not found on 127.0.0.1:0")},
    };
    // In each round one of the two settings is invalid: first the address with the simulator's
    // real port, then port 0 with a good address. The simulator is shared by both rounds, the
    // window is not.
    for (const auto& c : cases) {
        Window1& win = OnNetwork(c.ip, sim.tcpPort());
        // Replaces the valid port typed by the helper, so that the second case really carries port
        // 0.
        win.PortNumField()->setText(c.port);
        Press();
        EXPECT_EQ(MessageWindowText(), c.message);
        EXPECT_TRUE(ActivityLines().isEmpty()) << c.ip.toStdString();
        // The title stays as it was, in contrast to a refused connection, which resets it.
        EXPECT_EQ(win.windowTitle(), kUnchangedTitle);
        // Gives a connection started by mistake time to arrive, since the two checks that follow
        // expect an absence.
        platform::DoEvents(50);
        EXPECT_FALSE(sim.sim().tcpConnected()) << c.ip.toStdString();
        EXPECT_TRUE(sim.received().isEmpty()) << c.ip.toStdString();
        TearDown();
        SetUp();
    }
}

TEST_F(TestCommunications, WrongDeviceGetsTheModalMessageAndThePlainTitle)
{
    // At 115200 bit/s the answer to the speed probe counts as main
    // firmware; only the strict identification tells it is something else.
    SimHarness sim(PtyOnly(115200));
    ampsim::Faults f;
    f.wrongIdentity = true;
    sim.setFaults(f);
    Window1& win = OnSerial(sim);
    Press();

    // The modal text contains a line break that the log line leaves out. The installed version
    // becomes N/A here, whereas silence gives three dashes.
    EXPECT_EQ(testsupport::Prompts().Texts(QStringLiteral("message")),
              QStringList{QStringLiteral("Connected device does not appear\n to be an Vantorel VLA2200")});
    EXPECT_EQ(ActivityLines(), QStringList{QStringLiteral("Connected device does not appear to be an Vantorel VLA2200")});
    EXPECT_EQ(win.MCUinstalledText()->text(), QStringLiteral("N/A"));
    EXPECT_EQ(win.windowTitle(), devlink::RevisionTitle(devlink::host().ShortVersion()));
    EXPECT_TRUE(MessageWindowText().isEmpty()); // no report in the message window
}

TEST_F(TestCommunications, ASecondPressWhileItRunsIsIgnored)
{
    SimHarness sim(PtyOnly());
    Window1& win = OnSerial(sim);
    // The identification runs the event loop while it waits: press again
    // from inside it.
    int pressesDuring = 0;
    // Fires every 5 ms, but only while an event loop runs. That happens inside the outer press, so
    // each inner press lands in the middle of the identification.
    QTimer again;
    again.setInterval(5);
    QObject::connect(&again, &QTimer::timeout, [&] {
        // At most three presses are tried, so the timer cannot keep clicking for as long as the
        // identification takes.
        if (pressesDuring < 3) {
            ++pressesDuring;
            Press();
        }
    });
    again.start();
    Press();
    again.stop();

    // Guards against an empty success: had the timer never fired, the single log line below would
    // say nothing about a second press.
    EXPECT_GT(pressesDuring, 0);
    EXPECT_EQ(ActivityLines(), QStringList{QStringLiteral("VLA2200 MCU revision 01.60. Serial port speed  38400 bps.")});
    EXPECT_EQ(win.MCUinstalledText()->text(), QStringLiteral("01.60"));
}

TEST_F(TestCommunications, NoOtherTabCanBeChosenWhileItRuns)
{
    SimHarness sim(PtyOnly());
    Window1& win = OnSerial(sim);
    // The user goes for the Operate tab (and its poll) while the
    // identification waits.
    int tries = 0;
    bool panelEnabled = true;
    QTimer again;
    again.setInterval(5);
    QObject::connect(&again, &QTimer::timeout, [&] {
        if (tries < 3) {
            ++tries;
            // Starts true and turns false for good as soon as the panel is seen disabled once, so
            // the check afterwards does not depend on which attempt saw it.
            panelEnabled = panelEnabled && win.TabPanel1()->isEnabled();
            QTabBar* bar = win.TabPanel1()->TabBar();
            // A real click on the tab at index 2, the Operate tab, so the refusal is tested along
            // the user's path and not through SetValue.
            QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(2).center());
        }
    });
    again.start();
    Press();
    again.stop();

    EXPECT_GT(tries, 0);
    EXPECT_FALSE(panelEnabled);
    EXPECT_EQ(win.TabPanel1()->Value(), 0);
    EXPECT_EQ(ActivityLines(), QStringList{QStringLiteral("VLA2200 MCU revision 01.60. Serial port speed  38400 bps.")});
    // The lock must end with the identification, otherwise the user would be stuck on this tab.
    EXPECT_TRUE(win.TabPanel1()->isEnabled());
    EXPECT_TRUE(win.TestCommunications()->isEnabled());
}

TEST_F(TestCommunications, NewerLocalFirmwareIsLoggedButNotOffered)
{
    SimHarness sim(PtyOnly());
    sim.setState(Amplifier("01.52", 123));
    Window1& win = OnSerial(sim);
    // Higher than the 01.52 the simulator reports, which is what triggers the second log line. The
    // label is set directly, so no firmware file needs to exist.
    win.MCUavailableText()->setText(QStringLiteral("01.60")); // the newest file in the firmware folder
    Press();

    EXPECT_EQ(ActivityLines(), QStringList({QStringLiteral("VLA2200 MCU revision 01.52. Serial port speed  38400 bps."),
                                            QStringLiteral("New firmware is available for your VLA2200")}));
    EXPECT_TRUE(testsupport::Prompts().Records().empty()); // no beep, no notice window
    EXPECT_FALSE(win.mStartup);
}

TEST_F(TestCommunications, ClosingTheWindowWhileItWaitsEndsItQuietly)
{
    SimHarness sim(PtyOnly());
    ampsim::Faults silent;
    silent.silent = true;
    sim.setFaults(silent);
    // The steps of OnSerial are repeated by hand here, because that helper keeps its window in the
    // fixture's unique_ptr, which would delete a second time a window that deletes itself on
    // closing.
    ScopedEnv listed("VLA2200_EXTRA_PORTS", sim.ptyPath().toLocal8Bit());
    // As the program makes it: the window goes when it is closed.
    auto* win = new Window1;
    win->setAttribute(Qt::WA_DeleteOnClose);
    // Becomes null when the window is destroyed. After the click below the raw pointer may dangle,
    // so only the guard is consulted from then on.
    QPointer<Window1> guard(win);
    win->show();
    win->FillSerialPortMenu();
    win->SerialPortMenu()->setCurrentIndex(win->SerialPortMenu()->findData(sim.ptyPath()));
    ASSERT_TRUE(win->Serial1()->isOpen());
    // The user closes the window while the identification waits for an
    // answer that never comes.
    QTimer::singleShot(100, win, [win] { win->close(); });
    // The window closes while this click is still being handled, so the handler has to notice on
    // waking that its window is going and stop without touching it.
    QTest::mouseClick(win->TestCommunications(), Qt::LeftButton);
    // Deletion on close is deferred to the event loop, so events must run before the guard is
    // checked.
    QTest::qWait(20);
    EXPECT_TRUE(guard.isNull());
    EXPECT_TRUE(MessageWindowText().isEmpty()); // no report after the window has gone
}
