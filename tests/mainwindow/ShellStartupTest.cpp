#include "ShellFixture.h"
#include "TesterFixture.h"

#include "dialogs/MyMsgBoxWin.h"
#include "link/Identification.h"
#include "link/LinkHost.h"
#include "link/LinkWatch.h"
#include "link/PortFault.h"
#include "link/TavoEasyPrefs.h"
#include "config/ConfigSave.h"
#include "dialogs/ProgressWin.h"
#include "support/PanelShows.h"
#include "support/SimHarness.h"
#include "support/WindowSystem.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QWindow>
#include <QScopeGuard>
#include <QScreen>
#include <QTabBar>
#include <QTest>
#include <QPointer>
#include <QProcess>
#include <QSysInfo>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>

using shelltest::ReadPrefs;
using shelltest::WritePrefs;

namespace {

// What keeps the tabs' reason lines from being read whole as they stand:
// words past a line's foot, or a control shown over it on its tab.
QStringList ReasonLinesFaults(Window1& w)
{
    QStringList faults;
    for (QLabel* reason : {w.OperateLinkReason(), w.ConfigLinkReason(), w.TesterLinkReason()}) {
        QWidget* page = reason->parentWidget();
        if (!reason->isVisibleTo(page))
            continue;
        if (reason->heightForWidth(reason->width()) > reason->height())
            faults << QStringLiteral("%1: %2 px of words in %3 px: \"%4\"")
                          .arg(reason->objectName())
                          .arg(reason->heightForWidth(reason->width()))
                          .arg(reason->height())
                          .arg(reason->text());
        for (QWidget* other : page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (other != reason && other->isVisibleTo(page) && other->geometry().intersects(reason->geometry()))
                faults << reason->objectName() + " lies under " + other->objectName();
    }
    return faults;
}

class ShellStartup : public shelltest::ShellTest {
protected:
    // The explanation under the message whose text is `text`.
    static QString MessageExplanation(const QString& text)
    {
        for (const auto& told : testsupport::Prompts().Records())
            if (told.kind == QLatin1String("message") && told.text == text)
                return told.explanation;
        return QStringLiteral("(no message \"%1\")").arg(text);
    }
};

// Another program holding a serial port by its lock file, as the serial
// port's own locking leaves it: the file, where the port looks for it,
// names a live process (here one that sleeps). The file goes with it.
class LockFileHolder {
public:
    explicit LockFileHolder(const QString& port)
        : m_lockFile(devlink::SerialLockFile(port))
    {
        m_sleeper.start(QStringLiteral("sleep"), {QStringLiteral("600")});
        if (m_lockFile.isEmpty() || QFile::exists(m_lockFile) || !m_sleeper.waitForStarted()) {
            m_error = QStringLiteral("no lock file could be made for ") + port;
            m_lockFile.clear();
            return;
        }
        QFile file(m_lockFile);
        if (!file.open(QIODevice::WriteOnly)) {
            m_error = m_lockFile + QStringLiteral(": ") + file.errorString();
            m_lockFile.clear();
            return;
        }
        file.write(QByteArray::number(m_sleeper.processId()) + "\nsleep\n" + QSysInfo::machineHostName().toUtf8() +
                   "\n");
    }
    ~LockFileHolder() { Release(); }
    LockFileHolder(const LockFileHolder&) = delete;
    LockFileHolder& operator=(const LockFileHolder&) = delete;

    bool Holds() const { return !m_lockFile.isEmpty(); }
    const QString& Error() const { return m_error; }
    qint64 Pid() const { return m_sleeper.processId(); }
    void Release()
    {
        if (!m_lockFile.isEmpty())
            QFile::remove(m_lockFile);
        m_lockFile.clear();
        if (m_sleeper.state() != QProcess::NotRunning) {
            m_sleeper.kill();
            m_sleeper.waitForFinished(10000);
        }
    }

private:
    QString m_lockFile;
    QString m_error;
    QProcess m_sleeper;
};

QStringList EveryKey()
{
    QStringList keys = {"PortName",     "Port",    "FolderPath", "ConfigFolderPath", "FaultFolderPath",
                        "Verbose",      "Network", "NetworkIP",  "NetworkPort",      "Tab",
                        "AdvancedMode", "winLEFT", "winWIDTH",   "winTOP",           "winHEIGHT"};
    for (int i = 1; i <= 16; ++i)
        keys << QStringLiteral("Macro%1Button").arg(i) << QStringLiteral("Macro%1Command").arg(i);
    return keys;
}

// Calls `shown` with each widget as it is shown, while it lives.
class ShowSpy : public QObject {
public:
    explicit ShowSpy(std::function<void(QObject*)> shown)
        : m_shown(std::move(shown))
    {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show)
            m_shown(watched);
        return false;
    }

private:
    std::function<void(QObject*)> m_shown;
};

int IndexOfPort(const QString& path)
{
    const auto ports = platform::AvailablePorts();
    for (int i = 0; i < ports.size(); ++i)
        if (ports[i].systemLocation == path)
            return i;
    return -1;
}

} // namespace

