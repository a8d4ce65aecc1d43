// The main window's start-up and shutdown: the preferences in and out, the
// window's place, the default folders, the saved port (or the network
// server) and the amplifier's identification, the tab shown last.

#include "config/ConfigSave.h"
#include "dialogs/AboutWindow.h"
#include "dialogs/MyMsgBoxWin.h"
#include "dialogs/ProgressWin.h"
#include "firmware/LocalFirmware.h"
#include "link/Globals.h"
#include "link/Identification.h"
#include "link/LinkHost.h"
#include "link/Protocol.h"
#include "link/TavoEasyPrefs.h"
#include "mainwindow/OSVersionInfo.h"
#include "link/PortSettings.h"
#include "mainwindow/Window1.h"
#include "operate/OperateEnabling.h"
#include "platform/KeyAccess.h"
#include "platform/Events.h"
#include "platform/OnScreen.h"
#include "platform/PortList.h"
#include "platform/Prompts.h"

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

#include <cstdio>

namespace {

constexpr int kTabCount = 5;
// The top that holds the window out of sight while start-up runs.
constexpr int kOutOfSightTop = 10000;

QString macroKey(int number, const char* kind)
{
    return QStringLiteral("Macro%1%2").arg(number).arg(QLatin1String(kind));
}

// True when enough of `rect` lies on some screen for the user to reach the
// window: a rectangle saved on a screen that has since gone is not.
bool onSomeScreen(const QRect& rect)
{
    constexpr int kReachable = 40;
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect shared = rect.intersected(screen->geometry());
        if (shared.width() >= kReachable && shared.height() >= kReachable)
            return true;
    }
    return false;
}

void makeFolder(const QString& path)
{
    if (!path.isEmpty() && !QFileInfo(path).exists())
        QDir().mkpath(path);
}

} // namespace

int Window1::MenuBarHeight() const
{
    return geometry().height() - ContentSize().height();
}

QSize Window1::ContentSize() const
{
    return platform::ContentGeometry(*this).size();
}

QPoint Window1::DefaultPosition(QSize size)
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (screens.isEmpty())
        return {0, 0};
    const QScreen* first = screens.first();
    const int left = static_cast<int>((first->availableGeometry().width() - size.width()) / 2.0);
    const int top = static_cast<int>(first->geometry().top() + size.height() / 3.0);
    return {left, top};
}

void Window1::GetOSVersion()
{
    Globals::SetStatusText(OSXVersionInfo::VersionLine(dialogs::PlatformName(), OSXVersionInfo::OSVersion()), false);
}

