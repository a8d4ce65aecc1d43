#pragma once
// Why a serial port could not be opened, read from the system: the error
// the port reported (its words carry the system's error number), the
// device node (there or not, its owner, group and mode, whether this
// process may read and write it), the port's lock files (which program
// holds it) and the locks on the device itself. No widgets: the texts are
// said by whoever failed to open the port.

#include <QSerialPort>
#include <QString>
#include <QStringList>

namespace devlink {

enum class PortFaultKind {
    None,      // opened, or never tried
    Gone,      // no device at that name: unplugged
    Denied,    // the device node is not open to this user
    Busy,      // another program holds the port
    StaleLock, // a lock file names no running program, and this user may
               // not remove it
    NotALock,  // something other than a file stands where a lock file goes
    Exclusive, // a pseudo-terminal in exclusive mode that no process this
               // user can see has open
    Other,     // anything else: the system's words say what
};

struct PortFault {
    PortFaultKind kind = PortFaultKind::None;
    QString words {};      // the system's own words ("Permission denied")
    QString location {};   // the device's name as the user chose it
    QString group {};      // Denied: the group the device node belongs to
    bool groupMay = false; // Denied: that group may read and write the device
    // Denied: the account is in that group by the group database, and
    // this process (its login session) has it.
    bool groupListed = false;
    bool groupInSession = false;
    QString owner {};         // Denied: the node's owner; StaleLock: the file's
    unsigned mode = 0;        // Denied: the node's permission bits
    QString holder {};        // Busy: the holding program's name, when known
    qint64 holderPid = 0;     // Busy: its process id, when known
    QString lockFile {};      // StaleLock, NotALock: what stands
    bool operator==(const PortFault&) const = default;
};

// The folders the serial port takes its lock files in, in its order of
// preference; the serial programs look in the first of them.
QStringList SerialLockFolders();

// The lock file the serial port takes for the device at `location`: in the
// first folder of `folders` that is readable and holds that file or may be
// written (empty when none serves).
QString SerialLockFile(const QString& location, const QStringList& folders = SerialLockFolders());

// Why opening `location` failed with `error` and its `words`
// (QSerialPort::error() and errorString()).
PortFault FindPortFault(const QString& location, QSerialPort::SerialPortError error, const QString& words,
                        const QStringList& lockFolders = SerialLockFolders());

// The device at `location` is opened again by itself once it is back: not
// a pseudo-terminal named by its number, whose number goes to the next
// terminal anyone opens.
bool ReopenedOnceBack(const QString& location);

// The name of the user this process runs as.
QString UserName();
// The name of the account `uid`; its number where it has none.
QString OwnerName(unsigned uid);

// The reason and what to do about it, in sentences, for `user`:
// "Permission denied (group dialout): sudo adduser alice dialout, then log
// in again." Empty for no fault.
QString PortFaultAdvice(const PortFault& fault, const QString& user = UserName());

} // namespace devlink
