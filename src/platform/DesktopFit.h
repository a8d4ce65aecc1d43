#pragma once
// The windows' rows are drawn for one font: the desktop's default sans
// serif at 9 points and 96 dots per inch, 12 pixels. A desktop set to
// another font gets the same design measured in units of its font, as
// dialog units do: heights and stored text sizes grow with the font's size,
// widths with its size and, for a family wider than the design's, with its
// average letter. So captions and values keep their room, and a control
// whose row names a pixel size keeps its relation to one that takes the
// desktop's font. At the design font every measure stays as drawn.
//
// A window whose content is larger than its screen's available area
// scrolls its content (ContentArea, ScrollingSheet).

#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

namespace platform {

// The pixel size of the font the rows were drawn with.
inline constexpr double kDesignFontPixels = 12.0;

// The desktop's font size (the application's font) over the design's.
double DesignScale();

// A design measure on the desktop: edges are scaled, then rounded, so that
// controls that touch in the design still touch. A lone number is a
// height.
int ToDesktop(int design);
QPoint ToDesktop(QPoint design);
QSize ToDesktop(QSize design);
QRect ToDesktop(const QRect& design);
// A stored text size (pixels; 0 is the desktop's own size and stays 0).
double TextSizeToDesktop(double designPixels);

// Does a top-level window whose content is `content` (plus `above`
// pixels of its own, a menu bar) fit the available area of the screen it
// will open on, frame included? `window` gives the screen and the frame.
bool FitsScreen(const QWidget* window, QSize content, int above = 0);

// The largest content a window can show on its screen: the available area
// less the frame and `above`.
QSize ContentRoom(const QWidget* window, int above = 0);

// Where a window's controls go: the window itself when its content
// (`design`, in design measures) fits its screen; else a sheet of the
// content's size in a scroll area that fills the window (through a layout
// without margins). Call it before the window holds any control.
QWidget* ContentArea(QWidget* window, QSize design);

// A frameless scroll area holding `sheet` (at least `sheetSize`), for a
// window that places the area itself (a main window's central widget).
QWidget* ScrollingSheet(QWidget* sheet, QSize sheetSize);

// The size to give a window whose content is `design`: its size on the
// desktop, held within the screen's room (the rest scrolls).
QSize WindowSizeFor(const QWidget* window, QSize design, int above = 0);
// The same for content already measured on the desktop (`content`, in
// pixels: a design grown for its text).
QSize WindowSizeForContent(const QWidget* window, QSize content, int above = 0);

} // namespace platform
