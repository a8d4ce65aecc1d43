// The retune, mode-switch, keying, network and banner pages against the
// simulator: their layout, how replies fill them, what an edit stores and
// what OK and Apply send.

#include "EditorFixture.h"
#include "RoundTrip.h"

#include "platform/WindowBuilder.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFocusEvent>
#include <QTest>

#include <algorithm>

using namespace cfgedittest;
using platform::CheckBox;
using platform::ControlInfo;

namespace {

class Pages : public EditorTest {};
class PagesOverEachLink : public OverEachLink {};

// The controls of one page: on `panel` of `panelName`, or inside a group
// on it.
QString PageDump(const EditConfig& e, const QString& panelName, int panel)
{
    QStringList parents = {panelName};
    for (const ControlInfo& info : e.Builder().Controls())
        if (info.parent == panelName && info.panel == panel && info.kind == QLatin1String("GroupBox"))
            parents << info.name;
    return platform::LayoutDump(e.Builder(), [&](const ControlInfo& info) {
        return info.panel == panel && parents.contains(info.parent);
    });
}

void LeaveField(QWidget* field)
{
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(field, &out);
}

// What the editor wrote: the log's set commands (with a value) for `prefix`.
QList<QByteArray> Writes(const QByteArray& log, const QByteArray& prefix)
{
    QList<QByteArray> writes;
    for (const QByteArray& c : Commands(log, prefix))
        if (c != prefix + ";")
            writes << c;
    return writes;
}

} // namespace

TEST_F(Pages, LayoutOfEveryPageAndTheWholeWindow)
{
    EditConfig e(&mainWindow);
    ASSERT_TRUE(e.BuildError().isEmpty()) << e.BuildError().toStdString();
    EXPECT_EQ(e.Builder().Controls().size(), 98u);
    const struct {
        const char* panelName;
        int panel;
        const char* fixture;
    } pages[] = {
        {"TabPanel1", 3, "retune"}, {"TabPanel1", 4, "modeswitch"}, {"TabPanel2", 1, "xcvrkey"},
        {"TabPanel2", 2, "network"}, {"TabPanel2", 3, "banner"},
    };
    for (const auto& p : pages)
        EXPECT_EQ(PageDump(e, p.panelName, p.panel).toStdString(), ReadFixture(p.fixture).toStdString()) << p.fixture;
    EXPECT_EQ(platform::LayoutDump(e.Builder()).toStdString(), ReadFixture("window").toStdString());

    // Tab order of the network page; WOL is hidden and MACField no tab stop.
    e.show();
    QStringList chain;
    for (QWidget* w : e.Builder().TabChain())
        for (const char* name : {"DHCP", "WOL", "IPField", "PortNumField", "SubNetField", "GatewayField", "MACField"})
            if (w == e.Builder().Find(name) && w->focusPolicy() & Qt::TabFocus && !w->isHidden())
                chain << name;
    EXPECT_EQ(chain, (QStringList{"DHCP", "IPField", "PortNumField", "SubNetField", "GatewayField"}));
}

TEST_F(Pages, WritesAPictureOfEachPage)
{
    SimHarness sim;
    ASSERT_TRUE(Connect(sim, Channel::Tcp, 154));
    EditConfig& e = OpenEditor();
    e.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&e));
    QDir().mkpath(testsupport::OutputFolder());
    const auto shoot = [&](int base, platform::TabPanel* panel, int page, const QString& name) {
        e.BasePanel()->SetValue(base);
        panel->SetValue(page);
        platform::DoEvents(-1);
        const QString path = QDir(testsupport::OutputFolder()).filePath("editconfig-" + name + ".png");
        EXPECT_TRUE(e.grab().save(path)) << path.toStdString();
    };
    shoot(0, e.TabPanel1(), 2, "retune");
    shoot(0, e.TabPanel1(), 3, "modeswitch");
    const QStringList pages = e.TabPanel2()->Captions();
    for (const auto& [caption, name] : {std::pair{"ATU Settings/Bin", "bins"}, {"ATU XCVR Key", "xcvrkey"},
                                        {"Network", "network"}, {"PF Keys", "pfkeys"}, {"Banner", "banner"}})
        shoot(1, e.TabPanel2(), int(pages.indexOf(QLatin1String(caption))), QLatin1String(name));
}

TEST_F(Pages, RetuneRepliesSetTheBandBoxesAndTheAllBox)
{
    const struct {
        const char* flags;
        CheckBox::State all;
    } cases[] = {
        {"00000000000", CheckBox::State::Unchecked},
        {"11111111111", CheckBox::State::Checked},
        {"10000000001", CheckBox::State::Indeterminate},
    };
    for (const auto& c : cases) {
        fresh();
        SimHarness sim;
        sim.updateState([&](ampsim::AmpState& s) { s.settings["hsab"] = c.flags; });
        ASSERT_TRUE(Connect(sim, Channel::Tcp));
        EditConfig& e = OpenEditor();
        for (int band = 0; band < 11; ++band)
            EXPECT_EQ(e.RetuneBand(band)->Value(), c.flags[band] == '1') << c.flags << " band " << band;
        EXPECT_EQ(e.RetuneBand(11)->GetState(), c.all) << c.flags;
        EXPECT_EQ(e.m_currentHiSwrRetune, c.flags);
        EXPECT_EQ(e.m_currentHiSwrRetunePending, c.flags);
        EXPECT_FALSE(e.ApplyButton()->isEnabled()) << c.flags;
        CloseEditor();
    }
}

