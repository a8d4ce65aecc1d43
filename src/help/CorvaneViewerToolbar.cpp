// The help window's drawn buttons: the toolbar band with Back, Next,
// History, Home and Print, the three tab buttons, and the picture set-up.
// Each button keeps its state here and draws itself in its own paint
// pass; the Paint methods reset what they must and ask for that pass.
#include "help/CorvaneEngine.h"
#include "help/CorvaneViewer.h"

#include <QPainter>
#include <QPushButton>

namespace {

// What drawToolButton needs for one button. The base picture is the normal look and also sets the
// drawn size; offset is where its top left corner goes.
struct ToolSpec {
    PictureRef (*base)();
    PictureRef (*active)(); // nullptr: the button has no active look
    PictureRef (*mask)();
    QPoint offset;
};

const ToolSpec& specOf(CorvaneViewer::ToolButton button)
{
    // The enum's number is the index, so the rows must stand in the order of ToolButton's values.
    // A new button needs its row here and its case in toolCanvas and toolActive.
    static const ToolSpec specs[] = {
        {::navback, ::navbackcr, ::navbackmask, {2, 4}},
        {::navnext, ::navnextcr, ::navnextmask, {4, 4}},
        {::navhistory, ::navhistorycr, ::navhistorymask, {3, 4}},
        {::navhome, nullptr, ::navhomemask, {4, 4}},
        {::navprint, nullptr, ::navprintmask, {4, 4}},
    };
    return specs[static_cast<int>(button)];
}

// The four one-pixel lines around a canvas of `size`.
void drawFrame(QPainter& g, QSize size, const QColor& colour)
{
    const int w = size.width();
    const int h = size.height();
    g.setPen(colour);
    // The far lines sit at w - 1 and h - 1, the last column and row inside the canvas. Ends that
    // run on to w or h are clipped.
    g.drawLine(0, 0, 0, h);
    g.drawLine(0, 0, w, 0);
    g.drawLine(w - 1, 0, w - 1, h);
    g.drawLine(0, h - 1, w, h - 1);
}

} // namespace

QColor CorvaneViewer::BarColour() const
{
    // The platform's dark bevel colour, asked afresh at every fill.
    return palette().color(QPalette::Dark);
}

// Can give null, for a value outside the switch or a canvas that is not there, so callers test the
// result before using it.
help::PaintCanvas* CorvaneViewer::toolCanvas(ToolButton button) const
{
    switch (button) {
    case ToolButton::Back: return BtnBack();
    case ToolButton::Next: return BtnNext();
    case ToolButton::History: return BtnHistory();
    case ToolButton::Home: return BtnHome();
    case ToolButton::Print: return BtnPrint();
    }
    return nullptr;
}

// Decides two things: whether drawToolButton may show the active picture, and whether hoverTool
// frames the button on entry. Home and Print count as active for the hover, though their null
// active picture keeps them on the base look.
bool CorvaneViewer::toolActive(ToolButton button) const
{
    switch (button) {
    case ToolButton::Back: return IsBackHistory;
    case ToolButton::Next: return IsNextHistory;
    case ToolButton::History: return IsBackHistory || IsNextHistory;
    case ToolButton::Home:
    case ToolButton::Print: return true;
    }
    return false;
}

void CorvaneViewer::installToolPainters()
{
    for (ToolButton b : {ToolButton::Back, ToolButton::Next, ToolButton::History, ToolButton::Home, ToolButton::Print}) {
        help::PaintCanvas* canvas = toolCanvas(b);
        if (!canvas)
            continue;
        // The button covers itself wholly: its own repaint must not repaint
        // the bar beneath (whose paint resets every button).
        canvas->setAttribute(Qt::WA_OpaquePaintEvent, true);
        // The hook holds a bare pointer to this viewer, so it must not run after the viewer is
        // gone. The button is captured by value, as b changes with each turn of the loop.
        canvas->SetPaintHook([this, b] { drawToolButton(b); });
    }
}

