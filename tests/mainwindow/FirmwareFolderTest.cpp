// The Firmware tab's folder and version check: the newest local file, an
// invalid folder, the typed path and its keys, "Default", "Browse", the
// comparison and "Check Versions Now".

#include "PortTabFixture.h"

#include "firmware/LocalFirmware.h"
#include "platform/Events.h"
#include "support/Recorded.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <sys/stat.h>

using porttab::PtyOnly;
using porttab::ScopedEnv;
using testsupport::SimHarness;

namespace {

// Creates the file or truncates an existing one. It writes one short line so that the file is not
// empty, and returns false if either opening or writing fails.
bool Touch(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(":00000001FF\r\n") > 0;
}

// Worked out anew on each call, so a test that changes XDG_DATA_HOME also changes the result. The
// slash is added because filePath returns none, while the stored folder path is expected to end in
// one.
QString DefaultFolder()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
               .filePath(QStringLiteral("Vantorel/VLA2200 Firmware")) +
           QLatin1Char('/');
}

// Fixture for the tests below: it builds folders of firmware files under a temporary root, types
// into the folder field and answers the question about creating a folder. The stored folder, the
// chosen file name and the amplifier's state are static members that outlive a window, so tests
// set the ones they depend on.
class FirmwareFolderTest : public porttab::PortTabTest {
protected:
    void SetUp() override
    {
        PortTabTest::SetUp();
        // The chosen file name is static and would otherwise carry over from an earlier test.
        VersionedFilename::m_mstrPath.clear();
        root = testsupport::TempRoot() + QLatin1Char('/');
    }
    void TearDown() override
    {
        // A question left open by a failed test is closed first, while the base fixture has not
        // yet torn anything down.
        if (auto* box = dialogs::MyYesWindow::Current())
            box->close();
        PortTabTest::TearDown();
    }

    // A folder under the test's root holding `files`, stored as the
    // firmware folder. A name ending in "/" is made as a folder, "fifo:N"
    // and "socket:N" as those special files, "link:N>T" as a symbolic link
    // to T.
    QString Folder(const QString& name, const QStringList& files)
    {
        const QString folder = root + name + QLatin1Char('/');
        QDir().mkpath(folder);
        for (const QString& f : files) {
            // Splits an entry such as "link:vla2200fw0970.hex>gone.hex" into the kind "link", the
            // name before ">" and the target after it. A plain name has no colon, so the kind is
            // then the whole name and the rest is empty; path is not used in that case.
            const QString kind = f.section(QLatin1Char(':'), 0, 0);
            const QString rest = f.section(QLatin1Char(':'), 1);
            const QByteArray path = QFile::encodeName(folder + rest.section(QLatin1Char('>'), 0, 0));
            // The trailing slash is tested before the kinds, and the special files are made with
            // system calls because Qt has none for them. A link's target is given without a
            // folder, so it resolves within the link's own folder: "gone.hex" is never created
            // there, which makes that link a broken one.
            if (f.endsWith(QLatin1Char('/')))
                QDir().mkpath(folder + f);
            else if (kind == QLatin1String("fifo"))
                EXPECT_EQ(::mkfifo(path.constData(), 0600), 0);
            else if (kind == QLatin1String("socket"))
                EXPECT_EQ(::mknod(path.constData(), S_IFSOCK | 0600, 0), 0);
            else if (kind == QLatin1String("link"))
                EXPECT_TRUE(QFile::link(rest.section(QLatin1Char('>'), 1), QString::fromLocal8Bit(path)));
            else
                EXPECT_TRUE(Touch(folder + f));
        }
        // Storing the path runs no check, so the window keeps showing the previous folder until a
        // test calls Checklocalfiles or triggers a check itself.
        Globals::m_FolderPath = folder;
        return folder;
    }

    // Types into the folder field and presses `key` there.
    void TypeAndPress(const QString& text, Qt::Key key)
    {
        // The field needs the focus before the key is sent, since the tests go on to check where
        // the focus moved. Setting the text does not store it; the key press does that.
        w->FolderPath()->setFocus(Qt::OtherFocusReason);
        w->FolderPath()->setText(text);
        QTest::keyClick(w->FolderPath(), key);
        platform::DoEvents(-1);
    }

