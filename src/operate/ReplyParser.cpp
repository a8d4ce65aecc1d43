#include "operate/ReplyParser.h"

#include "link/Protocol.h"

#include <QByteArrayView>
#include <QList>
#include <algorithm>

namespace Operate {

namespace {

// Characters from `start` (0-based) for `length` characters, or fewer when
// the reply is shorter; nothing at all when it does not reach `start`.
QStringView Mid(QStringView s, qsizetype start, qsizetype length = -1)
{
    if (start >= s.size())
        return {};
    const qsizetype available = s.size() - start;
    return s.mid(start, length < 0 || length > available ? available : length);
}

bool HasPrefix(QStringView reply, QStringView prefix)
{
    return reply.size() >= prefix.size()
        && reply.first(prefix.size()).compare(prefix, Qt::CaseInsensitive) == 0;
}

// The replies the poll asks for, by their command words.
constexpr const char* kPollWords[] = {"ds", "on", "an", "bn", "ai", "am", "cr", "fl", "fq", "lr", "vmh", "si",
                                      "pc", "os", "sw", "sb", "tm", "tp", "oc", "pwd", "pwf", "pwi", "pwr"};

// A reply to one of the poll's queries whose value reads as that query's
// (devlink::ReadsAs): "^BN#5" is no band, "^PC#12" no PA current.
bool ReadsWhole(QStringView reply)
{
    const QByteArray bytes = devlink::AmpBytes(reply).value_or(QByteArray());
    return std::any_of(std::begin(kPollWords), std::end(kPollWords),
                       [&bytes](const char* word) { return devlink::ReadsAs(bytes, word); });
}

} // namespace

qint64 DecimalValue(QStringView text)
{
    qsizetype i = 0;
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) {
        negative = text[i] == u'-';
        ++i;
    }
    // Whole digits only: a fraction is truncated away in any case, and every
    // reply value is at most six characters, so nothing can overflow.
    qint64 value = 0;
    while (i < text.size() && text[i] >= u'0' && text[i] <= u'9') {
        value = value * 10 + (text[i].unicode() - u'0');
        ++i;
    }
    return negative ? -value : value;
}

qint64 HexValue(QStringView text)
{
    qint64 value = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        int digit = -1;
        if (u >= u'0' && u <= u'9')
            digit = u - u'0';
        else if (u >= u'a' && u <= u'f')
            digit = u - u'a' + 10;
        else if (u >= u'A' && u <= u'F')
            digit = u - u'A' + 10;
        if (digit < 0)
            break;
        value = value * 16 + digit;
    }
    return value;
}

