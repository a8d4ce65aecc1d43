#pragma once
// Ends a program a test started, for good, and takes away the lock files
// it held a serial port by. A killed program leaves them behind, as any
// serial program does; the next open of the port as the same user removes
// them, but one of root's stands in the shared lock folder, refusing that
// port to every other user until the next boot. The suite leaves nothing
// behind that it made.

#include "link/PortFault.h"
#include "link/PortHolders.h"
#include "support/ProcessSignal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <csignal>

namespace testsupport {

// Removes the lock files in the serial programs' lock folders that name a
// process `named` takes (by its id).
template <class Named>
void RemoveLockFiles(Named named)
{
    for (const QString& folder : devlink::SerialLockFolders())
        for (const QFileInfo& file : QDir(folder).entryInfoList({QStringLiteral("LCK..*")}, QDir::Files)) {
            QFile lock(file.absoluteFilePath());
            if (lock.open(QIODevice::ReadOnly) && named(devlink::LockFilePid(lock.read(128))))
                QFile::remove(file.absoluteFilePath());
        }
}

// SIGKILL to `program`, and once it has ended, its lock files gone.
inline void KillProgram(QProcess& program)
{
    const qint64 pid = program.processId();
    if (pid <= 0)
        return;
    SignalProcess(pid, SIGKILL);
    if (program.waitForFinished(10000) || program.state() == QProcess::NotRunning)
        RemoveLockFiles([pid](qint64 named) { return named == pid; });
}

} // namespace testsupport
