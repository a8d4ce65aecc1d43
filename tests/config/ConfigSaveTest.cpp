// "Save Configuration" against the simulator: the whole memory once per
// transport, and the failures on small runs that stop early.

#include "ConfigFixture.h"

#include "config/ConfigSave.h"
#include "support/Recorded.h"

#include <QDirIterator>
#include <QProgressBar>
#include <zlib.h>

using namespace configtest;

namespace {

// Takes the channel as its parameter, so that one test body runs over the pseudo-terminal and
// again over TCP.
class ConfigSave : public ConfigTest, public testing::WithParamInterface<Channel> {};

QStringList FilesIn(const QString& folder)
{
    // Hidden and system entries are listed too, so a temporary file left beside the saved one
    // would show up in the comparisons, even under a dotted name.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

} // namespace

// Fills the simulator with a known pattern and saves it, then rebuilds the expected block lines
// from that pattern and the expected read commands from the block addresses, and compares them one
// by one.
TEST_P(ConfigSave, WholeMemoryGoesToAFileWhoseCrcLineZlibConfirms)
{
    SimHarness sim;
    sim.updateState([](ampsim::AmpState& s) { s.serialNumber = 1234; });
    const QByteArray memory = Pattern(3);
    sim.writeMemory(0, memory);
    ASSERT_TRUE(Connect(sim, GetParam()));
    // Drops what Connect sent, because the checks on sent[0] to sent[2] below count from the first
    // command of the save.
    sim.clearLog();
    const QString folder = Path(QStringLiteral("configs"));
    ASSERT_TRUE(QDir().mkpath(folder));
    // A name typed without the extension gets it.
    prompts().QueueFile(folder + QStringLiteral("/mine"));

    // The bar's last value, as the sheet showed it.
    int barValue = -1;
    int barMaximum = -1;
    QTimer watch;
    // Save does not return until it has finished, so the sheet has to be caught by a timer that
    // fires while Save lets events run. By the time Save returns, the sheet is gone.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (dialogs::ProgressWin* sheet = dialogs::ProgressWin::Current()) {
            // The sheet is also the context object, so the connection ends with it. The maximum is
            // read here because the bar cannot be asked afterwards.
            QObject::connect(sheet->ProgressBar1(), &QProgressBar::valueChanged, sheet, [&, sheet](int v) {
                barValue = v;
                barMaximum = sheet->ProgressBar1()->maximum();
            });
            // One connection is enough; polling on would add another at each tick.
            watch.stop();
        }
    });
    watch.start(1);

    EXPECT_TRUE(SaveRestoreConfig::Save(&mainWindow));

    ASSERT_FALSE(prompts().Records().empty());
    EXPECT_EQ(prompts().Records().front().kind, QStringLiteral("save"));
    EXPECT_EQ(prompts().Records().front().text, QStringLiteral("Save As"));
    // The suggested name is the serial number padded to five digits, so 1234 gives SN01234,
    // followed by the fixture's clock and the extension. The chooser carries it as the record's
    // explanation.
    EXPECT_EQ(prompts().Records().front().explanation, QStringLiteral("SN01234.20240302T140509.VLA2200Config"));
    EXPECT_EQ(prompts().Texts(QStringLiteral("message")), QStringList());
    EXPECT_EQ(Globals::m_ConfigFolderPath, QDir(folder).absolutePath());
    EXPECT_EQ(FilesIn(folder), QStringList{QStringLiteral("mine.VLA2200Config")});

    const QByteArray file = ReadFile(folder + QStringLiteral("/mine.VLA2200Config"));
    ASSERT_TRUE(file.endsWith("\r\n"));
    // The text ends with a line break, so splitting leaves an empty last piece, which is dropped
    // before the lines are counted.
    QList<QByteArray> lines = file.split('\n');
    lines.removeLast();
    // Six header lines, 262144 / 64 = 4096 block lines and the CRC line make 4103.
    ASSERT_EQ(lines.size(), 4103);
    for (QByteArray& line : lines) {
        ASSERT_TRUE(line.endsWith('\r'));
        line.chop(1);
    }
    EXPECT_EQ(lines[0], "*VLA2200 Configuration saved on 2024-03-02 at 14:05:09");
    EXPECT_EQ(lines[3], "VLA2200 Utility Revision = Vantorel VLA2200 Utility Revision 1.0.0");
    EXPECT_EQ(lines[4], "VLA2200 Firmware Revision = 01.60");
    EXPECT_EQ(lines[5], "VLA2200 Serial Number = 01234");
    for (int b = 0; b < 4096; ++b) {
        // A block line holds the address, the length in hex and the data. Block 10 starts at byte
        // 640, so its line begins "MEM4 00000280 40 " and goes on with 128 hex digits.
        const QByteArray expected = "MEM4 " + QByteArray::number(b * 64, 16).toUpper().rightJustified(8, '0') +
                                    " 40 " + memory.mid(b * 64, 64).toHex().toUpper();
        ASSERT_EQ(lines[6 + b], expected) << b;
    }
    // The checksum runs over the text of the first 4102 lines, without their CR and LF. The call
    // with a null buffer gives zlib's starting value.
    uLong crc = crc32(0, nullptr, 0);
    for (int i = 0; i < 4102; ++i)
        crc = crc32(crc, reinterpret_cast<const Bytef*>(lines[i].constData()), uInt(lines[i].size()));
    // The file holds the complement of zlib's result. The cast matters where uLong has 64 bits:
    // inverting sets the upper half too, which would put eight more F digits in front.
    EXPECT_EQ(lines[4102], "CRC32 = 0x" + QByteArray::number(quint32(~crc), 16).toUpper().rightJustified(8, '0'));

    // "^sn;" for the name, "^cf;", "^sn;" for its line, then every block in order.
    const QList<QByteArray> sent = sim.received().split(';');
    // Makes the three index accesses below valid; the exact count is checked further down.
    ASSERT_GE(sent.size(), 4099);
    EXPECT_EQ(sent[0], "^sn");
    EXPECT_EQ(sent[1], "^cf");
    EXPECT_EQ(sent[2], "^sn");
    const QList<QByteArray> reads = Commands(sim.received(), "^er");
    ASSERT_EQ(reads.size(), 4096);
    for (int b = 0; b < 4096; ++b)
        ASSERT_EQ(reads[b], ampsim::FormatReadRequest(quint32(b * 64), 64)) << b;
    // Three commands, 4096 reads and the empty piece after the last semicolon: nothing else was
    // sent.
    EXPECT_EQ(sent.size(), 3 + 4096 + 1);

    // The bar counts bytes, 4096 * 64, and its last change has to bring it to the end.
    EXPECT_EQ(barMaximum, 262144);
    EXPECT_EQ(barValue, 262144);
    EXPECT_TRUE(StatusLines().contains(QStringLiteral("Saving VLA2200 Configuration")));
    EXPECT_EQ(testsupport::LastOf(StatusLines()), QStringLiteral("Configuration was saved"));
    EXPECT_EQ(dialogs::ProgressWin::Current(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Transport, ConfigSave, testing::Values(Channel::Pty, Channel::Tcp),
                         [](const auto& info) { return std::string(ChannelName(info.param)); });

class ConfigSaveFailure : public ConfigTest {};

// Each row breaks the exchange in one way, then checks the message, the status line, the number of
// reads sent and that the file being replaced still has its old content.
TEST_F(ConfigSaveFailure, ABadOrMissingReplyStopsTheSaveAndLeavesTheOldFileAlone)
{
    // Builds a Faults value inside an expression, so that a row of the table can hold its own.
    const auto faults = [](auto set) {
        ampsim::Faults f;
        set(f);
        return f;
    };
    // The read count shows that a bad block is not asked for again: a fault in the first block
    // leaves one read. With ten blocks answered, the eleventh read goes unanswered at 10 * 64 =
    // 640, which is address 00000280.
    const struct {
        const char* name;
        ampsim::Faults faults;
        QString message;         // "" for none
        QString reason;
        int reads;               // ER commands sent
    } cases[] = {
        {"silence after 10 blocks", faults([](ampsim::Faults& f) { f.silentAfter = {"er", 10}; }),
         QStringLiteral("*Unable to read EEPROM address 00000280"), devlink::NotAnsweringAdvice(), 11},
        {"checksum one off", faults([](ampsim::Faults& f) { f.wrongChecksum = true; }),
         QStringLiteral("*Unable to read EEPROM address 00000000"), QStringLiteral("Error writing EEPROM Data."), 1},
        {"echoed address digit", faults([](ampsim::Faults& f) { f.wrongEchoAddress = true; }),
         QStringLiteral("*Unable to read EEPROM address 00000000"), QStringLiteral("Error writing EEPROM Data."), 1},
        {"one character short", faults([](ampsim::Faults& f) { f.shortReadReply = true; }),
         QStringLiteral("*Unable to read EEPROM address 00000000"), QStringLiteral("Error writing EEPROM Data."), 1},
        {"silent serial number", faults([](ampsim::Faults& f) { f.answerLimit["sn"] = 0; }), QString(),
         QStringLiteral("Error writing Serial Number."), 0},
    };
    for (const auto& c : cases) {
        fresh();
        SimHarness sim;
        sim.setFaults(c.faults);
        // The faults are already set here, so connecting has to succeed even in the row where the
        // serial number is not answered.
        ASSERT_TRUE(Connect(sim, Channel::Tcp)) << c.name;
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("old.VLA2200Config"));
        ASSERT_TRUE(WriteFile(path, "an older save\r\n"));
        prompts().Clear();
        prompts().QueueFile(path);

        EXPECT_FALSE(SaveRestoreConfig::Save(&mainWindow)) << c.name;

        EXPECT_EQ(prompts().Texts(QStringLiteral("message")),
                  c.message.isEmpty() ? QStringList() : QStringList{c.message})
            << c.name;
        // Silence is named where the user is, with what to do about it and
        // as of when (the fixture's clock): the message may outlive it.
        const bool silent = c.reason == devlink::NotAnsweringAdvice();
        // Without a message the last record is the chooser's, whose explanation is the suggested
        // name, so there is nothing to compare.
        if (!c.message.isEmpty()) {
            EXPECT_EQ(testsupport::LastOf(prompts().Records()).explanation,
                      silent ? QStringLiteral("As of 14:05:09: ") + c.reason : QString())
                << c.name;
        }
        EXPECT_EQ(testsupport::LastOf(StatusLines()), QStringLiteral("Configuration was not saved - ") + c.reason) << c.name;
        platform::DoEvents(100); // a late reply or request would show now
        EXPECT_EQ(Commands(sim.received(), "^er").size(), c.reads) << c.name;
        // Unchanged content and a single file in the folder together show that no partial save
        // replaced the old one or was left beside it.
        EXPECT_EQ(ReadFile(path), "an older save\r\n") << c.name;
        EXPECT_EQ(FilesIn(folder.path()), QStringList{QStringLiteral("old.VLA2200Config")}) << c.name;
        if (QString(c.name) == QStringLiteral("silent serial number")) {
            // The name was suggested without a serial number reply.
            EXPECT_EQ(testsupport::FirstOf(prompts().Records()).explanation,
                      QStringLiteral("SN00000.20240302T140509.VLA2200Config"));
        }
    }
}