TEST_F(Pages, RetuneClicksChangeOneBandOrAllAndNeverClickAll)
{
    SimHarness sim;
    sim.updateState([](ampsim::AmpState& s) { s.settings["hsab"] = "11111011111"; });
    ASSERT_TRUE(Connect(sim, Channel::Tcp));
    EditConfig& e = OpenEditor();
    ASSERT_EQ(e.RetuneBand(11)->GetState(), CheckBox::State::Indeterminate);

    // The last unchecked band: "All" becomes checked by the program, which
    // is not a click on it.
    e.RetuneBand(5)->click();
    EXPECT_EQ(e.m_currentHiSwrRetunePending, "11111111111");
    EXPECT_EQ(e.RetuneBand(11)->GetState(), CheckBox::State::Checked);
    EXPECT_TRUE(e.ApplyButton()->isEnabled());
    // One band off: only that band, "All" mixed, the other bands kept.
    e.RetuneBand(0)->click();
    EXPECT_EQ(e.m_currentHiSwrRetunePending, "01111111111");
    EXPECT_EQ(e.RetuneBand(11)->GetState(), CheckBox::State::Indeterminate);
    EXPECT_TRUE(e.RetuneBand(1)->Value());

    e.RetuneBand(11)->click();   // mixed -> checked
    EXPECT_EQ(e.m_currentHiSwrRetunePending, "11111111111");
    for (int band = 0; band < 11; ++band)
        EXPECT_TRUE(e.RetuneBand(band)->Value()) << band;
    e.RetuneBand(11)->click();
    EXPECT_EQ(e.m_currentHiSwrRetunePending, "00000000000");
    for (int band = 0; band < 11; ++band)
        EXPECT_FALSE(e.RetuneBand(band)->Value()) << band;
    EXPECT_EQ(e.RetuneBand(11)->GetState(), CheckBox::State::Unchecked);

    // Back to the value read: Apply off again.
    e.RetuneBand(11)->click();
    e.RetuneBand(5)->click();
    EXPECT_EQ(e.m_currentHiSwrRetunePending, "11111011111");
    EXPECT_FALSE(e.ApplyButton()->isEnabled());

    e.RetuneBand(10)->click();
    sim.clearLog();
    e.ApplyButton()->click();
    EXPECT_EQ(Writes(sim.received(), "^hsab"), QList<QByteArray>{"^hsab11111011110;"});
    EXPECT_TRUE(sim.received().contains("^hsab11111011110;^hsab;"));
}

TEST_F(Pages, ARetuneReplyWithoutElevenFlagsLeavesTheSettingUnread)
{
    SimHarness sim;
    ASSERT_TRUE(Connect(sim, Channel::Tcp));
    ampsim::Faults f;
    f.replyFaults["hsab"].shortBy = 1;   // 16 characters
    sim.setFaults(f);
    EditConfig& e = OpenEditor();
    EXPECT_EQ(Count(sim.received(), "^hsab;"), 4);
    EXPECT_FALSE(e.IsRead(cfgedit::Setting::HiSwrRetune));
    for (int i = 0; i < 12; ++i)
        EXPECT_FALSE(e.RetuneBand(i)->isEnabled()) << i;
    // The chain goes on.
    EXPECT_TRUE(e.IsRead(cfgedit::Setting::AtuModeSwitch));
    EXPECT_TRUE(e.m_currentHiSwrRetunePending.isEmpty());
    e.ATUXcvrKey(1)->click();
    sim.clearLog();
    e.SaveButton()->click();
    EXPECT_TRUE(Writes(sim.received(), "^hsab").isEmpty());
}

TEST_F(Pages, ModeSwitchAndKeying)
{
    SimHarness sim;
    sim.updateState([](ampsim::AmpState& s) {
        s.settings["aa"] = "2";
        s.settings["xk"] = "0";
    });
    ASSERT_TRUE(Connect(sim, Channel::Tcp));
    EditConfig& e = OpenEditor();
    EXPECT_TRUE(e.ATUModeSwitch(1)->Value());
    EXPECT_FALSE(e.ATUModeSwitch(0)->Value());
    EXPECT_EQ(e.m_currentAtuModeSwitch, "2");
    EXPECT_EQ(e.m_currentAtuModeSwitchPending, "2");
    EXPECT_TRUE(e.ATUXcvrKey(0)->Value());
    EXPECT_FALSE(e.isDirty());
    EXPECT_FALSE(e.ApplyButton()->isEnabled());

    e.ATUXcvrKey(1)->click();
    EXPECT_EQ(e.m_currentXcvrKeyPending, "1");
    EXPECT_TRUE(e.ApplyButton()->isEnabled());
    e.ATUXcvrKey(0)->click();
    EXPECT_FALSE(e.ApplyButton()->isEnabled());
    e.ATUXcvrKey(1)->click();
    sim.clearLog();
    e.SaveButton()->click();
    EXPECT_EQ(sim.received(), "^xk1;^xk;");
    EXPECT_EQ(sim.state().settings.value("xk"), "1");
}

