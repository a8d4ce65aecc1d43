#include "platform/Readable.h"

#include "platform/Controls.h"
#include "platform/TabPanel.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QEvent>
#include <QLineEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QPalette>
#include <QPointer>
#include <QTimer>
#include <QVariant>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace platform {
namespace {

// The designed text colour is kept on the control, so a later pick (the
// control put on a painted panel) starts from the design, not from an
// earlier pick.
constexpr char kDesignText[] = "vlaDesignTextColour";
// A ground the program paints itself (a panel painted white), which no
// palette changes; without it the ground is read from what is drawn.
constexpr char kPaintedGround[] = "vlaPaintedGround";
// A panel the program paints that a control stands on.
constexpr char kStandsOn[] = "vlaStandsOn";
// A stretch of a text area's text coloured from a design colour.
constexpr int kDesignFormat = QTextFormat::UserProperty + 0x5601;

double channel(double c)
{
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double luminance(const QColor& c)
{
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

QColor mix(const QColor& from, const QColor& to, double t)
{
    const auto at = [t](double a, double b) { return a + (b - a) * t; };
    return QColor::fromRgbF(float(at(from.redF(), to.redF())), float(at(from.greenF(), to.greenF())),
                            float(at(from.blueF(), to.blueF())));
}

bool editsText(const QWidget* widget)
{
    return qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QAbstractScrollArea*>(widget);
}

QPalette::ColorRole textRole(const QWidget* widget)
{
    return editsText(widget) ? QPalette::Text : widget->foregroundRole();
}

// White or black, whichever stands further from `c`.
QColor furtherEnd(const QColor& c);

} // namespace

double ContrastRatio(const QColor& a, const QColor& b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor ReadableOn(const QColor& design, const QColor& under)
{
    if (ContrastRatio(design, under) >= kReadableContrast)
        return design;
    // Toward whichever end stands further from the background. A style
    // shades a panel (a tab's page, a frame within it) a little toward the
    // text's end: the colour must read on such a shade too.
    const QColor end = furtherEnd(under);
    // A grey has no hue to keep: the end itself reads best (black text on
    // a panel painted white, not the palest grey that passes).
    if (design.hsvSaturation() == 0 || design.hsvHue() < 0)
        return end;
    const QColor shaded = mix(under, end, 0.1);
    for (int step = 1; step <= 20; ++step) {
        const QColor c = mix(design, end, step / 20.0);
        if (ContrastRatio(c, under) >= kReadableContrast && ContrastRatio(c, shaded) >= kReadableContrast)
            return c;
    }
    return end;
}

namespace {

QColor furtherEnd(const QColor& c)
{
    return ContrastRatio(Qt::white, c) >= ContrastRatio(Qt::black, c) ? QColor(Qt::white) : QColor(Qt::black);
}

// What a control's text is picked against where the ground is read from
// what is drawn: that ground, or the window's own colour where the two lie
// on one side and the window stands nearer the text's end (a light tab
// page on a light window). A colour that reads on the nearer reads on both.
QColor hardestGround(const QWidget* widget, const QColor& drawn)
{
    if (editsText(widget))
        return drawn;
    const QColor window = widget->palette().color(QPalette::Active, QPalette::Window);
    const QColor end = furtherEnd(drawn);
    if (furtherEnd(window) != end)
        return drawn;
    return ContrastRatio(window, end) < ContrastRatio(drawn, end) ? window : drawn;
}

void pickFor(QWidget* widget, const QColor& under)
{
    const QPalette::ColorRole role = textRole(widget);
    QVariant design = widget->property(kDesignText);
    if (!design.isValid()) {
        design = widget->palette().color(QPalette::Active, role);
        widget->setProperty(kDesignText, design);
    }
    QPalette p = widget->palette();
    const QColor picked = ReadableOn(design.value<QColor>(), under);
    p.setColor(role, picked);
    // A check box or radio button draws its caption in either role,
    // depending on the style.
    if (role != QPalette::Text)
        for (const QPalette::ColorRole also : {QPalette::WindowText, QPalette::ButtonText})
            p.setColor(also, picked);
    widget->setPalette(p);
}

// The stretches of `area`'s text coloured from a design, picked again for
// its base.
void pickStretches(QTextEdit* area)
{
    const QColor under = area->palette().color(QPalette::Active, QPalette::Base);
    QTextCursor cursor(area->document());
    for (QTextBlock block = area->document()->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment part = it.fragment();
            const QVariant design = part.charFormat().property(kDesignFormat);
            if (!design.isValid())
                continue;
            cursor.setPosition(part.position());
            cursor.setPosition(part.position() + part.length(), QTextCursor::KeepAnchor);
            QTextCharFormat picked;
            picked.setForeground(ReadableOn(design.value<QColor>(), under));
            cursor.mergeCharFormat(picked);
        }
}

// Picks every window's colours again once the desktop's change has reached
// every control (the application hears of a new palette before its
// widgets do).
class DesktopFollower : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The application hears of a new palette while its loop runs; a
        // window whose palette follows the application's, whenever its
        // palette changes; every window of a new style.
        const QEvent::Type type = event->type();
        const bool window = watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow();
        const bool desktopChanged =
            (type == QEvent::ApplicationPaletteChange && watched == QCoreApplication::instance()) ||
            ((type == QEvent::PaletteChange || type == QEvent::StyleChange) && window);
        if (desktopChanged && !m_pending) {
            m_pending = true;
            QTimer::singleShot(0, this, [this] {
                m_pending = false;
                for (QWidget* window : QApplication::topLevelWidgets())
                    PickTextColoursAgain(window);
            });
        }
        return false;
    }

private:
    bool m_pending = false;
};

} // namespace

QColor GroundUnder(const QWidget* widget)
{
    if (editsText(widget))
        return widget->palette().color(QPalette::Active, QPalette::Base);
    if (const auto* panel = qobject_cast<const RectangleShape*>(widget->property(kStandsOn).value<QObject*>()))
        return panel->Fill();
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (const auto* panel = qobject_cast<const TabPanel*>(w); panel && w != widget)
            return panel->PageColour();
        if (w->autoFillBackground() || w->isWindow())
            return w->palette().color(QPalette::Active, w->backgroundRole());
    }
    return widget->palette().color(QPalette::Active, QPalette::Window);
}

