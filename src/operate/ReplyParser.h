#pragma once
// The poll's reply parser: cuts the received stream at ";" and stores each
// reply that reads whole in the operate state by its prefix ("^AN", "^PWF",
// ...), ignoring letter case. The stream is cut as bytes and each reply decoded on its own,
// so a broken or split UTF-8 sequence can never take a terminator with it.

#include "operate/OperateState.h"

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <optional>

namespace Operate {

// No reply the amplifier sends comes near this length, nor can the panel
// show one that does: a longer reply is cut to this length before it is
// stored, however the link split it into reads. The unterminated tail keeps
// at most this much, so the buffer cannot grow without bound when a peer
// never sends ";".
inline constexpr qsizetype kMaxReplyTail = 1024;

// Parses `m_VLAdata` (bytes as received): every terminated reply is stored
// in `state`; the unterminated tail stays in the buffer for the next read.
// Returns true when a display reply ("^DS") was among them: it closes every
// poll batch, so the caller raises its clear-to-send flag.
bool processVLAdata(QByteArray& m_VLAdata, State& state);

// The same, but only up to the first display reply, which ends a poll
// batch: returns the bytes after it (which are no poll replies), or nothing
// while no display reply has come, the unterminated tail kept as above.
std::optional<QByteArray> processUntilDisplay(QByteArray& m_VLAdata, State& state);

// Stores one reply (the text between two terminators). Returns true for a
// display reply. A reply that does not read whole as the answer to one of
// the poll's queries (devlink::ReadsAs: unknown, empty, cut short, a field
// garbled) stores nothing: the last value read stands.
bool StoreReply(QStringView reply, State& state);

// The number value of a reply's text: its leading decimal number truncated
// toward zero, 0 when there is none ("012" -> 12, "5x" -> 5, "x" -> 0).
qint64 DecimalValue(QStringView text);

// The value of hexadecimal digits at the start of `text`, 0 when there are
// none ("A5" -> 165, "G1" -> 0).
qint64 HexValue(QStringView text);

} // namespace Operate