// Draws from stored state alone: the history flags pick the picture and m_toolEdge picks the edge.
// Code that changes either must ask the canvas for an update to make it show.
void CorvaneViewer::drawToolButton(ToolButton button)
{
    help::PaintCanvas* canvas = toolCanvas(button);
    QPainter* g = canvas ? canvas->Graphics() : nullptr;
    if (!g)
        return;
    if (button == ToolButton::Print && !ShowPrintButton)
        return;
    g->fillRect(canvas->rect(), BarColour());
    const ToolSpec& spec = specOf(button);
    // A missing picture leaves the button in the bar colour.
    if (const PictureRef base = spec.base()) {
        // Back with IsBackHistory set shows its active picture; without it, the base one. Home and
        // Print have no active picture and stop at the null test.
        const bool active = spec.active && toolActive(button);
        const PictureRef shown = active ? spec.active() : base;
        const PictureRef mask = spec.mask();
        // The base picture's size is used for both looks, so the button does not change size when
        // history comes or goes.
        if (shown)
            g->drawImage(spec.offset, help::Compose(shown.get(), mask.get(), base->Image().size(), canvas->devicePixelRatioF()));
    }
    // Drawn last so that the edge lies over the picture. Cleared draws the same four lines in the
    // bar colour, while None draws no lines and leaves picture pixels at the border visible.
    const Edge edge = m_toolEdge[static_cast<int>(button)];
    if (edge == Edge::Frame)
        drawFrame(*g, canvas->size(), LightShade);
    else if (edge == Edge::Cleared)
        drawFrame(*g, canvas->size(), BarColour());
}

void CorvaneViewer::paintTool(ToolButton button)
{
    // Drops a hover frame as well: it comes back only when the pointer next enters the button.
    m_toolEdge[static_cast<int>(button)] = Edge::None;
    if (help::PaintCanvas* canvas = toolCanvas(button))
        canvas->update();
}

void CorvaneViewer::hoverTool(ToolButton button, bool entered)
{
    // Only entry is refused on an inactive button. Leaving always goes through, so a button that
    // lost its history while under the pointer still loses its frame.
    if (entered && !toolActive(button))
        return;
    m_toolEdge[static_cast<int>(button)] = entered ? Edge::Frame : Edge::Cleared;
    if (help::PaintCanvas* canvas = toolCanvas(button))
        canvas->update();
}

void CorvaneViewer::PaintBack()
{
    paintTool(ToolButton::Back);
}

void CorvaneViewer::PaintNext()
{
    paintTool(ToolButton::Next);
}

void CorvaneViewer::PaintHistory()
{
    paintTool(ToolButton::History);
}

void CorvaneViewer::PaintHome()
{
    paintTool(ToolButton::Home);
}

void CorvaneViewer::PaintPrint()
{
    if (!ShowPrintButton)
        return;
    paintTool(ToolButton::Print);
}

void CorvaneViewer::TopNavSpacer_Paint(help::PaintCanvas* canvas)
{
    if (QPainter* g = canvas->Graphics())
        g->fillRect(canvas->rect(), BarColour());
}

void CorvaneViewer::TopNavBar_Paint(help::PaintCanvas* canvas)
{
    QPainter* g = canvas->Graphics();
    if (!g)
        return;
    const int w = canvas->width();
    const int h = canvas->height();
    g->fillRect(canvas->rect(), BarColour());
    g->setPen(DarkShade);
    g->drawLine(0, 0, 0, h);
    g->drawLine(0, h - 1, w, h - 1);
    // These calls draw nothing themselves. Each clears the button's edge state and asks for that
    // button's own paint pass, so a repaint of the bar also removes any hover frame.
    PaintBack();
    PaintHistory();
    PaintNext();
    PaintHome();
    if (ShowPrintButton)
        PaintPrint();
}

void CorvaneViewer::BtnBack_MouseEnter(help::PaintCanvas*)
{
    hoverTool(ToolButton::Back, true);
}

void CorvaneViewer::BtnBack_MouseExit(help::PaintCanvas*)
{
    hoverTool(ToolButton::Back, false);
}

void CorvaneViewer::BtnNext_MouseEnter(help::PaintCanvas*)
{
    hoverTool(ToolButton::Next, true);
}

void CorvaneViewer::BtnNext_MouseExit(help::PaintCanvas*)
{
    hoverTool(ToolButton::Next, false);
}

void CorvaneViewer::BtnHome_MouseEnter(help::PaintCanvas*)
{
    hoverTool(ToolButton::Home, true);
}

void CorvaneViewer::BtnHome_MouseExit(help::PaintCanvas*)
{
    hoverTool(ToolButton::Home, false);
}

void CorvaneViewer::BtnPrint_MouseEnter(help::PaintCanvas*)
{
    hoverTool(ToolButton::Print, true);
}