// Cancels from inside a running save once some reads have arrived, then checks that the reading
// stops, the old file survives and a cancellation brings up no message.
TEST_F(ConfigSaveFailure, CancelFinishesTheBlockUnderWayAndSendsNoMore)
{
    SimHarness sim;
    ASSERT_TRUE(Connect(sim, Channel::Pty));
    const QString path = Path(QStringLiteral("x.VLA2200Config"));
    ASSERT_TRUE(WriteFile(path, "kept"));
    prompts().QueueFile(path);
    qsizetype readsAtCancel = -1;
    CancelWhen([&] {
        const qsizetype reads = Commands(sim.received(), "^er").size();
        // Waiting for five reads puts the cancellation in the middle of the memory, well after the
        // opening commands.
        if (reads < 5)
            return false;
        readsAtCancel = reads;
        return true;
    });

    EXPECT_FALSE(SaveRestoreConfig::Save(&mainWindow));

    platform::DoEvents(100);
    // If the condition was never met this is still -1, and the bounds below would say nothing
    // about a cancellation.
    ASSERT_GE(readsAtCancel, 5);
    const qsizetype reads = Commands(sim.received(), "^er").size();
    EXPECT_GE(reads, readsAtCancel);
    // One read more than counted is accepted, since a request may already be on its way to the
    // simulator when the count is taken.
    EXPECT_LE(reads, readsAtCancel + 1);
    EXPECT_EQ(testsupport::LastOf(StatusLines()), QStringLiteral("Configuration Save was canceled"));
    EXPECT_EQ(prompts().Texts(QStringLiteral("message")), QStringList());
    EXPECT_EQ(ReadFile(path), "kept");
    EXPECT_EQ(FilesIn(dir.path()), QStringList{QStringLiteral("x.VLA2200Config")});

    // The next save starts with a fresh sheet: nothing is cancelled yet.
    ampsim::Faults f;
    // The silence gives the second save a different way to end. Had the cancellation carried over,
    // the last status line would again say canceled.
    f.silentAfter = {"er", 2};
    sim.setFaults(f);
    prompts().QueueFile(path);
    EXPECT_FALSE(SaveRestoreConfig::Save(&mainWindow));
    EXPECT_EQ(testsupport::LastOf(StatusLines()), QStringLiteral("Configuration was not saved - ") + devlink::NotAnsweringAdvice());
}

