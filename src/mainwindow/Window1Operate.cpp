// The main window's Operate tab: the receive events, the poll's timer and
// thread, and the handlers of the panel's controls. The poll and the
// operate state live in Operate::PollCycle; the window routes its events
// there.

#include "link/Globals.h"
#include "link/LinkHost.h"
#include "mainwindow/Window1.h"
#include "operate/OperateCommands.h"
#include "operate/OperateDisplay.h"
#include "operate/OperateEnabling.h"
#include "operate/ReceiveEvents.h"
#include "operate/RelayEditing.h"
#include "operate/ReplyParser.h"
#include "platform/Events.h"

#include <QGuiApplication>
#include <QPointer>

namespace {
constexpr int kOperateTab = Operate::PollCycle::kOperateTab;
constexpr int kCommandTesterTab = 4;
// After switching the amplifier on, the time it gets before the poll asks
// it again.
constexpr int kPowerOnSettleMs = 500;
} // namespace

void Window1::AttachOperatePoll()
{
    m_poll->UseWindowObjects(DataIO1(), OperatePollTimer(), OperatePollThread());
    m_poll->SetPanel(OperatePanelControls());
}

void Window1::processVLAdata()
{
    if (Operate::processVLAdata(m_VLAdata, m_poll->m_state))
        m_CTS = true;
}

void Window1::EnableControls(bool enable)
{
    Operate::EnableControls(m_poll->Panel(), m_poll->m_state, enable, Globals::m_Networked);
}

void Window1::SetAdvancedControls(bool show)
{
    m_advancedShown = show;
    Operate::SetAdvancedControls(OperatePanelControls(), show);
    ShowAdvancedReadOuts();
}

void Window1::ShowAdvancedReadOuts()
{
    const bool reason = OperateLinkReason() && !OperateLinkReason()->isHidden();
    for (QWidget* readOut : {static_cast<QWidget*>(OperateDissPwrLabel()), static_cast<QWidget*>(OperateDissPower()),
                             static_cast<QWidget*>(OperateEfficiencyLabel()),
                             static_cast<QWidget*>(OperateEfficiency())})
        if (readOut)
            readOut->setVisible(m_advancedShown && !reason);
}

// --- Receive events ---------------------------------------------------------

namespace {
// The terminal shows the replies to what the user sent. Replies to a poll
// batch that come after the change from the Operate tab (an amplifier
// slower than the change's drain) go to the poll, not to the terminal.
void ShowTesterReplies(Window1& window)
{
    DataIO* io = window.DataIO1();
    if (!io || !window.TesterTermField())
        return;
    const QByteArray replies = window.Poll().TakeLateReplies(io->ReadAllBytes());
    Operate::AppendTesterReply(*window.TesterTermField()->document(), replies);
}
} // namespace

bool Window1::LinkQuiet() const
{
    // The tabs on which the receive events below read the input.
    return Globals::m_TabPanel != kOperateTab && Globals::m_TabPanel != kCommandTesterTab;
}

bool Window1::InputIsAnExchanges() const
{
    // The look-out's question is out, or the amplifier it heard is being
    // identified: the answers are theirs. So are the answers to any
    // exchange that holds the link, whatever tab is shown: a tool opened
    // while the change from the Operate tab still drains the poll's last
    // batch asks before that tab is left, and its answers must not go to
    // the poll. The exchange reads them itself, and sets aside the late
    // batch's replies by their letters.
    return mStartup || m_linkWatch->Asking() || m_findingLink || devlink::ExchangeScope::Active();
}

void Window1::Serial1_DataAvailable(QSerialPort* port)
{
    if (!port || InputIsAnExchanges())
        return;
    if (Globals::m_TabPanel == kOperateTab)
        m_poll->DataAvailable(*port);
    else if (Globals::m_TabPanel == kCommandTesterTab)
        ShowTesterReplies(*this);
    // Any other tab: the input stays in the port for the tools.
}

void Window1::NetworkSocket_DataAvailable(QTcpSocket* socket)
{
    if (!socket || InputIsAnExchanges())
        return;
    if (Globals::m_TabPanel == kOperateTab)
        m_poll->DataAvailable(*socket);
    else if (Globals::m_TabPanel == kCommandTesterTab)
        ShowTesterReplies(*this);
}

void Window1::NetworkSocket_Connected(QTcpSocket*)
{
    // The transport learns of the connection by polling the socket.
}

// --- Poll ---------------------------------------------------------------------

void Window1::OperatePollTimer_Action(QTimer*)
{
    m_poll->OperatePollTimer_Action();
}

void Window1::OperatePollThread_Run(platform::CoopThread*)
{
    m_poll->OperatePollThread_Run();
}

// --- Power, keys, side, band, lamps -------------------------------------------

void Window1::OperateCBPower_Action(platform::CheckBox* box)
{
    DataIO* io = DataIO1();
    if (!box || !io)
        return;
    if (!Operate::PowerChanged(m_poll->m_state, *io, box->Value()))
        return;
    // The amplifier needs a moment after switching on; then the poll asks
    // at once instead of waiting out its recovery.
    QPointer<Window1> self(this);
    platform::DoEvents(kPowerOnSettleMs);
    if (self)
        m_CTS = true;
}

namespace {
void PressKeyOf(DataIO* io, const QWidget* button)
{
    if (io && button)
        Operate::PressKey(*io, Operate::KeyCommand(button->objectName()));
}
} // namespace

