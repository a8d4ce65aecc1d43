// Clicking the real window's Operate tab drives the amplifier: every key,
// band button, relay box and arrow writes exactly its command, the lamps
// write nothing, and the simulated amplifier changes as the real one would.
// Painting the panel over many poll cycles writes nothing but the batches.

#include "OperateFixture.h"

#include "operate/ReplyParser.h"
#include "platform/KeyAccess.h"
#include "support/TestEnvironment.h"

#include <QDir>

using optabtest::OperateRig;
using optabtest::Path;
using optabtest::WaitFor;

namespace {

void ClickAt(QWidget* w, QPoint at)
{
    QTest::mouseClick(w, Qt::LeftButton, {}, at);
}

// Check boxes and radio buttons are clicked on their indicator.
void Click(QWidget* w)
{
    if (qobject_cast<QPushButton*>(w))
        ClickAt(w, w->rect().center());
    else
        ClickAt(w, QPoint(6, w->height() / 2));
}

// The widget is one control with two halves: a press a quarter of the way down counts as up, three
// quarters down as down. With a height of 40 that is y = 10 or y = 30, well away from the dividing
// middle.
void Arrow(QWidget* arrows, bool up)
{
    const QPoint at(arrows->width() / 2, up ? arrows->height() / 4 : arrows->height() * 3 / 4);
    QTest::mousePress(arrows, Qt::LeftButton, {}, at);
    QTest::mouseRelease(arrows, Qt::LeftButton, {}, at);
}

using AmpCheck = std::function<bool(const ampsim::AmpState&)>;

// One step of the click table: `act` works a control, `command` is the whole log expected
// afterwards, and `amp` checks the simulator. Rows run in order on one rig without a reset between
// them, so a row may depend on the state its predecessors left.
struct Row {
    QString what;
    std::function<void()> act;
    QByteArray command; // empty: nothing may be written
    // May be left empty, as the lamp rows do; the state check is then skipped.
    AmpCheck amp;       // the amplifier's state afterwards
};

TEST(OperateClicks, EveryControlWritesExactlyItsCommandAndTheAmplifierFollows)
{
    // The starting values decide what the toggling rows expect: mode '0' becomes '1', antenna 1
    // becomes 2, ATU mode 'I' becomes 'B', and side 'T' means the first click on the TX side box
    // switches it off. Both relay values start at 0, so a single box gives its bare mask.
    OperateRig rig;
    rig.sim.updateState([](ampsim::AmpState& s) {
        s.power = 1;
        s.mode = '0';
        s.antenna = 1;
        s.side = 'T';
        s.capacitor = 0;
        s.inductor = 0;
        s.atuMode = 'I';
        s.frequencyKHz = 14200;
    });
    ASSERT_TRUE(rig.Open(Path::Pty)) << rig.sim.error().toStdString();
    ASSERT_TRUE(rig.EnterOperateAndSweep());
    // With the poll still running, its batches would mix with the bytes of the clicks, and the
    // exact comparison of the log below could not hold.
    rig.QuietLink();
    Window1& w = rig.w;
    ASSERT_TRUE(w.OperateStoreButton()->isEnabled()) << "a frequency is known";

    // Builds a check that the simulator's last key was `k`. Only the pointer is captured, which is
    // enough because the callers pass string literals that outlive the rows.
    const auto key = [](const char* k) { return [k](const ampsim::AmpState& s) { return s.lastKey == k; }; };
    // Order matters within this list: ATU MODE leaves the tuner at 'B' and out of line, and ATU
    // TUNE is then expected to bring back 'I' and in line. The two TX side rows likewise undo each
    // other.
    std::vector<Row> rows = {
        {"STATUS", [&] { Click(w.OperateStatusButton()); }, "^bpt03;", key("bpt03")},
        {"MENU", [&] { Click(w.OperateMenuButton()); }, "^bpt11;", key("bpt11")},
        {"EDIT", [&] { Click(w.OperateEditButton()); }, "^bph11;", key("bph11")},
        {"UP", [&] { Click(w.OperateUpButton()); }, "^bpt19;", key("bpt19")},
        {"DN", [&] { Click(w.OperateDnButton()); }, "^bpt02;", key("bpt02")},
        {"RESET", [&] { Click(w.OperateResetButton()); }, "^bpt10;", key("bpt10")},
        {"INFO", [&] { Click(w.OperateInfoButton()); }, "^bph10;", key("bph10")},
        {"PF1", [&] { Click(w.OperatePF1Button()); }, "^bph18;", key("bph18")},
        {"PF2", [&] { Click(w.OperatePF2Button()); }, "^bph01;", key("bph01")},
        {"MODE", [&] { Click(w.OperateModeButton()); }, "^bpt18;", [](const auto& s) { return s.mode == '1'; }},
        {"ANTENNA", [&] { Click(w.OperateAntennaButton()); }, "^bpt01;", [](const auto& s) { return s.antenna == 2; }},
        {"ATU MODE", [&] { Click(w.OperateATUModeButton()); }, "^bph09;",
         [](const auto& s) { return s.atuMode == 'B' && s.atuInline == 0; }},
        {"ATU TUNE", [&] { Click(w.OperateATUTuneButton()); }, "^bpt09;",
         [](const auto& s) { return s.atuMode == 'I' && s.atuInline == 1 && s.lastKey == "bpt09"; }},
        {"ATU STORE", [&] { Click(w.OperateStoreButton()); }, "^sm;", [](const auto& s) { return s.atuStoreCount == 1; }},
        {"Caps on TX Side off", [&] { Click(w.OperateCBTXSide()); }, "^sia;", [](const auto& s) { return s.side == 'A'; }},
        {"Caps on TX Side on", [&] { Click(w.OperateCBTXSide()); }, "^sit;", [](const auto& s) { return s.side == 'T'; }},
    };
    const char* const bandKeys[] = {"07", "15", "23", "06", "14", "22", "05", "13", "21", "04", "12", "20"};
    // The table is indexed by band number, so band 11 expects "^bpt20;" and band 0 "^bpt07;".
    // `band` is captured by value because the rows run only after this loop has ended.
    for (int band = 11; band >= 0; --band) {
        rows.push_back({QStringLiteral("band %1").arg(band), [&w, band] { Click(w.OperateBand(band)); },
                        "^bpt" + QByteArray(bandKeys[band]) + ";", [band](const auto& s) { return s.band == band; }});
    }
    for (int i = 0; i < 8; ++i) {
        // Box 0 is the highest bit: 1 << 7 is 128, sent as "^cr80;^cr;". Box 7 gives 1, which the
        // padding turns into "01", as the command always carries two hex digits.
        const int mask = 1 << (7 - i);
        const QByteArray hex = QByteArray::number(mask, 16).toUpper().rightJustified(2, '0');
        rows.push_back({QStringLiteral("capacitor box %1 in").arg(i), [&w, i] { Click(w.OperateCBCapacitor(i)); },
                        "^cr" + hex + ";^cr;", [mask](const auto& s) { return s.capacitor == mask; }});
        // A second click takes the box out again and brings the value back to 0, so the next box's
        // mask stands alone.
        rows.push_back({QStringLiteral("capacitor box %1 out").arg(i), [&w, i] { Click(w.OperateCBCapacitor(i)); },
                        "^cr00;^cr;", [](const auto& s) { return s.capacitor == 0; }});
    }
    for (int i = 0; i < 7; ++i) {
        // Seven boxes here, so box 0 is 1 << 6, sent as "^lr40;^lr;", and box 6 is "01".
        const int mask = 1 << (6 - i);
        const QByteArray hex = QByteArray::number(mask, 16).toUpper().rightJustified(2, '0');
        rows.push_back({QStringLiteral("inductor box %1 in").arg(i), [&w, i] { Click(w.OperateCBInductor(i)); },
                        "^lr" + hex + ";^lr;", [mask](const auto& s) { return s.inductor == mask; }});
        rows.push_back({QStringLiteral("inductor box %1 out").arg(i), [&w, i] { Click(w.OperateCBInductor(i)); },
                        "^lr00;^lr;", [](const auto& s) { return s.inductor == 0; }});
    }
    // These steps count from 0, where the box rows leave both values: capacitance goes 1, 2, 1 and
    // inductance 1, 0. The last row presses down at 0, where nothing may be written and the value
    // must not wrap round.
    const std::vector<Row> arrows = {
        {"capacitance up", [&] { Arrow(w.OperateUDCapacitance(), true); }, "^cr01;^cr;",
         [](const auto& s) { return s.capacitor == 1; }},
        {"capacitance up again", [&] { Arrow(w.OperateUDCapacitance(), true); }, "^cr02;^cr;",
         [](const auto& s) { return s.capacitor == 2; }},
        {"capacitance down", [&] { Arrow(w.OperateUDCapacitance(), false); }, "^cr01;^cr;",
         [](const auto& s) { return s.capacitor == 1; }},
        {"inductance up", [&] { Arrow(w.OperateUDInductance(), true); }, "^lr01;^lr;",
         [](const auto& s) { return s.inductor == 1; }},
        {"inductance down", [&] { Arrow(w.OperateUDInductance(), false); }, "^lr00;^lr;",
         [](const auto& s) { return s.inductor == 0; }},
        {"inductance down at 0", [&] { Arrow(w.OperateUDInductance(), false); }, "",
         [](const auto& s) { return s.inductor == 0; }},
    };
    rows.insert(rows.end(), arrows.begin(), arrows.end());
    // Lamps are looked up by object name, so these strings must match the names set on the
    // window's widgets. Their rows carry an empty command and no state check: the log alone must
    // stay empty.
    for (const char* lamp : {"OperateButton", "OperateStandbyButton", "OperateAnt1Button", "OperateAnt2Button",
                             "OperateFaultButton", "OperateOvrButton", "OperateATUInButton", "OperateATUBypassButton"}) {
        rows.push_back({QString::fromLatin1(lamp),
                        [&w, lamp] { Click(w.findChild<QWidget*>(QString::fromLatin1(lamp))); }, "", {}});
    }
    // Power goes last because switching off also changes the mode: the MODE row left it at '1',
    // and '0' is expected here.
    rows.push_back({"POWER ON off", [&] { Click(w.OperateCBPower()); }, "^on0;",
                    [](const auto& s) { return s.power == 0 && s.mode == '0'; }});
    rows.push_back({"POWER ON on", [&] { Click(w.OperateCBPower()); }, "^on1;^on1;",
                    [](const auto& s) { return s.power == 1; }});

    for (const Row& row : rows) {
        row.act();
        // The wait's result is not checked here; if the command never comes, the comparison below
        // fails and shows what was received instead.
        if (!row.command.isEmpty())
            rig.sim.waitForReceived(row.command, 1500);
        // Gives surplus bytes time to arrive after the expected ones. For a row that must write
        // nothing, this is the whole time in which a stray command could show up.
        platform::DoEvents(80);
        EXPECT_EQ(row.command.toStdString(), rig.sim.received().toStdString()) << row.what.toStdString();
        if (row.amp) {
            EXPECT_TRUE(row.amp(rig.sim.state())) << row.what.toStdString();
        }
        // Each comparison covers the complete log, so it has to start empty for the next row.
        rig.sim.clearLog();
    }
}

// The panel is painted once per poll cycle; with odd values in every reply
// (a power status of 2, the antenna side, an out-of-range band) the repaints
// still write nothing but the seven batches, in order.
TEST(OperateClicks, RepaintsOverManyPollCyclesWriteNoCommand)
{
    OperateRig rig;
    rig.sim.updateState([](ampsim::AmpState& s) {
        s.power = 2;
        s.side = 'A';
        s.band = 7;
        s.capacitor = 0xA5;
        s.inductor = 0x7F;
        s.mode = '1';
        s.antenna = 2;
    });
    ASSERT_TRUE(rig.Open(Path::Pty)) << rig.sim.error().toStdString();
    rig.w.TabPanel1()->SetValue(2);
    // Four rounds of the seven batches, so the panel has been repainted repeatedly with the odd
    // values before the band changes.
    ASSERT_TRUE(WaitFor([&] { return rig.sim.receivedRecords().size() >= 7 * 4; }, 10000));
    // A change of band mid-way repaints the band buttons too.
    rig.sim.updateState([](ampsim::AmpState& s) { s.band = 12; });
    // Two further rounds from wherever the log stands now, enough for the new band to be read and
    // painted.
    const int more = int(rig.sim.receivedRecords().size()) + 14;
    ASSERT_TRUE(WaitFor([&] { return rig.sim.receivedRecords().size() >= more; }, 10000));
    // The log is read only after the poll has stopped and its last bytes have arrived; otherwise
    // it could end in the middle of a batch.
    rig.w.Poll().Stop();
    platform::DoEvents(100);

    const QByteArray log = rig.sim.received();
    QByteArray expected;
    // Repeats batches 1 to 7 until the text is at least as long as the log. Since whole batches
    // are appended, an extra command anywhere, or a log ending inside a batch, makes the two
    // differ.
    for (int n = 0; expected.size() < log.size(); ++n)
        expected += optabtest::Batch(n % 7 + 1);
    EXPECT_EQ(expected.toStdString(), log.toStdString());
    // Still 2: a repaint that worked the power box as a click does would have sent "^on0;" or
    // "^on1;" and changed it. The box itself shows any such status as on.
    EXPECT_EQ(2, rig.sim.state().power);
    EXPECT_TRUE(rig.w.OperateCBPower()->Value());
    EXPECT_FALSE(rig.w.OperateCBTXSide()->Value());
    // The buttons cover bands 0 to 11, so the later band 12 matches none and band 7 stays
    // selected.
    EXPECT_TRUE(rig.w.OperateBand(7)->Value()) << "a band outside the buttons leaves the selection";
    EXPECT_EQ(QString("1737"), rig.w.OperateTFCapacitance()->text());
}

} // namespace

