// "ATU SWR Thresholds": the four SWR thresholds of every band ("^st" + a
// letter + "ab"), typed or stepped by 0.1 for one band or for all.

#include "cfgedit/EditChecks.h"
#include "cfgedit/EditConfig.h"
#include "cfgedit/EditConfigSettings.h"
#include "platform/Prompts.h"

#include <QLocale>

namespace cfgedit::rows {

using platform::ControlRow;

std::vector<ControlRow> BandButtonsHead(const char* name, const char* group, int panel, int leftColumn);
std::vector<ControlRow> BandButtonsTail(const char* name, const char* group, int panel, int leftColumn);

std::vector<ControlRow> ThresholdsHead()
{
    std::vector<ControlRow> rows = {
        {.name = "BandThresholdGroup", .kind = "GroupBox", .parent = "TabPanel1", .left = 118, .top = 126,
         .width = 145, .height = 217, .locks = "L T", .tabIndex = 0, .panel = 2, .text = "Band"},
    };
    for (ControlRow& row : BandButtonsHead("ThresholdsBandButton", "BandThresholdGroup", 2, 132))
        rows.push_back(row);
    return rows;
}

std::vector<ControlRow> ThresholdsBody()
{
    std::vector<ControlRow> rows = BandButtonsTail("ThresholdsBandButton", "BandThresholdGroup", 2, 132);
    const auto label = [](const char* name, int left, int top, int width, int tab, const char* text) {
        return ControlRow{.name = name, .kind = "Label", .parent = "ThresholdsGroup", .left = left, .top = top,
                          .width = width, .height = 20, .locks = "L T", .tabIndex = tab, .panel = 2, .text = text,
                          .textSize = 13};
    };
    const auto field = [](const char* name, int top, int tab) {
        return ControlRow{.name = name, .kind = "TextField", .parent = "ThresholdsGroup", .left = 399, .top = top,
                          .width = 67, .height = 22, .locks = "L T", .tabIndex = tab, .panel = 2, .text = "0",
                          .props = {{"Alignment", 3}, {"AutoDeactivate", false}}, .events = {"TextChange"}};
    };
    const auto arrows = [](const char* name, int top, int tab) {
        return ControlRow{.name = name, .kind = "UpDownArrows", .parent = "ThresholdsGroup", .left = 466, .top = top,
                          .width = 13, .height = 23, .locks = "L T", .tabIndex = tab, .panel = 2,
                          .props = {{"AcceptFocus", false}}, .events = {"Down", "Up"}};
    };
    ControlRow bypass = field("BypassThreshold", 203, 2);
    bypass.events = {"LostFocus", "KeyDown", "TextChange"};
    ControlRow noMatch = field("NoMatchThreshold", 303, 7);
    noMatch.props = {{"Alignment", 3}};
    ControlRow noMatchLabel = label("NoMatchLabel", 317, 304, 67, 6, "No Match");
    noMatchLabel.props = {{"Transparent", true}};
    const std::vector<ControlRow> group = {
        {.name = "ThresholdsGroup", .kind = "GroupBox", .parent = "TabPanel1", .left = 297, .top = 126, .width = 198,
         .height = 217, .locks = "L T", .tabIndex = 1, .panel = 2, .text = "ATU SWR Thresholds"},
        label("RetuneLabel", 320, 153, 49, 0, "Retune"),
        bypass,
        label("BypassLabel", 317, 203, 58, 3, "Bypass"),
        field("StopSearchThreshold", 253, 4),
        label("StopSearchLabel", 317, 253, 85, 5, "Stop Search"),
        field("RetuneThreshold", 153, 1),
        noMatchLabel,
        noMatch,
        arrows("RetuneUD", 152, 8),
        arrows("BypassUD", 202, 9),
        arrows("StopSearchUD", 252, 10),
        arrows("NoMatchUD", 302, 11),
    };
    rows.insert(rows.end(), group.begin(), group.end());
    return rows;
}

ControlRow ThresholdsLabel()
{
    return {.name = "ThresholdsLabel", .kind = "Label", .parent = "TabPanel1", .left = 141, .top = 75, .width = 331,
            .height = 20, .locks = "L T", .tabIndex = 3, .panel = 2,
            .text = "Choose Band, then SWR thresholds for that band", .textSize = 13,
            .props = {{"TextAlign", 1}, {"Transparent", true}}};
}

} // namespace cfgedit::rows

using cfgedit::Setting;

