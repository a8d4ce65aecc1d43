#pragma once
// Who else holds a serial port, looked for the way the serial programs on
// the system look, and the one open of the serial port that honours every
// holder. A port is shared by three conventions, and a program may keep
// any one of them alone: the UUCP lock file in the lock folder (a terminal
// program writes its process id there, in ten columns), an exclusive
// `flock` on the device, and the device's exclusive mode (TIOCEXCL). The
// port is never opened beside a holder of any of them.

#include "link/PortFault.h"

#include <QByteArrayView>
#include <QFileSystemWatcher>
#include <QHash>
#include <QObject>
#include <QSerialPort>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>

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

// The lock file's name for a device (as the serial programs name it: the
// path under /dev/, its slashes made underscores): "LCK..ttyUSB0".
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
// it by any of the three conventions. The program's lock file, in ten
// columns, is taken first and at once (only where none stands), then the
// device opened and flocked, and the port reads it through the program's
// descriptor, so that its own lock never stands under the device's name;
// the port then holds the lock file (removed when it closes), an exclusive
// flock and the exclusive mode. The fault says why it is not open; None
// when it is.
PortFault OpenShared(QSerialPort& port, const QString& location, const PortPlaces& places = {});

// While the program holds a port: a holder that takes it beside the
// program. Root passes the exclusive mode, and minicom run by root on a
// name that is not one of the device's own (a link in the user's folder:
// LCK..myamp) neither sees the program's lock nor takes an flock. A new
// lock in a lock folder is looked at as the open looks at locks; its live
// owner holds the port where it may pass the exclusive mode (root may) or
// has the device open already (it opened it before the program set the
// mode). Any other lock of a live program is looked at again every
// kPendingMs while it stands: its program may yet open the device, or be
// refused and let the lock go. A holder found: the watch stops and `held`
// is told who. It stops by itself when the port closes. While no other
// program's lock stands it costs a watch on the lock folders and a look
// at their lock files' names when one of them changes.
class HolderWatch : public QObject {
public:
    HolderWatch(QSerialPort& port, const QString& location, std::function<void(const PortFault&)> held,
                const PortPlaces& places = {});

    static constexpr int kPendingMs = 250;

private:
    void FolderChanged(const QString& folder);
    void Look();
    void Stop();

    QString m_location;
    PortPlaces m_places;
    std::function<void(const PortFault&)> m_held;
    QFileSystemWatcher m_folders;
    QTimer m_pending;
    // The lock files' names last seen in each folder.
    QHash<QString, QStringList> m_seen;
};

} // namespace devlink
