#pragma once
// Intel HEX text for firmware tests: records with right or deliberately
// wrong checksums, line ends of choice and anything between records, and
// whole files that describe a flash image.

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace testsupport {

// One record ":" count address type data checksum, upper-case digits.
// `checksumDelta` is added to the right checksum (non-zero: a wrong one).
QByteArray HexRecord(uint8_t type, uint16_t address, const QByteArray& data, int checksumDelta = 0);
// The extended linear address record for the upper 16 bits of `base`.
QByteArray HexLinearBase(uint32_t base);
QByteArray HexEndRecord();

// A whole file for `image`, placed at `base` (0x1D000000 for the flash),
// in data records of `recordSize` bytes, each followed by `lineEnd`; runs
// of 0xFF that fill a whole record are left out when `skipErased` is set.
QByteArray HexFile(const QByteArray& image, uint32_t base = 0x1D000000, int recordSize = 16,
                   const QByteArray& lineEnd = "\r\n", bool skipErased = false);

// A flash image of `size` bytes whose first word is not zero, filled with
// a repeatable pattern.
QByteArray PatternImage(qsizetype size, uint32_t seed = 1);

// Writes `bytes` to `path` (binary); false when it cannot.
bool WriteFile(const QString& path, const QByteArray& bytes);

} // namespace testsupport
