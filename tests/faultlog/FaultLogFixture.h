#pragma once
// Fault-log entries built byte by byte, and the simulator's ring seeded
// with them.

#include "link/SimLink.h"

#include "ampsim/MemoryCommands.h"
#include "faultlog/FaultLogReader.h"
#include "support/TestEnvironment.h"

#include <QByteArray>
#include <QList>
#include <QStringList>

namespace faulttest {

using ampsim::Channel;
using testsupport::SimHarness;

// One 32-byte entry: the code, then fields written where they lie.
class Entry {
public:
    explicit Entry(quint8 code) : m_bytes(32, '\0') { m_bytes[0] = char(code); }

    Entry& Time(quint8 yy, quint8 mo, quint8 dd, quint8 hh, quint8 mi, quint8 ss)
    {
        const quint8 t[] = {yy, mo, dd, hh, mi, ss};
        for (int i = 0; i < 6; ++i)
            m_bytes[2 + i] = char(t[i]);
        return *this;
    }
    Entry& Word16(int at, quint16 v)
    {
        m_bytes[at] = char(v & 0xFF);
        m_bytes[at + 1] = char(v >> 8);
        return *this;
    }
    Entry& Word32(int at, quint32 v)
    {
        Word16(at, quint16(v & 0xFFFF));
        return Word16(at + 2, quint16(v >> 16));
    }
    Entry& Measure(quint16 freq, quint16 inp, quint16 fwd, quint16 refl, quint16 swr, quint8 pa, quint8 temp,
                   quint16 adc, quint16 value)
    {
        Word16(8, freq).Word16(10, inp).Word16(12, fwd).Word16(14, refl).Word16(16, swr);
        m_bytes[18] = char(pa);
        m_bytes[19] = char(temp);
        return Word16(20, adc).Word16(22, value);
    }
    operator QByteArray() const { return m_bytes; }

private:
    QByteArray m_bytes;
};

// The entry the seeded ring holds in `slot`: a measurement whose frequency
// is the slot's number, so that each line names where it came from.
inline QByteArray SlotEntry(int slot)
{
    return Entry(0x91).Time(0x24, 0x03, 0x15, 0x12, 0x34, 0x56).Measure(quint16(slot), 0, 0, 0, 0, 0, 0, 0, 0);
}

// Empties the ring (0xFF everywhere), sets the index and fills `filled`.
inline void SeedRing(SimHarness& sim, int index, const QList<int>& filled)
{
    sim.writeMemory(ampsim::kFaultRingAddress, QByteArray(ampsim::kFaultSlots * ampsim::kFaultEntrySize, char(0xFF)));
    sim.setFaultIndex(index);
    for (int slot : filled)
        sim.setFaultEntry(slot, SlotEntry(slot));
}

inline QList<int> Range(int from, int to) // from, from - 1, ..., to
{
    QList<int> filled;
    for (int s = from; s >= to; --s)
        filled << s;
    return filled;
}

// The ER requests in the simulator's log.
inline int ReadRequests(const SimHarness& sim)
{
    return int(sim.received().count("^er"));
}

class FaultLogTest : public linktest::SimLinkTest {
protected:
    void SetUp() override
    {
        SimLinkTest::SetUp();
        Globals::m_FirmwareStatus = QStringLiteral("Main");
    }
    static platform::ScriptedPrompts& prompts() { return testsupport::Prompts(); }
};

} // namespace faulttest
