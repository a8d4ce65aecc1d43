// The configuration file's codec on byte buffers: the CRC rule, the line
// reader, the recognisers and the memory-line parser.

#include "config/ConfigFile.h"
#include "link/Globals.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <zlib.h>

using namespace SaveRestoreConfig;

namespace {

// The CRC line a writer puts after `lines`.
QString CrcLineAfter(const QStringList& lines)
{
    // The running value starts at 0 and is carried from line to line uncomplemented; CrcLine does
    // the complementing when it writes the text.
    quint32 crc = 0;
    for (const QString& line : lines)
        crc = CalcCrc32(crc, line.toLatin1());
    return CrcLine(crc);
}

// 64 bytes counting up from `first`, as 128 upper-case hex digits: Data(0x40) runs from 40 to 7F.
// The mask wraps values above FF back to 00.
QString Data(int first)
{
    QString hex;
    for (int i = 0; i < 64; ++i)
        hex += QStringLiteral("%1").arg((first + i) & 0xFF, 2, 16, QLatin1Char('0')).toUpper();
    return hex;
}

// `end` follows every line, the last one included, because a line without its CR counts as
// unfinished. An empty `end` simply joins the texts.
QByteArray FileOf(const QStringList& lines, const char* end = "\r\n")
{
    QByteArray file;
    for (const QString& line : lines)
        file += line.toLatin1() + end;
    return file;
}

struct Verdict {
    bool crcLineFound = false;
    bool crcMatches = false;
    QString message;
};

// The verify pass's CRC part: read every line, parse the CRC line.
Verdict Check(const QByteArray& file)
{
    // GetLine adds the lines it reads to this global, so it has to start from 0 for each file. The
    // CRC line itself is not added, or the comparison below could never match.
    Globals::m_dwCrc32 = 0;
    LineReader reader(file);
    QString line;
    Verdict v;
    // Ends when GetLine returns false, which it also does for a last line without CR; such a line
    // is not examined here.
    while (reader.GetLine(line)) {
        if (!IsCrc32(line))
            continue;
        quint32 value = 0;
        v.crcLineFound = ParseCrcLine(line, value);
        // The file holds the complement of the running value, so that has to be complemented
        // before comparing.
        v.crcMatches = v.crcLineFound && value == ~Globals::m_dwCrc32;
        if (v.crcLineFound && !v.crcMatches)
            v.message = CrcCompareMessage(value, Globals::m_dwCrc32);
    }
    return v;
}

// A small but complete body: two comment lines, the serial number and two adjoining 64-byte
// blocks, at 0 and 0x40. The tests append the CRC line themselves.
const QStringList kSmallFile = {
    QStringLiteral("*VLA2200 Configuration saved on 2024-03-02 at 14:05:09"),
    QLatin1String(kDoNotEditLine),
    QStringLiteral("VLA2200 Serial Number = 01234"),
    MemLine(0, Data(0)),
    MemLine(0x40, Data(0x40)),
};

} // namespace

TEST(ConfigFileCodec, CrcLineHoldsTheComplementOfTheChainedCrc32)
{
    // The standard CRC-32 of "123456789" is CBF43926, and its complement is 340BC6D9.
    EXPECT_EQ(CrcLineAfter({QStringLiteral("123456789")}), QStringLiteral("CRC32 = 0x340BC6D9"));
    // With no lines the running value is still 0, whose complement is all ones.
    EXPECT_EQ(CrcLineAfter({}), QStringLiteral("CRC32 = 0xFFFFFFFF"));
    // Chained line by line, it is the CRC of the texts joined.
    EXPECT_EQ(CrcLineAfter({QStringLiteral("1234"), QString(), QStringLiteral("56789")}),
              QStringLiteral("CRC32 = 0x340BC6D9"));
    // Joined without line ends, since CR and LF do not enter the CRC. zlib's crc32 over these
    // bytes in one call checks the chained result independently.
    const QByteArray joined = FileOf(kSmallFile, "");
    const uLong direct = crc32(0, reinterpret_cast<const Bytef*>(joined.constData()), uInt(joined.size()));
    EXPECT_EQ(CrcLineAfter(kSmallFile),
              QStringLiteral("CRC32 = 0x") + QStringLiteral("%1").arg(quint32(~direct), 8, 16, QLatin1Char('0')).toUpper());
}

