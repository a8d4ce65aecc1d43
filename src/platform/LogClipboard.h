#pragma once
// The clipboard commands of a read-only log (the activity log, the load
// window's log): a contextual click's "Copy", "Cut" and "Delete" menu, and
// Ctrl-A, Ctrl-C and Ctrl-X on a selection. Read-only only stops typing:
// the user may still cut and delete.

#include <QString>

namespace platform {

class TextArea;

// On a contextual click: the menu at (x, y), its items enabled only with a
// selection; true (the click consumed) whatever was chosen. Any other
// click: false.
bool LogClipboardMenu(TextArea* area, int x, int y);

// With Ctrl held and a selection: "a" selects all, "c" copies, "x" cuts.
// Anything else does nothing.
void LogClipboardKey(TextArea* area, const QString& key);

// Copy the selection, then remove it.
void CutSelection(TextArea* area);

} // namespace platform