namespace {

// One threshold kind: its field, arrows' field and arrays.
struct Threshold {
    platform::TextField* field;
    cfgedit::BandArray& current;
    cfgedit::BandArray& pending;
    Setting setting;
};

Threshold Of(EditConfig& e, int kind)
{
    switch (kind) {
    case 0: return {e.StopSearchThreshold(), e.m_StopThreshold, e.m_StopThresholdPending, Setting::StopThreshold};
    case 1: return {e.RetuneThreshold(), e.m_RetuneThreshold, e.m_RetuneThresholdPending, Setting::RetuneThreshold};
    case 2: return {e.BypassThreshold(), e.m_BypassThreshold, e.m_BypassThresholdPending, Setting::BypassThreshold};
    default:
        return {e.NoMatchThreshold(), e.m_NoMatchThreshold, e.m_NoMatchThresholdPending, Setting::NoMatchThreshold};
    }
}

int KindOf(EditConfig& e, const platform::TextField* field)
{
    for (int kind : {0, 1, 2, 3})
        if (Of(e, kind).field == field)
            return kind;
    return -1;
}

QString Prefix(int kind)
{
    return QStringLiteral("^st") + cfgedit::ThresholdLetter(kind) + QStringLiteral("ab");
}

bool AllSelected(const EditConfig& e)
{
    return e.ThresholdsBandButton(cfgedit::kAllBands)->Value();
}

// Shows a text the program chose: showing a value stores nothing, and
// the text and the values as edited are remembered, so that a field left
// as it was shown stores nothing either.
void ShowText(EditConfig& e, int kind, const QString& text)
{
    Threshold t = Of(e, kind);
    {
        const QSignalBlocker quiet(t.field);
        t.field->setText(text);
    }
    e.m_thresholdShown[static_cast<size_t>(kind)] = {text, t.pending};
}

bool AsShown(const EditConfig& e, int kind, const QString& text)
{
    return text == e.m_thresholdShown[static_cast<size_t>(kind)].text;
}

// Stores `tenths` (kept within 1.0 to 99.9) for the band shown, or for
// all eleven under "All", and sets Apply.
void Store(EditConfig& e, int kind, int tenths)
{
    Threshold t = Of(e, kind);
    const QString value = cfgedit::StoredTenths(cfgedit::ClampTenths(tenths));
    if (AllSelected(e))
        t.pending.fill(value);
    else
        t.pending[std::min<int>(e.m_currentThresholdBand, cfgedit::kBands - 1)] = value;
    e.UpdateApply();
}

// The field's text read as the user typed it, decimals as the desktop
// writes them.
cfgedit::ThresholdReading Reading(const platform::TextField* field)
{
    return cfgedit::ReadThreshold(field->text(), QLocale().decimalPoint());
}

// Puts back what the field showed and the values as edited then.
void PutBack(EditConfig& e, int kind)
{
    const EditConfig::ShownThreshold shown = e.m_thresholdShown[static_cast<size_t>(kind)];
    Of(e, kind).pending = shown.pending;
    ShowText(e, kind, shown.text);
    e.UpdateApply();
}

QString RefusalMessage(EditConfig& e, int kind, const QString& refusal)
{
    return QStringLiteral("%1: %2").arg(cfgedit::Caption(Of(e, kind).setting), refusal);
}

// While the user types: a text that reads as a value the amplifier can
// hold is stored, and the field keeps what was typed (rewriting it here
// would make "2" "2.0" and leave no way to type 2.5). Anything else
// stores nothing, and the values shown stand until the field is left.
// Typing back to the text shown puts back the values it showed.
void Typed(EditConfig& e, platform::TextField* field)
{
    const int kind = KindOf(e, field);
    if (kind < 0)
        return;
    if (AsShown(e, kind, field->text())) {
        Of(e, kind).pending = e.m_thresholdShown[static_cast<size_t>(kind)].pending;
        e.UpdateApply();
        return;
    }
    if (field->text().isEmpty())
        return;
    const cfgedit::ThresholdReading r = Reading(field);
    if (r.refusal.isEmpty()) {
        Store(e, kind, r.tenths);
        return;
    }
    Of(e, kind).pending = e.m_thresholdShown[static_cast<size_t>(kind)].pending;
    e.UpdateApply();
}

// Return or leaving the field after an edit: the text is rewritten as
// "#0.0" and stored; a text that cannot be written as typed is refused
// with its reason, and the field shows again what it showed. An empty
// field stores nothing. Qt reports Return and every loss of focus, edited
// or not: a text still as shown is no edit (a value read as "005" stays
// "005").
void Finished(EditConfig& e, int kind)
{
    platform::TextField* field = Of(e, kind).field;
    if (!field || field->text().isEmpty() || !field->isEnabled() || AsShown(e, kind, field->text()))
        return;
    const cfgedit::ThresholdReading r = Reading(field);
    if (!r.refusal.isEmpty()) {
        // Put back first: the message takes the focus, and the field's
        // second report of it then finds the text as shown.
        PutBack(e, kind);
        platform::prompts().Message(RefusalMessage(e, kind, r.refusal), {}, &e);
        return;
    }
    Store(e, kind, r.tenths);
    ShowText(e, kind, cfgedit::ShownTenths(r.tenths));
}

// An arrow: 0.1 up or down within 1.0 to 99.9, shown and stored at once.
void Step(EditConfig& e, int kind, int by)
{
    platform::TextField* field = Of(e, kind).field;
    const cfgedit::ThresholdReading r = Reading(field);
    const int tenths = (r.isNumber ? r.tenths : cfgedit::ReadTenths(field->text())) + by;
    if ((by < 0 && tenths < cfgedit::kMinThreshold) || (by > 0 && tenths > cfgedit::kMaxThreshold))
        return;
    const int kept = cfgedit::ClampTenths(tenths);
    Store(e, kind, kept);
    ShowText(e, kind, cfgedit::ShownTenths(kept));
}

} // namespace

