#include "help/HelpFiles.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace help {

namespace {

// An open file descriptor, closed on every way out.
struct Descriptor {
    explicit Descriptor(int d)
        : fd(d)
    {
    }
    int fd;
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() { ::close(fd); }
};

// The real place of `path`, every link resolved; empty when it is not
// there (or a name on the way is not a folder).
QByteArray realPlace(const QString& path)
{
    if (path.isEmpty())
        return {};
    char resolved[PATH_MAX];
    if (!::realpath(QFile::encodeName(path).constData(), resolved))
        return {};
    return QByteArray(resolved);
}

// The help folder's real place, resolved once per folder name and thread:
// the search checks every page of the book against it.
QByteArray folderPlace(const QString& folder)
{
    thread_local QString lastFolder;
    thread_local QByteArray lastPlace;
    if (folder != lastFolder || lastPlace.isEmpty()) {
        lastFolder = folder;
        lastPlace = realPlace(folder);
    }
    return lastPlace;
}

struct Checked {
    ReadStatus status = ReadStatus::Failed;
    QByteArray place; // the real place, when Ok
    struct stat info {};
};

// The type and size of the file at `place`, whose `info` lstat gave.
void judge(Checked& out, qint64 limit)
{
    if (!S_ISREG(out.info.st_mode))
        out.status = ReadStatus::NotAFile;
    else if (out.info.st_size > limit)
        out.status = ReadStatus::TooLarge;
    else
        out.status = ReadStatus::Ok;
}

// The common case, cheaply: `path` named under the folder by a way that
// holds no link, each name below the folder asked with lstat. False when
// a link or a name that is not a plain step is met: the caller resolves
// the whole path then.
bool checkPlainWay(Checked& out, const QString& path, const QString& folder, const QByteArray& root, qint64 limit)
{
    // The folder's own name, cleaned and encoded once per folder name and
    // thread, as its real place is.
    thread_local QString lastFolder;
    thread_local QString named;
    thread_local QByteArray namedBytes;
    if (folder != lastFolder || named.isNull()) {
        lastFolder = folder;
        named = QDir::cleanPath(folder);
        namedBytes = QFile::encodeName(named);
    }
    if (named.isEmpty() || path.size() <= named.size() || !path.startsWith(named)
        || path.at(named.size()) != QLatin1Char('/'))
        return false;
    QByteArray way = namedBytes;
    QByteArray place = root;
    for (const QStringView name : QStringView(path).mid(named.size() + 1).tokenize(QLatin1Char('/'))) {
        if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
            return false;
        const QByteArray step = '/' + QFile::encodeName(name.toString());
        way += step;
        place += step;
        if (::lstat(way.constData(), &out.info) != 0) {
            out.status = errno == ENOENT || errno == ENOTDIR ? ReadStatus::Missing : ReadStatus::Failed;
            return true;
        }
        if (S_ISLNK(out.info.st_mode))
            return false;
    }
    out.place = place;
    judge(out, limit);
    return true;
}

Checked check(const QString& path, const QString& folder, qint64 limit)
{
    Checked out;
    if (path.isEmpty()) {
        out.status = ReadStatus::Missing;
        return out;
    }
    const QByteArray root = folderPlace(folder);
    if (root.isEmpty()) {
        out.status = ReadStatus::Outside;
        return out;
    }
    if (checkPlainWay(out, path, folder, root, limit))
        return out;
    out.place = realPlace(path);
    if (out.place.isEmpty()) {
        out.status = errno == ENOENT || errno == ENOTDIR ? ReadStatus::Missing : ReadStatus::Failed;
        return out;
    }
    if (!out.place.startsWith(root == "/" ? root : root + '/')) {
        out.status = ReadStatus::Outside;
        return out;
    }
    // The real place holds no link any more: lstat sees what open would.
    if (::lstat(out.place.constData(), &out.info) != 0) {
        out.status = errno == ENOENT ? ReadStatus::Missing : ReadStatus::Failed;
        return out;
    }
    judge(out, limit);
    return out;
}

} // namespace

namespace {

std::function<void(const QByteArray&)>& checkedHook()
{
    static std::function<void(const QByteArray&)> hook;
    return hook;
}

} // namespace

void SetCheckedHook(std::function<void(const QByteArray& place)> hook)
{
    checkedHook() = std::move(hook);
}

namespace {

FileStamp stampOf(const struct stat& info)
{
    FileStamp stamp;
    stamp.device = static_cast<quint64>(info.st_dev);
    stamp.inode = static_cast<quint64>(info.st_ino);
    stamp.size = static_cast<qint64>(info.st_size);
    stamp.modified = static_cast<qint64>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    stamp.changed = static_cast<qint64>(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec;
    return stamp;
}

} // namespace

ReadStatus CheckBookFile(const QString& path, const QString& folder, qint64 limit)
{
    return check(path, folder, limit).status;
}

CheckedFile InspectBookFile(const QString& path, const QString& folder, qint64 limit)
{
    const Checked checked = check(path, folder, limit);
    if (checked.status != ReadStatus::Ok)
        return {checked.status, {}};
    return {ReadStatus::Ok, stampOf(checked.info)};
}

FileBytes ReadBookFile(const QString& path, const QString& folder, qint64 limit)
{
    const Checked checked = check(path, folder, limit);
    if (checked.status != ReadStatus::Ok)
        return {checked.status, {}, {}};
    if (checkedHook())
        checkedHook()(checked.place);
    // Something put in the file's place since the check is not opened:
    // the place is first only held (a hold opens no device and waits for
    // no writer), the file held is compared with the one checked, and only
    // that file is opened to read, through the hold.
    const int held = ::open(checked.place.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (held < 0)
        return {errno == ENOENT ? ReadStatus::Missing : ReadStatus::Failed, {}, {}};
    const Descriptor holder(held);
    struct stat info {};
    if (::fstat(held, &info) != 0 || info.st_dev != checked.info.st_dev || info.st_ino != checked.info.st_ino
        || !S_ISREG(info.st_mode))
        return {ReadStatus::Failed, {}, {}};
    const QByteArray through = "/proc/self/fd/" + QByteArray::number(held);
    int fd = ::open(through.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    // Without the process file system the place is opened by its name, as
    // narrowly as the flags allow, and compared after.
    if (fd < 0 && errno == ENOENT)
        fd = ::open(checked.place.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return {ReadStatus::Failed, {}, {}};
    const Descriptor closer(fd);
    if (::fstat(fd, &info) != 0 || info.st_dev != checked.info.st_dev || info.st_ino != checked.info.st_ino
        || !S_ISREG(info.st_mode))
        return {ReadStatus::Failed, {}, {}};
    if (info.st_size > limit)
        return {ReadStatus::TooLarge, {}, {}};
    // The size stat gave, at most: a file that grows meanwhile is cut
    // there, so the bound holds.
    QByteArray bytes(static_cast<qsizetype>(info.st_size), Qt::Uninitialized);
    qsizetype got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, static_cast<size_t>(bytes.size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return {ReadStatus::Failed, {}, {}};
        if (n == 0)
            break;
        got += n;
    }
    bytes.truncate(got);
    return {ReadStatus::Ok, std::move(bytes), stampOf(info)};
}

} // namespace help