TEST_F(Pages, BannerRepliesFillBothLines)
{
    const struct {
        const char* stored;
        const char* line1;
        const char* line2;
        const char* current;
    } cases[] = {
        // Held without a break, it would go back without one.
        {"NO LINE FEED", "NO LINE FEED", "", "NO LINE FEED"},
        {"\n", "", "", "\\n"},
        {"ONE\nTWO\nTHREE", "ONE", "TWO", "ONE\\nTWO"},
        {"  VLA \n 2200  ", "  VLA ", " 2200  ", "  VLA \\n 2200  "},
    };
    for (const auto& c : cases) {
        fresh();
        SimHarness sim;
        sim.updateState([&](ampsim::AmpState& s) { s.settings["bt"] = c.stored; });
        ASSERT_TRUE(Connect(sim, Channel::Tcp));
        EditConfig& e = OpenEditor();
        EXPECT_EQ(e.BannerLine1()->text(), c.line1) << c.stored;
        EXPECT_EQ(e.BannerLine2()->text(), c.line2) << c.stored;
        EXPECT_EQ(e.m_currentBanner, c.current) << c.stored;
        EXPECT_EQ(e.m_currentBannerPending, c.current) << c.stored;
        EXPECT_FALSE(e.ApplyButton()->isEnabled()) << c.stored;
        CloseEditor();
    }
}

TEST_P(PagesOverEachLink, BannerEditsAreWrittenExactlyAndRefuseWhatWouldBreakTheCommand)
{
    SimHarness sim;
    ASSERT_TRUE(Connect(sim, GetParam()));
    EditConfig& e = OpenEditor();
    ASSERT_EQ(e.BannerLine2()->text(), "READY");
    e.show();
    e.BasePanel()->SetValue(1);
    e.TabPanel2()->SetValue(int(e.TabPanel2()->Captions().indexOf("Banner")));

    // A change of letter case only counts.
    e.BannerLine2()->setText("Ready");
    EXPECT_TRUE(e.ApplyButton()->isEnabled());
    EXPECT_EQ(e.m_currentBannerPending, "VLA2200\\nReady");

    // What the command cannot carry as typed is refused, typed or pasted,
    // with its reason: ";", a backslash and "n", letters beyond ASCII. A
    // caret is the line's own. A 17th character is refused too.
    e.BannerLine1()->setFocus();
    e.BannerLine1()->setText(QString());
    prompts().Clear();
    QTest::keyClicks(e.BannerLine1(), "AB;CD");
    EXPECT_EQ(e.BannerLine1()->text(), "ABCD");
    QApplication::clipboard()->setText(";^on0;");
    e.BannerLine1()->paste();
    EXPECT_EQ(e.BannerLine1()->text(), "ABCD");
    QApplication::clipboard()->setText("^_^");
    e.BannerLine1()->paste();
    EXPECT_EQ(e.BannerLine1()->text(), "ABCD^_^");
    QTest::keyClicks(e.BannerLine1(), "\\n");
    EXPECT_EQ(e.BannerLine1()->text(), "ABCD^_^\\");
    e.BannerLine1()->insert(QString::fromUtf8("\xc3\xbc"));
    EXPECT_EQ(e.BannerLine1()->text(), "ABCD^_^\\");
    EXPECT_EQ(e.m_currentBannerPending, "ABCD^_^\\\\nReady");
    const QStringList said = prompts().Texts("message");
    ASSERT_EQ(said.size(), 4);
    EXPECT_TRUE(said[0].contains("\";\"")) << said[0].toStdString();
    EXPECT_EQ(said[1], said[0]);
    EXPECT_TRUE(said[2].contains("backslash followed by \"n\"")) << said[2].toStdString();
    EXPECT_TRUE(said[3].contains(QString::fromUtf8("\"\xc3\xbc\" (U+00FC) cannot be shown"))) << said[3].toStdString();
    e.BannerLine1()->setText(QString());
    QTest::keyClicks(e.BannerLine1(), "12345678901234567");
    EXPECT_EQ(e.BannerLine1()->text(), "1234567890123456");
    EXPECT_EQ(e.m_currentBannerPending, "1234567890123456\\nReady");

    sim.clearLog();
    e.ApplyButton()->click();
    EXPECT_EQ(sim.received(), "^bt1234567890123456\\nReady;^bt;");
    EXPECT_EQ(sim.state().settings.value("bt"), "1234567890123456\nReady");
    EXPECT_FALSE(e.ApplyButton()->isEnabled());

    // Both lines cleared: the empty banner.
    e.BannerLine1()->setText(QString());
    e.BannerLine2()->setText(QString());
    EXPECT_EQ(e.m_currentBannerPending, "\\n");
    sim.clearLog();
    e.SaveButton()->click();
    EXPECT_EQ(sim.received(), "^bt\\n;^bt;");
}