void EditConfig::WireThresholdFields()
{
    for (int kind : {0, 1, 2, 3})
        if (platform::TextField* field = Of(*this, kind).field)
            connect(field, &QLineEdit::editingFinished, this, [this, kind] { Finished(*this, kind); });
}

bool EditConfig::QueryThresholds(quint8 kind)
{
    const QString prefix = Prefix(kind);
    const QString reply = QueryReply(prefix + QLatin1Char(';'));
    if (reply.isEmpty())
        return m_answeredUnreadably;
    // The reply is the one for this kind (its prefix holds the letter). A
    // reply without eleven numeric values is not a reading.
    if (const auto values = cfgedit::ThresholdValues(cfgedit::ReplyValue(reply, prefix))) {
        Threshold t = Of(*this, kind);
        t.current = *values;
        t.pending = *values;
        MarkRead(t.setting);
        ShowText(*this, kind, cfgedit::AllBandsView(t.current));
    }
    return true;
}

bool EditConfig::WriteThresholds(quint8 kind)
{
    const QString prefix = Prefix(kind);
    QString values;
    for (const QString& v : Of(*this, kind).pending)
        values += QLatin1Char(' ') + v;
    return WriteReply(prefix, values, QStringLiteral("Thresholds write failed"));
}

void EditConfig::ThresholdsBandButton_Action(platform::RadioButton* button)
{
    if (m_startup)
        return;
    const int band = platform::IndexOf(button);
    if (band >= 0 && band < cfgedit::kBands)
        m_currentThresholdBand = static_cast<quint8>(band);
    for (int kind : {2, 3, 1, 0}) {
        const Threshold t = Of(*this, kind);
        if (!IsRead(t.setting))
            continue;
        ShowText(*this, kind, band == cfgedit::kAllBands ? cfgedit::AllBandsView(t.pending)
                                                         : cfgedit::ShownValue(t.pending[m_currentThresholdBand]));
    }
}

void EditConfig::BypassThreshold_LostFocus(platform::TextField*) {}

bool EditConfig::BypassThreshold_KeyDown(platform::TextField*, const QString&)
{
    return false;
}

void EditConfig::BypassThreshold_TextChange(platform::TextField* field)
{
    Typed(*this, field);
}

void EditConfig::StopSearchThreshold_TextChange(platform::TextField* field)
{
    Typed(*this, field);
}

void EditConfig::RetuneThreshold_TextChange(platform::TextField* field)
{
    Typed(*this, field);
}

void EditConfig::NoMatchThreshold_TextChange(platform::TextField* field)
{
    Typed(*this, field);
}

void EditConfig::RetuneUD_Down(platform::UpDownArrows*)
{
    Step(*this, 1, -1);
}

void EditConfig::RetuneUD_Up(platform::UpDownArrows*)
{
    Step(*this, 1, +1);
}

void EditConfig::BypassUD_Down(platform::UpDownArrows*)
{
    Step(*this, 2, -1);
}

void EditConfig::BypassUD_Up(platform::UpDownArrows*)
{
    Step(*this, 2, +1);
}

void EditConfig::StopSearchUD_Down(platform::UpDownArrows*)
{
    Step(*this, 0, -1);
}

void EditConfig::StopSearchUD_Up(platform::UpDownArrows*)
{
    Step(*this, 0, +1);
}

void EditConfig::NoMatchUD_Down(platform::UpDownArrows*)
{
    Step(*this, 3, -1);
}

void EditConfig::NoMatchUD_Up(platform::UpDownArrows*)
{
    Step(*this, 3, +1);
}

// --- check before OK and Apply ----------------------------------------

bool cfgedit::ThresholdEditsWritable(EditConfig& editor)
{
    // In the order the fields stand on the page.
    for (int kind : {1, 2, 0, 3}) {
        const Threshold t = Of(editor, kind);
        // A field that showed a value and was emptied, or holds what cannot
        // be written as typed: what it last held while typing must not be
        // written unseen.
        if (!editor.IsRead(t.setting) || AsShown(editor, kind, t.field->text()))
            continue;
        if (!t.field->text().isEmpty()) {
            const cfgedit::ThresholdReading r = Reading(t.field);
            if (r.refusal.isEmpty())
                continue;
            PutBack(editor, kind);
            t.field->setFocus();
            platform::prompts().Message(
                RefusalMessage(editor, kind, r.refusal) + QStringLiteral(" Nothing was written."), {}, &editor);
            return false;
        }
        t.field->setFocus();
        platform::prompts().Message(
            QStringLiteral("The %1 on the ATU SWR Thresholds page is empty. Type a value from 1.0 to 99.9. "
                           "Nothing was written.")
                .arg(Caption(t.setting)),
            {}, &editor);
        return false;
    }
    return true;
}
