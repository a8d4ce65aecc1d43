#pragma once
// The value forms of the editor's retune, mode-switch, keying, banner and
// network settings: how a reply is read, how an edit becomes the value the
// amplifier is sent, and which texts the network checks accept. Pure text
// in, value out; the editor's pages and its exchange use them.
//
// Replies are read from their "^" on (the exchange hands over the reply
// that starts at the setting's own prefix); a value ends at the first ";"
// after the command letters.

#include "cfgedit/EditorProtocol.h"

#include <QString>
#include <optional>

namespace cfgedit {

// kBands (EditorProtocol.h): eleven bands, 160 m to 6 m.

// ---- High-SWR retune: eleven flags, "1" on, "0" off, 160 m first.

// The eleven flags after the five-letter prefix of a "^HSAB" reply; nullopt
// unless exactly eleven "0"/"1" characters stand there before the ";" (a
// short reply cannot be edited band by band or written back).
std::optional<QString> RetuneFlagsFromReply(const QString& reply);

// The "All" box for a set of flags: checked when every band is on,
// unchecked when none is, mixed otherwise.
platform::CheckBox::State RetuneAllState(const QString& flags);

// `flags` with band `band` (0..10) switched on or off.
QString RetuneWithBand(QString flags, int band, bool on);

// Every band on or off.
QString RetuneAll(bool on);

// ---- ATU mode switch and transceiver keying: one digit.

// The character after the three-letter prefix ("^AA2;" gives "2"); empty
// when the reply ends before it.
QString DigitSettingFromReply(const QString& reply);

// The radio button a value selects: 0 for "0", 1 for anything else.
int ChoiceForDigit(const QString& value);

// ---- Power-on banner. The amplifier reports its two lines split by a
// line feed; the editor keeps and sends them joined by the two characters
// backslash and n.

inline constexpr int kBannerLineLimit = 16;

struct BannerLines {
    QString line1;
    QString line2;
    // A second line feed and everything after it: a third line and more,
    // which the two fields cannot show.
    QString beyond;
    // The amplifier holds a line feed: two lines, or more.
    bool broken = false;
};

// The lines of a "^BT" reply: the text before the first line feed, the
// text between the first and the second (empty without a line feed), and
// what follows. Blanks are kept.
BannerLines BannerFromReply(const QString& reply);

// The set form: line 1, backslash, n, line 2.
QString BannerSetForm(const QString& line1, const QString& line2);

// Why line `line` (0 or 1) of a banner held as `lines` cannot be edited in
// its field without losing a part of what the amplifier holds; empty when
// it can. The field then keeps it as held, read-only, and says why: a line
// longer than the field (its unseen end), a backslash followed by "n"
// (the set form would break the line there), and a banner of more than
// two lines (the set form carries two) or one whose line 1 holds a
// backslash and n, which neither field can write back.
QString BannerLineKeptWhy(const BannerLines& lines, int line);

// `text` for a person to read where it names signs the amplifier holds: a
// control character (0x00-0x1F, 0x7F-0x9F), which shows as nothing or
// moves the text, written as "\x80"; every other character as itself.
QString WithControlsEscaped(const QString& text);

// Why a banner line cannot hold `text`, typed or pasted; empty when it
// can. The set command carries the line as it stands, so it refuses what
// the command cannot carry as typed: a ";" (it would end the command and
// send the rest as a command of its own), a backslash followed by "n" (the
// amplifier breaks the lines there), a line break or other control
// character, and letters beyond ASCII, which the amplifier's display
// cannot show. A "^" and blanks anywhere are the line's own. A character
// in `held` (the banner as the amplifier holds it, one byte a character)
// is the amplifier's own: its display shows it, so it passes in either
// line, and a refusal names these signs among what the display holds (a
// control byte as "\x80").
QString BannerLineRefusal(const QString& text, const QString& held = {});

// ---- Network settings. Address, port, mask and gateway are kept as text
// exactly as reported or as typed (less outer white space).

enum class NetField { Address, Port, Mask, Gateway };

// The value of an "^IP", "^CP", "^NM" or "^GW" reply: what follows the
// command letters up to the ";", less one blank right after the letters
// ("^IP 192.168.1.10;" and "^IP192.168.1.10;" both give "192.168.1.10").
QString NetValueFromReply(const QString& reply);

// The MAC address of an "^MA" reply: everything after the letters up to
// the ";", unchanged.
QString MacFromReply(const QString& reply);

// The digit after the three-letter prefix of "^DH" and "^WL" replies; 0
// when it is missing or not a digit.
int FlagDigitFromReply(const QString& reply);

// The value an edited field stands for: a valid address or port in its
// plain form, each number without leading zeros or blanks
// ("192.168.001.020" is "192.168.1.20", "0080" is "80"); any other text
// less its outer white space, for the checks to refuse.
QString NetPending(NetField field, const QString& fieldText);

// Four parts split at ".", each, less outer blanks, decimal digits of
// value 0..255 (leading zeros allowed; the mask need not be a run of ones).
bool IsValidAddress(const QString& text);
// Decimal digits only (outer blanks allowed), value 1..65535.
bool IsValidPort(const QString& text);
// The field's rule; the mask and the gateway may also be empty (blanks
// only): none, as an amplifier without a router reports it.
bool IsValidNetText(NetField field, const QString& text);

// The key filter of the network fields: true refuses the key. Letters and
// printable ASCII punctuation are refused; the full stop only in the port
// field. Digits, the space and keys that type no printable character
// (Backspace, arrows, Tab, Return) pass.
bool NetKeyRefused(NetField field, const QString& key);

// The warning beside a field ("Invalid IP!", ...) and the message shown
// when OK or Apply finds the field's edited value invalid.
QString NetWarningText(NetField field);
QString NetInvalidMessage(NetField field);

} // namespace cfgedit
