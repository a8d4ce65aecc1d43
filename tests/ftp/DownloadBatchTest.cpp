// The files of a tree download on their way into place: what a commit does
// when one target cannot be replaced, the modes the files get, the
// temporary names and how they are written.

#include "ftp/DownloadBatch.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using ftp::DownloadBatch;

namespace {

QString Folder(const QString& name)
{
    const QString path = testsupport::TempRoot() + QLatin1Char('/') + name;
    QDir(path).removeRecursively();
    QDir().mkpath(path);
    return path;
}

// Fetches `bytes` for `target` into the batch.
bool Fetch(DownloadBatch& batch, const QString& target, const QByteArray& bytes)
{
    QFile* file = batch.Open(target);
    return file && file->write(bytes) == bytes.size() && batch.Finish();
}

QByteArray Read(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

QStringList Entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
}

} // namespace

// A target that turned into a folder after its file was fetched: the
// others still go into place, the commit names it, no temporary stays.
TEST(DownloadBatch, ATargetThatCannotBeReplacedLeavesTheOthersInPlace)
{
    const QString dir = Folder(QStringLiteral("batch-blocked"));
    DownloadBatch batch;
    for (const char* name : {"a", "b", "c", "d"})
        ASSERT_TRUE(Fetch(batch, dir + QLatin1Char('/') + QLatin1String(name), QByteArray("new ") + name));
    ASSERT_TRUE(QDir().mkdir(dir + QStringLiteral("/b")));
    ASSERT_TRUE(QDir().mkdir(dir + QStringLiteral("/d")));
    QFile::copy(QStringLiteral("/dev/null"), dir + QStringLiteral("/d/inside"));
    QString failed;
    EXPECT_FALSE(batch.Commit(&failed));
    EXPECT_EQ(failed, QStringLiteral("b, d"));
    EXPECT_EQ(Read(dir + QStringLiteral("/a")), QByteArray("new a"));
    EXPECT_EQ(Read(dir + QStringLiteral("/c")), QByteArray("new c"));
    EXPECT_TRUE(QFileInfo(dir + QStringLiteral("/b")).isDir());
    EXPECT_EQ(Entries(dir), (QStringList{"a", "b", "c", "d"}));

    // Refused names wait for the next report; a commit without one keeps
    // them.
    batch.Refuse(QStringLiteral("x"));
    ASSERT_TRUE(Fetch(batch, dir + QStringLiteral("/e"), "e"));
    EXPECT_TRUE(batch.Commit());
    EXPECT_FALSE(batch.Commit(&failed));
    EXPECT_EQ(failed, QStringLiteral("x"));
    EXPECT_TRUE(batch.Commit(&failed));
}

// Before a fetch: a folder in the way, or a name longer than the folder
// takes, cannot take the file.
TEST(DownloadBatch, TargetsThatCannotTakeAFile)
{
    const QString dir = Folder(QStringLiteral("batch-targets"));
    QDir().mkdir(dir + QStringLiteral("/folder"));
    QFile::copy(QStringLiteral("/dev/null"), dir + QStringLiteral("/file"));
    EXPECT_FALSE(DownloadBatch::CanReplace(dir + QStringLiteral("/folder")));
    EXPECT_FALSE(DownloadBatch::CanReplace(dir + QLatin1Char('/') + QString(256, QLatin1Char('n'))));
    EXPECT_TRUE(DownloadBatch::CanReplace(dir + QLatin1Char('/') + QString(255, QLatin1Char('n'))));
    EXPECT_TRUE(DownloadBatch::CanReplace(dir + QStringLiteral("/file")));
    EXPECT_TRUE(DownloadBatch::CanReplace(dir + QStringLiteral("/new")));
}
