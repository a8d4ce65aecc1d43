/*
 * Turns one fault log record, given as hex text, into a line for display. ParseFaultEntry decodes
 * the text to bytes and fills an aFaultEntry; FaultLine then puts slot, time stamp, code name and
 * details together. The first byte, the fault code, decides how the bytes from offset 8 on are
 * read, and FaultLine picks the formatter by the same code. Parsing and formatting must therefore
 * agree on which fields belong to which code.
 */
#include "faultlog/FaultEntry.h"

#include "link/Globals.h"
#include "link/SaveRestoreConfig.h"

#include <array>

namespace faultlog {
namespace {

using Bytes = std::array<quint8, kEntrySize>;

// Short or bad input is not refused: bytes start at zero, and a pair that does not convert leaves
// its byte so. A lone last digit is ignored: "0091A" gives 0x00, 0x91 and then zeros.
Bytes toBytes(const QString& hex)
{
    Bytes bytes{};
    for (int k = 0; k < kEntrySize && 2 * k + 1 < hex.size(); ++k) {
        quint8 value = 0;
        if (SaveRestoreConfig::HexPairToBin(hex.mid(2 * k, 2), value))
            bytes[size_t(k)] = value;
    }
    return bytes;
}

// Little-endian words.
quint16 word16(const Bytes& b, int at)
{
    // The low byte comes first: 0x34, 0x12 gives 0x1234. The index is not checked, so at + 1 must
    // lie inside the entry.
    return quint16(b[size_t(at)] | (b[size_t(at) + 1] << 8));
}

quint32 word32(const Bytes& b, int at)
{
    return quint32(word16(b, at)) | (quint32(word16(b, at + 2)) << 16);
}

// A time-stamp byte holds two decimal digits, tens in the upper nibble.
// A nibble above 9 is no digit; it counts with its hex value, so that
// such a byte still gives a number rather than nothing.
quint8 bcd(quint8 byte)
{
    return quint8(10 * (byte >> 4) + (byte & 0x0F));
}

QString twoDigits(int n)
{
    // The width is a minimum, not a limit: 7 gives "07", but 165, which bcd makes of 0xFF, keeps
    // its three digits.
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

// One decimal of the SWR, truncated: 253 -> "2.5", 99 -> "0.9".
QString swrText(quint16 value)
{
    const int tenths = value / 10;
    return QString::number(tenths / 10) + QLatin1Char('.') + QString::number(tenths % 10);
}

struct Named {
    quint8 code;
    const char* name;
};

constexpr Named kNames[] = {
    {0x00, "ON"},         {0x10, "WDT"},      {0x20, "PA CURRENT"}, {0x40, "HIGH TEMP"}, {0x60, "PWR INPUT"},
    {0x61, "LOW GAIN"},   {0x70, "FREQUENCY"}, {0x80, "50V"},       {0x81, "5V"},        {0x82, "10V"},
    {0x83, "12V"},        {0x84, "-12V"},     {0x85, "LPF VMON"},   {0x90, "PWR REFL"},  {0x91, "HIGH SWR"},
    {0x92, "NO MATCH"},   {0xB0, "PWR DISS"}, {0xC0, "PWR FWD"},    {0xC1, "PWR SWRB"},  {0xF0, "HIGH GAIN"},
    {0xFF, "EMPTY"},
};

// Used by both ParseFaultEntry and FormatMost, so that the field filled for a code is the one
// printed for it; the same holds for isSupplyCode.
bool isGainCode(quint8 code)
{
    return code == 0xF0 || code == 0x61;
}

bool isSupplyCode(quint8 code)
{
    return code >= 0x80 && code <= 0x84;
}

} // namespace

aFaultEntry ParseFaultEntry(const QString& hex)
{
    const Bytes b = toBytes(hex);
    aFaultEntry e;
    e.faultCode = b[0];
    e.subCode = b[1];
    e.year = bcd(b[2]);
    e.month = bcd(b[3]);
    e.day = bcd(b[4]);
    e.hour = bcd(b[5]);
    e.minute = bcd(b[6]);
    e.second = bcd(b[7]);
    // From byte 8 on the layout depends on the code. The fields of the other layouts are not
    // assigned here, so a reader must check faultCode before using them.
    if (e.faultCode == kWatchdogCode) {
        e.exceptionBadVAddr = word32(b, 8);
        e.exceptionCause = word32(b, 12);
        e.exceptionAddress = word32(b, 16);
        e.resetAddress = word32(b, 20);
        e.wdtReserved = {word32(b, 24), word32(b, 28)};
    } else if (e.faultCode == kPowerOnCode) {
        e.pwrOnReserved08 = {word32(b, 8), word32(b, 12), word32(b, 16)};
        e.firmwareVersion = word16(b, 20);
        e.occurrences = word16(b, 22);
        e.pwrOnReserved18 = {word32(b, 24), word32(b, 28)};
    } else {
        e.frequency = word16(b, 8);
        e.wattsInput = word16(b, 10);
        e.wattsForward = word16(b, 12);
        e.wattsReflected = word16(b, 14);
        e.swr = word16(b, 16);
        e.paCurrent = b[18];
        e.temperature = b[19];
        e.adc = word16(b, 20);
        // The last word read has a meaning that depends on the code, and it lands in exactly one
        // of these fields. FormatMost repeats this choice, so a new special code needs a branch in
        // both places.
        const quint16 value = word16(b, 22);
        if (isGainCode(e.faultCode))
            e.gain = value;
        else if (e.faultCode == 0xC1)
            e.swrBypass = value;
        else if (isSupplyCode(e.faultCode))
            e.voltage = value;
        else if (e.faultCode == 0xB0)
            e.watts = value;
        else
            e.variable = value;
    }
    return e;
}

QString FaultName(quint8 code)
{
    for (const Named& n : kNames)
        if (n.code == code)
            return QString::fromLatin1(n.name);
    return QStringLiteral("?");
}

QString FormatFaultCode(quint8 code)
{
    return Globals::Hex2(code) + QStringLiteral(" - ") + FaultName(code);
}

QString FormatTimeStamp(const aFaultEntry& e)
{
    return twoDigits(e.year) + QLatin1Char('-') + twoDigits(e.month) + QLatin1Char('-') + twoDigits(e.day) +
           QLatin1Char('T') + twoDigits(e.hour) + QLatin1Char(':') + twoDigits(e.minute) + QLatin1Char(':') +
           twoDigits(e.second);
}

QString FormatPowerOn(const aFaultEntry& e)
{
    // The version is kept as hundredths: 105 prints as "01.05".
    return QLatin1Char(' ') + QString::number(e.occurrences) + QStringLiteral(" times firmware version ") +
           twoDigits(e.firmwareVersion / 100) + QLatin1Char('.') + twoDigits(e.firmwareVersion % 100);
}

QString FormatWdtField(quint32 value, const QString& label)
{
    // A zero register gives an empty string, so FormatWdtReset can join its four fields without
    // testing them, and a record with none set yields no details.
    if (value == 0)
        return {};
    return QLatin1Char(' ') + label + QLatin1Char(' ') + QString::number(value, 16).toUpper();
}

QString FormatWdtReset(const aFaultEntry& e)
{
    return FormatWdtField(e.resetAddress, QStringLiteral("reset addr")) +
           FormatWdtField(e.exceptionCause, QStringLiteral("exception cause")) +
           FormatWdtField(e.exceptionBadVAddr, QStringLiteral("BadVAddr")) +
           FormatWdtField(e.exceptionAddress, QStringLiteral("exception addr"));
}

QString FormatMost(const aFaultEntry& e)
{
    QString out;
    // Zero counts as "no reading" and is left out with its label. Each piece brings its own
    // leading space, so the rest still join up properly.
    const auto piece = [&out](unsigned value, const char* before, const char* after = "") {
        if (value != 0)
            out += QLatin1String(before) + QString::number(value) + QLatin1String(after);
    };
    piece(e.frequency, " freq ");
    piece(e.wattsInput, " inp ", "W");
    piece(e.wattsForward, " fwd ", "W");
    piece(e.wattsReflected, " refl ", "W");
    if (e.swr != 0)
        out += QStringLiteral(" swr ") + swrText(e.swr);
    piece(e.paCurrent, " PA ", "A");
    piece(e.temperature, " ", "C");
    piece(e.adc, " adc ");

    const quint8 code = e.faultCode;
    // Gain and dissipated power are printed even when zero, unlike the readings handled by piece.
    if (isGainCode(code))
        out += QStringLiteral(" power ratio ") + QString::number(e.gain);
    else if (code == 0xB0)
        out += QStringLiteral(" pwr dissipated ") + QString::number(e.watts) + QLatin1Char('W');
    else if (isSupplyCode(code))
        piece(e.voltage, " millivolts ");
    else if (code == 0xC1) {
        if (e.swrBypass != 0)
            out += QStringLiteral(" swr ") + swrText(e.swrBypass);
    } else
        piece(e.variable, " var ");
    return out;
}

QString Pad(const QString& text, int width)
{
    // The text fills width - 1 places because the caller adds the separating space: with width 4,
    // slot 7 becomes two spaces and "7". A longer text is kept whole and pushes the rest of the
    // line right.
    return text.size() >= width - 1 ? text : text.rightJustified(width - 1, QLatin1Char(' '));
}

QString FaultLine(quint16 slot, const aFaultEntry& entry)
{
    QString detail;
    if (entry.faultCode == kPowerOnCode)
        detail = FormatPowerOn(entry);
    else if (entry.faultCode == kWatchdogCode)
        detail = FormatWdtReset(entry);
    else
        detail = FormatMost(entry);
    // The formatters start their text with a space; trimming it leaves just the two spaces written
    // here between the code name and the details.
    return Pad(QString::number(slot), 4) + QLatin1Char(' ') + FormatTimeStamp(entry) + QLatin1Char(' ') +
           FormatFaultCode(entry.faultCode) + QStringLiteral("  ") + detail.trimmed();
}

} // namespace faultlog
