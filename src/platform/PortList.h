#pragma once
// The system's serial ports. Pseudo-terminals are never enumerated by the
// system, so device paths listed in VLA2200_EXTRA_PORTS (colon-separated)
// are added after the real ports; that is how a simulator is reached.

#include <QList>
#include <QString>

namespace platform {

struct PortDescriptor {
    QString name;           // what the user sees, e.g. "ttyUSB0"
    QString systemLocation; // the device path, e.g. "/dev/ttyUSB0"
};

QList<PortDescriptor> AvailablePorts();

// While it stands, the ports are listed on a thread of its own, for the
// next AvailablePorts to take: the system's list takes tens of milliseconds
// of file reads, which the start-up then spends making its window instead.
// Its end waits for that thread, so that no listing outlives the program's
// main function (and the toolkit's objects it reads).
class EarlyPortList {
public:
    EarlyPortList();
    ~EarlyPortList();
    EarlyPortList(const EarlyPortList&) = delete;
    EarlyPortList& operator=(const EarlyPortList&) = delete;
};

// The descriptor whose name or device path is `nameOrPath`, if listed.
bool FindPort(const QString& nameOrPath, PortDescriptor* out);

} // namespace platform
