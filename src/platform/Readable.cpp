#include "platform/Readable.h"

#include "platform/Controls.h"
#include "platform/TabPanel.h"

#include <QAbstractScrollArea>
#include <QLineEdit>
#include <QPalette>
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
// The design's other colours of a control (a field's base), by role.
constexpr char kDesignRoles[] = "vlaDesignRoles";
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

} // namespace

QColor GroundUnder(const QWidget* widget)
{
    const QPalette& own = widget->palette();
    if (editsText(widget))
        return own.color(QPalette::Active, QPalette::Base);
    if (const auto* panel = qobject_cast<const RectangleShape*>(widget->property(kStandsOn).value<QObject*>()))
        return panel->fillRole ? own.color(QPalette::Active, *panel->fillRole) : panel->fillColor;
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (const auto* panel = qobject_cast<const TabPanel*>(w); panel && w != widget)
            return panel->PageColour(own);
        if (w->autoFillBackground() || w->isWindow())
            return own.color(QPalette::Active, w->backgroundRole());
    }
    return own.color(QPalette::Active, QPalette::Window);
}

void SetDesignColour(QWidget* control, QPalette::ColorRole role, const QColor& colour)
{
    if (role == textRole(control)) {
        control->setProperty(kDesignText, colour);
    } else {
        QVariantMap roles = control->property(kDesignRoles).toMap();
        roles.insert(QString::number(role), colour);
        control->setProperty(kDesignRoles, roles);
    }
    QPalette p = control->palette();
    p.setColor(role, colour);
    control->setPalette(p);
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

void PickStoredColoursAgain(QWidget* control)
{
    // Giving the colours again changes the palette, which calls this again.
    static const QWidget* picking = nullptr;
    const QVariant design = control->property(kDesignText);
    const QVariantMap roles = control->property(kDesignRoles).toMap();
    if (picking == control || (!design.isValid() && roles.isEmpty()))
        return;
    const QWidget* const was = picking;
    picking = control;
    QPalette p = control->palette();
    for (auto it = roles.cbegin(); it != roles.cend(); ++it)
        p.setColor(static_cast<QPalette::ColorRole>(it.key().toInt()), it.value().value<QColor>());
    control->setPalette(p);
    if (design.isValid()) {
        const QVariant painted = control->property(kPaintedGround);
        const bool standsOnPanel = control->property(kStandsOn).isValid();
        pickFor(control, painted.isValid() ? painted.value<QColor>()
                         : standsOnPanel   ? GroundUnder(control)
                                           : hardestGround(control, GroundUnder(control)));
    }
    picking = was;
}

std::optional<QColor> RepickedColour(const QTextCharFormat& format, const QColor& under)
{
    const QVariant design = format.property(kDesignFormat);
    if (!design.isValid())
        return std::nullopt;
    const QColor picked = ReadableOn(design.value<QColor>(), under);
    if (format.foreground().color() == picked)
        return std::nullopt;
    return picked;
}

} // namespace platform
