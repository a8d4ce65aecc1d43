// Fault-log replies and entries on arbitrary text: the reply check either
// refuses or hands over exactly the requested number of hex pairs, and any
// 64 characters decode into an entry whose listing line is one line.

#include "FuzzSupport.h"
#include "FuzzTarget.h"
#include "faultlog/FaultEntry.h"
#include "faultlog/FaultLogReader.h"
#include "link/SaveRestoreConfig.h"

using fuzzsupport::Check;

int FuzzOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    // Two bytes choose the slot read; the rest is the reply text.
    const quint16 slot = quint16((data[0] | data[1] << 8) % faultlog::kSlotCount);
    const QString reply = QString::fromLatin1(reinterpret_cast<const char*>(data) + 2, qsizetype(size - 2));
    const QString request =
        SaveRestoreConfig::FormatERCommand(faultlog::kRingAddress + quint32(slot) * faultlog::kEntrySize, 32);
    QString entryHex = QStringLiteral("unchanged");
    if (faultlog::ParseResponse(request, reply, entryHex))
        Check(entryHex.size() == 64);
    else
        entryHex = reply.left(64);
    const faultlog::aFaultEntry entry = faultlog::ParseFaultEntry(entryHex);
    const QString line = faultlog::FaultLine(slot, entry);
    Check(!line.contains(QLatin1Char('\n')) && !line.contains(QLatin1Char('\r')));
    // The index reply too.
    QString index;
    if (faultlog::ParseResponse(SaveRestoreConfig::FormatERCommand(faultlog::kIndexAddress, 2), reply, index))
        Check(index.size() == 4);
    return 0;
}
