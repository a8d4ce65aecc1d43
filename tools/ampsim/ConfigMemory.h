#pragma once
// The configuration-memory side of the simulated amplifier: the reply to a
// memory read with its faults, what the factory reset does to the memory,
// and the answer to an ATU memory erase.

#include "ampsim/AmpState.h"
#include "ampsim/MemoryCommands.h"

#include <QByteArray>

namespace ampsim {

// The reply to a parsed read request from `memory`, or nothing for a read
// that runs past its end; spoiled as the faults say: a checksum one off, an
// echoed address that differs in its last digit (checksum still right), one
// character short or one too many (still ending in ";"), hex digits in
// lower case.
QByteArray MemoryReadReply(const QByteArray& memory, const MemoryRequest& request, const Faults& faults);

// The factory reset's erase: the configuration area back to its default
// pattern. The first 16 bytes (identity and the fault log's index) and the
// fault-log ring from 0x38000 on are kept.
void ResetConfigurationMemory(QByteArray& memory);
// The default pattern's byte at `address`.
char DefaultConfigurationByte(quint32 address);

// The answer to "^em" + band field + antenna digit: "^EM;", or with
// echoEraseCommand "^EM" + the field and digit + ";" (seven characters).
QByteArray EraseReply(const QByteArray& value, const Faults& faults);

} // namespace ampsim
