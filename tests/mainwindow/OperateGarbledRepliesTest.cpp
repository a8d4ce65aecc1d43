// A reply garbled on the line (a digit turned into noise, a reply cut
// short) is never shown as the amplifier's value: the Operate panel keeps
// what it last read, and the next sweep asks again.

#include "OperateFixture.h"

#include "support/PanelShows.h"

using optabtest::OperateRig;
using optabtest::Path;
using optabtest::WaitFor;

namespace {

// Lets the poll sweep all seven batches again, and the repaint after them.
bool Sweep(OperateRig& rig)
{
    rig.sim.clearLog();
    const bool swept = WaitFor([&rig] { return rig.sim.receivedRecords().size() >= 8; }, 8000);
    platform::DoEvents(120);
    return swept;
}

// The value's Nth character comes as "#"; the reply cut `by` characters short.
ampsim::ReplyFault Garbled(int at)
{
    ampsim::ReplyFault f;
    f.garbleAt = at;
    return f;
}

ampsim::ReplyFault Cut(int by)
{
    ampsim::ReplyFault f;
    f.shortBy = by;
    return f;
}

std::string Shown(Window1& w)
{
    return testsupport::PanelShows(w.OperatePanelControls()).join('|').toStdString();
}

} // namespace

TEST(OperateGarbledReplies, APanelFieldKeepsItsLastValueWhileItsReplyDoesNotReadWhole)
{
    const struct {
        const char* name;
        QByteArray word;
        ampsim::ReplyFault fault;
        std::function<void(ampsim::AmpState&)> change;
    } cases[] = {
        {"band, a digit garbled", "bn", Garbled(1), [](auto& s) { s.band = 3; }},
        {"band, cut short", "bn", Cut(1), [](auto& s) { s.band = 8; }},
        {"PA current, a digit garbled", "pc", Garbled(1), [](auto& s) { s.paCurrentA = 12; }},
        {"frequency, a digit garbled", "fq", Garbled(3), [](auto& s) { s.frequencyKHz = 7050; }},
        {"temperature, cut short", "tm", Cut(2), [](auto& s) { s.temperatureC = 41; }},
        {"capacitors, a digit garbled", "cr", Garbled(2), [](auto& s) { s.capacitor = 0xA5; }},
        {"forward power, a digit garbled", "pwf", Garbled(4), [](auto& s) { s.powerForward = 1200; }},
        {"side, garbled", "si", Garbled(1), [](auto& s) { s.side = 'A'; }},
        {"PA voltage, a digit garbled", "vmh", Garbled(6), [](auto& s) { s.paVoltageMv = 48000; }},
        {"SWR, a digit garbled", "sw", Garbled(1), [](auto& s) { s.swr = 25; }},
        {"reflected power, cut short", "pwr", Cut(1), [](auto& s) { s.powerReflected = 40; }},
        {"inductors, a digit garbled", "lr", Garbled(1), [](auto& s) { s.inductor = 0x7F; }},
        {"power status, garbled", "on", Garbled(1), [](auto& s) { s.power = 0; }},
    };
    OperateRig rig;
    // The display says the same whatever the state: each case changes one
    // field alone.
    rig.sim.updateState([](ampsim::AmpState& s) { s.display = "VLA2200\nREADY"; });
    ASSERT_TRUE(rig.Open(Path::Pty)) << rig.sim.error().toStdString();
    rig.w.SetAdvancedControls(true);
    ASSERT_TRUE(rig.EnterOperateAndSweep());
    for (const auto& c : cases) {
        const std::string before = Shown(rig.w);
        ASSERT_FALSE(before.empty()) << c.name;

        // The amplifier's value changes, and its reply comes garbled.
        ampsim::Faults faults;
        faults.replyFaults[c.word] = c.fault;
        rig.sim.setFaults(faults);
        rig.sim.updateState(c.change);
        ASSERT_TRUE(Sweep(rig)) << c.name;
        ASSERT_TRUE(Sweep(rig)) << c.name;
        EXPECT_EQ(Shown(rig.w), before) << c.name;
        EXPECT_FALSE(QString::fromStdString(Shown(rig.w)).contains('#')) << c.name;

        // Read whole again at the next sweep: the new value is shown.
        rig.sim.setFaults({});
        ASSERT_TRUE(Sweep(rig)) << c.name;
        ASSERT_TRUE(Sweep(rig)) << c.name;
        EXPECT_NE(Shown(rig.w), before) << c.name;
    }
}
