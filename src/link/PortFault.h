#pragma once
// Why a serial port could not be opened, read from the system: the error
// the port reported (its words carry the system's error number), the
// device node (there or not, its group, whether this process may read and
// write it) and the port's lock file (which program holds it). No widgets:
// the texts are said by whoever failed to open the port.

#include <QSerialPort>
#include <QString>
#include <QStringList>

namespace devlink {

enum class PortFaultKind {
    None,   // opened, or never tried
    Gone,   // no device at that name: unplugged
    Denied, // the device node is not open to this user
    Busy,   // another program holds the port
    Other,  // anything else: the system's words say what
};

struct PortFault {
    PortFaultKind kind = PortFaultKind::None;
    QString words {};       // the system's own words ("Permission denied")
    QString group {};       // Denied: the group the device node belongs to
    bool groupMay = false;  // Denied: that group may read and write the device
    QString holder {};      // Busy: the holding program's name, when known
    qint64 holderPid = 0; // Busy: its process id, when the lock file says it
};

// The folders the serial port takes its lock files in, in its order of
// preference.
QStringList SerialLockFolders();

// The lock file the serial port takes for the device at `location`: in the
// first folder of `folders` that is readable and holds that file or may be
// written (empty when none serves).
QString SerialLockFile(const QString& location, const QStringList& folders = SerialLockFolders());

// Why opening `location` failed with `error` and its `words`
// (QSerialPort::error() and errorString()).
PortFault FindPortFault(const QString& location, QSerialPort::SerialPortError error, const QString& words,
                        const QStringList& lockFolders = SerialLockFolders());

// The name of the user this process runs as.
QString UserName();

// The reason and what to do about it, in sentences, for `user`:
// "Permission denied (group dialout): sudo adduser alice dialout, then log
// in again." Empty for no fault.
QString PortFaultAdvice(const PortFault& fault, const QString& user = UserName());

} // namespace devlink
