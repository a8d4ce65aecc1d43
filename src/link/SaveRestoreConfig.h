#pragma once
// The configuration memory's access commands and the request/reply routine
// of the tools that read and write it. ER reads and EW writes up to 64
// bytes; both carry an 8-digit hex address, a 2-digit count and a
// two's-complement checksum over the address bytes, the count and the
// data, so that the covered bytes and the checksum add up to 0 mod 256.
//
//   ^er0000000A02F4;            read 2 bytes at 0x0A
//   ^ER0000000A023412AE;        its reply: 0x34 0x12
//   ^EW0000000A023412AE;        write the same two bytes

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <optional>

namespace SaveRestoreConfig {

// Address as exactly 8 upper-case hex digits (two's complement when
// negative): 0x3FFC0 -> "0003FFC0", -1 -> "FFFFFFFF".
QString Hex32(qint64 value);

// data[0..count) as two upper-case hex digits each, no separators.
QString ByteArrayToHex(const QByteArray& data, int count);

// One hex digit; false (value unchanged) for anything else or "".
bool NibbleToBin(const QString& digit, quint8& value);
// First character high digit, last character low digit.
bool HexPairToBin(const QString& pair, quint8& value);

// The checksum over the address bytes, the count and the data.
quint8 Checksum(quint32 address, quint8 count, const QByteArray& data = {});

QString FormatERCommand(quint32 address, quint8 count);
// data must hold at least `count` bytes; missing ones count as 0.
QString FormatEWCommand(quint32 address, quint8 count, const QByteArray& data);

// The configuration save's test of a reply to an ER request for `count`
// bytes: the echo of "^er" and the address (letter case ignored), the
// exact length, and a checksum that adds up over the address, `count`,
// the data and the checksum; the echoed count is not examined. A group
// that is not hex fails the test.
bool IsGoodERReply(const QString& request, const QString& reply, int count);
// The data of a reply that passed IsGoodERReply for `count` bytes, as its
// hex digits (after "^ER", the address and the count).
QString ERReplyData(const QString& reply, int count);

// Flush, write the request unchanged, and wait about one second, the event
// loop running, for its answer (devlink::AnswerTo: late replies to other
// questions are set aside). Returns the answer, "^" to ";", or "" when no
// whole answer came; at once when the link closes under the wait.
QString SendCommandGetResponse(const QString& request);

// The serial number from "^sn;" when main firmware answers it whole;
// a reply that is not whole is asked for again, a few times within about
// two seconds. Nothing when it could not be read.
std::optional<int> ReadSerialNumber();

// Why the link is lost, with what to do about it (devlink::LinkLossAdvice),
// for a tool's message: the message may stand long after the link came
// back by itself, so it says when this was so ("As of 14:05:09: ...").
QString LinkLossAdviceAsOfNow();

// For a tool's message after an exchange that went unanswered: when the
// link closed under it, or the amplifier, asked to name itself, says
// nothing either, the whole window learns the loss now (ConcludeIfSilent)
// and the advice as of now explains the message; "" while the amplifier is
// there.
QString ConcludedLossAdvice();
// The same for a link that closed under the exchange alone: a silent
// amplifier is left for the tool's frame to conclude.
QString ClosedLinkAdvice();

// Sets Globals::m_SerialNumber from ReadSerialNumber, 0 when it could not
// be read. True exactly when the state is "Main".
bool GetSerialNumber();

} // namespace SaveRestoreConfig
