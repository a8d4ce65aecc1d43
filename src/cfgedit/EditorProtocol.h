#pragma once
// The configuration editor's protocol text, without widgets or transport:
// the value forms of the settings. Which reply answers a command is the
// link's one matching rule (devlink::AnswerTo). Text in, value out.

#include "platform/Controls.h"

#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace cfgedit {

// Eleven bands, 160 m to 6 m; the band sets' element 11 is "All".
inline constexpr int kBands = 11;
inline constexpr int kAllBands = 11;

using BandArray = std::array<QString, kBands>;

// The value of a reply (the answer taken by devlink::AnswerTo): what
// stands between the prefix and the final ";".
QString ReplyValue(const QString& reply, const QString& prefix);

// Whether the value a set command sent (what follows its letters) and the
// value its appended query answered (ReplyValue) are one value of setting
// `word` ("aeab", "ip", "pf1"). Compared by what they mean, not how they
// are spelled: numbers by their value (leading zeros and blanks between
// values do not count), addresses part by part, codes and the function
// keys' commands in any letter case, the banner line by line, its set
// form broken at its first backslash and n as the amplifier reads it, a
// third line held counting as another banner, and letter case counting. A setting the
// editor does not know compares as text in any letter case.
bool SameSettingValue(QByteArrayView word, const QString& sent, const QString& answered);

// --- Antennas per band ---

// Exactly eleven codes, one a band; any other length is not a reading.
std::optional<QString> ElevenCodes(const QString& value);

// The box of antenna `antenna` (0: ANT 1, 1: ANT 2) for a whole code
// string: checked when every band enables it ("0" both, "1" ANT 1 only,
// "2" ANT 2 only), unchecked when none does, mixed otherwise.
platform::CheckBox::State EnableSummary(const QString& codes, int antenna);

// Code of one band from the two boxes: "0" both, "1" ANT 1, "2" ANT 2
// (also when neither: a band keeps at least one antenna).
QChar EnableCode(bool ant1, bool ant2);

// The preferred button shared by all eleven bands (0 last used, 1 ANT 1,
// 2 ANT 2), or -1 when the bands differ or a code is none of these.
int PreferredSummary(const QString& codes);

// `codes` with band `band`'s character replaced, or all eleven for
// kAllBands. A short string is padded with blanks first.
QString WithBand(QString codes, int band, QChar code);

// --- SWR thresholds per band ---
// Values travel as whole tenths of SWR in three digits ("020" is 2.0).

inline constexpr int kMinThreshold = 10;  // 1.0
inline constexpr int kMaxThreshold = 999; // 99.9

// The command letter of a threshold kind: 0 "s" stop search, 1 "a"
// retune, 2 "b" bypass, 3 "n" no match.
QChar ThresholdLetter(int kind);

// The eleven values of a threshold reply's value (" 020 020 ... 020"), or
// nothing unless there are exactly eleven, each of digits only.
std::optional<BandArray> ThresholdValues(const QString& value);

// The decimal number a text begins with, in whole tenths, read in the C
// locale and rounded half up ("12.5" 125, "99.95" 1000, "-3" -30); a text
// that does not begin with a number reads as 0. `isNumber` tells which.
int ReadTenths(const QString& text, bool* isNumber = nullptr);

// A threshold as the user typed it in its field. `isNumber`: the whole
// text (outer blanks aside) is a decimal number, its fraction after a
// point or, where the desktop writes decimals with a comma
// (`decimalPoint`), after a comma; `tenths` is then its value in tenths.
// `refusal` says why the text cannot be written as typed (not a number, a
// comma where the desktop's decimals take a point, finer than 0.1, out of
// 1.0 to 99.9); empty when it can.
struct ThresholdReading {
    bool isNumber = false;
    int tenths = 0;
    QString refusal;
};
ThresholdReading ReadThreshold(const QString& text, const QString& decimalPoint);

// Tenths kept within 1.0 to 99.9.
int ClampTenths(int tenths);

// "#0.0": 20 -> "2.0", 5 -> "0.5", 125 -> "12.5".
QString ShownTenths(int tenths);

// "000": 20 -> "020".
QString StoredTenths(int tenths);

// A value as read or stored, shown in its field: "020" -> "2.0".
QString ShownValue(const QString& value);

// The "All" view: the common value of the eleven, shown, or empty when
// they differ.
QString AllBandsView(const BandArray& values);

} // namespace cfgedit