    // The next yes/cancel question: records its two labels and answers.
    void AnswerQuestion(bool yes)
    {
        // Has to be called before the action that raises the question, because that action blocks
        // until the dialog is answered. The cast relies on the next modal dialog being this
        // question, so a test should queue it only where the question is expected.
        testsupport::Prompts().QueueModalAction([this, yes](QDialog& dialog) {
            auto& question = static_cast<dialogs::MyYesWindow&>(dialog);
            questions << question.LabelText()->text() + QStringLiteral(" | ") + question.LabelText2()->text();
            QTest::mouseClick(yes ? question.YesButton() : question.CancelButton(), Qt::LeftButton);
        });
    }

    // Lists the kinds in the order they were recorded, which lets a test check sequence and number
    // together, such as a beep before its message.
    QStringList Kinds() const
    {
        QStringList kinds;
        for (const auto& r : testsupport::Prompts().Records())
            kinds << r.kind;
        return kinds;
    }

    QString root;
    // Grows with each answered question and is not emptied between steps, so a test that counts
    // them again within one run has to clear it first.
    QStringList questions;
};

TEST_F(FirmwareFolderTest, NewestFileTable)
{
    // The expectations of one folder: available is the text shown, version the number as written
    // in the file name, path the chosen file or "-" for none, and send whether a load may be
    // started.
    struct Case {
        const char* name;
        QStringList files;
        QString available;
        QString version;
        QString path;
        bool send;
    };
    // The number in the name decides. From 0123 and 0130 the second wins and is shown as "01.30".
    // The names 0123 and 123 have equal value, so the first listed is kept. "0131.7" stays whole
    // in version but is shown as "01.31". Names without digits after "fw" count as 0 and are not
    // chosen. Folders, special files and broken links are passed over even when their number is
    // the highest, while a link to a real file counts under its own name.
    const std::vector<Case> cases = {
        {"newest of three", {"vla2200fw0123.hex", "VLA2200FW0130.HEX", "vla2200fwnotes.rtf"}, "01.30", "0130",
         "VLA2200FW0130.HEX", true},
        {"equal numbers: the first listed", {"vla2200fw0123.hex", "vla2200fw123.hex"}, "01.23", "0123",
         "vla2200fw0123.hex", true},
        {"number 0 never chosen", {"vla2200fw.hex", "vla2200fwbeta.hex"}, "Missing", "", "-", false},
        {"a trailing blank", {"vla2200fw0140.hex ", "vla2200fw0120.hex"}, "01.20", "0120", "vla2200fw0120.hex", true},
        {"a folder named like a file", {"vla2200fw0999.hex/", "vla2200fw0110.hex"}, "01.10", "0110",
         "vla2200fw0110.hex", true},
        {"a fraction shows its whole number", {"vla2200fw0131.7.hex"}, "01.31", "0131.7", "vla2200fw0131.7.hex",
         true},
        {"an empty folder", {}, "Missing", "", "-", false},
        {"special files and a broken link are no files",
         {"fifo:vla2200fw0990.hex", "socket:vla2200fw0980.hex", "link:vla2200fw0970.hex>gone.hex",
          "vla2200fw0100.hex"},
         "01.00", "0100", "vla2200fw0100.hex", true},
        {"a link to a file is one", {"link:vla2200fw0960.hex>vla2200fw0100.hex", "vla2200fw0100.hex"}, "09.60",
         "0960", "vla2200fw0960.hex", true},
        {"nothing but special files", {"fifo:vla2200fw0990.hex", "link:vla2200fw0970.hex>gone.hex"}, "Missing", "",
         "-", false},
    };
    Window1& win = Open();
    // An amplifier that can take a load: the files decide.
    Globals::m_FirmwareStatus = QStringLiteral("Main");
    Globals::m_strMcuVersion = QStringLiteral("01.20");
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A folder of its own for each case, numbered by n, keeps files of earlier cases from
        // being found.
        const QString folder = Folder(QStringLiteral("case%1").arg(n++), c.files);
        win.Checklocalfiles();
        EXPECT_EQ(win.MCUavailableText()->text(), c.available);
        EXPECT_EQ(win.hmcuVersion, c.version);
        EXPECT_EQ(VersionedFilename::m_mstrPath, c.path);
        EXPECT_EQ(win.SendVLA2200Button()->isEnabled(), c.send);
        // The button and HasRequiredFiles are both compared with the same flag, so they cannot
        // drift apart.
        EXPECT_EQ(win.HasRequiredFiles(), c.send);
        EXPECT_EQ(win.FolderPath()->text(), folder);
    }
    // No case may have raised a prompt: a folder without a usable file is reported in the label
    // alone.
    EXPECT_TRUE(testsupport::Prompts().Records().empty());
}

