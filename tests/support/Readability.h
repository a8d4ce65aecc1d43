#pragma once
// A window read as a user sees it: for every control that shows text, the
// colour its text is drawn in against the colour under it, that colour read
// from the window as rendered (the most common pixel of the control's own
// area). And the desktops the reading is made on: the default palette, a
// dark one as Fusion and qt6ct's dark schemes set it, the palette a platform
// theme gives (ctest runs the tables under each of qt6ct's colour schemes),
// and a palette switched while the program runs.

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QSettings>
#include <QTest>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QRadioButton>
#include <QTextBlock>
#include <QAbstractTextDocumentLayout>
#include <QScrollBar>
#include <QTextDocument>
#include <QTextEdit>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <vector>

namespace testsupport {

// Relative luminance and the contrast ratio of two colours, by the web's
// accessibility rules.
inline double Luminance(const QColor& c)
{
    const auto lin = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * lin(c.redF()) + 0.7152 * lin(c.greenF()) + 0.0722 * lin(c.blueF());
}

inline double Contrast(const QColor& a, const QColor& b)
{
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The palette a dark colour scheme gives every window.
inline QPalette DarkPalette()
{
    QPalette p;
    const QColor window(0x35, 0x35, 0x35), base(0x2A, 0x2A, 0x2A), text(0xF0, 0xF0, 0xF0);
    for (const auto& [role, colour] : std::initializer_list<std::pair<QPalette::ColorRole, QColor>>{
             {QPalette::Window, window}, {QPalette::WindowText, text}, {QPalette::Base, base},
             {QPalette::AlternateBase, window}, {QPalette::ToolTipBase, base}, {QPalette::ToolTipText, text},
             {QPalette::PlaceholderText, QColor(0x9A, 0x9A, 0x9A)}, {QPalette::Text, text},
             {QPalette::Button, window}, {QPalette::ButtonText, text}, {QPalette::BrightText, Qt::red},
             {QPalette::Light, QColor(0x4A, 0x4A, 0x4A)}, {QPalette::Midlight, QColor(0x42, 0x42, 0x42)},
             {QPalette::Mid, QColor(0x25, 0x25, 0x25)}, {QPalette::Dark, QColor(0x20, 0x20, 0x20)},
             {QPalette::Shadow, Qt::black}, {QPalette::Highlight, QColor(0x2A, 0x82, 0xDA)},
             {QPalette::HighlightedText, Qt::white}, {QPalette::Link, QColor(0x5A, 0xAA, 0xFF)}})
        p.setColor(role, colour);
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x80, 0x80, 0x80));
    p.setColor(QPalette::Disabled, QPalette::Text, QColor(0x80, 0x80, 0x80));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x80, 0x80, 0x80));
    return p;
}

// The desktop's palette for a scope: set before the windows are built, as
// a platform theme sets it at start-up.
class DesktopPalette {
public:
    explicit DesktopPalette(bool dark)
        : m_was(QApplication::palette())
    {
        if (dark)
            QApplication::setPalette(DarkPalette());
    }
    ~DesktopPalette() { QApplication::setPalette(m_was); }
    DesktopPalette(const DesktopPalette&) = delete;
    DesktopPalette& operator=(const DesktopPalette&) = delete;

private:
    QPalette m_was;
};

// The desktop the tests run on, for their messages: the colour scheme ctest
// gave the platform theme, or the default.
inline QString DesktopPaletteName()
{
    const QString named = qEnvironmentVariable("VLA_TEST_PALETTE_NAME");
    return named.isEmpty() ? QStringLiteral("default palette") : named;
}

// A colour of one of qt6ct's colour scheme files.
inline QColor SchemeColour(const QString& schemeFile, QPalette::ColorRole role)
{
    const QSettings scheme(schemeFile, QSettings::IniFormat);
    // The roles in QPalette's order.
    const QStringList active = scheme.value(QStringLiteral("ColorScheme/active_colors")).toStringList();
    return active.size() > role ? QColor(active.at(role).trimmed()) : QColor();
}

