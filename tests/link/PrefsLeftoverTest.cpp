#include "FakeHost.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

using namespace linktest;

namespace {

class PrefsLeftover : public LinkTest {};

// An exit killed in the middle of writing the preferences leaves their
// temporary file beside them; the next write removes it and goes through.
TEST_F(PrefsLeftover, TemporaryFileOfAKilledExitIsRemovedAtTheNextWrite)
{
    const QString name = QStringLiteral("VLA2200UtilPrefs");
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(name);
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("Port\nold\n");
        QFile half(path + QStringLiteral(".tmp"));
        ASSERT_TRUE(half.open(QIODevice::WriteOnly));
        half.write("Port\nhalf-writ");
        ASSERT_TRUE(half.setPermissions(QFileDevice::ReadOwner)); // even one left read-only
    }

    TavoEasyPrefs::InitPrefFile(name);
    EXPECT_EQ(TavoEasyPrefs::GetPrefString("Port", ""), QStringLiteral("old"));
    TavoEasyPrefs::SetPrefString("Port", "new");
    ASSERT_TRUE(TavoEasyPrefs::WritePrefsFile());

    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{name});
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), QByteArray("Port\nnew\n"));
    EXPECT_TRUE(host->activity.isEmpty());
}

} // namespace
