#pragma once
// The key table of a window as it shows (one page of each tab panel): for
// each control a user reaches by Alt and a letter, the letter it has and
// where Alt with that letter lands. Header-only.

#include "platform/KeyAccess.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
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

// The controls of `window`, as it shows, that take a letter: push buttons,
// check boxes a user can Tab to, every radio button a user can Tab to
// (only the chosen one of a group may have a letter) and the captions of
// the fields a user can Tab to.
inline std::vector<KeyRow> KeyRows(QWidget& window)
{
    std::vector<KeyRow> rows;
    for (QWidget* control : window.findChildren<QWidget*>()) {
        if (!control->isVisibleTo(&window) || control->window() != &window)
            continue;
        const auto tabStop = [](QWidget* w) { return (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus; };
        auto* button = qobject_cast<QAbstractButton*>(control);
        auto* label = qobject_cast<QLabel*>(control);
        QWidget* field = label ? label->buddy() : nullptr;
        const bool captionsField
            = field && !qobject_cast<QLabel*>(field) && field->isVisibleTo(&window) && tabStop(field);
        const bool takes = button && !button->text().isEmpty()
                           && (qobject_cast<QPushButton*>(button)
                               || ((qobject_cast<QCheckBox*>(button) || qobject_cast<QRadioButton*>(button))
                                   && tabStop(button)));
        if (!takes && !captionsField)
            continue;
        const QString caption = button ? button->text() : label->text();
        rows.push_back({control, caption, platform::MarkedLetter(caption)});
    }
    return rows;
}

// What is wrong with `window`'s key table, as it shows now: a letter two
// controls share (the menus' too, where the bar shows), a digit given to a
// control whose number it is not, a Help without H, a radio choice not
// made that has a letter, a control without a letter though a letter of
// its caption is free, and a letter that Alt does not take to its control
// (a button gets the shortcut, a field the focus). `reached` counts the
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
        if (radio && !radio->isChecked()) {
            if (!row.letter.isNull())
                faults << QStringLiteral("%1: %2 \"%3\", a choice not made, has a letter").arg(what, name, row.caption);
            continue;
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
        if (platform::Unmarked(row.caption) == QLatin1String("Help") && row.letter != QLatin1Char('h'))
            faults << QStringLiteral("%1: %2 \"%3\" is not Alt+H").arg(what, name, row.caption);
    }
    // Only where every letter it may take is another's already.
    for (const KeyRow* row : unlettered)
        for (qsizetype i = 0; i < row->caption.size(); ++i)
            if (MayTake(row->caption, i) && !letters.contains(row->caption.at(i).toLower())) {
                faults << QStringLiteral("%1: %2 \"%3\" has no Alt letter, and '%4' is free")
                              .arg(what, row->control->objectName(), row->caption, row->caption.at(i));
                break;
            }
    for (const KeyRow& row : rows) {
        auto* label = qobject_cast<QLabel*>(row.control);
        QWidget* field = label ? label->buddy() : nullptr;
        if (row.letter.isNull() || !row.control->isEnabled() || (field && !field->isEnabled()))
            continue;
        ShortcutCatcher catcher;
        if (!label)
            row.control->installEventFilter(&catcher);
        const int key = row.letter.isDigit() ? Qt::Key_0 + row.letter.digitValue()
                                             : Qt::Key_A + (row.letter.unicode() - 'a');
        QWidget* at = QApplication::focusWidget() && QApplication::focusWidget()->window() == &window
                          ? QApplication::focusWidget()
                          : &window;
        QTest::keyClick(at, static_cast<Qt::Key>(key), Qt::AltModifier);
        row.control->removeEventFilter(&catcher);
        const bool ok = label ? QApplication::focusWidget() == field : catcher.reached == row.control && !catcher.ambiguous;
        if (!ok)
            faults << QStringLiteral("%1: Alt+%2 does not reach %3").arg(what, row.letter, row.control->objectName());
        reached += ok;
    }
    return faults;
}

} // namespace testsupport
