// The amplifier's text is its bytes: a sign the amplifier has a byte for
// (the degree sign, 0xB0) goes out as that one byte on every road that
// sends the user's text, and reads back as the same sign in every window
// that shows it; a sign it has none for (the euro sign) is refused where
// it is typed, named, and nothing of it is sent.

#include "TesterFixture.h"

#include "cfgedit/EditConfig.h"
#include "cfgedit/PFcc.h"

#include <QApplication>
#include <functional>

using namespace testertab;

namespace {


const QString kDegree = QStringLiteral("\u00b0");
const QString kEuro = QStringLiteral("\u20ac");

// What the user does on one road with `sign` in the text.
enum class Road { Tester, Macro, FunctionKey, Banner };

const char* RoadName(Road r)
{
    switch (r) {
    case Road::Tester: return "Command Tester";
    case Road::Macro: return "macro";
    case Road::FunctionKey: return "function key";
    case Road::Banner: return "banner";
    }
    return "";
}

// Opens the editor from the Configuration tab, runs `inside` in it, and
// closes it with Apply's writes done.
void InEditor(Window1& win, const std::function<void(EditConfig&)>& inside)
{
    win.TabPanel1()->SetValue(3);
    Globals::m_TabPanel = 3;
    testsupport::Prompts().QueueModalAction([&](QDialog& dialog) {
        if (auto* editor = qobject_cast<EditConfig*>(&dialog)) {
            editor->activateWindow();
            inside(*editor);
            editor->close();
        }
    });
    win.EditConfigButton()->click();
    win.TabPanel1()->SetValue(4);
    Globals::m_TabPanel = 4;
}

// Shows the editor's page `caption` (its function keys' pane is built
// when first shown).
void ShowPage(EditConfig& e, const char* caption)
{
    e.BasePanel()->SetValue(1);
    e.TabPanel2()->SetValue(static_cast<int>(e.TabPanel2()->Captions().indexOf(QLatin1String(caption))));
    QApplication::processEvents();
}

// Types `sign` on `road`. The banner's line 2 is typed on while line 1
// holds a degree sign of the amplifier's own.
void Send(Window1& win, Road road, const QString& sign)
{
    switch (road) {
    case Road::Tester:
        win.TesterField()->setFocus();
        win.TesterField()->setText(QStringLiteral("^pf1^bt73 ") + sign + QStringLiteral("C"));
        QTest::keyClick(win.TesterField(), Qt::Key_Semicolon);
        break;
    case Road::Macro:
        win.mCommandMacroCommandText = QStringList(16, QString());
        win.mCommandMacroCommandText[3] = QStringLiteral("^pf1^bt73 ") + sign + QStringLiteral("C;");
        win.CommandMacroButton(3)->click();
        break;
    case Road::FunctionKey:
        InEditor(win, [&sign](EditConfig& e) {
            ShowPage(e, "PF Keys");
            platform::TextArea* area = e.cc_PF->PF1Text();
            area->setFocus();
            area->selectAll();
            QTest::keyClicks(area, QStringLiteral("^bt73 "));
            area->insertPlainText(sign);
            QTest::keyClicks(area, QStringLiteral("C"));
            QTest::mouseClick(e.ApplyButton(), Qt::LeftButton);
        });
        break;
    case Road::Banner:
        InEditor(win, [&sign](EditConfig& e) {
            ShowPage(e, "Banner");
            e.BannerLine2()->setFocus();
            QTest::keyClick(e.BannerLine2(), Qt::Key_End);
            e.BannerLine2()->insert(sign);
            QTest::mouseClick(e.ApplyButton(), Qt::LeftButton);
        });
        break;
    }
}

// The setting a road writes, and what the amplifier then holds.
struct RoadCase {
    Road road;
    QByteArray word;
    QByteArray held;
};

class TextAsBytes : public OverEachLink {
protected:
    // The window on `sim`, the amplifier's banner `banner`, at the
    // simulator's firmware, which has the function keys.
    Window1& OpenHolding(testsupport::SimHarness& sim, const QByteArray& banner)
    {
        sim.updateState([&banner](ampsim::AmpState& s) { s.settings["bt"] = banner; });
        Window1& win = Open(sim, GetParam());
        Globals::m_dwMcuVersion = 160;
        Globals::m_strMcuVersion = QStringLiteral("01.60");
        return win;
    }
};

} // namespace

