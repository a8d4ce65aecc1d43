// The editor's exchange: each query or write waits for its own reply, read
// whole by the link's one matching rule, and sends at most four times;
// against the simulator's reply faults.

#include "EditorFixture.h"

#include "cfgedit/EditorProtocol.h"
#include "link/Globals.h"
#include "link/LinkHost.h"
#include "link/LinkWatch.h"
#include "support/Recorded.h"

#include <QScopeGuard>
#include <QTimer>

using namespace cfgedittest;

namespace {

class ExchangeRule : public OverEachLink {};
class ExchangeMark : public EditorTest {};

struct QueryCase {
    const char* name;
    ampsim::ReplyFault fault;
    bool read;          // the enable codes were taken
    int sends;          // "^aeab;" in the log (0: one or two, as the timing falls)
    bool chainGoesOn;   // "^apab;" was asked next
};

ampsim::ReplyFault Fault(const std::function<void(ampsim::ReplyFault&)>& set)
{
    ampsim::ReplyFault f;
    set(f);
    return f;
}

} // namespace

TEST(ExchangeText, AReplysValueStandsBetweenItsPrefixAndItsSemicolon)
{
    EXPECT_EQ(cfgedit::ReplyValue("^AEAB01222222222;", "^aeab"), "01222222222");
    EXPECT_EQ(cfgedit::ReplyValue("^PF1;", "^pf1"), "");
}

