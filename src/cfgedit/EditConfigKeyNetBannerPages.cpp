// "ATU XCVR Key" ("^xk": one digit), "Network" (the amplifier's own
// address "^ip", port "^cp", mask "^nm", gateway "^gw", MAC address "^ma",
// DHCP "^dh" and the hidden Wake-on-LAN flag "^wl") and "Banner" ("^bt":
// two lines of 16 characters).
//
// The network values are the amplifier's: the program's own link settings
// (Globals::m_IP, m_PortNum) are never read or changed here.

#include "cfgedit/EditChecks.h"
#include "cfgedit/EditConfig.h"
#include "cfgedit/EditConfigSettings.h"
#include "cfgedit/PageForms.h"
#include "platform/Keyboard.h"
#include "platform/Prompts.h"

#include <QPalette>
#include <QSignalBlocker>

#include <algorithm>

namespace cfgedit::rows {

using platform::ControlRow;
using platform::Rgb;

namespace {

// In TabPanel2 the panel number picks the tab: 1 is "ATU XCVR Key", 2 is "Network" and 3 is
// "Banner".
ControlRow NetLabel(const char* name, int left, int top, int width, int tab, const char* text)
{
    return {.name = name, .kind = "Label", .parent = "TabPanel2", .left = left, .top = top, .width = width,
            .height = 20, .locks = "L T", .tabIndex = tab, .panel = 2, .text = text,
            .props = {{"TextAlign", 2}, {"Transparent", true}}};
}

// A warning starts hidden. NetFieldLeft shows or hides it each time its field is left, and
// NetworkEditsWritable can show it too.
ControlRow Warning(const char* name, int left, int top, int width, int tab, const char* text)
{
    return {.name = name, .kind = "Label", .parent = "TabPanel2", .left = left, .top = top, .width = width,
            .height = 20, .locks = "L T", .tabIndex = tab, .panel = 2, .text = text,
            .props = {{"Visible", false}, {"TextColor", Rgb(0xFF0000)}}};
}

// Each event has its own task: TextChange keeps the pending value up to date, LostFocus judges the
// whole text and KeyDown filters single keys. Within this namespace the name means this function;
// below it, after the using declaration, it means the enumeration.
ControlRow NetField(const char* name, int top, int width, int tab)
{
    return {.name = name, .kind = "TextField", .parent = "TabPanel2", .left = 240, .top = top, .width = width,
            .height = 22, .locks = "L T", .tabIndex = tab, .panel = 2,
            .events = {"TextChange", "LostFocus", "KeyDown"}};
}

// LimitText can cut what the program puts in, which is why QueryBanner reads the fields back after
// filling them. TextChange is the only event, so an unwanted sign is refused after it has entered
// the field.
ControlRow BannerLine(const char* name, int top, int tab)
{
    return {.name = name, .kind = "TextField", .parent = "TabPanel2", .left = 241, .top = top, .width = 160,
            .height = 24, .locks = "L T", .tabIndex = tab, .panel = 3,
            .props = {{"LimitText", kBannerLineLimit}, {"UseFocusRing", false}}, .events = {"TextChange"}};
}

} // namespace

// The rows stand in creation order, not in tab order, so the banner of panel 3 comes first.
// MACField has no events because it is only displayed.
std::vector<ControlRow> Page2Head()
{
    return {
        {.name = "BannerLabel3", .kind = "Label", .parent = "TabPanel2", .left = 234, .top = 120, .width = 175,
         .height = 20, .locks = "L T", .tabIndex = 0, .panel = 3, .text = "Power-on Banner:", .textSize = 13,
         .props = {{"TextAlign", 1}, {"Transparent", true}}},
        {.name = "BannerLabel4", .kind = "Label", .parent = "TabPanel2", .left = 234, .top = 141, .width = 175,
         .height = 20, .locks = "L T", .tabIndex = 1, .panel = 3, .text = "2 Lines of 16 characters",
         .textSize = 13, .props = {{"TextAlign", 1}, {"Transparent", true}}},
        BannerLine("BannerLine1", 173, 2),
        BannerLine("BannerLine2", 203, 3),
        {.name = "ATUKeyLabel", .kind = "Label", .parent = "TabPanel2", .left = 154, .top = 75, .width = 335,
         .height = 48, .locks = "L T", .tabIndex = 0, .panel = 1,
         .text = "Would you like the amplifier to key your Q7/Q7S when needed for ATU Tuning?", .textSize = 13,
         .props = {{"Multiline", true}}},
        {.name = "ATUKeyGroup", .kind = "GroupBox", .parent = "TabPanel2", .left = 154, .top = 152, .width = 335,
         .height = 106, .locks = "L T", .tabIndex = 1, .panel = 1, .text = "ATU XCVR Key"},
        {.name = "ATUXcvrKey", .index = 0, .kind = "RadioButton", .parent = "ATUKeyGroup", .left = 174, .top = 188,
         .width = 306, .height = 20, .locks = "L T", .tabIndex = 0, .panel = 1,
         .text = "No thanks, I prefer to push TUNE myself", .events = {"Action"}},
        {.name = "ATUXcvrKey", .index = 1, .kind = "RadioButton", .parent = "ATUKeyGroup", .left = 174, .top = 220,
         .width = 284, .height = 20, .locks = "L T", .tabIndex = 1, .panel = 1,
         .text = "Request Q7 TUNE POWER when needed", .events = {"Action"}},
        NetField("IPField", 140, 123, 3),
        NetField("SubNetField", 210, 123, 5),
        NetField("GatewayField", 245, 123, 6),
        {.name = "MACField", .kind = "TextField", .parent = "TabPanel2", .left = 240, .top = 280, .width = 155,
         .height = 22, .locks = "L T", .tabIndex = 7, .panel = 2,
         .props = {{"ReadOnly", true}, {"TabStop", false}}},
        NetLabel("IPLabel", 132, 140, 100, 4, "IP Address:"),
        NetLabel("SubnetLabel", 132, 210, 100, 5, "Subnet Mask:"),
        NetLabel("GatewayLabel", 116, 245, 116, 6, "Default Gateway:"),
        NetLabel("MACLabel", 132, 280, 100, 7, "MAC Address:"),
    };
}

std::vector<ControlRow> Page2Tail()
{
    // NetField takes no text, so the port row is finished here. The field shows 1500 until
    // QueryNetPort puts in the amplifier's own port.
    ControlRow port = NetField("PortNumField", 175, 66, 4);
    port.text = QStringLiteral("1500");
    return {
        Warning("InvalidIPLabel", 375, 140, 100, 8, "Invalid IP!"),
        Warning("InvalidMaskLabel", 375, 210, 100, 9, "Invalid Mask!"),
        Warning("InvalidGatewayLabel", 375, 245, 123, 10, "Invalid Gateway!"),
        NetLabel("IPLabel1", 132, 175, 100, 12, "Port:"),
        Warning("InvalidPortLabel", 318, 175, 100, 13, "Invalid Port!"),
        port,
        {.name = "DHCP", .kind = "CheckBox", .parent = "TabPanel2", .left = 97, .top = 79, .width = 87, .height = 20,
         .locks = "L T", .tabIndex = 1, .panel = 2, .text = "DHCP", .events = {"Action"}},
        {.name = "WOL", .kind = "CheckBox", .parent = "TabPanel2", .left = 189, .top = 79, .width = 161,
         .height = 20, .locks = "L T", .tabIndex = 2, .panel = 2, .text = "Wake On LAN",
         .props = {{"Visible", false}}, .events = {"Action"}},
    };
}

} // namespace cfgedit::rows

