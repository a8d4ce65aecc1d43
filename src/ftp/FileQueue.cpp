// The file-name queue, the local tree walk and the path functions.

#include "ftp/FTPSessionClass.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QStringEncoder>

#include <dirent.h>

void FTPSessionClass::AddFileName(const QString& name) { Files.append(name); FileEntryKinds.append(EntryKind::File); }

QString FTPSessionClass::GetNextFileName()
{
    if (Files.isEmpty())
        return QString();
    if (!FileEntryKinds.isEmpty())
        FileEntryKinds.removeLast();
    return Files.takeLast();
}

int FTPSessionClass::GetFileCount() const { return static_cast<int>(Files.size()) - 1; }

void FTPSessionClass::DeleteFileName(const QString& name)
{
    for (qsizetype i = Files.size() - 1; i >= 0; --i) {
        if (Files.at(i) == name) {
            Files.removeAt(i);
            if (i < FileEntryKinds.size())
                FileEntryKinds.removeAt(i);
        }
    }
}

QString FTPSessionClass::GetDirFromPath(const QString& path) const
{
    const qsizetype at = path.lastIndexOf(FileDelimiter);
    return at < 0 ? QString() : path.left(at + FileDelimiter.size());
}

QString FTPSessionClass::UpOneLocalDirectory(const QString& path) const
{
    if (path.size() < 2)
        return QString();
    const qsizetype at = path.lastIndexOf(FileDelimiter, path.size() - 2);
    return at < 0 ? QString() : path.left(at + FileDelimiter.size());
}

QString FTPSessionClass::GetFileFromPath(const QString& path) const
{
    const qsizetype at = path.lastIndexOf(QLatin1Char('/'));
    return at < 0 ? path : path.mid(at + 1);
}

QString FTPSessionClass::NormalisedPath(const QString& path)
{
    QString out;
    out.reserve(path.size());
    for (const QChar c : path)
        if (c != QLatin1Char('/') || !out.endsWith(QLatin1Char('/')))
            out += c;
    if (out.size() > 1 && out.endsWith(QLatin1Char('/')))
        out.chop(1);
    return out;
}

// Server paths are compared exactly, letter case included (on most servers
// "/Fw" and "/fw" are different folders), but in one form: "/t/", "//t"
// and "/t" name the same folder. A walk looks its node up at every step, so
// the look-up goes through a map rather than along the whole tree.
int FTPSessionClass::GetCurrentDirectoryIndex(const QString& path) const
{
    const QString wanted = NormalisedPath(path);
    IndexTreeNodes();
    const auto found = m_dirIndex.constFind(wanted);
    if (found != m_dirIndex.cend() && size_t(*found) < DirList.size() &&
        NormalisedPath(DirList[size_t(*found)].GetName()) == wanted)
        return *found;
    // Not there, or DirList changed behind the map's back: index it afresh.
    m_dirIndex.clear();
    m_dirIndexed = 0;
    IndexTreeNodes();
    return m_dirIndex.value(wanted, -1);
}

void FTPSessionClass::IndexTreeNodes() const
{
    if (DirList.size() < m_dirIndexed) {
        m_dirIndex.clear();
        m_dirIndexed = 0;
    }
    for (; m_dirIndexed < DirList.size(); ++m_dirIndexed) {
        const QString name = NormalisedPath(DirList[m_dirIndexed].GetName());
        if (!m_dirIndex.contains(name))
            m_dirIndex.insert(name, int(m_dirIndexed));
    }
}

void FTPSessionClass::EraseTreeNode(int index)
{
    const size_t at = size_t(index);
    if (at >= DirList.size())
        return;
    const bool last = at + 1 == DirList.size() && m_dirIndexed == DirList.size();
    const QString name = NormalisedPath(DirList[at].GetName());
    DirList.erase(DirList.begin() + index);
    if (last) {
        // The walk leaves its deepest folder last: the common case costs
        // one map entry.
        if (m_dirIndex.value(name, -1) == index)
            m_dirIndex.remove(name);
        m_dirIndexed = at;
    } else {
        m_dirIndex.clear();
        m_dirIndexed = 0;
    }
}

