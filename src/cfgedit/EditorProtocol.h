#pragma once
// The configuration editor's protocol text, without widgets or transport:
// when a reply is complete, which part of it answers the command, and the
// value forms of the settings. Text in, value out.

#include "platform/Controls.h"

#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace cfgedit {

// Eleven bands, 160 m to 6 m; the band sets' element 11 is "All".
inline constexpr int kBands = 11;
inline constexpr int kAllBands = 11;

using BandArray = std::array<QString, kBands>;

// The input waiting at the port holds a whole answer to the command whose
// reply starts with `prefix`: it ends in ";" and holds the prefix (in any
// letter case). A reply that is still arriving, or one that answers some
// other command, is not one.
bool ReplyReady(const QString& input, const QString& prefix);

// The one reply of `input` that answers the command: from the last
// occurrence of `prefix` (any letter case) up to and including the ";"
// after it. A stale reply in front of it, or another one behind it,
// cannot shift a value. Empty when the prefix is missing.
QString LastReply(const QString& input, const QString& prefix);

// The value of a reply taken by LastReply: what stands between the
// prefix and the final ";".
QString ReplyValue(const QString& reply, const QString& prefix);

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

} // namespace cfgedit
