#pragma once
// Reading the help book's files with a bound: a page, a picture or a style
// sheet named by a page could be a device that never ends ("/dev/zero"),
// a pipe whose opening waits for a writer, or a file too large to hold.

#include <QByteArray>
#include <QString>

namespace help {

enum class ReadStatus { Ok, Missing, NotAFile, TooLarge, Failed };

struct FileBytes {
    ReadStatus status = ReadStatus::Failed;
    QByteArray bytes; // the whole file when status is Ok
};

// The content of the regular file at `path` when it holds at most `limit`
// bytes. Anything but a regular file (a folder, a device, a pipe, a
// socket) is refused before a byte is read, and opening a pipe does not
// wait for its writer.
FileBytes ReadRegularFile(const QString& path, qint64 limit);

// The largest page the search reads (its text is worked in linear time).
inline constexpr qint64 kSearchPageLimit = 16 * 1024 * 1024;
// The largest contents or index file.
inline constexpr qint64 kBookFileLimit = 64 * 1024 * 1024;

} // namespace help