void Window1::Event_Open()
{
    // Closing the main window ends the program (Event_Close says so even
    // while other windows are open).
    QGuiApplication::setQuitOnLastWindowClosed(true);
    // Start-up runs the event loop (the notice, the identification's
    // waits): a close meanwhile must not destroy the window under it.
    const KeepAlive alive(*this);
    mStartup = true;
    const QString version = QCoreApplication::applicationVersion();
    setWindowTitle(QStringLiteral("Vantorel VLA2200 Utility Revision ") + version);

    TavoEasyPrefs::InitPrefFile(QStringLiteral("VLA2200UtilPrefs"));
    devlink::HoldForUserFromPreferences();
    m_Port = -1;

    using namespace TavoEasyPrefs;
    m_portName = GetPrefString(QStringLiteral("PortName"), QString());
    Globals::m_FolderPath = GetPrefString(QStringLiteral("FolderPath"), QString());
    Globals::m_ConfigFolderPath = GetPrefString(QStringLiteral("ConfigFolderPath"), QString());
    Globals::m_FaultFolderPath = GetPrefString(QStringLiteral("FaultFolderPath"), QString());

    Globals::m_Verbose = GetPrefBoolean(QStringLiteral("Verbose"), false);
    if (QAction* trace = ViewTraceMenu())
        trace->setChecked(Globals::m_Verbose);

    Globals::m_Networked = GetPrefBoolean(QStringLiteral("Network"), false);
    Globals::m_IP = GetPrefString(QStringLiteral("NetworkIP"), Globals::kDefaultIP);
    Globals::m_PortNum = GetPrefNumber(QStringLiteral("NetworkPort"), 1500);
    NetworkCB()->setChecked(Globals::m_Networked);
    IPField()->setText(Globals::m_IP);
    PortNumField()->setText(QString::number(Globals::m_PortNum));
    // Stored settings the Port tab would refuse are marked as typed ones are.
    IPField_LostFocus(IPField());
    PortNumField_LostFocus(PortNumField());

    // The saved tab is shown only once the link is up. Until a tab change
    // says otherwise, the tab number that routes incoming bytes is the tab
    // on screen: selecting the tab already shown raises no change, so a
    // saved Operate tab read in here would send the first identification's
    // replies to the poll buffer while the Port tab is shown.
    // A hand-edited tab outside the panel's five tabs shows the first one.
    int savedTab = GetPrefNumber(QStringLiteral("Tab"), 0);
    if (savedTab < 0 || savedTab >= kTabCount)
        savedTab = 0;
    Globals::m_TabPanel = TabPanel1()->Value();
    Globals::m_FirmwareStatus = QStringLiteral("Unknown");

    Globals::m_AdvancedMode = GetPrefBoolean(QStringLiteral("AdvancedMode"), false);
    if (QAction* advanced = ViewAdvancedMode())
        advanced->setChecked(Globals::m_AdvancedMode);
    SetAdvancedControls(Globals::m_AdvancedMode);

    mCommandMacroButtonText.clear();
    mCommandMacroCommandText.clear();
    for (int i = 1; i <= 16; ++i)
        mCommandMacroButtonText << GetPrefString(macroKey(i, "Button"), QStringLiteral("Macro %1").arg(i));
    for (int i = 1; i <= 16; ++i)
        mCommandMacroCommandText << GetPrefString(macroKey(i, "Command"), QString());
    for (int i = 0; i < 16; ++i)
        if (QPushButton* button = CommandMacroButton(i))
            platform::SetUserCaption(button, mCommandMacroButtonText[i]);

    // The saved rectangle; one that lies off every screen (a screen since
    // removed) gives way to the default position, keeping the saved size.
    // The stored height is the content's, under the window's menu bar.
    QRect rect = geometry();
    const int bar = MenuBarHeight();
    rect.moveLeft(GetPrefNumber(QStringLiteral("winLEFT"), rect.left()));
    rect.setWidth(GetPrefNumber(QStringLiteral("winWIDTH"), rect.width()));
    rect.moveTop(GetPrefNumber(QStringLiteral("winTOP"), rect.top()));
    rect.setHeight(GetPrefNumber(QStringLiteral("winHEIGHT"), rect.height() - bar) + bar);
    if (!onSomeScreen(rect))
        rect.moveTopLeft(DefaultPosition(rect.size() - QSize(0, bar)));
    setGeometry(rect);
    const int restoreTop = rect.top();
    setGeometry(rect.translated(0, kOutOfSightTop - rect.top()));

    dialogs::initWin& notice = dialogs::initWin::Instance();
    notice.move(rect.left() + 200, notice.y());
    notice.StaticText1()->setText(QStringLiteral("Initializing..."));
    notice.Show();
    platform::DoEvents(-1);

    if (!firmware::VantorelFolder().isEmpty()) {
        makeFolder(firmware::VantorelFolder());
        makeFolder(firmware::DefaultFirmwareFolder());
        if (Globals::m_FolderPath.isEmpty())
            Globals::m_FolderPath = firmware::StoredFolderPath(firmware::DefaultFirmwareFolder());
        makeFolder(firmware::DefaultConfigFolder());
        if (Globals::m_ConfigFolderPath.isEmpty())
            Globals::m_ConfigFolderPath = firmware::StoredFolderPath(firmware::DefaultConfigFolder());
    }
    // POSIX paths: a ":" is part of a name, and the path is shown as stored.
    FolderPath()->setText(Globals::m_FolderPath);

    Globals::SetStatusText(QStringLiteral("Vantorel VLA2200 Utility for %1 Revision ").arg(dialogs::PlatformName()) +
                               version,
                           false);
    GetOSVersion();

    // What start-up has to tell is told once it is over, so that while a
    // message stands the program looks for the amplifier as it does under
    // any other message: a port that failed is tried again, and an
    // amplifier plugged in or answering again meanwhile is found without
    // waiting for the user's answer. Under the start-up nothing is asked.
    devlink::Telling told;
    // The serial ports as the system lists them; of several that match the
    // saved name, the last one is taken.
    const QList<platform::PortDescriptor> ports = platform::AvailablePorts();
    DataIO* io = DataIO1();
    io->RequestToSend = false;
    SerialPortMenu()->clear();
    for (int i = 0; i < ports.size(); ++i) {
        SerialPortMenu()->addItem(ports[i].name, ports[i].systemLocation);
        if (ports[i].name.compare(m_portName, Qt::CaseInsensitive) == 0)
            m_Port = i;
    }

    if (Globals::m_Networked) {
        // The network server is reached whatever the serial ports are.
        if (m_Port == -1)
            m_Port = 0;
        if (m_Port < ports.size())
            io->SerialPort = ports[m_Port];
        // Settings the Port tab marks invalid are never used to connect:
        // the user gets the same message as for a server that is not there.
        if (!PortSettings::IsValidIPAddress(Globals::m_IP) || !PortSettings::IsValidPortNumber(Globals::m_PortNum)) {
            told.TellInBox(devlink::ServerNotFoundMessage(Globals::m_IP, Globals::m_PortNum));
            m_Port = -1;
        } else if (!io->Open(told)) {
            m_Port = -1;
        }
    } else if (m_Port != -1 && ports[m_Port].name.compare(QLatin1String("modem"), Qt::CaseInsensitive) != 0) {
        io->SerialPort = ports[m_Port];
        if (!io->Open(told))
            told.Tell(QStringLiteral("Error opening serial port"), devlink::SerialPortFaultAdvice(), true);
    }
    // In network mode no serial port is in use: the menu selects none
    // (the list would otherwise show its first port as chosen).
    SerialPortMenu()->setCurrentIndex(Globals::m_Networked ? -1 : static_cast<int>(m_Port));

    Checklocalfiles(told);

    if (devlink::HeldForUser()) {
        // A firmware load cut before the program last ended left the boot
        // loader waiting for block bytes, which anything sent would be
        // taken for: nothing is asked until the user acts.
        Globals::SetStatusText(devlink::HeldForUserAdvice(), false);
        devlink::MarkNotAnswering();
        if (!m_closed)
            TabPanel1()->SetValue(m_Port == -1 ? 0 : savedTab);
    } else if (m_Port == -1) {
        TabPanel1()->SetValue(0);
    } else {
        devlink::CheckVLA2200Version(told);
        CheckNewVersion();
        // A window the user closed meanwhile starts no poll.
        if (!m_closed)
            TabPanel1()->SetValue(savedTab);
    }

    mStartup = false;
    if (dialogs::initWin* open = dialogs::initWin::Current())
        open->close();
    setGeometry(QRect(QPoint(geometry().left(), restoreTop), geometry().size()));
    // The stored place is the content's; the title bar above it must
    // still be on the screen.
    platform::KeepOnScreen(this);

    // A message stands over the main window, as it does later: the window
    // is on the screen before it, and shows the amplifier found under it.
    if (!told.Empty() && !m_closed)
        show();
    told.TellNow(this);
}

