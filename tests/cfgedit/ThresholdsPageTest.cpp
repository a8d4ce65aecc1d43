// The ATU SWR thresholds page: reading the four thresholds of every band,
// typing and stepping them for one band or all, and writing them back.

#include "EditorFixture.h"

#include "cfgedit/EditorProtocol.h"
#include "platform/WindowBuilder.h"

#include <QDir>
#include <QTest>

using namespace cfgedittest;

namespace {

// Puts a blank before each value, the first included, so that the result can follow a command word
// directly: "^stnab" + Values({"030", "031"}) gives "^stnab 030 031". The simulator's settings and
// the expected writes are both built in this form.
QByteArray Values(const QList<QByteArray>& eleven)
{
    QByteArray v;
    for (const QByteArray& x : eleven)
        v += " " + x;
    return v;
}

// One value for all bands as it travels on the link; Array is the counterpart for the editor's
// members, which hold the digits without blanks.
QByteArray Same(const QByteArray& value)
{
    return Values(QList<QByteArray>(cfgedit::kBands, value));
}

cfgedit::BandArray Array(const QString& value)
{
    cfgedit::BandArray a;
    a.fill(value);
    return a;
}

// In these tests the stored digits are tenths without a point: "025" is shown as 2.5 and "999" as
// 99.9. Typed and shown texts carry the point, stored and sent ones do not.
class ThresholdsPage : public EditorTest {
protected:
    // Every threshold "020" unless `settings` says otherwise.
    EditConfig& OpenWith(SimHarness& sim, const QMap<QByteArray, QByteArray>& settings = {})
    {
        // The simulator must hold its values before the editor opens, because opening is what
        // reads them. The defaults go in first, so an entry in `settings` replaces its own key and
        // leaves the other thresholds at 020.
        sim.updateState([&](ampsim::AmpState& s) {
            for (const char* w : {"stsab", "staab", "stbab", "stnab"})
                s.settings[w] = Same("020");
            for (auto it = settings.begin(); it != settings.end(); ++it)
                s.settings[it.key()] = it.value();
        });
        EXPECT_TRUE(Connect(sim, Channel::Tcp));
        EditConfig& e = OpenEditor();
        e.TabPanel1()->SetValue(1);
        return e;
    }

    // Types `text` into an emptied field and presses Return.
    static void Type(platform::TextField* field, const QString& text, bool andReturn = true)
    {
        field->setFocus();
        // With an empty `text` no character key is sent, so the selection and Backspace alone
        // empty the field. Leaving out Return keeps the entry unfinished, a state several tests
        // check apart from the finished one.
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, text);
        if (andReturn)
            QTest::keyClick(field, Qt::Key_Return);
    }
};

} // namespace

TEST_F(ThresholdsPage, BuiltPageMatchesItsStoredLayoutAndTabOrder)
{
    // Built directly, without a simulator or a connection: the layout and the tab order are
    // checked before any value has been read.
    EditConfig e(&mainWindow);
    const QStringList parents = {"TabPanel1", "BandThresholdGroup", "ThresholdsGroup"};
    const QString dump = platform::LayoutDump(e.Builder(), [&](const platform::ControlInfo& info) {
        return info.panel == 2 && parents.contains(info.parent);
    });
    EXPECT_EQ(dump.toStdString(), ReadFixture("thresholds").toStdString());
    const QList<QWidget*> chain = e.Builder().TabChain();
    QList<qsizetype> at;
    for (QWidget* field : {static_cast<QWidget*>(e.RetuneThreshold()), static_cast<QWidget*>(e.BypassThreshold()),
                           static_cast<QWidget*>(e.StopSearchThreshold()), static_cast<QWidget*>(e.NoMatchThreshold())})
        at << chain.indexOf(field);
    // The order check alone would accept a field missing from the chain, since indexes such as -1,
    // 4, 5, 6 are sorted too.
    EXPECT_FALSE(at.contains(-1));
    EXPECT_TRUE(std::is_sorted(at.begin(), at.end())) << at[0] << " " << at[1] << " " << at[2] << " " << at[3];
    // Without focus the arrows cannot become tab stops between the fields.
    for (QWidget* arrows : {static_cast<QWidget*>(e.RetuneUD()), static_cast<QWidget*>(e.NoMatchUD())})
        EXPECT_EQ(arrows->focusPolicy(), Qt::NoFocus);
}