bool StoreReply(QStringView reply, State& state)
{
    bool display = false;
    // A reply that does not read whole is dropped: the panel keeps the
    // last value read, and the next sweep asks again.
    if (!ReadsWhole(reply))
        return display;

    // Three-character prefixes; the value starts at the fourth character.
    if (HasPrefix(reply, u"^DS")) {
        state.m_received |= kDisplay;
        state.m_currentDisplay = Mid(reply, 3).toString();
        display = true;
    } else if (HasPrefix(reply, u"^ON")) {
        state.m_received |= kPowerStatus;
        state.m_currentPowerStatus = quint8(DecimalValue(Mid(reply, 3, 1)) & 0xFF);
    } else if (HasPrefix(reply, u"^AN")) {
        state.m_received |= kAntenna;
        state.m_currentAntenna = DecimalValue(Mid(reply, 3, 1));
    } else if (HasPrefix(reply, u"^BN")) {
        state.m_received |= kBand;
        state.m_currentBand = DecimalValue(Mid(reply, 3, 2));
    } else if (HasPrefix(reply, u"^AI")) {
        state.m_received |= kAtuInline;
        state.m_currentAtuInline = DecimalValue(Mid(reply, 3, 1));
    } else if (HasPrefix(reply, u"^AM")) {
        state.m_received |= kAtuMode;
        state.m_currentAtuMode = Mid(reply, 3, 1).toString();
    } else if (HasPrefix(reply, u"^CR")) {
        state.m_received |= kCapacitor;
        state.m_currentCapacitor = quint8(HexValue(Mid(reply, 3, 2)) & 0xFF);
        // The amplifier has said which relays are in: the bank is settled.
        state.m_CapacitorChanged = false;
    } else if (HasPrefix(reply, u"^FL")) {
        state.m_received |= kFault;
        state.m_currentFault = HexValue(Mid(reply, 3, 2));
    } else if (HasPrefix(reply, u"^FQ")) {
        state.m_received |= kFrequency;
        state.m_currentFrequency = Mid(reply, 3, 5).toString();
    } else if (HasPrefix(reply, u"^LR")) {
        state.m_received |= kInductor;
        state.m_currentInductor = quint8(HexValue(Mid(reply, 3, 2)) & 0xFF);
        state.m_InductorChanged = false;
    } else if (HasPrefix(reply, u"^VM")) {
        state.m_received |= kPAVoltage;
        // The reply echoes the query's unit letter ("^VMH053125"): skip it.
        state.m_currentPAVoltage = DecimalValue(Mid(reply, 4, 6));
    } else if (HasPrefix(reply, u"^SI")) {
        state.m_received |= kSide;
        state.m_currentSide = Mid(reply, 3, 1).toString();
    } else if (HasPrefix(reply, u"^PC")) {
        state.m_received |= kPACurrent;
        state.m_currentPACurrent = DecimalValue(Mid(reply, 3, 3));
    } else if (HasPrefix(reply, u"^OS")) {
        state.m_received |= kMode;
        state.m_currentMode = Mid(reply, 3, 1).toString();
    } else if (HasPrefix(reply, u"^SW")) {
        state.m_received |= kSwr;
        state.m_currentSwr = DecimalValue(Mid(reply, 3, 3));
    } else if (HasPrefix(reply, u"^SB")) {
        state.m_received |= kSwrBypass;
        state.m_currentSwrBypass = DecimalValue(Mid(reply, 3, 3));
    } else if (HasPrefix(reply, u"^TM")) {
        state.m_received |= kTemp;
        state.m_currentTemp = DecimalValue(Mid(reply, 3, 3));
    } else if (HasPrefix(reply, u"^TP")) {
        state.m_received |= kTuneState;
        state.m_currentTuneState = Mid(reply, 3, 1).toString();
    } else if (HasPrefix(reply, u"^OC")) {
        state.m_received |= kOverdrive;
        state.m_currentOverdrive = HexValue(Mid(reply, 3, 2));
    }

    // The four power replies share "^PW" and are told apart by a fourth letter.
    if (HasPrefix(reply, u"^PWD")) {
        state.m_currentPowerDissipated = DecimalValue(Mid(reply, 4, 4));
        state.m_received |= kPowerDissipated;
    } else if (HasPrefix(reply, u"^PWF")) {
        state.m_currentPowerForward = DecimalValue(Mid(reply, 4, 4));
        state.m_received |= kPowerForward;
    } else if (HasPrefix(reply, u"^PWI")) {
        state.m_currentPowerInput = DecimalValue(Mid(reply, 4, 4));
        state.m_received |= kPowerInput;
    } else if (HasPrefix(reply, u"^PWR")) {
        state.m_currentPowerReflected = DecimalValue(Mid(reply, 4, 4));
        state.m_received |= kPowerReflected;
    }

    return display;
}

namespace {

// Stores the replies that end at or before `lastTerminator`, from the
// start of `buffer`. With `stopAtDisplay` it stops after the first display
// reply. Returns where the next reply starts; sets `display` when a display
// reply was among those stored.
qsizetype StoreReplies(const QByteArray& buffer, qsizetype lastTerminator, State& state, bool stopAtDisplay,
                       bool& display)
{
    qsizetype start = 0;
    while (start <= lastTerminator) {
        const qsizetype end = buffer.indexOf(';', start);
        // No reply the panel shows comes near the bound: a longer one is cut
        // before it is decoded, so its text can never cost the window more
        // than the bound's worth of layout, whichever link it came over.
        const qsizetype length = std::min(end - start, kMaxReplyTail);
        const QString reply = devlink::AmpText(QByteArrayView(buffer).sliced(start, length));
        start = end + 1;
        if (StoreReply(reply, state)) {
            display = true;
            if (stopAtDisplay)
                break;
        }
    }
    return start;
}

// Keeps the unterminated tail for the next read. Past the bound only its
// start is kept: the reply is cut there when its terminator comes, however
// the link split it into reads.
void KeepTail(QByteArray& m_VLAdata, const QByteArray& tail)
{
    m_VLAdata = tail.first(std::min(tail.size(), kMaxReplyTail));
}

} // namespace

bool processVLAdata(QByteArray& m_VLAdata, State& state)
{
    const QByteArray buffer = m_VLAdata;
    // What follows the last ";" is the unterminated tail; it waits for the
    // rest of its reply.
    const qsizetype lastTerminator = buffer.lastIndexOf(';');
    bool display = false;
    StoreReplies(buffer, lastTerminator, state, false, display);
    KeepTail(m_VLAdata, buffer.mid(lastTerminator + 1));
    return display;
}

std::optional<QByteArray> processUntilDisplay(QByteArray& m_VLAdata, State& state)
{
    const QByteArray buffer = m_VLAdata;
    const qsizetype lastTerminator = buffer.lastIndexOf(';');
    bool display = false;
    const qsizetype next = StoreReplies(buffer, lastTerminator, state, true, display);
    if (display) {
        m_VLAdata.clear();
        return buffer.mid(next);
    }
    KeepTail(m_VLAdata, buffer.mid(lastTerminator + 1));
    return std::nullopt;
}

} // namespace Operate