TEST_F(ConfigSaveFailure, ANameTypedWithoutItsExtensionAsksBeforeReplacingTheFileItNames)
{
    // The chooser asks about the name as typed; the name completed with
    // the extension is another file, which only the save can ask about.
    SimHarness sim;
    ASSERT_TRUE(Connect(sim, Channel::Tcp));
    const QString existing = Path(QStringLiteral("mine.VLA2200Config"));
    ASSERT_TRUE(WriteFile(existing, "earlier save\r\n"));
    // A save that goes ahead stops at its second block: enough to see it
    // go ahead without reading the whole memory.
    ampsim::Faults f;
    f.answerLimit["er"] = 1;
    sim.setFaults(f);
    // The answer is the index of the button: 0 is "Yes" and 1 is "No".
    const struct {
        int answer;
        bool goesAhead;
    } cases[] = {{1, false}, {0, true}};
    for (const auto& c : cases) {
        prompts().Clear();
        sim.clearLog();
        prompts().QueueFile(Path(QStringLiteral("mine")));
        prompts().QueueAnswer(c.answer);
        // False in both rows, as the save is either declined or stopped at its second block.
        // Whether "^cf;" was sent is what tells the two apart.
        EXPECT_FALSE(SaveRestoreConfig::Save(&mainWindow)) << c.answer;
        ASSERT_EQ(prompts().Texts(QStringLiteral("ask")).size(), 1) << c.answer;
        // Record 0 is the chooser; the question comes after it.
        const platform::ScriptedPrompts::Record& question = prompts().Records().at(1);
        EXPECT_EQ(question.text, QStringLiteral("\"mine.VLA2200Config\" already exists. Do you want to replace it?"));
        EXPECT_EQ(question.buttons, (QStringList{QStringLiteral("Yes"), QStringLiteral("No")}));
        platform::DoEvents(50);
        // Holds after "Yes" too: agreeing to replace the file does not touch it while the save can
        // still fail.
        EXPECT_EQ(ReadFile(existing), "earlier save\r\n") << c.answer;
        // "No": only the serial number asked for the suggested name.
        EXPECT_EQ(sim.received().contains("^cf;"), c.goesAhead) << sim.received().toStdString();
        EXPECT_EQ(sim.received().startsWith("^sn;"), true);
        if (!c.goesAhead) {
            EXPECT_EQ(sim.received(), "^sn;");
        }
    }
    // A name typed with its extension was asked about by the chooser.
    prompts().Clear();
    sim.clearLog();
    prompts().QueueFile(existing);
    EXPECT_FALSE(SaveRestoreConfig::Save(&mainWindow));
    EXPECT_TRUE(prompts().Texts(QStringLiteral("ask")).isEmpty());
    EXPECT_TRUE(sim.received().contains("^cf;"));
}

