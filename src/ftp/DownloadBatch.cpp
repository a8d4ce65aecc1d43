#include "ftp/DownloadBatch.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <cstdio>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace ftp {

namespace {

#ifdef Q_OS_UNIX
// Makes what was written to `paths` durable. Linux flushes the whole file
// system holding them in one call; elsewhere each is synced.
bool SyncAll(const QStringList& paths)
{
    if (paths.isEmpty())
        return true;
#ifdef Q_OS_LINUX
    QSet<dev_t> done;
    for (const QString& path : paths) {
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return false;
        struct stat st {};
        bool ok = ::fstat(fd, &st) == 0;
        if (ok && !done.contains(st.st_dev)) {
            ok = ::syncfs(fd) == 0;
            done.insert(st.st_dev);
        }
        ::close(fd);
        if (!ok)
            return false;
    }
    return true;
#else
    for (const QString& path : paths) {
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
        if (fd < 0)
            return false;
        const bool ok = ::fsync(fd) == 0;
        ::close(fd);
        if (!ok)
            return false;
    }
    return true;
#endif
}
#else
bool SyncAll(const QStringList&) { return true; }
#endif

// Numbers the temporaries of this process.
quint64 s_counter = 0;

} // namespace

DownloadBatch::~DownloadBatch() { Discard(); }

QFile* DownloadBatch::Open(const QString& target)
{
    Abandon();
    if (target.isEmpty())
        return nullptr;
    const QFileInfo info(target);
    const QString folder = info.absolutePath();
    // A short hidden name of its own beside the target, so that a target as
    // long as the folder takes still has room for its temporary. It is made
    // exclusively, never through a link someone put there, and written
    // through the handle that made it.
    for (int attempt = 0; attempt < 64; ++attempt) {
        const QString temporary = folder + QStringLiteral("/.vla-part-%1-%2").arg(QCoreApplication::applicationPid()).arg(++s_counter);
        auto file = std::make_unique<QFile>(temporary);
        if (!file->open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            if (QFileInfo(temporary).isSymLink() || QFileInfo::exists(temporary))
                continue; // the name is taken: the next one
            return nullptr;
        }
        // The mode a single download gives: a new file the usual one for
        // the umask (as created), a replaced file its own.
#ifdef Q_OS_UNIX
        struct stat st {};
        if (::stat(QFile::encodeName(target).constData(), &st) == 0 && S_ISREG(st.st_mode))
            ::fchmod(file->handle(), st.st_mode & 0777);
#else
        if (info.isFile())
            file->setPermissions(info.permissions());
#endif
        m_open = std::move(file);
        m_openTarget = info.absoluteFilePath();
        return m_open.get();
    }
    return nullptr;
}

bool DownloadBatch::Finish()
{
    if (!m_open)
        return false;
    const bool ok = m_open->flush() && m_open->error() == QFileDevice::NoError;
    const qint64 size = m_open->size();
    m_open->close();
    if (!ok) {
        Abandon();
        return false;
    }
    m_done.push_back({m_open->fileName(), m_openTarget});
    m_doneBytes += size;
    m_open.reset();
    m_openTarget.clear();
    return true;
}

void DownloadBatch::Abandon()
{
    if (!m_open)
        return;
    m_open->close();
    m_open->remove();
    m_open.reset();
    m_openTarget.clear();
}

bool DownloadBatch::Commit(QString* failed)
{
    bool placed = true;
    if (!m_done.empty()) {
        QStringList temporaries;
        QStringList folders;
        for (const Entry& e : m_done) {
            temporaries << e.temporary;
            const QString folder = QFileInfo(e.target).absolutePath();
            if (!folders.contains(folder))
                folders << folder;
        }
        // The contents first: a name must never point at bytes still on
        // their way to the disk.
        if (!SyncAll(temporaries)) {
            for (const Entry& e : m_done)
                m_failed << QFileInfo(e.target).fileName();
            Discard();
            placed = false;
        } else {
            for (const Entry& e : m_done) {
                if (std::rename(QFile::encodeName(e.temporary).constData(), QFile::encodeName(e.target).constData()) == 0)
                    continue;
                m_failed << QFileInfo(e.target).fileName();
                QFile::remove(e.temporary);
                placed = false;
            }
            m_done.clear();
            m_doneBytes = 0;
            // Then the moves.
            if (!SyncAll(folders)) {
                m_failed << QFileInfo(folders.front()).fileName();
                placed = false;
            }
        }
    }
    if (!failed)
        return placed;
    *failed = m_failed.join(QStringLiteral(", "));
    const bool none = m_failed.isEmpty();
    m_failed.clear();
    return none;
}

bool DownloadBatch::CanReplace(const QString& target)
{
    const QFileInfo info(target);
    if (info.isDir() || (info.exists() && !info.isWritable()))
        return false;
    long limit = 255;
#ifdef Q_OS_UNIX
    const long named = ::pathconf(QFile::encodeName(info.absolutePath()).constData(), _PC_NAME_MAX);
    if (named > 0)
        limit = named;
#endif
    return QFile::encodeName(info.fileName()).size() <= limit;
}

void DownloadBatch::Discard()
{
    Abandon();
    for (const Entry& e : m_done)
        QFile::remove(e.temporary);
    m_done.clear();
    m_doneBytes = 0;
}

} // namespace ftp
