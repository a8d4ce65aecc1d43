#pragma once
// Reads the amplifier's fault log out of its configuration memory, newest
// entry first. The ring's index (the newest slot, 16 bits little-endian) is
// at 0x0A; slot n (0 to 1023) is 32 bytes at 0x38000 + 32 n, and the slot
// before slot 0 is slot 1023. A slot whose fault code is 0xFF ends the log.
// Every read is one ER exchange through the configuration tools'
// request/reply routine, which runs the event loop while it waits; the
// reader itself touches no widget: it hands each listed entry and the
// question "stop now?" to its owner.

#include "faultlog/FaultEntry.h"

#include <QString>
#include <functional>

namespace faultlog {

inline constexpr quint32 kIndexAddress = 0x0A;
inline constexpr quint32 kRingAddress = 0x38000;

// The check of a reply to the ER request `request`: the reply echoes the
// request's letters, address and count (letter case ignored), is exactly
// 16 + 2 x count characters long, every data and checksum pair is hex, and
// the address, count, data and checksum add up to 0 modulo 256. On success
// `data` holds the 2 x count data digits as the reply sent them; a failure
// before the data leaves `data` as it was.
bool ParseResponse(const QString& request, const QString& reply, QString& data);

inline const QString kIndexReadFailed = QStringLiteral("Fault Table Index Read Failed...");
inline const QString kReadFailed = QStringLiteral("Fault Table Read Failed...");

class FaultLogReader {
public:
    enum class End {
        Normal,          // an empty slot, the whole ring, or 1024 slots read
        IndexReadFailed, // the index read failed its check, or lies outside the ring
        ReadFailed,      // a slot read failed its check
        CloseRequest,    // the owner asked to stop before a slot read
    };

    struct Hooks {
        // One slot to list, in the order read.
        std::function<void(quint16 slot, const aFaultEntry& entry)> addLine;
        // Asked before each slot read.
        std::function<bool()> closeRequested;
    };

    explicit FaultLogReader(Hooks hooks) : m_hooks(std::move(hooks)) {}

    // One walk of the ring: the index, then the slots from the newest back,
    // at most 1 + 1024 exchanges.
    End Begin();

    // The message a failed walk shows; "" for the other ends.
    static QString Message(End end);

    // The walk's state, as it stands.
    QString m_buffer;        // data digits of the last reply
    qint64 m_index = 0;      // the slot read next
    qint64 m_lastIndex = 0;  // the newest slot
    aFaultEntry faultEntry;  // the entry read last

private:
    Hooks m_hooks;
};

} // namespace faultlog