TEST_F(ShellStartup, FirstRunMakesTheFoldersShowsThePortTabAndWritesEveryKeyAtExit)
{
    Window1& w = Start();
    EXPECT_FALSE(w.mStartup);
    EXPECT_EQ(w.TabPanel1()->Value(), 0);
    EXPECT_EQ(w.m_Port, -1);
    EXPECT_FALSE(w.Serial1()->isOpen());
    EXPECT_TRUE(testsupport::Prompts().Records().empty()) << testsupport::Prompts().Texts().join("|").toStdString();
    EXPECT_EQ(dialogs::initWin::Current(), nullptr) << "the start-up notice is closed";
    EXPECT_EQ(w.windowTitle(), "Vantorel VLA2200 Utility Revision 1.0.0");

    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    for (const char* folder : {"Vantorel", "Vantorel/VLA2200 Firmware", "Vantorel/VLA2200 Configuration"})
        EXPECT_TRUE(QFileInfo(QDir(data).filePath(folder)).isDir()) << folder;
    EXPECT_EQ(QDir(Globals::m_FolderPath), QDir(QDir(data).filePath("Vantorel/VLA2200 Firmware")));
    EXPECT_EQ(QDir(Globals::m_ConfigFolderPath), QDir(QDir(data).filePath("Vantorel/VLA2200 Configuration")));
    EXPECT_EQ(w.FolderPath()->text(), Globals::m_FolderPath);
    EXPECT_EQ(w.MCUavailableText()->text(), "Missing");
    EXPECT_FALSE(w.SendVLA2200Button()->isEnabled());
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(w.CommandMacroButton(i)->text(), QStringLiteral("Macro %1").arg(i + 1));

    // The program and the system it runs on, named as they are.
    const QString log = Log();
    EXPECT_TRUE(log.contains("Vantorel VLA2200 Utility for Linux Revision 1.0.0\n")) << log.toStdString();
    EXPECT_TRUE(log.contains(QRegularExpression("\\d\\d:\\d\\d:\\d\\d Linux Version \\d+\\.\\d+\\.\\d+\n")))
        << log.toStdString();
    EXPECT_FALSE(log.contains("mac", Qt::CaseInsensitive));

    const QRect rect = w.geometry();
    const int contentHeight = w.ContentSize().height();
    w.close();
    const auto prefs = ReadPrefs();
    for (const QString& key : EveryKey())
        EXPECT_TRUE(prefs.contains(key)) << key.toStdString();
    EXPECT_EQ(prefs.value("PortName"), "");
    EXPECT_EQ(prefs.value("Port"), "-1");
    EXPECT_EQ(prefs.value("Tab"), "0");
    EXPECT_EQ(prefs.value("NetworkIP"), Globals::kDefaultIP);
    EXPECT_EQ(prefs.value("NetworkPort"), "1500");
    EXPECT_EQ(prefs.value("Macro16Button"), "Macro 16");
    EXPECT_EQ(prefs.value("Macro16Command"), "");
    EXPECT_EQ(prefs.value("winLEFT").toInt(), rect.left());
    EXPECT_EQ(prefs.value("winTOP").toInt(), rect.top());
    EXPECT_EQ(prefs.value("winWIDTH").toInt(), rect.width());
    EXPECT_EQ(prefs.value("winHEIGHT").toInt(), contentHeight) << "the content's, under the menu bar";
    // Booleans read back as they were.
    TavoEasyPrefs::Reset();
    TavoEasyPrefs::InitPrefFile("VLA2200UtilPrefs");
    EXPECT_FALSE(TavoEasyPrefs::GetPrefBoolean("Verbose", true));
    EXPECT_FALSE(TavoEasyPrefs::GetPrefBoolean("Network", true));
    EXPECT_FALSE(TavoEasyPrefs::GetPrefBoolean("AdvancedMode", true));
    // Written whole in one step: nothing but the file is left beside it.
    EXPECT_EQ(QDir(QFileInfo(shelltest::PrefsPath()).path()).entryList(QDir::Files), QStringList({"VLA2200UtilPrefs"}));
}

TEST_F(ShellStartup, SavedSettingsComeBackAndGoOutAgain)
{
    const QString firmware = testsupport::TempRoot() + "/fw:old"; // a ":" is part of the name
    QDir().mkpath(firmware);
    QFile hex(firmware + "/vla2200fw0170.hex");
    ASSERT_TRUE(hex.open(QIODevice::WriteOnly));
    hex.close();
    WritePrefs({{"FolderPath", firmware},
                {"FaultFolderPath", "/faults"},
                {"Verbose", "true"},
                {"AdvancedMode", "true"},
                {"Macro3Button", "Band up"},
                {"Macro3Command", "^bu;"},
                {"PortName", "ttyGONE"},
                {"Tab", "2"}});
    Window1& w = Start();
    EXPECT_EQ(Globals::m_FolderPath, firmware);
    EXPECT_EQ(w.FolderPath()->text(), firmware);
    EXPECT_EQ(w.MCUavailableText()->text(), "01.70");
    EXPECT_TRUE(w.ViewTraceMenu()->isChecked());
    EXPECT_FALSE(w.ViewVerboseLogging()->isChecked());
    EXPECT_TRUE(w.ViewAdvancedMode()->isChecked());
    EXPECT_TRUE(Globals::m_Verbose);
    EXPECT_EQ(w.CommandMacroButton(2)->text(), "Band up");
    EXPECT_EQ(w.mCommandMacroCommandText.value(2), "^bu;");
    // The saved port is not there: nothing opened, no message, Port tab.
    EXPECT_EQ(w.m_Port, -1);
    EXPECT_EQ(w.TabPanel1()->Value(), 0);
    EXPECT_TRUE(testsupport::Prompts().Texts("message").isEmpty());

    w.close();
    const auto prefs = ReadPrefs();
    EXPECT_EQ(prefs.value("FolderPath"), firmware);
    EXPECT_EQ(prefs.value("FaultFolderPath"), "/faults");
    EXPECT_EQ(prefs.value("PortName"), "ttyGONE");
    EXPECT_EQ(prefs.value("Macro3Button"), "Band up");
    EXPECT_EQ(prefs.value("Macro3Command"), "^bu;");
}

TEST_F(ShellStartup, WindowPlaceAndTabAreCheckedAgainstWhatExists)
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    struct Case {
        const char* what;
        QRect saved;
        bool keptAsSaved;
        const char* tab;
        int tabAfter;
    };
    const Case cases[] = {
        // With no port to open the Port tab is shown, and that is the tab
        // kept, whatever tab was saved.
        {"on the screen", QRect(screen.left() + 20, screen.top() + 30, 620, 580), true, "3", 0},
        {"right of every screen", QRect(screen.right() + 500, 40, 620, 580), false, "9", 0},
        {"above every screen", QRect(10, screen.top() - 2000, 620, 580), false, "-1", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        WritePrefs({{"winLEFT", QString::number(c.saved.left())},
                    {"winTOP", QString::number(c.saved.top())},
                    {"winWIDTH", QString::number(c.saved.width())},
                    {"winHEIGHT", QString::number(c.saved.height())},
                    {"Tab", c.tab}});
        Window1& w = Start();
        EXPECT_EQ(w.ContentSize(), c.saved.size());
        if (c.keptAsSaved)
            EXPECT_EQ(w.geometry().topLeft(), c.saved.topLeft());
        else
            EXPECT_EQ(w.geometry().topLeft(), Window1::DefaultPosition(c.saved.size()));
        EXPECT_EQ(Globals::m_TabPanel, c.tabAfter);
        EXPECT_EQ(w.TabPanel1()->Value(), c.tabAfter);
        w.close();
        EXPECT_EQ(ReadPrefs().value("Tab").toInt(), c.tabAfter);
    }
}

