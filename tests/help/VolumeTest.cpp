/*
 * Checks how the help engine unpacks a ustar volume into a folder of its own under the temporary
 * directory. Tests build an archive with tar or Python, hand it to VVInitialize, then compare the
 * alerts raised and the files found under engine->HelpFolder. The fixture redirects TMPDIR and
 * fixes the clock before a test body runs, so folder names can be predicted and stray files looked
 * for. Both settings are process-wide and are put back afterwards.
 */
#include "HelpFixture.h"

#include "help/UstarReader.h"
#include "platform/Clock.h"

#include <QProcess>
#include <QTimeZone>

using helptest::HelpFixture;
using helptest::WriteFile;

namespace {

// Alerts are compared with these texts word for word. This one is expected once when a volume is
// missing or is no archive; the copy text below comes once per entry that fails.
const QString kFolderText = "A temporary help folder for extracting the VirtualVolume files could not be created.";
const QString kCopyText = "One or more VirtualVolume files could not be copied to the temporary help folder.";

// `tar --format=ustar` of `members` run in `folder`.
QString Pack(const QString& folder, const QStringList& members, const QString& archive)
{
    QProcess tar;
    tar.setWorkingDirectory(folder);
    // tar runs inside the folder, so member names are stored relative to it; a relative archive
    // path would also land there.
    tar.start("tar", QStringList{"--format=ustar", "-cf", archive} + members);
    tar.waitForFinished(20000);
    // EXPECT rather than ASSERT, because googletest's ASSERT macros cannot be used in a function
    // that returns a value.
    EXPECT_EQ(tar.exitCode(), 0) << tar.readAllStandardError().toStdString();
    return archive;
}

class Volume : public HelpFixture {
protected:
    void SetUp() override
    {
        HelpFixture::SetUp();
        tmp = testsupport::TempRoot() + "/tmp";
        QDir().mkpath(tmp);
        savedTmp = qgetenv("TMPDIR");
        // Qt takes its temporary path from TMPDIR on Unix, so this must be set before a test asks
        // the engine to unpack.
        qputenv("TMPDIR", tmp.toLocal8Bit());
        // Day 34 of the year, 14:05:09 local time.
        const QDateTime at(QDate(2026, 2, 3), QTime(14, 5, 9));
        // SetClock hands back the clock it replaces, which is kept here for TearDown to reinstall.
        saved = platform::SetClock(std::make_unique<platform::FixedClock>(at));
    }
    void TearDown() override
    {
        platform::SetClock(std::move(saved));
        qputenv("TMPDIR", savedTmp);
        HelpFixture::TearDown();
    }
    QStringList Made() const { return QDir(tmp).entryList(QDir::Dirs | QDir::NoDotAndDotDot); }

    QString tmp;
    QByteArray savedTmp;
    std::unique_ptr<platform::Clock> saved;
};

} // namespace

TEST_F(Volume, ABookIsUnpackedIntoANewPrivateFolder)
{
    // The fixture's book, nested folder included.
    const QString archive = Pack(book, {"."}, testsupport::TempRoot() + "/CorvaneGuide.vv");
    QDir().mkpath(tmp + "/Help341459"); // taken: never reused
    engine->VVInitialize(archive);
    EXPECT_TRUE(Alerts().isEmpty()) << Alerts().join("|").toStdString();
    // The name joins day, hour, minute and second without padding: 34, 14, 5 and 9 give
    // Help341459. As that folder exists already, the new one must carry something more after this
    // prefix.
    ASSERT_TRUE(engine->HelpFolder.startsWith(tmp + "/Help341459"));
    EXPECT_NE(engine->HelpFolder, tmp + "/Help341459");
    // In Qt's permission bits, 0x0070 covers the group and 0x0007 everyone else; neither may have
    // any access.
    EXPECT_EQ(QFileInfo(engine->HelpFolder).permissions() & 0x0077, 0) << "only its owner may look in";
    QProcess diff;
    diff.start("diff", {"-r", book, engine->HelpFolder});
    diff.waitForFinished(20000);
    EXPECT_EQ(diff.exitCode(), 0) << diff.readAllStandardOutput().toStdString();
    // The unpacked book opens like any other.
    CorvaneViewer* viewer = Open("home.htm");
    ASSERT_NE(viewer, nullptr);
    EXPECT_TRUE(viewer->HelpFolder.startsWith(tmp));
}