using cfgedit::NetField;
using cfgedit::Setting;

namespace {

const QString kKeyPrefix = QStringLiteral("^xk");
const QString kBannerPrefix = QStringLiteral("^bt");

// One network text setting: its command letters, its field and warning,
// its pair and its failure message.
struct NetText {
    // The key under which the value is marked as read. NetworkEditsWritable passes over a setting
    // that was never read.
    Setting setting;
    NetField field;
    const char* prefix;          // "^ip": the query is prefix + ";"
    const char* failure;
    // Pointers to members rather than to widgets: the table is static and shared, and the editor
    // is supplied at each use, as in (this->*n.control)().
    platform::TextField* (EditConfig::*control)() const;
    QLabel* (EditConfig::*warning)() const;
    // The value last read. It differs from the pending one below only when there is an edit to
    // write.
    QString EditConfig::*current;
    QString EditConfig::*pending;
};

// The enumerator's number is the row's position, so the rows must stand in the order of NetField's
// enumerators. A new enumerator needs a row at the matching place.
const NetText& Net(NetField field)
{
    static const NetText table[] = {
        {Setting::NetIP, NetField::Address, "^ip", "Net IP write failed", &EditConfig::IPField,
         &EditConfig::InvalidIPLabel, &EditConfig::m_currentNetIP, &EditConfig::m_currentNetIPPending},
        {Setting::NetPort, NetField::Port, "^cp", "Net Port write failed", &EditConfig::PortNumField,
         &EditConfig::InvalidPortLabel, &EditConfig::m_currentNetPort, &EditConfig::m_currentNetPortPending},
        {Setting::NetMask, NetField::Mask, "^nm", "Net Mask write failed", &EditConfig::SubNetField,
         &EditConfig::InvalidMaskLabel, &EditConfig::m_currentNetMask, &EditConfig::m_currentNetMaskPending},
        {Setting::NetGateway, NetField::Gateway, "^gw", "Net Gateway write failed", &EditConfig::GatewayField,
         &EditConfig::InvalidGatewayLabel, &EditConfig::m_currentNetGateway,
         &EditConfig::m_currentNetGatewayPending},
    };
    return table[static_cast<int>(field)];
}

QString Prefix(const NetText& n)
{
    return QLatin1String(n.prefix);
}

} // namespace

