// The configuration file's reader on arbitrary file contents: one line per
// CR (and the unfinished rest), none holding a CR; a MEM4 line that parses
// has a block address inside the memory; the CRC chains.

#include "FuzzSupport.h"
#include "FuzzTarget.h"
#include "config/ConfigFile.h"
#include "link/Globals.h"

using fuzzsupport::Check;
using namespace SaveRestoreConfig;

int FuzzOneInput(const uint8_t* data, size_t size)
{
    const QByteArray file(reinterpret_cast<const char*>(data), qsizetype(size));
    Globals::m_dwCrc32 = 0;
    LineReader reader(file);
    QString line;
    qsizetype lines = 0;
    for (;;) {
        const bool ended = reader.GetLine(line);
        Check(!line.contains(QLatin1Char('\r')));
        Check(++lines <= file.count('\r') + 1);
        if (IsMem(line)) {
            quint32 address = 0;
            QByteArray block(kBlockSize, '\0');
            if (ParseMemLine(line, address, block)) {
                Check(IsValidAddress(address));
                Check(address < kMemorySize && address % kBlockSize == 0);
                Check(block.size() == kBlockSize);
            }
        }
        quint32 crc = 0;
        if (IsCrc32(line) && ParseCrcLine(line, crc))
            CrcCompareMessage(crc, Globals::m_dwCrc32);
        if (IsSerialNumber(line))
            SerialNumberOf(line);
        if (!ended)
            break;
    }
    // The chained CRC is the CRC of the texts joined.
    const QByteArray half = file.left(file.size() / 2);
    Check(CalcCrc32(CalcCrc32(0, half), file.mid(half.size())) == CalcCrc32(0, file));
    return 0;
}
