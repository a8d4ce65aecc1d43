// The loader's module state, the Intel HEX readers of both passes and the
// flash image.

#include "firmware/MCULoader.h"

#include "firmware/LocalFirmware.h"
#include "link/Globals.h"
#include "platform/Events.h"

#include <QFileInfo>

#include <algorithm>

namespace MCULoader {

QString tcResponse;
std::unique_ptr<QFile> bs;
uint16_t m_wCheckSum = 0;
bool m_fIsReadOK = false;
uint8_t m_bcb = 0;
std::array<uint8_t, 256> m_abData{};
uint32_t m_dwOffset = 0;
bool m_fIsEndOfFile = false;
uint32_t m_dwCurrentBlockRetries = 0;
uint32_t m_dwHighestBlockRetries = 0;
uint32_t m_dwTotalBlockRetries = 0;
uint32_t m_dwLoadAddress = 0;
std::vector<uint8_t> m_firmwareBuffer;
int64_t m_pbEnd = 0;
int64_t m_pbStart = 0;
uint32_t m_dwAddressLimitLow = 0;
uint32_t m_dwAddressLimitHigh = 0;
std::array<uint8_t, 517> m_blockBuffer{};
uint32_t m_dwAddressHighestUsed = 0;
bool m_fWaitReported = false;
bool m_fDownloadRequested = false;
Timing m_timing;

namespace {

// A pass reports a bad digit and a missing end record once: one broken
// record must not bring up a box for every character that follows it.
QString g_readProblem;
bool g_endReported = false;

void log(const QString& text)
{
    Globals::SetStatusText(text, false);
}

// A new pass over the file at `path`: false when it names no readable file.
bool openPass(const QString& path)
{
    bs.reset();
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isFile())
        return false;
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::ReadOnly))
        return false;
    bs = std::move(file);
    g_readProblem.clear();
    g_endReported = false;
    m_fIsReadOK = true;
    m_fIsEndOfFile = false;
    return true;
}

bool atEnd()
{
    return !bs || bs->atEnd();
}

// Count, address, type, data and checksum of one record, after its ":".
// Returns the type.
uint8_t readRecordBody(uint16_t& address)
{
    m_bcb = ReadByte();
    address = ReadWord();
    const uint8_t type = ReadByte();
    for (int i = 0; i < m_bcb; ++i)
        m_abData[size_t(i)] = ReadByte();
    m_abData[m_bcb] = ReadByte();
    return type;
}

// An address record must carry exactly its two bytes: a base built from
// the bytes of an earlier record would put the data anywhere.
bool malformedAddressRecord(uint8_t type)
{
    return (type == 2 || type == 4) && m_bcb != 2;
}

} // namespace

QString ReadChar()
{
    char c = 0;
    while (bs && bs->getChar(&c)) {
        if (c != '\r' && c != '\n')
            return QString(QLatin1Char(c));
    }
    if (!g_endReported) {
        g_endReported = true;
        log(QStringLiteral("End File record was not found"));
    }
    m_fIsReadOK = false;
    return {};
}

uint8_t NibbleToBin(const QString& digit)
{
    const ushort c = digit.size() == 1 ? digit.at(0).unicode() : 0;
    if (c >= '0' && c <= '9')
        return uint8_t(c - '0');
    if (c >= 'a' && c <= 'f')
        return uint8_t(c - 'a' + 10);
    if (c >= 'A' && c <= 'F')
        return uint8_t(c - 'A' + 10);
    // No character at all: the stream ended inside a record (ReadChar has
    // logged that), which is no bad character.
    if (g_readProblem.isEmpty())
        g_readProblem = digit.isEmpty() ? QStringLiteral("ERROR: The BIN file ends inside a record")
                                        : QStringLiteral("ERROR: Bad character in BIN file");
    m_fIsReadOK = false;
    return 0;
}

uint8_t ReadByte()
{
    const uint8_t high = NibbleToBin(ReadChar());
    const uint8_t low = NibbleToBin(ReadChar());
    const uint8_t value = uint8_t(high << 4 | low);
    m_wCheckSum = uint16_t(m_wCheckSum + value);
    return value;
}

uint16_t ReadWord()
{
    const uint16_t high = ReadByte();
    return uint16_t(high << 8 | ReadByte());
}

bool ReadNext()
{
    for (;;) {
        m_wCheckSum = 0;
        if (!m_fIsReadOK)
            return false;
        if (ReadChar() != QLatin1String(":")) {
            log(QStringLiteral("Expected start character \":\" not found"));
            m_fIsReadOK = false;
            return false;
        }
        uint16_t address = 0;
        const uint8_t type = readRecordBody(address);
        if ((m_wCheckSum & 0xFF) != 0) {
            log(QStringLiteral("Intel Hex checksum verification failed"));
            m_fIsReadOK = false;
            return false;
        }
        if (type == 1) {
            m_fIsEndOfFile = true;
        } else if (type > 5 || malformedAddressRecord(type)) {
            log(QStringLiteral("Intel Hex file contains an unrecognized record type"));
            m_fIsReadOK = false;
        }
        if (!m_fIsReadOK || m_fIsEndOfFile || type == 0)
            return m_fIsReadOK;
    }
}

