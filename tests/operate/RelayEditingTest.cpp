// Relay editing: the fit of a total to a relay mask, the relay command, the
// guards of the arrows and boxes, and the changed state that must never
// leave a bank's arrows dead.

#include "PanelFixture.h"

#include "link/DataIO.h"
#include "operate/RelayEditing.h"
#include "operate/ReplyParser.h"

#include <QLineEdit>
#include <gtest/gtest.h>

using Operate::Bank;

namespace {

TEST(RelayEditing, TotalsFitLargestRelayFirstAndDropTheRest)
{
    const struct {
        Bank bank;
        const char* total;
        int mask;
    } cases[] = {
        {Bank::Capacitors, "1368", 0x81}, {Bank::Capacitors, "100", 0x09},  {Bank::Capacitors, "331", 0x20},
        {Bank::Capacitors, "7", 0x00},    {Bank::Capacitors, "-40", 0x00},  {Bank::Capacitors, "abc", 0x00},
        {Bank::Capacitors, "2701", 0xFF}, {Bank::Capacitors, "90000", 0xFF}, {Bank::Capacitors, " 8 ", 0x01},
        {Bank::Inductors, "4450", 0x41},  {Bank::Inductors, "8370", 0x7F},  {Bank::Inductors, "99999", 0x7F},
        {Bank::Inductors, "49", 0x00},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.mask, Operate::MaskOfTotal(c.bank, QString::fromLatin1(c.total))) << c.total;
}

// Only the capacitor masks whose five smallest relays add up past the
// 330 pF relay (331 pF) fit back to another mask; every other mask, and
// every inductor mask, is its own total's fit.
TEST(RelayEditing, EveryMaskButTheFourOverlapsFitsBackToItself)
{
    QList<int> others;
    for (int mask = 0; mask <= 0xFF; ++mask) {
        const auto m = quint8(mask);
        if (Operate::MaskOfTotal(Bank::Capacitors, QString::number(Operate::TotalOf(Bank::Capacitors, m))) != m)
            others << mask;
    }
    EXPECT_EQ((QList<int>{0x1F, 0x5F, 0x9F, 0xDF}), others);
    for (int mask = 0; mask <= 0x7F; ++mask) {
        const auto m = quint8(mask);
        EXPECT_EQ(m, Operate::MaskOfTotal(Bank::Inductors, QString::number(Operate::TotalOf(Bank::Inductors, m))));
    }
}

TEST(RelayEditing, CommandSetsTheMaskThenAsksForIt)
{
    EXPECT_EQ(QString("^cr81;^cr;"), Operate::RelayCommand(Bank::Capacitors, 0x81));
    EXPECT_EQ(QString("^cr05;^cr;"), Operate::RelayCommand(Bank::Capacitors, 5));
    EXPECT_EQ(QString("^lr41;^lr;"), Operate::RelayCommand(Bank::Inductors, 0x41));
    EXPECT_EQ(QString("^lr00;^lr;"), Operate::RelayCommand(Bank::Inductors, 0));
}

class Relays : public testing::Test {
protected:
    optest::PanelFixture panel;
    Operate::State state;
    DataIO io{nullptr, nullptr}; // writes go nowhere; the window tests watch the wire
};

TEST_F(Relays, ArrowsStepWithinTheBankAndOnlyWhileTheMouseIsDown)
{
    const struct {
        const char* what;
        Bank bank;
        int start;
        int step;
        bool mouseDown;
        bool painting;
        bool changed;
        int expected;
    } cases[] = {
        {"capacitance up", Bank::Capacitors, 0x10, +1, true, false, false, 0x11},
        {"capacitance up at the top", Bank::Capacitors, 0xFF, +1, true, false, false, 0xFF},
        {"inductance up at the top", Bank::Inductors, 0x7F, +1, true, false, false, 0x7F},
        {"inductance down", Bank::Inductors, 0x7F, -1, true, false, false, 0x7E},
        {"down at the bottom", Bank::Capacitors, 0x00, -1, true, false, false, 0x00},
        {"mouse up", Bank::Capacitors, 0x10, +1, false, false, false, 0x10},
        {"while painting", Bank::Inductors, 0x10, -1, true, true, false, 0x10},
        {"waiting for its relay reply", Bank::Capacitors, 0x10, +1, true, false, true, 0x10},
    };
    for (const auto& c : cases) {
        quint8& mask = c.bank == Bank::Capacitors ? state.m_currentCapacitor : state.m_currentInductor;
        bool& changed = c.bank == Bank::Capacitors ? state.m_CapacitorChanged : state.m_InductorChanged;
        QLineEdit* total = c.bank == Bank::Capacitors ? panel.panel.OperateTFCapacitance : panel.panel.OperateTFInductance;
        mask = quint8(c.start);
        changed = c.changed;
        state.m_updatingControls = c.painting;
        total->setText("untouched");
        Operate::StepRelays(panel.panel, state, io, c.bank, c.step, c.mouseDown);
        EXPECT_EQ(c.expected, mask) << c.what;
        const QString shown = c.expected == c.start ? QString("untouched")
                                                    : QString::number(Operate::TotalOf(c.bank, quint8(c.expected)));
        EXPECT_EQ(shown, total->text()) << c.what;
    }
}

TEST_F(Relays, BoxesBuildTheMaskFromEveryBoxOfTheBank)
{
    panel.panel.OperateCBCapacitor[0]->setChecked(true); // 1360
    panel.panel.OperateCBCapacitor[7]->setChecked(true); // 8
    Operate::RelayBoxChanged(panel.panel, state, io, Bank::Capacitors);
    EXPECT_EQ(0x81, state.m_currentCapacitor);
    EXPECT_EQ(QString("1368"), panel.panel.OperateTFCapacitance->text());

    panel.panel.OperateCBInductor[0]->setChecked(true); // 4400
    panel.panel.OperateCBInductor[6]->setChecked(true); // 50
    Operate::RelayBoxChanged(panel.panel, state, io, Bank::Inductors);
    EXPECT_EQ(0x41, state.m_currentInductor);
    EXPECT_EQ(QString("4450"), panel.panel.OperateTFInductance->text());

    // While the panel is painted the boxes follow the state and send nothing.
    state.m_updatingControls = true;
    panel.panel.OperateCBInductor[0]->setChecked(false);
    Operate::RelayBoxChanged(panel.panel, state, io, Bank::Inductors);
    EXPECT_EQ(0x41, state.m_currentInductor);
}

// The changed state clears when the bank's relay reply is parsed or a relay
// command is sent, so the arrows always come back.
TEST_F(Relays, ArrowsNeverStayDead)
{
    state.m_CapacitorChanged = true;
    state.m_InductorChanged = true;
    QByteArray buffer = "^CR10;";
    Operate::processVLAdata(buffer, state);
    EXPECT_FALSE(state.m_CapacitorChanged);
    EXPECT_TRUE(state.m_InductorChanged) << "only the bank that was reported";
    Operate::StepRelays(panel.panel, state, io, Bank::Capacitors, +1, true);
    EXPECT_EQ(0x11, state.m_currentCapacitor);

    Operate::RelayBoxChanged(panel.panel, state, io, Bank::Inductors);
    EXPECT_FALSE(state.m_InductorChanged);
}

// The totals are read-only: leaving one stores nothing, even when a reply
// changed the mask while it had the focus and its text is stale; it shows
// the stored mask's total again.
TEST_F(Relays, LeavingATotalChangesNothing)
{
    for (const int mask : {0x1F, 0x5F, 0x9F, 0xDF, 0x00, 0xA5}) {
        state.m_currentCapacitor = quint8(mask);
        panel.panel.OperateTFCapacitance->setText("1");
        Operate::TotalLostFocus(panel.panel, state, Bank::Capacitors);
        EXPECT_EQ(mask, state.m_currentCapacitor);
        EXPECT_FALSE(state.m_CapacitorChanged);
        EXPECT_EQ(QString::number(Operate::CapacitanceOf(quint8(mask))), panel.panel.OperateTFCapacitance->text());
    }
    EXPECT_TRUE(Operate::IsEnterKey("\r"));
    EXPECT_TRUE(Operate::IsEnterKey(QString(QChar(3))));
    EXPECT_FALSE(Operate::IsEnterKey("1"));
}

} // namespace