// The amplifier's display keeps one byte a character: a sign set from its
// panel or by another program (a degree sign, 0xB0) is that byte. The
// editor shows it as that one character, lets the user type on in its
// line, and writes a line the user did not change back byte for byte.
TEST_P(PagesOverEachLink, BannerBytesBeyondAsciiAreWrittenBackAsTheAmplifierHoldsThem)
{
    enum class Edit { ReplaceLine2, ReplaceLine1, TypeAtEndOfLine1 };
    const struct {
        QByteArray held;   // the banner as the amplifier holds it
        Edit edit;
        QString typed;
        QString line1Shown;
        QByteArray sent;   // the write, every byte
        QByteArray after;  // what the amplifier then holds
    } cases[] = {
        {"73 \xb0" "C\nQRV", Edit::ReplaceLine2, "QRV 2", QString::fromUtf8("73 \xc2\xb0" "C"),
         "^bt73 \xb0" "C\\nQRV 2;^bt;", "73 \xb0" "C\nQRV 2"},
        {"CQ DX\n\xe4\xf6\xfc\xdf 73", Edit::ReplaceLine1, "DL1ABC", "CQ DX", "^btDL1ABC\\n\xe4\xf6\xfc\xdf 73;^bt;",
         "DL1ABC\n\xe4\xf6\xfc\xdf 73"},
        // A line longer than the field and bytes of every kind beyond ASCII:
        // the line not edited goes back whole, as it came.
        {"TEMP 73\xb0 MAX 80\xb0" "C\n\x81\xff", Edit::ReplaceLine2, "OK", QString::fromLatin1("TEMP 73\xb0 MAX 80\xb0"),
         "^btTEMP 73\xb0 MAX 80\xb0" "C\\nOK;^bt;", "TEMP 73\xb0 MAX 80\xb0" "C\nOK"},
        // Typing on in the line that holds the sign: every key is taken.
        {"73 \xb0" "C\nQRV", Edit::TypeAtEndOfLine1, " DX", QString::fromUtf8("73 \xc2\xb0" "C"),
         "^bt73 \xb0" "C DX\\nQRV;^bt;", "73 \xb0" "C DX\nQRV"},
    };
    for (const auto& c : cases) {
        fresh();
        SimHarness sim;
        sim.updateState([&](ampsim::AmpState& s) { s.settings["bt"] = c.held; });
        ASSERT_TRUE(Connect(sim, GetParam()));
        prompts().Clear();
        Globals::m_Verbose = true;
        host->activity.clear();
        EditConfig& e = OpenEditor();
        Globals::m_Verbose = false;
        EXPECT_EQ(e.BannerLine1()->text(), c.line1Shown) << c.held.toStdString();
        // The status line shows the reply as the fields do: one byte a sign.
        const QString received = QStringLiteral("Received: ^BT") + QString::fromLatin1(c.held) + QLatin1Char(';');
        EXPECT_TRUE(std::any_of(host->activity.begin(), host->activity.end(),
                                [&](const QString& line) { return line.contains(received); }))
            << c.held.toStdString() << ": " << host->activity.join('|').toStdString();
        EXPECT_FALSE(e.ApplyButton()->isEnabled()) << c.held.toStdString();
        ShowPageOf(e, Setting::Banner);
        switch (c.edit) {
        case Edit::ReplaceLine2: TypeInto(e.BannerLine2(), c.typed); break;
        case Edit::ReplaceLine1: TypeInto(e.BannerLine1(), c.typed); break;
        case Edit::TypeAtEndOfLine1:
            e.BannerLine1()->setFocus();
            QTest::keyClick(e.BannerLine1(), Qt::Key_End);
            QTest::keyClicks(e.BannerLine1(), c.typed);
            break;
        }
        EXPECT_TRUE(prompts().Texts("message").isEmpty())
            << c.held.toStdString() << ": " << prompts().Texts("message").join('|').toStdString();
        sim.clearLog();
        QTest::mouseClick(e.ApplyButton(), Qt::LeftButton);
        EXPECT_EQ(sim.received(), c.sent);
        EXPECT_EQ(sim.state().settings.value("bt"), c.after);
        // Read back byte for byte: written, and nothing said.
        EXPECT_TRUE(prompts().Texts("message").isEmpty())
            << c.held.toStdString() << ": " << prompts().Texts("message").join('|').toStdString();
        EXPECT_FALSE(e.ApplyButton()->isEnabled()) << c.held.toStdString();
        CloseEditor();
    }
}

// What the fields cannot show whole is never written back cut: a banner of
// three lines, a line longer than its field, a backslash and n held in a
// line. The field that cannot carry its line is read-only and says why;
// the other line is edited and applied, and the amplifier's bytes of
// everything not edited stay as they were.
TEST_F(Pages, WhatTheBannerFieldsCannotCarryWholeIsKeptByteForByte)
{
    enum Line { None = -1, First = 0, Second = 1 };
    const struct {
        QByteArray held;
        Line keptLine;      // read-only, with its reason; None: neither
        bool bothKept;      // neither line can be edited
        const char* reason; // a piece of the reason shown
        QByteArray after;   // held after the other line is edited (when it can be)
    } cases[] = {
        {"A\nB\nC", None, true, "banner of 3 lines", "A\nB\nC"},
        {"ABCDEFGHIJKLMNOPQRS\xb0\nQRV", First, false, "holds 20 characters", "ABCDEFGHIJKLMNOPQRS\xb0\nEDITED"},
        {"CQ\\nDX\nQRV", None, true, "Line 1 holds a backslash", "CQ\\nDX\nQRV"},
        {"CQ DX\nQRV\\nQRT", Second, false, "backslash followed by", "EDITED\nQRV\\nQRT"},
    };
    for (const auto& c : cases) {
        fresh();
        SimHarness sim;
        sim.updateState([&](ampsim::AmpState& s) {
            s.settings["bt"] = c.held;
            s.settings["ip"] = "  192.0.2.10 ";
        });
        ASSERT_TRUE(Connect(sim, Channel::Tcp));
        prompts().Clear();
        EditConfig& e = OpenEditor();
        ShowPageOf(e, Setting::Banner);
        QLineEdit* const lines[] = {e.BannerLine1(), e.BannerLine2()};
        for (int i = 0; i < 2; ++i) {
            const bool kept = c.bothKept || c.keptLine == i;
            EXPECT_EQ(lines[i]->isReadOnly(), kept) << c.held.toStdString() << " line " << i + 1;
            if (kept)
                EXPECT_TRUE(lines[i]->toolTip().contains(c.reason)) << lines[i]->toolTip().toStdString();
            else
                EXPECT_TRUE(lines[i]->toolTip().isEmpty()) << lines[i]->toolTip().toStdString();
        }
        // The user types into every line: the last shown letter of a kept
        // line, and the whole of an editable one.
        for (int i = 0; i < 2; ++i) {
            QLineEdit* field = lines[i];
            if (field->isReadOnly()) {
                field->setFocus();
                QTest::keyClick(field, Qt::Key_End);
                QTest::keyClick(field, Qt::Key_Backspace);
                QTest::keyClicks(field, "p");
            } else {
                TypeInto(field, "EDITED");
            }
        }
        // The port edited too: the address's outer blanks are the amplifier's.
        ShowPageOf(e, Setting::NetPort);
        TypeInto(e.PortNumField(), "1501");
        sim.clearLog();
        QTest::mouseClick(e.ApplyButton(), Qt::LeftButton);
        EXPECT_EQ(prompts().Texts("message"), QStringList()) << c.held.toStdString();
        EXPECT_EQ(sim.state().settings.value("bt"), c.after) << c.held.toStdString();
        EXPECT_EQ(sim.state().settings.value("ip"), "  192.0.2.10 ");
        EXPECT_EQ(sim.state().settings.value("cp"), " 1501");
        EXPECT_EQ(sim.received().contains("^bt"), !c.bothKept) << sim.received().toStdString();
        EXPECT_FALSE(e.ApplyButton()->isEnabled());
        CloseEditor();
    }
}

