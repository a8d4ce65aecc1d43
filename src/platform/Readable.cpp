#include "platform/Readable.h"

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
    const QColor end = ContrastRatio(Qt::white, under) >= ContrastRatio(Qt::black, under) ? QColor(Qt::white)
                                                                                          : QColor(Qt::black);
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

void KeepTextReadable(QWidget* widget, const QColor& under)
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

void PickStoredTextColours(QWidget* widget)
{
    const QPalette& p = widget->palette();
    const QPalette::ColorRole role = textRole(widget);
    const QPalette::ColorRole under = editsText(widget) ? QPalette::Base : QPalette::Window;
    // Only where the control's row set a colour, of its text or of its
    // background; the palette's own pairs read.
    if (!p.isBrushSet(QPalette::Active, role) && !p.isBrushSet(QPalette::Active, under))
        return;
    KeepTextReadable(widget, p.color(QPalette::Active, under));
}

} // namespace platform