TEST_F(ShellStartup, ClosingWhileStartingUpWritesNothing)
{
    WritePrefs({{"Tab", "1"}, {"PortName", "kept"}});
    Window1& w = Start();
    w.mStartup = true;
    w.close();
    const auto prefs = ReadPrefs();
    EXPECT_EQ(prefs.size(), 2);
    EXPECT_EQ(prefs.value("PortName"), "kept");
}

TEST_F(ShellStartup, SavedSerialPortIsOpenedAndTheAmplifierIdentified)
{
    testsupport::SimHarness sim;
    ASSERT_TRUE(sim.isRunning()) << sim.error().toStdString();
    // Matched whatever the letter case of the saved name.
    qputenv("VLA2200_EXTRA_PORTS", ("/dev/null/none:" + sim.ptyPath()).toLocal8Bit());
    WritePrefs({{"PortName", sim.ptyPath().toUpper()}, {"Tab", "2"}});
    const int listed = IndexOfPort(sim.ptyPath());
    Window1& w = Start();
    EXPECT_EQ(w.m_Port, listed);
    EXPECT_TRUE(w.Serial1()->isOpen());
    EXPECT_EQ(w.SerialPortMenu()->currentIndex(), listed);
    EXPECT_EQ(w.windowTitle(), "Vantorel VLA2200 Utility v1.0.0 - S/N 12345 on USB at 38400 bps");
    EXPECT_EQ(w.MCUinstalledText()->text(), "01.60");
    EXPECT_EQ(w.TabPanel1()->Value(), 2);
    EXPECT_FALSE(w.mStartup);
    EXPECT_TRUE(Log().contains("VLA2200 MCU revision 01.60")) << Log().toStdString();
    EXPECT_TRUE(testsupport::Prompts().Texts("message").isEmpty());

    // On the Operate tab the poll runs.
    sim.clearLog();
    EXPECT_TRUE(sim.waitForReceived("^ds;", 3000)) << sim.received().toStdString();

    w.setGeometry(QRect(QPoint(33, 44), w.geometry().size()));
    w.close();
    const auto prefs = ReadPrefs();
    EXPECT_EQ(prefs.value("Tab"), "2");
    EXPECT_EQ(prefs.value("Port"), QString::number(listed));
    EXPECT_EQ(prefs.value("PortName"), sim.ptyPath().toUpper());
    EXPECT_EQ(prefs.value("winLEFT"), "33");
    EXPECT_EQ(prefs.value("winTOP"), "44");
    EXPECT_FALSE(w.Serial1()->isOpen());
}

// At start-up the amplifier's serial-number reply comes late: held back
// and sent ahead of the next reply, or once 1.5 s late. It answers the
// serial number asked again and never the name question: the amplifier is
// identified with its own number, with no message.
TEST_F(ShellStartup, ALateSerialNumberReplyAtStartIsNoOtherDevice)
{
    const struct {
        const char* what;
        ampsim::ReplyFault fault;
    } cases[] = {
        {"held back", [] {
             ampsim::ReplyFault f;
             f.late = true;
             return f;
         }()},
        {"1.5 s late once", [] {
             ampsim::ReplyFault f;
             f.delayMs = 1500;
             f.times = 1;
             return f;
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::SimHarness sim;
        ASSERT_TRUE(sim.isRunning()) << sim.error().toStdString();
        ampsim::Faults f;
        f.replyFaults["sn"] = c.fault;
        sim.setFaults(f);
        qputenv("VLA2200_EXTRA_PORTS", sim.ptyPath().toLocal8Bit());
        WritePrefs({{"PortName", sim.ptyPath()}, {"Tab", "2"}});
        Window1& w = Start();
        EXPECT_EQ(w.windowTitle(), "Vantorel VLA2200 Utility v1.0.0 - S/N 12345 on USB at 38400 bps");
        EXPECT_TRUE(testsupport::Prompts().Texts("message").isEmpty())
            << testsupport::Prompts().Texts("message").join('|').toStdString();
        EXPECT_FALSE(Log().contains("does not appear")) << Log().toStdString();
        EXPECT_TRUE(w.OperateButton()->isEnabled());
        // A fresh start for the next case.
        TearDown();
        SetUp();
        testsupport::Prompts().Clear();
    }
}

// The saved port is there but the amplifier is off: the Operate tab shows
// no reading at all (not the values the window was drawn with), and the
// title names no amplifier. Switched on and found with Test Communications,
// the panel comes alive.
TEST_F(ShellStartup, SilentAmplifierAtStartLeavesThePanelEmptyUntilItAnswers)
{
    testsupport::SimHarness sim;
    ASSERT_TRUE(sim.isRunning()) << sim.error().toStdString();
    sim.updateState([](ampsim::AmpState& s) {
        s.capacitor = 0xA5;
        s.overdrive = 1;
        s.powerForward = 600;
    });
    ampsim::Faults silent;
    silent.silent = true;
    sim.setFaults(silent);
    qputenv("VLA2200_EXTRA_PORTS", sim.ptyPath().toLocal8Bit());
    WritePrefs({{"PortName", sim.ptyPath()}, {"Tab", "2"}, {"AdvancedMode", "true"}});
    Window1& w = Start();
    w.show();
    ASSERT_TRUE(w.Serial1()->isOpen());
    EXPECT_EQ(w.TabPanel1()->Value(), 2);
    EXPECT_EQ(w.windowTitle(), "Vantorel VLA2200 Utility Revision 1.0.0");
    QTest::qWait(300);
    EXPECT_EQ(testsupport::PanelShows(w.Poll().Panel()).join('|').toStdString(), "");

    sim.setFaults({});
    w.TabPanel1()->SetValue(0);
    QTest::mouseClick(w.TestCommunications(), Qt::LeftButton);
    EXPECT_TRUE(Globals::IsMain());
    if (dialogs::MyMsgBoxWin* box = dialogs::MyMsgBoxWin::Current())
        box->close();
    w.TabPanel1()->SetValue(2);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return testsupport::PanelShows(w.Poll().Panel()).contains("OperateForwardPower=600"); }, 8000))
        << testsupport::PanelShows(w.Poll().Panel()).join('|').toStdString();
    const QStringList shown = testsupport::PanelShows(w.Poll().Panel());
    EXPECT_TRUE(shown.contains("OperateTFCapacitance=1737")) << shown.join('|').toStdString();
    EXPECT_TRUE(shown.contains("OperateOvrButton (OVR)")) << shown.join('|').toStdString();
}

