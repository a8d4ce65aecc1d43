#pragma once
// What answers at the other end of the link: the serial speed at which
// something replies to ";;;", whether it is the amplifier's main firmware
// or its boot loader ("^I;"), its firmware version ("^rv;") and its serial
// number ("^sn;"). Results go to the shared state in Globals.

#include "link/Ask.h"
#include "link/Protocol.h"

#include <QByteArray>
#include <QString>

namespace RadioState {

// The speed at which something last answered the probe: the speed at
// which to look for the amplifier after sensing has given up (38400 bit/s,
// the amplifier's own, until something has answered).
double LastAnsweredRate();

// Results of the last read command.
extern QString strResult;        // the reply cut to its value
extern double dwVersionResult;   // 100 x major + minor, 0 when malformed
extern QString strVersionResult; // "NN.NN", or "N/A" when malformed

// Whether a sensing given a `firstRate` probes the other speeds after it:
// the speed the amplifier was just heard at is probed alone, so that no
// command goes at another speed while it answers at that one, and an
// identification spoilt by a late reply there gives up within a moment.
enum class OtherRates { Probe, Skip };

// Identify again and, for main firmware, read version and serial number;
// a failed attempt is retried `tries` more times, 50 ms apart. The
// firmware state tells what answered; the result is true only when
// something was identified (and, for main firmware, read). A `firstRate`
// (bit/s) is probed before the other speeds: the speed the amplifier was
// just heard at.
bool Refresh(int tries, double firstRate = 0, OtherRates others = OtherRates::Probe);

// One identification: the speed (sensed on a serial link, 38400 taken on
// a network link), then "^I;" at 38400. True when main firmware or the
// boot loader answered; a silent or unidentifiable device leaves the
// state "Unknown" and gives false.
bool SenseStatus(int tries, double firstRate = 0, OtherRates others = OtherRates::Probe);

// Probe the speeds 230400 ... 4800 bit/s with ";;;", `tries` passes
// (at least one), 30 ms apart; `firstRate`, when given, comes first in
// each pass, and with OtherRates::Skip alone. The speed found, 0 for
// none; the port stays at the speed found, or at the last one probed
// when nothing answered.
double SenseBaudRate(int tries, double firstRate = 0, OtherRates others = OtherRates::Probe);

// One probe at `rate`. Input pending from earlier probes is discarded
// first, and only the probe's own answer counts (devlink::ProbeAnswers);
// then the device is asked its name ("^I;") at that speed, and the speed
// counts only when a whole reply comes back: a late reply, or its tail,
// cannot make a wrong speed look right.
bool TestBaudRate(double rate, bool& found);

// Set the firmware state; anything but "Main" or "BootLoader" also
// clears the speed and the version. True for "Main" or "BootLoader".
bool setStatus(const QString& state);

// Send a read command in state "Main" and wait up to 60 ticks for its
// answer (devlink::Ask); the answer cut to its value lands in strResult,
// nothing when no whole answer came.
bool SendReadCommand(const QString& command);
bool SendReadVersionCommand(const QString& command);
bool ReadFirmWareVersions();

// Discard the input, ask "^I;" and wait up to `tickLimit` ticks from its
// sending for its answer (devlink::Ask).
devlink::Answer AskIdentity(qint64 tickLimit, devlink::Pause pause);

// Back to the start values (for tests).
void Reset();

} // namespace RadioState