// --- transceiver keying ----------------------------------------------

bool EditConfig::QueryXcvrKey()
{
    const QString reply = QueryReply(kKeyPrefix + QLatin1Char(';'));
    if (reply.isEmpty())
        return m_answeredUnreadably;
    // The value is kept as text, apart from the choice of button, so a digit that has no button of
    // its own is not lost.
    const QString value = cfgedit::DigitSettingFromReply(reply);
    // The button first: its Action stores its own index.
    ATUXcvrKey(cfgedit::ChoiceForDigit(value))->SetValue(true);
    // Replaces whatever the button's Action has just stored in the pending half. Were this done
    // first, a digit other than the button's index would look like an edit by the user.
    m_currentXcvrKey = m_currentXcvrKeyPending = value;
    MarkRead(Setting::XcvrKey);
    return true;
}

bool EditConfig::WriteAtuXcvrKey()
{
    return WriteReply(kKeyPrefix, m_currentXcvrKeyPending, QStringLiteral("ATU Xcvr Key write failed"));
}

// This handler does not test m_startup, so it also stores when the program sets a button.
// QueryXcvrKey relies on its own order of steps for that reason.
void EditConfig::ATUXcvrKey_Action(platform::RadioButton* button)
{
    m_currentXcvrKeyPending = QString::number(platform::IndexOf(button));
    UpdateApply();
}

// --- banner -------------------------------------------------------------

bool EditConfig::QueryBanner()
{
    const QString reply = QueryReply(kBannerPrefix + QLatin1Char(';'));
    if (reply.isEmpty())
        return m_answeredUnreadably;
    const cfgedit::BannerLines lines = cfgedit::BannerFromReply(reply);
    // The parsed form is kept because BannerEdited later needs to know whether the banner was held
    // with a line break.
    m_bannerHeld = lines;
    platform::TextField* const fields[] = {BannerLine1(), BannerLine2()};
    for (int i = 0; i < 2; ++i) {
        // Setting the text may raise TextChange while the read state below is still the old one.
        // The assignments after the loop put that right, so they must stay behind it.
        fields[i]->setText(i == 0 ? lines.line1 : lines.line2);
        // A line the field cannot carry whole stays as held, and says why.
        cfgedit::ShowKeptAsHeld(fields[i], cfgedit::BannerLineKeptWhy(lines, i));
    }
    // The full lines as held, which may be longer than what the fields show. A held line of 20
    // characters is kept here whole while its field shows 16.
    m_bannerRead = {lines.line1, lines.line2};
    // What the fields hold: a line longer than 16 characters is cut there.
    m_bannerShown = m_bannerReadShown = {BannerLine1()->text(), BannerLine2()->text()};
    // Both halves come from BannerEdited, the function that also builds the pending text after
    // each edit, so an untouched banner compares equal. It reads the fields, m_bannerHeld,
    // m_bannerRead and m_bannerReadShown, and so has to run after all of them are set.
    m_currentBanner = m_currentBannerPending = BannerEdited();
    MarkRead(Setting::Banner);
    return true;
}