// Switches the desktop between a light and a dark palette while the
// program runs, as the desktop does. Under qt6ct (ctest names its schemes'
// folder in VLA_TEST_QT6CT_COLORS) through its configuration file in the
// test's own settings folder, written as its settings window writes it:
// qt6ct watches the file and gives the running program the scheme's
// palette. Elsewhere the application's palette is set, as a platform theme
// sets it. The desktop is light again at the end.
class PaletteSwitch {
public:
    PaletteSwitch()
        : m_was(QApplication::palette())
        , m_colors(qEnvironmentVariable("VLA_TEST_QT6CT_COLORS"))
    {
    }
    ~PaletteSwitch()
    {
        if (m_colors.isEmpty())
            QApplication::setPalette(m_was);
        else
            To(false);
    }
    PaletteSwitch(const PaletteSwitch&) = delete;
    PaletteSwitch& operator=(const PaletteSwitch&) = delete;

    // Dark or light; false when the palette did not change within 30 s.
    bool To(bool dark)
    {
        if (!m_colors.isEmpty())
            return ToScheme(m_colors + (dark ? QStringLiteral("/darker.conf") : QStringLiteral("/airy.conf")));
        QApplication::setPalette(dark ? DarkPalette() : m_was);
        settle();
        return true;
    }

    // Under qt6ct, each of its colour schemes the test has switched to (the
    // folder's schemes, by name); elsewhere the dark and the light palette.
    QStringList Schemes() const
    {
        if (m_colors.isEmpty())
            return {QStringLiteral("dark"), QStringLiteral("light")};
        return QDir(m_colors).entryList({QStringLiteral("*.conf")}, QDir::Files, QDir::Name);
    }

    // One of Schemes(); false when the palette did not change within 30 s.
    bool ToNamed(const QString& name)
    {
        if (m_colors.isEmpty())
            return To(name == QLatin1String("dark"));
        return ToScheme(m_colors + QLatin1Char('/') + name);
    }

private:
    // qt6ct's settings window writing its configuration file.
    bool ToScheme(const QString& scheme)
    {
        QSaveFile conf(qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/qt6ct/qt6ct.conf"));
        conf.open(QIODevice::WriteOnly);
        conf.write("[Appearance]\ncolor_scheme_path=" + scheme.toUtf8() + "\ncustom_palette=true\nstyle=Fusion\n");
        // The scheme has reached the program once the palette holds its
        // colours (two schemes share no window, base and text alike).
        const auto reached = [&] {
            const QPalette now = QApplication::palette();
            for (const QPalette::ColorRole role : {QPalette::Window, QPalette::Base, QPalette::Text})
                if (now.color(role) != SchemeColour(scheme, role))
                    return false;
            return true;
        };
        const bool changed = conf.commit() && SchemeColour(scheme, QPalette::Window).isValid() &&
                             QTest::qWaitFor(reached, 30000);
        settle();
        return changed;
    }

    // What the program does on the change is done.
    static void settle()
    {
        QCoreApplication::processEvents();
        QTest::qWait(50);
    }

    QPalette m_was;
    QString m_colors;
};

struct TextReading {
    QString control; // object name, or class name
    QString text;
    QColor colour;
    QColor under;
    double ratio = 0;
};

// The most common colour in `area` of `image`.
inline QColor CommonColour(const QImage& image, QRect area)
{
    area &= image.rect();
    QHash<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            ++counts[image.pixel(x, y) | 0xFF000000u];
    QRgb best = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            best = it.key();
        }
    return QColor::fromRgb(best);
}

// Whether `area` shows some of `block` (scrolled into its view).
inline bool InView(const QTextEdit* area, const QTextBlock& block)
{
    const QRectF at = area->document()->documentLayout()->blockBoundingRect(block).translated(
        -area->horizontalScrollBar()->value(), -area->verticalScrollBar()->value());
    return at.intersects(QRectF(area->viewport()->rect()));
}