TEST_F(ThresholdsPage, ReadValuesAreShownWithOneDecimalAndWrittenPictureForReview)
{
    SimHarness sim;
    // Bypass is the same in every band, while No Match has 031 in the second band only. One
    // differing band is enough to leave the field empty under "All", as no single value would be
    // true of all bands.
    EditConfig& e = OpenWith(sim, {{"stbab", Same("025")},
                                   {"stnab", Values({"030", "031", "030", "030", "030", "030", "030", "030", "030",
                                                     "030", "030"})}});
    EXPECT_EQ(e.BypassThreshold()->text(), "2.5");
    EXPECT_EQ(e.RetuneThreshold()->text(), "2.0");
    EXPECT_EQ(e.NoMatchThreshold()->text(), "");
    EXPECT_EQ(e.m_BypassThreshold, Array("025"));
    // The read value and the pending one start equal. Apply depends on a difference between them,
    // so it must be disabled here.
    EXPECT_EQ(e.m_BypassThresholdPending, Array("025"));
    EXPECT_FALSE(e.ApplyButton()->isEnabled());
    e.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&e));
    QDir().mkpath(testsupport::OutputFolder());
    EXPECT_TRUE(e.grab().save(QDir(testsupport::OutputFolder()).filePath("editconfig-thresholds.png")));
}

// Each row is typed into two fields in two stages, before and after Return, and judged by the
// shown text, the message and the pending bands. A refused row expects 2.0 and 020 because that is
// what the field held before it.
TEST_F(ThresholdsPage, ATypedValueIsWrittenAsTypedOrRefusedWithItsReason)
{
    SimHarness sim;
    EditConfig& e = OpenWith(sim);
    const QLocale desktop;
    const struct {
        const char* typed;
        const char* shown;  // after Return
        const char* stored; // in all eleven bands ("All" is chosen)
        const char* said;   // a piece of the message; empty: none
        QLocale::Language language = QLocale::English;
    } cases[] = {
        {"2", "2.0", "020", ""},
        {"2.5", "2.5", "025", ""},
        {"12.5", "12.5", "125", ""},
        {" 4.5 ", "4.5", "045", ""},
        {"3.00", "3.0", "030", ""},
        {"1.0", "1.0", "010", ""},
        {"99.9", "99.9", "999", ""},
        {"1,5", "1.5", "015", "", QLocale::German},
        {"1.5", "1.5", "015", "", QLocale::German},
        // Leading zeros write no other number, however many.
        {"0000001.5", "1.5", "015", ""},
        {"000000000099.9", "99.9", "999", ""},
        // Refused: the field shows again what it showed, nothing is stored.
        {"150", "2.0", "020", "150 is out of range. Type a value from 1.0 to 99.9."},
        {"100", "2.0", "020", "out of range"},
        {"0.5", "2.0", "020", "0.5 is out of range"},
        {"0", "2.0", "020", "out of range"},
        {"-3", "2.0", "020", "out of range"},
        {"0001000", "2.0", "020", "0001000 is out of range"},
        {"1234567.5", "2.0", "020", "out of range"},
        {"99.95", "2.0", "020", "steps of 0.1"},
        {"3.04", "2.0", "020", "steps of 0.1"},
        {"1,5", "2.0", "020", "decimal comma: type the value with a decimal point, as 1.5."},
        {"abc", "2.0", "020", "\"abc\" is not a number"},
        {"1.2.3", "2.0", "020", "not a number"},
    };
    for (const auto& c : cases) {
        // The default locale decides how a comma is read: "1,5" is 1.5 under German but is refused
        // under English. The point is accepted under both, so the German rows cover both
        // spellings.
        QLocale::setDefault(QLocale(c.language));
        for (platform::TextField* field : {e.BypassThreshold(), e.NoMatchThreshold()}) {
            // Sets a known starting value, so that a refused entry has 2.0 to return to and no row
            // depends on the one before it. Clearing the prompts afterwards leaves only messages
            // caused by the row itself.
            Type(field, "2.0");
            prompts().Clear();
            Type(field, QString::fromLatin1(c.typed), false);
            // Typing keeps what was typed.
            EXPECT_EQ(field->text(), QString::fromLatin1(c.typed)) << c.typed;
            QTest::keyClick(field, Qt::Key_Return);
            EXPECT_EQ(field->text(), QString::fromLatin1(c.shown)) << c.typed;
            const QStringList said = prompts().Texts("message");
            if (*c.said == 0) {
                EXPECT_EQ(said, QStringList()) << c.typed;
            } else {
                ASSERT_EQ(said.size(), 1) << c.typed;
                EXPECT_TRUE(said[0].contains(QString::fromLatin1(c.said))) << said[0].toStdString();
                // The message must open with the name of the field it refuses; both fields get the
                // same text, so only this tells them apart.
                EXPECT_TRUE(said[0].startsWith(field == e.BypassThreshold() ? "Bypass Threshold: " : "No Match"))
                    << said[0].toStdString();
            }
        }
        EXPECT_EQ(e.m_BypassThresholdPending, Array(QString::fromLatin1(c.stored))) << c.typed;
        EXPECT_EQ(e.m_NoMatchThresholdPending, Array(QString::fromLatin1(c.stored))) << c.typed;
    }
    QLocale::setDefault(desktop);
    // A value out of range stores nothing while it is typed either.
    Type(e.RetuneThreshold(), "15", false);
    // The stored "150" is 15.0. One more 0 makes the typed text 150, which is out of range, and
    // the pending value falls back to 020 instead of keeping the 15.0 typed on the way.
    EXPECT_EQ(e.m_RetuneThresholdPending, Array("150"));
    QTest::keyClicks(e.RetuneThreshold(), "0");
    EXPECT_EQ(e.m_RetuneThresholdPending, Array("020"));
    // While typing, 2.5 and 12.5 are stored as typed.
    Type(e.RetuneThreshold(), "12.5", false);
    EXPECT_EQ(e.m_RetuneThresholdPending, Array("125"));
    Type(e.RetuneThreshold(), "2.5", false);
    EXPECT_EQ(e.m_RetuneThresholdPending, Array("025"));
    // An emptied field stores nothing, also when left.
    Type(e.StopSearchThreshold(), "");
    EXPECT_EQ(e.StopSearchThreshold()->text(), "");
    EXPECT_EQ(e.m_StopThresholdPending, Array("020"));
    // Enabled because of Retune, which still has 025 pending against the 020 read; the emptied
    // Stop Search field adds no change.
    EXPECT_TRUE(e.ApplyButton()->isEnabled());
    // Apply clicked while a field still holds a refused value: it says so
    // and writes nothing.
    Type(e.BypassThreshold(), "3.0");
    // Bypass now has a valid change pending, which keeps Apply enabled although the unfinished 150
    // in Retune stores nothing. The refusal of Retune must hold back the Bypass write as well,
    // hence the empty log expected below.
    Type(e.RetuneThreshold(), "150", false);
    ASSERT_TRUE(e.ApplyButton()->isEnabled());
    prompts().Clear();
    sim.clearLog();
    e.ApplyButton()->click();
    ASSERT_EQ(prompts().Texts("message").size(), 1);
    EXPECT_TRUE(prompts().Texts("message")[0].startsWith("Retune Threshold: 150 is out of range."));
    EXPECT_EQ(sim.received(), QByteArray());
    EXPECT_EQ(e.RetuneThreshold()->text(), "2.0");
}

