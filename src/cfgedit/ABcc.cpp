/*
 * Lays out one two-digit field for each band and carries its text between the amplifier and the
 * editor's two arrays: the values as read and the values as edited. A query fills both arrays and
 * the fields; typing changes only the edited array, and the difference between the two is what
 * makes the setting worth applying. Before an apply the edited values are range-checked, then
 * written by the same command prefix that queries them.
 */
#include "cfgedit/ABcc.h"

#include "cfgedit/EditChecks.h"
#include "cfgedit/EditConfig.h"
#include "cfgedit/EditConfigSettings.h"
#include "cfgedit/PFcc.h"
#include "cfgedit/PaneForms.h"
#include "platform/ScreenReader.h"
#include "platform/DesktopFit.h"
#include "platform/Prompts.h"

#include <QRegularExpressionValidator>

using cfgedit::Setting;
using platform::ControlRow;

namespace {

// Builds the row table that the constructor hands to the window builder. Labels and fields are
// both indexed by band, so the same number picks a caption, its field and its slot in the editor's
// arrays.
std::vector<ControlRow> Rows()
{
    std::vector<ControlRow> rows = {
        {.name = "ABLabel", .kind = "Label", .left = 8, .top = 7, .width = 323, .height = 85, .locks = "L T",
         .tabIndex = 4,
         .text = "Each ATU bin (frequency segment) may have 1 to 31 ATU settings. This should be set to something "
                 "near the number of antennas you have available on each band.",
         .props = {{"Multiline", true}, {"Transparent", false}}},
        {.name = "ATUSettingPerBinGroup", .kind = "GroupBox", .left = 59, .top = 94, .width = 215, .height = 209,
         .locks = "L T", .tabIndex = 5, .text = "ATU Settings per Bin"},
    };
    // Two columns, 30 apart: 160 to 20 m on the left, 17 to 6 m on the right.
    const auto left = [](int band) { return band < 6 ? 65 : 173; };
    // Six rows to a column: band 7 gives 7 % 6 = 1, so its top is 118 + 30 = 148, in the right
    // column at 173 with its field at 215.
    const auto top = [](int band) { return 118 + 30 * (band % 6); };
    for (int band = 0; band < cfgedit::kBands; ++band)
        rows.push_back({.name = "ATUSettingsPerBinLabel", .index = band, .kind = "Label",
                        .parent = "ATUSettingPerBinGroup", .left = left(band), .top = top(band), .width = 37,
                        .height = 20, .locks = "L T", .tabIndex = band, .text = cfgedit::BandName(band) + ":",
                        .props = {{"TextAlign", 2}, {"Transparent", true}}});
    // Tab indices start at 11 because the labels in the same group already hold 0 to 10.
    for (int band = 0; band < cfgedit::kBands; ++band)
        rows.push_back({.name = "ATUSettingsPerBin", .index = band, .kind = "TextField",
                        .parent = "ATUSettingPerBinGroup", .left = left(band) + 42, .top = top(band), .width = 32,
                        .height = 22, .locks = "L T", .tabIndex = 11 + band, .text = "0",
                        .props = {{"LimitText", 2}, {"UseFocusRing", true}, {"AutomaticallyCheckSpelling", false}},
                        .events = {"Open", "TextChange"}});
    return rows;
}

} // namespace

ABcc::ABcc(QWidget* parent)
    : QWidget(parent)
    , m_builder(new platform::WindowBuilder(this, this, QSize(kWidth, kHeight)))
{
    setFixedSize(platform::ToDesktop(QSize(kWidth, kHeight)));
    if (!m_builder->Build(Rows()))
        qCritical("ABcc: %s", qPrintable(m_builder->Error()));
    // Two digits at most and nothing else, typed or pasted.
    static const QRegularExpression twoDigits(QStringLiteral("[0-9]{0,2}"));
    // The validator limits only the characters: an empty field, 0 or 45 still passes here and is
    // caught by PerBinEditsWritable before an apply.
    for (int band = 0; band < cfgedit::kBands; ++band)
        if (platform::TextField* field = ATUSettingsPerBin(band))
            field->setValidator(new QRegularExpressionValidator(twoDigits, field));
    m_builder->ApplyTabOrder();
    platform::NameByCaptionsBeside(*m_builder);
    m_builder->Relayout();
}

void ABcc::ATUSettingsPerBin_Open(platform::TextField*) {}

void ABcc::ATUSettingsPerBin_TextChange(platform::TextField* field)
{
    // Also while the editor fills the fields: each band's value as edited
    // is stored before its field, so the fill ends with every pair equal.
    const int band = platform::IndexOf(field);
    EditConfig* editor = cfgedit::EditorOf(this);
    if (!editor || band < 0 || band >= cfgedit::kBands)
        return;
    // Stored as typed, even when empty or out of range, so that UpdateApply compares what the
    // field really shows.
    editor->m_currentATUSettingsPerBinPending[static_cast<size_t>(band)] = ATUSettingsPerBin(band)->text();
    editor->UpdateApply();
}

// --- the editor's per-bin query and write ----------------------------

namespace {

// With only a semicolon after it this asks for the values; with values between, it sets them.
const QString kPerBin = QStringLiteral("^abab");

} // namespace

// False means no answer and ends the editor's opening chain; true lets it go on, even when the
// setting stays unread.
bool EditConfig::QueryATUSettingsPerBin()
{
    if (Firmware() < 154)
        return true;
    const QString reply = QueryReply(kPerBin + QLatin1Char(';'));
    if (reply.isEmpty())
        return m_answeredUnreadably;
    // Without eleven two-digit values the setting stays unread (its fields
    // disabled), and the chain goes on.
    const auto values = cfgedit::PerBinFromReply(reply);
    if (!values)
        return true;
    m_currentATUSettingsPerBin = *values;
    for (int band = 0; band < cfgedit::kBands; ++band) {
        m_currentATUSettingsPerBinPending[static_cast<size_t>(band)] = (*values)[static_cast<size_t>(band)];
        if (cc_AB)
            cc_AB->ATUSettingsPerBin(band)->setText((*values)[static_cast<size_t>(band)]);
    }
    // Marked only once both arrays are filled: an unread setting is neither range-checked nor
    // written.
    MarkRead(Setting::ATUSettingsPerBin);
    return true;
}

bool EditConfig::WriteATUSettingsPerBin()
{
    if (Firmware() < 154)
        return true;
    // The edited values go out as one command followed by the query, and WriteReply counts them
    // written only if the reply matches them.
    return WriteReply(kPerBin, cfgedit::PerBinWriteValues(m_currentATUSettingsPerBinPending),
                      QStringLiteral("ATU Settings Per Bin write failed"));
}

// Runs before the first write of an apply; false leaves the amplifier untouched.
bool cfgedit::PerBinEditsWritable(EditConfig& editor)
{
    if (!editor.IsRead(Setting::ATUSettingsPerBin))
        return true;
    for (int band = 0; band < kBands; ++band) {
        const auto i = static_cast<size_t>(band);
        // Only what the user typed: a value read stays as read.
        if (!TextDiffers(editor.m_currentATUSettingsPerBin[i], editor.m_currentATUSettingsPerBinPending[i]))
            continue;
        if (PerBinValueInRange(editor.m_currentATUSettingsPerBinPending[i]))
            continue;
        // Only the first offending band is named; another one is reported at the next attempt.
        platform::prompts().Message(PerBinRangeMessage(band), {}, &editor);
        return false;
    }
    return true;
}
