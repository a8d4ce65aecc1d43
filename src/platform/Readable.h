#pragma once
// Text colours picked for what is drawn under them. The stored colours are
// chosen for a light window; on a dark palette (or a panel the program
// paints) a colour that no longer stands out is moved toward white or
// black, keeping its hue, until it reads at the contrast a reader needs
// (4.5:1, the relative-luminance ratio of the web's accessibility rules).

#include <QColor>
#include <QPalette>
#include <QTextCharFormat>

#include <optional>

class QWidget;

namespace platform {

inline constexpr double kReadableContrast = 4.5;

// The contrast ratio of two colours, 1 (the same) to 21 (black on white).
double ContrastRatio(const QColor& a, const QColor& b);

// `design` where it reads on `under`; otherwise the nearest mix of it with
// white or black (whichever reads) that does.
QColor ReadableOn(const QColor& design, const QColor& under);

// The colour drawn under `widget`'s text: its own base where it draws one
// (a field, an area), its own background where it fills it, else that of
// the nearest container that paints one: a tab panel's page as the style
// draws it (Fusion draws it from the Button role, not the Window), a
// container filling its background, the window. Read from the roles of
// the control's own palette, which its containers share: a desktop that
// gives every control its palette in turn (qt6ct does) leaves the
// control's reading right whichever container has had it yet.
QColor GroundUnder(const QWidget* widget);

// A colour of the design given to `control` (its text, or the ground a
// field or area draws: its base) and kept on it, to be given again
// whenever the desktop's palette takes it away (qt6ct sets a whole
// palette on every control).
void SetDesignColour(QWidget* control, QPalette::ColorRole role, const QColor& colour);

// Re-pick the text colour of `widget` for `under`, a colour the program
// paints itself (a panel painted white), from the colour it was designed
// with (its own text colour the first time it is asked). A label, a
// button's caption: the foreground role; a field or area: its text role.
void KeepTextReadable(QWidget* widget, const QColor& under);

// `control` stands on `panel`, a control the program paints beside it
// (not its parent, a panel it was placed over): its text is picked against
// what the panel paints, now and whenever the desktop changes.
void StandOnPanel(QWidget* control, QWidget* panel);

// The builder's pick, once a control's stored colours are applied: a text
// colour the control's row set reads against what is drawn under it
// (GroundUnder).
void PickStoredTextColours(QWidget* widget);

// The format of a stretch of text coloured from `design` in a text area
// whose base is `under` (a command's echo): it carries its design, so the
// stretch can be picked again for another ground (RepickedColour).
QTextCharFormat ReadableFormat(const QColor& design, const QColor& under);

// The colour a stretch stored with `format` is to be drawn in on `under`
// where that is not the colour it was stored with: none for a stretch of
// no design, or one whose stored pick still reads.
std::optional<QColor> RepickedColour(const QTextCharFormat& format, const QColor& under);

// A control of the program calls this from its changeEvent when its
// palette or the style changes (a desktop switching to its dark scheme at
// dusk): the design colours it was given are given again, and its text
// colour picked again from its design for the ground now under it. A
// control given no colours of the design is left as it is.
void PickStoredColoursAgain(QWidget* control);

} // namespace platform
