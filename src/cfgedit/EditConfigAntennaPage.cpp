// "Antenna Enable/Prefer": which antennas each band may use ("^aeab") and
// which one it prefers ("^apab"), edited one band at a time or for all
// eleven at once.

#include "cfgedit/EditConfig.h"

namespace cfgedit::rows {

using platform::ControlRow;

namespace {

// The band buttons of the antenna and thresholds pages: two columns of
// six, 30 apart; the 30 m button is made last, after "All".
std::vector<ControlRow> BandButtons(const char* name, const char* group, int panel, int leftColumn,
                                    std::initializer_list<int> indices)
{
    static const char* const captions[] = {"160", "80", "60", "40", "30", "20", "17", "15", "12", "10", "6", "All"};
    std::vector<ControlRow> rows;
    for (const int i : indices) {
        // The position follows from the index alone: i / 6 picks the column and i % 6 the row.
        // With leftColumn 128, index 7 ("15") lands at left 128 + 68 = 196 and top 152 + 30 = 182,
        // whatever its place in the creation order.
        ControlRow row{.name = name, .index = i, .kind = "RadioButton", .parent = group,
                       .left = leftColumn + (i < 6 ? 0 : 68), .top = 152 + 30 * (i % 6), .width = 50, .height = 20,
                       .locks = "L T", .tabIndex = i, .panel = panel, .text = captions[i], .events = {"Action"}};
        // "All" starts selected, so the page opens on the summary of all bands and
        // SelectedAntennaBand finds no single band on.
        if (i == kAllBands)
            row.props.push_back({"Value", true});
        rows.push_back(row);
    }
    return rows;
}

} // namespace

// Head and tail are separate so that a page can put other rows, or a chunk boundary, between them.
// AntennaPage joins them directly.
std::vector<ControlRow> BandButtonsHead(const char* name, const char* group, int panel, int leftColumn)
{
    return BandButtons(name, group, panel, leftColumn, {0, 1});
}

std::vector<ControlRow> BandButtonsTail(const char* name, const char* group, int panel, int leftColumn)
{
    // Index 4 (30 m) stands last here only in creation order; its place in the window and its tab
    // index still come from the 4.
    return BandButtons(name, group, panel, leftColumn, {2, 3, 5, 6, 7, 8, 9, 10, 11, 4});
}

std::vector<ControlRow> AntennaPage()
{
    // The group box row comes before the buttons that name it as their parent. Keep that order
    // when adding rows.
    std::vector<ControlRow> rows = {
        {.name = "BandAntennaGroup", .kind = "GroupBox", .parent = "TabPanel1", .left = 114, .top = 126, .width = 145,
         .height = 217, .locks = "L T", .tabIndex = 1, .panel = 1, .text = "Band"},
    };
    for (auto part : {BandButtonsHead("AntennaBandButton", "BandAntennaGroup", 1, 128),
                      BandButtonsTail("AntennaBandButton", "BandAntennaGroup", 1, 128)})
        rows.insert(rows.end(), part.begin(), part.end());
    // The indices carry meaning. AntEnabled 0 and 1 are ANT 1 and ANT 2, while AntPreferred is
    // shifted by one because its 0 is "Last Used". The AntPreferred index is also the digit that
    // AntPreferred_Action stores, so renumbering these rows would change what is written to the
    // amplifier.
    const std::vector<ControlRow> rest = {
        {.name = "EnabledAntennaGroup", .kind = "GroupBox", .parent = "TabPanel1", .left = 279, .top = 126,
         .width = 100, .height = 217, .locks = "L T", .tabIndex = 2, .panel = 1, .text = "Enabled"},
        {.name = "AntEnabled", .index = 0, .kind = "CheckBox", .parent = "EnabledAntennaGroup", .left = 291, .top = 210,
         .width = 76, .height = 20, .locks = "L T", .tabIndex = 12, .panel = 1, .text = "ANT 1", .events = {"Action"}},
        {.name = "AntEnabled", .index = 1, .kind = "CheckBox", .parent = "EnabledAntennaGroup", .left = 291, .top = 256,
         .width = 76, .height = 20, .locks = "L T", .tabIndex = 13, .panel = 1, .text = "ANT 2", .events = {"Action"}},
        {.name = "PreferredAntennaGroup", .kind = "GroupBox", .parent = "TabPanel1", .left = 398, .top = 126,
         .width = 102, .height = 217, .locks = "L T", .tabIndex = 3, .panel = 1, .text = "Preferred"},
        {.name = "AntPreferred", .index = 0, .kind = "RadioButton", .parent = "PreferredAntennaGroup", .left = 406,
         .top = 164, .width = 92, .height = 20, .locks = "L T", .tabIndex = 14, .panel = 1, .text = "Last Used",
         .events = {"Action"}},
        {.name = "AntPreferred", .index = 1, .kind = "RadioButton", .parent = "PreferredAntennaGroup", .left = 406,
         .top = 210, .width = 85, .height = 20, .locks = "L T", .tabIndex = 15, .panel = 1, .text = "ANT 1",
         .events = {"Action"}},
        {.name = "AntPreferred", .index = 2, .kind = "RadioButton", .parent = "PreferredAntennaGroup", .left = 406,
         .top = 256, .width = 85, .height = 20, .locks = "L T", .tabIndex = 16, .panel = 1, .text = "ANT 2",
         .events = {"Action"}},
    };
    rows.insert(rows.end(), rest.begin(), rest.end());
    return rows;
}

// Returned on its own because the window creates this label in a later chunk than the rest of the
// page.
ControlRow Antennaslabel()
{
    return {.name = "Antennaslabel", .kind = "Label", .parent = "TabPanel1", .left = 141, .top = 75, .width = 331,
            .height = 20, .locks = "L T", .tabIndex = 4, .panel = 1, .text = "Choose Band, then antennas for that band",
            .textSize = 13, .props = {{"TextAlign", 1}, {"Transparent", true}}};
}

} // namespace cfgedit::rows

