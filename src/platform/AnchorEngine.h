#pragma once
// Keeps locked edges at their distance from the same edge of the parent
// control when the window is resized. Positions are worked out from the
// design rectangles alone, so a control on a hidden page or in a hidden
// group follows the window as exactly as a visible one.
//
// Per axis: both edges locked stretches; only the far edge (right or
// bottom) locked moves with it; otherwise the control keeps its place and
// size relative to its parent.

#include <QPointer>
#include <QRect>
#include <QSize>
#include <QWidget>
#include <vector>

namespace platform {

struct Locks {
    bool left = false;
    bool top = false;
    bool right = false;
    bool bottom = false;

    // "L T R B" style text: the letters present are the locked edges.
    static Locks FromText(const QString& text);
    QString ToText() const;
};

class AnchorEngine {
public:
    // The window's content area at its design size.
    explicit AnchorEngine(QSize designSize = {});

    void SetDesignSize(QSize size) { m_designSize = size; }
    QSize DesignSize() const { return m_designSize; }

    // Add a control. `designRect` is in window coordinates; `parentSlot` is
    // the slot of the control it is locked against (-1: the window). The
    // widget's Qt parent must sit at the parent control's top-left corner
    // (a page of a tab panel covers the whole panel). Returns the slot.
    int Add(QWidget* widget, QRect designRect, Locks locks, int parentSlot);

    // A control placed anew at run time (a line grown to hold its words):
    // its design rectangle and locks from now on.
    void Redesign(int slot, QRect designRect, Locks locks);
    QRect DesignRect(int slot) const { return m_entries.at(static_cast<size_t>(slot)).design; }

    // Place every control for a content area of `size`.
    void Apply(QSize size);

    // Where slot `slot` is in window coordinates at content size `size`.
    QRect RectFor(int slot, QSize size) const;

private:
    struct Entry {
        QPointer<QWidget> widget;
        QRect design;
        Locks locks;
        int parent;
    };
    QRect compute(const Entry& e, const QRect& parentNow, const QRect& parentDesign) const;

    QSize m_designSize;
    std::vector<Entry> m_entries;
};

} // namespace platform
