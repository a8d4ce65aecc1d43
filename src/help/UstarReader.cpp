/*
 * Reads a whole tar archive into memory and lists its folders and files by walking the 512-byte
 * headers. Open records where each file's data begins, and Data later cuts that piece out of the
 * kept bytes, so an entry belongs to the archive opened last. Names are listed as stored:
 * IsSafeEntryName is a separate check that Open does not make.
 */
#include "help/UstarReader.h"

#include <QFile>

#include <limits>

namespace help {

namespace {

constexpr qint64 kBlock = 512;

// A NUL- (or field-) terminated text field of a header.
QByteArray field(const char* header, int at, int length)
{
    const QByteArray raw(header + at, length);
    // A field filled to its last byte has no NUL and is taken whole.
    const qsizetype end = raw.indexOf('\0');
    return end < 0 ? raw : raw.left(end);
}

// An octal number field; false when it holds anything else.
bool octal(const char* header, int at, int length, qint64* value)
{
    const QByteArray text = field(header, at, length).trimmed();
    if (text.isEmpty())
        return false;
    qint64 v = 0;
    for (char c : text) {
        if (c < '0' || c > '7')
            return false;
        // Up to this limit v * 8 + 7 still fits in 64 bits. On a false return the caller's value
        // is left untouched.
        if (v > (std::numeric_limits<qint64>::max() >> 3))
            return false;
        v = v * 8 + (c - '0');
    }
    *value = v;
    return true;
}

bool allZero(const char* block)
{
    // Reads a full block, so the caller must know that 512 bytes remain.
    for (qint64 i = 0; i < kBlock; ++i)
        if (block[i] != 0)
            return false;
    return true;
}

} // namespace

bool IsSafeEntryName(const QString& name)
{
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.contains(QChar(0)))
        return false;
    // Whole parts are compared: "a/../b" is refused, while "a..b" passes.
    for (const QString& part : name.split(QLatin1Char('/')))
        if (part == QLatin1String(".."))
            return false;
    return true;
}

bool UstarReader::Open(const QString& path)
{
    m_entries.clear();
    m_bytes.clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        m_error = QStringLiteral("cannot read %1").arg(path);
        return false;
    }
    m_bytes = file.readAll();
    const qint64 total = m_bytes.size();
    if (total < kBlock) {
        m_error = QStringLiteral("not an archive");
        return false;
    }
    qint64 at = 0;
    // Fewer than 512 bytes left over at the end are ignored, not reported as an error.
    while (at + kBlock <= total) {
        const char* header = m_bytes.constData() + at;
        if (allZero(header))
            break; // the end marker
        // The checksum is the byte sum with its own field taken as blanks.
        qint64 stored = 0;
        if (!octal(header, 148, 8, &stored)) {
            m_error = QStringLiteral("bad header at %1").arg(at);
            return false;
        }
        qint64 sum = 0;
        for (int i = 0; i < kBlock; ++i)
            sum += (i >= 148 && i < 156) ? ' ' : static_cast<unsigned char>(header[i]);
        // Only the first five letters are compared, so both "ustar" with a NUL and "ustar" with a
        // blank after it are accepted.
        const QByteArray magic = field(header, 257, 6);
        if (sum != stored || !magic.startsWith("ustar")) {
            m_error = QStringLiteral("bad header at %1").arg(at);
            return false;
        }
        qint64 size = 0;
        if (!octal(header, 124, 12, &size))
            size = 0;
        const char type = header[156];
        QByteArray name = field(header, 0, 100);
        const QByteArray prefix = field(header, 345, 155);
        // The prefix holds the front of a path too long for the name field: "sub" and "page.htm"
        // give "sub/page.htm".
        if (!prefix.isEmpty())
            name = prefix + '/' + name;
        UstarEntry entry;
        entry.name = QString::fromUtf8(name);
        entry.offset = at + kBlock;
        at += kBlock;
        // A folder takes up its header alone, so the next header follows at once. "sub/" is listed
        // as "sub".
        if (type == '5') {
            entry.folder = true;
            while (entry.name.endsWith(QLatin1Char('/')))
                entry.name.chop(1);
            m_entries.push_back(entry);
            continue;
        }
        // Data fills whole blocks: 513 bytes take 1024, 512 take 512, and none take none.
        const qint64 padded = (size + kBlock - 1) / kBlock * kBlock;
        // A NUL type is the older mark for a regular file.
        if (type == '0' || type == '\0') {
            entry.size = size;
            // A cut-off file is still listed, but Data gives nothing for it.
            entry.truncated = entry.offset + size > total;
            m_entries.push_back(entry);
        }
        // Links and special files carry nothing for a help book.
        at += padded;
    }
    m_error.clear();
    return true;
}

QByteArray UstarReader::Data(const UstarEntry& entry) const
{
    // An empty file gives an empty result too, so the entry's flags tell these cases apart.
    if (entry.folder || entry.truncated)
        return {};
    return m_bytes.mid(entry.offset, entry.size);
}

} // namespace help