TEST_F(Volume, EmptyMissingAndForeignVolumes)
{
    const QString empty = testsupport::TempRoot() + "/empty";
    QDir().mkpath(empty);
    WriteFile(empty + "/.keep", "");
    Pack(empty, {"--exclude=.keep", "."}, testsupport::TempRoot() + "/empty.vv");
    engine->VVInitialize(testsupport::TempRoot() + "/empty.vv");
    // An archive without files is a valid volume: no alert, just an empty folder.
    EXPECT_TRUE(Alerts().isEmpty());
    EXPECT_TRUE(QDir(engine->HelpFolder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());

    WriteFile(testsupport::TempRoot() + "/text.vv", QByteArray(2000, 'x'));
    for (const QString& name : {testsupport::TempRoot() + "/missing.vv", testsupport::TempRoot() + "/text.vv"}) {
        SCOPED_TRACE(name.toStdString());
        // Alerts pile up across calls, so the previous volume's must go before the exact
        // comparison.
        testsupport::Prompts().Clear();
        engine->VVInitialize(name);
        EXPECT_EQ(Alerts(), QStringList{kFolderText});
        // Even after a failure HelpFolder names an existing, empty folder.
        EXPECT_TRUE(QFileInfo(engine->HelpFolder).isDir());
        EXPECT_TRUE(QDir(engine->HelpFolder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
    }

    // The engine's own settings never unpack anything.
    const QStringList before = Made();
    CorvaneEngine plain({0, 0});
    EXPECT_FALSE(plain.UseVirtualVolume);
    EXPECT_EQ(Made(), before);
}

TEST_F(Volume, NamesLeadingOutsideAndCutEntriesAreReported)
{
    // Names tar itself will not write are made with Python's tarfile.
    const QString script = testsupport::TempRoot() + "/make.py";
    WriteFile(script,
              "import io, sys, tarfile\n"
              "def add(t, name, data):\n"
              "    i = tarfile.TarInfo(name); i.size = len(data); t.addfile(i, io.BytesIO(data))\n"
              "with tarfile.open(sys.argv[1], 'w', format=tarfile.USTAR_FORMAT) as t:\n"
              "    add(t, 'good.htm', b'<p>good</p>')\n"
              "    add(t, '../evil.htm', b'evil')\n"
              "    add(t, sys.argv[2], b'evil')\n"
              "    add(t, 'sub/../../evil2.htm', b'evil')\n"
              "    add(t, 'after.htm', b'<p>after</p>')\n");
    const QString archive = testsupport::TempRoot() + "/evil.vv";
    const QString absolute = testsupport::TempRoot() + "/absolute-evil.htm";
    QProcess py;
    // The absolute path becomes the third entry's name through sys.argv[2].
    py.start("/usr/bin/python3", {script, archive, absolute});
    py.waitForFinished(20000);
    ASSERT_EQ(py.exitCode(), 0) << py.readAllStandardError().toStdString();
    engine->VVInitialize(archive);
    // Five entries, three of them with names leading outside, give three alerts.
    EXPECT_EQ(Alerts(), (QStringList{kCopyText, kCopyText, kCopyText}));
    EXPECT_FALSE(QFileInfo::exists(tmp + "/evil.htm"));
    EXPECT_FALSE(QFileInfo::exists(absolute));
    EXPECT_FALSE(QFileInfo::exists(testsupport::TempRoot() + "/evil2.htm"));
    EXPECT_TRUE(QFileInfo::exists(engine->HelpFolder + "/good.htm"));
    // This entry follows the bad ones, so finding it shows that unpacking goes on past a refused
    // name.
    EXPECT_TRUE(QFileInfo::exists(engine->HelpFolder + "/after.htm"));

    // An archive cut inside a file's data: that file is reported, not kept.
    QFile whole(Pack(book, {"home.htm", "two.htm"}, testsupport::TempRoot() + "/cut.vv"));
    // ReadWrite keeps the existing bytes; opening with WriteOnly alone would empty the archive.
    ASSERT_TRUE(whole.open(QIODevice::ReadWrite));
    help::UstarReader reader;
    ASSERT_TRUE(reader.Open(whole.fileName()));
    ASSERT_EQ(reader.Entries().size(), 2u);
    // Ten bytes past the second entry's offset remain, so home.htm stays whole while two.htm loses
    // its end.
    whole.resize(reader.Entries()[1].offset + 10);
    whole.close();
    testsupport::Prompts().Clear();
    engine->VVInitialize(whole.fileName());
    EXPECT_EQ(Alerts(), QStringList{kCopyText});
    EXPECT_TRUE(QFileInfo::exists(engine->HelpFolder + "/home.htm"));
    EXPECT_FALSE(QFileInfo::exists(engine->HelpFolder + "/two.htm"));
}