// The local tree as one flat list: "*" + folder to enter, file names with
// their paths, "*UP" to leave. Entries come sorted by name; empty files are
// listed too (they are sent as empty files); a link to a folder is not
// followed, so a link to an ancestor cannot loop.
bool FTPSessionClass::GetFiles(const QString& prefix, const QString& path)
{
    (void)prefix;
    const QFileInfo item(path);
    if (!item.exists() && !item.isSymLink()) {
        EndFTPSession(QStringLiteral("Cannot find this path: ") + path);
        return false;
    }
    if (item.isSymLink() && item.isDir())
        return true;
    // What cannot be read ends the upload before anything of it is sent: a
    // folder that cannot be listed would go up as an empty one, a file that
    // cannot be opened as an empty file.
    if (item.isDir()) {
        DIR* listing = ::opendir(QFile::encodeName(item.absoluteFilePath()).constData());
        if (!listing) {
            EndFTPSession(QStringLiteral("Error: cannot read the local folder ") + item.absoluteFilePath());
            return false;
        }
        ::closedir(listing);
    } else if (item.isFile()) {
        QFile probe(item.absoluteFilePath());
        if (!probe.open(QIODevice::ReadOnly)) {
            EndFTPSession(QStringLiteral("Error: cannot read the local file ") + item.absoluteFilePath());
            return false;
        }
    }
    if (!Encodable(item.fileName())) {
        RefuseUnencodable(item.fileName());
        return false;
    }
    if (item.isDir()) {
        Files.append(QLatin1Char('*') + item.fileName());
        Paths.append(QStringLiteral("Ignore"));
        FileEntryKinds.append(EntryKind::Enter);
        const QFileInfoList entries =
            QDir(item.absoluteFilePath())
                .entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
        for (const QFileInfo& entry : entries)
            if (!GetFiles(QString(), entry.absoluteFilePath()))
                return false;
        Files.append(QStringLiteral("*UP"));
        Paths.append(QStringLiteral("Ignore"));
        FileEntryKinds.append(EntryKind::Leave);
        return true;
    }
    if (!item.isFile())
        return true;
    Files.append(item.fileName());
    Paths.append(item.absoluteFilePath());
    FileEntryKinds.append(EntryKind::File);
    return true;
}

bool FTPSessionClass::Encodable(const QString& text) const
{
    QStringEncoder encoder(ServerTextEncoding);
    const QByteArray bytes = encoder.encode(text);
    return !encoder.hasError();
}

// A name the server's encoding cannot carry would reach the server as some
// other name ("???.txt" in Latin-1) and hit another file.
bool FTPSessionClass::RefuseUnencodable(const QString& name)
{
    if (Encodable(name))
        return false;
    EndFTPSession(QStringLiteral("Error: the name \"") + name +
                  QStringLiteral("\" cannot be written in the server's text encoding."));
    return true;
}

// A name that becomes a local file as well as a server name is one plain
// file name: nothing that climbs out of the local folder, no control
// character, nothing the server's encoding would change.
bool FTPSessionClass::SafeName(const QString& name)
{
    if (name.isEmpty()) {
        EndFTPSession(QStringLiteral("Error: no file name is queued."));
        return false;
    }
    if (!ftp::IsSafeListedName(name)) {
        EndFTPSession(QStringLiteral("Error: not a plain file name, refused: ") + name);
        return false;
    }
    return !RefuseUnencodable(name);
}

// A name that only the server uses (DELE, RNFR, RNTO, SITE CHMOD) is a
// server path: "sub/x.txt" is fine; a line break is a second command.
bool FTPSessionClass::SafeServerPath(const QString& name)
{
    if (name.isEmpty()) {
        EndFTPSession(QStringLiteral("Error: no file name is queued."));
        return false;
    }
    if (name.contains(QLatin1Char('\r')) || name.contains(QLatin1Char('\n')) || name.contains(QChar(0))) {
        EndFTPSession(QStringLiteral("Error: a name holding a line break or NUL was not sent: ") + name);
        return false;
    }
    return !RefuseUnencodable(name);
}

// The queued names an operation will use (the last `count`), checked
// before anything is sent.
bool FTPSessionClass::QueuedNamesSafe(qsizetype count, bool serverPaths)
{
    for (qsizetype i = Files.size() - 1; i >= 0 && i >= Files.size() - count; --i)
        if (!(serverPaths ? SafeServerPath(Files.at(i)) : SafeName(Files.at(i))))
            return false;
    return true;
}

// A full session checks every queued name before it connects.
bool FTPSessionClass::FullSessionNamesSafe(bool serverPaths)
{
    if (!OpenOperation())
        return false;
    m_op->keepConnections = false;
    return QueuedNamesSafe(Files.size(), serverPaths);
}

void FTPSessionClass::AddFile(const QFileInfo& item) { FileFolderItems.append(item); }

QFileInfo FTPSessionClass::GetNextFolderItem()
{
    return FileFolderItems.isEmpty() ? QFileInfo() : FileFolderItems.takeLast();
}

// A link goes by itself, never its target; a folder only when it is empty,
// so that no call here can take a tree of the user's files with it.
void FTPSessionClass::DeleteLocalFile(const QFileInfo& item)
{
    if (item.filePath().isEmpty())
        return;
    const QFileInfo fresh(item.absoluteFilePath());
    if (fresh.isSymLink() || fresh.isFile())
        QFile::remove(fresh.absoluteFilePath());
    else if (fresh.isDir())
        QDir().rmdir(fresh.absoluteFilePath());
}

void FTPSessionClass::DeleteLocalFile(const QString& name)
{
    if (!ftp::IsSafeListedName(name))
        return;
    const QString folder = GetLocalDirectoryPathName();
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return;
    QFile::remove(QDir(folder).filePath(name));
}
