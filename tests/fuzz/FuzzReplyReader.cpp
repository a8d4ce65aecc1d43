// The reply readers on arbitrary bytes. The poll's reader: besides not
// crashing, where a read happens to end must never matter: the stream cut
// in two at a place the input chooses, and byte by byte, gives the state
// of the stream read at once, and the unterminated tail never outgrows its
// bound. The readers of a write's answer (a memory write's echo, a memory
// read's data, an editor setting's value after its set): any text is
// judged without a crash, what they accept has the form they describe, and
// an answer made from the input the way the amplifier makes it is taken.

#include "FuzzTarget.h"
#include "cfgedit/EditorProtocol.h"
#include "link/Globals.h"
#include "link/Protocol.h"
#include "link/SaveRestoreConfig.h"
#include "operate/ReplyParser.h"

#include <array>
#include <cstdlib>

namespace {

bool Same(const Operate::State& a, const Operate::State& b)
{
    return a.m_currentDisplay == b.m_currentDisplay && a.m_currentPowerStatus == b.m_currentPowerStatus &&
           a.m_currentAntenna == b.m_currentAntenna && a.m_currentBand == b.m_currentBand &&
           a.m_currentAtuInline == b.m_currentAtuInline && a.m_currentAtuMode == b.m_currentAtuMode &&
           a.m_currentCapacitor == b.m_currentCapacitor && a.m_currentInductor == b.m_currentInductor &&
           a.m_currentFault == b.m_currentFault && a.m_currentFrequency == b.m_currentFrequency &&
           a.m_currentPAVoltage == b.m_currentPAVoltage && a.m_currentSide == b.m_currentSide &&
           a.m_currentPACurrent == b.m_currentPACurrent && a.m_currentMode == b.m_currentMode &&
           a.m_currentSwr == b.m_currentSwr && a.m_currentSwrBypass == b.m_currentSwrBypass &&
           a.m_currentTemp == b.m_currentTemp && a.m_currentTuneState == b.m_currentTuneState &&
           a.m_currentOverdrive == b.m_currentOverdrive && a.m_currentPowerDissipated == b.m_currentPowerDissipated &&
           a.m_currentPowerForward == b.m_currentPowerForward && a.m_currentPowerInput == b.m_currentPowerInput &&
           a.m_currentPowerReflected == b.m_currentPowerReflected && a.m_received == b.m_received;
}

void Check(bool ok)
{
    if (!ok)
        std::abort();
}

// A memory write and the amplifier's echo of it ("^EW", address, count,
// their checksum, ";"). Arbitrary texts cut where the input says; then a
// write made from the input's address, count and data, whose echo is taken
// in either letter case and, with a digit changed, is not.
void MemoryWriteEchoes(const QByteArray& stream, qsizetype cut)
{
    const QByteArray write = stream.first(cut);
    const QByteArray reply = stream.sliced(cut);
    if (devlink::ConfirmsWrite(write, reply)) {
        Check(reply.size() == 16 && reply.endsWith(';'));
        Check(reply.sliced(3, 10).toUpper() == write.sliced(3, 10).toUpper());
    }
    if (stream.size() < 5)
        return;
    using namespace SaveRestoreConfig;
    const auto* at = reinterpret_cast<const uchar*>(stream.constData());
    const quint32 address = quint32(at[0]) << 24 | quint32(at[1]) << 16 | quint32(at[2]) << 8 | at[3];
    const quint8 count = quint8(at[4] % 64 + 1);
    const QByteArray made = FormatEWCommand(address, count, stream.sliced(5)).toUtf8();
    const QByteArray echo =
        (QStringLiteral("^EW") + Hex32(address) + Globals::Hex2(count) + Globals::Hex2(Checksum(address, count)) +
         QLatin1Char(';'))
            .toUtf8();
    Check(devlink::ConfirmsWrite(made, echo));
    Check(devlink::ConfirmsWrite(made, echo.toLower()));
    QByteArray changed = echo;
    const qsizetype digit = 3 + qsizetype(at[4]) % 12;
    changed[digit] = changed[digit] == '0' ? '1' : '0';
    Check(!devlink::ConfirmsWrite(made, changed));
    Check(!devlink::ConfirmsWrite(made, "^EW?;"));
}

// The data of a memory read's reply: from a reply that passes the read's
// test, exactly the hex digits between the count and the checksum; from a
// reply made of the input's bytes, those bytes.
void MemoryReadData(const QByteArray& stream, uint8_t chooser)
{
    using namespace SaveRestoreConfig;
    const int count = chooser % 64 + 1;
    const QString reply = QString::fromUtf8(stream);
    const QString data = ERReplyData(reply, count);
    Check(data.size() <= 2 * count);
    if (reply.size() >= 16 && IsGoodERReply(QStringLiteral("^er") + reply.mid(3, 13), reply, count)) {
        Check(data.size() == 2 * count);
        Check(reply == reply.left(13) + data + reply.right(3));
        quint8 byte = 0;
        for (int i = 0; i < count; ++i)
            Check(HexPairToBin(data.mid(2 * i, 2), byte));
    }
    const quint32 address = quint32(chooser) << 8;
    const auto size = quint8(count);
    QByteArray payload = stream.first(std::min<qsizetype>(stream.size(), count));
    payload.resize(count, '\0');
    const QString good = QStringLiteral("^ER") + Hex32(address) + Globals::Hex2(size) + ByteArrayToHex(payload, count) +
                         Globals::Hex2(Checksum(address, size, payload)) + QLatin1Char(';');
    Check(IsGoodERReply(FormatERCommand(address, size), good, count));
    Check(ERReplyData(good, count) == ByteArrayToHex(payload, count));
    // Its digits in either letter case read back as the bytes.
    Check(QByteArray::fromHex(ERReplyData(good.toLower(), count).toLatin1()) == payload);
}

// Whether an editor setting's answer holds the value sent: for every word,
// a value is the same as itself, and the comparison goes both ways.
void SettingValues(const QByteArray& stream, qsizetype cut, uint8_t chooser)
{
    static constexpr std::array<const char*, 22> kWords = {
        "aeab", "apab", "hsab", "aa", "xk", "bt", "stsab", "staab", "stbab", "stnab", "ip",
        "cp",   "nm",   "gw",   "dh", "wl", "pf1", "pf2",  "abab",  "ma",    "zz",    "",
    };
    const QByteArrayView word(kWords[chooser % kWords.size()]);
    const QString sent = QString::fromUtf8(stream.first(cut));
    const QString answered = QString::fromUtf8(stream.sliced(cut));
    Check(cfgedit::SameSettingValue(word, sent, sent));
    Check(cfgedit::SameSettingValue(word, answered, answered));
    Check(cfgedit::SameSettingValue(word, sent, answered) == cfgedit::SameSettingValue(word, answered, sent));
}

} // namespace