TEST(ConfigFileCodec, CrLfAndLoneCrReadAlikeAndLineFeedsAloneMakeOneUnfinishedLine)
{
    const QStringList lines = kSmallFile + QStringList{CrcLineAfter(kSmallFile)};
    for (const char* end : {"\r\n", "\r"}) {
        const Verdict v = Check(FileOf(lines, end));
        EXPECT_TRUE(v.crcLineFound && v.crcMatches) << end;
    }
    LineReader lf(FileOf(lines, "\n"));
    QString line;
    EXPECT_FALSE(lf.GetLine(line));
    // Without a CR nothing ends a line, and the line feeds are dropped, so the whole file comes
    // back as one text.
    EXPECT_EQ(line, lines.join(QString()));

    // An empty line is a line; the last one without CR comes back unfinished.
    LineReader mixed(QByteArray("A\r\n\r\nB"));
    EXPECT_TRUE(mixed.GetLine(line));
    EXPECT_EQ(line, QStringLiteral("A"));
    EXPECT_TRUE(mixed.GetLine(line));
    EXPECT_TRUE(line.isEmpty());
    EXPECT_FALSE(mixed.GetLine(line));
    EXPECT_EQ(line, QStringLiteral("B"));
}

TEST(ConfigFileCodec, PrefixesAndTheCrcFormMatchInAnyCase)
{
    EXPECT_TRUE(IsMem(QStringLiteral("mem4 0")));
    EXPECT_TRUE(IsMem(QStringLiteral("MeM4 ")));
    // The prefix includes the space after MEM4, so the bare word is refused. "CRC32=" below fails
    // for the same reason.
    EXPECT_FALSE(IsMem(QStringLiteral("MEM4")));
    EXPECT_TRUE(IsCrc32(QStringLiteral("crc32 = 0x1")));
    EXPECT_FALSE(IsCrc32(QStringLiteral("CRC32=")));
    EXPECT_TRUE(IsSerialNumber(QStringLiteral("vla2200 serial number")));
    EXPECT_TRUE(IsSerialNumber(QStringLiteral("VLA2200 SERIAL NUMBERxyz")));
    EXPECT_FALSE(IsSerialNumber(QStringLiteral("VLA2200 Serial Numbe")));
    // Read as decimal despite the leading zero; as octal, 01234 would be 668.
    EXPECT_EQ(SerialNumberOf(QStringLiteral("VLA2200 Serial Number = 01234")), 1234);
    EXPECT_EQ(SerialNumberOf(QStringLiteral("VLA2200 Serial Number = ")), 0);

    // The form needs exactly this spacing and eight hex digits after 0x; text after the eighth
    // digit is ignored.
    const struct {
        const char* line;
        bool form;
        quint32 value;
    } crcLines[] = {
        {"CRC32 = 0x340BC6D9", true, 0x340BC6D9},
        {"crc32 = 0X340bc6d9", true, 0x340BC6D9},
        {"CRC32 = 0x340BC6D9 trailing", true, 0x340BC6D9},
        {"CRC32 = 0x340BC6D", false, 0},   // seven digits
        {"CRC32 = 0x340BC6DG", false, 0},
        {"CRC32 : 0x340BC6D9", false, 0},
    };
    for (const auto& c : crcLines) {
        quint32 value = 0;
        EXPECT_EQ(ParseCrcLine(QLatin1String(c.line), value), c.form) << c.line;
        // The value is checked only for a line that parses; what a refused line leaves in it is
        // not part of the rule.
        if (c.form) {
            EXPECT_EQ(value, c.value) << c.line;
        }
    }
}

TEST(ConfigFileCodec, OneChangedCharacterInAnyLineIsAMismatchNamingTheComparedValue)
{
    const QStringList lines = kSmallFile + QStringList{CrcLineAfter(kSmallFile)};
    for (int i = 0; i < kSmallFile.size(); ++i) {
        QStringList changed = lines;
        QString& line = changed[i];
        const qsizetype at = line.size() - 1;
        // Always a different character and the same length: a 7 becomes 8 and anything else
        // becomes 7, so 01234 turns into 01237. CRC-32 is certain to notice a change confined to
        // one byte.
        line[at] = line[at] == QLatin1Char('7') ? QLatin1Char('8') : QLatin1Char('7');
        const Verdict v = Check(FileOf(changed));
        EXPECT_TRUE(v.crcLineFound) << i;
        EXPECT_FALSE(v.crcMatches) << i;
        // "computed" is the complement of the running CRC: the number the
        // line's value was compared with.
        quint32 running = 0;
        // Recomputed over the changed lines without the CRC line, which gives the value the reader
        // should have reached.
        for (int j = 0; j < kSmallFile.size(); ++j)
            running = CalcCrc32(running, changed[j].toLatin1());
        quint32 value = 0;
        ParseCrcLine(lines.last(), value);
        // The message prints both numbers without leading zeros, unlike the CRC line, which pads
        // to eight digits.
        EXPECT_EQ(v.message, QStringLiteral("CRC compare failure, expected 0x%1, computed 0x%2")
                                 .arg(QString::number(value, 16).toUpper(), QString::number(~running, 16).toUpper()))
            << i;
    }
    // The plain CRC in place of its complement fails too.
    quint32 running = 0;
    for (const QString& line : kSmallFile)
        running = CalcCrc32(running, line.toLatin1());
    // Well formed, so it parses, but it holds the running value itself where the complement is
    // expected.
    const QString plain = QStringLiteral("CRC32 = 0x%1").arg(running, 8, 16, QLatin1Char('0'));
    EXPECT_FALSE(Check(FileOf(kSmallFile + QStringList{plain})).crcMatches);
}

