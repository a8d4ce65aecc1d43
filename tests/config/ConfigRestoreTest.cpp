// "Restore Configuration" against the simulator: the whole memory once per
// transport, the serial-number questions, refused files, Cancel, an
// amplifier that stops answering and writes it does not confirm, on small
// files.

#include "ConfigFixture.h"

#include "config/ConfigRestore.h"
#include "link/Protocol.h"
#include "link/SaveRestoreConfig.h"
#include "support/Identify.h"
#include "support/Recorded.h"

#include <QCoreApplication>
#include <QEvent>
#include <QScopeGuard>

using namespace configtest;

namespace {

struct Write {
    quint32 address = 0;
    int count = 0;
};

// The EW commands in the simulator's log.
QList<Write> Writes(const QByteArray& log)
{
    QList<Write> writes;
    for (const QByteArray& c : Commands(log, "^EW"))
        writes.append({c.mid(3, 8).toUInt(nullptr, 16), c.mid(11, 2).toInt(nullptr, 16)});
    return writes;
}

const QString kAlteredShort = QStringLiteral("The configuration file has been altered after it was saved.\n\n"
                                             "Cannot restore from a modified configuration file.");
const QString kAlteredLong = QStringLiteral("The configuration file has been altered after it\n"
                                            "was saved. Cannot restore from a modified \nconfiguration file.");
const QString kIncomplete = QStringLiteral("The configuration file is incomplete.\n\n"
                                           "Cannot restore from an incomplete configuration file.");
const QString kMismatch = QStringLiteral("The Serial Number within the restore file\n"
                                         "does not match the Serial Number of your VLA2200.");

const QString kTooLarge = QStringLiteral("The file is far larger than a saved configuration can be.\n\n"
                                         "Cannot restore from this file.");
const QString kPartWritten = QStringLiteral("The VLA2200 now holds part of this configuration file. "
                                            "Restoring the file again completes it.");

const QList<quint32> kFewBlocks = {0, 0x40, 0x100, 0x140};

// Presses the progress sheet's Cancel once `when` holds, looked at as the
// sheet shows and each time its bar moves: the restore's own steps, not a
// timer's. The press is queued, as a user's click is, and reaches the
// restore where it next lets events run.
class CancelOnSheet : public QObject {
public:
    explicit CancelOnSheet(std::function<bool(const dialogs::ProgressWin&)> when) : m_when(std::move(when))
    {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~CancelOnSheet() override { QCoreApplication::instance()->removeEventFilter(this); }
    CancelOnSheet(const CancelOnSheet&) = delete;
    CancelOnSheet& operator=(const CancelOnSheet&) = delete;

    bool Pressed() const { return m_pressed; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show)
            if (auto* sheet = qobject_cast<dialogs::ProgressWin*>(watched)) {
                connect(sheet->ProgressBar1(), &QProgressBar::valueChanged, this, [this, sheet] { Consider(*sheet); });
                Consider(*sheet);
            }
        return false;
    }

private:
    void Consider(const dialogs::ProgressWin& sheet)
    {
        if (m_pressed || !m_when(sheet))
            return;
        m_pressed = true;
        QMetaObject::invokeMethod(sheet.CancelButton(), &QAbstractButton::click, Qt::QueuedConnection);
    }

    std::function<bool(const dialogs::ProgressWin&)> m_when;
    bool m_pressed = false;
};

class ConfigRestore : public ConfigTest, public testing::WithParamInterface<Channel> {};

class ConfigRestoreSmall : public ConfigTest {
protected:
    // A simulator whose memory is Pattern(9), attached over TCP; the file
    // `bytes` is chosen in the open dialog.
    void Prepare(SimHarness& sim, const QByteArray& bytes, const QString& name = QStringLiteral("f.VLA2200Config"))
    {
        sim.writeMemory(0, Pattern(9));
        ASSERT_TRUE(Connect(sim, Channel::Tcp));
        sim.clearLog();
        const QString path = Path(name);
        ASSERT_TRUE(WriteFile(path, bytes));
        prompts().Clear();
        prompts().QueueFile(path);
        host->activity.clear();
    }
};

} // namespace

