#pragma once
// Names a screen reader says for controls whose own text is a value (a
// read-out's "14200", a field's contents, a list's chosen row): each takes
// the caption that stands beside it on the screen, and a label so used
// becomes the control's buddy (the relation a screen reader follows), or,
// where nothing on the screen captions it, a name of its own.

#include <QString>
#include <QStringList>
#include <vector>

class QLabel;
class QWidget;

namespace platform {

class WindowBuilder;

struct NamedBy {
    const char* control;
    // A label or group box whose caption names the control; or empty…
    const char* caption = "";
    // …and the name itself.
    const char* name = "";
};

// The caption's words as a name: no mnemonic marks, no closing colon.
QString NameFromCaption(const QString& caption);

// Names the table's controls; returns the rows whose control or caption
// the window does not have (empty when all were named).
QStringList NameControls(const WindowBuilder& builder, const std::vector<NamedBy>& table);

// `caption` becomes the label of `control` (its buddy: the relation a
// screen reader follows, saying the caption with the control); a list so
// captioned says its chosen row too, in its description.
void CaptionControl(QLabel* caption, QWidget* control);

// A label that shows a value (a time, a version) as a screen reader reads
// it: its value, as its name, beside `caption`, which becomes its buddy. A
// table row whose control and caption are both labels names it so.
void NameReadOut(QLabel* readOut, QLabel* caption);

// Names what the window left unnamed the way a sighted user reads it: a
// field, list or text area takes the label that stands to its left on the
// same row (or, with none there, the one just above it, nothing between),
// and that label becomes its buddy; a label that shows a value takes the
// caption "…:" to its left; a pair of arrows takes the name of the field it
// steps. A control with no such caption keeps no name: the window names it.
void NameByCaptionsBeside(const WindowBuilder& builder);

} // namespace platform
