#include "help/HelpFiles.h"

#include <QFile>

#include <cerrno>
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

} // namespace

FileBytes ReadRegularFile(const QString& path, qint64 limit)
{
    if (path.isEmpty())
        return {ReadStatus::Missing, {}};
    // Without O_NONBLOCK the open of a pipe would wait for a writer; the
    // flag is harmless for the regular file that is all this reads.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return {errno == ENOENT || errno == ENOTDIR ? ReadStatus::Missing : ReadStatus::Failed, {}};
    const Descriptor closer(fd);
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return {ReadStatus::Failed, {}};
    if (!S_ISREG(info.st_mode))
        return {ReadStatus::NotAFile, {}};
    if (info.st_size > limit)
        return {ReadStatus::TooLarge, {}};
    // The size stat gave, at most: a file that grows meanwhile is cut
    // there, so the bound holds.
    QByteArray bytes(static_cast<qsizetype>(info.st_size), Qt::Uninitialized);
    qsizetype got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, static_cast<size_t>(bytes.size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return {ReadStatus::Failed, {}};
        if (n == 0)
            break;
        got += n;
    }
    bytes.truncate(got);
    return {ReadStatus::Ok, std::move(bytes)};
}

} // namespace help
