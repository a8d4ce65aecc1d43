// The Port tab: how the program reaches the amplifier (a serial port from
// the list, or the amplifier's network server by address and port) and
// Test Communications, which identifies what answers there.
//
// None of the port handlers identifies the amplifier or logs a status
// line: after choosing a port or changing the network settings the user
// presses Test Communications.

#include "dialogs/MyMsgBoxWin.h"
#include "link/Globals.h"
#include "link/Identification.h"
#include "link/LinkHost.h"
#include "link/Protocol.h"
#include "link/RadioState.h"
#include "link/TavoEasyPrefs.h"
#include "link/PortSettings.h"
#include "mainwindow/Window1.h"
#include "platform/PortList.h"
#include "platform/Prompts.h"

#include <QGuiApplication>
#include <QScopeGuard>
#include <QSignalBlocker>

namespace {

// The descriptor of the port in a row of the port list: the row's data is
// its device path; a row without one is looked up by its text.
platform::PortDescriptor PortInRow(const QComboBox* menu, int row)
{
    const QString name = menu->itemText(row);
    const QString path = menu->itemData(row).toString();
    if (!path.isEmpty())
        return {name, path};
    platform::PortDescriptor found;
    if (platform::FindPort(name, &found))
        return found;
    return {name, name};
}

// The port the platform knows by a typed path; a path it does not list
// is tried as a device all the same.
platform::PortDescriptor PortAtPath(const QString& path)
{
    platform::PortDescriptor port;
    if (!platform::FindPort(path, &port))
        port = {path, path};
    return port;
}

// Keys typed with Ctrl held are shortcuts (copy, paste, select all), not
// characters: the filters let them through, as pasted text is not
// filtered either.
bool IsShortcut()
{
    return QGuiApplication::keyboardModifiers() & (Qt::ControlModifier | Qt::MetaModifier);
}

} // namespace

void Window1::FillSerialPortMenu()
{
    QComboBox* menu = SerialPortMenu();
    if (!menu)
        return;
    const QSignalBlocker quiet(menu);
    menu->clear();
    for (const platform::PortDescriptor& port : platform::AvailablePorts())
        menu->addItem(port.name, port.systemLocation);
    menu->setCurrentIndex(-1);
}

void Window1::OpenChosenPort(const platform::PortDescriptor& port)
{
    DataIO* io = DataIO1();
    if (!io)
        return;
    io->Close();
    io->SerialPort = port;
    if (!io->Open())
        platform::prompts().Message(QStringLiteral("Unable to open serial port ") + port.name,
                                    devlink::SerialPortFaultAdvice(), this);
}

void Window1::SerialPortMenu_Change(QComboBox* menu)
{
    if (mStartup)
        return;
    m_Port = menu->currentIndex();
    if (m_Port < 0)
        return;
    // The port the user sees in the row, even when the system's list has
    // changed since the menu was filled.
    const platform::PortDescriptor port = PortInRow(menu, static_cast<int>(m_Port));
    m_portName = port.name;
    OpenChosenPort(port);
}

void Window1::SerialPortMenu_Close(QComboBox* menu)
{
    m_Port = menu->currentIndex();
}

void Window1::RefreshPortButton_Action(QPushButton*)
{
    QComboBox* menu = SerialPortMenu();
    if (!menu)
        return;
    // The start-up flag keeps the emptying of the list from taking the
    // chosen index away.
    mStartup = true;
    FillSerialPortMenu();
    mStartup = false;
    const int wanted = m_Port >= 0 && m_Port < menu->count() ? static_cast<int>(m_Port) : -1;
    {
        const QSignalBlocker quiet(menu);
        menu->setCurrentIndex(wanted);
    }
    // Run the change once whether or not the list widget saw a change of
    // selection: the port at that index is closed and opened again.
    SerialPortMenu_Change(menu);
}

void Window1::PortCheck_Action(platform::CheckBox* box)
{
    Globals::m_PortCheck = box->Value();
    DataIO* io = DataIO1();
    if (!io)
        return;
    if (!box->Value() || mStartup) {
        io->Close();
        return;
    }
    const QString path = PortField() ? PortField()->text() : QString();
    if (path.isEmpty())
        return;
    OpenChosenPort(PortAtPath(path));
}