TEST_F(FirmwareFolderTest, AnInvalidFolderIsReplacedByTheDefault)
{
    Window1& win = Open();
    const QString removed = Folder(QStringLiteral("gone"), {});
    // The first invalid path names a folder that no longer exists. The second, made below, names a
    // regular file with a slash behind it, so it exists but is not a folder.
    QDir(removed).removeRecursively();
    Touch(root + QStringLiteral("plain"));
    for (const QString& invalid : {removed, root + QStringLiteral("plain/")}) {
        SCOPED_TRACE(invalid.toStdString());
        // The default folder is removed in each round, so finding it afterwards proves that this
        // check created it.
        QDir(DefaultFolder()).removeRecursively();
        testsupport::Prompts().Clear();
        Globals::m_FolderPath = invalid;
        win.Checklocalfiles();
        EXPECT_EQ(Kinds(), (QStringList{"beep", "message"}));
        EXPECT_EQ(testsupport::Prompts().Texts("message"),
                  QStringList{"The firmware folder path is invalid.  It will be set to the default."});
        EXPECT_EQ(Globals::m_FolderPath, DefaultFolder());
        EXPECT_TRUE(QFileInfo(DefaultFolder()).isDir());
        EXPECT_EQ(win.FolderPath()->text(), DefaultFolder());
        EXPECT_EQ(win.MCUavailableText()->text(), "Missing");
    }
}

TEST_F(FirmwareFolderTest, NoDefaultFolderCanBeMade)
{
    Window1& win = Open();
    Globals::m_FirmwareStatus = QStringLiteral("Main");
    Globals::m_strMcuVersion = QStringLiteral("01.20");
    // A successful check of a good folder comes first, because that is the folder the window must
    // fall back to when the default cannot be made.
    Folder(QStringLiteral("fw"), {"vla2200fw0130.hex"});
    win.Checklocalfiles();
    Touch(root + QStringLiteral("blocker"));
    // The data location is placed below a regular file, so creating a folder there fails whatever
    // rights the test runs with.
    ScopedEnv data("XDG_DATA_HOME", (root + QStringLiteral("blocker/data")).toLocal8Bit());
    Globals::m_FolderPath = root + QStringLiteral("nothing/");
    testsupport::Prompts().Clear();
    win.Checklocalfiles();
    // Two messages in order: the first about the invalid path, the second about the default folder
    // that could not be created.
    EXPECT_EQ(Kinds(), (QStringList{"beep", "message", "beep", "message"}));
    EXPECT_EQ(testsupport::Prompts().Texts("message").value(1),
              "Unable to create default folder.. Something appears to wrong with your hard drive!! You may be out of "
              "disk space.");
    // The field, the label, the button and the chosen file all match the earlier good folder
    // again, so a failed repair does not cost the user a working setup.
    EXPECT_EQ(win.FolderPath()->text(), root + QStringLiteral("fw/"));
    EXPECT_EQ(win.MCUavailableText()->text(), "01.30");
    EXPECT_TRUE(win.SendVLA2200Button()->isEnabled());
    EXPECT_EQ(VersionedFilename::m_mstrPath, "vla2200fw0130.hex");
}

TEST_F(FirmwareFolderTest, ReturnAndTabInTheFolderField)
{
    Window1& win = Open();
    Folder(QStringLiteral("fw"), {"vla2200fw0130.hex"});
    win.Checklocalfiles();
    const QString other = Folder(QStringLiteral("other"), {"vla2200fw0150.hex"});
    // Folder stored the new path as a side effect. Putting the old one back without a check leaves
    // "fw" both stored and shown, which makes typing "other" a real change.
    Globals::m_FolderPath = root + QStringLiteral("fw/");

    // Return with an existing folder typed (no trailing "/"): stored in its
    // one form, the label left until the next check, the key consumed.
    TypeAndPress(root + QStringLiteral("other"), Qt::Key_Return);
    EXPECT_EQ(Globals::m_FolderPath, other);
    EXPECT_EQ(win.FolderPath()->text(), root + QStringLiteral("other"));
    EXPECT_EQ(win.MCUavailableText()->text(), "01.30");
    EXPECT_TRUE(win.TabPanel1()->hasFocus());
    EXPECT_TRUE(testsupport::Prompts().Records().empty());

    // Return with the text unchanged: nothing runs, the focus still moves.
    TypeAndPress(other, Qt::Key_Return);
    EXPECT_TRUE(win.TabPanel1()->hasFocus());
    EXPECT_TRUE(testsupport::Prompts().Records().empty());

    // The same folder in other letter case is another folder: it is asked about.
    AnswerQuestion(false);
    TypeAndPress(root + QStringLiteral("OTHER/"), Qt::Key_Return);
    EXPECT_EQ(questions.size(), 1);
    EXPECT_EQ(win.FolderPath()->text(), other);

    // Tab with a changed text: one check, then the focus moves on.
    questions.clear();
    AnswerQuestion(false);
    TypeAndPress(root + QStringLiteral("missing"), Qt::Key_Tab);
    EXPECT_EQ(questions.size(), 1);
    EXPECT_EQ(win.FolderPath()->text(), other);
    EXPECT_FALSE(win.FolderPath()->hasFocus());
    // The stored path is still the one accepted at the first Return; neither of the two refused
    // questions changed it.
    EXPECT_EQ(Globals::m_FolderPath, other);
}