QString SkipToColon()
{
    m_fIsReadOK = true;
    for (;;) {
        const QString c = ReadChar();
        if (atEnd()) {
            m_fIsReadOK = false;
            return {};
        }
        if (c == QLatin1String(":"))
            return c;
    }
}

bool Verify(const QString& path)
{
    if (!openPass(path))
        return false;
    bool ok = false;
    for (;;) {
        if (!ReadNext())
            break;
        platform::DoEvents(-1);
        // Only the end-of-file record completes a file: one cut right after
        // a data record is as incomplete as one cut anywhere else.
        if (m_fIsEndOfFile) {
            ok = true;
            break;
        }
    }
    bs.reset();
    return ok;
}

QString ReadProblem()
{
    return g_readProblem;
}

bool ValidateIntelHex(const QString& name)
{
    const bool ok = Verify(Globals::m_FolderPath + name);
    if (ok)
        log(QStringLiteral("VLA2200 firmware file \"") + name + QStringLiteral("\" verified"));
    else
        log(QStringLiteral("Verification of VLA2200 firmware file \"") + name + QStringLiteral("\" failed"));
    return ok;
}

bool FillFirmwareBuffer()
{
    return FillFirmwareBufferFrom(Globals::m_FolderPath + VersionedFilename::m_mstrPath);
}

bool FillFirmwareBufferFrom(const QString& path)
{
    m_dwAddressLimitLow = kFlashBase;
    m_dwAddressLimitHigh = kFlashBase + kFlashSize - 1;
    // Every byte of the flash starts erased, the topmost one too: a byte
    // no record fills is sent as the erased flash holds it.
    m_firmwareBuffer.assign(kFlashSize, 0xFF);
    if (!openPass(path))
        return false;
    m_pbStart = 0;
    m_pbEnd = int64_t(kFlashSize) - 1;
    m_dwOffset = 0;
    bool last = true;
    while (last && m_fIsReadOK && !m_fIsEndOfFile)
        last = ReadLine();
    bs.reset();
    return last;
}

bool ReadLine()
{
    for (;;) {
        m_wCheckSum = 0;
        if (SkipToColon() != QLatin1String(":")) {
            log(QStringLiteral("Missing intel hex end-of-file record"));
            return m_fIsReadOK;
        }
        uint16_t address = 0;
        const uint8_t type = readRecordBody(address);
        if ((m_wCheckSum & 0xFF) != 0) {
            log(QStringLiteral("intel hex line checksum error"));
            m_fIsReadOK = false;
            return false;
        }
        if (type > 5 || malformedAddressRecord(type)) {
            log(QStringLiteral("Unrecognized intel hex record type"));
            m_fIsReadOK = false;
            return false;
        }
        switch (type) {
        case 0: {
            const uint32_t start = m_dwOffset + address;
            if (m_bcb > 0 && start >= m_dwAddressLimitLow && start <= m_dwAddressLimitHigh) {
                const int64_t s = int64_t(start - m_dwAddressLimitLow) + m_pbStart;
                const int64_t e = std::min<int64_t>(s + m_bcb - 1, m_pbEnd);
                for (int64_t i = s; i <= e; ++i)
                    m_firmwareBuffer[size_t(i)] = m_abData[size_t(i - s)];
            }
            break;
        }
        case 1:
            m_fIsEndOfFile = true;
            break;
        case 2:
            m_dwOffset = (uint32_t(m_abData[0]) << 8 | m_abData[1]) * 16u;
            break;
        case 4:
            m_dwOffset = uint32_t(m_abData[0]) << 24 | uint32_t(m_abData[1]) << 16;
            break;
        default:
            break;
        }
        if (!m_fIsReadOK || m_fIsEndOfFile || type == 0)
            return m_fIsReadOK;
    }
}

uint8_t FixupChecksum()
{
    if (m_firmwareBuffer.size() < 2)
        return 1;
    const uint16_t word = uint16_t(m_firmwareBuffer[0] << 8 | m_firmwareBuffer[1]);
    return word == 0 ? 1 : 0;
}

uint32_t GetHighestUsedAddress()
{
    for (int64_t p = int64_t(m_firmwareBuffer.size()) - 1; p >= m_pbStart; --p) {
        if (m_firmwareBuffer[size_t(p)] != 0xFF)
            return m_dwAddressLimitLow + uint32_t(p) + 1;
    }
    return m_dwAddressLimitLow;
}

void Reset()
{
    tcResponse.clear();
    bs.reset();
    m_wCheckSum = 0;
    m_fIsReadOK = false;
    m_bcb = 0;
    m_abData.fill(0);
    m_dwOffset = 0;
    m_fIsEndOfFile = false;
    m_dwCurrentBlockRetries = 0;
    m_dwHighestBlockRetries = 0;
    m_dwTotalBlockRetries = 0;
    m_dwLoadAddress = 0;
    m_firmwareBuffer.clear();
    m_pbEnd = 0;
    m_pbStart = 0;
    m_dwAddressLimitLow = 0;
    m_dwAddressLimitHigh = 0;
    m_blockBuffer.fill(0);
    m_dwAddressHighestUsed = 0;
    m_fWaitReported = false;
    m_timing = Timing{};
}

} // namespace MCULoader
