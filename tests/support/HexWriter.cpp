/*
 * Builds Intel HEX text from the record up: HexRecord formats and sums one line, and HexFile cuts
 * an image into such lines, adding a base record whenever the upper half of the address changes.
 */
#include "support/HexWriter.h"

#include <QFile>

namespace testsupport {

QByteArray HexRecord(uint8_t type, uint16_t address, const QByteArray& data, int checksumDelta)
{
    QByteArray bytes;
    // The count is a single byte, so `data` may hold at most 255 bytes.
    bytes.append(char(data.size()));
    bytes.append(char(address >> 8));
    bytes.append(char(address & 0xFF));
    bytes.append(char(type));
    bytes.append(data);
    uint8_t sum = 0;
    for (const char c : bytes)
        sum = uint8_t(sum + uint8_t(c));
    // The two's complement makes all bytes of a right record add up to 0 modulo 256: the end
    // record sums to 1, so its checksum is FF.
    bytes.append(char(uint8_t(0 - sum + checksumDelta)));
    return ':' + bytes.toHex().toUpper();
}

QByteArray HexLinearBase(uint32_t base)
{
    QByteArray upper;
    upper.append(char(base >> 24));
    upper.append(char((base >> 16) & 0xFF));
    return HexRecord(4, 0, upper);
}

QByteArray HexEndRecord()
{
    return HexRecord(1, 0, {});
}

QByteArray HexFile(const QByteArray& image, uint32_t base, int recordSize, const QByteArray& lineEnd,
                   bool skipErased)
{
    QByteArray out;
    // No 16-bit upper half equals this, so the first record written always gets a base record
    // before it.
    uint32_t currentUpper = 0xFFFFFFFFu;
    for (qsizetype at = 0; at < image.size(); at += recordSize) {
        const QByteArray chunk = image.mid(at, recordSize);
        if (skipErased && chunk.count(char(0xFF)) == chunk.size())
            continue;
        const uint32_t address = base + uint32_t(at);
        if ((address >> 16) != currentUpper) {
            currentUpper = address >> 16;
            out += HexLinearBase(address) + lineEnd;
        }
        out += HexRecord(0, uint16_t(address & 0xFFFF), chunk) + lineEnd;
    }
    out += HexEndRecord() + lineEnd;
    return out;
}

QByteArray PatternImage(qsizetype size, uint32_t seed)
{
    QByteArray image(size, '\0');
    uint32_t x = seed * 2654435761u + 12345u;
    for (char& c : image) {
        x = x * 1664525u + 1013904223u;
        c = char(x >> 24);
    }
    // Keeps the promise of a first word that is not zero.
    if (size >= 2 && image[0] == 0 && image[1] == 0)
        image[0] = 0x12;
    return image;
}

bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(bytes) == bytes.size();
}

} // namespace testsupport