TEST_P(TextAsBytes, ADegreeSignGoesAsOneByteOnEveryRoadAndAEuroSignIsRefusedBeforeAnythingIsSent)
{
    const RoadCase cases[] = {
        {Road::Tester, "pf1", "^bt73 \xb0" "C"},
        {Road::Macro, "pf1", "^bt73 \xb0" "C"},
        {Road::FunctionKey, "pf1", "^bt73 \xb0" "C"},
        {Road::Banner, "bt", "73 \xb0" "C\nQRV\xb0"},
    };
    for (const auto& c : cases) {
        testsupport::SimHarness sim;
        ASSERT_TRUE(sim.isRunning()) << sim.error().toStdString();
        Window1& win = OpenHolding(sim, "73 \xb0" "C\nQRV");
        const QByteArray before = sim.state().settings.value(c.word);

        // The euro sign: refused and named, and nothing at all is sent for
        // it (the next command written is the first the amplifier gets).
        testsupport::Prompts().Clear();
        sim.clearLog();
        Send(win, c.road, kEuro);
        const QStringList said = testsupport::Prompts().Texts("message");
        ASSERT_EQ(said.size(), 1) << RoadName(c.road) << ": " << said.join('|').toStdString();
        EXPECT_TRUE(said[0].contains("\"" + kEuro + "\"")) << RoadName(c.road) << ": " << said[0].toStdString();
        EXPECT_FALSE(said[0].contains("ASCII only")) << said[0].toStdString();
        EXPECT_FALSE(sim.received().contains('?')) << RoadName(c.road) << ": " << sim.received().toStdString();
        if (c.road == Road::Tester || c.road == Road::Macro) {
            win.DataIO1()->Write(QStringLiteral("^rv;"));
            ASSERT_TRUE(sim.waitForReceived("^rv;"));
            EXPECT_EQ(sim.received(), "^rv;") << RoadName(c.road);
        }
        if (c.road == Road::Banner) {
            // The display's signs as they are: the held degree sign named.
            EXPECT_TRUE(said[0].contains("\"" + kDegree + "\"")) << said[0].toStdString();
            EXPECT_EQ(sim.state().settings.value("bt"), before);
        }
        // The Command Tester takes the sign out and keeps the rest of the
        // line for the user, the cursor where the sign stood.
        if (c.road == Road::Tester) {
            EXPECT_EQ(win.TesterField()->text(), QStringLiteral("^pf1^bt73 C"));
            EXPECT_EQ(win.TesterField()->cursorPosition(), 10);
        }

        // The degree sign: one byte, 0xB0, and the amplifier holds it.
        testsupport::Prompts().Clear();
        sim.clearLog();
        Send(win, c.road, kDegree);
        EXPECT_EQ(testsupport::Prompts().Texts("message"), QStringList()) << RoadName(c.road);
        ASSERT_TRUE(QTest::qWaitFor([&] { return sim.state().settings.value(c.word) == c.held; }, 5000))
            << RoadName(c.road) << ": " << sim.state().settings.value(c.word).toStdString();
        EXPECT_FALSE(sim.received().contains("\xc2\xb0")) << RoadName(c.road);

        // Read back in the Command Tester: the one byte.
        win.ClearButton()->click();
        win.TesterField()->setFocus();
        win.TesterField()->setText(QStringLiteral("^") + QString::fromLatin1(c.word));
        QTest::keyClick(win.TesterField(), Qt::Key_Semicolon);
        const QString reply = QStringLiteral("^") + QString::fromLatin1(c.word.toUpper()) +
                              Operate::EscapeForTerminal(c.held) + QStringLiteral(";");
        EXPECT_TRUE(WaitForTerminalEnding(reply)) << RoadName(c.road) << ": "
                                                  << win.TesterTermField()->toPlainText().toStdString();
        // And in the editor: the sign itself.
        InEditor(win, [&](EditConfig& e) {
            if (c.word == "bt") {
                ShowPage(e, "Banner");
                EXPECT_EQ(e.BannerLine1()->text(), "73 " + kDegree + "C");
                EXPECT_EQ(e.BannerLine2()->text(), "QRV" + kDegree);
            } else {
                ShowPage(e, "PF Keys");
                ASSERT_TRUE(e.cc_PF);
                EXPECT_EQ(e.cc_PF->PF1Text()->toPlainText(), "^bt73 " + kDegree + "C");
            }
        });
        testsupport::CloseBothPaths(*win.DataIO1());
        w.reset();
    }
}

