// The list pane's text size and font, and the splitter between the list
// pane and the page view.
#include "help/CorvaneViewer.h"
#include "platform/Controls.h"

#include <QApplication>
#include <QFontDatabase>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

#include <cmath>

namespace {

// Least x, in window pixels, that a drag gives the splitter unless the right-hand limit cuts in.
constexpr int kLeastSplitter = 230;
// Width kept to the right of the splitter position during a drag. The page view starts 10 pixels
// beyond that position, so it is left with 210 of these 220.
constexpr int kPageViewLeast = 220;

} // namespace

// --- text size and font --------------------------------------------------------

void CorvaneViewer::SetFontSize(qint64 size)
{
    // Sizes 9 to 16 are taken as they are; anything else, zero and negatives included, becomes 11.
    const int points = size > 8 && size < 17 ? static_cast<int>(size) : 11;
    for (QWidget* w : std::initializer_list<QWidget*>{HelpList(), IndexList(), SearchList(), StatusLabel(),
                                                      IndexField(), SearchField()}) {
        QFont f = w->font();
        // Stored sizes are pixels, as everywhere in the program's windows.
        f.setPixelSize(points);
        w->setFont(f);
    }
}

// The whole family name must match one that the font database lists; only case is ignored.
bool CorvaneViewer::FontCheck(const QString& name) const
{
    const QStringList families = QFontDatabase::families();
    for (const QString& family : families)
        if (family.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

void CorvaneViewer::SetFontName(const QString& name)
{
    // The name asked for comes first, then AltFont, then the application's own family, so a name
    // that is not installed still gives all six controls the same face.
    QString family;
    if (FontCheck(name))
        family = name;
    else if (FontCheck(AltFont))
        family = AltFont;
    else
        family = QApplication::font().family(); // "System"
    for (QWidget* w : std::initializer_list<QWidget*>{HelpList(), SearchList(), SearchField(), IndexList(),
                                                      IndexField(), StatusLabel()}) {
        // Starting from the control's own font keeps its pixel size. SetFontSize keeps the family
        // in the same way, so the two can be called in either order.
        QFont f = w->font();
        f.setFamilies({family});
        w->setFont(f);
    }
}

qint64 CorvaneViewer::ListTextSize() const
{
    // The status label answers for all six controls, because SetFontSize gives them one size. Qt
    // reports -1 for a font that was set in points; BtnLarger_MouseDown then asks for 0, which
    // SetFontSize turns into 11.
    return StatusLabel()->font().pixelSize();
}

bool CorvaneViewer::BtnSmaller_MouseDown(help::PaintCanvas*, int, int)
{
    const qint64 size = ListTextSize();
    // Stops at 9. A request for 8 would fall outside SetFontSize's range and jump up to 11.
    if (size > 9)
        SetFontSize(size - 1);
    return false;
}

bool CorvaneViewer::BtnLarger_MouseDown(help::PaintCanvas*, int, int)
{
    const qint64 size = ListTextSize();
    // Stops at 16, since a request for 17 would drop the text back to 11.
    if (size < 16)
        SetFontSize(size + 1);
    return false;
}

void CorvaneViewer::drawSizeButton(help::PaintCanvas* canvas, const Picture* picture, bool larger)
{
    QPainter* g = canvas->Graphics();
    if (!g)
        return;
    const int w = canvas->width();
    const int h = canvas->height();
    const QColor light = palette().color(QPalette::Light);
    // The face is the palette's light colour with each channel 20 lower, held at 0 because a
    // colour channel cannot be negative.
    g->fillRect(canvas->rect(),
                QColor(std::max(0, light.red() - 20), std::max(0, light.green() - 20), std::max(0, light.blue() - 20)));
    if (picture) {
        g->drawImage(1, 1, help::Compose(picture, nullptr, QSize(15, 16), canvas->devicePixelRatioF()));
    }
    g->setPen(BarColour());
    // The smaller button's left edge takes the bar colour; the larger one gets dark lines on both
    // sides further down.
    if (!larger)
        g->drawLine(0, 0, 0, h);
    g->drawLine(0, 0, w, 0);
    g->setPen(DarkShade);
    if (larger) {
        g->drawLine(0, 0, 0, h);
        g->drawLine(w - 1, 0, w - 1, h);
    }
    g->drawLine(0, h - 1, w, h - 1);
}

void CorvaneViewer::BtnSmaller_Paint(help::PaintCanvas* canvas)
{
    const PictureRef picture = ::navtssmall();
    drawSizeButton(canvas, picture.get(), false);
}

void CorvaneViewer::BtnLarger_Paint(help::PaintCanvas* canvas)
{
    const PictureRef picture = ::navtslarge();
    drawSizeButton(canvas, picture.get(), true);
}

// --- splitter ----------------------------------------------------------------------

bool CorvaneViewer::IsCursorGrabbing(int x, int y) const
{
    // With the splitter at 300 the list is 301 wide and the page view starts at 310, so x from 301
    // to 309 grabs. The list's width stands for its right edge, which holds while the list starts
    // at x 0.
    return x > HelpList()->width() - 1 && x < WindowRect(HelpView()).left() && y > WindowRect(HelpList()).top()
           && y < height();
}

QRect CorvaneViewer::WindowRect(const QWidget* control) const
{
    // Gives window coordinates however deeply the control is nested; mapTo needs this window to be
    // one of its ancestors.
    return QRect(control->mapTo(this, QPoint(0, 0)), control->size());
}

void CorvaneViewer::setWindowRect(QWidget* control, const QRect& rect)
{
    QWidget* parent = control->parentWidget();
    // setGeometry works in the parent's coordinates, so a nested control needs the corner
    // converted first. This undoes what WindowRect does.
    const QPoint at = parent == this ? rect.topLeft() : parent->mapFrom(this, rect.topLeft());
    control->setGeometry(QRect(at, rect.size()));
}

bool CorvaneViewer::Event_MouseDown(int x, int y)
{
    return IsCursorGrabbing(x, y);
}

void CorvaneViewer::Event_MouseDrag(int x, int)
{
    const int w = width();
    int p = x;
    // In a window 800 wide, x 100 gives 230, x 700 gives 580 and x 400 stays 400.
    if (x < kLeastSplitter)
        p = kLeastSplitter;
    else if (x > w - kPageViewLeast)
        p = w - kPageViewLeast;
    // Event_Resized puts this position back after a resize; a negative value there means there is
    // none to restore.
    m_splitter = p;
    applySplitter(p);
}

void CorvaneViewer::applySplitter(int p)
{
    // Read before the lambda below, whose name hides the widget's own width() for the rest of the
    // method.
    const int w = width();
    const auto width = [this](QWidget* c, int value) {
        QRect r = WindowRect(c);
        r.setWidth(value);
        setWindowRect(c, r);
    };
    const auto left = [this](QWidget* c, int value) {
        QRect r = WindowRect(c);
        r.moveLeft(value);
        setWindowRect(c, r);
    };
    // Every offset hangs on p. With p 300 in a window 800 wide, the grip goes to 303, the page
    // view to 310 with 490 pixels, and the status label to 313 with 471, which leaves 16 free at
    // the right.
    width(HelpList(), p + 1);
    width(SearchField(), p - 40);
    left(SearchBtn(), p - 30);
    width(SearchList(), p + 1);
    width(IndexList(), p + 1);
    width(IndexField(), p - 5);
    width(HelpTabs(), p + 2);
    left(VertGrabber(), p + 3);
    left(HelpView(), p + 10);
    width(HelpView(), w - (p + 10));
    width(TopNavSpacer(), p + 10);
    // The bar's left edge stays put, so its width is whatever remains up to the page view's left
    // edge.
    width(TopNavBar(), (p + 10) - WindowRect(TopNavBar()).left());
    left(StatusLabel(), p + 13);
    width(StatusLabel(), w - (p + 29));
}

void CorvaneViewer::Event_MouseMove(int x, int y)
{
    setCursor(IsCursorGrabbing(x, y) ? Qt::SizeHorCursor : Qt::ArrowCursor);
}

void CorvaneViewer::VertGrabber_MouseEnter(help::PaintCanvas* canvas)
{
    canvas->setCursor(Qt::SizeHorCursor);
}

void CorvaneViewer::VertGrabber_MouseExit(help::PaintCanvas* canvas)
{
    canvas->setCursor(Qt::ArrowCursor);
}

void CorvaneViewer::Event_Resized()
{
    // The controls have followed their locks; a dragged splitter stays
    // where it was put (its formulas are what the locks give).
    if (m_splitter >= 0)
        applySplitter(m_splitter);
    // Runs after applySplitter, so x is already right and only the height changes: a window 601
    // high puts the grip's top at 300.
    if (help::PaintCanvas* grip = VertGrabber())
        grip->move(grip->x(), static_cast<int>(std::trunc(height() / 2.0)));
}

void CorvaneViewer::mousePressEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    // Each press sets the flag afresh, so a press outside the strip or with another button ends a
    // drag that was still marked.
    m_dragging = event->button() == Qt::LeftButton && Event_MouseDown(at.x(), at.y());
    QWidget::mousePressEvent(event);
}

void CorvaneViewer::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    // The button is tested as well as the flag, so a release that never arrived here cannot leave
    // the splitter following the pointer.
    if (m_dragging && (event->buttons() & Qt::LeftButton))
        Event_MouseDrag(at.x(), at.y());
    else
        Event_MouseMove(at.x(), at.y());
    QWidget::mouseMoveEvent(event);
}

void CorvaneViewer::mouseReleaseEvent(QMouseEvent* event)
{
    m_dragging = false;
    QWidget::mouseReleaseEvent(event);
}
