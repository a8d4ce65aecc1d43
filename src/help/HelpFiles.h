#pragma once
// Reading the help book's files, every route through one check: a page, a
// picture, a style sheet or a book file is read only when its real place
// (symbolic links resolved) lies inside the help folder and it is a
// regular file of a bounded size. The file's type is asked before it is
// opened: a device is never opened (opening a serial device raises its
// modem lines), nor a pipe (whose opening waits for a writer).

#include <QByteArray>
#include <QString>

#include <functional>
#include <utility>

namespace help {

enum class ReadStatus { Ok, Missing, Outside, NotAFile, TooLarge, Failed };

// Which file a check found (its device and inode: the same file under
// every name that leads to it) and how it was then (size and times, in
// nanoseconds): a file rewritten since has another stamp.
struct FileStamp {
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modified = 0;
    qint64 changed = 0;

    // The file itself, whatever its content.
    std::pair<quint64, quint64> Identity() const { return {device, inode}; }
    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

struct CheckedFile {
    ReadStatus status = ReadStatus::Failed;
    FileStamp stamp; // when status is Ok
};

struct FileBytes {
    ReadStatus status = ReadStatus::Failed;
    QByteArray bytes; // the whole file when status is Ok
    FileStamp stamp;  // of the file read, when status is Ok
};

// What `path` is, asked without opening it: Ok for a regular file of at
// most `limit` bytes whose real place lies inside `folder` (whose own
// links are resolved too); Outside for one that lies elsewhere, through a
// link or not; NotAFile for a folder, a device, a pipe or a socket.
ReadStatus CheckBookFile(const QString& path, const QString& folder, qint64 limit);
// The same check, with the stamp of the file found Ok: which file the
// name leads to, without opening it.
CheckedFile InspectBookFile(const QString& path, const QString& folder, qint64 limit);

// The content of `path` when CheckBookFile finds it Ok. The file opened is
// the one that was checked: one swapped for another meanwhile is not read.
FileBytes ReadBookFile(const QString& path, const QString& folder, qint64 limit);

// For tests: called with the file's real place after it was checked and
// before it is held, where anybody could put something else there.
void SetCheckedHook(std::function<void(const QByteArray& place)> hook);

// The most bytes of a page, with the style sheets and other files it loads
// (pictures have budgets of their own). Whether a page is shown turns on
// its layout's time in the page-layout helper (PageLayout.h); this limit
// only keeps what is read, held and sent to the helper bounded: the text
// browser lays out plain paragraphs at a few megabytes a second, so no
// larger page could be laid out within the deadline. The search reads no
// larger page, as it could not show it.
inline constexpr qint64 kPageLimit = 2 * 1024 * 1024;
// The largest contents or index file: what the window reads, parses and
// lists at its first open, in about half a second and a few hundred MB
// (a book of a thousand pages has files of a few hundred kilobytes).
inline constexpr qint64 kBookFileLimit = 16 * 1024 * 1024;

} // namespace help