TEST_F(FirmwareFolderTest, CreatingATypedFolder)
{
    Window1& win = Open();
    const QString stored = Folder(QStringLiteral("fw"), {});
    Touch(root + QStringLiteral("plain"));

    // A missing nested folder, "\" and doubled separators in it: created,
    // checked and shown.
    AnswerQuestion(true);
    // The backslash and the doubled slash are cleaned up to "new/deeper/deepest/", but the
    // question shows the text exactly as it was typed.
    const QString typed = root + QStringLiteral("new\\deeper//deepest");
    TypeAndPress(typed, Qt::Key_Return);
    EXPECT_EQ(questions, QStringList{"The folder path entered does not exist\nDo you want to create this folder? | " +
                                     typed});
    const QString made = root + QStringLiteral("new/deeper/deepest/");
    EXPECT_TRUE(QFileInfo(made).isDir());
    EXPECT_EQ(Globals::m_FolderPath, made);
    EXPECT_EQ(win.FolderPath()->text(), made);
    EXPECT_EQ(win.MCUavailableText()->text(), "Missing");

    // An empty message means that no message window is expected, and field is the text the folder
    // field must show afterwards.
    struct Case {
        const char* name;
        QString typed;
        bool yes;
        QString message;
        QString field;
    };
    // Cancelling and a relative path put the stored folder back in the field, whereas a path that
    // could not be created stays there as typed. For the relative path the first part, "relative",
    // is named as the missing volume. The stored folder is unchanged in all three cases.
    const std::vector<Case> cases = {
        {"cancelled", root + QStringLiteral("nope"), false, {}, stored},
        {"relative", QStringLiteral("relative/folder"), true,
         QStringLiteral("Volume \"relative\" does not exist. Cannot create folder.."), stored},
        {"below a regular file", root + QStringLiteral("plain/sub"), true,
         QStringLiteral("Cannot create folder!\nInvalid Path!"), root + QStringLiteral("plain/sub")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Globals::m_FolderPath = stored;
        // A message window from the previous case would otherwise still be open and its text could
        // be taken for this case's result.
        if (auto* box = dialogs::MyMsgBoxWin::Current())
            box->close();
        AnswerQuestion(c.yes);
        TypeAndPress(c.typed, Qt::Key_Return);
        EXPECT_EQ(MessageWindowText(), c.message);
        EXPECT_EQ(win.FolderPath()->text(), c.field);
        EXPECT_EQ(Globals::m_FolderPath, stored);
    }
    // Declining the question must leave nothing on the disk.
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("nope")));
}

TEST_F(FirmwareFolderTest, DefaultReadsTheAmplifierAndCompares)
{
    SimHarness sim(PtyOnly());
    sim.updateState([](ampsim::AmpState& s) { s.version = "01.23"; });
    Window1& win = Open();
    ASSERT_TRUE(testsupport::AttachTransport(*win.DataIO1(), sim, false, 12));
    Folder(QStringLiteral("fw"), {});
    QDir(DefaultFolder()).removeRecursively();
    // Made by the check, after the invalid-path message.
    win.DefaultButton_Action(win.DefaultButton());
    EXPECT_EQ(Globals::m_FolderPath, DefaultFolder());
    EXPECT_EQ(win.FolderPath()->text(), DefaultFolder());
    EXPECT_TRUE(QFileInfo(DefaultFolder()).isDir());
    EXPECT_EQ(win.MCUinstalledText()->text(), "01.23");

    // With a newer file there: the notice after the reading.
    Touch(DefaultFolder() + QStringLiteral("vla2200fw0124.hex"));
    testsupport::Prompts().Clear();
    QTest::mouseClick(win.DefaultButton(), Qt::LeftButton);
    EXPECT_EQ(win.MCUavailableText()->text(), "01.24");
    // There is no message about the path this time, because the first pass has already created the
    // default folder. The file's 01.24 is newer than the installed 01.23, which brings the notice.
    EXPECT_EQ(Kinds(), (QStringList{"beep", "modal"}));
    EXPECT_TRUE(ActivityLines().contains("New firmware is available for your VLA2200"));
}