namespace {

// The Operate tab of the real window mirrors the simulator; its picture is
// written for a person to judge.
TEST(OperateClicks, PanelMirrorsTheAmplifierLive)
{
    OperateRig rig;
    // Each field gets a value of its own where possible, so that a reading painted into the wrong
    // place shows up in the checks below.
    rig.sim.updateState([](ampsim::AmpState& s) {
        s.display = "7.050MHz  ANT2\nOPER  1200W 1.5";
        s.frequencyKHz = 7050;
        s.band = 3;
        s.antenna = 2;
        s.mode = '1';
        s.swr = 15;
        s.swrBypass = 23;
        s.powerForward = 1200;
        s.powerReflected = 48;
        s.powerInput = 45;
        s.powerDissipated = 1100;
        s.paVoltageMv = 53125;
        s.paCurrentA = 43;
        s.temperatureC = 41;
        s.capacitor = 0xA5;
        s.inductor = 0x41;
        s.side = 'A';
        s.atuInline = 1;
        s.atuMode = 'I';
    });
    ASSERT_TRUE(rig.Open(Path::Pty)) << rig.sim.error().toStdString();
    Globals::m_AdvancedMode = true;
    rig.w.SetAdvancedControls(true);
    ASSERT_TRUE(rig.EnterOperateAndSweep());
    Window1& w = rig.w;
    EXPECT_EQ(QString("7.050MHz  ANT2\nOPER  1200W 1.5"), w.OperateDisplay()->toPlainText());
    EXPECT_EQ(QString("7050"), w.OperateFrequency()->text());
    // The simulator holds SWR in tenths, so 15 reads "1.5" and 23 reads "2.3".
    EXPECT_EQ(QString("1.5"), w.OperateSWR()->text());
    EXPECT_EQ(QString("2.3"), w.OperateBypassSWR()->text());
    EXPECT_EQ(QString("1200"), w.OperateForwardPower()->text());
    // 53125 mV is shown in volts with one decimal.
    EXPECT_EQ(QString("53.1"), w.OperatePAVoltage()->text());
    // 53.125 V times 43 A is about 2284 W; 1200 W of that is 52.5 percent, shown rounded to 53.
    EXPECT_EQ(QString("53"), w.OperateEfficiency()->text()); // 1200 W of 2284 W
    EXPECT_EQ(QString("1737"), w.OperateTFCapacitance()->text());
    EXPECT_EQ(QString("4450"), w.OperateTFInductance()->text());
    EXPECT_TRUE(w.OperateBand(3)->Value() && w.OperateAnt2Button()->Value() && w.OperateButton()->Value());
    EXPECT_TRUE(w.OperateATUInButton()->Value() && !w.OperateATUBypassButton()->Value());
    EXPECT_FALSE(w.OperateCBTXSide()->Value());
    // As drawn: the caption keeps its Alt letter.
    EXPECT_EQ(QString("ATU TUNE"), platform::Unmarked(w.OperateATUTuneButton()->text()));
    // The plain caption above would also match a text without any marked letter, so the mark is
    // checked separately.
    EXPECT_FALSE(platform::MarkedLetter(w.OperateATUTuneButton()->text()).isNull());

    // Saving does not create missing folders, so the output folder has to exist first.
    QDir().mkpath(testsupport::OutputFolder());
    const QString path = QDir(testsupport::OutputFolder()).filePath("window1-operate-live.png");
    EXPECT_TRUE(w.grab().save(path)) << path.toStdString();
}

// A display reply far longer than the panel can show, over the network
// link that delivers it whole: it is cut before it reaches the display, so
// laying it out costs the window no more than the serial line's bound on a
// reply, and the poll goes on with the next batches.
TEST(OperateClicks, ADisplayReplyLongerThanThePanelIsCutBeforeLayout)
{
    OperateRig rig;
    const QByteArray huge(200'000, 'A');
    rig.sim.updateState([&](ampsim::AmpState& s) { s.display = huge; });
    ASSERT_TRUE(rig.Open(Path::Tcp)) << rig.sim.error().toStdString();
    ASSERT_TRUE(rig.EnterOperateAndSweep());
    Window1& w = rig.w;
    ASSERT_TRUE(WaitFor([&] { return !w.OperateDisplay()->toPlainText().isEmpty(); }, 5000));
    const QString shown = w.OperateDisplay()->toPlainText();
    // The allowance of 2 covers the line break that ends the shown text and the closing paragraph
    // mark, which Qt counts even in an empty document.
    EXPECT_LE(w.OperateDisplay()->document()->characterCount(), Operate::kMaxReplyTail + 2);
    // The expected text takes its length from what is shown, so this checks content only: nothing
    // but 'A' and one final line break. The bound above checks the length.
    EXPECT_EQ(shown, QString(shown.size() - 1, u'A') + u'\n');

    // A short reply afterwards must replace the long one entirely, which also shows that the poll
    // is still reading the display.
    rig.sim.updateState([](ampsim::AmpState& s) { s.display = "STBY 20m\nANT1"; });
    EXPECT_TRUE(WaitFor([&] { return w.OperateDisplay()->toPlainText() == "STBY 20m\nANT1"; }, 5000));
}

} // namespace
