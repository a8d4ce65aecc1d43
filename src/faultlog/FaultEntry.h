#pragma once
// One entry of the amplifier's fault log and its line in the listing.
//
// The log is a ring of 1024 entries of 32 bytes. Byte 0 is the fault code,
// byte 1 a sub-code, bytes 2 to 7 the amplifier's clock at the fault as
// BCD (year, month, day, hour, minute, second). Bytes 8 to 31 depend on
// the code: 0x00 is a power-on entry (firmware version and a count of
// occurrences), 0x10 a watchdog reset (four saved 32-bit registers), and
// every other code a measurement entry (the readings at the moment of the
// fault, plus one value whose meaning depends on the code). Numbers are
// little-endian.
//
//     5 17-05-23T14:03:59 91 - HIGH SWR  freq 1800 inp 45W ... var 300

#include <QString>
#include <QtGlobal>

#include <array>

namespace faultlog {

inline constexpr int kEntrySize = 32;
inline constexpr int kSlotCount = 1024;
inline constexpr quint8 kPowerOnCode = 0x00;
inline constexpr quint8 kWatchdogCode = 0x10;
inline constexpr quint8 kEmptyCode = 0xFF; // an unused slot: the log ends before it

// A decoded entry. A field the entry's kind does not fill stays 0, and the
// listing leaves most zero values out.
struct aFaultEntry {
    quint8 faultCode = 0;
    quint8 subCode = 0;
    quint8 year = 0;
    quint8 month = 0;
    quint8 day = 0;
    quint8 hour = 0;
    quint8 minute = 0;
    quint8 second = 0;
    // Watchdog reset.
    quint32 exceptionBadVAddr = 0;
    quint32 exceptionCause = 0;
    quint32 exceptionAddress = 0;
    quint32 resetAddress = 0;
    std::array<quint32, 2> wdtReserved{};
    // Power-on.
    std::array<quint32, 3> pwrOnReserved08{};
    std::array<quint32, 2> pwrOnReserved18{};
    quint16 firmwareVersion = 0; // 100 x major + minor
    quint16 occurrences = 0;
    // Measurement.
    quint8 paCurrent = 0;      // A
    quint8 temperature = 0;    // degrees C
    quint16 frequency = 0;
    quint16 wattsInput = 0;
    quint16 wattsForward = 0;
    quint16 wattsReflected = 0;
    quint16 swr = 0;           // SWR x 100
    quint16 adc = 0;
    // The word at bytes 22-23 of a measurement entry lands in one of these,
    // by fault code.
    quint16 variable = 0;
    quint16 amps = 0;          // no entry fills it
    quint16 gain = 0;          // 0x61, 0xF0
    quint16 swrBypass = 0;     // 0xC1, SWR x 100
    quint16 voltage = 0;       // 0x80..0x84, millivolts
    quint16 watts = 0;         // 0xB0

    bool operator==(const aFaultEntry&) const = default;
};

// Decodes the 64 hex digits (either case) of one entry, byte 0 first, into
// a fresh record. The reader hands over only checked replies; a pair that
// is not hex reads as 0.
aFaultEntry ParseFaultEntry(const QString& hex);

// The listing's pieces.
QString FaultName(quint8 code);
QString FormatFaultCode(quint8 code);            // "91 - HIGH SWR"
QString FormatTimeStamp(const aFaultEntry& e);   // "17-05-23T14:03:59"
QString FormatPowerOn(const aFaultEntry& e);     // " 12 times firmware version 01.23"
QString FormatWdtReset(const aFaultEntry& e);
QString FormatWdtField(quint32 value, const QString& label); // " label 1A2B", "" for 0
QString FormatMost(const aFaultEntry& e);        // the measurement detail
QString Pad(const QString& text, int width);     // spaces in front up to width - 1

// The whole line of `entry` in slot `slot`, without a line end.
QString FaultLine(quint16 slot, const aFaultEntry& entry);

} // namespace faultlog