using cfgedit::Setting;
using platform::CheckBox;

namespace {

// One prefix serves both directions: with ";" straight after it the command asks, with eleven
// codes after it the command sets.
const QString kEnablePrefix = QStringLiteral("^aeab");
const QString kPreferredPrefix = QStringLiteral("^apab");
// Prefix, eleven codes, ";".
constexpr int kCodesReplyLength = 17;

// Gives the null character for a band that has no code, which includes kAllBands and any band
// while nothing has been read. The null character equals no code and its digitValue is -1, so such
// a band shows nothing as chosen.
QChar CodeAt(const QString& codes, int band)
{
    return band >= 0 && band < codes.size() ? codes[band] : QChar();
}

} // namespace

// The view for "All". It takes both code strings because it redraws both groups, so a caller that
// has just read one setting passes the pending codes of the other.
void EditConfig::ShowAntennaSummary(const QString& enable, const QString& preferred)
{
    for (int antenna : {0, 1})
        AntEnabled(antenna)->SetState(cfgedit::EnableSummary(enable, antenna));
    // A result outside 0 to 2 matches no button, and all three are then set to off.
    const int shared = cfgedit::PreferredSummary(preferred);
    for (int i : {1, 2, 0})
        AntPreferred(i)->SetValue(i == shared);
}

// Looks only at the single bands. No band on therefore means "All", also when the "All" button
// itself is not on.
int EditConfig::SelectedAntennaBand() const
{
    for (int band = 0; band < cfgedit::kAllBands; ++band)
        if (AntennaBandButton(band)->Value())
            return band;
    return cfgedit::kAllBands;
}

// There are three outcomes. An empty reply returns m_answeredUnreadably; a reply without eleven
// usable codes returns true but leaves the setting unread and its values as they were; a good
// reply fills the pair and marks the setting read.
bool EditConfig::QueryAntennaEnable()
{
    const QString reply = QueryReply(kEnablePrefix + QLatin1Char(';'), kCodesReplyLength);
    if (reply.isEmpty())
        return m_answeredUnreadably;
    if (const auto codes = cfgedit::ElevenCodes(cfgedit::ReplyValue(reply, kEnablePrefix))) {
        // Both halves of the pair get the same text, so a setting just read does not count as
        // edited. Only the pending half changes with the user's clicks.
        m_currentAntEnable = m_currentAntEnablePending = *codes;
        MarkRead(Setting::AntEnable);
        ShowAntennaSummary(m_currentAntEnable, m_currentAntPreferredPending);
    }
    return true;
}

// Works like QueryAntennaEnable, but redraws only the preferred buttons and leaves the enable
// boxes alone.
bool EditConfig::QueryAntennaPreferred()
{
    const QString reply = QueryReply(kPreferredPrefix + QLatin1Char(';'), kCodesReplyLength);
    if (reply.isEmpty())
        return m_answeredUnreadably;
    if (const auto codes = cfgedit::ElevenCodes(cfgedit::ReplyValue(reply, kPreferredPrefix))) {
        m_currentAntPreferred = m_currentAntPreferredPending = *codes;
        MarkRead(Setting::AntPreferred);
        const int shared = cfgedit::PreferredSummary(m_currentAntPreferred);
        for (int i : {1, 2, 0})
            AntPreferred(i)->SetValue(i == shared);
    }
    return true;
}

