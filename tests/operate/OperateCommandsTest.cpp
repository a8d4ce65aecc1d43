// The operate commands' guards, against the simulator's log: what a handler
// writes for a value set by the user, and that painting, start-up and a
// state that already agrees write nothing.

#include "PollFixture.h"

#include "operate/OperateCommands.h"
#include "operate/OperateDisplay.h"

using optest::Path;
using optest::PollRig;

namespace {

// Each test gets a freshly built rig, so the state and the log never carry over from one test to
// the next. The tests call the handlers directly, passing the rig's own state and panel through
// the references below. They then compare the simulator's log, the stored values and, where lamps
// matter, the buttons.
class Commands : public testing::Test {
protected:
    // A fatal failure here makes the test framework skip the test body, so no handler runs on a
    // rig that did not open.
    void SetUp() override { ASSERT_TRUE(rig.Open(Path::Tcp)) << rig.sim.error().toStdString(); }
    // What the simulator read of all written so far.
    QByteArray Sent()
    {
        // Clearing after each read makes a call return just what came in since the one before.
        // Without it the second row of a table would also see the first row's commands.
        const QByteArray sent = rig.SettledLog();
        rig.sim.clearLog();
        return sent;
    }
    // Declared first: the references below bind to its members, so it must
    // exist before they are made.
    PollRig rig;
    Operate::State& state = rig.poll.m_state;
    const Operate::OperatePanel& panel = rig.panel.panel;
};

TEST_F(Commands, PowerSendsOnlyAChangeTheUserAskedFor)
{
    // Only status 1 counts as already on and only 0 as already off, so 7 still sends the on
    // command and 2 still sends the off command. The row painted ticked with status 2 would switch
    // on if the user had done it, so there the painting flag alone holds the command back.
    const struct {
        const char* what;
        int status;
        bool ticked;
        bool painting;
        const char* sent;
        int statusAfter;
        bool switchedOn;
    } cases[] = {
        {"on", 0, true, false, "^on1;^on1;", 1, true},
        {"on from an odd status", 7, true, false, "^on1;^on1;", 1, true},
        {"already on", 1, true, false, "", 1, false},
        {"off", 1, false, false, "^on0;", 0, false},
        {"off from an odd status", 2, false, false, "^on0;", 0, false},
        {"already off", 0, false, false, "", 0, false},
        {"painted ticked for an odd status", 2, true, true, "", 2, false},
        {"painted clear", 1, false, true, "", 1, false},
    };
    for (const auto& c : cases) {
        // Set again for each row, because the handler stores the new status itself when it sends.
        state.m_currentPowerStatus = quint8(c.status);
        state.m_updatingControls = c.painting;
        EXPECT_EQ(c.switchedOn, Operate::PowerChanged(state, rig.io, c.ticked)) << c.what;
        EXPECT_EQ(QByteArray(c.sent), Sent()) << c.what;
        EXPECT_EQ(c.statusAfter, state.m_currentPowerStatus) << c.what;
    }
}

TEST_F(Commands, SideSendsOnlyWhenTheUserAsksForTheOtherSide)
{
    // Ticked asks for T and clear asks for A. The comparison ignores case: a stored "t" already
    // agrees with a tick, so nothing is sent and the text stays as it was. An empty side agrees
    // with neither, so a tick is sent.
    const struct {
        const char* stored;
        bool ticked;
        bool painting;
        const char* sent;
        const char* after;
    } cases[] = {
        {"A", true, false, "^sit;", "T"}, {"T", false, false, "^sia;", "A"}, {"", true, false, "^sit;", "T"},
        {"t", true, false, "", "t"},      {"A", false, false, "", "A"},      {"A", true, true, "", "A"},
    };
    for (const auto& c : cases) {
        state.m_currentSide = QString::fromLatin1(c.stored);
        state.m_updatingControls = c.painting;
        Operate::TXSideChanged(state, rig.io, c.ticked);
        EXPECT_EQ(QByteArray(c.sent), Sent()) << c.stored << c.ticked;
        EXPECT_EQ(QString::fromLatin1(c.after), state.m_currentSide);
    }
}

TEST_F(Commands, ModeAndAntennaKeysShowTheOtherStateAtOnce)
{
    // Both directions of a key send the same command, so the new state has to be worked out from
    // the old one. With no lamp lit there is no old state to turn round: the command still goes
    // out, but the stored value stays empty or 0.
    const struct {
        const char* what;
        std::function<void()> press;
        QAbstractButton* selected;
        const char* sent;
        std::function<bool()> shown;
    } cases[] = {
        {"MODE from OPER", [&] { Operate::ModeKey(panel, state, rig.io, true); }, panel.OperateButton, "^bpt18;",
         [&] { return state.m_currentMode == u"0" && panel.OperateStandbyButton->isChecked(); }},
        {"MODE from STBY", [&] { Operate::ModeKey(panel, state, rig.io, true); }, panel.OperateStandbyButton,
         "^bpt18;", [&] { return state.m_currentMode == u"1" && panel.OperateButton->isChecked(); }},
        {"MODE with neither lit", [&] { Operate::ModeKey(panel, state, rig.io, true); }, nullptr, "^bpt18;",
         [&] { return state.m_currentMode.isEmpty(); }},
        {"ANTENNA from 1", [&] { Operate::AntennaKey(panel, state, rig.io, true); }, panel.OperateAnt1Button,
         "^bpt01;", [&] { return state.m_currentAntenna == 2 && panel.OperateAnt2Button->isChecked(); }},
        {"ANTENNA from 2", [&] { Operate::AntennaKey(panel, state, rig.io, true); }, panel.OperateAnt2Button,
         "^bpt01;", [&] { return state.m_currentAntenna == 1 && panel.OperateAnt1Button->isChecked(); }},
        {"ANTENNA with neither lit", [&] { Operate::AntennaKey(panel, state, rig.io, true); }, nullptr, "^bpt01;",
         [&] { return state.m_currentAntenna == 0; }},
    };
    for (const auto& c : cases) {
        // Every row starts from the same fresh state, so only the lit lamp can tell the handler
        // what the old setting was.
        state = Operate::State{};
        state.m_received = Operate::kMode | Operate::kAntenna; // the lamps below were reported
        for (QAbstractButton* lamp : {panel.OperateButton, panel.OperateStandbyButton, panel.OperateAnt1Button,
                                      panel.OperateAnt2Button}) {
            // Qt refuses to uncheck the checked button of an exclusive group. With the property
            // left on, a lamp lit by the row before could not be put out for the rows that need
            // none lit.
            lamp->setAutoExclusive(false);
            // A null selection matches none of the four lamps, so all of them go dark.
            lamp->setChecked(lamp == c.selected);
            lamp->setAutoExclusive(true);
        }
        c.press();
        EXPECT_EQ(QByteArray(c.sent), Sent()) << c.what;
        EXPECT_TRUE(c.shown()) << c.what;
    }
}

TEST_F(Commands, BandButtonsSendOnlyForTheUser)
{
    Operate::BandSelected(panel, state, rig.io, 11);
    EXPECT_EQ(QByteArray("^bpt20;"), Sent());
    EXPECT_EQ(11, state.m_currentBand);
    EXPECT_TRUE(panel.OperateBand[11]->isChecked());

    // The two flags are raised one at a time, each with a valid band, so neither can hide a
    // missing check of the other.
    rig.panel.mStartup = true;
    Operate::BandSelected(panel, state, rig.io, 3);
    rig.panel.mStartup = false;
    state.m_updatingControls = true;
    Operate::BandSelected(panel, state, rig.io, 4);
    state.m_updatingControls = false;
    // Both flags are down again, so only the range check can stop these two: the buttons run from
    // 0 to 11.
    Operate::BandSelected(panel, state, rig.io, 12);
    Operate::BandSelected(panel, state, rig.io, -1);
    // One look at the log covers all four calls above. Band 11 is still stored from the first
    // call, which shows that none of the four was taken over.
    EXPECT_EQ(QByteArray(), Sent());
    EXPECT_EQ(11, state.m_currentBand);

    // A repaint selects the reported band and sends nothing.
    state.m_currentBand = 6;
    state.m_received |= Operate::kBand;
    Operate::updateControls(panel, state, true);
    EXPECT_TRUE(panel.OperateBand[6]->isChecked());
    EXPECT_EQ(QByteArray(), Sent());
}

TEST_F(Commands, LampsShowTheStateAndACallToTheOtherOneIsUndone)
{
    // An empty mode or antenna 0 means that nothing is known yet. There is then no state to go
    // back to, and the clicked lamp stays lit.
    const struct {
        const char* what;
        QAbstractButton* clicked;
        const char* mode;
        int antenna;
        QAbstractButton* lit;
    } cases[] = {
        {"STBY while operating", panel.OperateStandbyButton, "1", 0, panel.OperateButton},
        {"OPER in standby", panel.OperateButton, "0", 0, panel.OperateStandbyButton},
        {"STBY in standby", panel.OperateStandbyButton, "0", 0, panel.OperateStandbyButton},
        {"STBY before any reply", panel.OperateStandbyButton, "", 0, panel.OperateStandbyButton},
        {"ANT 1 on antenna 2", panel.OperateAnt1Button, "", 2, panel.OperateAnt2Button},
        {"ANT 2 on antenna 1", panel.OperateAnt2Button, "", 1, panel.OperateAnt1Button},
        {"ANT 2 before any reply", panel.OperateAnt2Button, "", 0, panel.OperateAnt2Button},
    };
    for (const auto& c : cases) {
        state.m_currentMode = QString::fromLatin1(c.mode);
        state.m_currentAntenna = c.antenna;
        // Checking the lamp first puts the buttons where a click leaves them, so the handler has
        // something to undo.
        c.clicked->setChecked(true);
        Operate::IndicatorSelected(panel, state, c.clicked);
        EXPECT_TRUE(c.lit->isChecked()) << c.what;
        // Where the click agrees with the state, or the state is unknown, both pointers name the
        // same lamp, and it must stay lit.
        if (c.lit != c.clicked) {
            EXPECT_FALSE(c.clicked->isChecked()) << c.what;
        }
    }
    // The log is not read inside the loop, so a command sent by any row would show up here.
    EXPECT_EQ(QByteArray(), Sent());
}

} // namespace