// What a write sent and what its query answered, compared by meaning.
TEST(ExchangeText, AWrittenValueIsConfirmedByWhatItsQueryAnswersNotHowItIsSpelled)
{
    const QString eleven = QStringLiteral(" 020 030 040 050 060 070 080 090 100 110 120");
    const QString perBin = QStringLiteral("05 05 05 05 05 05 05 05 05 05 31 ");
    const struct {
        const char* word;
        QString sent;
        QString answered;
        bool same;
    } cases[] = {
        {"apab", "11111111111", "11111111111", true},
        {"apab", "11111111111", "00000000000", false}, // not taken: the old value
        {"aeab", "01222222222", "01222222221", false},
        {"AEAB", "01222222222", "01222222222", true},
        {"hsab", "10000000001", "10000000001", true},
        {"aa", "1", "01", true},
        {"aa", "1", "0", false},
        {"xk", "0", "", false},
        {"dh", "1", "1", true},
        {"stbab", eleven, " 20 30 40 50 60 70 80 90 100 110 120", true},
        {"stbab", eleven, " 020 030 040 050 060 070 080 090 100 110 121", false},
        {"stbab", eleven, " 020 030 040 050 060 070 080 090 100 110", false},
        {"stbab", eleven, " 020 0#0 040 050 060 070 080 090 100 110 120", false},
        {"abab", perBin, " 05 05 05 05 05 05 05 05 05 05 31", true},
        {"abab", perBin, " 5 5 5 5 5 5 5 5 5 5 31", true},
        {"abab", perBin, " 05 05 05 05 05 05 05 05 05 05 30", false},
        {"ip", " 192.168.1.5", " 192.168.001.005", true},
        {"ip", " 192.168.1.5", "192.168.1.5 ", true},
        {"ip", " 192.168.1.5", " 192.168.1.6", false},
        {"gw", " ", "", true},
        {"nm", " 255.255.255.0", "", false},
        {"cp", " 1500", " 01500", true},
        {"cp", " 1500", " 1501", false},
        {"bt", "VLA2200\\nREADY ", "VLA2200\nREADY ", true},
        {"bt", "VLA2200\\nREADY", "VLA2200\\nREADY", true},
        {"bt", "Vla2200\\nReady", "VLA2200\nREADY", false}, // letter case is the banner's own
        {"bt", "VLA2200\\nREADY ", "VLA2200\nREADY", false},
        // The amplifier breaks the lines at the first backslash and n: a
        // typed one in line 1 leaves three lines, never the banner sent.
        {"bt", "1\\north\\n2 QRV", "1\north\n2 QRV", false},
        {"bt", "1\\north\\n2 QRV", "1\north\\n2 QRV", true},
        {"bt", "73 ^_^\\n2 QRV", "73 ^_^\n2 QRV", true},
        {"bt", "ONE LINE\\n", "ONE LINE", true},
        {"pf1", "^on1,^fq", "^ON1,^FQ", true},
        {"pf2", "^on1,^fq", "^on1", false},
        {"zz", "abc", "ABC", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cfgedit::SameSettingValue(c.word, c.sent, c.answered), c.same)
            << c.word << " sent \"" << c.sent.toStdString() << "\" answered \"" << c.answered.toStdString() << '"';
}

TEST_P(ExchangeRule, QueryRepliesFromEachFaultOfTheSimulator)
{
    const QueryCase cases[] = {
        {"at the first look", {}, true, 1, true},
        {"only on the fourth send", Fault([](auto& f) { f.answerFrom = 4; }), true, 4, true},
        {"split in two", Fault([](auto& f) { f.split = true; }), true, 1, true},
        {"two at once", Fault([](auto& f) { f.twice = true; }), true, 1, true},
        {"late, after the next flush", Fault([](auto& f) { f.late = true; }), true, 2, true},
        // Normally one attempt has given up by then; on a loaded machine the
        // looks may take longer.
        {"past the half second", Fault([](auto& f) { f.delayMs = 700; }), true, 0, true},
        {"short", Fault([](auto& f) { f.shortBy = 1; }), false, 4, true},
        // A code turned into noise on the line: answered, and no value shown.
        {"a code garbled", Fault([](auto& f) { f.garbleAt = 3; }), false, 4, true},
        {"the last code garbled", Fault([](auto& f) { f.garbleAt = 11; }), false, 4, true},
        {"silent", Fault([](auto& f) { f.silent = true; }), false, 4, false},
        {"of another setting", Fault([](auto& f) { f.replyWord = "apab"; }), false, 4, false},
        {"unterminated", Fault([](auto& f) { f.unterminated = true; }), false, 4, false},
    };
    for (const QueryCase& c : cases) {
        fresh();
        SimHarness sim;
        sim.updateState([](ampsim::AmpState& s) {
            s.settings["aeab"] = "01222222222";
            s.settings["apab"] = "12012012012";
        });
        ASSERT_TRUE(Connect(sim, GetParam()));
        ampsim::Faults f;
        f.replyFaults["aeab"] = c.fault;
        sim.setFaults(f);

        const qsizetype messagesBefore = prompts().Texts("message").size();
        EditConfig& e = OpenEditor();
        const QByteArray log = sim.received();
        EXPECT_EQ(e.IsRead(cfgedit::Setting::AntEnable), c.read) << c.name;
        EXPECT_EQ(e.m_currentAntEnable, c.read ? "01222222222" : "") << c.name;
        EXPECT_EQ(e.m_currentAntEnablePending, e.m_currentAntEnable) << c.name;
        if (c.sends > 0)
            EXPECT_EQ(Count(log, "^aeab;"), c.sends) << c.name << ": " << log.toStdString();
        else
            EXPECT_TRUE(Count(log, "^aeab;") == 1 || Count(log, "^aeab;") == 2) << c.name << ": " << log.toStdString();
        EXPECT_EQ(log.contains("^apab;"), c.chainGoesOn) << c.name;
        // A stale or doubled reply never shifts the next setting's value.
        EXPECT_EQ(e.m_currentAntPreferred, c.chainGoesOn ? "12012012012" : "") << c.name;
        if (!c.chainGoesOn) {
            // The device state is read again after a query with no answer.
            EXPECT_TRUE(log.contains("^I;")) << c.name << ": " << log.toStdString();
        }
        EXPECT_EQ(e.AntEnabled(0)->isEnabled(), c.read) << c.name;
        EXPECT_FALSE(e.ApplyButton()->isEnabled()) << c.name;
        // A setting left unread is named once, with why it is disabled.
        const QStringList messages = prompts().Texts("message").mid(messagesBefore);
        if (c.read) {
            EXPECT_TRUE(messages.isEmpty()) << c.name;
        } else if (c.chainGoesOn) {
            EXPECT_EQ(messages, QStringList{"The VLA2200 answered with values the editor cannot show, so these "
                                            "settings are disabled: Antenna Enable."})
                << c.name;
        } else {
            ASSERT_EQ(messages.size(), 1) << c.name;
            EXPECT_TRUE(messages[0].startsWith("The VLA2200 did not answer, so these settings are disabled: "
                                               "Antenna Enable, Preferred Antenna, HiSWR Retune, "))
                << c.name << messages[0].toStdString();
            EXPECT_TRUE(messages[0].endsWith("PF2 Key, ATU Settings/Bin.")) << c.name;
        }
        CloseEditor();
    }
}

TEST_P(ExchangeRule, SilentWriteShowsItsMessageOnceSendsNothingLaterAndCommitsNothing)
{
    SimHarness sim;
    ASSERT_TRUE(Connect(sim, GetParam()));
    EditConfig& e = OpenEditor();
    e.AntEnabled(1)->click();     // both antennas on every band
    e.AntPreferred(2)->click();   // ANT 2 preferred everywhere
    ASSERT_EQ(e.m_currentAntEnablePending, "00000000000");
    ASSERT_EQ(e.m_currentAntPreferredPending, "22222222222");
    ASSERT_TRUE(e.ApplyButton()->isEnabled());
    ampsim::Faults f;
    f.replyFaults["aeab"].silent = true;
    sim.setFaults(f);
    sim.clearLog();

    e.ApplyButton()->click();

    EXPECT_EQ(prompts().Texts("message"), QStringList{"Antenna Enable write failed"});
    EXPECT_EQ(testsupport::LastOf(prompts().Records()).explanation, "Not written to the VLA2200: Antenna Enable, Preferred Antenna.");
    const QByteArray log = sim.received();
    EXPECT_EQ(Count(log, "^aeab00000000000;^aeab;"), 4) << log.toStdString();
    EXPECT_FALSE(log.contains("^apab")) << log.toStdString();
    EXPECT_EQ(e.m_currentAntEnable, "11111111111");
    EXPECT_EQ(e.m_currentAntPreferred, "00000000000");
    EXPECT_TRUE(e.ApplyButton()->isEnabled());
    EXPECT_TRUE(e.SaveButton()->isEnabled());
    EXPECT_TRUE(e.CancelButton()->isEnabled());
    EXPECT_EQ(sim.state().settings.value("apab"), "00000000000");

    // Once the amplifier answers again, Apply writes both and commits.
    sim.setFaults({});
    sim.clearLog();
    e.ApplyButton()->click();
    EXPECT_EQ(sim.received(), "^aeab00000000000;^aeab;^apab22222222222;^apab;");
    EXPECT_EQ(e.m_currentAntEnable, "00000000000");
    EXPECT_FALSE(e.ApplyButton()->isEnabled());
    EXPECT_EQ(prompts().Texts("message").size(), 1);
}

TEST_P(ExchangeRule, AWriteIsDoneOnlyWhenItsOwnReplyComes)
{
    // A write that took any reply for its own would report a setting as
    // written that the amplifier never confirmed.
    const struct {
        const char* name;
        std::function<void(ampsim::ReplyFault&)> fault;
    } cases[] = {
        {"of another setting", [](auto& f) { f.replyWord = "apab"; }},
        {"unterminated", [](auto& f) { f.unterminated = true; }},
        // Line noise in the value: the amplifier answered, and what it holds
        // cannot be known.
        {"a code garbled", [](auto& f) { f.garbleAt = 3; }},
    };
    for (const auto& c : cases) {
        fresh();
        SimHarness sim;
        ASSERT_TRUE(Connect(sim, GetParam()));
        EditConfig& e = OpenEditor();
        e.AntEnabled(1)->click();
        ampsim::Faults f;
        c.fault(f.replyFaults["aeab"]);
        sim.setFaults(f);
        const qsizetype before = prompts().Texts("message").size();
        e.ApplyButton()->click();
        EXPECT_EQ(prompts().Texts("message").mid(before), QStringList{"Antenna Enable write failed"}) << c.name;
        EXPECT_EQ(e.m_currentAntEnable, "11111111111") << c.name;
        EXPECT_TRUE(e.ApplyButton()->isEnabled()) << c.name;
        CloseEditor();
    }
}

// The amplifier answers a write's appended query with the value it holds:
// one it did not take answers the old value. Such a setting is named as not
// written, once the link is free, and stays edited for Apply; the settings
// it did take are written and committed.
TEST_P(ExchangeRule, AWriteTheAmplifierDidNotTakeIsNamedAndStaysForApply)
{
    SimHarness sim;
    ASSERT_TRUE(Connect(sim, GetParam()));
    EditConfig& e = OpenEditor();
    ASSERT_EQ(e.m_currentAntPreferred, "00000000000");
    e.AntEnabled(1)->click();   // both antennas on every band
    e.AntPreferred(1)->click(); // ANT 1 preferred everywhere
    ampsim::Faults f;
    f.setsIgnored = {"apab"};
    sim.setFaults(f);
    sim.clearLog();
    bool linkMarkedAtMessage = false;
    prompts().SetMessageAction(
        [&](const platform::ScriptedPrompts::Record&) { linkMarkedAtMessage = devlink::ExchangeScope::Active(); });
    const auto forget = qScopeGuard([] { prompts().SetMessageAction({}); });

    e.ApplyButton()->click();

    EXPECT_EQ(Count(sim.received(), "^apab11111111111;^apab;"), 1) << sim.received().toStdString();
    ASSERT_EQ(prompts().Texts("message"), QStringList{"Not written to the VLA2200: Preferred Antenna."});
    EXPECT_FALSE(linkMarkedAtMessage) << "a message shown inside an exchange holds the link";
    EXPECT_EQ(e.m_currentAntPreferred, "00000000000");
    EXPECT_EQ(e.m_currentAntPreferredPending, "11111111111");
    EXPECT_TRUE(e.AntPreferred(1)->Value());
    EXPECT_TRUE(e.ApplyButton()->isEnabled());
    // What the amplifier took is done.
    EXPECT_EQ(e.m_currentAntEnable, "00000000000");
    EXPECT_EQ(sim.state().settings.value("aeab"), "00000000000");

    // Taken the next time: written, with no message, and Apply goes off.
    sim.setFaults({});
    sim.clearLog();
    e.ApplyButton()->click();
    EXPECT_EQ(sim.received(), "^apab11111111111;^apab;");
    EXPECT_EQ(prompts().Texts("message").size(), 1);
    EXPECT_EQ(e.m_currentAntPreferred, "11111111111");
    EXPECT_FALSE(e.ApplyButton()->isEnabled());
}

// OK keeps the window open when a setting was not written: closing it
// would drop the edit the message says is kept.
TEST_P(ExchangeRule, OkKeepsTheEditorOpenWhileASettingIsNotWritten)
{
    SimHarness sim;
    ASSERT_TRUE(Connect(sim, GetParam()));
    EditConfig& e = OpenEditor();
    QPointer<EditConfig> guard(&e);
    e.AntPreferred(2)->click();
    ampsim::Faults f;
    f.setsIgnored = {"apab"};
    sim.setFaults(f);

    e.SaveButton()->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    ASSERT_FALSE(guard.isNull());
    EXPECT_EQ(prompts().Texts("message"), QStringList{"Not written to the VLA2200: Preferred Antenna."});
    EXPECT_EQ(e.m_currentAntPreferredPending, "22222222222");
    EXPECT_TRUE(e.ApplyButton()->isEnabled());
    EXPECT_TRUE(e.SaveButton()->isEnabled());
}

// While the editor waits for its answer the link is marked as in use: the
// look-out for an amplifier the main window lost, due meanwhile, asks
// nothing until the exchange is over. (On a serial link the look-out's
// first round is due at once.)
TEST_F(ExchangeMark, TheLookOutDueDuringAWriteAsksOnlyAfterIt)
{
    SimHarness sim;
    ASSERT_TRUE(Connect(sim, Channel::Pty));
    EditConfig& e = OpenEditor();
    e.AntEnabled(1)->click();
    // Unanswered: the write's exchange runs all four attempts.
    ampsim::Faults f;
    f.replyFaults["aeab"].silent = true;
    sim.setFaults(f);
    sim.clearLog();
    Globals::m_FirmwareStatus = QStringLiteral("Unknown");
    devlink::LinkWatch watch([] { return true; }, [] {});
    bool armedInApply = false;
    QTimer::singleShot(0, &watch, [&] {
        armedInApply = e.Busy();
        watch.Arm();
    });

    e.ApplyButton()->click();
    ASSERT_TRUE(armedInApply);
    ASSERT_TRUE(sim.waitForReceived("^I;", 20000)) << sim.received().toStdString();
    watch.Disarm();

    const QByteArray log = sim.received();
    const QByteArray write = "^aeab00000000000;^aeab;";
    EXPECT_EQ(Count(log, write), 4) << log.toStdString();
    EXPECT_GT(log.indexOf("^I;"), log.lastIndexOf(write)) << log.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Links, ExchangeRule, testing::Values(Channel::Pty, Channel::Tcp),
                         [](const auto& info) { return std::string(ChannelName(info.param)); });
