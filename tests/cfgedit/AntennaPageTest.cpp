// The antenna page: what the boxes and buttons show for the codes read,
// what clicks store, and what OK and Cancel send.

#include "EditorFixture.h"

using namespace cfgedittest;
using State = platform::CheckBox::State;

namespace {

// Drives the antenna page against a simulated amplifier whose codes are set before the editor
// opens. Each code string has one digit for each of the eleven bands, 160 m first; clicks change
// the editor's pending copies, and the tests compare these with the boxes, the buttons and the
// state of Apply. The last two tests go on to OK and Cancel and look at what reached the
// simulator. The reference to the editor is good only until it is closed, so the tests that loop
// over cases open a new one for each.
class AntennaPage : public EditorTest {
protected:
    EditConfig& OpenWith(SimHarness& sim, const QByteArray& enable, const QByteArray& preferred)
    {
        // The codes go in before connecting and opening, so that the editor finds them whenever it
        // reads them.
        sim.updateState([&](ampsim::AmpState& s) {
            s.settings["aeab"] = enable;
            s.settings["apab"] = preferred;
        });
        EXPECT_TRUE(Connect(sim, Channel::Tcp));
        return OpenEditor();
    }

    // The preferred button selected, -1 for none.
    static int Preferred(const EditConfig& e)
    {
        // With differing codes under All no button is selected, which the loop reports as -1.
        for (int i : {0, 1, 2})
            if (e.AntPreferred(i)->Value())
                return i;
        return -1;
    }
};

} // namespace

TEST_F(AntennaPage, AllBandsSummaryOfTheCodesRead)
{
    // An enable digit of 0 means both antennas, 1 ANT 1 alone, 2 ANT 2 alone; a preferred digit of
    // 0 means Last Used, 1 ANT 1, 2 ANT 2. A box is Indeterminate when only some bands have its
    // antenna.
    const struct {
        const char* enable;
        const char* preferred;
        State ant1;
        State ant2;
        int button;
    } cases[] = {
        {"00000000000", "00000000000", State::Checked, State::Checked, 0},
        {"11111111111", "11111111111", State::Checked, State::Unchecked, 1},
        {"22222222222", "22222222222", State::Unchecked, State::Checked, 2},
        // ANT 1 on 160 and 80 m only, ANT 2 on all but 80 m.
        {"01222222222", "00000000001", State::Indeterminate, State::Indeterminate, -1},
        // A code that is none of 0, 1, 2 counts for neither antenna.
        {"00000000003", "00000000003", State::Indeterminate, State::Indeterminate, -1},
    };
    for (const auto& c : cases) {
        fresh();
        SimHarness sim;
        EditConfig& e = OpenWith(sim, c.enable, c.preferred);
        // No band button is clicked first: the editor opens with All chosen.
        EXPECT_EQ(e.AntEnabled(0)->GetState(), c.ant1) << c.enable;
        EXPECT_EQ(e.AntEnabled(1)->GetState(), c.ant2) << c.enable;
        EXPECT_EQ(Preferred(e), c.button) << c.preferred;
        // The pending string keeps the digits as read, even the 3 that counts for neither antenna.
        EXPECT_EQ(e.m_currentAntEnablePending, QString::fromLatin1(c.enable));
        EXPECT_FALSE(e.ApplyButton()->isEnabled()) << c.enable;
        CloseEditor();
    }
}

TEST_F(AntennaPage, ClicksStoreForTheChosenBandOrForAll)
{
    enum Click { Ant1, Ant2, Last, Pref1, Pref2 };
    // No click leaves a band without an antenna. Clearing ANT 1 where it is alone turns 1 into 2,
    // while clearing ANT 2 where it is alone is refused and the 2 stays. Band 11 is All and
    // rewrites every digit; another band changes only its own, so band 4 turns "11111111111" into
    // "11110111111". The preferred code does not depend on the enabled one: ANT 2 can be preferred
    // where only ANT 1 is enabled.
    const struct {
        const char* name;
        const char* enable;
        int band;
        Click click;
        const char* enableAfter;
        const char* preferredAfter;
        State ant1;
        State ant2;
        bool apply;
    } cases[] = {
        {"a band's only antenna stays", "22222222222", 3, Ant2, "22222222222", "00000000000", State::Unchecked,
         State::Checked, false},
        {"clearing ANT 1 moves to ANT 2", "11111111111", 1, Ant1, "12111111111", "00000000000", State::Unchecked,
         State::Checked, true},
        {"both on one band", "11111111111", 4, Ant2, "11110111111", "00000000000", State::Checked, State::Checked,
         true},
        {"All, mixed ANT 1 clicked", "01222222222", 11, Ant1, "11111111111", "00000000000", State::Checked,
         State::Unchecked, true},
        {"All, the only antenna cleared", "11111111111", 11, Ant1, "22222222222", "00000000000", State::Unchecked,
         State::Checked, true},
        {"All, both", "11111111111", 11, Ant2, "00000000000", "00000000000", State::Checked, State::Checked, true},
        {"All, ANT 2 preferred", "11111111111", 11, Pref2, "11111111111", "22222222222", State::Checked,
         State::Unchecked, true},
        {"one band prefers ANT 1", "11111111111", 10, Pref1, "11111111111", "00000000001", State::Checked,
         State::Unchecked, true},
    };
    for (const auto& c : cases) {
        fresh();
        SimHarness sim;
        EditConfig& e = OpenWith(sim, c.enable, "00000000000");
        // The band comes first, because the click that follows is stored for the band chosen at
        // that moment.
        e.AntennaBandButton(c.band)->click();
        switch (c.click) {
        case Ant1: e.AntEnabled(0)->click(); break;
        case Ant2: e.AntEnabled(1)->click(); break;
        case Last: e.AntPreferred(0)->click(); break;
        case Pref1: e.AntPreferred(1)->click(); break;
        case Pref2: e.AntPreferred(2)->click(); break;
        }
        EXPECT_EQ(e.m_currentAntEnablePending, QString::fromLatin1(c.enableAfter)) << c.name;
        EXPECT_EQ(e.m_currentAntPreferredPending, QString::fromLatin1(c.preferredAfter)) << c.name;
        EXPECT_EQ(e.AntEnabled(0)->GetState(), c.ant1) << c.name;
        EXPECT_EQ(e.AntEnabled(1)->GetState(), c.ant2) << c.name;
        EXPECT_EQ(e.ApplyButton()->isEnabled(), c.apply) << c.name;
        EXPECT_TRUE(sim.received().isEmpty() || !sim.received().contains("ab0")) << c.name;
        CloseEditor();
    }
}