// A banner held as one line, without a break: an edit of it goes back as
// one line; emptied, it is written as the empty banner the amplifier reads
// back empty. A line that fills its field (16 characters, as many as the
// display shows) is an ordinary line: editable, and written as typed.
TEST_F(Pages, AOneLineBannerIsEditedAndClearedAndAFullLineIsEditable)
{
    const struct {
        QByteArray held;
        QString line1;   // typed over line 1
        QByteArray sent;
        QByteArray after;
    } cases[] = {
        {"HELLO", "HELLO 73", "^btHELLO 73;^bt;", "HELLO 73"},
        {"HELLO", "", "^bt\\n;^bt;", "\n"},
        {"1234567890123456\nQRV", "ABCDEFGHIJKLMNOP", "^btABCDEFGHIJKLMNOP\\nQRV;^bt;", "ABCDEFGHIJKLMNOP\nQRV"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.held.toStdString() + " <- " + c.line1.toStdString());
        fresh();
        SimHarness sim;
        sim.updateState([&](ampsim::AmpState& s) { s.settings["bt"] = c.held; });
        ASSERT_TRUE(Connect(sim, Channel::Tcp));
        prompts().Clear();
        EditConfig& e = OpenEditor();
        ShowPageOf(e, Setting::Banner);
        EXPECT_FALSE(e.BannerLine1()->isReadOnly());
        EXPECT_EQ(e.BannerLine1()->toolTip(), "");
        TypeInto(e.BannerLine1(), c.line1);
        sim.clearLog();
        QTest::mouseClick(e.ApplyButton(), Qt::LeftButton);
        EXPECT_EQ(sim.received(), c.sent);
        EXPECT_EQ(sim.state().settings.value("bt"), c.after);
        EXPECT_EQ(prompts().Texts("message"), QStringList());
        EXPECT_FALSE(e.ApplyButton()->isEnabled());
        CloseEditor();
        // Opened again, the editor shows what the amplifier now holds.
        EditConfig& again = OpenEditor();
        EXPECT_EQ(again.BannerLine1()->text(), c.line1);
        CloseEditor();
    }
}

// A sign the banner holds that shows as nothing (a control byte, 0x80) is
// named in the refusal as an escape, never as the byte itself.
TEST_F(Pages, TheBannersRefusalNamesAHeldControlByteAsAnEscape)
{
    SimHarness sim;
    sim.updateState([](ampsim::AmpState& s) { s.settings["bt"] = "73\x80\nQRV"; });
    ASSERT_TRUE(Connect(sim, Channel::Tcp));
    prompts().Clear();
    EditConfig& e = OpenEditor();
    ShowPageOf(e, Setting::Banner);
    e.BannerLine2()->setFocus();
    QTest::keyClick(e.BannerLine2(), Qt::Key_End);
    e.BannerLine2()->insert(QString::fromUtf8("\xc3\xbc"));
    const QStringList said = prompts().Texts("message");
    ASSERT_EQ(said.size(), 1);
    EXPECT_TRUE(said[0].contains(QStringLiteral("(\"\\x80\")"))) << said[0].toStdString();
    EXPECT_FALSE(said[0].contains(QChar(0x80))) << said[0].toStdString();
    EXPECT_EQ(e.BannerLine2()->text(), "QRV");
}

// A banner the amplifier takes other than sent (a byte replaced) is not
// written, and the apply says so.
TEST_F(Pages, ABannerReadBackWithAByteReplacedIsNotCalledWritten)
{
    SimHarness sim;
    sim.updateState([](ampsim::AmpState& s) { s.settings["bt"] = "73 \xb0" "C\nQRV"; });
    ASSERT_TRUE(Connect(sim, Channel::Tcp));
    ampsim::Faults f;
    f.replyFaults["bt"].at = 2;
    f.replyFaults["bt"].value = "73 ?C\nQRV 2";
    sim.setFaults(f);
    prompts().Clear();
    EditConfig& e = OpenEditor();
    ShowPageOf(e, Setting::Banner);
    TypeInto(e.BannerLine2(), "QRV 2");
    QTest::mouseClick(e.ApplyButton(), Qt::LeftButton);
    EXPECT_EQ(Count(sim.received(), "^bt73 \xb0" "C\\nQRV 2;"), 1);
    const QStringList said = prompts().Texts("message");
    ASSERT_EQ(said.size(), 1) << said.join('|').toStdString();
    EXPECT_TRUE(said[0].contains("Not written to the VLA2200: ")) << said[0].toStdString();
    EXPECT_TRUE(e.ApplyButton()->isEnabled());
}

