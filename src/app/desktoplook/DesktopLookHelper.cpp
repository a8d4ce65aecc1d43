// The program's look at the desktop as a small program of its own beside
// it: being small, it is ready to ask within a fraction of a second however
// busy the machine; the program's whole image started again took seconds
// there.

#include "app/desktoplook/DesktopLookAsk.h"

#include <cstdlib>

// Started by the program with the program's process id
// (DesktopLookProtocol.h).
int main(int argc, char** argv) { return app::AskTheDesktop(argc > 1 ? pid_t(std::atol(argv[1])) : 0); }