TEST_P(ConfigRestore, WholeFileGoesBackBelowTheFaultRingAndTheAmplifierRestarts)
{
    SimHarness sim;
    const QByteArray saved = Pattern(5);
    const QByteArray changed = Pattern(77);
    sim.writeMemory(0, changed);
    ASSERT_TRUE(Connect(sim, GetParam()));
    const QString path = Path(QStringLiteral("saved.VLA2200Config"));
    ASSERT_TRUE(WriteFile(path, Assemble(FileLines(saved, sim.state().serialNumber))));
    prompts().QueueFile(path);
    // Verbose on one transport only: the verify line shows only then.
    Globals::m_Verbose = GetParam() == Channel::Pty;
    sim.clearLog();

    EXPECT_TRUE(SaveRestoreConfig::Restore(&mainWindow));

    EXPECT_EQ(prompts().Texts(QStringLiteral("message")), QStringList());
    EXPECT_EQ(prompts().Texts(QStringLiteral("open")), QStringList{QStringLiteral("Select VLA2200Config file")});
    EXPECT_EQ(Globals::m_ConfigFolderPath, QDir(dir.path()).absolutePath());
    const QByteArray memory = sim.memory();
    EXPECT_EQ(memory.left(0x10), changed.left(0x10));
    EXPECT_TRUE(memory.mid(0x10, 0x38000 - 0x10) == saved.mid(0x10, 0x38000 - 0x10));
    EXPECT_TRUE(memory.mid(0x38000) == changed.mid(0x38000));

    const QByteArray log = sim.received();
    EXPECT_TRUE(log.startsWith("^sn;^cf;^EW00000010")) << log.left(40).toStdString();
    const QList<Write> writes = Writes(log);
    ASSERT_EQ(writes.size(), 3584);
    // Every write echoed: not one block read back.
    EXPECT_FALSE(log.contains("^er"));
    EXPECT_EQ(writes[0].address, 0x10u);
    EXPECT_EQ(writes[0].count, 48);
    for (int i = 1; i < writes.size(); ++i) {
        ASSERT_EQ(writes[i].address, quint32(i * 64)) << i;
        ASSERT_EQ(writes[i].count, 64) << i;
    }
    // Then the restart, and the refresh after it.
    const qsizetype lastWrite = log.lastIndexOf("^EW");
    const qsizetype off = log.indexOf("^on0;", lastWrite);
    ASSERT_GT(off, lastWrite);
    EXPECT_GT(log.indexOf("^on1;", off), off);
    EXPECT_GT(log.lastIndexOf("^sn;"), log.indexOf("^on1;", off));
    EXPECT_TRUE(Globals::IsMain());

    QStringList expected;
    if (GetParam() == Channel::Pty)
        expected << QStringLiteral("Verifying configuration file");
    expected << QStringLiteral("Restoring configuration");
    QStringList seen;
    for (const QString& line : StatusLines())
        if (line.startsWith(QStringLiteral("Verifying")) || line.startsWith(QStringLiteral("Restoring")) ||
            line.startsWith(QStringLiteral("Configuration")))
            seen << line;
    expected << QStringLiteral("Configuration was restored");
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(dialogs::ProgressWin::Current(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Transport, ConfigRestore, testing::Values(Channel::Pty, Channel::Tcp),
                         [](const auto& info) { return std::string(ChannelName(info.param)); });

TEST_F(ConfigRestoreSmall, SerialNumberDifferencesAskInAdvancedModeAndRefuseOtherwise)
{
    const struct {
        const char* name;
        bool advanced;
        QList<int> answers;   // 1 = "Yes"
        int fileSerial;       // -1: no serial-number line
        QList<quint32> written;
        bool restart;
        QStringList messages;
        int questions;
    } cases[] = {
        {"yes twice", true, {1, 1}, 999, {0x100, 0x140}, true, {}, 2},
        {"no in the verify pass", true, {0}, 999, {}, false, {}, 1},
        {"yes then no", true, {1, 0}, 999, {}, false, {}, 2},
        {"not in advanced mode", false, {}, 999, {}, false, {kMismatch + QStringLiteral("\nRestore cannot continue.")}, 0},
        {"no serial line", false, {}, -1, {0x10, 0x40, 0x100, 0x140}, true, {}, 0},
    };
    for (const auto& c : cases) {
        fresh();
        SimHarness sim;
        Prepare(sim, Assemble(FileLines(Pattern(5), c.fileSerial, kFewBlocks)));
        Globals::m_AdvancedMode = c.advanced;
        for (int a : c.answers)
            prompts().QueueAnswer(a);

        EXPECT_EQ(SaveRestoreConfig::Restore(&mainWindow), c.restart) << c.name;

        QList<quint32> written;
        for (const Write& w : Writes(sim.received()))
            written << w.address;
        EXPECT_EQ(written, c.written) << c.name;
        EXPECT_EQ(sim.received().contains("^on0;"), c.restart) << c.name;
        EXPECT_EQ(prompts().Texts(QStringLiteral("message")), c.messages) << c.name;
        int questions = 0;
        for (const auto& r : prompts().Records()) {
            if (r.kind != QLatin1String("ask"))
                continue;
            ++questions;
            EXPECT_EQ(r.text, kMismatch) << c.name;
            EXPECT_EQ(r.explanation, QStringLiteral("Press No to abandon restore\nPress Yes to continue anyway."));
            EXPECT_EQ(r.buttons, (QStringList{QStringLiteral("No"), QStringLiteral("Yes")}));
        }
        EXPECT_EQ(questions, c.questions) << c.name;
        if (!c.restart) {
            const bool yesThenNo = QString(c.name) == QStringLiteral("yes then no");
            // The amplifier's serial number is asked once, when the file's is met.
            const QByteArray asked = c.fileSerial < 0 ? QByteArray() : QByteArray("^sn;");
            EXPECT_EQ(sim.received(), asked + (yesThenNo ? QByteArray("^cf;") : QByteArray())) << c.name;
            EXPECT_EQ(testsupport::LastOf(StatusLines()), QStringLiteral("Configuration was not restored")) << c.name;
        }
    }
}

TEST_F(ConfigRestoreSmall, RefusedFilesWriteNothingAndSayWhy)
{
    const QStringList lines = FileLines(Pattern(5), 12345, kFewBlocks);
    QStringList changedDigit = lines;
    changedDigit[7][40] = changedDigit[7][40] == QLatin1Char('0') ? QLatin1Char('1') : QLatin1Char('0');
    QByteArray unterminated = Assemble(lines);
    unterminated.chop(2);
    QStringList count41 = lines;
    count41[7].replace(14, 2, QStringLiteral("41"));
    QStringList oddAddress = lines;
    oddAddress[7].replace(5, 8, QStringLiteral("00037FF0"));

    const struct {
        const char* name;
        QByteArray file;
        QStringList messages;
        const char* fileName = "f.VLA2200Config";
        bool unknown = false;
    } cases[] = {
        {"not a configuration file name", Assemble(lines),
         {QStringLiteral("This is not a valid VLA2200Config file!\nRestore canceled.")}, "x.txt"},
        {"cut off", Assemble(lines.mid(0, 8), false), {kIncomplete}},
        {"one digit changed", [&] {
             // The CRC of the unchanged lines under the changed ones.
             QByteArray f = Assemble(changedDigit, false);
             return f + Assemble(lines).split('\n').at(lines.size()) + '\n';
         }(),
         {QStringLiteral("CRC compare failure"), kAlteredLong}},
        {"memory line after the CRC line", Assemble(lines, true, {lines.last()}), {kAlteredShort}},
        {"CRC line without line end", unterminated, {kIncomplete}},
        {"count 41", Assemble(count41), {kAlteredShort}},
        {"address inside a block", Assemble(oddAddress), {kAlteredShort}},
        // Lost while the user chose: the restore does not start, and says so.
        {"amplifier not identified", Assemble(lines), {QStringLiteral("Configuration was not restored.")},
         "f.VLA2200Config", true},
        // A saved file is about 600 KB; this one is refused unread.
        {"far too large", Assemble(lines) + QByteArray(4 << 20, 'M'), {kTooLarge}},
    };
    for (const auto& c : cases) {
        fresh();
        SimHarness sim;
        Prepare(sim, c.file, QLatin1String(c.fileName));
        if (c.unknown)
            Globals::m_FirmwareStatus = QStringLiteral("Unknown");
        Globals::m_ConfigFolderPath = QStringLiteral("/elsewhere");

        EXPECT_FALSE(SaveRestoreConfig::Restore(&mainWindow)) << c.name;

        QStringList messages = prompts().Texts(QStringLiteral("message"));
        if (!messages.isEmpty() && messages.first().startsWith(QStringLiteral("CRC compare failure")))
            messages.first() = QStringLiteral("CRC compare failure");
        EXPECT_EQ(messages, c.messages) << c.name;
        platform::DoEvents(30);
        // Nothing but the amplifier's serial number is asked.
        EXPECT_TRUE(sim.received().isEmpty() || sim.received() == "^sn;")
            << c.name << ": " << sim.received().left(40).toStdString();
        EXPECT_EQ(Globals::m_ConfigFolderPath, QDir(dir.path()).absolutePath()) << c.name;
        if (QString(c.fileName) == QStringLiteral("x.txt")) {
            EXPECT_TRUE(host->activity.isEmpty()) << c.name;
        } else {
            EXPECT_EQ(testsupport::LastOf(StatusLines()), QStringLiteral("Configuration was not restored")) << c.name;
        }
    }

    // Letter case of the extension does not matter.
    fresh();
    SimHarness sim;
    Prepare(sim, Assemble(lines), QStringLiteral("x.vla2200config"));
    EXPECT_TRUE(SaveRestoreConfig::Restore(&mainWindow));
    EXPECT_EQ(Writes(sim.received()).size(), 4);
}

TEST_F(ConfigRestoreSmall, AnAmplifierFallenSilentStopsTheRestoreWithoutRestart)
{
    for (const int answered : {0, 2}) {
        fresh();
        SimHarness sim;
        // Nothing at all is answered from the first write, or from the third.
        ampsim::Faults f;
        if (answered == 0)
            f.replyFaults["ew"].silentFromHere = true;
        else
            f.silentAfter = {"ew", answered};
        sim.setFaults(f);
        Prepare(sim, Assemble(FileLines(Pattern(5), 12345, kFewBlocks)));

        EXPECT_FALSE(SaveRestoreConfig::Restore(&mainWindow)) << answered;

        const QList<Write> writes = Writes(sim.received());
        ASSERT_EQ(writes.size(), answered + 1);
        EXPECT_EQ(prompts().Texts(QStringLiteral("message")),
                  QStringList{QStringLiteral("*Unable to write EEPROM address ") +
                              QStringLiteral("%1").arg(writes.last().address, 8, 16, QLatin1Char('0')).toUpper()});
        // Silence is named, with what to do and as of when (the fixture's
        // clock): the message may outlive it. Part of the file is in the
        // amplifier only when a block went in before.
        const QString silence = QStringLiteral("As of 14:05:09: ") + devlink::NotAnsweringAdvice();
        EXPECT_EQ(testsupport::LastOf(prompts().Records()).explanation,
                  answered == 0 ? silence : silence + QStringLiteral("\n\n") + kPartWritten);
        EXPECT_FALSE(sim.received().contains("^on0;"));
        // The log says the same.
        EXPECT_EQ(testsupport::LastOf(StatusLines()), QStringLiteral("Configuration was not restored - ") +
                                            devlink::NotAnsweringAdvice() +
                                            (answered == 0 ? QString() : QLatin1Char(' ') + kPartWritten));
    }
}

// Cancel pressed as the verify pass begins sends nothing at all; pressed
// while the third block goes, it lets that block finish and sends no more.
TEST_F(ConfigRestoreSmall, CancelStopsEitherPassAndNeverRestarts)
{
    const QByteArray whole = Assemble(FileLines(Pattern(5), 12345));
    for (const bool inWritePass : {false, true}) {
        SCOPED_TRACE(inWritePass ? "write pass" : "verify pass");
        fresh();
        SimHarness sim;
        Prepare(sim, whole);
        const CancelOnSheet cancel([inWritePass](const dialogs::ProgressWin& sheet) {
            if (!inWritePass)
                return sheet.StaticText1()->text() == QStringLiteral("Verifying configuration file");
            return sheet.StaticText1()->text() == QStringLiteral("Restoring configuration") &&
                   sheet.ProgressBar1()->value() >= 3;
        });

        EXPECT_FALSE(SaveRestoreConfig::Restore(&mainWindow));

        ASSERT_TRUE(cancel.Pressed());
        platform::DoEvents(50);
        // Blocks already written: the log says the amplifier holds part of the file.
        EXPECT_EQ(testsupport::LastOf(StatusLines()), QStringLiteral("Configuration Restore was canceled") +
                                            (inWritePass ? QLatin1Char(' ') + kPartWritten : QString()));
        EXPECT_FALSE(sim.received().contains("^on0;"));
        if (inWritePass) {
            EXPECT_EQ(Writes(sim.received()).size(), 3);
            EXPECT_TRUE(sim.memory().mid(0x10, 0x30) == Pattern(5).mid(0x10, 0x30)); // what was sent stays
        } else {
            EXPECT_TRUE(sim.received().isEmpty()) << sim.received().toStdString();
        }
    }
}

// The file is read once: a file replaced on the disk once the verify pass
// has begun changes nothing, and the write pass sends what was verified.
TEST_F(ConfigRestoreSmall, AFileReplacedDuringTheVerifyPassIsNotWhatIsWritten)
{
    SimHarness sim;
    Prepare(sim, Assemble(FileLines(Pattern(5), 12345, kFewBlocks)));
    const QString path = Path(QStringLiteral("f.VLA2200Config"));

    // Replaces the file when the verify pass shows its sheet.
    struct Replacer : QObject {
        QString path;
        bool replaced = false;
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (!replaced && event->type() == QEvent::Show && qobject_cast<dialogs::ProgressWin*>(watched))
                replaced = WriteFile(path, Assemble(FileLines(Pattern(6), 12345, kFewBlocks)));
            return false;
        }
    } replacer;
    replacer.path = path;
    QCoreApplication::instance()->installEventFilter(&replacer);

    EXPECT_TRUE(SaveRestoreConfig::Restore(&mainWindow));

    QCoreApplication::instance()->removeEventFilter(&replacer);
    ASSERT_TRUE(replacer.replaced);
    EXPECT_EQ(prompts().Texts(QStringLiteral("message")), QStringList());
    EXPECT_EQ(Writes(sim.received()).size(), kFewBlocks.size());
    for (const quint32 block : kFewBlocks) {
        const quint32 from = qMax<quint32>(block, 0x10);
        EXPECT_TRUE(sim.memory().mid(from, block + 64 - from) == Pattern(5).mid(from, block + 64 - from)) << block;
    }
}

// The restore compares the file's serial number with the one the
// amplifier gives when asked, not with the one kept from an
// identification that could not read it whole.
TEST_F(ConfigRestoreSmall, TheAmplifierIsAskedItsSerialNumberBeforeTheComparison)
{
    const QString notRead = QStringLiteral("The Serial Number of your VLA2200 could not be read.\n"
                                           "Restore cannot continue.");
    const struct {
        const char* name;
        bool cutAtRestore;
        bool restored;
        QStringList messages;
    } cases[] = {
        {"whole when the restore asks", false, true, {}},
        {"cut when the restore asks as well", true, false, {notRead}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        SimHarness sim;
        ampsim::Faults cut;
        cut.replyFaults["sn"].shortBy = 2;
        sim.setFaults(cut);
        Prepare(sim, Assemble(FileLines(Pattern(5), sim.state().serialNumber, kFewBlocks)));
        // Identified with the serial number cut every time it was asked.
        ASSERT_TRUE(testsupport::CheckVersion());
        ASSERT_EQ(Globals::m_SerialNumber, 0);
        ASSERT_FALSE(host->title.contains(QStringLiteral("S/N")));
        if (!c.cutAtRestore)
            sim.setFaults({});
        sim.clearLog();
        prompts().Clear();

        EXPECT_EQ(SaveRestoreConfig::Restore(&mainWindow), c.restored);

        EXPECT_EQ(prompts().Texts(QStringLiteral("message")), c.messages);
        EXPECT_TRUE(sim.received().startsWith("^sn;")) << sim.received().left(40).toStdString();
        EXPECT_EQ(Writes(sim.received()).isEmpty(), !c.restored);
        // The number read whole is the identity's, and the title shows it.
        EXPECT_EQ(host->title.contains(QStringLiteral(" - S/N 12345 ")), c.restored) << host->title.toStdString();
    }
}

// The amplifier confirms a memory write by echoing its address and count
// with their checksum; nothing else confirms it.
TEST(WriteConfirmation, OnlyTheWritesOwnEchoConfirmsIt)
{
    const QByteArray write = SaveRestoreConfig::FormatEWCommand(0x100, 64, Pattern(5).left(64)).toLatin1();
    const struct {
        const char* reply;
        bool confirms;
    } cases[] = {
        {"^EW0000010040BF;", true},
        {"^ew0000010040bf;", true},     // letter case is the amplifier's
        {"^EW?;", false},               // refused
        {"^EW000#010040BF;", false},    // garbled in its address
        {"^EW000000404080;", false},    // the echo of the block at 0x40
        {"^EW0000010030CF;", false},    // another count
        {"^EW0000010040BE;", false},    // checksum one off
        {"^EW0000010040BF", false},     // not ended
        {"^EW0000010040BF00;", false},  // one byte more
        {"^ER0000010040BF;", false},    // another command's letters
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(devlink::ConfirmsWrite(write, c.reply), c.confirms) << c.reply;
}

// A write counts only when the amplifier holds it: its echo of the
// write's address and count, or else a read-back that reads whole and
// equals the file. A refused, garbled, misplaced or missing answer has the
// block read back and written again; a block that stays different stops
// the restore with its address, never a success over it.
TEST_F(ConfigRestoreSmall, AWriteCountsOnlyWhenTheAmplifierHoldsIt)
{
    // The third write, of the block at 0x100 (the first two are in).
    constexpr quint32 kBlock = 0x100;
    // The echo of the write at 0x40: address, count, their checksum.
    const char* otherEcho = "000000404080";
    enum Answer { Refused, Garbled, Other, OtherRefused, None };
    enum ReadBack { Whole, CutOnce, GarbledAlways };
    const struct {
        const char* name;
        Answer answer;
        bool once;
        ReadBack readBack;
        bool restored;
        int writesOfBlock;
    } cases[] = {
        {"refused once", Refused, true, Whole, true, 2},
        {"refused always", Refused, false, Whole, false, 3},
        {"echo garbled in its address, once", Garbled, true, Whole, true, 1},
        {"echo garbled in its address, always", Garbled, false, Whole, true, 1},
        {"another block's echo", Other, true, Whole, true, 1},
        {"another block's echo of a write not taken", OtherRefused, true, Whole, true, 2},
        {"another block's echo of writes never taken", OtherRefused, false, Whole, false, 3},
        {"no answer, once", None, true, Whole, true, 1},
        {"no answer, always", None, false, Whole, true, 1},
        // The block is in, but the read-back does not show it whole: not held.
        {"echo garbled, read-back cut once", Garbled, true, CutOnce, true, 2},
        {"echo garbled, read-back garbled always", Garbled, false, GarbledAlways, false, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        SimHarness sim;
        ampsim::Faults faults;
        ampsim::ReplyFault& write = faults.replyFaults["ew"];
        write.at = 3;
        write.times = c.once ? 1 : 0;
        write.refuse = c.answer == Refused || c.answer == OtherRefused;
        write.garbleAt = c.answer == Garbled ? 4 : 0;
        write.value = c.answer == Other || c.answer == OtherRefused ? otherEcho : "";
        write.silent = c.answer == None;
        if (c.readBack == CutOnce) {
            faults.replyFaults["er"].shortBy = 2;
            faults.replyFaults["er"].times = 1;
        }
        if (c.readBack == GarbledAlways)
            faults.replyFaults["er"].garbleAt = 20;
        sim.setFaults(faults);
        const QByteArray file = Pattern(5);
        Prepare(sim, Assemble(FileLines(file, 12345, kFewBlocks)));
        // What stands while a message is read: the exchange is over.
        int toldInsideAnExchange = 0;
        prompts().SetMessageAction([&](const platform::ScriptedPrompts::Record&) {
            toldInsideAnExchange += devlink::ExchangeScope::Active() ? 1 : 0;
        });
        const auto noAction = qScopeGuard([] { prompts().SetMessageAction({}); });

        EXPECT_EQ(SaveRestoreConfig::Restore(&mainWindow), c.restored);

        QList<quint32> written;
        for (const Write& w : Writes(sim.received()))
            written << w.address;
        EXPECT_EQ(written.count(kBlock), c.writesOfBlock);
        const QByteArray memory = sim.memory();
        const auto holds = [&](quint32 block) {
            const quint32 from = qMax<quint32>(block, 0x10);
            return memory.mid(from, block + 64 - from) == file.mid(from, block + 64 - from);
        };
        EXPECT_EQ(toldInsideAnExchange, 0);
        if (c.restored) {
            for (const quint32 block : kFewBlocks)
                EXPECT_TRUE(holds(block)) << block;
            EXPECT_EQ(prompts().Texts(QStringLiteral("message")), QStringList());
            EXPECT_EQ(testsupport::LastOf(StatusLines()), QStringLiteral("Configuration was restored"));
            EXPECT_TRUE(sim.received().contains("^on0;"));
            continue;
        }
        // The blocks before it are in; nothing after it is sent, no restart.
        EXPECT_TRUE(holds(0) && holds(0x40));
        EXPECT_FALSE(written.contains(0x140));
        EXPECT_FALSE(sim.received().contains("^on0;"));
        EXPECT_EQ(prompts().Texts(QStringLiteral("message")),
                  QStringList{QStringLiteral("*Unable to write EEPROM address 00000100")});
        EXPECT_EQ(testsupport::LastOf(prompts().Records()).explanation.toStdString(),
                  "The VLA2200 did not take this block: written 3 times, it never read back as the file has "
                  "it.\n\n" +
                      kPartWritten.toStdString());
        EXPECT_EQ(testsupport::LastOf(StatusLines()).toStdString(), "Configuration was not restored " + kPartWritten.toStdString());
        EXPECT_FALSE(StatusLines().contains(QStringLiteral("Configuration was restored")));
    }
}
