// The configuration memory's reply checks on arbitrary input. Any text is
// judged without a crash; a reply made from the input's address, count and
// data the way the amplifier makes it passes, and the same reply with one
// data digit changed fails.

#include "FuzzTarget.h"
#include "link/Globals.h"
#include "link/SaveRestoreConfig.h"

#include <cstdlib>

using namespace SaveRestoreConfig;

int FuzzInitialize(int*, char***)
{
    return 0;
}

int FuzzOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));

    // Arbitrary request and reply texts, cut where the input says.
    if (size >= 2) {
        const qsizetype cut = qsizetype(data[0]) % bytes.size();
        const QString request = QString::fromUtf8(bytes.mid(2, cut));
        const QString reply = QString::fromUtf8(bytes.mid(2 + cut));
        IsGoodERReply(request, reply, data[1] % 80);
        quint8 value = 0;
        HexPairToBin(reply.left(2), value);
        NibbleToBin(reply.left(1), value);
    }

    // A well-made reply: address, count (1 to 64) and data from the input.
    if (size < 5)
        return 0;
    const quint32 address = quint32(data[0]) << 24 | quint32(data[1]) << 16 | quint32(data[2]) << 8 | data[3];
    const quint8 count = quint8(data[4] % 64 + 1);
    QByteArray payload = bytes.mid(5, count);
    payload.resize(count, '\0');
    const QString request = FormatERCommand(address, count);
    const QString good = QStringLiteral("^ER") + Hex32(address) + Globals::Hex2(count) +
                         ByteArrayToHex(payload, count) + Globals::Hex2(Checksum(address, count, payload)) +
                         QLatin1Char(';');
    if (!IsGoodERReply(request, good, count))
        std::abort();
    // Letter case of the echo does not matter.
    if (!IsGoodERReply(request, good.toLower(), count))
        std::abort();
    // One data digit changed to another hex digit breaks the checksum.
    const qsizetype at = 13 + qsizetype(data[4]) % (2 * count);
    QString bad = good;
    bad[at] = bad[at] == QLatin1Char('0') ? QLatin1Char('1') : QLatin1Char('0');
    if (IsGoodERReply(request, bad, count))
        std::abort();
    // A reply one character short or long fails.
    if (IsGoodERReply(request, good.chopped(1), count) || IsGoodERReply(request, good + QLatin1Char(';'), count))
        std::abort();
    quint8 byte = 0;
    for (quint8 i = 0; i < count; ++i) {
        if (!HexPairToBin(good.mid(13 + 2 * i, 2), byte) || byte != quint8(payload[i]))
            std::abort();
    }
    return 0;
}
