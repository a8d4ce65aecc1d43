#include "platform/DesktopFit.h"

#include "platform/OnScreen.h"

#include <QApplication>
#include <QFont>
#include <QFontMetricsF>
#include <QScrollArea>
#include <QScrollBar>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <optional>

namespace platform {

namespace {

// The font the rows were drawn with: the desktop's default sans serif at
// the design's pixel size.
QFont designFont()
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(static_cast<int>(kDesignFontPixels));
    return font;
}

// A font's size in pixels as the desktop draws it.
double fontPixels(const QFont& font)
{
    if (font.pixelSize() > 0)
        return font.pixelSize();
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double dpi = screen ? screen->logicalDotsPerInchY() : 96.0;
    return font.pointSizeF() * dpi / 72.0;
}

// A font's width against the design font's: its average letter, as dialog
// units measure it (the alphabet in both cases), or, where larger, its
// width on captions as the windows hold them: words with their spaces,
// digits and punctuation. A monospace family draws a space, an "i" or a
// "." as wide as an "M", so its captions need more than its average
// letter says.
double widthRatio(const QFont& font, const QFont& design)
{
    static const QString samples[] = {
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"),
        QStringLiteral("Port: 1.8 3.5 Temperature C. Click OK or Apply to set the local folder for files (pF):"),
    };
    double ratio = 0;
    for (const QString& sample : samples) {
        const double designWidth = QFontMetricsF(design).horizontalAdvance(sample);
        if (designWidth > 0)
            ratio = std::max(ratio, QFontMetricsF(font).horizontalAdvance(sample) / designWidth);
    }
    return ratio;
}

// Sizes a hair from the design's (a point size given to two decimals) are
// the design's: the windows at the default font stay as drawn.
double snapped(double scale)
{
    return std::abs(scale - 1.0) < 0.01 ? 1.0 : scale;
}

struct Scales {
    double across = 1.0; // widths: the font's average letter
    double down = 1.0;   // heights: the font's line
    double size = 1.0;   // text sizes: the font's size
};

// Dialog units: a font's average letter across and its line down, over
// the design font's; never less than the size itself (a narrow family at
// a large size still gets the size's room).
Scales measuredScales(const QFont& desktop, double pixels)
{
    if (!(pixels > 0))
        return {};
    const QFont design = designFont();
    const double size = snapped(pixels / kDesignFontPixels);
    const double across = widthRatio(desktop, design);
    const double designLine = QFontMetricsF(design).height();
    if (!(across > 0 && designLine > 0))
        return {size, size, size};
    return {std::max(size, snapped(across)), std::max(size, snapped(QFontMetricsF(desktop).height() / designLine)),
            size};
}

// The scales for the desktop's font as it stands, measured again only when
// the font or its size in pixels has changed: every control of a window's
// rows asks, and measuring the texts each time made up a third of the
// program's work before its main window showed.
Scales scales()
{
    struct Measured {
        QFont font; // compared by every attribute it was asked with
        double pixels = 0;
        Scales scales;
    };
    thread_local std::optional<Measured> last;
    const QFont desktop = QApplication::font();
    const double pixels = fontPixels(desktop);
    if (!last || last->pixels != pixels || last->font != desktop)
        last = Measured{desktop, pixels, measuredScales(desktop, pixels)};
    return last->scales;
}

int scaled(int design, double scale)
{
    return static_cast<int>(std::lround(design * scale));
}

QRect screenArea(const QWidget* window)
{
    const QScreen* screen = window && window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

} // namespace

double DesignScale()
{
    return scales().size;
}

int ToDesktop(int design)
{
    return scaled(design, scales().down);
}

QPoint ToDesktop(QPoint design)
{
    const Scales s = scales();
    return {scaled(design.x(), s.across), scaled(design.y(), s.down)};
}

QSize ToDesktop(QSize design)
{
    const Scales s = scales();
    return {scaled(design.width(), s.across), scaled(design.height(), s.down)};
}

QRect ToDesktop(const QRect& design)
{
    const Scales s = scales();
    const int left = scaled(design.left(), s.across);
    const int top = scaled(design.top(), s.down);
    return {left, top, scaled(design.left() + design.width(), s.across) - left,
            scaled(design.top() + design.height(), s.down) - top};
}

double TextSizeToDesktop(double designPixels)
{
    // Whole pixels, never more than the scale gives (13 px at 20/12 is 21,
    // not 22): a text rounded up would need more room than the widths,
    // scaled by the same ratio, keep for it.
    return designPixels > 0 ? std::floor(designPixels * DesignScale() + 1e-6) : designPixels;
}

QSize ContentRoom(const QWidget* window, int above)
{
    const QRect area = screenArea(window);
    if (area.isEmpty())
        return {};
    const QMargins frame = FrameMargins(window);
    return {area.width() - frame.left() - frame.right(), area.height() - frame.top() - frame.bottom() - above};
}

bool FitsScreen(const QWidget* window, QSize content, int above)
{
    const QSize room = ContentRoom(window, above);
    return room.isEmpty() || (content.width() <= room.width() && content.height() <= room.height());
}

QWidget* ScrollingSheet(QWidget* sheet, QSize sheetSize)
{
    auto* area = new QScrollArea;
    area->setObjectName(QStringLiteral("ContentScroll"));
    area->setFrameShape(QFrame::NoFrame);
    // The Tab key goes from control to control; the area itself is no stop.
    area->setFocusPolicy(Qt::NoFocus);
    area->setWidgetResizable(true);
    sheet->setMinimumSize(sheetSize);
    area->setWidget(sheet);
    return area;
}

QWidget* ContentArea(QWidget* window, QSize design)
{
    const QSize content = ToDesktop(design);
    if (FitsScreen(window, content))
        return window;
    auto* sheet = new QWidget;
    sheet->setObjectName(QStringLiteral("ContentSheet"));
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(ScrollingSheet(sheet, content));
    return sheet;
}

QSize WindowSizeFor(const QWidget* window, QSize design, int above)
{
    return WindowSizeForContent(window, ToDesktop(design), above);
}

QSize WindowSizeForContent(const QWidget* window, QSize content, int above)
{
    const QSize room = ContentRoom(window, above);
    if (room.isEmpty() || FitsScreen(window, content, above))
        return content;
    // Scrolling one way, the content keeps its whole extent the other way
    // where the screen has room for the scroll bar beside it.
    // One point more: at a fractional scale the window system rounds the
    // window to whole device pixels, which may lose part of a point.
    const int bar = QScrollBar(Qt::Vertical).sizeHint().width() + 1;
    if (content.height() > room.height())
        content.rwidth() += bar;
    if (content.width() > room.width())
        content.rheight() += bar;
    return content.boundedTo(room);
}

} // namespace platform