TEST_F(ThresholdsPage, ArrowsStepByATenthWithinTheirRange)
{
    SimHarness sim;
    EditConfig& e = OpenWith(sim);
    // Covers both ends of the range, where a step changes nothing, and the empty field, where up
    // starts at the minimum 1.0 and down leaves it empty.
    const struct {
        const char* before;
        bool up;
        const char* after;
        const char* stored; // empty: nothing stored
    } cases[] = {
        {"99.9", true, "99.9", ""}, {"1.0", false, "1.0", ""},   {"1.0", true, "1.1", "011"},
        {"", true, "1.0", "010"},   {"", false, "", ""},          {"99.8", true, "99.9", "999"},
        {"1.1", false, "1.0", "010"}, {"2.5", false, "2.4", "024"},
    };
    for (const auto& c : cases) {
        Type(e.RetuneThreshold(), QString::fromLatin1(c.before));
        // A marker that no row can produce. Return has just stored the starting value, so without
        // the marker a step that stores nothing would look like one that stores the same value
        // again.
        e.m_RetuneThresholdPending = Array("777");
        if (c.up)
            emit e.RetuneUD()->Up();
        else
            emit e.RetuneUD()->Down();
        EXPECT_EQ(e.RetuneThreshold()->text(), QString::fromLatin1(c.after)) << c.before << c.up;
        EXPECT_EQ(e.m_RetuneThresholdPending, Array(*c.stored ? QString::fromLatin1(c.stored) : "777"))
            << c.before << c.up;
    }
}