void CorvaneViewer::BtnPrint_MouseExit(help::PaintCanvas*)
{
    hoverTool(ToolButton::Print, false);
}

void CorvaneViewer::BtnHistory_MouseEnter(help::PaintCanvas*)
{
    hoverTool(ToolButton::History, true);
}

void CorvaneViewer::BtnHistory_MouseExit(help::PaintCanvas*)
{
    hoverTool(ToolButton::History, false);
}

bool CorvaneViewer::BtnPrint_MouseDown(help::PaintCanvas*, int, int)
{
    if (ShowPrintButton)
        CorvaneGlobals::CVPrint();
    return false;
}

void CorvaneViewer::ConfigureGraphics()
{
    // The pictures are shared: the mode set here holds for every later user.
    if (const PictureRef grip = ::grabber()) {
        // Set before Drawn() is called, and likewise before ToIcon() below; keep that order so
        // that both work on a picture already in this mode.
        grip->Transparent = 1;
        if (VertGrabber())
            VertGrabber()->SetBackdrop(grip->Drawn());
    }
    if (const PictureRef find = ::navfind()) {
        find->Transparent = 1;
        if (SearchBtn()) {
            SearchBtn()->setIcon(find->ToIcon());
            SearchBtn()->setIconSize(find->Image().size());
        }
    }
    // The list copies references, not pictures, so the change reaches the pictures the members
    // point to. PaintContents draws IconCategory afterwards.
    for (const PictureRef& icon : {IconCategory, IconCategoryOpen, IconPage})
        if (icon)
            icon->Transparent = 1;
}

// --- tab buttons -------------------------------------------------------------

void CorvaneViewer::drawTab(help::PaintCanvas* canvas, bool selected, bool leftLine, const Picture* icon,
                            const Picture* mask)
{
    QPainter* g = canvas ? canvas->Graphics() : nullptr;
    // With no painter to hand, the tab is only marked for repaint and the given `selected` is
    // dropped. The Paint handlers below work it out again from HelpTabs(), so that value must be
    // right by the time the pass runs.
    if (!g) {
        if (canvas)
            canvas->update();
        return;
    }
    const int w = canvas->width();
    const int h = canvas->height();
    // A chosen tab is open: the window behind shows through and no bottom
    // line closes it off from the list below.
    if (!selected)
        g->fillRect(canvas->rect(), LightShade);
    g->setPen(DarkShade);
    g->drawLine(0, 0, w, 0);
    g->drawLine(w - 1, 0, w - 1, h);
    // Contents passes false here, Index and Search pass true; the right-hand line above is drawn
    // for all three.
    if (leftLine)
        g->drawLine(0, 0, 0, h);
    if (!selected)
        g->drawLine(0, h - 1, w, h - 1);
    // A missing icon leaves the face and its lines.
    if (icon)
        g->drawImage(QPoint(10, 8), help::Compose(icon, mask, icon->Image().size(), canvas->devicePixelRatioF()));
}

void CorvaneViewer::PaintContents(bool selected)
{
    // The local reference keeps the mask held while drawTab works with the bare pointer.
    const PictureRef mask = ::contentsmask();
    drawTab(BtnContents(), selected, false, IconCategory.get(), mask.get());
}

void CorvaneViewer::PaintIndex(bool selected)
{
    const PictureRef icon = ::navindex();
    const PictureRef mask = ::navindexmask();
    drawTab(BtnIndex(), selected, true, icon.get(), mask.get());
}

void CorvaneViewer::PaintSearch(bool selected)
{
    const PictureRef icon = ::navsearch();
    const PictureRef mask = ::navsearchmask();
    drawTab(BtnSearch(), selected, true, icon.get(), mask.get());
}

void CorvaneViewer::BtnContents_Paint(help::PaintCanvas*)
{
    // The value of HelpTabs() is the chosen tab's number: 0 for Contents, 1 for Index and 2 for
    // Search. The three handlers must agree with that order.
    PaintContents(HelpTabs()->Value() == 0);
}

void CorvaneViewer::BtnIndex_Paint(help::PaintCanvas*)
{
    PaintIndex(HelpTabs()->Value() == 1);
}

void CorvaneViewer::BtnSearch_Paint(help::PaintCanvas*)
{
    PaintSearch(HelpTabs()->Value() == 2);
}
