/*
 * Checks the text frames that read and write the device's memory, and the hex conversions they are
 * built from. Literal frames fix the exact layout and checksum, and a loop then decodes generated
 * write frames with HexPairToBin and adds up their bytes. The replies are judged against a request
 * built by FormatERCommand, so a change to the frame layout shows up in more than one test.
 */
#include "link/SaveRestoreConfig.h"

#include <gtest/gtest.h>

using namespace SaveRestoreConfig;

namespace {

// Takes ints so that values above 127, such as 0xEF, can be listed without a narrowing error; the
// cast keeps the low eight bits.
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(static_cast<char>(v));
    return out;
}

} // namespace

TEST(MemoryCommands, FramesMatchKnownGoodOnes)
{
    // The checksum is the two's complement of the byte sum: 0x0A + 0x02 = 0x0C, and 0x100 - 0x0C =
    // 0xF4.
    EXPECT_EQ(FormatERCommand(0x0A, 2), QStringLiteral("^er0000000A02F4;"));
    EXPECT_EQ(FormatERCommand(0, 64), QStringLiteral("^er0000000040C0;"));
    EXPECT_EQ(FormatERCommand(0x3FFC0, 64), QStringLiteral("^er0003FFC040FE;"));
    // The covered bytes already add up to 0 mod 256: "00", never "100".
    EXPECT_EQ(FormatERCommand(0x000000FF, 1), QStringLiteral("^er000000FF0100;"));
    EXPECT_EQ(FormatEWCommand(0x0A, 2, bytes({0x34, 0x12})), QStringLiteral("^EW0000000A023412AE;"));
    EXPECT_EQ(FormatEWCommand(0x10, 1, bytes({0xEF})), QStringLiteral("^EW0000001001EF00;"));

    // Every frame's covered bytes plus its checksum add up to 0 mod 256.
    const QByteArray data = bytes({1, 2, 3, 250, 251, 252});
    for (quint32 address : {0u, 0x10u, 0x1234u, 0x37FC0u, 0x3FFC0u}) {
        const QString ew = FormatEWCommand(address, static_cast<quint8>(data.size()), data);
        // Sixteen fixed characters: three of prefix, eight of address, two of count, two of
        // checksum and the semicolon. Six data bytes make 28.
        EXPECT_EQ(ew.size(), 16 + 2 * data.size());
        unsigned sum = 0;
        // Starts past the prefix and stops before the semicolon, so the checksum pair is summed
        // too.
        for (int i = 3; i < ew.size() - 1; i += 2) {
            quint8 b = 0;
            ASSERT_TRUE(HexPairToBin(ew.mid(i, 2), b));
            sum += b;
        }
        EXPECT_EQ(sum % 256, 0u) << ew.toStdString();
    }
}

TEST(MemoryCommands, HexHelpers)
{
    EXPECT_EQ(Hex32(0x40000 - 64), QStringLiteral("0003FFC0"));
    EXPECT_EQ(Hex32(-1), QStringLiteral("FFFFFFFF"));
    EXPECT_EQ(Hex32(0), QStringLiteral("00000000"));
    EXPECT_EQ(ByteArrayToHex(bytes({0x00, 0xAB, 0x05}), 3), QStringLiteral("00AB05"));
    EXPECT_EQ(ByteArrayToHex(bytes({0x12}), 0), QString());

    const struct {
        const char* pair;
        bool ok;
        int value;
    } cases[] = {{"Ab", true, 0xAB}, {"00", true, 0}, {"fF", true, 0xFF}, {"3g", false, 0}, {"g3", false, 0},
                 {"", false, 0}};
    for (const auto& c : cases) {
        // Preset to a value no row expects, so a success that writes nothing is caught, even for
        // "00".
        quint8 value = 0x5A;
        EXPECT_EQ(HexPairToBin(QString::fromLatin1(c.pair), value), c.ok) << c.pair;
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.pair;
        }
    }
    // A refused digit must leave the caller's value alone.
    quint8 untouched = 7;
    EXPECT_FALSE(NibbleToBin(QStringLiteral("x"), untouched));
    EXPECT_FALSE(NibbleToBin(QString(), untouched));
    EXPECT_EQ(untouched, 7);
}

TEST(MemoryCommands, ERReplyTest)
{
    const QString request = FormatERCommand(0x0A, 2);
    const struct {
        const char* reply;
        bool good;
        const char* why;
    } cases[] = {
        {"^ER0000000A023412AE;", true, "good reply"},
        {"^er0000000a023412AE;", true, "lower-case echo"},
        {"^ER0000000B023412AD;", false, "address differs, checksum right"},
        {"^ER0000000A023412AF;", false, "checksum wrong"},
        {"^ER0000000A0234AE;", false, "one data byte short"},
        {"^ER0000000A023412AE00;", false, "too long"},
        {"^ER0000000A02ZZ12AE;", false, "not hex"},
        // The sum takes the count asked for, not the echoed one.
        {"^ER0000000A033412AE;", true, "echoed count differs, sum over the count asked for"},
        {"^ER0000000A033412AD;", false, "checksum made with the echoed count"},
        {"", false, "time-out"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsGoodERReply(request, QString::fromLatin1(c.reply), 2), c.good) << c.why;
    // A malformed request fails even with a well-formed reply.
    EXPECT_FALSE(IsGoodERReply(QStringLiteral("^er0A;"), QStringLiteral("^ER0000000A023412AE;"), 2));
}
