// Firmware download: the choice of file, the staging folder, curl's lines,
// and whole downloads over the FTP client and curl against pyftpdlib and a
// scripted server on 127.0.0.1, with and without the amplifier simulator.

#include "firmware/FirmwareDownload.h"
#include "firmware/LocalFirmware.h"
#include "ftp/FTPServer.h"
#include "link/Globals.h"
#include "link/RadioState.h"
#include "link/TavoEasyPrefs.h"
#include "mainwindow/Window1.h"
#include "platform/Controls.h"
#include "platform/TabPanel.h"
#include "support/FtpServers.h"
#include "support/HexWriter.h"
#include "support/ScriptedFileServer.h"
#include "support/SimLink.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QMouseEvent>
#include <QTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabBar>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

TEST(DownloadChoice, NewestSafeServerFileAboveTheLocalVersion)
{
    struct Case {
        QStringList listing;
        QString local;
        QString chosen;
    };
    const QString notes = QStringLiteral("vla2200fwnotes.rtf");
    const std::vector<Case> cases = {
        {{"vla2200fw0123.hex", "vla2200fw0125.hex", notes}, "0124", "vla2200fw0125.hex"},
        {{"vla2200fw0123.hex", "vla2200fw0125.hex", notes}, "0125", ""},
        {{"vla2200fw0123.hex", "vla2200fw0125.hex", notes}, "", "vla2200fw0125.hex"},
        {{"VLA2200FW0126.HEX", "vla2200fw0126.hex"}, "0124", "VLA2200FW0126.HEX"},
        {{"  vla2200fw0126.hex \t", ""}, "0124", "vla2200fw0126.hex"},
        {{"vla2200fw0000.hex", "vla2200fwbeta.hex", "vla2200fw.hex", notes}, "", ""},
        {{"/VLA2200/firmware/vla2200fw0126.hex"}, "", ""},
        {{"vla2200fw0999/../x.hex", "vla2200fw0999\\..\\x.hex"}, "", ""},
        {{"vla2200fw0999\r.hex", "vla2200fw0998\x01.hex", "vla2200fw0130.hex"}, "", "vla2200fw0130.hex"},
        {{}, "", ""},
        // A name the download cannot fetch is never the newest.
        {{"vla2200fw 0160.hex", "vla2200fw0150.hex"}, "0124", "vla2200fw0150.hex"},
        {{"vla2200fw0170 .hex", "vla2200fw01.80.hex", "vla2200fw0140.hex"}, "0124", "vla2200fw0140.hex"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(firmware::ChooseNewerFile(c.listing, c.local), c.chosen) << c.listing.join(QLatin1Char('|')).toStdString();

    // Refused names are all named; those above the local version again, as
    // newer releases that cannot be fetched.
    QStringList refused;
    QStringList refusedNewer;
    firmware::ChooseNewerFile({"vla2200fw 0160.hex", "vla2200fwbeta.hex", "vla2200fw0150.hex", "notes.rtf",
                               "vla2200fw 0110.hex", "vla2200fw0170 .hex"},
                              "0124", &refused, &refusedNewer);
    EXPECT_EQ(refused, QStringList({"vla2200fw 0160.hex", "vla2200fwbeta.hex", "vla2200fw 0110.hex",
                                    "vla2200fw0170 .hex"}));
    EXPECT_EQ(refusedNewer, QStringList({"vla2200fw 0160.hex", "vla2200fw0170 .hex"}));
}

// The download compares the server's files against the version the local
// check found, read the way the local check reads it: whatever "Available"
// shows is what the server's files must beat.
TEST(DownloadChoice, TheLocalVersionIsReadAsTheLocalCheckReadsIt)
{
    struct Case {
        QString local;     // the local firmware file
        QString available; // what the Firmware tab shows for it
        QStringList listing;
        QString chosen;
    };
    const std::vector<Case> cases = {
        {"vla2200fw 0160.hex", "01.60", {"vla2200fw0150.hex"}, ""},
        {"vla2200fw 0160.hex", "01.60", {"vla2200fw0160.hex"}, ""},
        {"vla2200fw 0160.hex", "01.60", {"vla2200fw0150.hex", "vla2200fw0170.hex"}, "vla2200fw0170.hex"},
        {"vla2200fw0160 .hex", "01.60", {"vla2200fw0150.hex"}, ""},
        {"vla2200fw\t0160.hex", "01.60", {"vla2200fw0150.hex"}, ""},
        {"VLA2200FW160.HEX", "01.60", {"vla2200fw0150.hex", "vla2200fw0161.hex"}, "vla2200fw0161.hex"},
        {"vla2200fw0131.7.hex", "01.31", {"vla2200fw0131.hex", "vla2200fw0132.hex"}, "vla2200fw0132.hex"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.local.toStdString());
        int index = -1;
        const QString part = firmware::GetNewestVersion(QString::fromLatin1(firmware::kFirmwarePrefix), {c.local}, index);
        EXPECT_EQ(firmware::ShownVersion(part), c.available);
        EXPECT_EQ(firmware::ChooseNewerFile(c.listing, part), c.chosen);
    }
}

// The two variables that point the download at another server do so, and
// the README tells a user their names.
TEST(DownloadServer, TheReadmeNamesTheVariablesThatPointTheDownloadElsewhere)
{
    qputenv("VLA2200_FTP_HOST", "127.0.0.1");
    qputenv("VLA2200_FTP_PORT", "2121");
    EXPECT_EQ(ftp::FirmwareServerHost(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(ftp::FirmwareServerPort(), 2121);
    EXPECT_TRUE(firmware::CurlListArguments().last().startsWith("ftp://127.0.0.1:2121/"));
    qunsetenv("VLA2200_FTP_HOST");
    qunsetenv("VLA2200_FTP_PORT");
    QFile readme(QStringLiteral(VLA_SOURCE_ROOT "/README.md"));
    ASSERT_TRUE(readme.open(QIODevice::ReadOnly));
    const QByteArray text = readme.readAll();
    for (const char* name : {"VLA2200_FTP_HOST", "VLA2200_FTP_PORT"})
        EXPECT_TRUE(text.contains(name)) << name;
}

TEST(CurlLines, LinesCutBetweenOutputEventsComeOutOnceWhole)
{
    firmware::CurlLines lines;
    EXPECT_EQ(lines.Feed("* Connected to 127.0.0.1 (127.0.0.1) port 2"), QStringList());
    EXPECT_EQ(lines.Feed("1\n< 150 Opening"), QStringList({"* Connected to 127.0.0.1 (127.0.0.1) port 21"}));
    EXPECT_EQ(lines.Feed(" BINARY\n"), QStringList({"< 150 Opening BINARY"}));
    EXPECT_EQ(lines.Feed("a\nb\n"), QStringList({"a", "b"}));
    // The progress bar's redraws end at a CR; what follows is a line of its own.
    EXPECT_EQ(lines.Feed("### 100.0%\r* Connected\r\n"), QStringList({"### 100.0%", "* Connected", ""}));
    // A long line in small pieces, its end in a piece of its own.
    const QByteArray longLine(100000, 'x');
    for (qsizetype at = 0; at < longLine.size(); at += 4096)
        EXPECT_EQ(lines.Feed(longLine.mid(at, 4096)), QStringList());
    EXPECT_EQ(lines.Feed("\r"), QStringList{QString::fromLatin1(longLine)});
    EXPECT_EQ(lines.Feed("\nz"), QStringList{QString()});
    EXPECT_EQ(lines.Feed("\n"), QStringList{QStringLiteral("z")});
}

TEST(CurlLines, ProgressRedrawsOfEveryFormAreNoLogLines)
{
    for (const char* redraw : {"######################## 100.0%", "#=#=#", "##O#-#", "##O=#  #", "-=O=-  #  #  #",
                               "-=O=-", "#                                                          1.5%"})
        EXPECT_TRUE(firmware::IsProgressBar(QString::fromLatin1(redraw))) << redraw;
    for (const char* line : {"* Connected to 127.0.0.1 (127.0.0.1) port 21 (#0)", "< 150 Opening BINARY mode",
                             "* Re-using existing connection! (#0) with host 127.0.0.1", "100", "---", ""})
        EXPECT_FALSE(firmware::IsProgressBar(QString::fromLatin1(line))) << line;
}

TEST(DownloadStaging, LeftoversGoAndKeptFilesReplaceInOneStep)
{
    const QString folder = testsupport::TempRoot() + QStringLiteral("/staging/");
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    firmware::Staging staging(folder);
    ASSERT_TRUE(staging.Prepare());
    ASSERT_TRUE(testsupport::WriteFile(staging.StagedFile("left.hex"), "half"));
    ASSERT_TRUE(staging.Prepare());
    EXPECT_FALSE(QFile::exists(staging.StagedFile("left.hex")));

    ASSERT_TRUE(testsupport::WriteFile(folder + "a.hex", "old"));
    ASSERT_TRUE(testsupport::WriteFile(staging.StagedFile("a.hex"), "new"));
    EXPECT_TRUE(staging.Keep("a.hex"));
    QFile kept(folder + "a.hex");
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("new"));
    staging.Remove();
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList({"a.hex"}));
}

// Whatever the staging path is, if it is not a folder of its own the
// download refuses and neither deletes nor writes anything through it.
TEST(DownloadStaging, ALinkOrAFileAtTheStagingPathIsRefusedUntouched)
{
    const QString base = testsupport::TempRoot() + QStringLiteral("/staging-refused/");
    QDir(base).removeRecursively();
    const QString outside = base + QStringLiteral("outside/");
    QDir().mkpath(outside + QStringLiteral("deep"));
    ASSERT_TRUE(testsupport::WriteFile(outside + "precious.txt", "keep"));
    ASSERT_TRUE(testsupport::WriteFile(outside + "deep/also.txt", "keep"));
    struct Case {
        const char* what;
        std::function<bool(const QString& path)> make;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"a link to a folder outside", [&](const QString& p) { return QFile::link(outside, p); }, "a symbolic link"},
        {"a link to a file", [&](const QString& p) { return QFile::link(outside + "precious.txt", p); },
         "a symbolic link"},
        {"a broken link", [&](const QString& p) { return QFile::link(base + "nowhere", p); }, "a symbolic link"},
        {"a file", [&](const QString& p) { return testsupport::WriteFile(p, "mine"); }, "not a folder"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString folder = base + QStringLiteral("fw%1/").arg(n++);
        QDir().mkpath(folder);
        const QString staged = folder + QStringLiteral(".vla2200-download");
        ASSERT_TRUE(c.make(staged));
        firmware::Staging staging(folder);
        EXPECT_FALSE(staging.Prepare());
        EXPECT_EQ(staging.Error(), "\"" + staged + "\" is " + c.reason + ": remove it and try again");
        staging.Remove();
        EXPECT_TRUE(QFileInfo(staged).isSymLink() || QFileInfo(staged).isFile());
        EXPECT_EQ(QDir(outside).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                  QStringList({"deep", "precious.txt"}));
        EXPECT_TRUE(QFile::exists(outside + "deep/also.txt"));
    }
}

const QByteArray kNotes = "{\\rtf1 notes}";

QByteArray GoodHex(uint32_t seed)
{
    return testsupport::HexFile(testsupport::PatternImage(256, seed));
}

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The main window with no amplifier, its firmware folder holding `local`,
// and a server whose firmware directory holds `served`.
class DownloadWindow : public testing::Test {
protected:
    void SetUp() override
    {
        Globals::Reset();
        RadioState::Reset();
        TavoEasyPrefs::Reset();
        testsupport::Prompts().Clear();
        root = testsupport::TempRoot() + QStringLiteral("/dl-server");
        QDir(root).removeRecursively();
        QDir().mkpath(root + "/VLA2200/firmware");
        folder = testsupport::TempRoot() + QStringLiteral("/dl folder $x; y/");
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        qputenv("VLA2200_FTP_HOST", "127.0.0.1");
    }
    void TearDown() override
    {
        if (w)
            testsupport::CloseBothPaths(*w->DataIO1());
        w.reset();
        sim.reset();
        server.reset();
        qunsetenv("VLA2200_FTP_HOST");
        qunsetenv("VLA2200_FTP_PORT");
        Globals::Reset();
        RadioState::Reset();
    }
    void Serve(const QString& name, const QByteArray& bytes)
    {
        ASSERT_TRUE(testsupport::WriteFile(root + "/VLA2200/firmware/" + name, bytes));
    }
    void StartServer(testsupport::PyFtpOptions options = {})
    {
        options.root = root;
        server = std::make_unique<testsupport::PyFtpServer>(options);
        ASSERT_TRUE(server->Start());
        qputenv("VLA2200_FTP_PORT", QByteArray::number(server->Port()));
    }
    Window1& Open()
    {
        w = std::make_unique<Window1>();
        w->show();
        Globals::m_FolderPath = folder;
        w->TabPanel1()->SetValue(1); // the Firmware tab
        w->Checklocalfiles();
        w->StatusField()->clear();
        return *w;
    }
    // The amplifier simulator on its serial line at 38400 bit/s, running
    // firmware 01.24, attached to the open window.
    void AttachAmplifier()
    {
        ampsim::Options options;
        options.tcp = false;
        sim = std::make_unique<testsupport::SimHarness>(options);
        sim->updateState([](ampsim::AmpState& s) { s.version = "01.24"; });
        ASSERT_TRUE(testsupport::AttachTransport(*w->DataIO1(), *sim, false, 12));
    }
    // Local 0124; the server has 0123, 0125 and the notes.
    Window1& OpenWithNewerRelease(testsupport::PyFtpOptions options = {})
    {
        EXPECT_TRUE(testsupport::WriteFile(folder + "vla2200fw0124.hex", GoodHex(4)));
        Serve("vla2200fw0123.hex", GoodHex(3));
        Serve("vla2200fw0125.hex", GoodHex(5));
        Serve("vla2200fwnotes.rtf", kNotes);
        StartServer(options);
        return Open();
    }
    // The server's 0125 has one wrong digit; the notes are whole.
    Window1& OpenWithCorruptRelease()
    {
        QByteArray bad = GoodHex(5);
        bad[10] = bad[10] == 'A' ? 'B' : 'A';
        Serve("vla2200fw0125.hex", bad);
        Serve("vla2200fwnotes.rtf", kNotes);
        StartServer();
        return Open();
    }
    // The log's lines without their time stamps, as one text that a failed
    // comparison shows whole.
    std::string LogText() const { return Log().join(QLatin1Char('\n')).toStdString(); }
    static std::string Lines(const QStringList& lines) { return lines.join(QLatin1Char('\n')).toStdString(); }
    // The log of an FTP download that copied 0125 and the notes, up to its
    // device line.
    QStringList FtpCopiedBothLog() const
    {
        return {"Connecting to 127.0.0.1. Please be patient, this takes a few seconds.",
                "Connected to Vantorel server.",
                "Copying files to \"" + folder + "\"",
                "Copied \"vla2200fw0125.hex\" from Vantorel",
                "Copied \"vla2200fwnotes.rtf\" from Vantorel",
                "Copied 2 files from Vantorel to \"" + folder + "\""};
    }
    // The log's lines without their time stamps.
    QStringList Log() const
    {
        QStringList out;
        for (const QString& line : w->StatusField()->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            out << (line.size() > 9 && line.at(2) == QLatin1Char(':') ? line.mid(9) : line);
        return out;
    }
    QStringList Messages() const
    {
        QStringList out;
        for (const auto& r : testsupport::Prompts().Records())
            if (r.kind == QLatin1String("message"))
                out << r.text;
        return out;
    }
    QStringList FolderFiles() const
    {
        return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    }

    QString root;
    QString folder;
    std::unique_ptr<testsupport::PyFtpServer> server;
    std::unique_ptr<testsupport::SimHarness> sim;
    std::unique_ptr<Window1> w;
};

// Against a server whose RETR reply is plain, and one whose 150 names the
// file and its size.
class DownloadWindowServers : public DownloadWindow, public testing::WithParamInterface<bool> {
protected:
    testsupport::PyFtpOptions Options() const
    {
        testsupport::PyFtpOptions options;
        options.opening150 = GetParam();
        return options;
    }
};

INSTANTIATE_TEST_SUITE_P(Replies, DownloadWindowServers, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Opening150" : "Plain"; });

TEST_P(DownloadWindowServers, FtpFetchesTheNewerFirmwareAndNotesWhole)
{
    Window1& window = OpenWithNewerRelease(Options());

    // Meanwhile: other tabs and the Firmware tab's controls are off, the
    // window refuses to close.
    bool checked = false;
    QTimer::singleShot(0, &window, [&] {
        checked = true;
        EXPECT_TRUE(window.IsDownloading());
        EXPECT_FALSE(window.TabPanel1()->TabBar()->isTabEnabled(0));
        EXPECT_FALSE(window.CopyNewFilesButton()->isEnabled());
        EXPECT_FALSE(window.SendVLA2200Button()->isEnabled());
        EXPECT_FALSE(window.FolderPath()->isEnabled());
        EXPECT_TRUE(window.StatusField()->isEnabled());
        EXPECT_FALSE(window.close());
    });
    window.CopyNewFilesButton_Action(window.CopyNewFilesButton());
    EXPECT_TRUE(checked);

    EXPECT_EQ(ReadAll(folder + "vla2200fw0125.hex"), GoodHex(5));
    EXPECT_EQ(ReadAll(folder + "vla2200fwnotes.rtf"), kNotes);
    EXPECT_EQ(FolderFiles(), QStringList({"vla2200fw0124.hex", "vla2200fw0125.hex", "vla2200fwnotes.rtf"}));
    EXPECT_EQ(LogText(), Lines(FtpCopiedBothLog() << "VLA2200 is not responding."));
    EXPECT_EQ(window.MCUavailableText()->text(), QStringLiteral("01.25")); // the folder as it now is
    EXPECT_FALSE(window.IsDownloading());
    EXPECT_TRUE(window.TabPanel1()->TabBar()->isTabEnabled(0));
    EXPECT_TRUE(window.CopyNewFilesButton()->isEnabled());
    EXPECT_FALSE(window.SendVLA2200Button()->isEnabled());
    EXPECT_TRUE(window.FolderPath()->isEnabled());
}

TEST_F(DownloadWindow, FtpFetchesNothingWhenTheFolderIsCurrentOrTheListingUnsafe)
{
    ASSERT_TRUE(testsupport::WriteFile(folder + "vla2200fw0125.hex", GoodHex(5)));
    Serve("vla2200fw0125.hex", GoodHex(5));
    Serve("vla2200fwnotes.rtf", "notes");
    StartServer();
    Window1& window = Open();
    window.CopyNewFilesButton_Action(window.CopyNewFilesButton());
    EXPECT_TRUE(Log().contains("Your folder has the most recent VLA2200 firmware files from Vantorel."));
    EXPECT_EQ(FolderFiles(), QStringList({"vla2200fw0125.hex"}));
}

// A release file that fails its check three times, or that the server
// refuses, is named as not copied; the download goes on with the release
// notes and counts the one file it did copy.
TEST_F(DownloadWindow, FtpGoesOnWithTheNotesAfterAFileItCouldNotCopy)
{
    const struct {
        const char* name;
        bool corrupt;
        QStringList refuse;
        int attempts; // RETR of the firmware file
        QString why;
    } cases[] = {
        {"fails its check", true, {}, 3, "the copied file failed its check"},
        {"refused by the server", false, {"RETR vla2200fw0125.hex"}, 1, "550"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        QByteArray release = GoodHex(5);
        if (c.corrupt)
            release[10] = release[10] == 'A' ? 'B' : 'A';
        Serve("vla2200fw0125.hex", release);
        Serve("vla2200fwnotes.rtf", kNotes);
        testsupport::PyFtpOptions options;
        options.refuse = c.refuse;
        StartServer(options);
        Window1& window = Open();
        const qsizetype retrBefore = server->Commands().count("RETR vla2200fw0125.hex");
        window.CopyNewFilesButton_Action(window.CopyNewFilesButton());

        const QStringList log = Log();
        EXPECT_EQ(log.count("\"vla2200fw0125.hex\" verification failed"), c.corrupt ? 3 : 0);
        EXPECT_EQ(log.count("Deleted file \"vla2200fw0125.hex\""), c.corrupt ? 3 : 0);
        const QStringList unable = log.filter("Unable to copy file ");
        ASSERT_EQ(unable.size(), 1) << LogText();
        EXPECT_TRUE(unable.at(0).startsWith("Unable to copy file \"vla2200fw0125.hex\": " + c.why)) << LogText();
        EXPECT_EQ(server->Commands().count("RETR vla2200fw0125.hex") - retrBefore, c.attempts);
        // The notes come after the line that names the file.
        const qsizetype notesAt = log.indexOf("Copied \"vla2200fwnotes.rtf\" from Vantorel");
        EXPECT_GT(notesAt, log.indexOf(unable.at(0))) << LogText();
        EXPECT_EQ(log.value(notesAt + 1), "Copied 1 file from Vantorel to \"" + folder + "\"") << LogText();
        EXPECT_EQ(ReadAll(folder + "vla2200fwnotes.rtf"), kNotes);
        EXPECT_EQ(FolderFiles(), QStringList({"vla2200fwnotes.rtf"}));
        w.reset();
        server.reset();
    }
}

TEST_F(DownloadWindow, FtpFailuresEachGetTheirMessage)
{
    {
        testsupport::PyFtpOptions refuse;
        refuse.refuse = {QStringLiteral("CWD /VLA2200/firmware")};
        StartServer(refuse);
        Window1& window = Open();
        window.CopyNewFilesButton_Action(window.CopyNewFilesButton());
        EXPECT_EQ(Messages(), QStringList({"Could not find /VLA2200/firmware directory on Vantorel server"}));
        EXPECT_TRUE(window.CopyNewFilesButton()->isEnabled());
    }
    EXPECT_EQ(Log().filter("Could not find").size(), 1);
    EXPECT_TRUE(Log().filter("Could not find").value(0).startsWith(
        "Could not find /VLA2200/firmware directory on Vantorel server: 550"))
        << LogText();

    // No server, and no amplifier: the send button stays off although the
    // folder holds firmware.
    server.reset();
    testsupport::Prompts().Clear();
    ASSERT_TRUE(testsupport::WriteFile(folder + "vla2200fw0124.hex", GoodHex(4)));
    w->StatusField()->clear();
    w->CopyNewFilesButton_Action(w->CopyNewFilesButton());
    EXPECT_EQ(Messages(), QStringList({"Logon to Vantorel FTP server failed"}));
    EXPECT_TRUE(Log().contains("Logon to Vantorel FTP server failed: connection refused")) << LogText();
    EXPECT_FALSE(w->SendVLA2200Button()->isEnabled());
    EXPECT_EQ(w->MCUavailableText()->text(), QStringLiteral("01.24"));
    EXPECT_EQ(FolderFiles(), QStringList({"vla2200fw0124.hex"}));
}

// A staging path that leads out of the firmware folder stops the download
// before anything is fetched, and says why.
TEST_F(DownloadWindow, FtpRefusesAStagingLinkAndDeletesNothing)
{
    Window1& window = OpenWithNewerRelease();
    const QString outside = testsupport::TempRoot() + QStringLiteral("/dl-outside/");
    QDir(outside).removeRecursively();
    QDir().mkpath(outside);
    ASSERT_TRUE(testsupport::WriteFile(outside + "precious.txt", "keep"));
    ASSERT_TRUE(QFile::link(outside, folder + ".vla2200-download"));
    window.CopyNewFilesButton_Action(window.CopyNewFilesButton());
    EXPECT_TRUE(Log().contains("Unable to copy file \"vla2200fw0125.hex\": \"" + folder +
                               ".vla2200-download\" is a symbolic link: remove it and try again"))
        << LogText();
    EXPECT_FALSE(server->Commands().join('\n').contains("RETR"));
    EXPECT_EQ(QDir(outside).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList({"precious.txt"}));
    EXPECT_EQ(ReadAll(outside + "precious.txt"), QByteArray("keep"));
}

// A name with a blank beside a real newer file: the real one is fetched,
// the other named in the log.
TEST_F(DownloadWindow, FtpFetchesTheNewestFetchableNameBesideARefusedOne)
{
    ASSERT_TRUE(testsupport::WriteFile(folder + "vla2200fw0124.hex", GoodHex(4)));
    Serve("vla2200fw 0160.hex", GoodHex(6));
    Serve("vla2200fw0150.hex", GoodHex(5));
    Serve("vla2200fwnotes.rtf", kNotes);
    StartServer();
    Window1& window = Open();
    window.CopyNewFilesButton_Action(window.CopyNewFilesButton());
    EXPECT_EQ(ReadAll(folder + "vla2200fw0150.hex"), GoodHex(5));
    EXPECT_EQ(FolderFiles(), QStringList({"vla2200fw0124.hex", "vla2200fw0150.hex", "vla2200fwnotes.rtf"}));
    EXPECT_TRUE(Log().contains(
        "Skipped \"vla2200fw 0160.hex\" on the server: not a firmware file name that can be copied"))
        << LogText();
    EXPECT_FALSE(Log().contains("Your folder has the most recent VLA2200 firmware files from Vantorel."));
    EXPECT_EQ(window.MCUavailableText()->text(), QStringLiteral("01.50"));
}

// A local file whose version part begins with a blank shows its version
// under "Available", and the download measures the server against that
// version: an older server file is no newer release, and the local notes
// stay as they are.
TEST_F(DownloadWindow, FtpMeasuresTheServerAgainstTheVersionAvailableShows)
{
    ASSERT_TRUE(testsupport::WriteFile(folder + "vla2200fw 0160.hex", GoodHex(6)));
    ASSERT_TRUE(testsupport::WriteFile(folder + "vla2200fwnotes.rtf", "local notes"));
    Serve("vla2200fw0150.hex", GoodHex(5));
    Serve("vla2200fwnotes.rtf", kNotes);
    StartServer();
    Window1& window = Open();
    ASSERT_EQ(window.MCUavailableText()->text(), QStringLiteral("01.60"));
    window.CopyNewFilesButton_Action(window.CopyNewFilesButton());
    EXPECT_EQ(FolderFiles(), QStringList({"vla2200fw 0160.hex", "vla2200fwnotes.rtf"}));
    EXPECT_EQ(ReadAll(folder + "vla2200fwnotes.rtf"), QByteArray("local notes"));
    EXPECT_FALSE(server->Commands().join('\n').contains("RETR")) << Lines(server->Commands());
    EXPECT_TRUE(Log().contains("Your folder has the most recent VLA2200 firmware files from Vantorel.")) << LogText();
    EXPECT_EQ(window.MCUavailableText()->text(), QStringLiteral("01.60"));
}

// Every newer release on the server has a name the download refuses: the
// last line of the download says newer firmware is there and names it,
// over the FTP client and through curl alike. An older or versionless
// refused name is skipped but not called newer.
TEST_F(DownloadWindow, NewerFilesThatCannotBeFetchedAreNamedNotCalledMostRecent)
{
    ASSERT_TRUE(testsupport::WriteFile(folder + "vla2200fw0124.hex", GoodHex(4)));
    const QStringList refusedNewer = {"vla2200fw 0160.hex", "vla2200fw0170 .hex", "vla2200fw+0180.hex",
                                      "vla2200fw0190beta.hex"};
    for (const QString& name : refusedNewer)
        Serve(name, GoodHex(9));
    Serve("vla2200fw 0110.hex", GoodHex(1));
    Serve("vla2200fwbeta.hex", GoodHex(2));
    Serve("vla2200fw0123.hex", GoodHex(3));
    Serve("vla2200fwnotes.rtf", kNotes);
    StartServer();
    Window1& window = Open();
    const QString newerLine = "Newer VLA2200 firmware is on the Vantorel server, but none of it can be copied: ";
    for (const bool viaCurl : {false, true}) {
        SCOPED_TRACE(viaCurl ? "curl" : "FTP client");
        window.StatusField()->clear();
        if (viaCurl)
            window.DoDownLoad();
        else
            window.CopyNewFilesButton_Action(window.CopyNewFilesButton());
        const QStringList log = Log();
        EXPECT_EQ(log.filter(QRegularExpression("^Skipped ")).size(), 6) << LogText();
        EXPECT_FALSE(log.contains("Your folder has the most recent VLA2200 firmware files from Vantorel."))
            << LogText();
        const qsizetype at = log.indexOf(QRegularExpression(QRegularExpression::escape(newerLine) + ".*"));
        ASSERT_GE(at, 0) << LogText();
        QStringList named = log.at(at).mid(newerLine.size()).split(", ");
        named.sort();
        QStringList expected;
        for (const QString& name : refusedNewer)
            expected << '"' + name + '"';
        expected.sort();
        EXPECT_EQ(named, expected);
        // The line is the download's last: only the amplifier's state follows.
        EXPECT_EQ(log.mid(at + 1), viaCurl ? QStringList({"VLA2200 is not responding.", "Ready"})
                                           : QStringList({"VLA2200 is not responding."}))
            << LogText();
        EXPECT_EQ(FolderFiles(), QStringList({"vla2200fw0124.hex"}));
    }
}

// curl names each file as the server's 150 reply names it; with the
// amplifier running no device line follows, only the new-firmware notice.
TEST_F(DownloadWindow, CurlFetchesIntoAFolderWithShellCharacters)
{
    testsupport::PyFtpOptions options;
    options.opening150 = true;
    Window1& window = OpenWithNewerRelease(options);
    AttachAmplifier();
    window.DoDownLoad();
    EXPECT_EQ(ReadAll(folder + "vla2200fw0125.hex"), GoodHex(5));
    EXPECT_EQ(ReadAll(folder + "vla2200fwnotes.rtf"), kNotes);
    EXPECT_EQ(LogText(), Lines({"Connecting to 127.0.0.1. Please be patient, this takes a few seconds.",
                                  "Connected to Vantorel server.",
                                  "Copying files to \"" + folder + "\"",
                                  "Copied \"vla2200fw0125.hex\" from Vantorel",
                                  "Copied \"vla2200fwnotes.rtf\" from Vantorel",
                                  "Copied 2 files from Vantorel.",
                                  "New firmware is available for your VLA2200",
                                  "Ready"}));
    EXPECT_EQ(window.MCUavailableText()->text(), QStringLiteral("01.25"));
    EXPECT_TRUE(window.CopyNewFilesButton()->isEnabled());
}

TEST_F(DownloadWindow, CurlReportsAStoppedServerAndACorruptFile)
{
    Window1& window = OpenWithCorruptRelease();
    window.DoDownLoad();
    EXPECT_TRUE(Log().contains("Deleted file \"vla2200fw0125.hex\""));
    EXPECT_TRUE(Log().contains("Copied 1 file from Vantorel.")) << LogText();
    EXPECT_EQ(FolderFiles(), QStringList({"vla2200fwnotes.rtf"}));

    server.reset();
    window.StatusField()->clear();
    window.DoDownLoad();
    EXPECT_EQ(LogText(), Lines({"Connecting to 127.0.0.1. Please be patient, this takes a few seconds.",
                                  "Unable to connect to Vantorel server. Error: 7 (the server could not be reached)",
                                  "Ready"}));
}

// With the amplifier answering, the download ends with its device line,
// the notice of the newer firmware now in the folder, and the tab showing
// both versions.
TEST_F(DownloadWindow, FtpWithTheAmplifierAnsweringAnnouncesTheNewFirmware)
{
    Window1& window = OpenWithNewerRelease();
    AttachAmplifier();
    window.CopyNewFilesButton_Action(window.CopyNewFilesButton());
    EXPECT_EQ(LogText(), Lines(FtpCopiedBothLog() << "VLA2200 MCU revision 01.24. Serial port speed 38400 bps."
                                                      << "New firmware is available for your VLA2200"));
    EXPECT_EQ(testsupport::Prompts().Texts("modal"), QStringList({"VLA2200 New Firmware"}));
    EXPECT_EQ(window.MCUinstalledText()->text(), QStringLiteral("01.24"));
    EXPECT_EQ(window.MCUavailableText()->text(), QStringLiteral("01.25"));
    EXPECT_TRUE(window.SendVLA2200Button()->isEnabled());
}

// A transfer cut short is no file: nothing of it reaches the folder; the
// notes, shorter than the cut, still come, and the count says so.
TEST_F(DownloadWindow, FtpKeepsNothingOfACutTransfer)
{
    testsupport::PyFtpOptions options;
    options.cutAfterBytes = 100;
    Window1& window = OpenWithNewerRelease(options);
    window.CopyNewFilesButton_Action(window.CopyNewFilesButton());
    const QStringList log = Log();
    EXPECT_EQ(log.filter("Unable to copy file \"vla2200fw0125.hex\": ").size(), 1) << LogText();
    EXPECT_TRUE(log.contains("Copied 1 file from Vantorel to \"" + folder + "\"")) << LogText();
    EXPECT_EQ(server->Commands().count("RETR vla2200fw0125.hex"), 1);
    EXPECT_EQ(server->Commands().count("RETR vla2200fwnotes.rtf"), 1);
    EXPECT_EQ(FolderFiles(), QStringList({"vla2200fw0124.hex", "vla2200fwnotes.rtf"}));
}

// Listings as servers may send them: the first of equal versions under its
// own name, blanks trimmed, version 0 and unsafe names never fetched, and
// a listing that reads "ERROR" taken as a failed one.
TEST_F(DownloadWindow, FtpListingsFetchOnlyASafeNewerName)
{
    struct Case {
        QByteArray listing;
        QStringList fetched; // RETR arguments, in order
        QString message;
        QString nothingNewer = "Your folder has the most recent VLA2200 firmware files from Vantorel.";
    };
    const std::vector<Case> cases = {
        {"VLA2200FW0126.HEX\r\nvla2200fw0126.hex\r\n", {"VLA2200FW0126.HEX", "vla2200fwnotes.rtf"}, {}},
        {"  vla2200fw0126.hex \t\r\n\r\n", {"vla2200fw0126.hex", "vla2200fwnotes.rtf"}, {}},
        {"vla2200fw0000.hex\r\nvla2200fwbeta.hex\r\nvla2200fwnotes.rtf\r\n", {}, {}},
        // Names that claim newer versions but are no file of the folder.
        {"vla2200fw0999/../x.hex\r\nvla2200fw0998\\..\\x.hex\r\nvla2200fw0997\x01.hex\n",
         {},
         {},
         "Newer VLA2200 firmware is on the Vantorel server, but none of it can be copied: "
         "\"vla2200fw0999/../x.hex\", \"vla2200fw0998\\..\\x.hex\", \"vla2200fw0997?.hex\""},
        {"vla2200fw0999\r.hex\r\n", {}, {}},
        {"ERROR\r\n", {}, "Error getting directory listing from ftp server."},
        {"error", {}, "Error getting directory listing from ftp server."},
    };
    Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.listing.toStdString());
        testsupport::Prompts().Clear();
        w->StatusField()->clear();
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        testsupport::ScriptedFileServer scripted;
        scripted.listings.insert(QStringLiteral("/VLA2200/firmware"), c.listing);
        for (const char* name : {"VLA2200FW0126.HEX", "vla2200fw0126.hex"})
            scripted.files.insert(QString::fromLatin1(name), GoodHex(6));
        scripted.files.insert(QStringLiteral("vla2200fwnotes.rtf"), kNotes);
        qputenv("VLA2200_FTP_PORT", QByteArray::number(scripted.server.Port()));

        w->CopyNewFilesButton_Action(w->CopyNewFilesButton());
        QStringList fetched;
        for (const QString& command : scripted.server.commands) {
            if (command.startsWith(QLatin1String("RETR ")))
                fetched << command.mid(5);
        }
        EXPECT_EQ(fetched, c.fetched);
        EXPECT_EQ(FolderFiles(), fetched);
        EXPECT_EQ(Messages(), c.message.isEmpty() ? QStringList() : QStringList({c.message}));
        if (fetched.isEmpty() && c.message.isEmpty()) {
            EXPECT_TRUE(Log().contains(c.nothingNewer)) << LogText();
        }
    }
}

// "Copy New Files" clicked while the last download's QUIT reply is being
// handled: the click waits until that reply's handling is over, and the
// second download runs whole on a session of its own. The reply comes
// once the first download has given the window back, and the click is
// posted to the button when the reply reaches the log, as a user's click
// queued at that moment would be.
TEST_F(DownloadWindow, FtpSecondCopyPressDuringTheLastReplyWaitsForIt)
{
    ASSERT_TRUE(testsupport::WriteFile(folder + "vla2200fw0124.hex", GoodHex(4)));
    // The same release on two servers, one for each download: a scripted
    // server takes one control connection.
    testsupport::ScriptedFileServer scripted;
    testsupport::ScriptedFileServer second;
    for (testsupport::ScriptedFileServer* server : {&scripted, &second}) {
        server->listings.insert(QStringLiteral("/VLA2200/firmware"), "vla2200fw0125.hex\r\nvla2200fwnotes.rtf\r\n");
        server->files.insert(QStringLiteral("vla2200fw0125.hex"), GoodHex(5));
        server->files.insert(QStringLiteral("vla2200fwnotes.rtf"), kNotes);
    }
    bool quitHeld = false;
    scripted.server.onCommand = [&](const QString& command) {
        if (command == QLatin1String("QUIT")) {
            quitHeld = true;
            return true;
        }
        return scripted.Handle(command);
    };
    qputenv("VLA2200_FTP_PORT", QByteArray::number(scripted.server.Port()));
    Window1& window = Open();
    Globals::m_Verbose = true; // the server's lines reach the log
    QPushButton* copy = window.CopyNewFilesButton();

    bool clicked = false;
    QObject::connect(window.StatusField(), &QTextEdit::textChanged, copy, [&] {
        if (clicked || !window.StatusField()->toPlainText().endsWith(QLatin1String("221 bye\n")))
            return;
        clicked = true;
        qputenv("VLA2200_FTP_PORT", QByteArray::number(second.server.Port()));
        const QPointF at = QRectF(copy->rect()).center();
        const QPointF global = copy->mapToGlobal(at);
        for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
            QCoreApplication::postEvent(copy, new QMouseEvent(type, at, global, Qt::LeftButton,
                                                              type == QEvent::MouseButtonPress ? Qt::LeftButton
                                                                                               : Qt::NoButton,
                                                              Qt::NoModifier));
    });
    window.CopyNewFilesButton_Action(copy);
    ASSERT_EQ(FolderFiles(), QStringList({"vla2200fw0124.hex", "vla2200fw0125.hex", "vla2200fwnotes.rtf"}));
    ASSERT_TRUE(testsupport::WaitFor([&] { return quitHeld && copy->isEnabled(); }));
    scripted.server.Send("221 bye\r\n");

    const QString current = QStringLiteral("Your folder has the most recent VLA2200 firmware files from Vantorel.");
    ASSERT_TRUE(testsupport::WaitFor([&] { return Log().contains(current) && !window.IsDownloading(); }, 60000))
        << LogText();
    EXPECT_TRUE(clicked);
    // The first session's logoff ended before the second download began.
    const QStringList log = Log();
    const qsizetype logoff = log.indexOf(QStringLiteral("Logoff Complete."));
    const qsizetype secondStart = log.lastIndexOf(QStringLiteral("Connecting to 127.0.0.1. Please be patient, this takes a few seconds."));
    EXPECT_GE(logoff, 0) << LogText();
    EXPECT_GT(secondStart, logoff) << LogText();
    EXPECT_EQ(Messages(), QStringList());
    EXPECT_TRUE(copy->isEnabled());
    EXPECT_EQ(FolderFiles(), QStringList({"vla2200fw0124.hex", "vla2200fw0125.hex", "vla2200fwnotes.rtf"}));
}

} // namespace