// The operate panel's display shows the amplifier's display text one byte
// a sign: a degree sign there is that sign, never a replacement character.
TEST_P(TextAsBytes, TheOperateDisplayShowsTheDegreeSignTheAmplifierHolds)
{
    testsupport::SimHarness sim;
    ASSERT_TRUE(sim.isRunning()) << sim.error().toStdString();
    sim.updateState([](ampsim::AmpState& s) { s.display = "20m 73\xb0" "C\nFWD 5W"; });
    Window1& win = Open(sim, GetParam(), 2);
    Globals::m_TabPanel = 2;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return win.OperateDisplay()->toPlainText().contains("20m 73" + kDegree + "C"); }, 8000))
        << win.OperateDisplay()->toPlainText().toStdString();
    win.Poll().Stop();
}

// A letter and its combining accent, as pasted text and some input methods
// give "é": composed into the one sign before anything is checked or
// sent, on every road, and held as its one byte 0xE9 (the banner's line
// takes it as a sign the banner already holds).
TEST_P(TextAsBytes, ALetterAndItsAccentGoAsTheOneByteOfTheirSignOnEveryRoad)
{
    const QString accented = QStringLiteral("e\u0301");
    const RoadCase cases[] = {
        {Road::Tester, "pf1", "^bt73 \xe9" "C"},
        {Road::Macro, "pf1", "^bt73 \xe9" "C"},
        {Road::FunctionKey, "pf1", "^bt73 \xe9" "C"},
        {Road::Banner, "bt", "73 \xe9" "C\nQRV\xe9"},
    };
    for (const auto& c : cases) {
        testsupport::SimHarness sim;
        ASSERT_TRUE(sim.isRunning()) << sim.error().toStdString();
        Window1& win = OpenHolding(sim, "73 \xe9" "C\nQRV");
        testsupport::Prompts().Clear();
        Send(win, c.road, accented);
        EXPECT_EQ(testsupport::Prompts().Texts("message").join(" | ").toStdString(), "") << RoadName(c.road);
        EXPECT_TRUE(QTest::qWaitFor([&] { return sim.state().settings.value(c.word) == c.held; }, 5000))
            << RoadName(c.road) << ": " << sim.state().settings.value(c.word).toStdString();
        EXPECT_FALSE(sim.received().contains("\xcc\x81")) << RoadName(c.road);
        testsupport::CloseBothPaths(*win.DataIO1());
        w.reset();
    }
}

// What reached the amplifier cut where no command was ended: every part
// between two ";" a command of its own, begun by "^". The parts that are
// not, empty when none.
QList<QByteArray> CutCommands(const QByteArray& received)
{
    QList<QByteArray> parts = received.split(';');
    parts.removeLast(); // after the last ";": nothing, or a command not yet ended
    QList<QByteArray> cut;
    for (const QByteArray& part : parts)
        if (!part.startsWith('^'))
            cut << part;
    return cut;
}