QString Window1::CloseRefusedWhileBusyText()
{
    return QStringLiteral("A configuration is being saved or restored.\nClose the window when it has finished.");
}

bool Window1::Event_CancelClose(bool appQuitting)
{
    // A configuration file being written or read back stays whole; the
    // user who closed the window is told why it stays (the message does
    // not wait). An end asked from outside waits for it in silence.
    if (SaveRestoreConfig::IsBusy()) {
        if (!appQuitting)
            dialogs::MyMsgBox(CloseRefusedWhileBusyText());
        return true;
    }
    // A download finishes first: its files stay whole.
    if (m_downloading)
        return true;
    // No new batch starts, and a batch that is running gets about a
    // second to finish.
    Poll().Stop();
    return false;
}

void Window1::EndProgram()
{
    if (m_closed)
        return;
    m_endAsked = true;
    // Nothing waits for the user any more: a message or a question standing
    // (at start-up, before the event loop of the program's own runs, too)
    // would keep the program for as long as nobody answers it. The main
    // window closes once none stands.
    if (platform::prompts().EndAll())
        close();
    if (!m_closed) {
        // Refused while work that must stay whole finishes: asked again.
        constexpr int kAskAgainMs = 250;
        QTimer::singleShot(kAskAgainMs, this, &Window1::EndProgram);
    }
}

