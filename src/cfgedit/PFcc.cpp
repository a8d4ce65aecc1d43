#include "cfgedit/PFcc.h"

#include "cfgedit/EditConfig.h"
#include "cfgedit/PaneForms.h"
#include "link/Protocol.h"
#include "platform/ScreenReader.h"
#include "platform/DesktopFit.h"
#include "platform/Prompts.h"

#include <QSignalBlocker>
#include <QTextCursor>

using cfgedit::Setting;
using platform::ControlRow;

namespace {

std::vector<ControlRow> Rows()
{
    const auto keyText = [](const char* name, int top, int tab) {
        return ControlRow{.name = name, .kind = "TextArea", .left = 52, .top = top, .width = 226, .height = 69,
                          .locks = "L T", .tabIndex = tab,
                          .props = {{"Multiline", true}, {"Styled", true}, {"ScrollbarVertical", true},
                                    {"ScrollbarHorizontal", false}, {"LimitText", cfgedit::kPFTextLimit},
                                    {"Border", true}, {"UseFocusRing", true}, {"AutomaticallyCheckSpelling", true},
                                    {"AcceptTabs", false}},
                          .events = {"TextChange"}};
    };
    const auto keyLabel = [](const char* name, int top, int tab, const char* text) {
        return ControlRow{.name = name, .kind = "Label", .left = 0, .top = top, .width = 43, .height = 20,
                          .locks = "L T", .tabIndex = tab, .text = text,
                          .props = {{"TextAlign", 2}, {"Transparent", true}}};
    };
    return {
        keyLabel("PF1Label", 59, 0, "PF1:"),
        keyLabel("PF2Label", 140, 1, "PF2:"),
        keyText("PF1Text", 34, 2),
        keyText("PF2Text", 115, 3),
        // Wider than the pane and 20 to the left of it, as stored.
        {.name = "PFKeysLabel", .kind = "Label", .left = -20, .top = 0, .width = 323, .height = 35, .locks = "L T",
         .tabIndex = 4, .text = "Enter Commands for Program Function Keys:",
         .props = {{"TextAlign", 1}, {"Multiline", true}, {"Transparent", false}}},
    };
}

} // namespace

PFcc::PFcc(QWidget* parent)
    : QWidget(parent)
    , m_builder(new platform::WindowBuilder(this, this, QSize(kWidth, kHeight)))
{
    setFixedSize(platform::ToDesktop(QSize(kWidth, kHeight)));
    if (!m_builder->Build(Rows()))
        qCritical("PFcc: %s", qPrintable(m_builder->Error()));
    m_builder->ApplyTabOrder();
    platform::NameByCaptionsBeside(*m_builder);
    m_builder->Relayout();
}

EditConfig* cfgedit::EditorOf(const QWidget* pane)
{
    if (auto* editor = qobject_cast<EditConfig*>(pane->window()))
        return editor;
    return EditConfig::Current();
}

namespace {

// Takes out of the area every sign the amplifier has no byte for, and
// tells the user which: the key never holds what it cannot be given. Only
// the signs named go: a letter and the accent typed after it are the one
// sign they are composed into, and stay.
void RefuseSignsWithoutByte(QWidget* pane, platform::TextArea* area)
{
    const QString text = area->toPlainText();
    const QString refusal = devlink::NoByteRefusal(text);
    if (refusal.isEmpty())
        return;
    {
        const QSignalBlocker quiet(area);
        QTextCursor cursor(area->document());
        const QList<devlink::TypedSign> signs = devlink::TypedSigns(text);
        for (auto sign = signs.crbegin(); sign != signs.crend(); ++sign) {
            if (sign->HasByte())
                continue;
            cursor.setPosition(int(sign->from));
            cursor.setPosition(int(sign->from + sign->size), QTextCursor::KeepAnchor);
            cursor.removeSelectedText();
        }
    }
    platform::prompts().Message(refusal, {}, pane);
}

void StoreKeyText(QWidget* pane, platform::TextArea* area, int key)
{
    EditConfig* editor = cfgedit::EditorOf(pane);
    if (!editor || editor->m_startup)
        return;
    RefuseSignsWithoutByte(pane, area);
    // The key's text as edited: the value read while the area still shows
    // it, so that a text typed back to what was shown is no change.
    const QString& read = key == 1 ? editor->m_currentPF1 : editor->m_currentPF2;
    const QString& shown = editor->m_pfShown[key - 1];
    // A key the area cannot carry whole is kept as held (its area is
    // read-only): only what the user typed changes, the rest keeps the
    // amplifier's bytes, a line feed among them.
    const auto at = cfgedit::PFShownPositions(read, shown);
    (key == 1 ? editor->m_currentPF1Pending : editor->m_currentPF2Pending) =
        at ? cfgedit::PFEdited(read, shown, *at, area->toPlainText()) : read;
    editor->UpdateApply();
}

} // namespace

void PFcc::PF1Text_TextChange(platform::TextArea* area)
{
    StoreKeyText(this, area, 1);
}

void PFcc::PF2Text_TextChange(platform::TextArea* area)
{
    StoreKeyText(this, area, 2);
}

// --- the editor's function-key queries and writes -------------------

namespace {

const QString kPF1 = QStringLiteral("^pf1");
const QString kPF2 = QStringLiteral("^pf2");

} // namespace

bool EditConfig::QueryPF(int key)
{
    if (Firmware() < 153)
        return true;
    const QString& prefix = key == 1 ? kPF1 : kPF2;
    const QString reply = QueryReply(prefix + QLatin1Char(';'));
    if (reply.isEmpty())
        return m_answeredUnreadably;
    const QString value = cfgedit::PFValueFromReply(reply);
    (key == 1 ? m_currentPF1 : m_currentPF2) = value;
    (key == 1 ? m_currentPF1Pending : m_currentPF2Pending) = value;
    if (cc_PF) {
        platform::TextArea* area = key == 1 ? cc_PF->PF1Text() : cc_PF->PF2Text();
        area->setPlainText(cfgedit::PFToUserText(value));
        m_pfShown[key - 1] = area->toPlainText();
        cfgedit::ShowKeptAsHeld(area, cfgedit::PFKeptWhy(value, m_pfShown[key - 1]));
    }
    MarkRead(key == 1 ? Setting::PF1 : Setting::PF2);
    return true;
}

bool EditConfig::WritePF(int key)
{
    const QString& prefix = key == 1 ? kPF1 : kPF2;
    const QString& value = key == 1 ? m_currentPF1Pending : m_currentPF2Pending;
    return WriteReply(prefix, value,
                      key == 1 ? QStringLiteral("PF1 Key write failed") : QStringLiteral("PF2 Key write failed"));
}

bool EditConfig::KeyClearRefused(Setting s)
{
    if (s != Setting::PF1 && s != Setting::PF2)
        return false;
    const bool first = s == Setting::PF1;
    const QString& read = first ? m_currentPF1 : m_currentPF2;
    QString& pending = first ? m_currentPF1Pending : m_currentPF2Pending;
    if (!pending.isEmpty() || read.isEmpty())
        return false;
    pending = read;
    if (cc_PF)
        (first ? cc_PF->PF1Text() : cc_PF->PF2Text())->setPlainText(cfgedit::PFToUserText(read));
    return true;
}

bool EditConfig::QueryPF1()
{
    return QueryPF(1);
}

bool EditConfig::QueryPF2()
{
    return QueryPF(2);
}

bool EditConfig::WritePF1()
{
    return WritePF(1);
}

bool EditConfig::WritePF2()
{
    return WritePF(2);
}
