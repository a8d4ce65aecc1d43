#pragma once
// Text colours picked for what is drawn under them. The stored colours are
// chosen for a light window; on a dark palette (or a panel the program
// paints) a colour that no longer stands out is moved toward white or
// black, keeping its hue, until it reads at the contrast a reader needs
// (4.5:1, the relative-luminance ratio of the web's accessibility rules).

#include <QColor>
#include <QTextCharFormat>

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
// container filling its background, the window.
QColor GroundUnder(const QWidget* widget);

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
// stretch is picked again with its area's other colours.
QTextCharFormat ReadableFormat(const QColor& design, const QColor& under);

// Every stored text colour of `window`'s controls picked again, from its
// design, for what is drawn under it now.
void PickTextColoursAgain(QWidget* window);

// From the first call on, the picks follow the desktop: when its palette
// or the style changes while the program runs (a desktop switching to its
// dark scheme at dusk), every window's stored colours are picked again
// against the grounds then drawn. Called by the window builder.
void FollowDesktopPalette();

} // namespace platform