void Window1::Event_Close()
{
    // Closing the main window ends the program, whatever else is open.
    QCoreApplication::quit();
    // A window that never started up, or is still starting, has no settings
    // of its own to keep: the file keeps what it holds.
    if (!m_opened || mStartup)
        return;
    DataIO1()->Close();
    if (KeepSettings())
        return;
    // The reason goes to the activity log, which closes with the window:
    // the user is told here that the settings were not kept. An end asked
    // from outside waits on no one: it says so where it was asked.
    const QString lost =
        QStringLiteral("The settings could not be saved: the preferences file VLA2200UtilPrefs could not be written.");
    if (m_endAsked)
        std::fprintf(stderr, "%s\n", qPrintable(lost));
    else
        platform::prompts().Message(lost);
}

void Window1::LastWords()
{
    if (!m_opened || mStartup || m_closed || m_closing)
        return;
    m_closed = true;
    DataIO1()->Close();
    KeepSettings();
}

bool Window1::KeepSettings()
{
    // Before start-up is over the window holds none of its own yet.
    if (!m_opened || mStartup)
        return true;
    using namespace TavoEasyPrefs;
    const QRect rect = geometry();
    SetPrefNumber(QStringLiteral("winLEFT"), rect.left());
    SetPrefNumber(QStringLiteral("winWIDTH"), rect.width());
    SetPrefNumber(QStringLiteral("winTOP"), rect.top());
    SetPrefNumber(QStringLiteral("winHEIGHT"), ContentSize().height());
    SetPrefNumber(QStringLiteral("Tab"), Globals::m_TabPanel);
    SetPrefString(QStringLiteral("FolderPath"), Globals::m_FolderPath);
    SetPrefString(QStringLiteral("ConfigFolderPath"), Globals::m_ConfigFolderPath);
    SetPrefString(QStringLiteral("FaultFolderPath"), Globals::m_FaultFolderPath);
    // The network fields store these as they close; stored here as well,
    // the file holds the settings in force whatever order the window's
    // controls close in.
    SetPrefBoolean(QStringLiteral("Network"), Globals::m_Networked);
    SetPrefString(QStringLiteral("NetworkIP"), Globals::m_IP);
    SetPrefNumber(QStringLiteral("NetworkPort"), Globals::m_PortNum);
    SetPrefNumber(QStringLiteral("Port"), static_cast<int>(m_Port));
    SetPrefString(QStringLiteral("PortName"), m_portName);
    SetPrefBoolean(QStringLiteral("Verbose"), Globals::m_Verbose);
    SetPrefBoolean(QStringLiteral("AdvancedMode"), Globals::m_AdvancedMode);
    for (int i = 0; i < 16; ++i)
        SetPrefString(macroKey(i + 1, "Button"), mCommandMacroButtonText.value(i, QStringLiteral("Macro %1").arg(i + 1)));
    for (int i = 0; i < 16; ++i)
        SetPrefString(macroKey(i + 1, "Command"), mCommandMacroCommandText.value(i));
    return WritePrefsFile();
}
