/*
 * Drives the Operate tab of a real Window1 with synthetic clicks and keys and checks what the user
 * would see. Each test builds its own OperateTab, whose constructor shows the window and brings
 * the tab to the front with the panel's signals blocked, so no poll competes with the test. Lamp
 * and band states are read back as one list of 20 flags, which lets a test notice a change in a
 * control it did not touch. Other tests bypass the mouse and call the Operate functions directly
 * on the window's own panel and state, then look at the widgets.
 */
#include "mainwindow/Window1.h"
#include "operate/OperateDisplay.h"
#include "operate/OperateEnabling.h"
#include "operate/ReplyParser.h"
#include "platform/Events.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QSignalBlocker>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Hits the control six pixels in from its left edge at half height, where QTest would otherwise
// aim at the centre. The click therefore lands at the left end however wide the widget is laid
// out.
void Click(QWidget* button)
{
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
}

struct OperateTab {
    // The blocker lives in an inner scope, so signals flow again before the events are processed
    // and the tests' own clicks reach the handlers. Showing the window comes first because
    // isVisible() is true only for a widget whose ancestors are shown as well.
    OperateTab()
    {
        w.show();
        {
            // The tab as built: entering it would enable the panel by the
            // amplifier's firmware state and start the poll.
            const QSignalBlocker asBuilt(w.TabPanel1());
            w.TabPanel1()->SetValue(2);
        }
        platform::DoEvents(-1);
    }
    // OPER, STBY, ANT 1, ANT 2, FAULT, OVR, IN, BYP, the twelve bands.
    QList<bool> Values()
    {
        // The order here is a contract with the index constants below: a lamp inserted in the
        // middle would shift the meaning of each later position.
        QList<bool> v = {w.OperateButton()->Value(),    w.OperateStandbyButton()->Value(),
                         w.OperateAnt1Button()->Value(), w.OperateAnt2Button()->Value(),
                         w.OperateFaultButton()->Value(), w.OperateOvrButton()->Value(),
                         w.OperateATUInButton()->Value(), w.OperateATUBypassButton()->Value()};
        for (int i = 0; i < 12; ++i)
            v << w.OperateBand(i)->Value();
        return v;
    }
    // Held by value, so a test's window is destroyed with its OperateTab and no lamp state carries
    // over to the next test.
    Window1 w;
};

// Positions in the list returned by Values(). Band i sits at kBand0 + i, so band 11 is entry 19
// and the list has 8 + 12 = 20 entries.
constexpr int kOper = 0, kStby = 1, kAnt1 = 2, kAnt2 = 3, kFault = 4, kOvr = 5, kIn = 6, kByp = 7, kBand0 = 8;

} // namespace

TEST(OperateTab, LampsAndBandsFormTheirOwnGroups)
{
    OperateTab t;
    // As built the panel shows nothing the amplifier has not reported: no
    // lamp lit, no choice made (the layout itself stores OVR lit).
    QList<bool> expected(20, false);
    EXPECT_EQ(t.Values(), expected);
    // OVR is lit from code beforehand, so that the FAULT step can show it surviving a click on its
    // neighbour.
    t.w.OperateOvrButton()->SetValue(true);
    expected[kOvr] = true;

    // Each step: what is clicked, and which values change.
    struct Step {
        const char* what;
        // A callable, so the button is looked up when the step runs, after the window exists and
        // the earlier steps have acted.
        std::function<QWidget*()> target;
        // Indexes that become true after the click; the list below holds those that become false.
        // Both are empty when the click must change nothing.
        QList<int> on;
        QList<int> off;
    };
    const Step steps[] = {
        {"OPER", [&] { return t.w.OperateButton(); }, {kOper}, {}},
        {"STBY clears OPER", [&] { return t.w.OperateStandbyButton(); }, {kStby}, {kOper}},
        {"ANT 2", [&] { return t.w.OperateAnt2Button(); }, {kAnt2}, {}},
        {"ANT 1 clears ANT 2", [&] { return t.w.OperateAnt1Button(); }, {kAnt1}, {kAnt2}},
        {"FAULT leaves OVR", [&] { return t.w.OperateFaultButton(); }, {kFault}, {}},
        {"IN", [&] { return t.w.OperateATUInButton(); }, {kIn}, {}},
        {"BYP leaves IN", [&] { return t.w.OperateATUBypassButton(); }, {kByp}, {}},
        {"a lit lamp stays lit", [&] { return t.w.OperateATUBypassButton(); }, {}, {}},
        {"band 3.5", [&] { return t.w.OperateBand(1); }, {kBand0 + 1}, {}},
        {"AUX clears 3.5, touches no lamp", [&] { return t.w.OperateBand(11); }, {kBand0 + 11}, {kBand0 + 1}},
    };
    // The expectation accumulates over the steps, and all 20 flags are compared each time, so an
    // unwanted side effect fails at the step that caused it. After STBY, for example, entries 1
    // and 5 are true; ANT 2 adds 3, then ANT 1 sets 2 and clears 3. At the end 1, 2, 4, 5, 6, 7
    // and 19 are true.
    for (const Step& s : steps) {
        Click(s.target());
        for (int i : s.on)
            expected[i] = true;
        for (int i : s.off)
            expected[i] = false;
        EXPECT_EQ(t.Values(), expected) << s.what;
    }
    // Code clears lamps that a click cannot.
    t.w.OperateOvrButton()->SetValue(false);
    t.w.OperateATUInButton()->SetValue(false);
    EXPECT_FALSE(t.w.OperateOvrButton()->Value() || t.w.OperateATUInButton()->Value());
}

