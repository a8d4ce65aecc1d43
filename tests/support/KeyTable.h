#pragma once
// The key table of a window as it shows (one page of each tab panel): for
// each control a user reaches by Alt and a letter, the letter it has and
// where Alt with that letter lands. Header-only.

#include "platform/KeyAccess.h"
#include "platform/TabPanel.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QShortcutEvent>
#include <QTest>
#include <map>
#include <vector>

namespace testsupport {

// Whether the character at `i` of `caption` is a letter it may take: a
// letter, or a digit that is the whole of one of its numbers ("Macro 1",
// "6:", "PF1"), never a digit of "Macro 11", "1.8" or "VLA2200".
inline bool MayTake(const QString& caption, qsizetype i)
{
    static const QRegularExpression ownDigit(QStringLiteral(R"((?<!\d)(?<!\d[.,])\d(?!\d)(?![.,]\d))"));
    return caption.at(i).isLetter() || ownDigit.match(caption, i).capturedStart() == i;
}

// Records a shortcut that reaches a button and keeps it from the button
// (its click would send a command, open a window or close this one).
class ShortcutCatcher : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Shortcut)
            return false;
        reached = watched;
        ambiguous = static_cast<QShortcutEvent*>(event)->isAmbiguous();
        return true;
    }
    QObject* reached = nullptr;
    bool ambiguous = false;
};

struct KeyRow {
    QWidget* control;
    QString caption;
    QChar letter; // null: none
};

