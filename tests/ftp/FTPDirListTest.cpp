/*
 * Checks how one line of an FTP listing is split into name, kind, size, date, time and
 * permissions, and how a whole listing grows a list of folder nodes. Tables of listing lines go
 * through ExpectRecord, which parses a line with ParseDirListLine and compares the result field by
 * field. The tree tests mostly call Build, which hands a listing to ParseDirectoryList with a
 * single start node and keeps both the nodes and the outcome. A node gives its files out last
 * first and loses them as it is read, so Tree::files() works on a copy. The closing tests feed in
 * random text and a listing that pyftpdlib formats from a folder on disk.
 */
#include "ftp/FTPDirList.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>

#include <gtest/gtest.h>

using namespace ftp;

namespace {

// Lines are written with "·" for each blank, as listings are hard to read
// otherwise.
QString Line(const char* dotted)
{
    // Only the dot is replaced, so a row may mix dots and plain blanks. The dot takes two bytes in
    // UTF-8, which is why the text is decoded before the replacement. A row cannot hold a real
    // middle dot, as it would turn into a blank.
    return QString::fromUtf8(dotted).replace(QStringLiteral("·"), QStringLiteral(" "));
}

// One table row, filled by position, so the order of the fields matters. The line, name and date
// pass through Line() and may use dots for blanks; time and permissions are compared as written,
// where a dot would stay a dot.
struct Expected {
    const char* line;
    const char* name;
    bool isDir;
    bool isFile;
    qint64 size;
    const char* date;
    const char* time;
    const char* permissions;
};

void ExpectRecord(const Expected& e)
{
    const FTPParsedDirListLineClass r = ParseDirListLine(Line(e.line));
    // The rows are run in a loop, so a failure would not tell its row without this trace. The
    // checks are EXPECTs, so one wrong field does not hide the others.
    SCOPED_TRACE(e.line);
    EXPECT_EQ(r.Name, Line(e.name));
    // The two flags are not opposites: a link sets both, while a device or the "total" line sets
    // neither.
    EXPECT_EQ(r.IsDir, e.isDir);
    EXPECT_EQ(r.IsFile, e.isFile);
    EXPECT_EQ(r.Size, e.size);
    EXPECT_EQ(r.ModDate, Line(e.date));
    EXPECT_EQ(r.ModTime, QString::fromUtf8(e.time));
    EXPECT_EQ(r.Permissions, QString::fromUtf8(e.permissions));
}

} // namespace

TEST(DirListLine, WorkedExamplesOfTheThreeLayouts)
{
    // How many blanks stand before the year decides how it is read. "Jan 16" with two blanks
    // before 2009 gives the date "Jan 16 2009" and the time "00:00"; with one blank, as in the
    // x.txt row, 2009 sits where a time would and comes back as the time, with the date left at
    // "Jan 16".
    const Expected cases[] = {
        {"drwxr-xr-x····2·ftp······ftp··········4096·Mar··3·09:15·firmware", "firmware", true, false, 4096, "Mar·3", "09:15", "rwxr-xr-x"},
        {"-rw-r--r--····1·ftp······ftp········123456·Nov··4··2016·notes.rtf", "notes.rtf", false, true, 123456, "Nov·4·2016", "00:00", "rw-r--r--"},
        {"-rw-r--r--····1·ftp······ftp·········65536·Jan·16··2009·image.hex", "image.hex", false, true, 65536, "Jan·16·2009", "00:00", "rw-r--r--"},
        {"-rw-r--r--····1·ftp······ftp···········100·Feb·28·23:59·my··file.txt", "my··file.txt", false, true, 100, "Feb·28", "23:59", "rw-r--r--"},
        {"lrwxrwxrwx····1·ftp······ftp·············7·Jan·16·18:53·latest·->·release", "latest·->·release", true, true, 7, "Jan·16", "18:53", "rwxrwxrwx"},
        {"-rw-r--r--·1·ftp·ftp·12·Jan·16·2009·x.txt", "x.txt", false, true, 12, "Jan·16", "2009", "rw-r--r--"},
        {"d·[RWCEAFMS]·owner····················512·Jan·16·18:53····login", "login", true, false, 512, "Jan·16", "18:53", ""},
        {"-·[RWCEAFMS]·owner···················1024·Jan·16·18:53····data·file.dat", "data·file.dat", false, true, 1024, "Jan·16", "18:53", ""},
        {"01-15-09··10:30AM·······<DIR>··········My·Documents", "My·Documents", true, false, 0, "01-15-09", "10:30AM", ""},
        {"01-15-09··10:30AM·················2048·readme.txt", "readme.txt", false, true, 2048, "01-15-09", "10:30AM", ""},
        {"total·24", "", false, false, 0, "", "", ""},
    };
    for (const Expected& e : cases)
        ExpectRecord(e);
}

