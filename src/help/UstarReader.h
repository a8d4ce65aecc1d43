#pragma once
// A small read-only reader of uncompressed POSIX tar (ustar) archives: the
// packed help book. It lists folders and files in archive order; it never
// writes anything.

#include <QByteArray>
#include <QString>

#include <vector>

namespace help {

struct UstarEntry {
    QString name;     // prefix and name joined, as stored ("sub/page.htm")
    bool folder = false;
    qint64 offset = 0; // where the file's data begins in the archive
    qint64 size = 0;
    bool truncated = false; // the archive ends before the data does
};

class UstarReader {
public:
    // Reads the headers of `path`; false when the file cannot be read or is
    // not a ustar archive (Error() says why). An archive of no entries is
    // an archive.
    bool Open(const QString& path);
    const std::vector<UstarEntry>& Entries() const { return m_entries; }
    // The data of a file entry; empty for a truncated one.
    QByteArray Data(const UstarEntry& entry) const;
    QString Error() const { return m_error; }

private:
    QByteArray m_bytes;
    std::vector<UstarEntry> m_entries;
    QString m_error;
};

// Whether an entry's name may be written below a folder: not empty, not
// absolute, no ".." part, no NUL.
bool IsSafeEntryName(const QString& name);

} // namespace help
