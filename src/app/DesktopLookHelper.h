#pragma once
// The program in its desktop-look mode: it asks each of the desktop's
// services the first window will need, the whole way the toolkit will ask
// it, with the library the toolkit's bus module uses, and says which
// answered (DesktopLookProtocol.h). Any call of that library can wait as
// long as the service does; the program ends this helper at its bound.

#include <optional>

namespace app {

// When argv asks for the desktop-look mode, runs this process as the
// helper and returns its exit code; otherwise returns nothing.
std::optional<int> DesktopLookMode(int argc, char** argv);

} // namespace app
