#pragma once
// The keyboard and mouse as they stand while an event is handled.

namespace platform {

// The menu-shortcut modifier is held (Ctrl on this platform).
bool CommandKeyDown();

// A click that asks for a context menu: the secondary button, or Ctrl held
// with the primary one.
bool ContextualClick();

} // namespace platform
