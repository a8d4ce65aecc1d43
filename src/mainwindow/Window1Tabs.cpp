// The selected tab is the program's mode switch: the Operate poll runs only
// on the Operate tab, incoming bytes are read by the receive events only
// there and on the Command Tester tab, and the tools' request/reply loops
// own the link on every other tab. A tab's amplifier-dependent controls are
// enabled by the firmware state as the tab is entered.

#include "link/Globals.h"
#include "link/Identification.h"
#include "link/LinkHost.h"
#include "mainwindow/Window1.h"
#include "platform/Events.h"

#include <QPointer>
#include <initializer_list>

namespace {

enum Tab { kPortTab = 0, kFirmwareTab = 1, kOperateTab = 2, kConfigurationTab = 3, kCommandTesterTab = 4 };

// Replies to the last poll batch (and to a panel command) may still be on
// their way when the Operate tab is left: they get this long to arrive on
// the Operate path before the rest is flushed, so no tool ever takes one
// for its own answer.
constexpr int kDrainMs = 250;

void SetEnabled(std::initializer_list<QWidget*> widgets, bool enable)
{
    for (QWidget* w : widgets) {
        if (w)
            w->setEnabled(enable);
    }
}

} // namespace

void Window1::TabPanel1_Change(platform::TabPanel* panel)
{
    if (!panel)
        return;
    const int newTab = panel->Value();
    const bool bootLoader = Globals::IsBootLoader();

    // The waits run the event loop: the window may close, or the user may
    // pick yet another tab, whose change is then handled in full already.
    // Going on would flush the link under a poll that change started.
    QPointer<Window1> self(this);
    const auto superseded = [&] { return !self || panel->Value() != newTab; };

    // No new batch; a batch already started is written before going on.
    m_poll->Stop();
    if (superseded())
        return;

    if (Globals::m_TabPanel == kOperateTab && newTab != kOperateTab) {
        platform::DoEvents(kDrainMs);
        if (superseded())
            return;
        if (DataIO* io = DataIO1())
            io->Flush();
    }

    Globals::m_TabPanel = newTab;

    switch (newTab) {
    case kOperateTab: {
        mStartup = true;
        EnableTabByState(newTab);
        if (bootLoader) {
            // The boot loader's own command, without caret: it leaves the
            // loader for the main firmware.
            if (DataIO* io = DataIO1()) {
                io->Write(QStringLiteral("I;"));
                io->XmitWait();
            }
            // Unticking POWER ON runs its handler, which switches the
            // amplifier off if the panel still records it as on.
            if (platform::CheckBox* power = OperateCBPower()) {
                if (power->Value())
                    power->SetValue(false);
                else
                    OperateCBPower_Action(power);
            }
        }
        m_CTS = true;
        m_poll->Start();
        mStartup = false;
        break;
    }
    case kCommandTesterTab:
        EnableTabByState(newTab);
        if (TesterField() && TesterField()->isEnabled())
            TesterField()->setFocus(Qt::OtherFocusReason);
        break;
    default:
        EnableTabByState(newTab);
        break;
    }
}

void Window1::EnableTabByState(int tab)
{
    const bool main = Globals::IsMain();
    const bool bootLoader = Globals::IsBootLoader();
    switch (tab) {
    case kFirmwareTab:
        UpdateSendFirmware();
        break;
    case kOperateTab:
        EnableControls(main);
        break;
    case kConfigurationTab:
        SetEnabled({EditConfigButton(), SaveConfig(), RestoreConfig(), DisplayFaultTable(), ATUMemoryEraseButton(),
                    ResetConfigButton(), SetDateTimeButton()},
                   main);
        break;
    case kCommandTesterTab: {
        const bool enable = main || bootLoader;
        for (int i = 0; i < 16; ++i) {
            if (QPushButton* macro = CommandMacroButton(i))
                macro->setEnabled(enable);
        }
        SetEnabled({TesterField()}, enable);
        // Emptying the terminal asks nothing of the amplifier.
        SetEnabled({ClearButton()}, true);
        break;
    }
    default:
        break;
    }
    ShowLinkReasons();
}

void Window1::ShowLinkReasons()
{
    // Said only where the state is the reason: a boot loader, or a device
    // that is not the amplifier, has its own words in the log.
    const bool lost = Globals::IsUnknown();
    for (QLabel* label : {OperateLinkReason(), ConfigLinkReason(), TesterLinkReason()}) {
        if (!label)
            continue;
        if (lost)
            label->setText(devlink::HeldForUser() ? devlink::HeldForUserAdvice() : devlink::LinkLossAdvice());
        label->setVisible(lost);
    }
    // The reasons stand whole where nothing else shows while the link is
    // lost: on the Operate tab's rows of the read-outs that read nothing
    // then, above the Configuration tab's buttons, and on the tester's two
    // lines where it says how to send a command and takes it (a field that
    // sends nothing until the link is back).
    for (QWidget* line : {static_cast<QWidget*>(StaticText19()), static_cast<QWidget*>(TesterField())})
        if (line)
            line->setVisible(!lost);
    ShowAdvancedReadOuts();
}

void Window1::UIElementsEnable(bool enabled)
{
    SetEnabled({SendVLA2200Button(), OperatePAVoltage(), OperatePACurrent(), OperateTemperature(), OperateBandGroup(),
                OperateInputPower(), OperateSWR(), SaveConfig(), RestoreConfig(), DisplayFaultTable(), TesterField()},
               enabled);
    for (int i = 0; i < 16; ++i) {
        if (QPushButton* macro = CommandMacroButton(i))
            macro->setEnabled(enabled);
    }
}
