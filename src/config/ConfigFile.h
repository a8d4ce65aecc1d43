#pragma once
// The configuration file: a text image of the amplifier's whole 256 KiB
// configuration memory, CR LF lines of printable ASCII, ending in a line
// that carries the CRC-32 of every line before it.
//
//   *VLA2200 Configuration saved on 2024-03-02 at 14:05:09      comments
//   VLA2200 Utility Revision = ... / VLA2200 Firmware Revision = ...
//   VLA2200 Serial Number = 01234
//   MEM4 00000000 40 <128 hex digits>                           4096 blocks
//   CRC32 = 0x1A2B3C4D
//
// The CRC runs over the line texts without their line ends (zlib's CRC-32,
// chained line by line); the CRC line holds its bitwise complement. The
// reader ends a line at CR (a following LF is dropped), so CR LF and lone
// CR files read alike and an LF-only file is one unfinished line.
//
// Widget-free: the save and the restore drive it.

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>
#include <QtGlobal>

namespace SaveRestoreConfig {

inline constexpr quint32 kMemorySize = 0x40000;   // bytes of configuration memory
inline constexpr int kBlockSize = 64;             // bytes per MEM4 line
inline constexpr quint32 kFaultRingStart = 0x38000; // the fault-log ring: never restored
inline constexpr quint32 kProtectedBytes = 16;    // 0x0-0xF: never restored

// The running CRC after `text` is added to `crc` (chained: the CRC of two
// texts added in turn is the CRC of both joined).
quint32 CalcCrc32(quint32 crc, QByteArrayView text);
// Adds `text` to Globals::m_dwCrc32.
void CalcCrc32(const QString& text);

// The writer's lines.
QString CreationLine(const QDateTime& local);
QString UtilityRevisionLine(const QString& shortVersion);
QString FirmwareRevisionLine(const QString& version);
QString SerialNumberLine(int serialNumber);
// "MEM4 " + address (8 hex digits) + " 40 " + the 128 data characters.
QString MemLine(quint32 address, const QString& dataHex);
// "CRC32 = 0x" + the complement of the running CRC in 8 hex digits.
QString CrcLine(quint32 runningCrc);
extern const char* const kDoNotEditLine;
extern const char* const kMakeChangesLine;

// Reads the lines of a file held in memory, one at a time, adding each
// (but a CRC line) to Globals::m_dwCrc32.
class LineReader {
public:
    explicit LineReader(QByteArray file) : m_file(std::move(file)) {}
    // The next line into `line`, without its end. True when a CR ended it;
    // false at the end of the file (then `line` holds an unfinished last
    // line, already added to the CRC).
    bool GetLine(QString& line);

private:
    QByteArray m_file;
    qsizetype m_pos = 0;
};

// Line recognisers: the prefixes in any letter case.
bool IsSerialNumber(const QString& line);
bool IsCrc32(const QString& line);
bool IsMem(const QString& line);

// The file's serial number: the number at the start of the line from
// character 25 on, 0 when there is none.
int SerialNumberOf(const QString& line);

// The CRC line's value: "= 0x" in characters 7-10 (any case) and eight hex
// digits after it. False when the form is wrong.
bool ParseCrcLine(const QString& line, quint32& value);
// "CRC compare failure, expected 0x<value>, computed 0x<complement of the
// running CRC>": the number that was compared, without leading zeros.
QString CrcCompareMessage(quint32 lineValue, quint32 runningCrc);

// A MEM4 line into its address and data. Only the count "40" and an
// address that is a multiple of 64 below 0x40000 pass, so no line can
// reach past its own block. For the block at address 0, data receives its
// bytes 16 to 63 (in data[0..47]): the first 16 bytes are never restored.
// `data` must hold 64 bytes; bytes whose digits are missing or not hex are
// refused.
bool ParseMemLine(const QString& line, quint32& address, QByteArray& data);
// An address a MEM4 line may carry: a multiple of 64 below 0x40000.
bool IsValidAddress(quint32 address);

} // namespace SaveRestoreConfig
