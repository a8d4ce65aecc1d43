// The files of a tree download on their way into place: what a commit does
// when one target cannot be replaced, the modes the files get, the
// temporary names and how they are written.

#include "ftp/DownloadBatch.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>
#include <sys/stat.h>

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

// A fetched file gets the mode a single download gives: a new one the
// usual mode for the umask, a replaced one its own earlier mode.
TEST(DownloadBatch, ModesOfNewAndReplacedFiles)
{
    const QString dir = Folder(QStringLiteral("batch-modes"));
    const mode_t before = ::umask(022);
    ASSERT_TRUE(QFile::copy(QStringLiteral("/dev/null"), dir + QStringLiteral("/private")));
    ASSERT_TRUE(QFile::copy(QStringLiteral("/dev/null"), dir + QStringLiteral("/tool")));
    QFile::setPermissions(dir + QStringLiteral("/private"), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QFileDevice::Permissions tool = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                          QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                          QFileDevice::ExeOther;
    QFile::setPermissions(dir + QStringLiteral("/tool"), tool);
    DownloadBatch batch;
    for (const char* name : {"new", "private", "tool"})
        ASSERT_TRUE(Fetch(batch, dir + QLatin1Char('/') + QLatin1String(name), name));
    EXPECT_TRUE(batch.Commit());
    ::umask(before);
    const auto mode = [&](const char* name) {
        struct stat st {};
        ::stat(QFile::encodeName(dir + QLatin1Char('/') + QLatin1String(name)).constData(), &st);
        return st.st_mode & 07777;
    };
    EXPECT_EQ(mode("new"), 0644u);
    EXPECT_EQ(mode("private"), 0600u);
    EXPECT_EQ(mode("tool"), 0755u);
    EXPECT_EQ(Read(dir + QStringLiteral("/tool")), QByteArray("tool"));
}

// The temporary's name fits the folder's name limit whatever the target's
// length: names of 245 and 255 bytes are fetched like short ones.
TEST(DownloadBatch, TemporaryNamesFitBesideTheLongestNames)
{
    const QString dir = Folder(QStringLiteral("batch-long"));
    DownloadBatch batch;
    const QString long245 = QString(245, QLatin1Char('a'));
    for (const QString& name : {long245, QString(255, QLatin1Char('b'))}) {
        QFile* file = batch.Open(dir + QLatin1Char('/') + name);
        ASSERT_TRUE(file) << name.size();
        for (const QString& entry : Entries(dir)) {
            if (entry.startsWith(QLatin1Char('.'))) {
                EXPECT_LE(entry.size(), 40) << "temporary " << entry.toStdString();
            }
        }
        file->write(name.toLatin1());
        ASSERT_TRUE(batch.Finish());
    }
    EXPECT_TRUE(batch.Commit());
    EXPECT_EQ(Entries(dir), (QStringList{long245, QString(255, QLatin1Char('b'))}));
    EXPECT_EQ(Read(dir + QLatin1Char('/') + long245), long245.toLatin1());
}
