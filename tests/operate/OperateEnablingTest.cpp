/*
 * Checks the two calls that switch the Operate panel's controls: one enables or disables them by
 * firmware state and kind of link, the other hides or shows the advanced ones. Each test builds a
 * PanelFixture, applies the call to its panel and reads the result back from the widgets
 * themselves. The passes start from a known opposite or unhidden state, so a call that did nothing
 * would be noticed.
 */
#include "operate/OperateEnabling.h"

#include "PanelFixture.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <gtest/gtest.h>
#include <vector>

namespace {

// Every control the panel enables, with POWER ON apart.
std::vector<QWidget*> Enabled(const Operate::OperatePanel& p)
{
    // The pointers belong to the fixture's root, so the list is good only while that fixture
    // lives. The first and last band and one box of each relay row stand for the rest of their
    // arrays.
    return {p.OperateATUTuneButton, p.OperateATUModeButton, p.OperateATUInButton, p.OperateATUBypassButton,
            p.OperateStoreButton, p.OperatePACurrent, p.OperatePAVoltage, p.OperateForwardPower,
            p.OperateEfficiency, p.OperateDissPower, p.OperateInputPower, p.OperateReflectedPower,
            p.OperateSWR, p.OperateBypassSWR, p.OperateFrequency, p.OperateTemperature, p.OperateBandGroup,
            p.OperateFaultButton, p.OperateAntennaButton, p.OperateATUGroup, p.OperateCapacitanceGroup,
            p.OperateInductanceGroup, p.OperateCBTXSide, p.OperateStatusButton, p.OperateMenuButton,
            p.OperateEditButton, p.OperateUpButton, p.OperateDnButton, p.OperateResetButton,
            p.OperateInfoButton, p.OperateOvrButton, p.OperateButton, p.OperateStandbyButton,
            p.OperateModeButton, p.OperatePF1Button, p.OperatePF2Button, p.OperateAnt1Button,
            p.OperateAnt2Button, p.OperateDisplay,
            // Inside the group boxes: they follow their box.
            p.OperateBand[0], p.OperateBand[11], p.OperateCBCapacitor[0], p.OperateTFCapacitance,
            p.OperateCBInductor[6], p.OperateTFInductance};
}

TEST(OperateEnabling, ByFirmwareStateAndLink)
{
    struct Case { bool enable, networked, power; };
    // enable is true exactly for main firmware; POWER ON never over TCP.
    const Case cases[] = {
        {true, false, true},
        {true, true, false},
        {false, false, false},
        {false, true, false},
    };
    for (const Case& c : cases) {
        optest::PanelFixture f;
        Operate::State state;
        // Start from the opposite, so that every control is really set.
        Operate::EnableControls(f.panel, state, !c.enable, false);
        // Qt creates widgets enabled, so without the call above the rows with enable true would
        // pass even if this one set nothing.
        Operate::EnableControls(f.panel, state, c.enable, c.networked);
        for (QWidget* w : Enabled(f.panel))
            EXPECT_EQ(c.enable, w->isEnabled()) << w->objectName().toStdString() << " enable " << c.enable;
        EXPECT_EQ(c.power, f.panel.OperateCBPower->isEnabled()) << c.enable << c.networked;
        EXPECT_EQ(c.enable, state.m_controlsEnabled);
        // Labels of the read-outs are left alone.
        EXPECT_TRUE(f.panel.OperateSWRLabel->isEnabled());
    }
}

TEST(OperateEnabling, AdvancedModeShowsTenControls)
{
    optest::PanelFixture f;
    const Operate::OperatePanel& p = f.panel;
    const std::vector<QWidget*> advanced{p.OperateDissPwrLabel, p.OperateDissPower, p.OperateEfficiency,
                                         p.OperateEfficiencyLabel, p.OperateCBTXSide, p.OperateCapacitanceGroup,
                                         p.OperateInductanceGroup, p.OperateStoreButton, p.OperatePAVoltage,
                                         p.OperatePAVoltageLabel};
    const std::vector<QWidget*> always{p.OperateForwardPower, p.OperateSWR, p.OperatePACurrent,
                                       p.OperateTemperature,
                                       p.OperateBandGroup, p.OperateATUGroup, p.OperateCBPower};
    // Set before the first hiding, so that the check in the loop proves a field keeps its text
    // while hidden.
    p.OperateEfficiency->setText("57");

    // The widgets begin unhidden, so the passes prove hiding, showing and hiding again. The last
    // one has to be false, because the relay box check after the loop needs its group hidden.
    for (const bool show : {false, true, false}) {
        Operate::SetAdvancedControls(p, show);
        // isVisible would be false in every pass, as the root window is never shown; isHidden
        // reports the widget's own state.
        for (QWidget* w : advanced)
            EXPECT_EQ(!show, w->isHidden()) << w->objectName().toStdString() << " show " << show;
        for (QWidget* w : always)
            EXPECT_FALSE(w->isHidden()) << w->objectName().toStdString();
        EXPECT_EQ(QString("57"), p.OperateEfficiency->text());
    }
    // The relay boxes go with their group.
    EXPECT_FALSE(p.OperateCBCapacitor[3]->isVisibleTo(f.root.get()));
}

} // namespace