inline bool TabStop(const QWidget* w)
{
    return (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus;
}

// The radio buttons of the group `box` titles (its own), where a user can
// Tab into them.
inline QList<QRadioButton*> TitledGroup(const QGroupBox* box)
{
    const QList<QRadioButton*> group = box->findChildren<QRadioButton*>(Qt::FindDirectChildrenOnly);
    const bool reached = std::any_of(group.begin(), group.end(), [](const QRadioButton* r) { return TabStop(r); });
    return reached && !platform::Unmarked(box->title()).trimmed().isEmpty() ? group : QList<QRadioButton*>{};
}

// The controls of `window` that take a letter: push buttons, check boxes a
// user can Tab to, the titles of radio groups a user can Tab into, every
// radio button of an untitled group a user can Tab to (only the chosen
// one may have a letter) and the captions of the fields a user can Tab
// to; as it shows, or with `hidden` on every page.
inline std::vector<KeyRow> KeyRows(QWidget& window, bool hidden = false)
{
    std::vector<KeyRow> rows;
    for (QWidget* control : window.findChildren<QWidget*>()) {
        if ((!hidden && !control->isVisibleTo(&window)) || control->window() != &window)
            continue;
        if (auto* box = qobject_cast<QGroupBox*>(control)) {
            if (!TitledGroup(box).isEmpty())
                rows.push_back({box, box->title(), platform::MarkedLetter(box->title())});
            continue;
        }
        auto* button = qobject_cast<QAbstractButton*>(control);
        auto* label = qobject_cast<QLabel*>(control);
        QWidget* field = label ? label->buddy() : nullptr;
        const bool captionsField = field && !qobject_cast<QLabel*>(field) &&
                                   (hidden || field->isVisibleTo(&window)) && TabStop(field);
        const bool takes = button && !button->text().isEmpty()
                           && (qobject_cast<QPushButton*>(button)
                               || ((qobject_cast<QCheckBox*>(button) || qobject_cast<QRadioButton*>(button))
                                   && TabStop(button)));
        if (!takes && !captionsField)
            continue;
        const QString caption = button ? button->text() : label->text();
        rows.push_back({control, caption, platform::MarkedLetter(caption)});
    }
    return rows;
}

// Whether `control` lies on the pages of `window` that show now (it may be
// hidden itself: the advanced controls, a prompt a reason stands in for).
inline bool OnShownPages(const QWidget* control, QWidget& window)
{
    for (QWidget* up = control->parentWidget(); up && up != &window; up = up->parentWidget())
        if (auto* panel = qobject_cast<platform::TabPanel*>(up->parentWidget()))
            for (int i = 0; i < panel->PageCount(); ++i)
                if (panel->Page(i) == up && !up->isVisibleTo(&window))
                    return false;
    return true;
}

// What is wrong with `window`'s key table, as it shows now: a letter two
// controls share (the menus' too, where the bar shows), a digit given to a
// control whose number it is not, a Help without H, a radio choice not
// made or a button of a titled group that has a letter, a control without
// a letter though a letter of its caption is free, and a letter that Alt
// does not take to its control (a button gets the shortcut, a field the
// focus, a radio group's title its chosen button). `reached` counts the
// letters that do.
inline QStringList KeyTableFaults(const QString& what, QWidget& window, int& reached)
{
    QStringList faults;
    std::map<QChar, QString> letters;
    const auto take = [&](QChar letter, const QString& who) {
        if (const auto it = letters.find(letter); it != letters.end())
            faults << QStringLiteral("%1: %2 and %3 both take Alt+%4").arg(what, it->second, who, letter);
        letters[letter] = who;
    };
    if (auto* bar = window.findChild<QMenuBar*>(); bar && bar->isVisible())
        for (QAction* menu : bar->actions())
            if (const QChar c = platform::MarkedLetter(menu->text()); !c.isNull())
                take(c, menu->text());
    const std::vector<KeyRow> rows = KeyRows(window);
    std::vector<const KeyRow*> unlettered;
    for (const KeyRow& row : rows) {
        const QString name = row.control->objectName();
        auto* radio = qobject_cast<QRadioButton*>(row.control);
        if (radio) {
            auto* box = qobject_cast<QGroupBox*>(radio->parentWidget());
            const bool titled = box && !TitledGroup(box).isEmpty();
            if (titled || !radio->isChecked()) {
                if (!row.letter.isNull())
                    faults << QStringLiteral("%1: %2 \"%3\" has a letter of its own: %4")
                                  .arg(what, name, row.caption,
                                       titled ? QStringLiteral("its group's title has the group's")
                                              : QStringLiteral("it is a choice not made"));
                continue;
            }
        }
        if (row.letter.isNull()) {
            unlettered.push_back(&row);
            continue;
        }
        take(row.letter, name);
        const qsizetype at = row.caption.indexOf(QLatin1Char('&') + row.letter, 0, Qt::CaseInsensitive) + 1;
        if (row.letter.isDigit() && !MayTake(row.caption, at))
            faults << QStringLiteral("%1: %2 \"%3\" takes Alt+%4, a digit of another number than its own")
                          .arg(what, name, row.caption, row.letter);
        if (platform::Unmarked(row.caption) == QLatin1String("Help") && row.letter != QLatin1Char('h') &&
            !platform::IsUserCaption(row.control))
            faults << QStringLiteral("%1: %2 \"%3\" is not Alt+H").arg(what, name, row.caption);
    }
    // Only where every letter it may take is another's already, one a
    // control kept hidden on these pages keeps for when it shows among them.
    for (const KeyRow& row : KeyRows(window, true))
        if (!row.letter.isNull() && !row.control->isVisibleTo(&window) && OnShownPages(row.control, window))
            letters.emplace(row.letter, row.control->objectName());
    for (const KeyRow* row : unlettered)
        for (qsizetype i = 0; i < row->caption.size(); ++i)
            if (MayTake(row->caption, i) && !letters.contains(row->caption.at(i).toLower())) {
                faults << QStringLiteral("%1: %2 \"%3\" has no Alt letter, and '%4' is free")
                              .arg(what, row->control->objectName(), row->caption, row->caption.at(i));
                break;
            }
    for (const KeyRow& row : rows) {
        auto* label = qobject_cast<QLabel*>(row.control);
        auto* box = qobject_cast<QGroupBox*>(row.control);
        QWidget* field = label ? label->buddy() : nullptr;
        if (box)
            for (QRadioButton* r : TitledGroup(box))
                if (r->isChecked())
                    field = r;
        if (row.letter.isNull() || !row.control->isEnabled() || (field && !field->isEnabled()))
            continue;
        ShortcutCatcher catcher;
        if (!label && !box)
            row.control->installEventFilter(&catcher);
        const int key = row.letter.isDigit() ? Qt::Key_0 + row.letter.digitValue()
                                             : Qt::Key_A + (row.letter.unicode() - 'a');
        QWidget* at = QApplication::focusWidget() && QApplication::focusWidget()->window() == &window
                          ? QApplication::focusWidget()
                          : &window;
        // From outside the group, as a user comes to it.
        if (box && box->isAncestorOf(at)) {
            at->clearFocus();
            at = &window;
        }
        QTest::keyClick(at, static_cast<Qt::Key>(key), Qt::AltModifier);
        row.control->removeEventFilter(&catcher);
        const QWidget* now = QApplication::focusWidget();
        const bool ok = label ? now == field
                        : box ? (field ? now == field : now && box->isAncestorOf(now))
                              : catcher.reached == row.control && !catcher.ambiguous;
        if (!ok)
            faults << QStringLiteral("%1: Alt+%2 does not reach %3").arg(what, row.letter, row.control->objectName());
        reached += ok;
    }
    return faults;
}

} // namespace testsupport