void Window1::PortField_TextChange(platform::TextField* field)
{
    bPortFieldChange = true;
    Globals::m_PortField = field->text();
}

void Window1::PortField_LostFocus(platform::TextField* field)
{
    if (!bPortFieldChange)
        return;
    if (PortCheck() && PortCheck()->Value() && !mStartup) {
        const QString path = field->text();
        if (path.isEmpty())
            return; // the edit stays marked
        OpenChosenPort(PortAtPath(path));
        bPortFieldChange = false;
        return;
    }
    if (DataIO* io = DataIO1())
        io->Close();
    bPortFieldChange = false;
}

void Window1::NetworkCB_Action(platform::CheckBox* box)
{
    // Only the route changes: nothing is closed, opened or connected.
    const bool networked = box->Value();
    Globals::m_Networked = networked;
    for (QWidget* w : {static_cast<QWidget*>(PortLabel()), static_cast<QWidget*>(PortNumField()),
                       static_cast<QWidget*>(IPLabel()), static_cast<QWidget*>(IPField())})
        if (w)
            w->setEnabled(networked);
    for (QWidget* w : {static_cast<QWidget*>(SerialPortMenu()), static_cast<QWidget*>(PortCheck()),
                       static_cast<QWidget*>(PortField()), static_cast<QWidget*>(RefreshPortButton())})
        if (w)
            w->setEnabled(!networked);
}

void Window1::NetworkCB_Close(platform::CheckBox*)
{
    TavoEasyPrefs::SetPrefBoolean(QStringLiteral("Network"), Globals::m_Networked);
}

bool Window1::IPField_KeyDown(platform::TextField*, const QString& key)
{
    return !IsShortcut() && PortSettings::RefusedByIPField(key);
}

void Window1::IPField_TextChange(platform::TextField* field)
{
    Globals::m_IP = field->text();
}

void Window1::IPField_LostFocus(platform::TextField* field)
{
    if (QLabel* label = InvalidIPLabel())
        label->setVisible(!PortSettings::IsValidIPAddress(field->text()));
}

void Window1::IPField_Close(platform::TextField*)
{
    TavoEasyPrefs::SetPrefString(QStringLiteral("NetworkIP"), Globals::m_IP);
}

bool Window1::PortNumField_KeyDown(platform::TextField*, const QString& key)
{
    return !IsShortcut() && PortSettings::RefusedByPortField(key);
}

void Window1::PortNumField_TextChange(platform::TextField* field)
{
    Globals::m_PortNum = devlink::IntegerValue(field->text());
}

void Window1::PortNumField_LostFocus(platform::TextField* field)
{
    if (QLabel* label = InvalidPortLabel())
        label->setVisible(!PortSettings::IsValidPortText(field->text()));
}

void Window1::PortNumField_Close(platform::TextField*)
{
    TavoEasyPrefs::SetPrefNumber(QStringLiteral("NetworkPort"), Globals::m_PortNum);
}

bool Window1::ReopenSerialForTest()
{
    DataIO* io = DataIO1();
    // A port the user closed, or none chosen, is tested as it is: nothing
    // answers there.
    if (!io || io->LinkOpen() || io->SerialPortName().isEmpty() || io->Last().outcome == DataIO::Outcome::NotOpen)
        return true;
    // Its device went away; under the same name it may be back.
    if (io->Open())
        return true;
    const QString text = QStringLiteral("Unable to open serial port ") + io->SerialPortName();
    const QString why = devlink::SerialPortFaultAdvice();
    dialogs::MyMsgBox(text + QLatin1Char('\n') + why);
    Globals::SetStatusText(text + QStringLiteral(". ") + why, false);
    devlink::MarkNotAnswering();
    return false;
}

