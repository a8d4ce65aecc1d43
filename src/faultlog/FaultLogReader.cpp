/*
 * Walks the fault ring backwards through request/reply exchanges and hands each decoded entry to
 * the owner's hook. The index is fetched first, because it sets both the starting slot and the
 * slot at which the walk has come full circle. A reply's digits reach the decoder only through
 * ParseResponse, which leaves them in m_buffer.
 */
#include "faultlog/FaultLogReader.h"

#include "link/SaveRestoreConfig.h"

namespace faultlog {

using SaveRestoreConfig::FormatERCommand;
using SaveRestoreConfig::HexPairToBin;
using SaveRestoreConfig::SendCommandGetResponse;

bool ParseResponse(const QString& request, const QString& reply, QString& data)
{
    constexpr int kMaxCount = 64;
    if (request.size() != 16)
        return false;
    // "^er", the address and the count echoed; the amplifier answers with
    // the letters in upper case.
    if (reply.left(13).compare(request.left(13), Qt::CaseInsensitive) != 0)
        return false;
    unsigned sum = 0;
    for (int at = 3; at < 11; at += 2) {
        quint8 byte = 0;
        if (!HexPairToBin(reply.mid(at, 2), byte))
            return false;
        sum += byte;
    }
    quint8 count = 0;
    if (!HexPairToBin(request.mid(11, 2), count) || count > kMaxCount)
        return false;
    sum += count;
    // 13 echoed characters, two digits per byte, two of checksum and one closing character: 80 for
    // 32 bytes. The exact length keeps every mid() below within the reply.
    if (reply.size() != 16 + 2 * count)
        return false;
    // From here on a failure leaves `data` empty or partly filled, so callers use it only after
    // true.
    data.clear();
    for (int i = 0; i < count; ++i) {
        const QString pair = reply.mid(13 + 2 * i, 2);
        quint8 byte = 0;
        if (!HexPairToBin(pair, byte))
            return false;
        data += pair;
        sum += byte;
    }
    quint8 checksum = 0;
    if (!HexPairToBin(reply.mid(13 + 2 * count, 2), checksum))
        return false;
    sum += checksum;
    // Address 0x0A, count 2 and data 05 00 add up to 0x11; checksum EF brings that to 0x100, whose
    // low byte is 0.
    return (sum & 0xFF) == 0;
}

FaultLogReader::End FaultLogReader::Begin()
{
    m_buffer.clear();
    const QString indexRequest = FormatERCommand(kIndexAddress, 2);
    if (!ParseResponse(indexRequest, SendCommandGetResponse(indexRequest), m_buffer))
        return End::IndexReadFailed;
    quint8 low = 0;
    quint8 high = 0;
    // ParseResponse has already accepted both pairs as hex, so the results need no test. Digits
    // "0501" give slot 256 x 1 + 5 = 261.
    HexPairToBin(m_buffer.mid(0, 2), low);
    HexPairToBin(m_buffer.mid(2, 2), high);
    const int index = 256 * high + low;
    // An index outside the ring would walk addresses past the end of the
    // memory: the index is as good as unread.
    if (index >= kSlotCount)
        return End::IndexReadFailed;
    m_index = index;
    m_lastIndex = index;
    m_buffer.clear();

    for (int read = 0; read < kSlotCount; ++read) {
        if (m_hooks.closeRequested && m_hooks.closeRequested())
            return End::CloseRequest;
        const QString request = FormatERCommand(kRingAddress + quint32(kEntrySize) * quint32(m_index), kEntrySize);
        if (!ParseResponse(request, SendCommandGetResponse(request), m_buffer))
            return End::ReadFailed;
        faultEntry = ParseFaultEntry(m_buffer);
        if (faultEntry.faultCode == kEmptyCode)
            return End::Normal;
        if (m_hooks.addLine)
            m_hooks.addLine(quint16(m_index), faultEntry);
        // Slot 0 steps to 1024 - 1 = 1023.
        m_index = (m_index == 0 ? kSlotCount : m_index) - 1;
        if (m_index == m_lastIndex)
            return End::Normal; // every slot of the ring listed
    }
    return End::Normal;
}

QString FaultLogReader::Message(End end)
{
    switch (end) {
    case End::IndexReadFailed:
        return kIndexReadFailed;
    case End::ReadFailed:
        return kReadFailed;
    case End::Normal:
    case End::CloseRequest:
        break;
    }
    return {};
}

} // namespace faultlog
