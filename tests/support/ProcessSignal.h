#pragma once
// Signals a child process by the id QProcess gives it. QProcess says 0 once
// the process has ended: kill(0, ...) would signal the test's whole process
// group (the test runner with it), and a negative id a whole other group,
// so an id of 0 or less is refused and never passed on.

#include <QtGlobal>

#include <csignal>
#include <sys/types.h>

namespace testsupport {

// Signals the process of this id; with group, its whole process group.
inline bool SignalProcess(qint64 pid, int signal, bool group = false)
{
    if (pid <= 0)
        return false;
    return ::kill(group ? -pid_t(pid) : pid_t(pid), signal) == 0;
}

} // namespace testsupport