TEST(DirListLine, EdgesOfLayoutChoiceFieldsAndNames)
{
    // The cut lines show how a date without a time is put together: month, blank, day, blank,
    // year, with the time set to "00:00". Ending after "Jan" leaves day and year empty and both
    // blanks in place; ending after "16" leaves one trailing blank. The date is not trimmed.
    const Expected cases[] = {
        // Four fields or fewer: the defaults, whatever they hold.
        {"drwxr-xr-x·2·Jan·x", "", false, false, 0, "", "", ""},
        {"", "", false, false, 0, "", "", ""},
        // Month names in any case.
        {"-rw-r--r--·1·ftp·ftp·12·JAN·16·10:00·a", "a", false, true, 12, "JAN·16", "10:00", "rw-r--r--"},
        // A device names nothing but fills the rest.
        {"crw-r--r--·1·root·root·5·Jan·16·10:00·tty", "tty", false, false, 5, "Jan·16", "10:00", "rw-r--r--"},
        // The month in field 1 or 2: no size.
        {"-rw·Jan·16·10:00·a", "a", false, true, 0, "Jan·16", "10:00", "rw"},
        {"-rw·x·Feb·16·10:00·a", "a", false, true, 0, "Feb·16", "10:00", "rw"},
        // The DOS marker in any case; a size that is no number is 0.
        {"01-15-09··10:30AM·····<dir>···low", "low", true, false, 0, "01-15-09", "10:30AM", ""},
        {"01-15-09··10:30AM·····abc···odd", "odd", false, true, 0, "01-15-09", "10:30AM", ""},
        // The name is all after the one blank that ends the time or the
        // year: its leading, inner and trailing blanks stay.
        {"-rw-r--r--·1·ftp·ftp·12·Jan·16·10:00···a··b··", "··a··b··", false, true, 12, "Jan·16", "10:00", "rw-r--r--"},
        {"-rw-r--r--····1·ftp······ftp·············3·Jan·01·12:00··a.txt", "·a.txt", false, true, 3, "Jan·01", "12:00", "rw-r--r--"},
        {"-rw-r--r--····1·ftp······ftp·············3·Jan·01··2020··a.txt·", "·a.txt·", false, true, 3, "Jan·01·2020", "00:00", "rw-r--r--"},
        {"-rw-r--r--·1·ftp·ftp·12·Jan··6··2020··x", "·x", false, true, 12, "Jan·6·2020", "00:00", "rw-r--r--"},
        {"-rw-r--r--·1·ftp·ftp·12·Jan··6·10:00··x", "·x", false, true, 12, "Jan·6", "10:00", "rw-r--r--"},
        // A size with fraction and exponent, truncated.
        {"-rw-r--r--·1·ftp·ftp·1.5e3·Jan·16·10:00·a", "a", false, true, 1500, "Jan·16", "10:00", "rw-r--r--"},
        {"-rw-r--r--·1·ftp·ftp·9223372036854775807·Jan·16·10:00·big", "big", false, true, 9223372036854775807LL, "Jan·16", "10:00", "rw-r--r--"},
        // Lines cut after the month and after the day read missing fields
        // as empty.
        {"-rw-r--r--·1·ftp·ftp·12·Jan", "", false, true, 12, "Jan··", "00:00", "rw-r--r--"},
        {"-rw-r--r--·1·ftp·ftp·12·Jan·16", "", false, true, 12, "Jan·16·", "00:00", "rw-r--r--"},
    };
    for (const Expected& e : cases)
        ExpectRecord(e);

    // A line that starts with neither a permission string nor a date and
    // has its month beyond field 25 is read as a DOS line: date field 0,
    // time field 2.
    const QString wide = QStringLiteral("x") + QString(26, QLatin1Char(' ')) + QStringLiteral("Jan 16 10:00 a");
    // Fields are split at single blanks, so a run of blanks yields empty fields: "x" is field 0,
    // the 26 blanks put "Jan" at field 26, and field 2 is empty. That is why the time comes back
    // empty, and without a folder marker the entry counts as a file.
    const FTPParsedDirListLineClass dos = ParseDirListLine(wide);
    EXPECT_EQ(dos.ModDate, QStringLiteral("x"));
    EXPECT_EQ(dos.ModTime, QString());
    EXPECT_TRUE(dos.IsFile);
    EXPECT_EQ(dos.Permissions, QString());
}