int FuzzInitialize(int*, char***)
{
    return 0;
}

int FuzzOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    // The first byte chooses where the stream is cut; the rest is the stream.
    const QByteArray stream(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    // A reply or tail past the bound keeps its start however the reads cut
    // it, so every stream reads the same in one, two or many reads.
    const qsizetype cut = stream.isEmpty() ? 0 : qsizetype(data[0]) * stream.size() / 255;

    Operate::State whole;
    QByteArray buffer = stream;
    const bool wholeDisplay = Operate::processVLAdata(buffer, whole);
    Check(buffer.size() <= Operate::kMaxReplyTail);
    Check(!buffer.contains(';'));

    Operate::State twoReads;
    QByteArray two = stream.first(cut);
    bool display = Operate::processVLAdata(two, twoReads);
    two += stream.sliced(cut);
    display = Operate::processVLAdata(two, twoReads) || display;
    Check(Same(whole, twoReads));
    Check(two == buffer);
    Check(display == wholeDisplay);

    if (stream.size() <= 512) {
        Operate::State bytewise;
        QByteArray one;
        for (const char c : stream) {
            one += c;
            Operate::processVLAdata(one, bytewise);
        }
        Check(Same(whole, bytewise));
        Check(one == buffer);
    }

    MemoryWriteEchoes(stream, cut);
    MemoryReadData(stream, data[0]);
    SettingValues(stream, cut, data[0]);
    return 0;
}
