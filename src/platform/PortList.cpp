/*
 * Lists the system's ports, then the extra paths, leaving out a device path already seen.
 * EarlyPortList starts the listing on a thread and leaves it in a shared future, which the next
 * AvailablePorts takes, whether called directly or through FindPort.
 */
#include "platform/PortList.h"

#include <QSerialPortInfo>
#include <QSet>

#include <future>

namespace platform {
namespace {

std::future<QList<QSerialPortInfo>>& listedEarly()
{
    static std::future<QList<QSerialPortInfo>> listed;
    return listed;
}

} // namespace

EarlyPortList::EarlyPortList()
{
    listedEarly() = std::async(std::launch::async, [] { return QSerialPortInfo::availablePorts(); });
}

EarlyPortList::~EarlyPortList()
{
    // No longer valid once AvailablePorts has taken the list; there is nothing to wait for then.
    if (listedEarly().valid())
        listedEarly().wait();
}

QList<PortDescriptor> AvailablePorts()
{
    QList<PortDescriptor> ports;
    QSet<QString> seen;
    std::future<QList<QSerialPortInfo>>& early = listedEarly();
    // get() waits if need be and empties the future, so the early list serves one call and later
    // ones ask the system again.
    for (const QSerialPortInfo& info : early.valid() ? early.get() : QSerialPortInfo::availablePorts()) {
        if (seen.contains(info.systemLocation()))
            continue;
        seen.insert(info.systemLocation());
        ports.append({info.portName(), info.systemLocation()});
    }
    const QString extra = qEnvironmentVariable("VLA2200_EXTRA_PORTS");
    for (const QString& path : extra.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        const QString p = path.trimmed();
        if (p.isEmpty() || seen.contains(p))
            continue;
        seen.insert(p);
        // A pseudo-terminal is reached by its full path: QSerialPort takes a
        // path that starts with "/" as the device itself.
        ports.append({p, p});
    }
    return ports;
}

bool FindPort(const QString& nameOrPath, PortDescriptor* out)
{
    for (const PortDescriptor& d : AvailablePorts()) {
        if (d.name == nameOrPath || d.systemLocation == nameOrPath) {
            if (out)
                *out = d;
            return true;
        }
    }
    return false;
}

} // namespace platform