void Window1::OperateStoreButton_Action(QPushButton* button) { PressKeyOf(DataIO1(), button); }
void Window1::OperateATUTuneButton_Action(QPushButton* button) { PressKeyOf(DataIO1(), button); }
void Window1::OperateATUModeButton_Action(QPushButton* button) { PressKeyOf(DataIO1(), button); }
void Window1::OperatePF1Button_Action(QPushButton* button) { PressKeyOf(DataIO1(), button); }
void Window1::OperateResetButton_Action(QPushButton* button) { PressKeyOf(DataIO1(), button); }
void Window1::OperateInfoButton_Action(QPushButton* button) { PressKeyOf(DataIO1(), button); }
void Window1::OperatePF2Button_Action(QPushButton* button) { PressKeyOf(DataIO1(), button); }
void Window1::OperateStatusButton_Action(QPushButton* button) { PressKeyOf(DataIO1(), button); }
void Window1::OperateMenuButton_Action(QPushButton* button) { PressKeyOf(DataIO1(), button); }
void Window1::OperateEditButton_Action(QPushButton* button) { PressKeyOf(DataIO1(), button); }
void Window1::OperateUpButton_Action(QPushButton* button) { PressKeyOf(DataIO1(), button); }
void Window1::OperateDnButton_Action(QPushButton* button) { PressKeyOf(DataIO1(), button); }

void Window1::OperateModeButton_Action(QPushButton*)
{
    if (DataIO* io = DataIO1())
        Operate::ModeKey(m_poll->Panel(), m_poll->m_state, *io, Globals::m_AdvancedMode);
}

void Window1::OperateAntennaButton_Action(QPushButton*)
{
    if (DataIO* io = DataIO1())
        Operate::AntennaKey(m_poll->Panel(), m_poll->m_state, *io, Globals::m_AdvancedMode);
}

void Window1::OperateCBTXSide_Action(platform::CheckBox* box)
{
    if (DataIO* io = DataIO1(); io && box)
        Operate::TXSideChanged(m_poll->m_state, *io, box->Value());
}

void Window1::OperateBand_Action(platform::RadioButton* band)
{
    if (DataIO* io = DataIO1(); io && band)
        Operate::BandSelected(m_poll->Panel(), m_poll->m_state, *io, platform::IndexOf(band));
}

void Window1::OperateStandbyButton_Action(platform::RadioButton* lamp)
{
    Operate::IndicatorSelected(m_poll->Panel(), m_poll->m_state, lamp);
}

void Window1::OperateButton_Action(platform::RadioButton* lamp)
{
    Operate::IndicatorSelected(m_poll->Panel(), m_poll->m_state, lamp);
}

void Window1::OperateAnt1Button_Action(platform::RadioButton* lamp)
{
    Operate::IndicatorSelected(m_poll->Panel(), m_poll->m_state, lamp);
}

void Window1::OperateAnt2Button_Action(platform::RadioButton* lamp)
{
    Operate::IndicatorSelected(m_poll->Panel(), m_poll->m_state, lamp);
}

// --- Relays --------------------------------------------------------------------

void Window1::OperateTFCapacitance_GotFocus(platform::TextField*)
{
    m_fEditCapacitorHasFocus = true;
}

void Window1::OperateTFInductance_GotFocus(platform::TextField*)
{
    m_fEditInductorHasFocus = true;
}

bool Window1::OperateTFCapacitance_KeyDown(platform::TextField*, const QString& key)
{
    if (!Operate::IsEnterKey(key))
        return false;
    // Leaving the field is how a total is finished.
    if (TabPanel1())
        TabPanel1()->setFocus(Qt::OtherFocusReason);
    return true;
}

bool Window1::OperateTFInductance_KeyDown(platform::TextField* field, const QString& key)
{
    return OperateTFCapacitance_KeyDown(field, key);
}

void Window1::OperateTFCapacitance_LostFocus(platform::TextField*)
{
    m_fEditCapacitorHasFocus = false;
    Operate::TotalLostFocus(m_poll->Panel(), m_poll->m_state, Operate::Bank::Capacitors);
}

void Window1::OperateTFInductance_LostFocus(platform::TextField*)
{
    m_fEditInductorHasFocus = false;
    Operate::TotalLostFocus(m_poll->Panel(), m_poll->m_state, Operate::Bank::Inductors);
}

namespace {
bool MouseButtonDown()
{
    return QGuiApplication::mouseButtons() != Qt::NoButton;
}
} // namespace

void Window1::OperateUDCapacitance_Up(platform::UpDownArrows*)
{
    if (DataIO* io = DataIO1())
        Operate::StepRelays(m_poll->Panel(), m_poll->m_state, *io, Operate::Bank::Capacitors, +1, MouseButtonDown());
}

void Window1::OperateUDCapacitance_Down(platform::UpDownArrows*)
{
    if (DataIO* io = DataIO1())
        Operate::StepRelays(m_poll->Panel(), m_poll->m_state, *io, Operate::Bank::Capacitors, -1, MouseButtonDown());
}

void Window1::OperateUDInductance_Up(platform::UpDownArrows*)
{
    if (DataIO* io = DataIO1())
        Operate::StepRelays(m_poll->Panel(), m_poll->m_state, *io, Operate::Bank::Inductors, +1, MouseButtonDown());
}

void Window1::OperateUDInductance_Down(platform::UpDownArrows*)
{
    if (DataIO* io = DataIO1())
        Operate::StepRelays(m_poll->Panel(), m_poll->m_state, *io, Operate::Bank::Inductors, -1, MouseButtonDown());
}

void Window1::OperateCBCapacitor_Action(platform::CheckBox*)
{
    if (DataIO* io = DataIO1())
        Operate::RelayBoxChanged(m_poll->Panel(), m_poll->m_state, *io, Operate::Bank::Capacitors);
}

void Window1::OperateCBInductor_Action(platform::CheckBox*)
{
    if (DataIO* io = DataIO1())
        Operate::RelayBoxChanged(m_poll->Panel(), m_poll->m_state, *io, Operate::Bank::Inductors);
}