// Lines as real servers send them (captured from each over loopback): the
// layout follows from the first field, however far blanks push the month.
TEST(DirListLine, LinesOfRealServers)
{
    // Here the plain blanks are the server's columns, and dots mark blanks that belong to a name,
    // such as a leading or trailing one. The rows with owners "may" and "jan" guard the choice of
    // the month: "1 may jun 5 Dec 13" must give size 5 and date "Dec 13", so the first word that
    // looks like a month is not enough. Days keep their form, "04" or "4", as the server wrote
    // them.
    const Expected cases[] = {
        // proftpd, numeric owners (a chrooted server that cannot name them)
        {"-rw-r--r--   1 0        0               3 Dec 13 08:01 ·lead.txt", "·lead.txt", false, true, 3, "Dec·13", "08:01", "rw-r--r--"},
        {"-rw-r--r--   1 0        0               3 Dec 13 08:01 trail.txt··", "trail.txt··", false, true, 3, "Dec·13", "08:01", "rw-r--r--"},
        {"-rw-r--r--   1 0        0               2 Dec 13 08:01 in  side.txt", "in··side.txt", false, true, 2, "Dec·13", "08:01", "rw-r--r--"},
        {"lrwxrwxrwx   1 0        0               3 Dec 13 08:01 lnk -> sub", "lnk·->·sub", true, true, 3, "Dec·13", "08:01", "rwxrwxrwx"},
        {"-rw-r--r--   1 0        0               0 May  4  2019 old.txt", "old.txt", false, true, 0, "May·4·2019", "00:00", "rw-r--r--"},
        {"drwxr-xr-x   2 0        0            4096 Dec 13 08:01 sub", "sub", true, false, 4096, "Dec·13", "08:01", "rwxr-xr-x"},
        {"-rw-r--r--   1 103      65534         999 Dec 13 08:01 named.bin", "named.bin", false, true, 999, "Dec·13", "08:01", "rw-r--r--"},
        // proftpd, named owners; owners named like months
        {"-rw-r--r--   1 ftp      nogroup       999 Dec 13 08:01 named.bin", "named.bin", false, true, 999, "Dec·13", "08:01", "rw-r--r--"},
        {"-rw-r--r--   1 may      jun             5 Dec 13 08:01 m.bin", "m.bin", false, true, 5, "Dec·13", "08:01", "rw-r--r--"},
        {"-rw-r--r--   1 jan      dec            12 Dec 13  2019 d.bin", "d.bin", false, true, 12, "Dec·13·2019", "00:00", "rw-r--r--"},
        // vsftpd, numeric (its default) and named
        {"-rw-r--r--    1 0        0               3 Dec 13 08:01 ·lead.txt", "·lead.txt", false, true, 3, "Dec·13", "08:01", "rw-r--r--"},
        {"-rw-r--r--    1 0        0               0 May 04  2019 old.txt", "old.txt", false, true, 0, "May·04·2019", "00:00", "rw-r--r--"},
        {"drwxr-xr-x    2 0        0            4096 Dec 13 08:01 sub", "sub", true, false, 4096, "Dec·13", "08:01", "rwxr-xr-x"},
        {"-rw-r--r--    1 root     root     999999999999 Dec 13 08:01 s12.bin", "s12.bin", false, true, 999999999999LL, "Dec·13", "08:01", "rw-r--r--"},
        {"-rw-r--r--    1 103      nogroup       999 Dec 13 08:01 named.bin", "named.bin", false, true, 999, "Dec·13", "08:01", "rw-r--r--"},
        // pure-ftpd (chrooted: numeric)
        {"-rw-r--r--    1 0          0                   3 Dec 13 08:01 ·lead.txt", "·lead.txt", false, true, 3, "Dec·13", "08:01", "rw-r--r--"},
        {"-rw-r--r--    1 0          0                 99999999999 Dec 13 08:01 s11.bin", "s11.bin", false, true, 99999999999LL, "Dec·13", "08:01", "rw-r--r--"},
        {"-rw-r--r--    1 0          0                   0 May  4  2019 old.txt", "old.txt", false, true, 0, "May·4·2019", "00:00", "rw-r--r--"},
        {"drwxr-xr-x    2 0          0                4096 Dec 13 08:01 sub", "sub", true, false, 4096, "Dec·13", "08:01", "rwxr-xr-x"},
        // pyftpdlib
        {"-rw-r--r--   1 root     root            3 Dec 13 08:01 ·lead.txt", "·lead.txt", false, true, 3, "Dec·13", "08:01", "rw-r--r--"},
        {"-rw-r--r--   1 root     root            0 May 04  2019 old.txt", "old.txt", false, true, 0, "May·04·2019", "00:00", "rw-r--r--"},
        {"-rw-r--r--   1 4242     4242         9999 Dec 13 08:01 s4.bin", "s4.bin", false, true, 9999, "Dec·13", "08:01", "rw-r--r--"},
        // an access-list mark after the modes
        {"-rw-r--r--+  1 0        0               7 Dec 13 08:01 acl.txt", "acl.txt", false, true, 7, "Dec·13", "08:01", "rw-r--r--"},
        // DOS / IIS: a date first, even with a month name in the name
        {"12-13-26  08:01AM                  999 s3.bin", "s3.bin", false, true, 999, "12-13-26", "08:01AM", ""},
        {"12-13-26  08:01AM       <DIR>          sub", "sub", true, false, 0, "12-13-26", "08:01AM", ""},
        {"12-13-26  08:01AM                  999 Dec report.txt", "Dec·report.txt", false, true, 999, "12-13-26", "08:01AM", ""},
        {"12-13-2026  08:01PM            999999999999 May 4 notes.txt", "May·4·notes.txt", false, true, 999999999999LL, "12-13-2026", "08:01PM", ""},
        // the bracketed form, its month far out
        {"d [RWCEAFMS] 0                                 512 Dec 13 08:01    login", "login", true, false, 512, "Dec·13", "08:01", ""},
        {"- [RWCEAFMS] 0                                   3 Dec 13 08:01    data.bin", "data.bin", false, true, 3, "Dec·13", "08:01", ""},
    };
    for (const Expected& e : cases)
        ExpectRecord(e);

    // Sizes of 1 to 12 digits in the columns proftpd and vsftpd write, with
    // numeric and named owners.
    const char* const layouts[] = {
        "-rw-r--r--   1 0        0        %1 Dec 13 08:01 f.bin",
        "-rw-r--r--   1 ftp      ftp      %1 Dec 13 08:01 f.bin",
        "-rw-r--r--    1 0        0        %1 Dec 13 08:01 f.bin",
        "-rw-r--r--    1 0          0          %1 Dec 13 08:01 f.bin",
    };
    // The same four column layouts are run at each length, since a longer number moves the month
    // and everything after it to the right.
    for (const char* layout : layouts) {
        qint64 size = 0;
        for (int digits = 1; digits <= 12; ++digits) {
            // Gives 9, 99, 999 and so on up to twelve nines. From ten digits on the value no
            // longer fits 32 bits, so a narrower size anywhere in the parser would show here.
            size = size * 10 + 9;
            // Pads the number with blanks on the left to at least eight places: 9 gets seven
            // blanks, while nine digits or more widen the column.
            const QString line = QString::fromLatin1(layout).arg(size, 8);
            const FTPParsedDirListLineClass r = ParseDirListLine(line);
            SCOPED_TRACE(line.toStdString());
            EXPECT_EQ(r.Name, QStringLiteral("f.bin"));
            EXPECT_EQ(r.Size, size);
            // The size alone cannot tell an empty file from a field that is no number, as both
            // read as 0, so the flag is checked as well.
            EXPECT_TRUE(r.SizeListed);
            EXPECT_TRUE(r.IsFile && !r.IsDir);
            EXPECT_EQ(r.ModDate, QStringLiteral("Dec 13"));
            EXPECT_EQ(r.ModTime, QStringLiteral("08:01"));
        }
    }
}

