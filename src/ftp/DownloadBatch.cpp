#include "ftp/DownloadBatch.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryFile>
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

} // namespace

DownloadBatch::~DownloadBatch() { Discard(); }

QFile* DownloadBatch::Open(const QString& target)
{
    Abandon();
    if (target.isEmpty())
        return nullptr;
    const QFileInfo info(target);
    // Hidden, and named so that a leftover after a crash says whose it was.
    QTemporaryFile maker(info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".XXXXXX.part"));
    maker.setAutoRemove(false);
    if (!maker.open())
        return nullptr;
    const QString name = maker.fileName();
    maker.close();
    auto file = std::make_unique<QFile>(name);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        QFile::remove(name);
        return nullptr;
    }
    m_open = std::move(file);
    m_openTarget = info.absoluteFilePath();
    return m_open.get();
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
