#pragma once
// What a user without a mouse types: Alt and a letter to open a menu or
// pick an item, and the focus back where it was when a window opened from
// a control closes.

#include <QChar>
#include <QString>

class QAbstractButton;
class QMenuBar;
class QWidget;

namespace platform {

// `caption` with the mark ("&") before the first character it may take
// that is not in `taken`: its own number where that is one digit ("Macro 1"
// takes 1), else a letter that starts one of its words, else any letter; a
// digit of a longer number ("Macro 11", "1.8") never. The character picked
// joins `taken`. A caption with a mark already keeps it.
QString WithMnemonic(const QString& caption, QString& taken);

// The letter `caption`'s mark picks, lower case; none where it has no mark
// ("&&" is a drawn "&").
QChar MarkedLetter(const QString& caption);

// `caption` as drawn: its mark gone, "&&" a plain "&".
QString Unmarked(const QString& caption);

// Gives every menu of `bar` and every item of each menu its Alt letter,
// distinct among the menus and among one menu's items.
void GiveMnemonics(QMenuBar* bar);

// Gives the push buttons of `window`, its check boxes, its radio groups
// and the captions of its fields (a label whose buddy a user can Tab to)
// their Alt letters by the menus' rule, distinct among what shows at once
// (the window's own controls, its menus where the bar shows, and one page
// of a tab panel). A radio group has one letter whatever is chosen in it:
// its group box's title's, where the group has a titled box (Alt and it
// goes into the group on the chosen button, the choice left as it is),
// else one its buttons' captions share, shown on the chosen button (where
// they share none, the chosen one's own).
//
// The program's own controls are lettered first, as if no caption were
// the user's, buttons before captions, and among each those with the
// fewest characters to pick from (then in creation order); what the user
// named (SetUserCaption) comes after, and takes only a letter no control
// of the program's that shows with it has, or none: no name a user gives
// a macro changes what a key of the program's does. A caption marked
// already keeps its letter; calling it again marks only what has come
// since (a pane embedded later, a caption set since).
void GiveWindowMnemonics(QWidget* window);

// Sets a button's caption at run time (a macro's, "ATU TUNE"/"TUNING"),
// an Alt letter given again; a caption already shown is left as it is.
void SetButtonCaption(QAbstractButton* button, const QString& caption);

// SetButtonCaption for a caption the user chose (a macro's name): shown as
// typed (an "&" of it is drawn, never a mark) and lettered after the
// program's own controls.
void SetUserCaption(QAbstractButton* button, const QString& caption);

// Whether `control`'s caption is the user's (SetUserCaption).
bool IsUserCaption(const QWidget* control);

// When `window` closes, the control that had the focus as it opened (in
// another window: the button or item that opened it) gets it back.
void ReturnFocusToOpener(QWidget* window);

} // namespace platform
