/*
 * Checks what the panel's controls show after a state has been painted on them. Each row of the
 * main table paints a fully known baseline, changes a few values, paints again and compares the
 * controls it names with a snapshot of the panel as text. The received bits in the state decide
 * which values are painted, so a test that builds its own state must set them before painting.
 * Separate tests cover a cleared panel, total fields that have the focus, the flags raised during
 * painting and the efficiency figure.
 */
#include "operate/OperateDisplay.h"

#include "PanelFixture.h"
#include "support/PanelShows.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QSignalSpy>
#include <functional>
#include <gtest/gtest.h>
#include <map>

using Operate::State;

namespace {

// The state painted before each case: every value known and distinct, so a
// case whose value the panel does not know shows this one unchanged.
State Baseline()
{
    State s;
    s.m_currentDisplay = "Base one\nBase two";
    s.m_currentPowerStatus = 1;
    s.m_currentMode = "1";
    s.m_currentAntenna = 2;
    s.m_currentBand = 3;
    s.m_currentAtuInline = 0;
    s.m_currentAtuMode = "I";      // both tuner lamps on
    s.m_currentCapacitor = 0x01;
    s.m_currentInductor = 0x01;
    s.m_currentFault = 0;
    s.m_currentOverdrive = 0;
    s.m_currentFrequency = "14200";
    s.m_currentSide = "T";
    s.m_currentTuneState = "0";
    // Current, voltage and forward power together give the baseline efficiency: 50000 mV at 10 A
    // is 500 W, and 200 W of that is 40 percent. The table test and two of its rows expect that
    // 40, so these values have to change together with them.
    s.m_currentPACurrent = 10;
    s.m_currentPAVoltage = 50000;
    s.m_currentPowerDissipated = 100;
    s.m_currentPowerForward = 200;
    s.m_currentPowerInput = 20;
    s.m_currentPowerReflected = 5;
    // Both ratios are held in tenths, so 12 is shown as 1.2.
    s.m_currentSwr = 12;
    s.m_currentSwrBypass = 13;
    s.m_currentTemp = 30;
    // With every bit set, a row only has to change a value and never has to mark its reply as
    // received.
    s.m_received = ~quint32(0); // every reply has come
    return s;
}

// What the panel shows, by control: a text field's text, "on"/"off" for a
// check box or lamp, relay boxes as a string of 1 and 0 by Index, the
// selected band's Index, the tune button's caption.
std::map<std::string, QString> Shown(const optest::PanelFixture& f)
{
    const Operate::OperatePanel& p = f.panel;
    auto onOff = [](const QAbstractButton* b) { return b->isChecked() ? QString("on") : QString("off"); };
    // The keys are the control names that the table rows use. A row that names a control not
    // listed here makes the lookup throw, which fails the test. Everything is turned into text so
    // that one comparison serves lamps, fields and relay boxes alike.
    return {
        {"Display", f.DisplayText()},
        {"Power", onOff(p.OperateCBPower)},
        {"OPER", onOff(p.OperateButton)},
        {"STBY", onOff(p.OperateStandbyButton)},
        {"ANT1", onOff(p.OperateAnt1Button)},
        {"ANT2", onOff(p.OperateAnt2Button)},
        {"Band", QString::number(f.SelectedBand())},
        {"BYP", onOff(p.OperateATUBypassButton)},
        {"IN", onOff(p.OperateATUInButton)},
        {"Caps", optest::PanelFixture::Boxes(p.OperateCBCapacitor)},
        {"Capacitance", p.OperateTFCapacitance->text()},
        {"FAULT", onOff(p.OperateFaultButton)},
        {"OVR", onOff(p.OperateOvrButton)},
        {"Frequency", p.OperateFrequency->text()},
        {"Store", p.OperateStoreButton->isEnabled() ? QString("enabled") : QString("disabled")},
        {"Inds", optest::PanelFixture::Boxes(p.OperateCBInductor)},
        {"Inductance", p.OperateTFInductance->text()},
        {"TXSide", onOff(p.OperateCBTXSide)},
        {"Tune", p.OperateATUTuneButton->text()},
        {"PACurrent", p.OperatePACurrent->text()},
        {"PAVoltage", p.OperatePAVoltage->text()},
        {"Dissipated", p.OperateDissPower->text()},
        {"Forward", p.OperateForwardPower->text()},
        {"Input", p.OperateInputPower->text()},
        {"Efficiency", p.OperateEfficiency->text()},
        {"Reflected", p.OperateReflectedPower->text()},
        {"SWR", p.OperateSWR->text()},
        {"BypassSWR", p.OperateBypassSWR->text()},
        {"Temperature", p.OperateTemperature->text()},
    };
}

struct PanelCase {
    const char* name;
    // Works on the state that has already been painted once, so whatever it leaves alone is
    // painted a second time with the same value.
    std::function<void(State&)> change;            // applied to the baseline
    // Controls left out of this map are not compared, so a row says nothing about side effects on
    // them.
    std::map<std::string, QString> want;           // controls that must show these
    // When false, the second painting runs outside advanced mode. The baseline painting is always
    // an advanced one.
    bool advanced = true;
    // Copied into the state before the baseline, so both paintings see it.
    bool panelEnabled = true;
};

// A case by its name in the test's listing (ctest -N), not as bytes.
void PrintTo(const PanelCase& c, std::ostream* os) { *os << c.name; }

// Rows that change nothing expect the baseline's value, such as band 3 or antenna 2. Relay strings
// read as binary numbers with the highest bit on the left: 165 is 128 + 32 + 4 + 1, so 10100101,
// and 5 on the seven inductor boxes is 0000101. Inductor mask 255 has a bit beyond the seventh box
// and gives the same total as 127. Voltage goes from millivolts to volts with one decimal, 53150
// becoming 53.2. Ratios are shown from 10 to 999 tenths, and outside that range the field is
// emptied.
const PanelCase kPanelCases[] = {
    {"DisplayTwoLines", [](State& s) { s.m_currentDisplay = "VLA2200 ready\n14.200 MHz"; },
     {{"Display", "VLA2200 ready\n14.200 MHz"}}},
    {"DisplayEmptyReply", [](State& s) { s.m_currentDisplay = ""; }, {{"Display", "\n"}}},
    {"DisplayOneLine", [](State& s) { s.m_currentDisplay = "abc"; }, {{"Display", "abc\n"}}},
    {"DisplayThirdLineNotShown", [](State& s) { s.m_currentDisplay = "a\nb\nc"; }, {{"Display", "a\nb"}}},
    {"PowerOff", [](State& s) { s.m_currentPowerStatus = 0; }, {{"Power", "off"}}},
    {"PowerOn", [](State& s) { s.m_currentPowerStatus = 7; }, {{"Power", "on"}}},
    {"Standby", [](State& s) { s.m_currentMode = "0"; }, {{"STBY", "on"}, {"OPER", "off"}}},
    {"Operate", [](State& s) { s.m_currentMode = "1"; }, {{"STBY", "off"}, {"OPER", "on"}}},
    {"UnknownModeChangesNothing", [](State& s) { s.m_currentMode = "x"; }, {{"STBY", "off"}, {"OPER", "on"}}},
    {"Antenna1", [](State& s) { s.m_currentAntenna = 1; }, {{"ANT1", "on"}, {"ANT2", "off"}}},
    {"UnknownAntennaChangesNothing", [](State& s) { s.m_currentAntenna = 3; }, {{"ANT1", "off"}, {"ANT2", "on"}}},
    {"Band160m", [](State& s) { s.m_currentBand = 0; }, {{"Band", "0"}}},
    {"BandAux", [](State& s) { s.m_currentBand = 11; }, {{"Band", "11"}}},
    {"BandPastTheButtonsChangesNothing", [](State& s) { s.m_currentBand = 12; }, {{"Band", "3"}}},
    {"BandFromGarbleChangesNothing", [](State& s) { s.m_currentBand = 99; }, {{"Band", "3"}}},
    {"NegativeBandChangesNothing", [](State& s) { s.m_currentBand = -1; }, {{"Band", "3"}}},
    {"TunerBypassed", [](State& s) { s.m_currentAtuInline = 0; s.m_currentAtuMode = "B"; },
     {{"BYP", "on"}, {"IN", "off"}}},
    {"TunerInLineModeButBypassed", [](State& s) { s.m_currentAtuInline = 0; s.m_currentAtuMode = "I"; },
     {{"BYP", "on"}, {"IN", "on"}}},
    {"TunerInLine", [](State& s) { s.m_currentAtuInline = 1; s.m_currentAtuMode = "I"; },
     {{"BYP", "off"}, {"IN", "on"}}},
    {"TunerModeInLowerCase", [](State& s) { s.m_currentAtuInline = 0; s.m_currentAtuMode = "b"; },
     {{"BYP", "on"}, {"IN", "off"}}},
    {"TunerInLineBypassModeChangesNothing", [](State& s) { s.m_currentAtuInline = 1; s.m_currentAtuMode = "B"; },
     {{"BYP", "on"}, {"IN", "on"}}},
    {"CapacitorMask165", [](State& s) { s.m_currentCapacitor = 165; },
     {{"Caps", "10100101"}, {"Capacitance", "1737"}}},
    {"AllCapacitors", [](State& s) { s.m_currentCapacitor = 255; }, {{"Caps", "11111111"}, {"Capacitance", "2701"}}},
    {"NoCapacitors", [](State& s) { s.m_currentCapacitor = 0; }, {{"Caps", "00000000"}, {"Capacitance", "0"}}},
    {"AllInductors", [](State& s) { s.m_currentInductor = 127; }, {{"Inds", "1111111"}, {"Inductance", "8370"}}},
    {"InductorBit7AddsNothing", [](State& s) { s.m_currentInductor = 255; }, {{"Inds", "1111111"}, {"Inductance", "8370"}}},
    {"InductorMask5", [](State& s) { s.m_currentInductor = 5; }, {{"Inds", "0000101"}, {"Inductance", "280"}}},
    {"FaultAndOverdrive", [](State& s) { s.m_currentFault = 3; s.m_currentOverdrive = 1; },
     {{"FAULT", "on"}, {"OVR", "on"}}},
    {"NoFaultNoOverdrive", [](State& s) { s.m_currentFault = 0; s.m_currentOverdrive = 0; },
     {{"FAULT", "off"}, {"OVR", "off"}}},
    {"FrequencyUnknown", [](State& s) { s.m_currentFrequency = "00000"; }, {{"Frequency", ""}, {"Store", "disabled"}}},
    {"FrequencyLeadingZerosDropped", [](State& s) { s.m_currentFrequency = "03500"; },
     {{"Frequency", "3500"}, {"Store", "enabled"}}},
    {"FrequencyAbove16BitsShownWhole", [](State& s) { s.m_currentFrequency = "70000"; },
     {{"Frequency", "70000"}, {"Store", "enabled"}}},
    {"StoreStaysDisabledOnADisabledPanel", [](State& s) { s.m_currentFrequency = "03500"; },
     {{"Frequency", "3500"}, {"Store", "disabled"}}, true, false},
    {"AntennaSide", [](State& s) { s.m_currentSide = "A"; }, {{"TXSide", "off"}}},
    {"SideInLowerCase", [](State& s) { s.m_currentSide = "a"; }, {{"TXSide", "off"}}},
    {"UnknownSideChangesNothing", [](State& s) { s.m_currentSide = "x"; }, {{"TXSide", "on"}}},
    {"TunerIdle", [](State& s) { s.m_currentTuneState = "0"; }, {{"Tune", "ATU TUNE"}}},
    {"Tuning", [](State& s) { s.m_currentTuneState = "1"; }, {{"Tune", "TUNING"}}},
    {"TuneStateNotYetReported", [](State& s) { s.m_currentTuneState = ""; }, {{"Tune", "TUNING"}}},
    {"ReadOuts", [](State& s) {
         // These figures are shown without scaling, and an input power of 0 appears as "0", unlike
         // an all-zero frequency, which leaves its field empty.
         s.m_currentPACurrent = 45; s.m_currentPowerDissipated = 800; s.m_currentPowerForward = 12345;
         s.m_currentPowerInput = 0; s.m_currentPowerReflected = 12; s.m_currentTemp = 105;
     },
     {{"PACurrent", "45"}, {"Dissipated", "800"}, {"Forward", "12345"}, {"Input", "0"},
      {"Reflected", "12"}, {"Temperature", "105"}}},
    {"VoltageZero", [](State& s) { s.m_currentPAVoltage = 0; }, {{"PAVoltage", "0.0"}}},
    {"VoltageRoundsDown", [](State& s) { s.m_currentPAVoltage = 53125; }, {{"PAVoltage", "53.1"}}},
    {"VoltageRoundsUp", [](State& s) { s.m_currentPAVoltage = 53150; }, {{"PAVoltage", "53.2"}}},
    {"SwrBelowOne", [](State& s) { s.m_currentSwr = 9; s.m_currentSwrBypass = 0; }, {{"SWR", ""}, {"BypassSWR", ""}}},
    {"SwrLowest", [](State& s) { s.m_currentSwr = 10; s.m_currentSwrBypass = 15; }, {{"SWR", "1.0"}, {"BypassSWR", "1.5"}}},
    {"SwrHighest", [](State& s) { s.m_currentSwr = 999; s.m_currentSwrBypass = 1000; }, {{"SWR", "99.9"}, {"BypassSWR", ""}}},
    {"Efficiency", [](State& s) { s.m_currentPAVoltage = 53000; s.m_currentPACurrent = 50; s.m_currentPowerForward = 1500; },
     {{"Efficiency", "57"}}},
    {"EfficiencyOf100OrMoreEmpty", [](State& s) { s.m_currentPAVoltage = 53000; s.m_currentPACurrent = 50; s.m_currentPowerForward = 2700; },
     {{"Efficiency", ""}}},
    {"EfficiencyWithoutDcInputKeepsItsText", [](State& s) { s.m_currentPACurrent = 0; s.m_currentPowerForward = 1500; },
     {{"Efficiency", "40"}}},
    {"EfficiencyOutsideAdvancedModeUntouched", [](State& s) { s.m_currentPACurrent = 50; s.m_currentPowerForward = 1500; },
     {{"Efficiency", "40"}}, false},
};

// Holds nothing itself: it only ties the row type to the test, which builds its own panel and
// state for each row.
class PanelTable : public testing::TestWithParam<PanelCase> {};

TEST_P(PanelTable, ShowsTheState)
{
    const PanelCase& c = GetParam();
    optest::PanelFixture f;
    State state = Baseline();
    // Must come before the first painting, so that a row with a disabled panel never has its
    // controls enabled by the baseline.
    state.m_controlsEnabled = c.panelEnabled;
    // Painted in advanced mode whatever the row asks for, because the row outside advanced mode
    // needs an efficiency already on the panel. Its new values would give 1500 W of 2500 W, or 60,
    // so a 40 that stays proves the field was not touched.
    Operate::updateControls(f.panel, state, true);   // baseline: efficiency 200 W of 500 W = 40
    // Stops the row at once if the baseline did not take, since an unchanged field would then
    // prove nothing.
    ASSERT_EQ(QString("40"), f.panel.OperateEfficiency->text());

    c.change(state);
    Operate::updateControls(f.panel, state, c.advanced);

    const auto shown = Shown(f);
    for (const auto& [control, text] : c.want)
        EXPECT_EQ(text, shown.at(control)) << control;
    // Both flags have to be down again after painting. One left raised would make the handlers
    // treat the user's next change as painting and send nothing.
    EXPECT_FALSE(state.m_updatingControls);
    EXPECT_FALSE(f.mStartup);
}

// Each row becomes a test of its own, named after the row instead of numbered. The names must
// therefore be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(States, PanelTable, testing::ValuesIn(kPanelCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Clearing the panel forgets which replies came, not their values: a value
// left from before is not painted until its reply comes again.
TEST(OperateDisplay, AValueWhoseReplyHasNotComeSinceTheClearingIsNotShown)
{
    optest::PanelFixture f;
    State state = Baseline();
    // These two values would show as the caption TUNING and a lit OVR lamp if the painting ignored
    // the missing replies. The baseline supplies a telling value for the other controls.
    state.m_currentTuneState = "1";
    state.m_currentOverdrive = 1;
    Operate::ClearPanel(f.panel, state);
    // No received bit is set between the clearing and this painting, so the old values are still
    // in the state but must stay off the panel.
    Operate::updateControls(f.panel, state, true);
    EXPECT_EQ("", testsupport::PanelShows(f.panel).join('|').toStdString());
    // The idle caption comes back here, while the table's row with an empty tune state shows
    // TUNING. The difference is the reply bit: it is set in that row and cleared here.
    EXPECT_EQ(QString("ATU TUNE"), f.panel.OperateATUTuneButton->text());
    EXPECT_FALSE(f.panel.OperateStoreButton->isEnabled());
}

TEST(OperateDisplay, TotalFieldWithTheFocusKeepsTheUsersText)
{
    optest::PanelFixture f;
    State state;
    // The fixture's own flags stand for the keyboard focus, so the test does not depend on a
    // window being active.
    f.capacitorHasFocus = true;
    f.inductorHasFocus = true;
    // Both texts differ from the totals these masks would otherwise paint, 1737 and 8370, so an
    // overwritten field would be noticed.
    f.panel.OperateTFCapacitance->setText("12");
    f.panel.OperateTFInductance->setText("34");
    state.m_currentCapacitor = 165;
    state.m_currentInductor = 127;
    // Only the two relay replies are marked as received, which keeps the other values of this
    // default state out of the painting.
    state.m_received = Operate::kCapacitor | Operate::kInductor;
    Operate::updateControls(f.panel, state, true);
    // The focus holds back only the totals. The boxes still follow the state.
    EXPECT_EQ(QString("10100101"), optest::PanelFixture::Boxes(f.panel.OperateCBCapacitor));
    EXPECT_EQ(QString("1111111"), optest::PanelFixture::Boxes(f.panel.OperateCBInductor));
    EXPECT_EQ(QString("12"), f.panel.OperateTFCapacitance->text());
    EXPECT_EQ(QString("34"), f.panel.OperateTFInductance->text());
}

// The panel's own handlers send a command only for a change the user made:
// every change painting makes happens with its flags raised.
TEST(OperateDisplay, PaintingRaisesTheFlagsTheHandlersCheck)
{
    optest::PanelFixture f;
    State state;
    // Starts as false, so the test also fails if the band button never comes on.
    bool bandDuringStartup = false;
    // This one would stay false even if no signal came at all, which is why the changes are
    // counted as well.
    bool anyOutsideUpdate = false;
    int changes = 0;
    // Selecting a band is guarded by the start-up flag, so that flag is read at the moment the
    // button comes on. After the painting it is already down again.
    QObject::connect(f.panel.OperateBand[5], &QAbstractButton::toggled, [&](bool on) {
        if (on)
            bandDuringStartup = f.mStartup;
    });
    // Qt calls these slots directly from within the painting, so each sees the update flag as it
    // stands when its control changes.
    auto watch = [&](QAbstractButton* b) {
        QObject::connect(b, &QAbstractButton::toggled, [&] {
            ++changes;
            if (!state.m_updatingControls)
                anyOutsideUpdate = true;
        });
    };
    for (auto* b : f.panel.OperateCBCapacitor) watch(b);
    for (auto* b : f.panel.OperateCBInductor) watch(b);
    watch(f.panel.OperateCBTXSide);
    watch(f.panel.OperateCBPower);

    // Each value moves its controls away from how a new panel shows them. Qt reports a toggle only
    // when the checked state really changes, so a value that already agreed would not be counted.
    state.m_currentBand = 5;
    state.m_currentCapacitor = 0xFF;
    state.m_currentInductor = 0x7F;
    state.m_currentSide = "T";
    state.m_currentPowerStatus = 1;
    state.m_received = Operate::kBand | Operate::kCapacitor | Operate::kInductor | Operate::kSide | Operate::kPowerStatus;
    Operate::updateControls(f.panel, state, true);

    EXPECT_TRUE(bandDuringStartup);
    EXPECT_FALSE(f.mStartup);
    // Eight capacitor boxes, seven inductor boxes, the side and the power switch, once each. A
    // control missed or toggled twice would change the sum.
    EXPECT_EQ(8 + 7 + 1 + 1, changes);
    EXPECT_FALSE(anyOutsideUpdate);
}

TEST(OperateDisplay, EfficiencyFigures)
{
    // Voltage is in millivolts, current in amps and forward power in watts. An empty percent means
    // that there is no figure at all, which is not the same as 0.
    struct Case { qint64 mv, amps, forward; std::optional<quint32> percent; };
    // The input power is rounded to whole watts before the division: 499 mV at 1 A becomes 0 W and
    // gives no figure, while 500 mV becomes 1 W and gives 0 percent. 1500 of 2650 W is 56.6,
    // rounded to 57. The function does return 102 for 2700 W; leaving out figures of 100 or more
    // is up to the painting, as the table above shows.
    const Case cases[] = {
        {53000, 50, 1500, 57u},        // P = 2650 W
        {53000, 50, 2700, 102u},
        {0, 50, 1500, std::nullopt},   // no DC input: nothing to show
        {499, 1, 0, std::nullopt},     // rounds to 0 W
        {500, 1, 0, 0u},               // rounds to 1 W
        {50000, 10, 250, 50u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.percent, Operate::EfficiencyPercent(c.mv, c.amps, c.forward)) << c.mv << " " << c.amps << " " << c.forward;
}

} // namespace
