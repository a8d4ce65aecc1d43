#pragma once
// The value forms of the two pane settings: the function keys' command
// lists and the ATU settings per bin. Pure text in, value out.

#include "cfgedit/EditorProtocol.h"

#include <QList>
#include <QString>
#include <array>
#include <optional>

namespace cfgedit {

// ---- Function keys PF1, PF2. The user separates commands by ";" (or by
// line breaks); the amplifier keeps them separated by ",".

inline constexpr int kPFTextLimit = 127;

// The text shown for the amplifier's form: every "," becomes ";".
QString PFToUserText(const QString& value);

// Where each character a key's area shows of `held` (the key as the
// amplifier holds it) begins in `held`, and held's size at the end. The
// area shows a "," as ";", a carriage return (alone or before a line feed)
// as a line break, a no-break space as a blank, and any other byte as
// itself. nullopt when `shown` is not that: the area cut the text at its
// limit.
std::optional<QList<qsizetype>> PFShownPositions(const QString& held, const QString& shown);

// The key after the user's edit: `text` is the area's text now, its signs
// composed first (a sign that goes as ";", U+037E, is one), `shown` what
// it showed of `held`, `at` PFShownPositions of the two. What the user did
// not touch (the longest start and end the text shares with `shown`)
// keeps the held bytes, a line feed or a carriage return among them. What
// was typed between takes the amplifier's form: every ";" becomes ",", and
// a line break is a separator too, never sent inside a command (a run of
// them reads as one ";", except at the start or right after a ";", where
// it adds nothing); an edit that reaches the end loses one final ","
// ("a;b" -> "a,b", "a;" -> "a", "a;;" -> "a,").
QString PFEdited(const QString& held, const QString& shown, const QList<qsizetype>& at, const QString& text);

// Why a key's area cannot be edited without losing a part of what the
// amplifier holds (its area shows `shown` of `held`); empty when it can.
QString PFKeptWhy(const QString& held, const QString& shown);

// The commands of a "^PF1"/"^PF2" reply: what follows the four-character
// header up to the ";".
QString PFValueFromReply(const QString& reply);

// ---- ATU settings per bin: eleven two-digit values, 160 m first.

using PerBinValues = BandArray;

// The values of an "^ABAB" reply: the header, a blank, eleven two-digit
// values split by single blanks, ";". nullopt for any other form (too few
// values, a value that is not two digits).
std::optional<PerBinValues> PerBinFromReply(const QString& reply);

// The values of the set command: each as a number with at least two digits
// and a blank after it ("5" -> "05 ", "" -> "00 ").
QString PerBinWriteValues(const PerBinValues& values);

// A value the user may send: one or two digits, 1 to 31.
bool PerBinValueInRange(const QString& text);

// The band names of the per-bin labels and messages ("160" ... "6").
QString BandName(int band);

// The message when OK or Apply finds an edited value outside 1 to 31.
QString PerBinRangeMessage(int band);

} // namespace cfgedit