// The command carries all eleven codes, so an edit of one band also sends the other ten as they
// stand in the pending string.
bool EditConfig::WriteAntennaEnable()
{
    return WriteReply(kEnablePrefix, m_currentAntEnablePending, QStringLiteral("Antenna Enable write failed"));
}

bool EditConfig::WriteAntennaPreferred()
{
    return WriteReply(kPreferredPrefix, m_currentAntPreferredPending, QStringLiteral("Antenna Preferred write failed"));
}

// Shows the chosen band's pending codes and changes none of them. m_startup is the guard: while it
// is true AntEnabled_Action and AntPreferred_Action return at once, so setting the controls here
// cannot store codes for the band just selected.
void EditConfig::AntennaBandButton_Action(platform::RadioButton* button)
{
    if (m_startup)
        return;
    const int band = platform::IndexOf(button);
    // The boxes and buttons below are set by the program, not the user.
    m_startup = true;
    // Starts from a clean state, so that a mixed box left by the "All" view does not carry over to
    // a single band.
    for (int antenna : {0, 1})
        AntEnabled(antenna)->SetState(CheckBox::State::Unchecked);
    for (int i : {0, 1, 2})
        AntPreferred(i)->SetValue(false);
    if (band == cfgedit::kAllBands) {
        // The pending codes are shown, not those last read, so edits made on one band are still
        // there after a visit to another.
        ShowAntennaSummary(m_currentAntEnablePending, m_currentAntPreferredPending);
    } else {
        // '0' stands for both antennas, '1' for ANT 1 alone and '2' for ANT 2 alone. With '2' the
        // first test fails and the second holds, so only ANT 2 is ticked. Any other character
        // leaves both boxes empty.
        const QChar enable = CodeAt(m_currentAntEnablePending, band);
        AntEnabled(0)->SetValue(enable == QLatin1Char('0') || enable == QLatin1Char('1'));
        AntEnabled(1)->SetValue(enable == QLatin1Char('0') || enable == QLatin1Char('2'));
        // The digit is the button's index: '0' is "Last Used", '2' is ANT 2. The range check keeps
        // -1 (no digit) and 3 to 9 from being used as an index, and then no button is on.
        const int preferred = CodeAt(m_currentAntPreferredPending, band).digitValue();
        if (preferred >= 0 && preferred <= 2)
            AntPreferred(preferred)->SetValue(true);
    }
    m_startup = false;
}

void EditConfig::AntEnabled_Action(platform::CheckBox* box)
{
    if (m_startup)
        return;
    const int antenna = platform::IndexOf(box);
    // The user can choose only on or off; a box that is mixed after a click is taken as on.
    if (box->GetState() == CheckBox::State::Indeterminate)
        box->SetState(CheckBox::State::Checked);
    // With "All" selected, one code is about to stand for every band, so the other box cannot stay
    // mixed. If ANT 1 is ticked while ANT 2 is mixed, ANT 2 becomes off.
    const int band = SelectedAntennaBand();
    CheckBox* other = AntEnabled(1 - antenna);
    if (band == cfgedit::kAllBands && other->GetState() == CheckBox::State::Indeterminate)
        other->SetState(CheckBox::State::Unchecked);
    const bool ant1 = AntEnabled(0)->Value();
    const bool ant2 = AntEnabled(1)->Value();
    // A band never ends with no antenna: ANT 2 stays enabled.
    if (!ant1 && !ant2)
        AntEnabled(1)->SetState(CheckBox::State::Checked);
    m_currentAntEnablePending = cfgedit::WithBand(m_currentAntEnablePending, band, cfgedit::EnableCode(ant1, ant2));
    UpdateApply();
}

// The button passed in is ignored; the choice is read from the group as it now stands.
void EditConfig::AntPreferred_Action(platform::RadioButton*)
{
    if (m_startup)
        return;
    int code = -1;
    for (int i : {0, 1, 2})
        if (AntPreferred(i)->Value()) {
            code = i;
            break;
        }
    // No button is on, as can happen while a group is being cleared; the pending codes then stay
    // as they are.
    if (code < 0)
        return;
    // The index becomes its character, so ANT 2 gives u'0' + 2 = '2'. The band passed may be
    // kAllBands.
    m_currentAntPreferredPending =
        cfgedit::WithBand(m_currentAntPreferredPending, SelectedAntennaBand(), QChar(u'0' + code));
    UpdateApply();
}
