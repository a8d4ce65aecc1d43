#pragma once
// The configuration-memory read ("^er") and write ("^EW") commands: fixed
// width upper-case hex fields and a two's-complement checksum, so that all
// covered bytes plus the checksum add up to 0 modulo 256.

#include <QByteArray>
#include <QByteArrayView>
#include <QtGlobal>
#include <optional>

namespace ampsim {

inline constexpr quint32 kMemorySize = 0x40000;       // 256 KiB configuration memory
inline constexpr int kMaxBlock = 64;                  // bytes per read or write command
inline constexpr quint32 kFaultIndexAddress = 0x0A;   // 16-bit little-endian newest slot
inline constexpr quint32 kFaultRingAddress = 0x38000; // first slot of the fault-log ring
inline constexpr int kFaultSlots = 1024;
inline constexpr int kFaultEntrySize = 32;

// (0 - sum of the bytes) mod 256.
quint8 Checksum(QByteArrayView bytes);

// The four address bytes, most significant first.
QByteArray AddressBytes(quint32 address);

// Upper-case hex, two digits per byte, no separators.
QByteArray Hex(QByteArrayView bytes);

// Reads pairs of hex digits (either case); nullopt when the length is odd or
// any character is not a hex digit.
std::optional<QByteArray> ParseHex(QByteArrayView text);

// A parsed memory command: address, data (empty for a read) and, for a
// read, the count asked for.
struct MemoryRequest {
    quint32 address = 0;
    int count = 0;
    QByteArray data;
};

// The text after "^er" and before ";": 8 address digits, 2 count digits and
// 2 checksum digits. nullopt for a wrong length, a non-hex digit, a count
// outside 1..64 or a checksum that does not add up.
std::optional<MemoryRequest> ParseReadRequest(QByteArrayView fields);

// The text after "^EW" and before ";": address, count, count data bytes and
// the checksum. nullopt on the same grounds as a read.
std::optional<MemoryRequest> ParseWriteRequest(QByteArrayView fields);

// "^ER" + address + count + data + checksum + ";"; `checksumError` is added
// to the checksum (for the wrong-checksum fault).
QByteArray FormatReadReply(quint32 address, QByteArrayView data, int checksumError = 0);

// The request forms, as the program writes them.
QByteArray FormatReadRequest(quint32 address, int count);
QByteArray FormatWriteRequest(quint32 address, QByteArrayView data);

} // namespace ampsim