// Follows the chosen band through showing and storing: a band button changes what the fields show,
// and only typing changes the pending values.
TEST_F(ThresholdsPage, OneBandOrAllAndBrowsingStoresNothing)
{
    SimHarness sim;
    const QByteArray differing = Values({"020", "021", "022", "023", "024", "025", "026", "027", "028", "029", "030"});
    // The values read need not be ones the editor would write: 005 lies below the typed minimum of
    // 1.0 and "15" has two digits. Both are shown as they are, as 0.5 and 1.5.
    EditConfig& e = OpenWith(sim, {{"staab", differing}, {"stsab", Same("005")}, {"stbab", Same("15")}});
    EXPECT_EQ(e.RetuneThreshold()->text(), "");
    EXPECT_EQ(e.StopSearchThreshold()->text(), "0.5");
    EXPECT_EQ(e.BypassThreshold()->text(), "1.5");
    // Browsing every band and back to "All" changes nothing.
    for (int band = 0; band <= cfgedit::kAllBands; ++band) {
        e.ThresholdsBandButton(band)->click();
        EXPECT_FALSE(e.ApplyButton()->isEnabled()) << band;
    }
    e.ThresholdsBandButton(3)->click();
    // Bands count from 0, so button 3 shows the fourth value of `differing`, 023.
    EXPECT_EQ(e.RetuneThreshold()->text(), "2.3");
    EXPECT_EQ(e.m_currentThresholdBand, 3);
    EXPECT_FALSE(e.ApplyButton()->isEnabled());

    // With "80" chosen, No Match goes to band 1 only.
    e.ThresholdsBandButton(1)->click();
    Type(e.NoMatchThreshold(), "3");
    EXPECT_EQ(e.NoMatchThreshold()->text(), "3.0");
    cfgedit::BandArray expected = Array("020");
    expected[1] = "030";
    EXPECT_EQ(e.m_NoMatchThresholdPending, expected);
    EXPECT_TRUE(e.ApplyButton()->isEnabled());
    e.ThresholdsBandButton(11)->click();
    // Band 1 now holds 030 and the others 020, so "All" has no common value to show.
    EXPECT_EQ(e.NoMatchThreshold()->text(), "");
    // Under "All" a value goes to every band.
    Type(e.NoMatchThreshold(), "2.0");
    EXPECT_EQ(e.m_NoMatchThresholdPending, Array("020"));
    // Apply compares values and does not remember that something was edited: with every band back
    // at the 020 read, there is nothing left to write.
    EXPECT_FALSE(e.ApplyButton()->isEnabled());
}

TEST_F(ThresholdsPage, OkWritesOnlyTheChangedKindsInTheirOrder)
{
    {
        SimHarness sim;
        EditConfig& e = OpenWith(sim);
        Type(e.NoMatchThreshold(), "3.0");
        sim.clearLog();
        e.SaveButton()->click();
        // A write is followed by a query of the same word, so that the amplifier's answer can
        // confirm it. Thresholds that were not changed do not appear at all.
        EXPECT_EQ(sim.received(), "^stnab" + Same("030") + ";^stnab;");
        EXPECT_EQ(sim.state().settings.value("stnab"), Same("030"));
        CloseEditor();
    }
    fresh();
    {
        SimHarness sim;
        EditConfig& e = OpenWith(sim);
        // With the first band chosen only the first of the eleven values changes, yet a write
        // carries all of them, the other ten as they were read.
        e.ThresholdsBandButton(0)->click();
        // Typed in exactly the reverse of the order expected in the writes, which shows that the
        // order of editing has no influence on it.
        for (platform::TextField* field :
             {e.StopSearchThreshold(), e.RetuneThreshold(), e.NoMatchThreshold(), e.BypassThreshold()})
            Type(field, "4.5");
        sim.clearLog();
        e.SaveButton()->click();
        const QList<QByteArray> writes = Commands(sim.received(), "^st");
        const QByteArray values = Values({"045", "020", "020", "020", "020", "020", "020", "020", "020", "020", "020"});
        EXPECT_EQ(writes, (QList<QByteArray>{"^stbab" + values + ";", "^stbab;", "^stnab" + values + ";", "^stnab;",
                                             "^staab" + values + ";", "^staab;", "^stsab" + values + ";",
                                             "^stsab;"}));
    }
}