TEST_F(FirmwareFolderTest, BrowseChoosesAFolderAndNeverAsksTheAmplifier)
{
    SimHarness sim(PtyOnly());
    Window1& win = Open();
    ASSERT_TRUE(testsupport::AttachTransport(*win.DataIO1(), sim, false, 12));
    const QString start = Folder(QStringLiteral("fw"), {"vla2200fw0110.hex"});
    const QString chosen = Folder(QStringLiteral("chosen"), {"vla2200fw0130.hex"});
    Globals::m_FolderPath = start;
    // The installed version is set by hand because Browse does not read it from the amplifier.
    // With 01.20 installed, the 01.30 in the chosen folder is newer and leads to the notice.
    win.MCUinstalledText()->setText(QStringLiteral("01.20"));
    Globals::m_FirmwareStatus = QStringLiteral("Main");

    // Queued without a trailing slash; the stored path and the field have to end in one all the
    // same.
    testsupport::Prompts().QueueFile(root + QStringLiteral("chosen"));
    QTest::mouseClick(win.Browse(), Qt::LeftButton);
    const auto chooser = testsupport::FirstOf(testsupport::Prompts().Records());
    EXPECT_EQ(chooser.kind, "folder");
    EXPECT_EQ(chooser.explanation, start);
    EXPECT_EQ(chooser.buttons, QStringList{"Select"});
    EXPECT_EQ(Globals::m_FolderPath, chosen);
    EXPECT_EQ(win.FolderPath()->text(), chosen);
    EXPECT_EQ(win.MCUavailableText()->text(), "01.30");
    EXPECT_EQ(Kinds(), (QStringList{"folder", "beep", "modal"}));

    // Cancelled: the folder stays, the check and the comparison still run.
    testsupport::Prompts().Clear();
    Touch(chosen + QStringLiteral("vla2200fw0140.hex"));
    // No folder is queued for this click, so the chooser returns as cancelled. The newer file
    // added just before shows that the check still ran: the label moves from 01.30 to 01.40.
    QTest::mouseClick(win.Browse(), Qt::LeftButton);
    EXPECT_EQ(Globals::m_FolderPath, chosen);
    EXPECT_EQ(win.MCUavailableText()->text(), "01.40");
    EXPECT_EQ(Kinds(), (QStringList{"folder", "beep", "modal"}));
    // Gives a command sent by mistake time to reach the simulator; checking at once could miss it.
    platform::DoEvents(50);
    EXPECT_TRUE(sim.received().isEmpty());
}

TEST_F(FirmwareFolderTest, ComparisonTable)
{
    // The two results are separate: notice is the beep with the dialog, line is the entry in the
    // activity log.
    struct Case {
        const char* name;
        QString installed;
        QString available;
        QString state;
        bool startup;
        bool notice;
        bool line;
    };
    // A newer version is logged in the "Main" and "BootLoader" states, but the dialog also needs
    // "Main" and a finished start-up. Texts that are no version, on either side, give neither. The
    // last row needs a numeric comparison: as text "100.00" sorts before "99.99" and would be
    // taken for older.
    const std::vector<Case> cases = {
        {"newer, main, after start-up", "01.23", "01.24", "Main", false, true, true},
        {"newer, during start-up", "01.23", "01.24", "Main", true, false, true},
        {"newer, boot loader", "01.23", "01.24", "BootLoader", false, false, true},
        {"newer, unknown", "01.23", "01.24", "Unknown", false, false, false},
        {"older", "01.24", "01.23", "Main", false, false, false},
        {"equal", "01.23", "01.23", "Main", false, false, false},
        {"N/A", "N/A", "01.24", "Main", false, false, false},
        {"---", "---", "01.24", "Main", false, false, false},
        {"Missing", "01.23", "Missing", "Main", false, false, false},
        {"numbers, not texts", "99.99", "100.00", "Main", false, true, true},
    };
    Window1& win = Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::Prompts().Clear();
        // The log is emptied for each case, or a line from an earlier one would satisfy a case
        // that expects it.
        win.StatusField()->clear();
        win.MCUinstalledText()->setText(c.installed);
        win.MCUavailableText()->setText(c.available);
        Globals::m_FirmwareStatus = c.state;
        win.mStartup = c.startup;
        win.CheckNewVersion();
        EXPECT_EQ(Kinds(), c.notice ? QStringList({"beep", "modal"}) : QStringList());
        if (c.notice) {
            EXPECT_EQ(testsupport::Prompts().Texts("modal"), QStringList{"VLA2200 New Firmware"});
        }
        EXPECT_EQ(ActivityLines(), c.line ? QStringList{"New firmware is available for your VLA2200"} : QStringList());
    }
    win.mStartup = false;
}

