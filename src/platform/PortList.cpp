#include "platform/PortList.h"

#include <QSerialPortInfo>
#include <QSet>

namespace platform {

QList<PortDescriptor> AvailablePorts()
{
    QList<PortDescriptor> ports;
    QSet<QString> seen;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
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