Window1::CommunicationsResult Window1::CommunicationsResultNow() const
{
    const QString speed = devlink::WholeNumber(Globals::m_dwBaudRate);
    const QString network = QStringLiteral("Network ") + Globals::m_IP + QLatin1Char(':') +
                            QString::number(Globals::m_PortNum) + QLatin1Char('.');
    if (Globals::IsBootLoader()) {
        const QString message = Globals::m_Networked
                                    ? QStringLiteral("VLA2200 waiting for firmware load. ") + network
                                    : QStringLiteral("VLA2200 waiting for firmware load. Serial port speed ") + speed +
                                          QStringLiteral(" bps");
        return {message, message};
    }
    if (Globals::IsMain()) {
        const QString head = QStringLiteral("VLA2200 MCU revision ") + Globals::m_strMcuVersion + QStringLiteral(". ");
        const QString route = Globals::m_Networked
                                  ? network
                                  : QStringLiteral("Serial port speed  ") + speed + QStringLiteral(" bps.");
        return {head + QLatin1Char('\n') + route, head + route};
    }
    const QString message = QStringLiteral("VLA2200 is not responding.");
    return {message, message};
}

void Window1::FollowCommunicationsResult()
{
    if (m_communicationsShown.isEmpty())
        return;
    const QString now = CommunicationsResultNow().message;
    // The box shows something else now, or has been closed: it is no
    // longer the result's.
    if (!dialogs::ReplaceMyMsgBoxText(m_communicationsShown, now)) {
        m_communicationsShown.clear();
        return;
    }
    m_communicationsShown = now;
}

void Window1::TestCommunications_Action(QPushButton*)
{
    // The identification's waits run the event loop: a second press must
    // not start a second exchange on the same link.
    if (m_testingCommunications)
        return;
    const KeepAlive alive(*this);
    // What the test tells in a message box of its own is told once it is
    // over: the link is free under the message (the look-out asks, and a
    // loss is concluded at once).
    devlink::Telling told;
    {
        m_testingCommunications = true;
        // Nor may another tab (the Operate tab's poll) talk on the link
        // while the amplifier is asked.
        TabPanel1()->setEnabled(false);
        const auto done = qScopeGuard([this] {
            TabPanel1()->setEnabled(true);
            m_testingCommunications = false;
        });
        TestCommunications(told);
    }
    if (m_closed)
        return;
    told.TellNow(this);
}

void Window1::TestCommunications(devlink::Telling& told)
{
    // The user acts: a link held after a cut firmware download is free.
    devlink::HoldForUser(false, told);

    DataIO* io = DataIO1();
    if (!io)
        return;
    if (Globals::m_Networked) {
        // Settings the fields mark invalid are not used to connect.
        if (!PortSettings::IsValidIPAddress(Globals::m_IP) || !PortSettings::IsValidPortNumber(Globals::m_PortNum)) {
            dialogs::MyMsgBox(devlink::ServerNotFoundMessage(Globals::m_IP, Globals::m_PortNum));
            return;
        }
        if (QTcpSocket* socket = NetworkSocket(); socket && socket->state() == QAbstractSocket::ConnectedState)
            socket->close();
        // A failed connect has been reported by the transport; whatever
        // was identified before is not there.
        if (!io->Open()) {
            devlink::MarkNotAnswering();
            return;
        }
    } else if (!ReopenSerialForTest()) {
        return;
    }

    const bool ok = RadioState::Refresh(1);
    // The user closed the window while the amplifier was asked: there is
    // no one left to report to.
    if (m_closed)
        return;

    if (!devlink::ConfirmVLA2200(told) || m_closed)
        return;

    const QString version = Globals::m_strMcuVersion;
    const CommunicationsResult result = CommunicationsResultNow();
    dialogs::MyMsgBox(result.message);
    m_communicationsShown = result.message;
    Globals::SetStatusText(result.status, false);

    UpdateSendFirmware();

    // The one road that shows what was found: the state, the label, the
    // title (an identified device's, or none) and every tab together.
    devlink::ShowRefreshed(ok);

    // Newer local firmware is only logged from here, never offered in its
    // notice window.
    mStartup = true;
    CheckNewVersion();
    mStartup = false;
}