TEST_F(FirmwareFolderTest, CheckVersionsNowStaysDisabledAndAsksOnce)
{
    SimHarness sim(PtyOnly());
    sim.updateState([](ampsim::AmpState& s) { s.version = "01.23"; });
    Window1& win = Open();
    ASSERT_TRUE(testsupport::AttachTransport(*win.DataIO1(), sim, false, 12));
    Folder(QStringLiteral("fw"), {"vla2200fw0124.hex"});
    // Starts as true so that the test fails if the notice never appears and the queued action does
    // not run.
    bool enabledDuringNotice = true;
    testsupport::Prompts().QueueModalAction(
        [&](QDialog&) { enabledDuringNotice = win.GetRevButton()->isEnabled(); });
    // Drops what was received before the click, so the count of "^rv;" covers this one press.
    sim.clearLog();
    QTest::mouseClick(win.GetRevButton(), Qt::LeftButton);
    EXPECT_FALSE(enabledDuringNotice);
    EXPECT_TRUE(win.GetRevButton()->isEnabled());
    EXPECT_EQ(win.MCUinstalledText()->text(), "01.23");
    EXPECT_EQ(win.MCUavailableText()->text(), "01.24");
    EXPECT_EQ(sim.received().count("^rv;"), 1); // one reading of the amplifier
    EXPECT_EQ(testsupport::Prompts().Texts("modal"), QStringList{"VLA2200 New Firmware"});
}

} // namespace

// Firmware files in the default folder, but no amplifier answering: the
// folder check finds a file to send, and there is nobody to send it to.
TEST_F(FirmwareFolderTest, DefaultWithNoAmplifierAnsweringLeavesSendDisabled)
{
    SimHarness sim(PtyOnly());
    ampsim::Faults silent;
    silent.silent = true;
    sim.setFaults(silent);
    QDir().mkpath(DefaultFolder());
    ASSERT_TRUE(Touch(DefaultFolder() + QStringLiteral("vla2200fw0130.hex")));
    for (const bool attached : {true, false}) {
        SCOPED_TRACE(attached ? "silent amplifier" : "no port open");
        Window1& win = Open();
        if (attached) {
            ASSERT_TRUE(testsupport::AttachTransport(*win.DataIO1(), sim, false, 12));
        }
        // Opening the window may leave the button in another state, so it is disabled here to give
        // the sampling a known start.
        win.SendVLA2200Button()->setEnabled(false);
        // Also while the amplifier is asked: the user can press it then.
        bool everEnabled = false;
        // Fires about every 5 ms whenever events are processed during the click, and the result
        // only ever switches to true. A button that was enabled briefly and disabled again is
        // therefore still noticed, within that interval.
        QTimer sample;
        QObject::connect(&sample, &QTimer::timeout, [&] { everEnabled |= win.SendVLA2200Button()->isEnabled(); });
        sample.start(5);
        QTest::mouseClick(win.DefaultButton(), Qt::LeftButton);
        sample.stop();
        EXPECT_FALSE(everEnabled);
        // The file was found, so a missing file cannot be the reason why the button stays
        // disabled.
        EXPECT_EQ(win.MCUavailableText()->text(), "01.30");
        EXPECT_TRUE(Globals::IsUnknown());
        EXPECT_FALSE(win.SendVLA2200Button()->isEnabled());
        testsupport::CloseBothPaths(*win.DataIO1());
        // Destroys the window after its connection is closed, so the next round opens a fresh one
        // instead of inheriting this round's state.
        w.reset();
    }
}