TEST(ConfigFileCodec, MemLinesParseOnlyWithinTheirOwnBlock)
{
    quint32 address = 0;
    QByteArray data;
    ASSERT_TRUE(ParseMemLine(MemLine(0, Data(0)), address, data));
    EXPECT_EQ(address, 0u);
    ASSERT_EQ(data.size(), 64);
    for (int i = 0; i < 48; ++i)
        EXPECT_EQ(quint8(data[i]), 16 + i) << i; // bytes 16 to 63
    // Five characters of "MEM4 ", eight of address, a space, two of count and a space make 17; the
    // 128 data digits bring it to 145.
    EXPECT_EQ(MemLine(0x3FFC0, Data(0)).size(), 145);

    // Builds a line by hand so that address and count can be wrong, which MemLine would not write.
    // The count is hexadecimal: 40 means 64 bytes.
    const auto line = [](const char* address, const char* count) {
        return QStringLiteral("MEM4 %1 %2 ").arg(QLatin1String(address), QLatin1String(count)) + Data(1);
    };
    const struct {
        QString text;
        bool parses;
        quint32 address;
    } cases[] = {
        {line("00000040", "40"), true, 0x40},
        {line("0003FFC0", "40"), true, 0x3FFC0},
        {line("0003ffc0", "40"), true, 0x3FFC0},
        {line("00000040", "3F"), false, 0},
        {line("00000040", "41"), false, 0},
        {line("00040000", "40"), false, 0},
        {line("00037FF0", "40"), false, 0},
        {line("0000004G", "40"), false, 0},
        {line("00000040", "40").left(144), false, 0},   // one digit short
        {line("00000040", "40").replace(QLatin1Char(' '), QLatin1Char('_')), false, 0},
    };
    for (const auto& c : cases) {
        // Reset so that an address left by the previous case cannot pass for this one; two
        // neighbouring rows expect the same 0x3FFC0.
        address = 0;
        EXPECT_EQ(ParseMemLine(c.text, address, data), c.parses) << c.text.left(20).toStdString();
        if (c.parses) {
            EXPECT_EQ(address, c.address);
        }
    }
    // The last block starts at 0x3FFC0, since 0x3FFC0 + 0x40 = 0x40000 is the first address
    // refused. 0x37FF0 lies below that limit but is not a multiple of 0x40.
    EXPECT_TRUE(IsValidAddress(0x3FFC0));
    EXPECT_FALSE(IsValidAddress(0x40000));
    EXPECT_FALSE(IsValidAddress(0x37FF0));
}

TEST(ConfigFileCodec, WriterLines)
{
    // Single-digit month, day and hour show that every field is padded to two digits.
    EXPECT_EQ(CreationLine(QDateTime(QDate(2024, 3, 2), QTime(4, 5, 9))),
              QStringLiteral("*VLA2200 Configuration saved on 2024-03-02 at 04:05:09"));
    EXPECT_EQ(SerialNumberLine(1234), QStringLiteral("VLA2200 Serial Number = 01234"));
    EXPECT_EQ(UtilityRevisionLine(QStringLiteral("1.2")),
              QStringLiteral("VLA2200 Utility Revision = Vantorel VLA2200 Utility Revision 1.2"));
    EXPECT_EQ(FirmwareRevisionLine(QStringLiteral("01.60")), QStringLiteral("VLA2200 Firmware Revision = 01.60"));
    // CrcLine complements its argument, so passing ~0x00ABCDEF prints 00ABCDEF, leading zeros
    // included.
    EXPECT_EQ(CrcLine(~0x00ABCDEFu), QStringLiteral("CRC32 = 0x00ABCDEF"));
}