TEST_F(ShellStartup, NewerLocalFirmwareIsOnlyLoggedDuringStartUp)
{
    testsupport::SimHarness sim;
    ASSERT_TRUE(sim.isRunning());
    const QString firmware = testsupport::TempRoot() + "/fw";
    QDir().mkpath(firmware);
    for (const char* name : {"vla2200fw0160.hex", "VLA2200FW0175.HEX", "vla2200fwnotes.rtf"}) {
        QFile f(firmware + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    qputenv("VLA2200_EXTRA_PORTS", sim.ptyPath().toLocal8Bit());
    WritePrefs({{"PortName", sim.ptyPath()}, {"FolderPath", firmware}});
    Window1& w = Start();
    EXPECT_EQ(w.MCUavailableText()->text(), "01.75");
    EXPECT_EQ(VersionedFilename::m_mstrPath, "VLA2200FW0175.HEX");
    EXPECT_TRUE(w.newMCUavailable);
    EXPECT_TRUE(Log().contains("New firmware is available for your VLA2200")) << Log().toStdString();
    EXPECT_TRUE(testsupport::Prompts().Records().empty()) << "no notice window and no beep during start-up";
}

TEST_F(ShellStartup, SerialPortThatCannotBeOpenedIsReported)
{
    const QString missing = testsupport::TempRoot() + "/ttyNOWHERE";
    qputenv("VLA2200_EXTRA_PORTS", missing.toLocal8Bit());
    WritePrefs({{"PortName", missing}, {"Tab", "4"}});
    Window1& w = Start();
    EXPECT_EQ(testsupport::Prompts().Texts("message"), QStringList({"Error opening serial port"}));
    EXPECT_EQ(testsupport::Prompts().Texts("beep").size(), 1);
    // Under it, why: the device is not there, and it comes back by itself.
    EXPECT_EQ(MessageExplanation("Error opening serial port"),
              "Unplugged: it is opened again by itself once it is back.");
    // The port stays chosen; nothing was asked on it, and the log says why,
    // not that the amplifier does not answer.
    EXPECT_EQ(w.m_Port, IndexOfPort(missing));
    EXPECT_FALSE(Log().contains("VLA2200 is not responding.")) << Log().toStdString();
    EXPECT_TRUE(Log().contains(devlink::SerialPortLostAdvice(w.DataIO1()->SerialPortName()))) << Log().toStdString();
}

// Another program holds the saved port: its lock file names it, as a second
// copy of this program or a serial terminal leaves one. Every message about
// the port keeps its words and says who holds it and what to do: the
// start-up's, a choice of the port on the Port tab, Test Communications, the
// tabs' reason line and the log. Once the port is free it is opened by
// itself and the amplifier found.
TEST_F(ShellStartup, APortHeldByAnotherProgramNamesItInEveryMessage)
{
    // An adapter's name of its own, which the look-out opens again.
    const QTemporaryDir dir;
    const QString port = dir.filePath(QStringLiteral("ttyVLA%1").arg(QCoreApplication::applicationPid()));
    testsupport::SimHarness sim(testertab::LinkedPty(port));
    ASSERT_TRUE(sim.isRunning()) << sim.error().toStdString();
    LockFileHolder holder(port);
    ASSERT_TRUE(holder.Holds()) << holder.Error().toStdString();
    qputenv("VLA2200_EXTRA_PORTS", port.toLocal8Bit());
    WritePrefs({{"PortName", port}, {"Tab", "3"}});
    Window1& w = Start();
    const QString held =
        QStringLiteral("Another program holds it: sleep (process %1). Close it: the port is then opened by itself.").arg(holder.Pid());

    EXPECT_EQ(testsupport::Prompts().Texts("message"), QStringList({"Error opening serial port"}));
    EXPECT_EQ(MessageExplanation("Error opening serial port"), held);
    const QString name = w.DataIO1()->SerialPortName();
    const QString reason = QStringLiteral("Serial port ") + name + QStringLiteral(" cannot be opened. ") + held;
    EXPECT_EQ(w.ConfigLinkReason()->text(), reason);
    EXPECT_TRUE(Log().contains(reason)) << Log().toStdString();
    // Whole on every tab, as every other reason a port has (the longest,
    // the exclusive mode's, among them), in the advanced mode too.
    w.SetAdvancedControls(true);
    QStringList cut = ReasonLinesFaults(w);
    const QString said = w.ConfigLinkReason()->text();
    for (int kind = 0; kind <= int(devlink::PortFaultKind::Other); ++kind) {
        devlink::PortFault fault{.kind = devlink::PortFaultKind(kind), .words = "Input/output error", .location = name,
                                 .group = "dialout", .owner = "root", .holder = "minicom", .holderPid = 123456,
                                 .lockFile = "/var/lock/LCK..ttyUSB0"};
        for (QLabel* line : {w.OperateLinkReason(), w.ConfigLinkReason(), w.TesterLinkReason()})
            line->setText("Serial port " + name + " cannot be opened. " + devlink::PortFaultAdvice(fault, "antonia"));
        cut << ReasonLinesFaults(w);
    }
    EXPECT_TRUE(cut.isEmpty()) << cut.join('\n').toStdString();
    for (QLabel* line : {w.OperateLinkReason(), w.ConfigLinkReason(), w.TesterLinkReason()})
        line->setText(said);
    EXPECT_FALSE(Log().contains("VLA2200 is not responding.")) << Log().toStdString();

    // Chosen again on the Port tab.
    testsupport::Prompts().Clear();
    w.TabPanel1()->SetValue(0);
    w.RefreshPortButton()->click();
    EXPECT_EQ(testsupport::Prompts().Texts("message"), QStringList({"Unable to open serial port " + name}));
    EXPECT_EQ(MessageExplanation("Unable to open serial port " + name), held);

    // Tested.
    QTest::mouseClick(w.TestCommunications(), Qt::LeftButton);
    auto* box = dialogs::MyMsgBoxWin::Current();
    ASSERT_TRUE(box && box->isVisible());
    EXPECT_EQ(box->MyMsgBoxText()->text(), "Unable to open serial port " + name + "\n" + held);
    EXPECT_TRUE(Log().contains("Unable to open serial port " + name + ". " + held)) << Log().toStdString();
    EXPECT_FALSE(Log().contains("VLA2200 is not responding.")) << Log().toStdString();
    box->close();

    // Another program holds the device under its own name as the first
    // lets go: the reason line names it as the port is tried again, with
    // no tab changed.
    LockFileHolder next(QFileInfo(port).canonicalFilePath());
    ASSERT_TRUE(next.Holds()) << next.Error().toStdString();
    holder.Release();
    const QString nextHeld =
        QStringLiteral("Another program holds it: sleep (process %1). Close it: the port is then opened by itself.")
            .arg(next.Pid());
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.ConfigLinkReason()->text().endsWith(nextHeld); }, 60000))
        << w.ConfigLinkReason()->text().toStdString();

    // Let go: the port is opened by itself and the amplifier on it found.
    next.Release();
    EXPECT_TRUE(QTest::qWaitFor([&] { return Globals::IsMain(); }, 60000)) << Log().toStdString();
    EXPECT_TRUE(w.Serial1()->isOpen());
}

