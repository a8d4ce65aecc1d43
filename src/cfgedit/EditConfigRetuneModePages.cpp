// "ATU HiSWR Retune" ("^hsab": eleven flags, one a band) and "ATU Mode
// Switch" ("^aa": one digit).

#include "cfgedit/EditConfig.h"
#include "cfgedit/PageForms.h"

#include <utility>

namespace cfgedit::rows {

using platform::ControlRow;

// The button's index is the digit that ATUModeSwitch_Action stores: 0 for one mode everywhere, 1
// for a mode per band and antenna.
std::vector<ControlRow> ModeSwitchGroup()
{
    return {
        {.name = "ATUModeSwitchGroup", .kind = "GroupBox", .parent = "TabPanel1", .left = 150, .top = 160,
         .width = 314, .height = 106, .locks = "L T", .tabIndex = 1, .panel = 4, .text = "ATU Mode Switch"},
        {.name = "ATUModeSwitch", .index = 0, .kind = "RadioButton", .parent = "ATUModeSwitchGroup", .left = 170,
         .top = 196, .width = 254, .height = 20, .locks = "L T", .tabIndex = 0, .panel = 4,
         .text = "The same for all bands/antennas", .events = {"Action"}},
        {.name = "ATUModeSwitch", .index = 1, .kind = "RadioButton", .parent = "ATUModeSwitchGroup", .left = 170,
         .top = 228, .width = 207, .height = 20, .locks = "L T", .tabIndex = 1, .panel = 4,
         .text = "Per-band per-antenna", .events = {"Action"}},
    };
}

// BandRetuneGroup belongs here, one chunk ahead of RetuneBands, so that it exists before the boxes
// that name it as their parent.
std::vector<ControlRow> RetuneHead()
{
    return {
        {.name = "HiSWRRetuneLabel", .kind = "Label", .parent = "TabPanel1", .left = 140, .top = 75, .width = 333,
         .height = 78, .locks = "L T", .tabIndex = 0, .panel = 3,
         .text = "Would you like the ATU to try a few nearby ATU\n"
                 "settings when SWR exceeds SWR RETUNE threshold?\n\n"
                 "This requires tune power from your transceiver.",
         .textSize = 13, .props = {{"Multiline", true}, {"Transparent", true}}},
        {.name = "BandRetuneGroup", .kind = "GroupBox", .parent = "TabPanel1", .left = 234, .top = 165, .width = 145,
         .height = 217, .locks = "L T", .tabIndex = 1, .panel = 3, .text = "Band"},
    };
}

// Column and row follow from the index, as on the antenna page: index 7 ("15") stands at left 321
// and top 194 + 30 = 224. The reversed loop changes only the creation order.
std::vector<ControlRow> RetuneBands()
{
    static const char* const captions[] = {"160", "80", "60", "40", "30", "20", "17", "15", "12", "10", "6", "All"};
    std::vector<ControlRow> rows;
    // "All" is made first, "160" last.
    for (int i = kAllBands; i >= 0; --i)
        rows.push_back({.name = "RetuneBand", .index = i, .kind = "CheckBox", .parent = "BandRetuneGroup",
                        .left = i < 6 ? 253 : 321, .top = 194 + 30 * (i % 6), .width = 51, .height = 20,
                        .locks = "L T", .tabIndex = i, .panel = 3, .text = captions[i], .events = {"Action"}});
    // This label belongs to the mode switch page (panel 4). It is added here because the window
    // creates it right after the retune boxes.
    rows.push_back({.name = "ModeSwitchLabel", .kind = "Label", .parent = "TabPanel1", .left = 122, .top = 75,
                    .width = 370, .height = 73, .locks = "L T", .tabIndex = 2, .panel = 4,
                    .text = "Would you prefer ATU MODE to stay the same as you change bands and antennas, or should "
                            "it be maintained separately for each combination of band and antenna?",
                    .textSize = 13, .props = {{"Multiline", true}, {"Transparent", true}}});
    return rows;
}

} // namespace cfgedit::rows

using cfgedit::Setting;