QString EditConfig::BannerEdited() const
{
    const QString shown[] = {BannerLine1()->text(), BannerLine2()->text()};
    QString lines[2];
    for (size_t i = 0; i < 2; ++i)
        lines[i] = shown[i] == m_bannerReadShown[i] ? m_bannerRead[i] : shown[i];
    // A banner of one line, held without a break, goes back without one;
    // emptied, it is the empty banner of the set command, as "^bt;" would
    // only ask for the banner.
    if (!m_bannerHeld.broken && lines[1].isEmpty() && !lines[0].isEmpty())
        return lines[0];
    return cfgedit::BannerSetForm(lines[0], lines[1]);
}

// The pending text is already in the form of the set command, so nothing is added here.
bool EditConfig::WriteBanner()
{
    return WriteReply(kBannerPrefix, m_currentBannerPending, QStringLiteral("Banner write failed"));
}

void EditConfig::BannerLine1_TextChange(platform::TextField* field)
{
    if (m_startup)
        return;
    // Both fields share this handler, and the field's identity picks the slot in m_bannerShown.
    const size_t line = field == BannerLine2() ? 1 : 0;
    // A sign the amplifier's banner holds is one its display shows.
    const QString refusal = cfgedit::BannerLineRefusal(field->text(), m_bannerRead[0] + m_bannerRead[1]);
    if (!refusal.isEmpty()) {
        // The line goes back to what it held, the cursor where the refused
        // text began, and the user is told why.
        const qsizetype added = field->text().size() - m_bannerShown[line].size();
        const int cursor = std::max(0, field->cursorPosition() - static_cast<int>(std::max<qsizetype>(added, 0)));
        {
            // Without the blocker, putting the old text back would raise TextChange again from
            // within this handler.
            const QSignalBlocker quiet(field);
            field->setText(m_bannerShown[line]);
        }
        // Has to follow setText, which moves the cursor.
        field->setCursorPosition(cursor);
        // Shown last, when the field already holds its old text again. The pending banner has not
        // been touched.
        platform::prompts().Message(refusal, {}, this);
        return;
    }
    // The accepted text becomes the one that the next refusal goes back to.
    m_bannerShown[line] = field->text();
    m_currentBannerPending = BannerEdited();
    UpdateApply();
}

void EditConfig::BannerLine2_TextChange(platform::TextField* field)
{
    BannerLine1_TextChange(field);
}

// --- network ------------------------------------------------------------

bool EditConfig::QueryNetText(NetField field)
{
    const NetText& n = Net(field);
    const QString reply = QueryReply(Prefix(n) + QLatin1Char(';'));
    if (reply.isEmpty())
        return m_answeredUnreadably;
    const QString value = cfgedit::NetValueFromReply(reply);
    // Here the pair is set before the field, the reverse of the radio buttons. If setText raises
    // TextChange, NetEdited finds the text equal to the current value and leaves the pending one
    // unchanged.
    this->*n.current = value;
    this->*n.pending = value;
    (this->*n.control)()->setText(value);
    MarkRead(n.setting);
    return true;
}

// For the port "1500" the query is "^cp;", while the parts passed on here are "^cp" and " 1500".
bool EditConfig::WriteNetText(NetField field)
{
    const NetText& n = Net(field);
    // The set form has a blank after the letters; the query has none.
    return WriteReply(Prefix(n), QLatin1Char(' ') + this->*n.pending, QLatin1String(n.failure));
}