TEST_F(AntennaPage, BandChoiceShowsTheEditsAndAnEditUndoneTurnsApplyOff)
{
    SimHarness sim;
    EditConfig& e = OpenWith(sim, "01222222222", "00000000000");
    // Digit 0 of "01222222222" is 0, so 160 m shows both antennas; digit 1 is 1, so 80 m below
    // shows ANT 1 alone.
    e.AntennaBandButton(0)->click();
    EXPECT_EQ(e.AntEnabled(0)->GetState(), State::Checked);
    EXPECT_EQ(e.AntEnabled(1)->GetState(), State::Checked);
    EXPECT_TRUE(e.AntPreferred(0)->Value());
    e.AntPreferred(1)->click();
    EXPECT_TRUE(e.ApplyButton()->isEnabled());
    // Another band and back: the edit is still shown.
    e.AntennaBandButton(1)->click();
    EXPECT_EQ(e.AntEnabled(0)->GetState(), State::Checked);
    EXPECT_EQ(e.AntEnabled(1)->GetState(), State::Unchecked);
    EXPECT_TRUE(e.AntPreferred(0)->Value());
    e.AntennaBandButton(0)->click();
    EXPECT_TRUE(e.AntPreferred(1)->Value());
    // Choosing bands changes no value; restoring the code turns Apply off.
    EXPECT_EQ(e.m_currentAntPreferredPending, "10000000000");
    e.AntPreferred(0)->click();
    EXPECT_EQ(e.m_currentAntPreferredPending, "00000000000");
    // Apply follows the difference between the pending codes and those read, not the fact that
    // something was clicked.
    EXPECT_FALSE(e.ApplyButton()->isEnabled());
    e.AntennaBandButton(11)->click();
    // The enable codes are still mixed while all preferred digits are 0 again, so the boxes are
    // Indeterminate and Last Used is selected.
    EXPECT_EQ(e.AntEnabled(0)->GetState(), State::Indeterminate);
    EXPECT_TRUE(e.AntPreferred(0)->Value());
    EXPECT_FALSE(e.ApplyButton()->isEnabled());
}

TEST_F(AntennaPage, OkAfterAllPreferAnt2SendsExactlyThatWriteAndCloses)
{
    SimHarness sim;
    EditConfig& e = OpenWith(sim, "11111111111", "01201201201");
    // The editor deletes itself after OK; the guarded pointer can still be asked about it when the
    // reference no longer can.
    QPointer<EditConfig> guard(&e);
    e.AntPreferred(2)->click();
    e.AntennaBandButton(5)->click();
    EXPECT_TRUE(e.AntPreferred(2)->Value());
    e.AntennaBandButton(11)->click();
    // Drops the traffic of connecting and opening, so that the log can be compared whole.
    sim.clearLog();

    e.SaveButton()->click();
    // Carries out the pending deletion now, as no event loop is running to do it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // Only the changed setting is written, then asked for again; the enable codes were not edited
    // and are not sent.
    EXPECT_EQ(sim.received(), "^apab22222222222;^apab;");
    EXPECT_EQ(sim.state().settings.value("apab"), "22222222222");
    EXPECT_TRUE(guard.isNull());
    EXPECT_TRUE(prompts().Texts("message").isEmpty());
}

TEST_F(AntennaPage, CancelAfterEditsSendsNothing)
{
    SimHarness sim;
    EditConfig& e = OpenWith(sim, "11111111111", "00000000000");
    // Under All this turns each enable digit from 1 to 0, so both settings have edits to discard.
    e.AntEnabled(1)->click();
    e.AntPreferred(1)->click();
    sim.clearLog();
    e.CancelButton()->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Gives anything sent by mistake time to reach the simulator before the log is found empty.
    platform::DoEvents(50);
    EXPECT_EQ(EditConfig::Current(), nullptr);
    EXPECT_TRUE(sim.received().isEmpty()) << sim.received().toStdString();
    EXPECT_EQ(sim.state().settings.value("aeab"), "11111111111");
}