// The saved port's adapter is out when the program starts: while the
// message that says so stands, the program looks for the amplifier as it
// does whenever a port has failed, and an adapter plugged in meanwhile is
// opened and the amplifier on it found, before the user answers.
TEST_F(ShellStartup, AnAdapterPluggedInUnderTheOpeningErrorIsFoundWhileTheMessageStands)
{
    const QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("ttyVLA%1").arg(QCoreApplication::applicationPid()));
    testsupport::SimHarness sim(testertab::LinkedPty(link));
    ASSERT_TRUE(sim.isRunning()) << sim.error().toStdString();
    sim.sim().unplugSerial();
    qputenv("VLA2200_EXTRA_PORTS", link.toLocal8Bit());
    WritePrefs({{"PortName", link}, {"Tab", "1"}});

    bool plugged = false;
    bool found = false;
    testsupport::Prompts().SetMessageAction([&](const platform::ScriptedPrompts::Record& told) {
        if (told.text != QLatin1String("Error opening serial port"))
            return;
        plugged = sim.sim().plugSerial();
        // The port is tried again every quarter second and the amplifier
        // asked at every speed within a few seconds: the bound only ends a
        // wait that would never end.
        found = QTest::qWaitFor(
            [&] { return window && window->windowTitle().contains(QStringLiteral("S/N 12345 on USB at 38400 bps")); },
            60000);
    });
    Window1& w = Start();
    EXPECT_EQ(testsupport::Prompts().Texts("message"), QStringList({"Error opening serial port"}));
    EXPECT_TRUE(plugged) << sim.error().toStdString();
    EXPECT_TRUE(found) << "the amplifier was not found while the message stood; the title: "
                       << w.windowTitle().toStdString() << "; the log:\n"
                       << Log().toStdString();
    EXPECT_TRUE(Globals::IsMain());
    EXPECT_TRUE(w.Serial1()->isOpen());
}