// The text as the field now stands: the value read while it is still
// the text shown (a blank the amplifier put behind an address is no
// edit), else the typed text without its outer blanks.
QString EditConfig::NetEdited(NetField field) const
{
    // If the value was read with a blank at its end and the field still holds that blank, the
    // value comes back unchanged and equals the current one. Trimming it in every case would make
    // an untouched field look edited.
    const NetText& n = Net(field);
    const QString text = (this->*n.control)()->text();
    return text == this->*n.current ? this->*n.current : cfgedit::NetPending(field, text);
}

void EditConfig::NetTextChanged(NetField field)
{
    if (m_startup)
        return;
    // Stored at each change, valid or not, so half-typed text can be pending. Validity is judged
    // when the field is left and again in NetworkEditsWritable.
    this->*Net(field).pending = NetEdited(field);
    UpdateApply();
}

// Leaving the field updates its warning both ways: it appears for invalid text and disappears once
// the text is valid. The focus is not held back.
void EditConfig::NetFieldLeft(NetField field)
{
    const NetText& n = Net(field);
    const QString text = (this->*n.control)()->text();
    const bool valid = cfgedit::IsValidNetText(field, text);
    (this->*n.warning)()->setVisible(!valid);
    // This return does not undo the pending value, which TextChange may already have set to the
    // invalid text.
    if (!valid)
        return;
    this->*n.pending = NetEdited(field);
    UpdateApply();
}

// The enumerator picks the table row, so the four settings share one way of reading, storing and
// marking. Put changes in QueryNetText and WriteNetText, not here.
bool EditConfig::QueryNetIP() { return QueryNetText(NetField::Address); }
bool EditConfig::QueryNetPort() { return QueryNetText(NetField::Port); }
bool EditConfig::QueryNetMask() { return QueryNetText(NetField::Mask); }
bool EditConfig::QueryNetGateway() { return QueryNetText(NetField::Gateway); }
bool EditConfig::WriteNetIP() { return WriteNetText(NetField::Address); }
bool EditConfig::WriteNetPort() { return WriteNetText(NetField::Port); }
bool EditConfig::WriteNetMask() { return WriteNetText(NetField::Mask); }
bool EditConfig::WriteNetGateway() { return WriteNetText(NetField::Gateway); }

namespace {

// Keys typed with Ctrl held are the field's shortcuts (select all, copy,
// paste), not characters to filter.
bool NetKeyRefusedHere(NetField field, const QString& key)
{
    // True means that the key is refused. The command key is tested first, so Ctrl+V gets through
    // although a V might be refused as a typed character; pasted text is judged when the field is
    // left.
    return !platform::CommandKeyDown() && cfgedit::NetKeyRefused(field, key);
}

} // namespace

// The field argument is not needed in these handlers, since Net finds the control from the
// enumerator.
void EditConfig::IPField_TextChange(platform::TextField*) { NetTextChanged(NetField::Address); }
void EditConfig::IPField_LostFocus(platform::TextField*) { NetFieldLeft(NetField::Address); }
bool EditConfig::IPField_KeyDown(platform::TextField*, const QString& key)
{
    return NetKeyRefusedHere(NetField::Address, key);
}
// The subnet field is NetField::Mask in the table.
void EditConfig::SubNetField_TextChange(platform::TextField*) { NetTextChanged(NetField::Mask); }
void EditConfig::SubNetField_LostFocus(platform::TextField*) { NetFieldLeft(NetField::Mask); }
bool EditConfig::SubNetField_KeyDown(platform::TextField*, const QString& key)
{
    return NetKeyRefusedHere(NetField::Mask, key);
}
void EditConfig::GatewayField_TextChange(platform::TextField*) { NetTextChanged(NetField::Gateway); }
void EditConfig::GatewayField_LostFocus(platform::TextField*) { NetFieldLeft(NetField::Gateway); }
bool EditConfig::GatewayField_KeyDown(platform::TextField*, const QString& key)
{
    return NetKeyRefusedHere(NetField::Gateway, key);
}
void EditConfig::PortNumField_TextChange(platform::TextField*) { NetTextChanged(NetField::Port); }
void EditConfig::PortNumField_LostFocus(platform::TextField*) { NetFieldLeft(NetField::Port); }
bool EditConfig::PortNumField_KeyDown(platform::TextField*, const QString& key)
{
    return NetKeyRefusedHere(NetField::Port, key);
}

