// Fault entries: decoding 32 bytes and the exact listing line, and the
// reply check of the reader.

#include "faultlog/FaultEntry.h"
#include "faultlog/FaultLogReader.h"

#include "FaultLogFixture.h"

#include <gtest/gtest.h>

using namespace faultlog;
using faulttest::Entry;

namespace {

// Entries are built as raw bytes, but ParseFaultEntry takes hex text, so this stands between the
// two. toHex writes two lower-case digits a byte: a 32-byte entry becomes 64 characters.
QString Hex(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toHex());
}

} // namespace

// Each row goes the whole way from bytes through hex text and ParseFaultEntry to FaultLine and is
// compared as one string, spaces included. Which zero fields are left out depends on the code: a
// watchdog entry of zeros stops after its two spaces, while HIGH GAIN still prints "power ratio 0"
// and PWR DISS "0W".
TEST(FaultEntry, EachKindGivesItsExactLine)
{
    // Numbers are cut, not rounded: swr 253 prints 2.5, 99 prints 0.9 and 1999 prints 19.9, where
    // rounding would give 1.0 and 20.0. Firmware versions keep two digits on both sides, so 1005
    // is 10.05 and 123 is 01.23. The slot is padded on the left to three places, and 1023 simply
    // takes four.
    const struct {
        const char* name;
        quint16 slot;
        QByteArray entry;
        QString line;
    } cases[] = {
        {"worked example", 5,
         Entry(0x91).Time(0x17, 0x05, 0x23, 0x14, 0x03, 0x59).Measure(1800, 45, 1200, 180, 253, 35, 52, 512, 300),
         "  5 17-05-23T14:03:59 91 - HIGH SWR  freq 1800 inp 45W fwd 1200W refl 180W swr 2.5 PA 35A 52C adc 512 "
         "var 300"},
        {"watchdog of zeros", 0, Entry(0x10).Time(0x24, 0x01, 0x02, 0x00, 0x00, 0x00),
         "  0 24-01-02T00:00:00 10 - WDT  "},
        {"watchdog, one value", 12, Entry(0x10).Time(0x24, 0x01, 0x02, 0x03, 0x04, 0x05).Word32(12, 0x24),
         " 12 24-01-02T03:04:05 10 - WDT  exception cause 24"},
        {"watchdog, all values", 13,
         Entry(0x10).Word32(8, 0x9D001234).Word32(12, 0x1F).Word32(16, 0xBFC00ABC).Word32(20, 0x9D000000),
         " 13 00-00-00T00:00:00 10 - WDT  reset addr 9D000000 exception cause 1F BadVAddr 9D001234 exception addr "
         "BFC00ABC"},
        {"power-on", 999, Entry(0x00).Time(0x18, 0x12, 0x31, 0x23, 0x59, 0x00).Word16(20, 1005),
         "999 18-12-31T23:59:00 00 - ON  0 times firmware version 10.05"},
        {"power-on counted", 1023, Entry(0x00).Word16(20, 123).Word16(22, 12),
         "1023 00-00-00T00:00:00 00 - ON  12 times firmware version 01.23"},
        {"high gain of 0", 7, Entry(0xF0).Measure(7100, 0, 0, 0, 0, 0, 0, 0, 0),
         "  7 00-00-00T00:00:00 F0 - HIGH GAIN  freq 7100 power ratio 0"},
        {"low gain", 8, Entry(0x61).Measure(0, 20, 0, 0, 0, 0, 0, 0, 15),
         "  8 00-00-00T00:00:00 61 - LOW GAIN  inp 20W power ratio 15"},
        {"dissipation of 0", 9, Entry(0xB0).Measure(0, 0, 0, 0, 0, 0, 61, 0, 0),
         "  9 00-00-00T00:00:00 B0 - PWR DISS  61C pwr dissipated 0W"},
        {"supply in millivolts", 10, Entry(0x84).Measure(0, 0, 0, 0, 0, 0, 0, 0, 11875),
         " 10 00-00-00T00:00:00 84 - -12V  millivolts 11875"},
        {"supply of 0", 11, Entry(0x80).Measure(0, 0, 0, 0, 0, 0, 0, 0, 0), " 11 00-00-00T00:00:00 80 - 50V  "},
        {"LPF as var", 14, Entry(0x85).Measure(0, 0, 0, 0, 0, 0, 0, 0, 4200),
         " 14 00-00-00T00:00:00 85 - LPF VMON  var 4200"},
        {"unnamed code as var", 15, Entry(0x55).Measure(0, 0, 0, 0, 0, 0, 0, 7, 9),
         " 15 00-00-00T00:00:00 55 - ?  adc 7 var 9"},
        {"swr 99", 16, Entry(0x90).Measure(0, 0, 0, 0, 99, 0, 0, 0, 0), " 16 00-00-00T00:00:00 90 - PWR REFL  swr 0.9"},
        {"swr 1999, bypass", 17, Entry(0xC1).Measure(0, 0, 0, 0, 1999, 0, 0, 0, 253),
         " 17 00-00-00T00:00:00 C1 - PWR SWRB  swr 19.9 swr 2.5"},
        {"pa current, all zero", 18, Entry(0x20), " 18 00-00-00T00:00:00 20 - PA CURRENT  "},
        {"bytes 24 to 31 ignored", 19, Entry(0x40).Measure(0, 0, 0, 0, 0, 0, 70, 0, 0).Word32(24, 0xFFFFFFFF),
         " 19 00-00-00T00:00:00 40 - HIGH TEMP  70C"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FaultLine(c.slot, ParseFaultEntry(Hex(c.entry))), c.line) << c.name;
}

TEST(FaultEntry, DecodesBcdTimesAndLittleEndianFieldsInEitherCase)
{
    // The time bytes hold decimal digits as hex digits: 0x17 has to come out as 17, not as 23.
    // Word32 puts the low byte first, so the address lies in the entry as 34 12 00 9D.
    const QByteArray bytes = Entry(0x10).Time(0x17, 0x05, 0x23, 0x14, 0x03, 0x59).Word32(8, 0x9D001234);
    for (const QString& hex : {Hex(bytes), Hex(bytes).toUpper()}) {
        const aFaultEntry e = ParseFaultEntry(hex);
        EXPECT_EQ(e.faultCode, 0x10);
        EXPECT_EQ(e.year, 17);
        EXPECT_EQ(e.month, 5);
        EXPECT_EQ(e.day, 23);
        EXPECT_EQ(e.hour, 14);
        EXPECT_EQ(e.minute, 3);
        EXPECT_EQ(e.second, 59);
        EXPECT_EQ(e.exceptionBadVAddr, 0x9D001234u); // top bit kept
    }
    // The word at bytes 22-23 goes to one field by code.
    const struct {
        quint8 code;
        quint16 aFaultEntry::*field;
    } targets[] = {{0x61, &aFaultEntry::gain},      {0xF0, &aFaultEntry::gain},    {0xC1, &aFaultEntry::swrBypass},
                   {0x80, &aFaultEntry::voltage},   {0x84, &aFaultEntry::voltage}, {0xB0, &aFaultEntry::watts},
                   {0x85, &aFaultEntry::variable},  {0x55, &aFaultEntry::variable}};
    for (const auto& t : targets) {
        // The expected entry is the parse of the code alone with one field set. Comparing whole
        // entries therefore also fails when the word lands in a second field as well. 321 is
        // 0x0141, so swapped bytes would show as 16641.
        aFaultEntry expected = ParseFaultEntry(Hex(Entry(t.code)));
        expected.*t.field = 321;
        EXPECT_EQ(ParseFaultEntry(Hex(Entry(t.code).Word16(22, 321))), expected) << int(t.code);
    }
}

TEST(FaultEntry, APowerOnEntryAfterAMeasurementKeepsNoneOfItsFields)
{
    const QByteArray measurement = Entry(0x91).Measure(1800, 45, 1200, 180, 253, 35, 52, 512, 300);
    // Bytes 8 to 19 of a power-on entry are reserved words, not readings.
    QByteArray powerOn = measurement;
    // Only the code changes, so the words at bytes 20 and 22 are read under new names: adc 512
    // becomes the firmware version and the value 300 the count of occurrences.
    powerOn[0] = 0x00;
    aFaultEntry e = ParseFaultEntry(Hex(measurement));
    ASSERT_EQ(e.frequency, 1800);
    e = ParseFaultEntry(Hex(powerOn));
    EXPECT_EQ(e.frequency, 0);
    EXPECT_EQ(e.swr, 0);
    EXPECT_EQ(e.paCurrent, 0);
    EXPECT_EQ(e.adc, 0);
    EXPECT_EQ(e.variable, 0);
    EXPECT_EQ(e.firmwareVersion, 512);
    EXPECT_EQ(e.occurrences, 300);
}

TEST(FaultReply, TheCheckAcceptsOnlyAnExactAnswerToItsRequest)
{
    // A request is 16 characters: ^er, eight digits of address, two of count, two of checksum and
    // a semicolon. The checksum brings the byte sum to 0 modulo 256: 0A + 02 = 0C, which leaves
    // F4. For the good reply 0A + 02 + 34 + 12 = 52 gives AE.
    const QString request = QStringLiteral("^er0000000A02F4;");
    // The rows with another address or count carry AD, the checksum that fits their changed bytes,
    // so the checksum alone would not refuse them.
    const struct {
        const char* name;
        QString reply;
        bool good;
    } cases[] = {
        {"upper case", "^ER0000000A023412AE;", true},
        {"lower-case digits", "^er0000000a023412ae;", true},
        {"checksum one off", "^ER0000000A023412AF;", false},
        {"other address", "^ER0000000B023412AD;", false},
        {"other count", "^ER0000000A033412AD;", false},
        {"one character short", "^ER0000000A023412A;", false},
        {"one character long", "^ER0000000A023412AE0;", false},
        {"not hex", "^ER0000000A0234G2AE;", false},
        {"nothing", "", false},
    };
    for (const auto& c : cases) {
        // Starts with text in it, so a reply that is accepted has to replace the content and not
        // add to it.
        QString data = QStringLiteral("old");
        EXPECT_EQ(ParseResponse(request, c.reply, data), c.good) << c.name;
        if (c.good) {
            EXPECT_EQ(data.toUpper(), QStringLiteral("3412")) << c.name;
        }
    }
    QString data;
    EXPECT_FALSE(ParseResponse(request.left(15), QStringLiteral("^ER0000000A023412AE;"), data));
    // A count above 64 is refused before the reply's length is looked at.
    EXPECT_FALSE(ParseResponse(QStringLiteral("^er0000000A4135;"), QStringLiteral("^ER0000000A41"), data));
}
