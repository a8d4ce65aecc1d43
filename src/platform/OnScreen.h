#pragma once
// Keeping windows on the screen. Every window keeps its own placement rule
// (a stored position, centred over the window in front, beside the main
// window...); then KeepOnScreen moves it, as little as needed, so that its
// whole frame, title bar and buttons included, lies in the available area
// of its screen (the screen less panels and docks). A frame larger than
// that area is put at the area's top left, so that the title bar and the
// close box stay within reach. Positions stay content positions: only the
// frame is checked.

#include <QMargins>
#include <QPoint>
#include <QRect>

class QWidget;

namespace platform {

// Where a frame of `frame`'s size goes so that it lies in `available`: its
// top left, moved as little as needed. Pure, for the tests.
QPoint FrameInside(const QRect& frame, const QRect& available);

// The frame of the window whose content is `content` with frame margins
// `margins`, brought into `available`: the content rectangle to give the
// window. Pure, for the tests.
QRect ContentInside(const QRect& content, const QMargins& margins, const QRect& available);

// The frame margins of the top-level window `window`: as the window system
// reports them once the window is shown and framed, an estimate before.
QMargins FrameMargins(const QWidget* window);

// The content area of the top-level window `window`, in screen
// coordinates: its client area less a menu bar it holds (a main window's
// bar shown inside the window rather than at the top of the screen).
QRect ContentGeometry(const QWidget& window);

// Moves the top-level window `window` so that its frame lies in the
// available area of the screen it stands on (or the nearest). Call it after
// the window's own placement; calling it before the window is shown is
// fine: the window manager draws the frame only once the window is shown,
// so until then the frame is estimated, and once it is known the window is
// checked again, at the place it was given (places the window system
// reports while it frames the window are passing ones). Popups, tool tips
// and child widgets are left alone.
void KeepOnScreen(QWidget* window);

// Applies KeepOnScreen to the top-level window `window` each time it is
// shown from now on, after it has placed itself (a dialog with no place of
// its own is centred by Qt as it is shown) and before the window system
// shows it. Each of the program's window classes calls it as it makes its
// window: the main window, its dialogs, the help window and the prompts.
void KeepOnScreenWhenShown(QWidget& window);

// The name a window of the program with no title of its own shows in its
// title bar (a message box, a question, a sheet).
inline constexpr const char* kProgramName = "VLA2200 Utility";

// A window whose title is empty gets the program's file name from the
// window system in its place, or nothing at all. This gives the native
// window the program's name instead while the window's own title is empty
// (the native window must exist), leaving every other window's title as it
// is. A screen reader gets the same name for it.
void NameUntitledWindow(QWidget& window);

} // namespace platform
