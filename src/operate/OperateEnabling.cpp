/*
 * Switches the panel's widgets between enabled and disabled, and separately shows or hides the
 * advanced ones. The two are independent: one sets the enabled flag, the other visibility, so a
 * hidden control still follows the enabling. Only the enabling leaves a trace in the state.
 */
#include "operate/OperateEnabling.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QTextEdit>
#include <QWidget>
#include <initializer_list>

namespace Operate {

namespace {
// The button and line-edit pointers convert to QWidget* here, which needs the full Qt class
// definitions included above; the panel header only forward-declares them.
void SetEnabled(std::initializer_list<QWidget*> widgets, bool enable)
{
    for (QWidget* w : widgets) {
        if (w)
            w->setEnabled(enable);
    }
}
} // namespace

void EnableControls(const OperatePanel& panel, State& state, bool enable, bool networked)
{
    const OperatePanel& p = panel;
    // The group boxes carry their contents: band buttons, relay boxes, the
    // total fields and their arrows are not set one by one.
    SetEnabled({p.OperateATUTuneButton, p.OperateATUModeButton, p.OperateATUInButton,
                p.OperateATUBypassButton, p.OperateStoreButton, p.OperatePACurrent,
                p.OperatePAVoltage, p.OperateForwardPower, p.OperateEfficiency, p.OperateDissPower,
                p.OperateInputPower, p.OperateReflectedPower, p.OperateSWR, p.OperateBypassSWR,
                p.OperateFrequency, p.OperateTemperature, p.OperateBandGroup, p.OperateFaultButton,
                p.OperateAntennaButton, p.OperateATUGroup, p.OperateCapacitanceGroup,
                p.OperateInductanceGroup, p.OperateCBTXSide},
               enable);
    // Kept out of the lists because its value can differ: with `networked` true it is disabled
    // even when `enable` is true.
    if (p.OperateCBPower)
        p.OperateCBPower->setEnabled(networked ? false : enable);
    SetEnabled({p.OperateStatusButton, p.OperateMenuButton, p.OperateEditButton, p.OperateUpButton,
                p.OperateDnButton, p.OperateResetButton, p.OperateInfoButton, p.OperateOvrButton,
                p.OperateButton, p.OperateStandbyButton, p.OperateModeButton, p.OperatePF1Button,
                p.OperatePF2Button, p.OperateAnt1Button, p.OperateAnt2Button, p.OperateDisplay},
               enable);
    // Must match the last call, since later painting decides on ATU STORE from this flag, not from
    // the button.
    state.m_controlsEnabled = enable;
}

void SetAdvancedControls(const OperatePanel& panel, bool show)
{
    const OperatePanel& p = panel;
    // Hiding a group box hides its contents too, so the relay boxes need no entry.
    const std::initializer_list<QWidget*> advanced{
        p.OperateDissPwrLabel, p.OperateDissPower, p.OperateEfficiency, p.OperateEfficiencyLabel,
        p.OperateCBTXSide, p.OperateCapacitanceGroup, p.OperateInductanceGroup,
        p.OperateStoreButton, p.OperatePAVoltage, p.OperatePAVoltageLabel};
    for (QWidget* w : advanced) {
        if (w)
            w->setVisible(show);
    }
}

} // namespace Operate