// An amplifier with no router holds no gateway ("^GW ;"): a user who set one
// can take it away again, and an empty mask likewise.
TEST_P(PagesOverEachLink, AnEmptyGatewayAndMaskCanBeTypedBackAndWritten)
{
    SimHarness sim;
    sim.updateState([](ampsim::AmpState& s) {
        s.settings["gw"] = " ";
        s.settings["nm"] = " ";
    });
    ASSERT_TRUE(Connect(sim, GetParam()));
    prompts().Clear();
    {
        EditConfig& e = OpenEditor();
        ShowPageOf(e, Setting::NetGateway);
        TypeInto(e.SubNetField(), "255.255.255.0");
        TypeInto(e.GatewayField(), "192.0.2.1");
        QTest::mouseClick(e.ApplyButton(), Qt::LeftButton);
        ASSERT_EQ(sim.state().settings.value("gw"), " 192.0.2.1");
        CloseEditor();
    }
    EditConfig& e = OpenEditor();
    ShowPageOf(e, Setting::NetGateway);
    // Typed back as it was read: emptied, then Tab.
    TypeInto(e.SubNetField(), "");
    TypeInto(e.GatewayField(), "");
    EXPECT_TRUE(e.InvalidMaskLabel()->isHidden());
    EXPECT_TRUE(e.InvalidGatewayLabel()->isHidden());
    sim.clearLog();
    QTest::mouseClick(e.ApplyButton(), Qt::LeftButton);
    EXPECT_TRUE(prompts().Texts("message").isEmpty()) << prompts().Texts("message").join('|').toStdString();
    EXPECT_EQ(sim.received(), "^nm ;^nm;^gw ;^gw;");
    EXPECT_EQ(sim.state().settings.value("gw"), " ");
    EXPECT_EQ(sim.state().settings.value("nm"), " ");
    EXPECT_FALSE(e.ApplyButton()->isEnabled());
}

TEST_F(Pages, NetworkValuesTypedAreWrittenInTheirPlainFormOrRefused)
{
    SimHarness sim;
    ASSERT_TRUE(Connect(sim, Channel::Tcp));
    EditConfig& e = OpenEditor();
    ShowPageOf(e, Setting::NetIP);
    const struct {
        platform::TextField* field;
        const char* typed;
        const char* written; // empty: nothing
        const char* said;    // a piece of the message; empty: none
    } cases[] = {
        {e.IPField(), "192.168.001.020", "^ip 192.168.1.20;^ip;", ""},
        {e.IPField(), " 192.168.1.20 ", "", ""}, // the value held
        {e.GatewayField(), "010.000.000.001", "^gw 10.0.0.1;^gw;", ""},
        {e.SubNetField(), "255.255.000.000", "^nm 255.255.0.0;^nm;", ""},
        {e.PortNumField(), "0080", "^cp 80;^cp;", ""},
        {e.PortNumField(), "65535", "^cp 65535;^cp;", ""},
        {e.PortNumField(), "1", "^cp 1;^cp;", ""},
        {e.PortNumField(), "65536", "", "The Port on the Network page is not valid."},
        {e.IPField(), "192.168.1.256", "", "The IP Address on the Network page is not valid."},
    };
    for (const auto& c : cases) {
        // Ctrl+A selects what the field holds: the typing replaces it.
        TypeInto(c.field, QString::fromLatin1(c.typed));
        prompts().Clear();
        sim.clearLog();
        e.ApplyButton()->click();
        EXPECT_EQ(sim.received().toStdString(), std::string(c.written)) << c.typed;
        const QStringList said = prompts().Texts("message");
        if (*c.said == 0) {
            EXPECT_EQ(said, QStringList()) << c.typed;
        } else {
            ASSERT_EQ(said.size(), 1) << c.typed;
            EXPECT_TRUE(said[0].startsWith(QLatin1String(c.said))) << said[0].toStdString();
            TypeInto(c.field, c.field == e.PortNumField() ? "1" : "192.168.1.20");
        }
    }
}

