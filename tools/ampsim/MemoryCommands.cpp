/*
 * Converts between the text of the memory read and write commands and their binary form. The
 * parsers decode the hex fields first and then check count, length and checksum on the raw bytes,
 * so a request that comes back is complete and consistent. The formatters go the other way: they
 * join address, count and data, compute the checksum over those bytes and write it all as hex. The
 * functions share no state.
 */
#include "ampsim/MemoryCommands.h"

namespace ampsim {

namespace {

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Needs at least four bytes. Each goes through quint8 first, because a signed char such as 0xC0
// would otherwise spread its sign over the higher address bytes.
quint32 ToAddress(QByteArrayView b)
{
    return (quint32(quint8(b[0])) << 24) | (quint32(quint8(b[1])) << 16)
        | (quint32(quint8(b[2])) << 8) | quint32(quint8(b[3]));
}

} // namespace

quint8 Checksum(QByteArrayView bytes)
{
    unsigned sum = 0;
    for (const char c : bytes)
        sum += quint8(c);
    return quint8((0u - sum) & 0xFFu);
}

QByteArray AddressBytes(quint32 address)
{
    QByteArray b(4, '\0');
    b[0] = char(address >> 24);
    b[1] = char(address >> 16);
    b[2] = char(address >> 8);
    b[3] = char(address);
    return b;
}

QByteArray Hex(QByteArrayView bytes)
{
    return bytes.toByteArray().toHex().toUpper();
}

std::optional<QByteArray> ParseHex(QByteArrayView text)
{
    if (text.size() % 2 != 0)
        return std::nullopt;
    QByteArray out;
    out.reserve(text.size() / 2);
    for (qsizetype i = 0; i < text.size(); i += 2) {
        const int hi = HexDigit(text[i]);
        const int lo = HexDigit(text[i + 1]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        out.append(char(hi * 16 + lo));
    }
    return out;
}

std::optional<MemoryRequest> ParseReadRequest(QByteArrayView fields)
{
    if (fields.size() != 12)
        return std::nullopt;
    // A valid checksum brings the total to 0: 00 00 00 0A 02 adds up to 0x0C, its checksum is F4,
    // and 0x0C + 0xF4 = 0x100.
    const auto bytes = ParseHex(fields);
    if (!bytes || Checksum(*bytes) != 0)
        return std::nullopt;
    const int count = quint8(bytes->at(4));
    if (count < 1 || count > kMaxBlock)
        return std::nullopt;
    return MemoryRequest{ToAddress(*bytes), count, {}};
}

std::optional<MemoryRequest> ParseWriteRequest(QByteArrayView fields)
{
    // Twelve digits make six bytes, so the count at index 4 exists.
    if (fields.size() < 12)
        return std::nullopt;
    const auto bytes = ParseHex(fields);
    if (!bytes)
        return std::nullopt;
    const int count = quint8(bytes->at(4));
    // Six bytes surround the data: four of address, the count and the checksum.
    if (count < 1 || count > kMaxBlock || bytes->size() != 6 + count || Checksum(*bytes) != 0)
        return std::nullopt;
    return MemoryRequest{ToAddress(*bytes), count, bytes->mid(5, count)};
}

QByteArray FormatReadReply(quint32 address, QByteArrayView data, int checksumError)
{
    const QByteArray covered = AddressBytes(address) + char(data.size()) + data.toByteArray();
    const quint8 sum = quint8(Checksum(covered) + checksumError);
    return "^ER" + Hex(covered) + Hex(QByteArray(1, char(sum))) + ";";
}

QByteArray FormatReadRequest(quint32 address, int count)
{
    const QByteArray covered = AddressBytes(address) + char(count);
    return "^er" + Hex(covered) + Hex(QByteArray(1, char(Checksum(covered)))) + ";";
}

QByteArray FormatWriteRequest(quint32 address, QByteArrayView data)
{
    const QByteArray covered = AddressBytes(address) + char(data.size()) + data.toByteArray();
    return "^EW" + Hex(covered) + Hex(QByteArray(1, char(Checksum(covered)))) + ";";
}

} // namespace ampsim