// Signs whose composition (NFC, which the program sends) or compatibility
// form (NFKC) is ";" or "^", and the two with an accent typed after them:
// none reaches the amplifier as a command's end or start on any road.
// U+037E, the Greek question mark, is ";" once composed: a function key
// takes it as the ";" it looks like (its "," between two commands), the
// banner refuses it as ";", and the user's own commands refuse it by name.
// The others have no byte: refused by name, and the function key's area
// loses only them. Nothing of a refused text is sent.
TEST_P(TextAsBytes, ASignThatGoesAsASemicolonOrCaretNeverCutsACommandOnAnyRoad)
{
    const QString kGreekQuestionMark = QStringLiteral("\u037e");
    const QStringList signs = {kGreekQuestionMark,          QStringLiteral("\ufe14"), QStringLiteral("\ufe54"),
                               QStringLiteral("\uff1b"), QStringLiteral("\uff3e"), QStringLiteral(";\u0301"),
                               QStringLiteral("^\u0301")};
    const Road roads[] = {Road::Tester, Road::Macro, Road::FunctionKey, Road::Banner};
    const QByteArray key = "^bph01,^bph18";
    for (const Road road : roads) {
        testsupport::SimHarness sim;
        ASSERT_TRUE(sim.isRunning()) << sim.error().toStdString();
        sim.updateState([&key](ampsim::AmpState& s) { s.settings["pf1"] = key; });
        Window1& win = OpenHolding(sim, "73 \xb0" "C\nQRV");
        for (const QString& sign : signs) {
            const std::string what = std::string(RoadName(road)) + ", U+" +
                                     QString::number(sign.at(0).unicode(), 16).toUpper().toStdString() +
                                     (sign.size() > 1 ? " with an accent" : "");
            const QByteArray word = road == Road::Banner ? "bt" : "pf1";
            const QByteArray before = sim.state().settings.value(word);
            testsupport::Prompts().Clear();
            sim.clearLog();
            Send(win, road, sign);
            const bool keyTakesIt = road == Road::FunctionKey && sign == kGreekQuestionMark;
            const QStringList said = testsupport::Prompts().Texts("message");
            if (keyTakesIt) {
                EXPECT_EQ(said.join(" | ").toStdString(), "") << what;
                EXPECT_TRUE(QTest::qWaitFor([&] { return sim.state().settings.value(word) == "^bt73 ,C"; }, 5000))
                    << what << ": " << sim.state().settings.value(word).toStdString();
            } else {
                ASSERT_EQ(said.size(), 1) << what << ": " << said.join(" | ").toStdString();
                // Named as typed with its code (a font may draw it as an
                // empty box), or by the ";" the banner cannot hold.
                const QString code = QStringLiteral("U+%1").arg(sign.at(0).unicode(), 4, 16, QLatin1Char('0')).toUpper();
                const bool named = (said[0].contains("\"" + sign + "\"") && said[0].contains(code)) ||
                                   (road == Road::Banner && devlink::ComposedSigns(sign).contains(';') &&
                                    said[0].contains("\";\""));
                EXPECT_TRUE(named) << what << ": " << said[0].toStdString();
                // The Command Tester keeps the line without it, as the
                // function key's area does.
                if (road == Road::Tester) {
                    EXPECT_EQ(win.TesterField()->text(), QStringLiteral("^pf1^bt73 C")) << what;
                }
                if (road == Road::FunctionKey) {
                    // Only the sign named goes from the area: the rest is
                    // applied as typed.
                    EXPECT_TRUE(QTest::qWaitFor([&] { return sim.state().settings.value(word) == "^bt73 C"; }, 5000))
                        << what << ": " << sim.state().settings.value(word).toStdString();
                } else {
                    if (road != Road::Banner) {
                        // Nothing of it was sent: the next command is the
                        // first the amplifier gets.
                        win.DataIO1()->Write(QStringLiteral("^rv;"));
                        ASSERT_TRUE(sim.waitForReceived("^rv;")) << what;
                        EXPECT_EQ(sim.received().toStdString(), "^rv;") << what;
                    }
                    EXPECT_EQ(sim.state().settings.value(word), before) << what;
                }
            }
            const QByteArray received = sim.received();
            EXPECT_EQ(CutCommands(received), QList<QByteArray>()) << what << ": " << received.toStdString();
            EXPECT_FALSE(received.contains('?')) << what << ": " << received.toStdString();
            // The next sign on a key as the amplifier held it at the start.
            if (road == Road::FunctionKey)
                sim.updateState([&key](ampsim::AmpState& s) { s.settings["pf1"] = key; });
        }
        testsupport::CloseBothPaths(*win.DataIO1());
        w.reset();
    }
}

// Typing "Cafe", a combining accent and then the euro sign into a function
// key: the euro sign is named and taken out, the accent stays with its
// letter, and the key gets the one byte of "\u00e9".
TEST_P(TextAsBytes, AFunctionKeysRefusalTakesOutOnlyTheSignsItNames)
{
    testsupport::SimHarness sim;
    ASSERT_TRUE(sim.isRunning()) << sim.error().toStdString();
    Window1& win = OpenHolding(sim, "73 \xb0" "C\nQRV");
    testsupport::Prompts().Clear();
    InEditor(win, [](EditConfig& e) {
        ShowPage(e, "PF Keys");
        platform::TextArea* area = e.cc_PF->PF1Text();
        area->setFocus();
        area->selectAll();
        QTest::keyClicks(area, QStringLiteral("^btCafe"));
        area->insertPlainText(QStringLiteral("\u0301"));
        area->insertPlainText(QStringLiteral("\u20ac"));
        EXPECT_EQ(area->toPlainText(), QStringLiteral("^btCafe\u0301"));
        QTest::mouseClick(e.ApplyButton(), Qt::LeftButton);
    });
    const QStringList said = testsupport::Prompts().Texts("message");
    ASSERT_EQ(said.size(), 1) << said.join(" | ").toStdString();
    EXPECT_TRUE(said[0].startsWith("\"\u20ac\" (U+20AC) cannot go to the VLA2200, so it was not taken")) << said[0].toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return sim.state().settings.value("pf1") == "^btCaf\xe9"; }, 5000))
        << sim.state().settings.value("pf1").toStdString();
    testsupport::CloseBothPaths(*win.DataIO1());
}

INSTANTIATE_TEST_SUITE_P(Links, TextAsBytes, testing::Values(Channel::Pty, Channel::Tcp),
                         [](const testing::TestParamInfo<Channel>& info) { return ChannelName(info.param); });
