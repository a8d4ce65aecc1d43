#pragma once
// A menu bar that went to the desktop's global menu is somewhere the user
// sees only while a registrar holds it. The toolkit asks for a registrar
// once, when the menu bar is made, registers the window once, as it is
// first shown, and says nothing when that registration fails (a name owned
// by a program that exports no registrar) nor when the registrar leaves or
// is replaced later (a new one knows nothing of the window). The user
// would then have the menu nowhere. The program judges by the outcome: the
// registrar is asked whether it holds the window's menu.

class QMenuBar;

namespace platform {

// From now on, `bar`, if it goes to the global menu, comes back into its
// window unless the registrar confirms it holds that window's menu: asked
// once the window is first shown (the toolkit's registration is over by
// then), and again each time the registrar's name changes owner (a change
// while the owner is gone takes the bar back at once). The maker of the
// bar calls it as it makes the bar, in its window, before that window is
// first shown.
void KeepMenuBarShown(QMenuBar* bar);

} // namespace platform