TEST_F(ThresholdsPage, AFieldTypedAndEmptiedIsRefusedByNameAndNothingIsWritten)
{
    SimHarness sim;
    EditConfig& e = OpenWith(sim);
    Type(e.BypassThreshold(), "2.5", false);
    Type(e.BypassThreshold(), "", false);
    // Unlike a value out of range, emptying the field leaves the last valid value pending. OK
    // would therefore write a 2.5 that the page no longer shows, and the refusal prevents this.
    ASSERT_EQ(e.m_BypassThresholdPending, Array("025"));
    sim.clearLog();
    e.SaveButton()->click();
    EXPECT_EQ(prompts().Texts("message"),
              QStringList{"The Bypass Threshold on the ATU SWR Thresholds page is empty. Type a value from 1.0 to "
                          "99.9. Nothing was written."});
    EXPECT_TRUE(sim.received().isEmpty()) << sim.received().toStdString();
    // After the refusal the editor is still open, so the value can be typed again; the successful
    // OK further down closes it.
    EXPECT_EQ(EditConfig::Current(), &e);
    // A value typed again is written.
    Type(e.BypassThreshold(), "2.5");
    e.SaveButton()->click();
    EXPECT_EQ(sim.received(), "^stbab" + Same("025") + ";^stbab;");
    EXPECT_EQ(EditConfig::Current(), nullptr);
}

TEST_F(ThresholdsPage, SilentWriteShowsItsMessageAndCommitsNothing)
{
    SimHarness sim;
    EditConfig& e = OpenWith(sim);
    Type(e.BypassThreshold(), "2.5");
    Type(e.NoMatchThreshold(), "3.5");
    ampsim::Faults f;
    // Set only after the editor has opened, since opening queries the same word and would
    // otherwise leave the threshold unread.
    f.replyFaults["stbab"].silent = true;
    sim.setFaults(f);
    sim.clearLog();
    e.ApplyButton()->click();
    EXPECT_EQ(prompts().Texts("message"), QStringList{"Thresholds write failed"});
    // Counts the queries alone, because a write has a blank and values between the word and the
    // semicolon. The query is sent four times before the exchange gives up, and No Match, next in
    // order, is then not tried.
    EXPECT_EQ(Count(sim.received(), "^stbab;"), 4);
    EXPECT_FALSE(sim.received().contains("^stnab"));
    // The read value changes only once a write is confirmed. It stays at 020 against the pending
    // 025, so Apply remains enabled for another try.
    EXPECT_EQ(e.m_BypassThreshold, Array("020"));
    EXPECT_TRUE(e.ApplyButton()->isEnabled());
}

TEST_F(ThresholdsPage, RepliesThatAreNoReadingLeaveTheirThresholdUnread)
{
    // A malformed value under the right word leaves one threshold unread and the reading
    // continues. A reply under another word counts as no answer and ends the chain, so Retune,
    // queried after No Match, is not asked for.
    const struct {
        const char* name;
        QByteArray value;
        bool otherLetter;
        bool chainGoesOn;
    } cases[] = {
        {"fewer than eleven values", Values({"020", "020", "020"}), false, true},
        {"values that are not digits", Same("2.0"), false, true},
        {"a reply for another letter", Same("020"), true, false},
    };
    for (const auto& c : cases) {
        fresh();
        SimHarness sim;
        ampsim::Faults f;
        if (c.otherLetter)
            f.replyFaults["stnab"].replyWord = "staab";
        // Here the fault must be in place before the editor opens, as the opening queries are what
        // is tested.
        sim.setFaults(f);
        EditConfig& e = OpenWith(sim, {{"stnab", c.value}});
        EXPECT_FALSE(e.IsRead(cfgedit::Setting::NoMatchThreshold)) << c.name;
        EXPECT_FALSE(e.NoMatchThreshold()->isEnabled()) << c.name;
        EXPECT_FALSE(e.NoMatchUD()->isEnabled()) << c.name;
        EXPECT_EQ(e.NoMatchThreshold()->text(), "0") << c.name;
        // Only the threshold asked for is filled.
        EXPECT_EQ(e.m_RetuneThreshold, c.chainGoesOn ? Array("020") : cfgedit::BandArray{}) << c.name;
        EXPECT_EQ(sim.received().contains("^staab;"), c.chainGoesOn) << c.name;
        // No reading, or no answer: asked again at each of the exchange's attempts.
        EXPECT_EQ(Count(sim.received(), "^stnab;"), 4) << c.name;
        // Bypass is queried before No Match, so it has been read in every row.
        EXPECT_TRUE(e.BypassThreshold()->isEnabled()) << c.name;
        // A band shown does not fill the unread field, and nothing is written.
        e.ThresholdsBandButton(2)->click();
        EXPECT_EQ(e.NoMatchThreshold()->text(), "0") << c.name;
        sim.clearLog();
        e.SaveButton()->click();
        // An unread threshold must not be written on OK; its 0 is only what the disabled field
        // shows, not a value from the amplifier.
        EXPECT_TRUE(sim.received().isEmpty()) << c.name;
        CloseEditor();
    }
}
