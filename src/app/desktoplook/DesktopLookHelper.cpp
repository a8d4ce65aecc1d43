// The program's look at the desktop as a small program of its own beside
// it: being small, it is ready to ask within a fraction of a second however
// busy the machine; the program's whole image started again took seconds
// there.

#include "app/desktoplook/DesktopLookAsk.h"

#include <cstdlib>

// Started by the program with the bound in milliseconds and the program's
// process id (DesktopLookProtocol.h).
int main(int argc, char** argv)
{
    const pid_t parent = argc > 2 ? pid_t(std::atol(argv[2])) : 0;
    const int given = argc > 1 ? std::atoi(argv[1]) : 0;
    return app::AskTheDesktop(given > 0 ? given : 2000, parent);
}