TEST_F(ConfigSaveFailure, NoAmplifierOrNoFolderMeansNoSheetAndNoReads)
{
    SimHarness sim;
    ASSERT_TRUE(Connect(sim, Channel::Tcp));

    // A first save fails in its serial-number step ...
    ampsim::Faults f;
    f.answerLimit["sn"] = 0;
    sim.setFaults(f);
    prompts().QueueFile(Path(QStringLiteral("a.VLA2200Config")));
    EXPECT_FALSE(SaveRestoreConfig::Save(&mainWindow));
    ASSERT_EQ(testsupport::LastOf(StatusLines()), QStringLiteral("Configuration was not saved - Error writing Serial Number."));

    // ... then with the amplifier not identified no earlier reason shows.
    sim.setFaults({});
    // The log and the activity are emptied before each part, so that the counts below cover a
    // single save.
    sim.clearLog();
    host->activity.clear();
    // The link stays open and the faults are gone, so the refusal comes from this status alone.
    Globals::m_FirmwareStatus = QStringLiteral("Unknown");
    const QString kept = Path(QStringLiteral("kept.VLA2200Config"));
    ASSERT_TRUE(WriteFile(kept, "kept"));
    prompts().QueueFile(kept);
    EXPECT_FALSE(SaveRestoreConfig::Save(&mainWindow));
    // Has to stop the test when there is no line, because last() needs a list that is not empty.
    ASSERT_EQ(StatusLines().size(), 1);
    EXPECT_TRUE(StatusLines().last().startsWith(QStringLiteral("Configuration was not saved - ")));
    EXPECT_FALSE(StatusLines().last().contains(QStringLiteral("Serial Number")));
    EXPECT_EQ(ReadFile(kept), "kept");
    platform::DoEvents(50);
    EXPECT_TRUE(sim.received().isEmpty());

    // A folder that cannot take the file.
    Globals::m_FirmwareStatus = QStringLiteral("Main");
    host->activity.clear();
    sim.clearLog();
    prompts().QueueFile(Path(QStringLiteral("missing/folder/b.VLA2200Config")));
    EXPECT_FALSE(SaveRestoreConfig::Save(&mainWindow));
    ASSERT_EQ(StatusLines().size(), 1);
    EXPECT_TRUE(StatusLines().last().startsWith(QStringLiteral("Configuration was not saved - ")));
    platform::DoEvents(50);
    EXPECT_TRUE(Commands(sim.received(), "^er").isEmpty());
    EXPECT_FALSE(sim.received().contains("^cf;"));

    // Dismissing the chooser: nothing at all, the folder unchanged.
    Globals::m_ConfigFolderPath = QStringLiteral("/unchanged");
    host->activity.clear();
    // No file is queued here, which the scripted chooser treats as dismissed.
    EXPECT_FALSE(SaveRestoreConfig::Save(&mainWindow));
    EXPECT_TRUE(host->activity.isEmpty());
    EXPECT_EQ(Globals::m_ConfigFolderPath, QStringLiteral("/unchanged"));
    // Neither a nor b was created by the failed saves above.
    EXPECT_EQ(FilesIn(dir.path()), (QStringList{QStringLiteral("kept.VLA2200Config")}));
}

TEST_F(ConfigSaveFailure, OneSaveOrRestoreAtATime)
{
    SimHarness sim;
    ASSERT_TRUE(Connect(sim, Channel::Tcp));
    // Held until the end of the test, as a save or restore under way would hold it. The save is
    // refused before the chooser opens, which is why no prompt is recorded.
    const SaveRestoreConfig::BusyScope busy;
    prompts().QueueFile(Path(QStringLiteral("a.VLA2200Config")));
    EXPECT_FALSE(SaveRestoreConfig::Save(&mainWindow));
    EXPECT_TRUE(prompts().Records().empty());
    // The refused save must not clear the mark that belongs to the scope above.
    EXPECT_TRUE(SaveRestoreConfig::IsBusy());
}