// The amplifier answers the start-up's speed probe, its version and its
// serial number, but the question that confirms its name goes unanswered,
// or is answered once as another device would: the message that says so is
// told once start-up is over, and while it stands the program looks for the
// amplifier as it does under any other message: asked again, it is found
// before the user answers, and the title says so under the message.
TEST_F(ShellStartup, AnAmplifierThatAnswersAgainUnderTheStartUpsMessageIsFoundWhileItStands)
{
    struct Case {
        const char* what;
        QString message;
        std::function<void(ampsim::ReplyFault&)> confirmation;
    };
    const Case cases[] = {
        {"unanswered", devlink::NotAnsweringText(), [](ampsim::ReplyFault& f) { f.silent = true; }},
        {"another device", QStringLiteral("Connected device does not appear\n to be an Vantorel VLA2200"),
         [](ampsim::ReplyFault& f) {
             f.value = "XR-7 TERMINAL";
             f.times = 1;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        testsupport::Prompts().Clear();
        testsupport::SimHarness sim;
        ASSERT_TRUE(sim.isRunning()) << sim.error().toStdString();
        // The speed probe's name question is the first; the one that
        // confirms the name after the version and serial number, the second.
        ampsim::Faults confirming;
        confirming.replyFaults["i"].at = 2;
        c.confirmation(confirming.replyFaults["i"]);
        sim.setFaults(confirming);
        qputenv("VLA2200_EXTRA_PORTS", sim.ptyPath().toLocal8Bit());
        WritePrefs({{"PortName", sim.ptyPath()}, {"Tab", "1"}});

        QByteArray askedUnder;
        QStringList titlesUnder;
        bool startingUpUnder = true;
        bool shownUnder = false;
        testsupport::Prompts().SetMessageAction([&](const platform::ScriptedPrompts::Record& told) {
            if (told.text != c.message || !window)
                return;
            startingUpUnder = window->mStartup;
            shownUnder = window->isVisible();
            const qsizetype heard = sim.received().size();
            sim.setFaults({});
            // The look-out asks within a few seconds: the bound only ends a
            // wait that would never end.
            static_cast<void>(QTest::qWaitFor(
                [&] {
                    if (window && titlesUnder.value(titlesUnder.size() - 1) != window->windowTitle())
                        titlesUnder << window->windowTitle();
                    return !titlesUnder.isEmpty() &&
                           titlesUnder.last().contains(QStringLiteral("S/N 12345 on USB at 38400 bps"));
                },
                60000));
            askedUnder = sim.received().mid(heard);
        });
        Window1& w = Start();
        EXPECT_EQ(testsupport::Prompts().Texts("message"), QStringList({c.message}));
        EXPECT_TRUE(askedUnder.contains("^I;")) << "nothing was asked under the message: " << askedUnder.toStdString();
        EXPECT_FALSE(startingUpUnder) << "the message was told before start-up was over";
        EXPECT_TRUE(shownUnder) << "the message stood with no main window behind it";
        ASSERT_FALSE(titlesUnder.isEmpty());
        EXPECT_TRUE(titlesUnder.last().contains(QStringLiteral("S/N 12345 on USB at 38400 bps")))
            << "the amplifier was not found while the message stood; titles: " << titlesUnder.join(" | ").toStdString()
            << "; the log:\n"
            << Log().toStdString();
        EXPECT_TRUE(Globals::IsMain());
        EXPECT_FALSE(w.mStartup);
        // Found, the amplifier's controls serve it, whatever was there before.
        EXPECT_TRUE(w.SaveConfig()->isEnabled());
        EXPECT_TRUE(w.CommandMacroButton(0)->isEnabled());
    }
}

// Start-up's other messages (a firmware folder that is not there, a server
// that is not there) stand over the main window too, once start-up is over,
// as every message does.
TEST_F(ShellStartup, EveryStartUpMessageStandsOverTheMainWindowOnceStartUpIsOver)
{
    QTcpServer gone;
    ASSERT_TRUE(gone.listen(QHostAddress::LocalHost));
    const QString closed = QString::number(gone.serverPort());
    gone.close(); // nothing listens there now
    const QString missing = testsupport::TempRoot() + "/no-such-folder/";
    struct Case {
        const char* what;
        QList<QPair<QString, QString>> prefs;
        QString message; // how it starts
    };
    const Case cases[] = {
        {"the firmware folder", {{"FolderPath", missing}},
         QStringLiteral("The firmware folder path is invalid.  It will be set to the default.")},
        {"no server", {{"Network", "true"}, {"NetworkIP", "127.0.0.1"}, {"NetworkPort", closed}},
         QStringLiteral("Server not found on 127.0.0.1:") + closed},
        {"settings the Port tab refuses", {{"Network", "true"}, {"NetworkIP", "127.0.0.1"}, {"NetworkPort", "70000"}},
         QStringLiteral("Server not found on 127.0.0.1:70000")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        testsupport::Prompts().Clear();
        WritePrefs(c.prefs);
        // Whichever way it is shown, a message box of its own or the
        // prompts', it is seen as it comes.
        struct Seen {
            QString text;
            bool startingUp = true;
            bool mainShown = false;
        };
        std::vector<Seen> seen;
        const auto see = [&](const QString& text) {
            if (window)
                seen.push_back({text, window->mStartup, window->isVisible()});
            else
                seen.push_back({text, true, false});
        };
        testsupport::Prompts().SetMessageAction([&](const platform::ScriptedPrompts::Record& told) { see(told.text); });
        ShowSpy boxes([&](QObject* object) {
            if (object == dialogs::MyMsgBoxWin::Current())
                see(dialogs::MyMsgBoxWin::Current()->MyMsgBoxText()->text());
        });
        Start();
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_TRUE(seen[0].text.startsWith(c.message)) << seen[0].text.toStdString();
        EXPECT_FALSE(seen[0].startingUp) << "told before start-up was over";
        EXPECT_TRUE(seen[0].mainShown) << "told with no main window behind it";
        if (dialogs::MyMsgBoxWin* box = dialogs::MyMsgBoxWin::Current())
            box->close();
    }
}

TEST_F(ShellStartup, NetworkModeConnectsOverTcpWithNoSerialPortListed)
{
    testsupport::SimHarness sim;
    ASSERT_TRUE(sim.isRunning());
    WritePrefs({{"Network", "true"},
                {"NetworkIP", "127.0.0.1"},
                {"NetworkPort", QString::number(sim.tcpPort())},
                {"Tab", "1"}});
    Window1& w = Start();
    EXPECT_EQ(w.m_Port, 0);
    EXPECT_EQ(w.NetworkSocket()->state(), QAbstractSocket::ConnectedState);
    EXPECT_EQ(w.windowTitle(),
              QStringLiteral("Vantorel VLA2200 Utility v1.0.0 - S/N 12345 on 127.0.0.1:%1").arg(sim.tcpPort()));
    EXPECT_EQ(w.TabPanel1()->Value(), 1);
    EXPECT_TRUE(testsupport::Prompts().Texts("message").isEmpty());
    EXPECT_TRUE(sim.received(ampsim::Channel::Tcp).contains("^I;"));
}

// A server that is not there, and stored settings that the Port tab marks
// invalid, even where a server listens ("127.1" would reach 127.0.0.1):
// the same message, the Port tab, and no connection.
TEST_F(ShellStartup, UnreachableServerIsReportedAndThePortTabShown)
{
    QTcpServer gone;
    ASSERT_TRUE(gone.listen(QHostAddress::LocalHost));
    const QString closed = QString::number(gone.serverPort());
    gone.close(); // nothing listens there now
    QTcpServer listening;
    ASSERT_TRUE(listening.listen(QHostAddress::LocalHost));
    const QString open = QString::number(listening.serverPort());
    struct Case {
        QString ip;
        QString port;
        QString shown; // "address:port" in the message
    };
    const Case cases[] = {
        {QStringLiteral("127.0.0.1"), closed, QStringLiteral("127.0.0.1:") + closed},
        {QStringLiteral("127.1"), open, QStringLiteral("127.1:") + open},
        {QStringLiteral("127.0.0.1"), QStringLiteral("70000"), QStringLiteral("127.0.0.1:70000")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown.toStdString());
        TearDown();
        SetUp();
        WritePrefs({{"Network", "true"}, {"NetworkIP", c.ip}, {"NetworkPort", c.port}, {"Tab", "2"}});
        Window1& w = Start();
        EXPECT_EQ(w.m_Port, -1);
        EXPECT_EQ(w.TabPanel1()->Value(), 0);
        ASSERT_NE(dialogs::MyMsgBoxWin::Current(), nullptr);
        EXPECT_TRUE(dialogs::MyMsgBoxWin::Current()->MyMsgBoxText()->text().startsWith(
            QStringLiteral("Server not found on ") + c.shown))
            << dialogs::MyMsgBoxWin::Current()->MyMsgBoxText()->text().toStdString();
        dialogs::MyMsgBoxWin::Current()->close();
        platform::DoEvents(20);
        EXPECT_FALSE(listening.hasPendingConnections());
    }
}

TEST_F(ShellStartup, ClosedWhileIdentifyingTheWindowGoesOnceStartUpReturns)
{
    testsupport::SimHarness sim;
    ASSERT_TRUE(sim.isRunning());
    ampsim::Faults silent;
    silent.silent = true;
    sim.setFaults(silent);
    qputenv("VLA2200_EXTRA_PORTS", sim.ptyPath().toLocal8Bit());
    WritePrefs({{"PortName", sim.ptyPath()}, {"Tab", "2"}});
    // As the program makes it: the window goes when it is closed.
    auto* win = new Window1;
    win->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<Window1> guard(win);
    // The user closes it while start-up waits for the amplifier.
    QTimer::singleShot(200, win, [win] { win->close(); });
    win->Open();
    ASSERT_FALSE(guard.isNull()) << "the window outlives its own start-up";
    EXPECT_TRUE(win->IsClosed());
    EXPECT_FALSE(win->OperatePollTimer()->isActive()) << "no poll on a closed window";
    platform::DoEvents(20);
    EXPECT_TRUE(guard.isNull());
    // Nothing was written: the file keeps what it held.
    EXPECT_EQ(ReadPrefs().size(), 2);
}

TEST_F(ShellStartup, PreferencesThatCannotBeWrittenAreReportedAtExit)
{
    // A folder where the file should be: it can be neither read nor written.
    ASSERT_TRUE(QDir().mkpath(shelltest::PrefsPath()));
    Window1& w = Start();
    testsupport::Prompts().Clear();
    w.close();
    EXPECT_EQ(testsupport::Prompts().Texts("message"),
              QStringList({"The settings could not be saved: the preferences file VLA2200UtilPrefs could not be "
                           "written."}));
    EXPECT_TRUE(QFileInfo(shelltest::PrefsPath()).isDir());
}

// A firmware load cut with the boot loader in download mode holds the
// link until the user acts. The hold is kept in the preferences file the
// moment it begins, so that a program killed meanwhile leaves it too: the
// next start sends nothing on the link, says what to do, and Test
// Communications frees it, in the file as well.
TEST_F(ShellStartup, ALinkHeldForTheUserStaysHeldAcrossARestart)
{
    testsupport::SimHarness sim;
    ASSERT_TRUE(sim.isRunning()) << sim.error().toStdString();
    qputenv("VLA2200_EXTRA_PORTS", sim.ptyPath().toLocal8Bit());
    WritePrefs({{"PortName", sim.ptyPath()}, {"Tab", "2"}});
    Start();
    ASSERT_TRUE(Globals::IsMain());
    devlink::Telling told;
    devlink::HoldForUser(true, told);
    EXPECT_TRUE(told.Empty());
    EXPECT_EQ(ReadPrefs().value("HeldForUser"), "true");

    // Killed: nothing of the program's exit runs, and its memory is gone.
    window->mStartup = true;
    window->DataIO1()->Close();
    window.reset();
    Globals::Reset();
    RadioState::Reset();
    TavoEasyPrefs::Reset();
    ASSERT_FALSE(devlink::HeldForUser());
    sim.clearLog();

    Window1& w = Start();
    // Long enough for the identification and several questions of the
    // look-out and batches of the poll, had they been sent.
    platform::DoEvents(3 * devlink::LinkWatch::kIntervalMs + 500);
    EXPECT_EQ(sim.received(), QByteArray());
    EXPECT_TRUE(w.Serial1()->isOpen());
    EXPECT_TRUE(Globals::IsUnknown());
    EXPECT_TRUE(Log().contains(devlink::HeldForUserAdvice())) << Log().toStdString();
    EXPECT_EQ(w.TabPanel1()->Value(), 2);
    EXPECT_TRUE(w.OperateLinkReason()->isVisibleTo(&w));
    EXPECT_EQ(w.OperateLinkReason()->text(), devlink::HeldForUserAdvice());
    EXPECT_FALSE(w.windowTitle().contains("S/N")) << w.windowTitle().toStdString();

    w.TabPanel1()->SetValue(0);
    QTest::mouseClick(w.TestCommunications(), Qt::LeftButton);
    EXPECT_TRUE(sim.received().contains("^I;")) << sim.received().toStdString();
    EXPECT_TRUE(Globals::IsMain());
    EXPECT_EQ(ReadPrefs().value("HeldForUser"), "false");
}

// A hold the preferences file cannot keep is said at once: a restart
// would not know of it.
TEST_F(ShellStartup, AHoldThePreferencesCannotKeepIsSaid)
{
    ASSERT_TRUE(QDir().mkpath(shelltest::PrefsPath()));
    Start();
    testsupport::Prompts().Clear();
    devlink::Telling told;
    devlink::HoldForUser(true, told);
    told.TellNow();
    EXPECT_TRUE(devlink::HeldForUser());
    EXPECT_EQ(testsupport::Prompts().Texts("message"), QStringList{devlink::HoldNotKeptText()});
}

// Test Communications frees a held link; a preferences file that cannot
// keep the release is told, or the next start would hold the link again
// without a word.
TEST_F(ShellStartup, TestCommunicationsTellsAReleaseThePreferencesCannotKeep)
{
    testsupport::SimHarness sim;
    ASSERT_TRUE(sim.isRunning()) << sim.error().toStdString();
    qputenv("VLA2200_EXTRA_PORTS", sim.ptyPath().toLocal8Bit());
    WritePrefs({{"PortName", sim.ptyPath()}, {"Tab", "0"}});
    Start();
    devlink::Telling told;
    devlink::HoldForUser(true, told);
    ASSERT_TRUE(told.Empty());
    // The file's next version is written beside it first: a folder there
    // keeps it from being written.
    const QString blocker = TavoEasyPrefs::prefFile + QStringLiteral(".tmp");
    ASSERT_TRUE(QDir().mkpath(blocker));
    const auto removed = qScopeGuard([&] { QDir(blocker).removeRecursively(); });
    testsupport::Prompts().Clear();

    QTest::mouseClick(window->TestCommunications(), Qt::LeftButton);

    EXPECT_FALSE(devlink::HeldForUser());
    const QStringList said = testsupport::Prompts().Texts("message");
    EXPECT_EQ(said.filter(QStringLiteral("could not be written: at its next start")).size(), 1)
        << said.join('|').toStdString();
}

// The saved port is gone (an adapter moved to another socket) and the tab
// saved last was Operate or Command Tester: start-up shows the Port tab,
// and the tab number that routes incoming bytes must say so too, or the
// first identification's replies go to the poll or the terminal.
TEST_F(ShellStartup, SavedTabWithItsPortGoneLeavesThePortTabRoutingReplies)
{
    testsupport::SimHarness sim;
    ASSERT_TRUE(sim.isRunning()) << sim.error().toStdString();
    for (const char* savedTab : {"2", "4"}) {
        SCOPED_TRACE(savedTab);
        TearDown();
        SetUp();
        qputenv("VLA2200_EXTRA_PORTS", sim.ptyPath().toLocal8Bit());
        WritePrefs({{"PortName", "/dev/ttyUSB-unplugged"}, {"Tab", savedTab}});
        Window1& w = Start();
        w.show();
        const auto agree = [&w](const char* step) {
            EXPECT_EQ(Globals::m_TabPanel, w.TabPanel1()->Value()) << step;
        };
        EXPECT_EQ(w.TabPanel1()->Value(), 0);
        agree("after start-up");

        w.SerialPortMenu()->setCurrentIndex(w.SerialPortMenu()->findData(sim.ptyPath()));
        ASSERT_TRUE(w.Serial1()->isOpen());
        agree("after choosing the port");

        QTest::mouseClick(w.TestCommunications(), Qt::LeftButton);
        EXPECT_TRUE(Globals::IsMain()) << "identified on the first press";
        EXPECT_EQ(w.MCUinstalledText()->text(), "01.60");
        EXPECT_EQ(w.windowTitle().toStdString(), "Vantorel VLA2200 Utility v1.0.0 - S/N 12345 on USB at 38400 bps");
        agree("after Test Communications");

        // The user goes back to the tab saved last: by click, then by key.
        QTabBar* bar = w.TabPanel1()->TabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(QString(savedTab).toInt()).center());
        EXPECT_EQ(w.TabPanel1()->Value(), QString(savedTab).toInt());
        agree("after a click on the saved tab");
        bar->setFocus();
        QTest::keyClick(bar, Qt::Key_Left);
        EXPECT_EQ(w.TabPanel1()->Value(), QString(savedTab).toInt() - 1);
        agree("after the left-arrow key");
        if (dialogs::MyMsgBoxWin* box = dialogs::MyMsgBoxWin::Current())
            box->close();
    }
}

// A close while a configuration is being saved or restored is refused, and
// the user is told why rather than left with a window that will not close:
// with the progress sheet in front, as a save shows it, whichever way the
// close is asked for. Keys and clicks go in the way the window system sends
// them, so a window the sheet blocked would never see them; the close box's
// request as the window manager's close event.
TEST_F(ShellStartup, CloseDuringASaveOrRestoreIsRefusedWithAReasonWhicheverWayItIsAsked)
{
    Window1& w = Start();
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    {
        const SaveRestoreConfig::BusyScope busy;
        QPointer<dialogs::ProgressWin> sheet = &dialogs::ProgressWin::Instance();
        sheet->StaticText1()->setText(QStringLiteral("Saving VLA2200 Configuration"));
        sheet->PlaceOver(w);
        sheet->ShowWithin(&w);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));

        const auto key = [](QWindow* window) { QTest::keyClick(window, Qt::Key_Q, Qt::ControlModifier); };
        const auto click = [](QWindow* window, QPoint at) { QTest::mouseClick(window, Qt::LeftButton, {}, at); };
        const struct {
            const char* way;
            std::function<void()> ask;
        } ways[] = {
            {"the main window's close box", [&] { testsupport::CloseAsTheWindowManagerAsks(w.windowHandle()); }},
            {"the window manager closing the sheet in front",
             [&] { testsupport::CloseAsTheWindowManagerAsks(sheet->windowHandle()); }},
            {"Ctrl+Q with the sheet in front",
             [&] {
                 sheet->activateWindow();
                 ASSERT_TRUE(QTest::qWaitForWindowActive(sheet));
                 key(sheet->windowHandle());
             }},
            {"Ctrl+Q with the main window in front",
             [&] {
                 w.activateWindow();
                 ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
                 key(w.windowHandle());
             }},
            {"File, Quit",
             [&] {
                 QMenuBar* bar = w.menuBar();
                 const QRect at = bar->actionGeometry(bar->actions().value(0));
                 click(w.windowHandle(), bar->mapTo(&w, at.center()));
                 QMenu* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                 ASSERT_NE(menu, nullptr) << "the File menu opens";
                 ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
                 click(menu->windowHandle(), menu->actionGeometry(w.FileQuit()).center());
             }},
        };
        for (const auto& way : ways) {
            SCOPED_TRACE(way.way);
            way.ask();
            QTest::qWait(20);
            EXPECT_TRUE(w.isVisible());
            EXPECT_FALSE(w.IsClosed());
            ASSERT_NE(dialogs::MyMsgBoxWin::Current(), nullptr);
            EXPECT_EQ(dialogs::MyMsgBoxWin::Current()->MyMsgBoxText()->text(), Window1::CloseRefusedWhileBusyText());
            EXPECT_TRUE(sheet && sheet->isVisible()) << "the sheet stays with the job";
            dialogs::MyMsgBoxWin::Current()->close();
            QTest::qWait(10);
        }
        EXPECT_TRUE(Window1::CloseRefusedWhileBusyText().startsWith("A configuration is being saved or restored."));
        if (sheet)
            sheet->close();
    }
    testsupport::CloseAsTheWindowManagerAsks(w.windowHandle());
    EXPECT_TRUE(w.IsClosed());
}
