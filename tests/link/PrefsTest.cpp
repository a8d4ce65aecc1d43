/*
 * Runs the preferences store against a real file in the generic configuration folder, checking how
 * it is created, parsed, changed and written back. Tests that need existing content put raw bytes
 * in place first, because InitPrefFile is what loads them; getters and setters then work on the
 * loaded entries, and WritePrefsFile brings changes to disk. The file holds a name on one line and
 * its value on the next, so a stray line end would shift every later pair.
 */
#include "FakeHost.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <csignal>
#include <sys/resource.h>

using namespace linktest;

namespace {

const QString kName = QStringLiteral("VLA2200UtilPrefs");

QString prefsPath()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)).filePath(kName);
}

// Returns void because ASSERT_TRUE needs it; a failed open ends this helper only, not the calling
// test.
void writeFile(const QByteArray& data)
{
    QDir().mkpath(QFileInfo(prefsPath()).path());
    QFile f(prefsPath());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

QByteArray readFile()
{
    QFile f(prefsPath());
    // The marker tells an absent file from an empty one, which reads as an empty array.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

} // namespace

class Prefs : public LinkTest {};

TEST_F(Prefs, MissingFileIsCreatedEmptyAndDefaultsApply)
{
    TavoEasyPrefs::InitPrefFile(kName);
    EXPECT_TRUE(QFile::exists(prefsPath()));
    EXPECT_TRUE(prefsPath().startsWith(qEnvironmentVariable("XDG_CONFIG_HOME")));
    EXPECT_EQ(TavoEasyPrefs::GetPrefString("Port", "none"), QStringLiteral("none"));
    EXPECT_EQ(TavoEasyPrefs::GetPrefNumber("Tab", 3), 3);
    EXPECT_TRUE(TavoEasyPrefs::GetPrefBoolean("Verbose", true));
    EXPECT_EQ(readFile(), QByteArray());
}

TEST_F(Prefs, ValuesAreParsedByTheRulesOfEachType)
{
    // Numbers are cut toward zero, so -3.7 gives -3, and text that is no number gives 0. The
    // default 77 serves only a key that is absent. Likewise "1", "yes" and an empty value read as
    // false although the default passed is true.
    writeFile("a\n12.9\nb\n-3.7\nc\n\nd\nabc\nT1\nTRUE\nT2\n1\nT3\nyes\nT4\n\n");
    TavoEasyPrefs::InitPrefFile(kName);
    const struct {
        const char* key;
        int number;
    } numbers[] = {{"a", 12}, {"b", -3}, {"c", 0}, {"d", 0}, {"missing", 77}};
    for (const auto& n : numbers)
        EXPECT_EQ(TavoEasyPrefs::GetPrefNumber(n.key, 77), n.number) << n.key;
    const struct {
        const char* key;
        bool value;
    } booleans[] = {{"T1", true}, {"T2", false}, {"T3", false}, {"T4", false}};
    for (const auto& b : booleans)
        EXPECT_EQ(TavoEasyPrefs::GetPrefBoolean(b.key, true), b.value) << b.key;
    EXPECT_TRUE(TavoEasyPrefs::GetPrefBoolean("missing", true));
    // An empty value is a value, not a missing key.
    EXPECT_EQ(TavoEasyPrefs::GetPrefString("c", "default"), QString());
}

TEST_F(Prefs, RoundTripKeepsOrderCaseAndDuplicates)
{
    writeFile("Port\r\nttyUSB0\r\nTab\r\n2\r\nport\r\nsecond\r\nLast");
    TavoEasyPrefs::InitPrefFile(kName);
    // Keys match without regard to case; the first occurrence wins.
    EXPECT_EQ(TavoEasyPrefs::GetPrefString("PORT", ""), QStringLiteral("ttyUSB0"));
    EXPECT_EQ(TavoEasyPrefs::GetPrefString("Last", "x"), QString()); // odd line count
    // Changes the value of the first match and keeps its spelling "Port"; the later "port" with
    // "second" stays untouched.
    TavoEasyPrefs::SetPrefString("PORT", "/dev/pts/3");
    TavoEasyPrefs::SetPrefNumber("Offset", -5);
    TavoEasyPrefs::SetPrefBoolean("Verbose", true);
    // A line end inside a value would break the pairing of lines, so it is written as a blank.
    TavoEasyPrefs::SetPrefString("Macro", "line1\nline2");
    ASSERT_TRUE(TavoEasyPrefs::WritePrefsFile());
    EXPECT_EQ(readFile(), QByteArray("Port\n/dev/pts/3\nTab\n2\nport\nsecond\nLast\n\n"
                                     "Offset\n-5\nVerbose\ntrue\nMacro\nline1 line2\n"));

    // And it reads back the same in a fresh run.
    TavoEasyPrefs::Reset();
    TavoEasyPrefs::InitPrefFile(kName);
    EXPECT_EQ(TavoEasyPrefs::GetPrefNumber("offset", 0), -5);
    EXPECT_TRUE(TavoEasyPrefs::GetPrefBoolean("VERBOSE", false));
    EXPECT_EQ(TavoEasyPrefs::prefNames.size(), 8); // the empty element and seven keys
    EXPECT_TRUE(TavoEasyPrefs::prefNames[0].isEmpty());
}

TEST_F(Prefs, ReadsEveryCommonLineEnd)
{
    // CR LF must count as one end: taken as two, C would get an empty value and read as 0.
    writeFile("A\r1\rB\n2\nC\r\n3\r\n");
    TavoEasyPrefs::InitPrefFile(kName);
    EXPECT_EQ(TavoEasyPrefs::GetPrefNumber("A", 0), 1);
    EXPECT_EQ(TavoEasyPrefs::GetPrefNumber("B", 0), 2);
    EXPECT_EQ(TavoEasyPrefs::GetPrefNumber("C", 0), 3);
}

TEST_F(Prefs, FailedWriteLeavesTheOldFileAndIsLogged)
{
    writeFile("Port\nold\n");
    TavoEasyPrefs::InitPrefFile(kName);
    TavoEasyPrefs::SetPrefString("Port", "a value long enough to pass the size limit");

    // A full disk, as far as this process can tell: no file may grow past
    // 16 bytes (this works for every user, root included).
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // By default SIGXFSZ ends the process; ignored, the oversized write fails with an error
    // instead.
    const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // Only the soft limit drops, so an ordinary user can raise it again.
    small.rlim_cur = 16;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool written = TavoEasyPrefs::WritePrefsFile();
    // Restored before the checks, since the limit holds for the whole process and a failed ASSERT
    // would return early.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldSignal);

    EXPECT_FALSE(written);
    EXPECT_EQ(readFile(), QByteArray("Port\nold\n"));
    ASSERT_EQ(host->activity.size(), 1);
    EXPECT_TRUE(host->activity[0].contains(QStringLiteral("Unable to write the preferences file")));
    // Nothing half-written is left beside it.
    EXPECT_EQ(QDir(QFileInfo(prefsPath()).path()).entryList(QDir::Files), QStringList{kName});
}
