/*
 * Works out each control's rectangle from design rectangles and locked edges, then places the
 * widgets. A slot is an index into m_entries, and a parent has to be added before its children
 * because Apply makes a single pass. Apply and RectFor share compute and start from the design
 * sizes on every call, so repeated resizing gathers no rounding or clamping error.
 */
#include "platform/AnchorEngine.h"

#include "platform/TabPanel.h"

namespace platform {

Locks Locks::FromText(const QString& text)
{
    Locks locks;
    // Single letters count, not words: "left" would lock left and also top, through its T. "none"
    // holds none of the four letters, so ToText's output reads back unchanged.
    for (const QChar c : text) {
        switch (c.toUpper().unicode()) {
        case 'L': locks.left = true; break;
        case 'T': locks.top = true; break;
        case 'R': locks.right = true; break;
        case 'B': locks.bottom = true; break;
        default: break;
        }
    }
    return locks;
}

QString Locks::ToText() const
{
    QStringList parts;
    if (left)
        parts << QStringLiteral("L");
    if (top)
        parts << QStringLiteral("T");
    if (right)
        parts << QStringLiteral("R");
    if (bottom)
        parts << QStringLiteral("B");
    return parts.isEmpty() ? QStringLiteral("none") : parts.join(' ');
}

AnchorEngine::AnchorEngine(QSize designSize)
    : m_designSize(designSize)
{
}

int AnchorEngine::Add(QWidget* widget, QRect designRect, Locks locks, int parentSlot)
{
    m_entries.push_back({widget, designRect, locks, parentSlot});
    return static_cast<int>(m_entries.size()) - 1;
}

// Moves nothing until the next Apply. Children keep their own design rectangles, so their offsets
// are then measured from the new one.
void AnchorEngine::Redesign(int slot, QRect designRect, Locks locks)
{
    Entry& e = m_entries.at(static_cast<size_t>(slot));
    e.design = designRect;
    e.locks = locks;
}

QRect AnchorEngine::compute(const Entry& e, const QRect& parentNow, const QRect& parentDesign) const
{
    const int dw = parentNow.width() - parentDesign.width();
    const int dh = parentNow.height() - parentDesign.height();
    int x = parentNow.x() + (e.design.x() - parentDesign.x());
    int y = parentNow.y() + (e.design.y() - parentDesign.y());
    int w = e.design.width();
    int h = e.design.height();
    // With a parent grown from 400 to 500 wide, a control at x 10, width 50 becomes 150 wide with
    // both edges locked, or moves to x 110 with right alone.
    if (e.locks.right) {
        if (e.locks.left)
            w += dw;
        else
            x += dw;
    }
    if (e.locks.bottom) {
        if (e.locks.top)
            h += dh;
        else
            y += dh;
    }
    return {x, y, std::max(0, w), std::max(0, h)};
}

QRect AnchorEngine::RectFor(int slot, QSize size) const
{
    // Ends the recursion: slot -1 is the window itself.
    if (slot < 0 || slot >= static_cast<int>(m_entries.size()))
        return QRect(QPoint(0, 0), size);
    const Entry& e = m_entries[static_cast<size_t>(slot)];
    const QRect parentNow = RectFor(e.parent, size);
    const QRect parentDesign = e.parent < 0 ? QRect(QPoint(0, 0), m_designSize)
                                            : m_entries[static_cast<size_t>(e.parent)].design;
    return compute(e, parentNow, parentDesign);
}

void AnchorEngine::Apply(QSize size)
{
    // Parents come before their children, so one pass in order suffices.
    std::vector<QRect> now;
    // Needed for more than speed: parentNow refers into this vector and is used after push_back,
    // so a reallocation would leave it dangling.
    now.reserve(m_entries.size());
    const QRect root(QPoint(0, 0), size);
    const QRect rootDesign(QPoint(0, 0), m_designSize);
    for (const Entry& e : m_entries) {
        const bool top = e.parent < 0 || e.parent >= static_cast<int>(now.size());
        const QRect& parentNow = top ? root : now[static_cast<size_t>(e.parent)];
        const QRect& parentDesign = top ? rootDesign : m_entries[static_cast<size_t>(e.parent)].design;
        const QRect r = compute(e, parentNow, parentDesign);
        now.push_back(r);
        // A deleted widget's rectangle is still pushed, which keeps slots aligned and its children
        // placed.
        if (!e.widget)
            continue;
        e.widget->setGeometry(r.translated(-parentNow.topLeft()));
        if (auto* panel = qobject_cast<TabPanel*>(e.widget.data()))
            panel->SyncPages();
    }
}

} // namespace platform