TEST(OperateTab, GroupBoxesPassTheirStateToTheControlsInside)
{
    OperateTab t;
    t.w.OperateBandGroup()->setEnabled(false);
    for (int i = 0; i < 12; ++i)
        EXPECT_FALSE(t.w.OperateBand(i)->isEnabled()) << i;
    // Disabling the capacitance group must reach its total field, its read-out and its relay
    // boxes, while a box of the inductance group stays enabled.
    t.w.OperateCapacitanceGroup()->setEnabled(false);
    EXPECT_FALSE(t.w.OperateTFCapacitance()->isEnabled());
    EXPECT_FALSE(t.w.OperateUDCapacitance()->isEnabled());
    EXPECT_FALSE(t.w.OperateCBCapacitor(7)->isEnabled());
    EXPECT_TRUE(t.w.OperateCBInductor(0)->isEnabled());
    // Lamps follow no canvas: each is enabled and disabled by itself.
    t.w.OperateButton()->setEnabled(false);
    EXPECT_TRUE(t.w.OperateStandbyButton()->isEnabled());

    t.w.OperateInductanceGroup()->setVisible(false);
    EXPECT_FALSE(t.w.OperateTFInductance()->isVisible());
    EXPECT_FALSE(t.w.OperateCBInductor(6)->isVisible());
    EXPECT_TRUE(t.w.OperateTFCapacitance()->isVisible());
}

TEST(OperateTab, RelayTotalsAndReadOutsCannotBeEdited)
{
    OperateTab t;
    // A widget gains the keyboard focus only in an active window, so the test stops here if
    // activation fails.
    t.w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&t.w));
    for (platform::TextField* field : {t.w.OperateTFCapacitance(), t.w.OperateTFInductance()}) {
        // The text is compared with what stood there before, so the test does not depend on the
        // total a new window shows.
        const QString before = field->text();
        QTest::mouseClick(field, Qt::LeftButton);
        EXPECT_TRUE(field->hasFocus()) << "a click still gives the total field the focus";
        QTest::keyClicks(field, "12");
        EXPECT_EQ(field->text(), before);
    }
    EXPECT_TRUE(t.w.OperateForwardPower()->isReadOnly());
    EXPECT_FALSE(t.w.OperateForwardPower()->isEnabled());
    EXPECT_EQ(t.w.OperateForwardPower()->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
}