TEST_F(Pages, NetworkFieldsAreCheckedWhenLeft)
{
    SimHarness sim;
    ASSERT_TRUE(Connect(sim, Channel::Tcp));
    EditConfig& e = OpenEditor();
    EXPECT_EQ(e.IPField()->text(), "192.0.2.10");
    EXPECT_EQ(e.PortNumField()->text(), "1500");
    EXPECT_EQ(e.SubNetField()->text(), "255.255.255.0");
    EXPECT_EQ(e.GatewayField()->text(), "192.0.2.1");
    EXPECT_EQ(e.MACField()->text(), "00:1E:C0:12:34:56");
    EXPECT_TRUE(e.MACField()->isReadOnly());

    const struct {
        platform::TextField* field;
        QLabel* warning;
        const char* text;
        bool valid;
    } cases[] = {
        {e.IPField(), e.InvalidIPLabel(), "192.0.2", false},
        {e.IPField(), e.InvalidIPLabel(), "192.0.2.10", true},
        {e.IPField(), e.InvalidIPLabel(), "192.0.2.10.5", false},
        {e.IPField(), e.InvalidIPLabel(), "192.0..10", false},
        {e.IPField(), e.InvalidIPLabel(), "192.0.2.256", false},
        {e.IPField(), e.InvalidIPLabel(), "192.000.002.001", true},
        {e.SubNetField(), e.InvalidMaskLabel(), "255.0.255.0", true},
        {e.SubNetField(), e.InvalidMaskLabel(), "255.255.255", false},
        {e.GatewayField(), e.InvalidGatewayLabel(), "0.0.0.0", true},
        {e.GatewayField(), e.InvalidGatewayLabel(), "1.2.3.4x", false},
        {e.PortNumField(), e.InvalidPortLabel(), "0", false},
        {e.PortNumField(), e.InvalidPortLabel(), "1", true},
        {e.PortNumField(), e.InvalidPortLabel(), "65536", false},
        {e.PortNumField(), e.InvalidPortLabel(), "65535", true},
        {e.PortNumField(), e.InvalidPortLabel(), "", false},
    };
    for (const auto& c : cases) {
        c.field->setText(QString::fromLatin1(c.text));
        // Typing alone changes no warning.
        const bool before = c.warning->isHidden() == false;
        EXPECT_EQ(c.warning->isHidden() == false, before);
        LeaveField(c.field);
        EXPECT_EQ(c.warning->isHidden() == false, !c.valid) << c.text;
    }
}

TEST_F(Pages, NetworkKeysAndTrimming)
{
    SimHarness sim;
    ASSERT_TRUE(Connect(sim, Channel::Tcp));
    EditConfig& e = OpenEditor();
    e.show();
    e.BasePanel()->SetValue(1);
    e.TabPanel2()->SetValue(int(e.TabPanel2()->Captions().indexOf("Network")));
    for (platform::TextField* field : {e.IPField(), e.SubNetField(), e.GatewayField(), e.PortNumField()}) {
        const bool port = field == e.PortNumField();
        field->setText(QString());
        field->setFocus();
        QTest::keyClicks(field, "aA,1. 2");
        EXPECT_EQ(field->text(), port ? "1 2" : "1. 2") << field->objectName().toStdString();
    }
    // A trailing blank is not a change.
    e.IPField()->setText("192.0.2.10 ");
    e.PortNumField()->setText("1500");
    e.SubNetField()->setText(" 255.255.255.0");
    e.GatewayField()->setText("192.0.2.1");
    EXPECT_EQ(e.m_currentNetIPPending, "192.0.2.10");
    EXPECT_FALSE(e.isDirty());
    EXPECT_FALSE(e.ApplyButton()->isEnabled());
    // A value typed with blanks around it is written without them.
    e.IPField()->setText(" 10.0.0.7 ");
    sim.clearLog();
    e.ApplyButton()->click();
    EXPECT_EQ(sim.received(), "^ip 10.0.0.7;^ip;");
    // The program's own link settings are untouched.
    EXPECT_EQ(Globals::m_IP, "127.0.0.1");
    EXPECT_EQ(Globals::m_PortNum, sim.tcpPort());
}

TEST_P(PagesOverEachLink, AnInvalidNetworkValueIsNeverSent)
{
    const struct {
        platform::TextField* (EditConfig::*field)() const;
        QLabel* (EditConfig::*warning)() const;
        const char* text;
        const char* named;
    } cases[] = {
        {&EditConfig::IPField, &EditConfig::InvalidIPLabel, "192.168.1", "IP Address"},
        {&EditConfig::IPField, &EditConfig::InvalidIPLabel, "1a.2.3.4", "IP Address"},   // pasted past the filter
        {&EditConfig::PortNumField, &EditConfig::InvalidPortLabel, "0", "Port"},
        {&EditConfig::SubNetField, &EditConfig::InvalidMaskLabel, "255.255.0", "Subnet Mask"},
        {&EditConfig::GatewayField, &EditConfig::InvalidGatewayLabel, "1.2.3.999", "Default Gateway"},
    };
    for (const auto& c : cases) {
        fresh();
        SimHarness sim;
        ASSERT_TRUE(Connect(sim, GetParam()));
        EditConfig& e = OpenEditor();
        QPointer<EditConfig> guard(&e);
        e.ATUXcvrKey(1)->click();
        (e.*c.field)()->setText(QString::fromLatin1(c.text));
        prompts().Clear();
        sim.clearLog();
        e.SaveButton()->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_TRUE(guard) << c.text;
        EXPECT_TRUE(sim.received().isEmpty()) << c.text << ": " << sim.received().toStdString();
        EXPECT_TRUE((e.*c.warning)()->isHidden() == false) << c.text;
        const QStringList messages = prompts().Texts("message");
        ASSERT_EQ(messages.size(), 1) << c.text;
        EXPECT_TRUE(messages[0].contains(QLatin1String(c.named))) << messages[0].toStdString();
        EXPECT_TRUE(e.ApplyButton()->isEnabled());
        e.ApplyButton()->click();
        EXPECT_TRUE(sim.received().isEmpty()) << c.text;
        CloseEditor();
    }
}