// The colour `area` draws a stretch of its text in: a colour laid over it
// (an extra selection), else its own, else the area's text colour.
inline QColor DrawnColour(const QTextEdit* area, const QTextFragment& part)
{
    const int from = part.position(), to = part.position() + part.length();
    for (const QTextEdit::ExtraSelection& over : area->extraSelections())
        if (over.cursor.selectionStart() <= from && to <= over.cursor.selectionEnd()
            && over.format.hasProperty(QTextFormat::ForegroundBrush))
            return over.format.foreground().color();
    const QTextCharFormat own = part.charFormat();
    return own.hasProperty(QTextFormat::ForegroundBrush) ? own.foreground().color()
                                                         : area->palette().color(QPalette::Active, QPalette::Text);
}

// Every enabled control of `window` that shows text, with its reading;
// the window is rendered first (it need not be on a screen).
inline std::vector<TextReading> ReadTexts(QWidget* window)
{
    const QImage image = window->grab().toImage();
    std::vector<TextReading> out;
    // Inside the control's frame, where its text is drawn: a style draws a
    // button's face as a gradient (no one colour of it is common) inside
    // an outline of one colour, which no text is drawn on.
    const auto under = [&](const QWidget* w) {
        const QRect area(w->mapTo(window, QPoint(0, 0)), w->size());
        return CommonColour(image, area.width() > 12 && area.height() > 12 ? area.adjusted(3, 3, -3, -3) : area);
    };
    const auto add = [&](const QWidget* w, const QString& text, const QColor& colour, const QColor& below) {
        const QString name = w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className())
                                                       : w->objectName();
        out.push_back({name, text.left(40), colour, below, Contrast(colour, below)});
    };
    for (QWidget* w : window->findChildren<QWidget*>()) {
        // Only what the window shows: a control placed beyond its edges
        // is not seen.
        const QRect shown = QRect(w->mapTo(window, QPoint(0, 0)), w->size()) & image.rect();
        if (!w->isVisibleTo(window) || !w->isEnabled() || shown.isEmpty())
            continue;
        const QPalette& p = w->palette();
        if (auto* label = qobject_cast<QLabel*>(w)) {
            if (!label->text().trimmed().isEmpty())
                add(w, label->text(), p.color(QPalette::Active, label->foregroundRole()), under(w));
        } else if (qobject_cast<QRadioButton*>(w) || qobject_cast<QCheckBox*>(w)) {
            const auto* button = static_cast<QAbstractButton*>(w);
            if (!button->text().isEmpty())
                add(w, button->text(), p.color(QPalette::Active, QPalette::WindowText), under(w));
        } else if (auto* button = qobject_cast<QPushButton*>(w)) {
            if (!button->text().isEmpty())
                add(w, button->text(), p.color(QPalette::Active, QPalette::ButtonText), under(w));
        } else if (auto* field = qobject_cast<QLineEdit*>(w)) {
            if (!field->text().isEmpty())
                add(w, field->text(), p.color(QPalette::Active, QPalette::Text), under(w));
        } else if (auto* area = qobject_cast<QTextEdit*>(w)) {
            // Each stretch of the text in the colour it is drawn in once the
            // area is scrolled to it, as a reader scrolls a page at a time.
            const QColor below = under(area->viewport());
            QScrollBar* bar = area->verticalScrollBar();
            const int was = bar->value();
            int next = 0;  // the first block not read yet
            for (int at = bar->minimum();; at += std::max(1, bar->pageStep())) {
                bar->setValue(std::min(at, bar->maximum()));
                for (QTextBlock block = area->cursorForPosition(QPoint(0, 0)).block();
                     block.isValid() && InView(area, block); block = block.next()) {
                    if (block.blockNumber() < next)
                        continue;
                    next = block.blockNumber() + 1;
                    for (auto it = block.begin(); !it.atEnd(); ++it) {
                        const QTextFragment part = it.fragment();
                        if (!part.text().trimmed().isEmpty())
                            add(w, part.text(), DrawnColour(area, part), below);
                    }
                }
                if (bar->value() >= bar->maximum())
                    break;
            }
            bar->setValue(was);
        }
    }
    return out;
}

} // namespace testsupport
