#pragma once
// The asking of the program's look at the desktop (DesktopLookProtocol.h):
// run by the look's own program beside the program, or, where that file
// cannot be started, by a process forked from the program's running image
// before anything else runs in it.

#include <sys/types.h>

namespace app {

// Asks the desktop's services, each line said on standard output, and ends
// with process `parent`, which ends it at its bound (a process whose parent
// is another by now ends at once, saying nothing). The process's exit
// code.
int AskTheDesktop(pid_t parent);

} // namespace app