TEST(OperateTab, DisplayShowsTwoLinesInAFixedWidthFontOnItsPanel)
{
    OperateTab t;
    platform::TextArea* display = t.w.OperateDisplay();
    display->setPlainText(QStringLiteral("160m  1500W  SWR1.2\nOPER ANT1 ATU IN"));
    platform::DoEvents(-1);
    EXPECT_TRUE(display->isReadOnly());
    EXPECT_EQ(display->frameShape(), QFrame::NoFrame);
    EXPECT_EQ(display->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(display->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(display->font().pixelSize(), 16);
    // "Courier" falls back to the system's fixed-width font.
    EXPECT_EQ(QFontInfo(display->font()).family(),
              QFontInfo(QFontDatabase::systemFont(QFontDatabase::FixedFont)).family());
    EXPECT_EQ(display->focusPolicy(), Qt::ClickFocus);

    // Display and rectangle read as one light panel in a dark frame.
    const QImage panel = t.w.Content()->grab(QRect(90, 57, 180, 60)).toImage();
    EXPECT_EQ(panel.pixelColor(0, 30), QColor(0x33, 0x33, 0x33));
    EXPECT_EQ(panel.pixelColor(2, 30), QColor(0xD7, 0xEA, 0xFF));
    EXPECT_EQ(panel.pixelColor(176, 55), QColor(0xD7, 0xEA, 0xFF));
}

TEST(OperateTab, AdvancedModeHidesAndShowsItsControlsThroughTheOperatePanel)
{
    OperateTab t;
    const Operate::OperatePanel panel = t.w.OperatePanelControls();
    Operate::SetAdvancedControls(panel, false);
    for (QWidget* hidden : std::initializer_list<QWidget*>{
             t.w.OperatePAVoltage(), t.w.OperatePAVoltageLabel(), t.w.OperateDissPower(), t.w.OperateEfficiency(),
             t.w.OperateCBTXSide(), t.w.OperateStoreButton(), t.w.OperateCBCapacitor(0), t.w.OperateTFInductance()})
        EXPECT_FALSE(hidden->isVisible()) << hidden->objectName().toStdString();
    EXPECT_TRUE(t.w.OperateATUTuneButton()->isVisible());
    EXPECT_TRUE(t.w.OperatePACurrent()->isVisible());
    // Rows above keep their places; nothing moves when rows hide.
    EXPECT_EQ(t.w.OperateTemperature()->mapTo(t.w.Content(), QPoint(0, 0)), QPoint(539, 218));

    Operate::SetAdvancedControls(panel, true);
    EXPECT_TRUE(t.w.OperateEfficiency()->isVisible());
    EXPECT_TRUE(t.w.OperateCBInductor(6)->isVisible());
}

// While a relay total has the focus the repaint leaves its text alone;
// Return or keypad Enter hands the focus to the tab panel, and the total
// then shows the stored relays again.
TEST(OperateTab, ReturnInARelayTotalLeavesItForTheTabPanel)
{
    OperateTab t;
    t.w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&t.w));
    // A reference to the window's own state, so a reply stored through it is what the window
    // paints from.
    Operate::State& state = t.w.OperateState();
    const struct {
        platform::TextField* field;
        // Points at the window's flag for this field, so that it is read afresh after each focus
        // change.
        bool* hasFocus;
        Qt::Key key;
        std::function<void()> report;
        const char* total;
    } cases[] = {
        {t.w.OperateTFCapacitance(), &t.w.m_fEditCapacitorHasFocus, Qt::Key_Return,
         [&] { Operate::StoreReply(u"^CRA5", state); }, "1737"},
        {t.w.OperateTFInductance(), &t.w.m_fEditInductorHasFocus, Qt::Key_Enter,
         [&] { Operate::StoreReply(u"^LR41", state); }, "4450"},
    };
    for (const auto& c : cases) {
        const QString before = c.field->text();
        QTest::mouseClick(c.field, Qt::LeftButton);
        ASSERT_TRUE(c.field->hasFocus());
        EXPECT_TRUE(*c.hasFocus);

        // The reply arrives while the field has the focus: the state changes, yet the repaint that
        // follows must leave the old text standing.
        c.report();
        Operate::updateControls(t.w.OperatePanelControls(), state, true);
        EXPECT_EQ(before, c.field->text()) << c.total;

        // Nothing repaints explicitly after this key, so the new total can appear only through the
        // field losing the focus.
        QTest::keyClick(c.field, c.key);
        EXPECT_TRUE(t.w.TabPanel1()->hasFocus()) << c.total;
        EXPECT_FALSE(*c.hasFocus);
        EXPECT_EQ(QString(c.total), c.field->text());
    }
}
