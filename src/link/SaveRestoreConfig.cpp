#include "link/SaveRestoreConfig.h"

#include "link/Ask.h"
#include "link/DataIO.h"
#include "link/Globals.h"
#include "link/Identification.h"
#include "link/LinkHost.h"
#include "link/Protocol.h"
#include "platform/Clock.h"
#include "platform/Events.h"

namespace SaveRestoreConfig {

QString Hex32(qint64 value)
{
    return QStringLiteral("%1").arg(static_cast<quint32>(value), 8, 16, QLatin1Char('0')).toUpper();
}

QString ByteArrayToHex(const QByteArray& data, int count)
{
    QString out;
    for (int i = 0; i < count; ++i)
        out += Globals::Hex2(i < data.size() ? static_cast<quint8>(data[i]) : 0);
    return out;
}

bool NibbleToBin(const QString& digit, quint8& value)
{
    if (digit.isEmpty())
        return false;
    const char16_t c = digit[0].unicode();
    if (c >= u'0' && c <= u'9')
        value = static_cast<quint8>(c - u'0');
    else if (c >= u'a' && c <= u'f')
        value = static_cast<quint8>(c - u'a' + 10);
    else if (c >= u'A' && c <= u'F')
        value = static_cast<quint8>(c - u'A' + 10);
    else
        return false;
    return true;
}

bool HexPairToBin(const QString& pair, quint8& value)
{
    if (pair.isEmpty())
        return false;
    quint8 high = 0;
    quint8 low = 0;
    if (!NibbleToBin(pair.left(1), high) || !NibbleToBin(pair.right(1), low))
        return false;
    value = static_cast<quint8>(16 * high + low);
    return true;
}

quint8 Checksum(quint32 address, quint8 count, const QByteArray& data)
{
    unsigned sum = (address >> 24) + ((address >> 16) & 0xFF) + ((address >> 8) & 0xFF) + (address & 0xFF) + count;
    for (int i = 0; i < count; ++i)
        sum += i < data.size() ? static_cast<quint8>(data[i]) : 0;
    return static_cast<quint8>((0x100 - (sum & 0xFF)) & 0xFF);
}

QString FormatERCommand(quint32 address, quint8 count)
{
    return QStringLiteral("^er") + Hex32(address) + Globals::Hex2(count) + Globals::Hex2(Checksum(address, count)) +
           QLatin1Char(';');
}

QString FormatEWCommand(quint32 address, quint8 count, const QByteArray& data)
{
    return QStringLiteral("^EW") + Hex32(address) + Globals::Hex2(count) + ByteArrayToHex(data, count) +
           Globals::Hex2(Checksum(address, count, data)) + QLatin1Char(';');
}

bool IsGoodERReply(const QString& request, const QString& reply, int count)
{
    if (request.size() != 16 || reply.size() < 16)
        return false;
    if (reply.left(11).compare(request.left(11), Qt::CaseInsensitive) != 0)
        return false;
    if (reply.size() != 16 + 2 * count)
        return false;
    // The address bytes (characters 4 to 11), the count asked for, the data
    // and the checksum (characters 14 to 15 + 2n). The reply's echoed count
    // (characters 12 and 13) is not examined.
    unsigned sum = static_cast<unsigned>(count);
    for (int i = 3; i + 1 < reply.size() - 1; i += 2) {
        if (i == 11)
            continue;
        quint8 byte = 0;
        if (!HexPairToBin(reply.mid(i, 2), byte))
            return false;
        sum += byte;
    }
    return (sum & 0xFF) == 0;
}

QString ERReplyData(const QString& reply, int count)
{
    return reply.mid(13, 2 * count);
}

QString SendCommandGetResponse(const QString& request)
{
    // About one second: 10 ms, then 201 looks 5 ms apart.
    const devlink::Waited waited =
        devlink::Ask(devlink::AmpBytes(request).value_or(QByteArray()), {.firstMs = 10, .passMs = 5, .looks = 201});
    // A garbled answer is no answer, and no other is coming.
    return devlink::AmpText(waited.answer.reply);
}

std::optional<int> ReadSerialNumber()
{
    if (!Globals::IsMain())
        return std::nullopt;
    // A reply cut, garbled or late is asked for again: once in any case (a
    // reply held back comes out ahead of the next one, however long the
    // first wait took on a busy machine), a third time only within the
    // identification's usual time; a silent amplifier keeps the
    // identification waiting about two seconds.
    constexpr int kAsks = 3;
    constexpr qint64 kAskAgainWithinTicks = 90;
    const qint64 first = platform::Ticks();
    for (int ask = 0; ask < kAsks; ++ask) {
        if (ask > 0 && devlink::Transport().ClosedNotByUs())
            break;
        if (ask > 1 && platform::Ticks() - first > kAskAgainWithinTicks)
            break;
        if (const std::optional<int> number = devlink::WholeSerialNumber(SendCommandGetResponse(QStringLiteral("^sn;"))))
            return number;
    }
    return std::nullopt;
}

QString LinkLossAdviceAsOfNow()
{
    return QStringLiteral("As of ") + platform::CurrentClock().NowLocal().toString(QStringLiteral("HH:mm:ss")) +
           QStringLiteral(": ") + devlink::LinkLossAdvice();
}

QString ConcludedLossAdvice()
{
    const bool lost = devlink::Transport().LastRequestUnanswered() && devlink::ConcludeIfSilent();
    return lost ? LinkLossAdviceAsOfNow() : QString();
}

QString ClosedLinkAdvice()
{
    return devlink::Transport().ClosedNotByUs() ? ConcludedLossAdvice() : QString();
}

bool GetSerialNumber()
{
    // A number not read whole is no number of this amplifier's: 0, not
    // read, and the title shows none.
    Globals::m_SerialNumber = ReadSerialNumber().value_or(0);
    return Globals::IsMain();
}

} // namespace SaveRestoreConfig
