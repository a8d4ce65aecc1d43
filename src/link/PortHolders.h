#pragma once
// Who else holds a serial port, looked for the way the serial programs on
// the system look, and the one open of the serial port that honours every
// holder. A port is shared by three conventions, and a program may keep
// any one of them alone: the UUCP lock file in the lock folder (a terminal
// program writes its process id there, in ten columns), an exclusive
// `flock` on the device, and the device's exclusive mode (TIOCEXCL). The
// port is never opened beside a holder of any of them, and the program
// holds it by all three, as those programs do: each looks at its open, and
// none watches afterwards.

#include "link/PortFault.h"

#include <QByteArrayView>
#include <QSerialPort>
#include <QString>
#include <QStringList>

namespace devlink {

// Where holders leave their marks: the lock folders, and the folders of
// the system's other names for a device (an adapter's links under
// /dev/serial).
struct PortPlaces {
    QStringList lockFolders = SerialLockFolders();
    QStringList linkFolders = {QStringLiteral("/dev/serial/by-id"), QStringLiteral("/dev/serial/by-path")};
};

// The system's highest process id (/proc/sys/kernel/pid_max).
qint64 PidMax();

// The process a lock file's bytes name: the id its first line starts with
// (in the ten columns of the serial programs or not, the line's end, a
// blank or a NUL after it), or the old binary form's four bytes; 0 for
// anything else, and for an id no process can have (above `pidMax`).
qint64 LockFilePid(QByteArrayView bytes, qint64 pidMax = PidMax());

// A program's name as it may stand in a sentence: printable signs only,
// at most `max` of them.
QString ShownName(const QString& name, int max = 32);

// The lock file's name for a device as the serial programs name it: the
// path under /dev/, its slashes made underscores ("LCK..ttyUSB0",
// "LCK..serial_by-id_usb-FTDI-if00"); a name outside /dev by its last part
// (a link in the user's folder, ~/myamp: "LCK..myamp").
QString LockFileName(const QString& device);

// Every name the device at `location` goes by: the name given, the one it
// resolves to, and the links in `linkFolders` that lead to it.
QStringList DeviceNames(const QString& location, const QStringList& linkFolders);

// Looks in every lock folder under every name of the device (and at every
// lock there whose name leads to the same device) for a lock file naming a
// live process other than this one: Busy, with its name and id; anything
// but a regular file standing there is NotALock, with its path, never
// opened. With `takeOver`, a lock file naming no live process (garbage, or
// an id no process can have) is removed where this user may remove it, as
// the serial programs do; where not, StaleLock, with the file and its
// owner. None when no lock file holds the port.
PortFault LookForLockHolder(const QString& location, const PortPlaces& places, bool takeOver);

// Opens `port` on the device at `location`, unless another program holds
// it by any of the three conventions, and holds it by all three, as the
// serial programs hold a port: its lock file, in ten columns, under every
// name of the device it knows (DeviceNames), each taken first and at once
// (only where none stands); then the device opened and flocked, and the
// port read through the program's own descriptor, so that the serial
// port's own lock never stands under the device's name; then the
// exclusive mode. The locks go, and the flock with its descriptor, when
// the port closes; nothing is watched meanwhile. The fault says why it is
// not open; None when it is.
PortFault OpenShared(QSerialPort& port, const QString& location, const PortPlaces& places = {});

} // namespace devlink