namespace {

const QString kRetunePrefix = QStringLiteral("^hsab");
const QString kModePrefix = QStringLiteral("^aa");
// Prefix, eleven flags, ";".
constexpr int kRetuneReplyLength = 17;

// The "All" box for `flags`, set by the program: never a click on it (Qt
// counts mixed as checked, so its handler would switch every band on).
void ShowRetuneAll(EditConfig& editor, const QString& flags)
{
    // The old value is saved and put back rather than set to false, because a caller may already
    // have m_startup on and must find it still on afterwards.
    const bool startup = std::exchange(editor.m_startup, true);
    editor.RetuneBand(cfgedit::kAllBands)->SetState(cfgedit::RetuneAllState(flags));
    editor.m_startup = startup;
}

} // namespace

bool EditConfig::QueryHiSwrRetune()
{
    const QString reply = QueryReply(kRetunePrefix + QLatin1Char(';'), kRetuneReplyLength);
    if (reply.isEmpty())
        return m_answeredUnreadably;
    // Without its eleven flags the setting stays unread: it could be
    // neither edited band by band nor written back.
    if (const auto flags = cfgedit::RetuneFlagsFromReply(reply)) {
        // Without the guard each box set below could run RetuneBand_Action, which would build
        // pending flags from the old ones while the new ones are only partly shown.
        const bool startup = std::exchange(m_startup, true);
        // Only '1' ticks a box; any other character leaves it empty.
        for (int band = 0; band < cfgedit::kBands; ++band)
            RetuneBand(band)->SetValue(flags->at(band) == QLatin1Char('1'));
        m_startup = startup;
        // Follows the restoring of m_startup, as ShowRetuneAll sets the guard again for itself.
        ShowRetuneAll(*this, *flags);
        m_currentHiSwrRetune = m_currentHiSwrRetunePending = *flags;
        MarkRead(Setting::HiSwrRetune);
    }
    return true;
}

// All eleven flags are sent, also when only one band was changed.
bool EditConfig::WriteHiSwrRetune()
{
    return WriteReply(kRetunePrefix, m_currentHiSwrRetunePending, QStringLiteral("HiSWR Retune write failed"));
}

// A click on "All" sets every band, and a click on a band changes its own flag. Both paths end in
// the same steps: redraw "All" from the new flags, store them as pending, update Apply.
void EditConfig::RetuneBand_Action(platform::CheckBox* box)
{
    if (m_startup)
        return;
    const int index = platform::IndexOf(box);
    QString flags;
    if (index == cfgedit::kAllBands) {
        // Read once before the loop, so every band gets the same state.
        const bool on = box->Value();
        m_startup = true;
        for (int band = 0; band < cfgedit::kBands; ++band)
            RetuneBand(band)->SetValue(on);
        m_startup = false;
        flags = cfgedit::RetuneAll(on);
    } else {
        // Starts from the pending flags, so earlier edits of other bands are kept.
        flags = cfgedit::RetuneWithBand(m_currentHiSwrRetunePending, index, box->Value());
    }
    // "All" is derived from the flags after each click, so it follows when a single band breaks or
    // completes a uniform setting.
    ShowRetuneAll(*this, flags);
    m_currentHiSwrRetunePending = flags;
    UpdateApply();
}

bool EditConfig::QueryAtuModeSwitch()
{
    const QString reply = QueryReply(kModePrefix + QLatin1Char(';'));
    if (reply.isEmpty())
        return m_answeredUnreadably;
    const QString value = cfgedit::DigitSettingFromReply(reply);
    // The button first: its Action stores its own index, and a value read
    // as "2" must stay "2" (not dirty).
    ATUModeSwitch(cfgedit::ChoiceForDigit(value))->SetValue(true);
    // Comes after the button is set, and gives both halves the text as read, so reading alone
    // leaves nothing to write.
    m_currentAtuModeSwitch = m_currentAtuModeSwitchPending = value;
    MarkRead(Setting::AtuModeSwitch);
    return true;
}

bool EditConfig::WriteAtuModeSwitch()
{
    return WriteReply(kModePrefix, m_currentAtuModeSwitchPending, QStringLiteral("ATU Mode Switch write failed"));
}

// Runs for changes made by the program too, as it has no m_startup test; QueryAtuModeSwitch allows
// for this by its order of steps.
void EditConfig::ATUModeSwitch_Action(platform::RadioButton* button)
{
    m_currentAtuModeSwitchPending = QString::number(platform::IndexOf(button));
    UpdateApply();
}
