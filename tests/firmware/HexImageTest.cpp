// The Intel HEX validation pass, the image pass and the image's checks,
// on files generated here.

#include "FirmwareFixture.h"
#include "support/Recorded.h"

#include <QByteArray>

namespace {

using testsupport::HexEndRecord;
using testsupport::HexLinearBase;
using testsupport::HexRecord;

// Ends the records in the files built here. The image-pass tests rely on it too, so it holds the
// CR LF pair and not just one of the two.
const QByteArray kNl = "\r\n";

// A minimal file that passes Verify: a base record, four data bytes at offset 0, two more at
// offset 4, and the end record. The base 0x1D000000 is the start of the image window.
QByteArray Good()
{
    return HexLinearBase(0x1D000000) + kNl + HexRecord(0, 0, QByteArray::fromHex("12345678")) + kNl +
           HexRecord(0, 4, QByteArray::fromHex("5A5A")) + kNl + HexEndRecord() + kNl;
}

// One file and the full outcome of a Verify pass over it. lines must match the activity log
// exactly and in order. boxes is only compared with zero: above zero, ReadProblem() must return
// box; at zero it must be empty, even where result is false.
struct VerifyCase {
    const char* name;
    QByteArray file;
    bool result;
    QStringList lines;
    int boxes;
    const char* box = "ERROR: Bad character in BIN file";
};

class HexReaderTest : public fwtest::FirmwareTest {};

TEST_F(HexReaderTest, VerifyTable)
{
    const QByteArray data = HexRecord(0, 0, QByteArray::fromHex("5A5A5A5A"));
    QByteArray withG = data;
    // Index 9 follows the colon, two count digits, four address digits and two type digits. The
    // checksum digits stay as they were, and the case expects both the checksum line in the log
    // and the bad character text.
    withG[9] = 'G'; // the first data digit, a 5
    QByteArray brokenUp = HexRecord(0, 0, QByteArray::fromHex("0102"));
    // Position 5 falls between the second and third address digits, so the line ends split a field
    // and not just two records. Verify has to skip CR and LF wherever they stand.
    brokenUp.insert(5, "\r\n\n\r");
    // 255 is the largest count two hex digits can hold, so this is the longest data record the
    // reader can meet.
    const QByteArray count255 = HexRecord(0, 0, QByteArray(255, '\x11'));
    const QString end = QStringLiteral("End File record was not found");
    const QString start = QStringLiteral("Expected start character \":\" not found");
    const QString sum = QStringLiteral("Intel Hex checksum verification failed");
    const QString type = QStringLiteral("Intel Hex file contains an unrecognized record type");

    // A file without its end record logs two lines, the missing end record first and then the
    // failed search for a colon. Text after the end record is ignored, because the pass stops
    // there. The right count is part of recognising a type: type 4 with four bytes and type 2 with
    // one byte are refused as unrecognized. In the first cut case the count promises four bytes
    // and 12 34 56 78 supplies them, so it is the checksum that is absent.
    const std::vector<VerifyCase> cases = {
        {"good", Good(), true, {}, 0},
        {"line ends everywhere", "\r\n\n" + data + "\n\r" + brokenUp + "\r\r" + HexEndRecord(), true, {}, 0},
        {"lower case", Good().toLower(), true, {}, 0},
        {"count 255", count255 + kNl + HexEndRecord(), true, {}, 0},
        {"types 3 and 5",
         HexRecord(3, 0, QByteArray::fromHex("00001000")) + kNl + HexRecord(5, 0, QByteArray::fromHex("1D000000")) +
             kNl + data + kNl + HexEndRecord(),
         true, {}, 0},
        {"type 6", HexRecord(6, 0, QByteArray::fromHex("01")) + kNl + HexEndRecord(), false, {type}, 0},
        {"wrong checksum", HexRecord(0, 0, QByteArray::fromHex("01"), 1) + kNl + HexEndRecord(), false, {sum}, 0},
        {"G digit", withG + kNl + HexEndRecord(), false, {sum}, 1},
        {"leading blank", " " + Good(), false, {start}, 0},
        {"no end record, line end", data + kNl, false, {end, start}, 0},
        {"no end record, cut after the record", data, false, {end, start}, 0},
        {"garbage after the end record", Good() + "garbage\x01\x02 :zz", true, {}, 0},
        {"type 4 of count 4", HexRecord(4, 0, QByteArray::fromHex("1D000000")) + kNl + data + kNl + HexEndRecord(),
         false, {type}, 0},
        {"type 2 of count 1", HexRecord(2, 0, QByteArray::fromHex("10")) + kNl + HexEndRecord(), false, {type}, 0},
        {"cut inside a record", ":0400000012345678", false, {end, sum}, 1, "ERROR: The BIN file ends inside a record"},
        {"cut inside a count", ":0", false, {end}, 1, "ERROR: The BIN file ends inside a record"},
    };
    // The cases share one fixture, so MCULoader is not reset between them. The log and the prompts
    // are cleared by hand, or lines from one case would count against the next.
    for (const VerifyCase& c : cases) {
        SCOPED_TRACE(c.name);
        host->activity.clear();
        testsupport::Prompts().Clear();
        const QString path = Put(QStringLiteral("case.hex"), c.file);
        EXPECT_EQ(MCULoader::Verify(path), c.result);
        EXPECT_EQ(host->Lines(), c.lines);
        // The reader tells nothing itself: the load or the download tells
        // the first problem of the pass in a box of its own.
        EXPECT_TRUE(testsupport::Prompts().Texts(QStringLiteral("message")).isEmpty());
        // The problem text belongs to one pass. "G digit" leaves a text behind, and "leading
        // blank" right after it expects an empty one although it fails as well.
        EXPECT_EQ(MCULoader::ReadProblem(), c.boxes > 0 ? QString::fromLatin1(c.box) : QString());
    }

    // The last case left a line in the log. A path that cannot be read as a file makes Verify
    // return false without logging a reason.
    host->activity.clear();
    EXPECT_FALSE(MCULoader::Verify(folder + QStringLiteral("absent.hex")));
    EXPECT_FALSE(MCULoader::Verify(folder)); // a folder is no firmware file
    EXPECT_TRUE(host->activity.isEmpty());
}

// With 255 data bytes at indices 0 to 254, the checksum lands at index 255, so m_abData needs 256
// entries. A buffer sized for the data alone would be overrun here.
TEST_F(HexReaderTest, Count255PutsTheChecksumAtTheLastIndex)
{
    const QByteArray record = HexRecord(0, 0, QByteArray(255, '\x11'));
    Put(QStringLiteral("c.hex"), record + kNl + HexEndRecord());
    ASSERT_TRUE(MCULoader::Verify(folder + QStringLiteral("c.hex")));
    // The end record was read last; read the data record alone again.
    Put(QStringLiteral("d.hex"), record + kNl);
    // The result is dropped on purpose: without an end record the pass returns false. What matters
    // is that m_bcb and m_abData still hold the last record read.
    MCULoader::Verify(folder + QStringLiteral("d.hex"));
    EXPECT_EQ(MCULoader::m_bcb, 255);
    // The last two characters of the record are its checksum digits. Here the bytes add up to 255
    // + 255 * 0x11 = 0x11EE, so the checksum is 0x12, which differs from the 0x11 data next to it.
    EXPECT_EQ(MCULoader::m_abData[255], uint8_t(QByteArray::fromHex(record.right(2))[0]));
}

TEST_F(HexReaderTest, ValidateIntelHexLogsItsVerdict)
{
    Put(QStringLiteral("vla2200fw0130.hex"), Good());
    Put(QStringLiteral("bad.hex"), " " + Good());
    EXPECT_TRUE(MCULoader::ValidateIntelHex(QStringLiteral("vla2200fw0130.hex")));
    EXPECT_FALSE(MCULoader::ValidateIntelHex(QStringLiteral("bad.hex")));
    EXPECT_FALSE(MCULoader::ValidateIntelHex(QStringLiteral("absent.hex")));
    // The reason comes before the verdict for bad.hex. The absent file gets a verdict only, in
    // keeping with Verify logging nothing for it.
    EXPECT_EQ(host->Lines(), (QStringList{
                                 QStringLiteral("VLA2200 firmware file \"vla2200fw0130.hex\" verified"),
                                 QStringLiteral("Expected start character \":\" not found"),
                                 QStringLiteral("Verification of VLA2200 firmware file \"bad.hex\" failed"),
                                 QStringLiteral("Verification of VLA2200 firmware file \"absent.hex\" failed"),
                             }));
}

// --- The image pass ---

class ImageTest : public fwtest::FirmwareTest {
protected:
    // Runs the image pass alone, without Verify first, so a test can feed it files that Verify
    // would refuse. Each call overwrites the same file.
    bool Build(const QByteArray& file)
    {
        return MCULoader::FillFirmwareBufferFrom(Put(QStringLiteral("image.hex"), file));
    }
    // The image bytes that are not 0xFF, as index -> value.
    std::map<uint32_t, uint8_t> Used() const
    {
        // A data byte of 0xFF looks the same as an untouched one here, so the placement cases use
        // other values.
        std::map<uint32_t, uint8_t> used;
        for (size_t i = 0; i < MCULoader::m_firmwareBuffer.size(); ++i)
            if (MCULoader::m_firmwareBuffer[i] != 0xFF)
                used[uint32_t(i)] = MCULoader::m_firmwareBuffer[i];
        return used;
    }
};

TEST_F(ImageTest, PlacementTable)
{
    QByteArray sixteen;
    for (int i = 0; i < 16; ++i)
        sixteen.append(char(i));
    std::map<uint32_t, uint8_t> top;
    for (uint32_t i = 0; i < 16; ++i)
        if (i >= 8)
            top[0x7FFF0 + i] = uint8_t(i - 8);
    // The last eight indices of the image. Offset 0xFFF8 on base 0x1D070000 is address 0x1D07FFF8,
    // and less the window start 0x1D000000 that gives index 0x7FFF8.
    std::map<uint32_t, uint8_t> topEight;
    for (uint32_t i = 0; i < 8; ++i)
        topEight[0x7FFF8 + i] = uint8_t(i);

    struct Case {
        const char* name;
        QByteArray file;
        std::map<uint32_t, uint8_t> used;
    };
    // The two ends of the window are treated differently. Sixteen bytes from 0x1D07FFF8 keep the
    // eight that fit. Sixteen bytes from 0x1CFFFFF8 are dropped whole, although the last eight
    // would fall at 0x1D000000 and up. A segment record replaces the linear base: 0x1000 * 16 =
    // 0x10000, far below the window.
    const std::vector<Case> cases = {
        {"base 1D00, data at 0", HexLinearBase(0x1D000000) + kNl + HexRecord(0, 0, "\x12\x34") + kNl + HexEndRecord(),
         {{0, 0x12}, {1, 0x34}}},
        {"16 bytes at the top", HexLinearBase(0x1D070000) + kNl + HexRecord(0, 0xFFF8, sixteen.left(8)) + kNl +
                                    HexEndRecord(),
         topEight},
        {"one byte at the last address", HexLinearBase(0x1D070000) + kNl + HexRecord(0, 0xFFFF, "\x42") + kNl +
                                             HexEndRecord(),
         {{0x7FFFF, 0x42}}},
        {"record past the top is clipped", HexLinearBase(0x1D070000) + kNl + HexRecord(0, 0xFFF8, sixteen) + kNl +
                                               HexEndRecord(),
         topEight},
        {"starting below the window", HexLinearBase(0x1CFF0000) + kNl + HexRecord(0, 0xFFF8, sixteen) + kNl +
                                          HexEndRecord(),
         {}},
        {"segment record moves data below", HexLinearBase(0x1D000000) + kNl + HexRecord(2, 0, QByteArray::fromHex("1000")) + kNl +
                                                HexRecord(0, 0, "\x12\x34") + kNl + HexEndRecord(),
         {}},
        {"comment line between records", HexLinearBase(0x1D000000) + kNl + "; a comment\r\n" +
                                             HexRecord(0, 0, "\x12\x34") + kNl + HexEndRecord(),
         {{0, 0x12}, {1, 0x34}}},
        {"count 0", HexLinearBase(0x1D000000) + kNl + HexRecord(0, 0, {}) + kNl + HexEndRecord(), {}},
        {"no base: below the window", HexRecord(0, 0, "\x12\x34") + kNl + HexEndRecord(), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Data outside the window is no error: the pass succeeds, and the image keeps its full
        // 0x80000 bytes whatever the file holds.
        ASSERT_TRUE(Build(c.file));
        EXPECT_EQ(MCULoader::m_firmwareBuffer.size(), 0x80000u);
        EXPECT_EQ(Used(), c.used);
    }
}

TEST_F(ImageTest, FailuresOfTheImagePass)
{
    const QByteArray data = HexLinearBase(0x1D000000) + kNl + HexRecord(0, 0, "\x12\x34");
    struct Case {
        const char* name;
        QByteArray file;
        QStringList lines;
    };
    // The image pass has its own wording for these failures, apart from the first line of "no end
    // record", which Verify logs too.
    const std::vector<Case> cases = {
        {"no end record", data + kNl,
         {QStringLiteral("End File record was not found"), QStringLiteral("Missing intel hex end-of-file record")}},
        {"line checksum", data + kNl + HexRecord(0, 2, "\x01", 3) + kNl + HexEndRecord(),
         {QStringLiteral("intel hex line checksum error")}},
        {"type 6", data + kNl + HexRecord(6, 0, "\x01") + kNl + HexEndRecord(),
         {QStringLiteral("Unrecognized intel hex record type")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host->activity.clear();
        EXPECT_FALSE(Build(c.file));
        EXPECT_EQ(host->Lines(), c.lines);
    }
    EXPECT_FALSE(MCULoader::FillFirmwareBufferFrom(folder + QStringLiteral("absent.hex")));
}

TEST_F(ImageTest, TheNewestLocalFileIsReadFromTheFirmwareFolder)
{
    Put(QStringLiteral("vla2200fw0130.hex"),
        HexLinearBase(0x1D000000) + kNl + HexRecord(0, 0, "\x12\x34") + kNl + HexEndRecord());
    // A bare name, so the loader has to put the firmware folder in front of it to find the file.
    VersionedFilename::m_mstrPath = QStringLiteral("vla2200fw0130.hex");
    ASSERT_TRUE(MCULoader::FillFirmwareBuffer());
    EXPECT_EQ(MCULoader::m_firmwareBuffer[0], 0x12);
}

TEST_F(ImageTest, ABaseDoesNotCarryIntoTheNextPass)
{
    // Leaves 0x1D000000 as the last base seen. The second file has no base record, so if that base
    // survived, 0x12 and 0x34 would appear at indices 0 and 1 instead of falling below the window.
    ASSERT_TRUE(Build(HexLinearBase(0x1D000000) + kNl + HexEndRecord()));
    ASSERT_TRUE(Build(HexRecord(0, 0, "\x12\x34") + kNl + HexEndRecord()));
    EXPECT_TRUE(Used().empty());
    // Used() would also be empty for a buffer that was not filled, so the last byte is checked by
    // itself.
    EXPECT_EQ(MCULoader::m_firmwareBuffer[0x7FFFF], 0xFF);
}

TEST_F(ImageTest, ReconciliationWordAndHighestUsedAddress)
{
    // The zero bytes are built by count because a string literal would end at its first zero and
    // give an empty record. An image starting with two zero bytes returns 1; one starting with
    // 0x12 0x34 returns 0 and must stay unchanged.
    ASSERT_TRUE(Build(HexLinearBase(0x1D000000) + kNl + HexRecord(0, 0, QByteArray(2, '\0')) + kNl + HexEndRecord()));
    EXPECT_EQ(MCULoader::FixupChecksum(), 1);
    ASSERT_TRUE(Build(HexLinearBase(0x1D000000) + kNl + HexRecord(0, 0, "\x12\x34") + kNl + HexEndRecord()));
    const std::vector<uint8_t> before = MCULoader::m_firmwareBuffer;
    EXPECT_EQ(MCULoader::FixupChecksum(), 0);
    EXPECT_EQ(MCULoader::m_firmwareBuffer, before);

    struct Case {
        const char* name;
        QByteArray file;
        uint32_t highest;
    };
    const QByteArray top = HexLinearBase(0x1D070000) + kNl;
    // The result is the address one past the last byte that is not 0xFF. Index 0x7FFFF gives
    // 0x1D080000, just beyond the window, and a zero byte counts as used. With nothing used, the
    // result is the window start.
    const std::vector<Case> cases = {
        {"last byte used", top + HexRecord(0, 0xFFFF, QByteArray(1, '\0')) + kNl + HexEndRecord(), 0x1D080000},
        {"only 0x7FFFE used", top + HexRecord(0, 0xFFFE, "\x55") + kNl + HexEndRecord(), 0x1D07FFFF},
        {"nothing used", HexEndRecord() + kNl, 0x1D000000},
        {"first byte used", HexLinearBase(0x1D000000) + kNl + HexRecord(0, 0, "\x01") + kNl + HexEndRecord(),
         0x1D000001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Build(c.file));
        EXPECT_EQ(MCULoader::GetHighestUsedAddress(), c.highest);
    }
}

TEST_F(ImageTest, FullSizeFileValidatesAndBuildsItsImage)
{
    const QByteArray image = testsupport::PatternImage(0x80000);
    const QString path = Put(QStringLiteral("full.hex"), testsupport::HexFile(image));
    ASSERT_TRUE(MCULoader::Verify(path));
    ASSERT_TRUE(MCULoader::FillFirmwareBufferFrom(path));
    ASSERT_EQ(MCULoader::m_firmwareBuffer.size(), size_t(image.size()));
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(MCULoader::m_firmwareBuffer.data()), image.size()), image);
    // The pattern may end in 0xFF bytes, which count as unused, so the expected end is searched
    // for from the back. If there were no other value, last would stop at -1 and the sum below
    // would be the window start.
    qsizetype last = image.size() - 1;
    while (last >= 0 && image[last] == '\xFF')
        --last;
    EXPECT_EQ(MCULoader::GetHighestUsedAddress(), 0x1D000000u + uint32_t(last + 1));
    // Neither pass logs anything on success; the "verified" line comes from ValidateIntelHex.
    EXPECT_TRUE(host->activity.isEmpty());
}

} // namespace