void KeepTextReadable(QWidget* widget, const QColor& under)
{
    widget->setProperty(kPaintedGround, under);
    pickFor(widget, under);
}

void StandOnPanel(QWidget* control, QWidget* panel)
{
    control->setProperty(kStandsOn, QVariant::fromValue<QObject*>(panel));
    pickFor(control, GroundUnder(control));
}

void PickStoredTextColours(QWidget* widget)
{
    const QPalette& p = widget->palette();
    const QPalette::ColorRole role = textRole(widget);
    const QPalette::ColorRole under = editsText(widget) ? QPalette::Base : QPalette::Window;
    // Only where the control's row set a colour, of its text or of its
    // background; the palette's own pairs read.
    if (!p.isBrushSet(QPalette::Active, role) && !p.isBrushSet(QPalette::Active, under))
        return;
    pickFor(widget, hardestGround(widget, GroundUnder(widget)));
}

QTextCharFormat ReadableFormat(const QColor& design, const QColor& under)
{
    QTextCharFormat format;
    format.setProperty(kDesignFormat, design);
    format.setForeground(ReadableOn(design, under));
    return format;
}

void PickTextColoursAgain(QWidget* window)
{
    for (QTextEdit* area : window->findChildren<QTextEdit*>())
        pickStretches(area);
    QList<QWidget*> controls = window->findChildren<QWidget*>();
    controls.prepend(window);
    for (QWidget* control : controls) {
        if (!control->property(kDesignText).isValid())
            continue;
        const QVariant painted = control->property(kPaintedGround);
        const bool standsOnPanel = control->property(kStandsOn).isValid();
        pickFor(control, painted.isValid() ? painted.value<QColor>()
                         : standsOnPanel   ? GroundUnder(control)
                                           : hardestGround(control, GroundUnder(control)));
    }
}

void FollowDesktopPalette()
{
    static QPointer<DesktopFollower> follower;
    if (follower || !QCoreApplication::instance())
        return;
    follower = new DesktopFollower(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(follower);
}

} // namespace platform
