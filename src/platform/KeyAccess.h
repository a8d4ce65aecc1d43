#pragma once
// What a user without a mouse types: Alt and a letter to open a menu or
// pick an item, and the focus back where it was when a window opened from
// a control closes.

#include <QString>

class QMenuBar;
class QWidget;

namespace platform {

// `caption` with the mark ("&") before the first letter that starts one of
// its words and is not in `taken` (else before any letter not taken); the
// letter picked joins `taken`. A caption with a mark already keeps it.
QString WithMnemonic(const QString& caption, QString& taken);

// Gives every menu of `bar` and every item of each menu its Alt letter,
// distinct among the menus and among one menu's items.
void GiveMnemonics(QMenuBar* bar);

// When `window` closes, the control that had the focus as it opened (in
// another window: the button or item that opened it) gets it back.
void ReturnFocusToOpener(QWidget* window);

} // namespace platform