// The MAC address has no current and pending pair: it goes straight to its read-only field and
// cannot become an edit.
bool EditConfig::QueryNetMAC()
{
    const QString prefix = QStringLiteral("^ma");
    const QString reply = QueryReply(prefix + QLatin1Char(';'));
    if (reply.isEmpty())
        return m_answeredUnreadably;
    MACField()->setText(cfgedit::MacFromReply(reply));
    MarkRead(Setting::NetMAC);
    return true;
}

namespace {

// "^dh;" and "^wl;": the box first, then the pair, so that the box's
// Action (raised also by code) cannot change the digit read.
int ReadFlag(const QString& reply, platform::CheckBox* box)
{
    // Only 1 ticks the box. Any other digit shows it empty but is still returned as read, so the
    // caller's pair keeps the amplifier's value rather than the box's.
    const int digit = cfgedit::FlagDigitFromReply(reply);
    box->SetValue(digit == 1);
    return digit;
}

} // namespace

bool EditConfig::QueryDHCP()
{
    const QString prefix = QStringLiteral("^dh");
    const QString reply = QueryReply(prefix + QLatin1Char(';'));
    if (reply.isEmpty())
        return m_answeredUnreadably;
    // ReadFlag finishes before either half is assigned, so these assignments overwrite anything
    // DHCP_Action stored while the box was set.
    m_currentDHCP = m_currentDHCPPending = ReadFlag(reply, DHCP());
    MarkRead(Setting::DHCP);
    return true;
}

bool EditConfig::QueryWOL()
{
    // With firmware below 153 the question is not sent. The result is true, so this does not look
    // like a failed query, but the setting is not marked as read.
    if (Firmware() < 153)
        return true;
    const QString prefix = QStringLiteral("^wl");
    const QString reply = QueryReply(prefix + QLatin1Char(';'));
    if (reply.isEmpty())
        return m_answeredUnreadably;
    m_currentWOL = m_currentWOLPending = ReadFlag(reply, WOL());
    MarkRead(Setting::WOL);
    return true;
}

bool EditConfig::WriteDHCP()
{
    return WriteReply(QStringLiteral("^dh"), QString::number(m_currentDHCPPending), QStringLiteral("DHCP write failed"));
}

// Does not test m_startup, so it also runs when ReadFlag sets the box; QueryDHCP then assigns the
// digit read over it.
void EditConfig::DHCP_Action(platform::CheckBox* box)
{
    m_currentDHCPPending = box->Value() ? 1 : 0;
    UpdateApply();
}

// As with DHCP, the value stored from a click is only ever 0 or 1.
void EditConfig::WOL_Action(platform::CheckBox* box)
{
    m_currentWOLPending = box->Value() ? 1 : 0;
    UpdateApply();
}

// --- checks before OK and Apply --------------------------------------

bool cfgedit::NetworkEditsWritable(EditConfig& editor)
{
    // The fields are tried in this order and the first invalid one ends the check, so the user
    // gets one message at a time.
    for (const NetField field : {NetField::Address, NetField::Port, NetField::Mask, NetField::Gateway}) {
        const NetText& n = Net(field);
        // Only a value that would be written: read, and edited.
        if (!editor.IsRead(n.setting) || !TextDiffers(editor.*n.current, editor.*n.pending))
            continue;
        // The pending value is tested, not the field's text, because the pending value is what
        // WriteNetText sends.
        if (IsValidNetText(field, editor.*n.pending))
            continue;
        (editor.*n.warning)()->setVisible(true);
        platform::prompts().Message(NetInvalidMessage(field), {}, &editor);
        return false;
    }
    // Also reached when no network value was read or edited, so untouched settings do not stand in
    // the way of edits on other pages.
    return true;
}
