#pragma once
// Text colours picked for what is drawn under them. The stored colours are
// chosen for a light window; on a dark palette (or a panel the program
// paints) a colour that no longer stands out is moved toward white or
// black, keeping its hue, until it reads at the contrast a reader needs
// (4.5:1, the relative-luminance ratio of the web's accessibility rules).

#include <QColor>

class QWidget;

namespace platform {

inline constexpr double kReadableContrast = 4.5;

// The contrast ratio of two colours, 1 (the same) to 21 (black on white).
double ContrastRatio(const QColor& a, const QColor& b);

// `design` where it reads on `under`; otherwise the nearest mix of it with
// white or black (whichever reads) that does.
QColor ReadableOn(const QColor& design, const QColor& under);

// Re-pick the text colour of `widget` for `under` from the colour it was
// designed with (its own text colour the first time it is asked). A label,
// a button's caption: the foreground role; a field or area: its text role.
void KeepTextReadable(QWidget* widget, const QColor& under);

// The builder's pick, once a control's stored colours are applied: a text
// colour the control's row set reads against the background it is drawn
// on (a field's own base, a label's window).
void PickStoredTextColours(QWidget* widget);

} // namespace platform
