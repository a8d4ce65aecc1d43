// The poll's reply reader on arbitrary bytes. Besides not crashing, where a
// read happens to end must never matter: the stream cut in two at a place
// the input chooses, and byte by byte, gives the state of the stream read
// at once, and the unterminated tail never outgrows its bound.

#include "FuzzTarget.h"
#include "operate/ReplyParser.h"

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
    return 0;
}
