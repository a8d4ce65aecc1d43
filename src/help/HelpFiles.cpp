#include "help/HelpFiles.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace help {

FileBytes ReadRegularFile(const QString& path, qint64 limit)
{
    if (path.isEmpty())
        return {ReadStatus::Missing, {}};
    // Without O_NONBLOCK the open of a pipe would wait for a writer; the
    // flag is harmless for the regular file that is all this reads.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return {errno == ENOENT || errno == ENOTDIR ? ReadStatus::Missing : ReadStatus::Failed, {}};
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return {ReadStatus::Failed, {}};
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return {ReadStatus::Failed, {}};
    if (!S_ISREG(info.st_mode))
        return {ReadStatus::NotAFile, {}};
    if (info.st_size > limit)
        return {ReadStatus::TooLarge, {}};
    // One byte more than the bound tells a file that grew meanwhile.
    QByteArray bytes = file.read(limit + 1);
    if (file.error() != QFileDevice::NoError)
        return {ReadStatus::Failed, {}};
    if (bytes.size() > limit)
        return {ReadStatus::TooLarge, {}};
    return {ReadStatus::Ok, std::move(bytes)};
}

} // namespace help