TEST_F(Pages, DhcpAndTheHiddenWakeOnLan)
{
    for (const int firmware : {152, 153, 154}) {
        fresh();
        SimHarness sim;
        sim.updateState([](ampsim::AmpState& s) {
            s.settings["dh"] = "1";
            s.settings["wl"] = "1";
        });
        ASSERT_TRUE(Connect(sim, Channel::Tcp, firmware));
        EditConfig& e = OpenEditor();
        EXPECT_EQ(Count(sim.received(), "^wl;"), firmware >= 153 ? 1 : 0) << firmware;
        EXPECT_EQ(sim.received().contains("^dh;^wl;"), firmware >= 153) << firmware;
        EXPECT_EQ(e.m_currentWOL, firmware >= 153 ? 1 : 0) << firmware;
        EXPECT_TRUE(e.WOL()->isHidden()) << firmware;
        EXPECT_TRUE(e.DHCP()->Value());
        EXPECT_EQ(e.m_currentDHCP, 1);
        EXPECT_FALSE(e.ApplyButton()->isEnabled());
        e.DHCP()->click();
        EXPECT_TRUE(e.ApplyButton()->isEnabled());
        sim.clearLog();
        e.SaveButton()->click();
        EXPECT_EQ(sim.received(), "^dh0;^dh;") << firmware;
        CloseEditor();
    }
}

TEST_F(Pages, AnUnansweredNetworkQueryLeavesThePortAsLaidOut)
{
    SimHarness sim;
    ASSERT_TRUE(Connect(sim, Channel::Tcp));
    ampsim::Faults f;
    f.replyFaults["ip"].silent = true;
    sim.setFaults(f);
    EditConfig& e = OpenEditor();
    EXPECT_EQ(Count(sim.received(), "^ip;"), 4);
    EXPECT_EQ(Count(sim.received(), "^cp;"), 0);
    EXPECT_EQ(e.PortNumField()->text(), "1500");
    EXPECT_TRUE(e.m_currentNetPort.isEmpty());
    EXPECT_TRUE(e.IPField()->text().isEmpty());
    EXPECT_FALSE(e.ApplyButton()->isEnabled());
    EXPECT_FALSE(e.PortNumField()->isEnabled());
    // What was read before it is still editable.
    EXPECT_TRUE(e.BannerLine1()->isEnabled());
}

TEST_F(Pages, ANetworkReplyWithoutItsBlankReadsTheSame)
{
    SimHarness sim;
    ASSERT_TRUE(Connect(sim, Channel::Tcp));
    ampsim::Faults f;
    for (const char* word : {"ip", "cp", "nm", "gw"})
        f.replyFaults[word].noBlank = true;
    sim.setFaults(f);
    EditConfig& e = OpenEditor();
    EXPECT_EQ(e.m_currentNetIP, "192.0.2.10");
    EXPECT_EQ(e.m_currentNetPort, "1500");
    EXPECT_EQ(e.m_currentNetMask, "255.255.255.0");
    EXPECT_EQ(e.m_currentNetGateway, "192.0.2.1");
    EXPECT_FALSE(e.ApplyButton()->isEnabled());
}

// An amplifier with no address, mask or gateway set answers with the empty
// value ("^GW ;", or "^GW;"): the editor shows the fields empty and lets the
// user give them values, which the amplifier then holds.
TEST_F(Pages, AnEmptyAddressMaskAndGatewayAreShownAndCanBeSet)
{
    SimHarness sim;
    sim.updateState([](ampsim::AmpState& s) {
        s.settings["ip"] = " ";
        s.settings["nm"] = "";
        s.settings["gw"] = " ";
    });
    ASSERT_TRUE(Connect(sim, Channel::Tcp));
    prompts().Clear();
    EditConfig& e = OpenEditor();
    EXPECT_TRUE(prompts().Texts("message").isEmpty()) << prompts().Texts("message").join('|').toStdString();
    e.show();
    e.BasePanel()->SetValue(1);
    e.TabPanel2()->SetValue(int(e.TabPanel2()->Captions().indexOf("Network")));

    const struct {
        platform::TextField* field;
        const char* word;
        const char* typed;
    } fields[] = {
        {e.IPField(), "ip", "10.0.0.7"},
        {e.SubNetField(), "nm", "255.255.0.0"},
        {e.GatewayField(), "gw", "10.0.0.1"},
    };
    for (const auto& f : fields) {
        EXPECT_TRUE(f.field->text().isEmpty()) << f.word;
        EXPECT_TRUE(f.field->isEnabled()) << f.word;
    }
    EXPECT_TRUE(e.m_currentNetGateway.isEmpty());
    EXPECT_FALSE(e.ApplyButton()->isEnabled());

    for (const auto& f : fields) {
        f.field->setFocus();
        QTest::keyClicks(f.field, f.typed);
        LeaveField(f.field);
    }
    EXPECT_TRUE(e.ApplyButton()->isEnabled());
    sim.clearLog();
    QTest::mouseClick(e.ApplyButton(), Qt::LeftButton);
    EXPECT_EQ(sim.received(), "^ip 10.0.0.7;^ip;^nm 255.255.0.0;^nm;^gw 10.0.0.1;^gw;");
    EXPECT_TRUE(prompts().Texts("message").isEmpty()) << prompts().Texts("message").join('|').toStdString();
    EXPECT_FALSE(e.ApplyButton()->isEnabled());
    const ampsim::AmpState held = sim.state();
    for (const auto& f : fields)
        EXPECT_EQ(held.settings.value(f.word).trimmed(), f.typed) << f.word;
}

INSTANTIATE_TEST_SUITE_P(Links, PagesOverEachLink, testing::Values(Channel::Pty, Channel::Tcp),
                         [](const auto& info) { return std::string(ChannelName(info.param)); });