TEST(Squeeze, CollapsesRunsOfEachCharacter)
{
    // A run counts whatever its letter case and comes out as the character that was asked for:
    // "AaA" squeezed by "a" gives "a". Characters that are not asked for keep their runs, so
    // "xx--yy" by "-y" gives "xx-y", and an empty set changes nothing.
    const struct {
        const char* source;
        const char* characters;
        const char* result;
    } cases[] = {
        {"", " ", ""}, {" ", " ", " "}, {"a   b", " ", "a b"}, {"AaA", "a", "a"}, {"xx--yy", "-y", "xx-y"}, {"ab", "", "ab"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Squeeze(QString::fromUtf8(c.source), QString::fromUtf8(c.characters)), QString::fromUtf8(c.result)) << c.source;
}

TEST(DirectoryNode, HandsOutFilesLastFirstAndSubdirectoriesOnce)
{
    FTPDirectoryClass node(QStringLiteral("/t"), QString());
    // The counts are the index of the last entry, not the number of entries: -1 means empty and 0
    // means one. Loops over a node therefore run while the count is >= 0.
    EXPECT_EQ(node.GetFileCount(), -1);
    EXPECT_EQ(node.GetSubDirectoryCount(), -1);
    EXPECT_EQ(node.GetNextFileName(), QString());
    EXPECT_EQ(node.GetNextSubDirectoryName(), QString());
    EXPECT_EQ(node.GetCurrentSubDirectoryName(), QString());

    for (const char* f : {"a", "b", "c"})
        node.AddFile(QString::fromLatin1(f));
    QStringList order;
    QList<qint64> counts;
    while (node.GetFileCount() >= 0) {
        counts << node.GetFileCount();
        order << node.GetNextFileName();
        // Asking for the next file does not take it out, so the second call here returns the name
        // just stored in `order`. Only the delete moves on; without it the loop would not end.
        node.DeleteFile(node.GetNextFileName());
    }
    counts << node.GetFileCount();
    EXPECT_EQ(order, (QStringList{"c", "b", "a"}));
    EXPECT_EQ(counts, (QList<qint64>{2, 1, 0, -1}));
    // The file list is empty by now, so this is a delete with nothing to remove. No check follows;
    // the call only has to return.
    node.DeleteFile(QStringLiteral("missing"));

    node.AddSubDirectory(QStringLiteral("/t/p"));
    node.AddSubDirectory(QStringLiteral("/t/q"));
    // Looks at the subdirectory that is next without moving on, so the following call still
    // returns "/t/q".
    EXPECT_EQ(node.GetCurrentSubDirectoryName(), QStringLiteral("/t/q"));
    EXPECT_EQ(node.GetNextSubDirectoryName(), QStringLiteral("/t/q"));
    EXPECT_EQ(node.GetNextSubDirectoryName(), QStringLiteral("/t/p"));
    EXPECT_EQ(node.GetNextSubDirectoryName(), QString());
    EXPECT_EQ(node.GetNextSubDirectoryName(), QString());
    // Unlike files, subdirectories are passed over by a position and stay in the node: after both
    // were handed out, the count is still 1, the index of the last of two.
    EXPECT_EQ(node.GetSubDirectoryCount(), 1);
    EXPECT_EQ(node.GetName(), QStringLiteral("/t"));
    EXPECT_EQ(node.GetParentDirectoryName(), QString());
}

TEST(DirectoryNode, LetterCaseTwinsAreEachHandedOutOnce)
{
    FTPDirectoryClass node(QStringLiteral("/"), QString());
    node.AddFile(QStringLiteral("File.txt"));
    node.AddFile(QStringLiteral("file.txt"));
    QStringList handed;
    // The guard ends the loop should a delete fail to remove the name it was given, which would
    // otherwise hand out the same file for ever.
    for (int guard = 0; node.GetFileCount() >= 0 && guard < 5; ++guard) {
        handed << node.GetNextFileName();
        node.DeleteFile(handed.last());
    }
    // Deleting must match letter case exactly. A match that ignored case could remove "File.txt"
    // in place of "file.txt" and hand one twin out twice.
    EXPECT_EQ(handed, (QStringList{"file.txt", "File.txt"}));

    node.AddSubDirectory(QStringLiteral("/D"));
    node.AddSubDirectory(QStringLiteral("/d"));
    EXPECT_EQ(node.GetNextSubDirectoryName(), QStringLiteral("/d"));
    // Deletes an entry that was already handed out. The position must neither skip "/D" nor offer
    // "/d" again, and only the exact spelling may go, so the count drops from 1 to 0.
    node.DeleteSubDirectory(QStringLiteral("/d"));
    EXPECT_EQ(node.GetSubDirectoryCount(), 0);
    EXPECT_EQ(node.GetNextSubDirectoryName(), QStringLiteral("/D"));
}

namespace {

// What one parse left behind. The first element of `dirs` is the node the test started with; nodes
// for listed subdirectories follow it.
struct Tree {
    std::vector<FTPDirectoryClass> dirs;
    DirListingOutcome outcome;
    QStringList files() const
    {
        // Reading the files empties the node, so a copy is used up and the tree can be asked
        // again.
        FTPDirectoryClass root = dirs.front();
        QStringList names;
        while (root.GetFileCount() >= 0) {
            // Files come out last first; putting each in front restores the order of the listing.
            // The front name is then the one just read, which is the one to delete.
            names.prepend(root.GetNextFileName());
            root.DeleteFile(names.front());
        }
        return names;
    }
    // Writes each node as name, "<", parent, so "/t/sub</t" is the folder /t/sub below /t. The
    // start node has no parent and ends in "<".
    QStringList nodes() const
    {
        QStringList names;
        for (const auto& d : dirs)
            names << d.GetName() + QStringLiteral("<") + d.GetParentDirectoryName();
        return names;
    }
};

// The start node is called "/t" whatever `cwd` says, so a test can tell what comes from the node
// and what from the path. It must exist before the parse, as `index` names the node that receives
// the entries.
Tree Build(const QString& listing, const QString& cwd = QStringLiteral("/t"), qint64 index = 0)
{
    Tree tree;
    tree.dirs.emplace_back(QStringLiteral("/t"), QString());
    tree.outcome = ParseDirectoryList(listing, tree.dirs, index, cwd);
    return tree;
}

// Holds lines that must leave no entry: the total, "." and "..", and an empty line in the middle,
// after which reading has to go on. The link's target contains slashes, yet the listing is
// accepted, because only the name before the arrow is kept and judged.
const char* const kUnixListing[] = {
    "total 24",
    "drwxr-xr-x   2 ftp ftp 4096 Mar  3 09:15 .",
    "drwxr-xr-x   2 ftp ftp 4096 Mar  3 09:15 ..",
    "-rw-r--r--   1 ftp ftp   10 Mar  3 09:15 a.bin",
    "drwxr-xr-x   2 ftp ftp 4096 Mar  3 09:15 sub",
    "",
    "-rw-r--r--   1 ftp ftp    0 Mar  3 09:15 b.txt",
    "lrwxrwxrwx   1 ftp ftp    3 Mar  3 09:15 up -> ../..",
};

QString Joined(const QString& lineEnd)
{
    QStringList lines;
    for (const char* l : kUnixListing)
        lines << QString::fromLatin1(l);
    return lines.join(lineEnd) + lineEnd;
}

} // namespace

// A file keeps the size its line gave, the count its download is held
// to; a link's size is the link's own, and a size that is no plain count of
// bytes is none.
TEST(DirectoryTree, FilesKeepTheSizeTheirLineGave)
{
    std::vector<FTPDirectoryClass> dirs{FTPDirectoryClass(QStringLiteral("/t"), QString())};
    const QString listing = QStringLiteral("-rw-r--r--   1 0  0  1234 Dec 13 08:01 a.bin\r\n"
                                           "lrwxrwxrwx   1 0  0     7 Dec 13 08:01 ln -> a.bin\r\n"
                                           "-rw-r--r--   1 0  0  1.5K Dec 13 08:01 b.bin\r\n"
                                           "12-13-26  08:01PM            0 c.txt\r\n");
    ASSERT_FALSE(ParseDirectoryList(listing, dirs, 0, QStringLiteral("/t")).refused);
    QList<qint64> sizes;
    // The node is fetched after the parse, since a vector that grows may move its elements and
    // leave an earlier reference dangling.
    for (FTPDirectoryClass& node = dirs.front(); !node.GetNextFileName().isEmpty();) {
        // The size belongs to the file that is next, so it has to be read before that file is
        // deleted.
        sizes << node.GetNextFileSize();
        node.DeleteFile(node.GetNextFileName());
    }
    // Last line first: c.txt has a listed size of 0, which differs from -1 for none; "1.5K" is no
    // plain count and the link's 7 is not the size of its target, so both give -1; a.bin gives
    // 1234.
    EXPECT_EQ(sizes, (QList<qint64>{0, -1, -1, 1234}));
}

TEST(DirectoryTree, AnyLineEndBuildsTheSameTreeAndLinksAreFiles)
{
    for (const char* end : {"\r\n", "\r", "\n"}) {
        const Tree tree = Build(Joined(QString::fromLatin1(end)));
        // Line ends do not show in a message, so the trace prints them in hex, "0d0a" for CR LF.
        SCOPED_TRACE(QByteArray(end).toHex().constData());
        EXPECT_FALSE(tree.outcome.refused);
        EXPECT_EQ(tree.files(), (QStringList{"a.bin", "b.txt", "up"}));
        EXPECT_EQ(tree.nodes(), (QStringList{"/t<", "/t/sub</t"}));
        // Handing out subdirectories moves the node's position, which the const tree does not
        // allow, so a copy is taken.
        FTPDirectoryClass root = tree.dirs.front();
        EXPECT_EQ(root.GetNextSubDirectoryName(), QStringLiteral("/t/sub"));
        EXPECT_EQ(root.GetNextSubDirectoryName(), QString());
    }
}

TEST(DirectoryTree, SeamsTwinsDuplicatesAndIgnoredListings)
{
    // The root's "/" doubles at the seam; the walks compare normalised paths.
    Tree root = Build(QStringLiteral("drwxr-xr-x 2 ftp ftp 4096 Mar 3 09:15 x\r\n"), QStringLiteral("/"));
    // The child's path is built from the `cwd` that was passed in, "/" + "/" + "x", while its
    // parent is the name of the node at `index`, "/t".
    EXPECT_EQ(root.nodes(), (QStringList{"/t<", "//x</t"}));

    // A name listed twice is added twice; letter-case twins both stay.
    const Tree twins = Build(QStringLiteral("-rw-r--r-- 1 ftp ftp 1 Mar 3 09:15 File.txt\n"
                                            "-rw-r--r-- 1 ftp ftp 1 Mar 3 09:15 file.txt\n"
                                            "-rw-r--r-- 1 ftp ftp 1 Mar 3 09:15 file.txt\n"));
    EXPECT_EQ(twins.files(), (QStringList{"File.txt", "file.txt", "file.txt"}));

    // An index outside the list: the listing is ignored.
    for (const qint64 index : {qint64(-1), qint64(1), qint64(7)}) {
        // The list has one node, so 0 is its only valid index and 1 is the first one past the end.
        // An ignored listing is not reported as refused; the two outcomes stay apart.
        const Tree ignored = Build(Joined(QStringLiteral("\n")), QStringLiteral("/t"), index);
        EXPECT_FALSE(ignored.outcome.refused);
        EXPECT_EQ(ignored.dirs.size(), 1u);
        EXPECT_TRUE(ignored.files().isEmpty());
    }
}

TEST(DirectoryTree, UnsafeNamesRefuseTheWholeListing)
{
    const struct {
        QString line;
        QString name;
    } cases[] = {
        {QStringLiteral("-rw-r--r-- 1 ftp ftp 1 Mar 3 09:15 a\\b"), QStringLiteral("a\\b")},
        {QStringLiteral("drwxr-xr-x 2 ftp ftp 1 Mar 3 09:15 ../evil"), QStringLiteral("../evil")},
        {QStringLiteral("-rw-r--r-- 1 ftp ftp 1 Mar 3 09:15 a/b"), QStringLiteral("a/b")},
        {QStringLiteral("-rw-r--r-- 1 ftp ftp 1 Mar 3 09:15 nul") + QChar(0) + QStringLiteral("x"), QStringLiteral("nul") + QChar(0) + QStringLiteral("x")},
        {QStringLiteral("lrwxrwxrwx 1 ftp ftp 1 Mar 3 09:15 x/y -> z"), QStringLiteral("x/y")},
    };
    for (const auto& c : cases) {
        // The good line comes first, so a parser that added entries while still checking names
        // would already have stored "good" when it met the bad one. Nothing may be added until the
        // whole listing has passed.
        const Tree tree = Build(QStringLiteral("-rw-r--r-- 1 ftp ftp 1 Mar 3 09:15 good\n") + c.line + QStringLiteral("\n"));
        EXPECT_TRUE(tree.outcome.refused) << c.line.toStdString();
        // The outcome carries the offending name itself, including an embedded NUL; for a link it
        // is the part before the arrow, "x/y".
        EXPECT_EQ(tree.outcome.name, c.name);
        EXPECT_TRUE(tree.files().isEmpty()) << "a refused listing adds nothing";
        EXPECT_EQ(tree.dirs.size(), 1u);
    }
    // A name cut at CR is its own line; the rest is no entry.
    EXPECT_FALSE(IsSafeListedName(QStringLiteral("a\rb")));
    EXPECT_FALSE(IsSafeListedName(QStringLiteral("a\nb")));
    // A star is accepted: the check is about characters that could lead out of the folder or break
    // a line, not about wildcards.
    EXPECT_TRUE(IsSafeListedName(QStringLiteral("*star name")));
}

TEST(DirListLine, RandomLinesNeverCrash)
{
    // The seed is fixed, so a failing line turns up again in the next run.
    QRandomGenerator random(20261212);
    const QString alphabet = QStringLiteral("  ab-drwxl[]<>.:0123456789JanFebDecDIRdir/\\\t");
    std::vector<FTPDirectoryClass> dirs;
    dirs.emplace_back(QStringLiteral("/"), QString());
    for (int i = 0; i < 10000; ++i) {
        QString line;
        const int length = random.bounded(80);
        // About one step in eight adds " Jan " instead of a single character. Pure random letters
        // would seldom spell a month, and the code that reads the fields around it would hardly be
        // reached.
        for (int k = 0; k < length; ++k)
            line += random.bounded(8) == 0 ? QStringLiteral(" Jan ") : QString(alphabet.at(random.bounded(alphabet.size())));
        const FTPParsedDirListLineClass r = ParseDirListLine(line);
        // The name is a piece of the line, so it can never be longer than the line.
        EXPECT_LE(r.Name.size(), line.size());
        // Random lines now and then list a folder, which adds a node. The list is cut back to keep
        // it small, but the first node stays, because the parse below writes to index 0.
        if (dirs.size() > 500)
            dirs.erase(dirs.begin() + 1, dirs.end());
        // The outcome is not looked at: the alphabet has slashes and backslashes, so a refusal is
        // a proper answer here.
        ParseDirectoryList(line, dirs, 0, QStringLiteral("/"));
    }
}

TEST(DirectoryTree, ReadsTheListingOfARealFtpServer)
{
    // The listing text comes from the FTP server's own LIST formatter run
    // over a real folder, so the parser meets the columns it really writes;
    // the formatter reads its settings (times in GMT, the text's encoding)
    // from the connection's handler, as it ships.
    const QString root = testsupport::TempRoot() + QStringLiteral("/served");
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/sub")));
    QFile file(root + QStringLiteral("/a file.bin"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(1234, 'x'));
    // Closing writes out the buffered bytes; the script reads the size from disk and would
    // otherwise list a smaller file.
    file.close();
    // The link points to a folder, which makes it the harder case: it must still end up among the
    // files and get no node of its own.
    ASSERT_TRUE(QFile::link(QStringLiteral("sub"), root + QStringLiteral("/ln")));

    // The entries are sorted so that "a file.bin" comes first, which the last checks rely on. The
    // bytes go to the raw output stream, so the formatter's line ends and encoding arrive
    // unchanged.
    const char* script =
        "import os, sys\n"
        "from pyftpdlib.filesystems import AbstractedFS\n"
        "from pyftpdlib.handlers import FTPHandler\n"
        "d = sys.argv[1]\n"
        "fs = AbstractedFS(d, FTPHandler)\n"
        "for line in fs.format_list(d, sorted(os.listdir(d))):\n"
        "    sys.stdout.buffer.write(line)\n";
    QProcess python;
    // The arguments are passed as a list without a shell, so the folder's path needs no quoting.
    // With -c, the first argument after the script becomes sys.argv[1].
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromLatin1(script), root});
    ASSERT_TRUE(python.waitForFinished(30000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().constData();
    const QString listing = QString::fromUtf8(python.readAllStandardOutput());
    // One line for each of the file, the link and the folder. Checking this first keeps a fault in
    // the setup from looking like one in the parser.
    ASSERT_EQ(listing.count(QStringLiteral("\r\n")), 3) << listing.toStdString();

    const Tree tree = Build(listing);
    EXPECT_FALSE(tree.outcome.refused);
    EXPECT_EQ(tree.files(), (QStringList{"a file.bin", "ln"}));
    EXPECT_EQ(tree.nodes(), (QStringList{"/t<", "/t/sub</t"}));
    // The first line is "a file.bin", whose blank also shows that a name is not cut at its first
    // blank.
    const FTPParsedDirListLineClass a = ParseDirListLine(listing.split(QStringLiteral("\r\n")).first());
    EXPECT_EQ(a.Size, 1234);
    EXPECT_TRUE(a.IsFile);
}
