#pragma once
// Directory listings: one LIST line read into a record, and a whole listing
// read into the tree of server directories that the directory-tree
// transfers walk. Pure functions of their text; nothing here touches a
// socket.

#include <QString>
#include <QStringList>

#include <vector>

namespace ftp {

// What one listing line says. A record with neither flag set stands for a
// line that names no file or directory (a summary line, a device).
struct FTPParsedDirListLineClass {
    QString Name;
    bool IsDir = false;  // also set for a Unix link
    bool IsFile = false; // also set for a Unix link
    qint64 Size = 0;
    bool SizeListed = false; // Size is a plain count of bytes the line gave
    QString ModTime;
    QString ModDate;
    QString Permissions;
};

// Reads one line (without its line end) in the Unix, bracketed or DOS
// layout. Any text gives a record; a line too short for its layout reads
// its missing fields as empty.
FTPParsedDirListLineClass ParseDirListLine(const QString& line);

// The source with every run of each of the characters collapsed into one
// (pairs matched without regard to letter case, replaced by the character
// itself).
QString Squeeze(const QString& source, const QString& characters);

// One server directory: its files still to be handled and its
// subdirectories, both in listing order. Files are handed out last first;
// subdirectories from the last listed to the first, then an empty text.
class FTPDirectoryClass {
public:
    FTPDirectoryClass(const QString& name, const QString& parentName);

    // `size`: the byte count the listing gave, -1 for none.
    void AddFile(const QString& name, qint64 size = -1);
    // Removes the exact (case-sensitive) match nearest the end, the one
    // GetNextFileName hands out, so that of "File.txt" and "file.txt" each
    // is handed out once.
    void DeleteFile(const QString& name);
    QString GetNextFileName() const;
    qint64 GetNextFileSize() const; // the listed size of that file, -1 for none
    qint64 GetFileCount() const; // number of files - 1

    void AddSubDirectory(const QString& path);
    qint64 GetSubDirectoryCount() const; // number of subdirectories - 1
    QString GetNextSubDirectoryName();
    // Removes the exact match nearest the end; the position of the next
    // subdirectory is left alone, so only paths already handed out may go.
    void DeleteSubDirectory(const QString& path);
    QString GetCurrentSubDirectoryName() const;

    QString GetName() const { return m_Name; }
    QString GetParentDirectoryName() const { return m_ParentDirectory; }

private:
    QStringList m_Files;
    QList<qint64> m_Sizes; // beside m_Files
    QString m_Name;
    QStringList m_SubDirectories;
    qint64 m_CurrentSubDirectory = -1;
    QString m_ParentDirectory;
};

// What became of one listing given to the tree builder.
struct DirListingOutcome {
    bool refused = false; // a listed name could not be used safely
    QString name;         // the name that was refused
};

// True when a listed name may become a path on the server and a file or
// folder on this computer: not empty, not "." or "..", and free of "/",
// "\" and control characters (0x00-0x1F, 0x7F).
bool IsSafeListedName(const QString& name);

// Reads a whole listing of the directory cwd, whose node is
// dirList[currentIndex]: files go into that node, and every subdirectory
// gets a path (cwd + "/" + name, joined as they are) in the node and a node
// of its own appended to dirList; a plain file keeps the size its line
// gave. A link is taken as a file named by the
// text before " -> ", so that the walk never descends through it and a
// delete removes the link itself. A listing holding an unsafe name is
// refused whole and changes nothing; an index outside dirList makes the
// builder ignore the listing.
DirListingOutcome ParseDirectoryList(const QString& listing, std::vector<FTPDirectoryClass>& dirList,
                                     qint64 currentIndex, const QString& cwd);

} // namespace ftp
