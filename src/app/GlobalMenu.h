#pragma once
// The global menu's registrar may leave after the main window's menu bar
// went to it: a registrar restarted by its session, or one that ends by
// itself. The toolkit does not watch it, and the user would then have the
// menu nowhere; the program watches it and takes the menu bar back into
// the window.

class QMenuBar;

namespace app {

// Where `bar` went to the desktop's global menu, shows it in its window
// again as soon as the registrar it went to leaves the session bus or is
// replaced (a new one knows nothing of the window), or has left already.
void KeepMenuBarShown(QMenuBar* bar);

} // namespace app
