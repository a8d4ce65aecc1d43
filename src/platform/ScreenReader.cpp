#include "platform/ScreenReader.h"

#include "platform/KeyAccess.h"
#include "platform/WindowBuilder.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHash>
#include <QLabel>

#include <algorithm>
#include <functional>

namespace platform {

QString NameFromCaption(const QString& caption)
{
    QString name = Unmarked(caption).simplified();
    while (name.endsWith(QLatin1Char(':')))
        name.chop(1);
    return name.trimmed();
}

QStringList NameControls(const WindowBuilder& builder, const std::vector<NamedBy>& table)
{
    QStringList missing;
    for (const NamedBy& row : table) {
        auto* control = builder.Get<QWidget>(QString::fromLatin1(row.control));
        QObject* caption = *row.caption ? builder.Find(QString::fromLatin1(row.caption)) : nullptr;
        QString name = QString::fromUtf8(row.name);
        if (auto* label = qobject_cast<QLabel*>(caption); label && qobject_cast<QLabel*>(control)) {
            NameReadOut(static_cast<QLabel*>(control), label);
            continue;
        }
        if (auto* label = qobject_cast<QLabel*>(caption)) {
            CaptionControl(label, control);
            name = NameFromCaption(label->text());
        } else if (auto* group = qobject_cast<QGroupBox*>(caption)) {
            name = NameFromCaption(group->title());
        }
        if (!control || name.isEmpty()) {
            missing << QString::fromLatin1(row.control);
            continue;
        }
        if (!caption)
            for (auto* near : control->parentWidget()->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
                if (near->buddy() == control)
                    near->setBuddy(nullptr); // a caption beside it that does not name it
        control->setAccessibleName(name);
    }
    return missing;
}

namespace {

struct Placed {
    QWidget* widget;
    QString kind;
};

constexpr const char* kReadOutCaption = "readOutCaption";

} // namespace

void CaptionControl(QLabel* caption, QWidget* control)
{
    caption->setBuddy(control);
    auto* list = qobject_cast<QComboBox*>(control);
    if (!list || list->isEditable())
        return;
    // The toolkit names a list by its chosen row, but a screen reader says
    // the caption a list is labelled by in place of its name, and reads a
    // list's value only from a text or a selection of rows, neither of
    // which the toolkit's closed list gives: the chosen row opens the
    // list's description, which it says next, before the list's help.
    const QString help = list->toolTip();
    const auto describe = [list, help] {
        const QString row = list->currentText();
        list->setAccessibleDescription(row.isEmpty() || help.isEmpty() ? row + help : row + ". " + help);
    };
    describe();
    QObject::connect(list, &QComboBox::currentTextChanged, list, describe);
}

void NameReadOut(QLabel* readOut, QLabel* caption)
{
    // The label keeps the toolkit's name, its text: a screen reader says a
    // label by its name, in a review of the window too, beside the caption
    // (its buddy) that it is labelled by.
    readOut->setProperty(kReadOutCaption, NameFromCaption(caption->text()));
    caption->setBuddy(readOut);
}

namespace {

bool TakesCaption(const QString& kind)
{
    static const QStringList kinds = {QStringLiteral("TextField"), QStringLiteral("TextArea"),
                                      QStringLiteral("PopupMenu"), QStringLiteral("ListBox")};
    return kinds.contains(kind);
}

QString LabelText(const Placed& p)
{
    auto* label = qobject_cast<QLabel*>(p.widget);
    return label && p.kind == QLatin1String("Label") ? NameFromCaption(label->text()) : QString();
}

// Is `gap` free of the other controls of the row? A control that holds
// both (a panel behind them) stands under them, not between.
bool ClearBetween(const std::vector<Placed>& row, const Placed& a, const Placed& b, const QRect& gap)
{
    const QRect both = a.widget->geometry() | b.widget->geometry();
    for (const Placed& p : row) {
        if (p.widget == a.widget || p.widget == b.widget)
            continue;
        const QRect r = p.widget->geometry();
        if (r.intersects(gap) && !r.contains(both))
            return false;
    }
    return true;
}

// The control that captions `control` from its left on the same row
// (`fromAbove` false) or from just above it; nullptr when none does.
const Placed* CaptionBeside(const std::vector<Placed>& siblings, const Placed& control, bool fromAbove,
                            const std::function<bool(const Placed&)>& captions)
{
    const QRect c = control.widget->geometry();
    const Placed* best = nullptr;
    int bestGap = 0;
    for (const Placed& p : siblings) {
        if (p.widget == control.widget || !captions(p))
            continue;
        const QRect r = p.widget->geometry();
        QRect gap;
        int distance = 0;
        if (!fromAbove) {
            const bool sameRow = (r.top() <= c.center().y() && c.center().y() <= r.bottom())
                || (c.top() <= r.center().y() && r.center().y() <= c.bottom());
            // A caption's box may reach a little under the control (the
            // editor's "Stop Search"): its middle stands to the left.
            if (!sameRow || r.center().x() >= c.left())
                continue;
            distance = c.left() - r.right();
            gap = QRect(QPoint(r.right() + 1, std::max(r.top(), c.top())),
                        QPoint(c.left() - 1, std::min(r.bottom(), c.bottom())));
        } else {
            const bool overlaps = r.left() < c.right() && c.left() < r.right();
            distance = c.top() - r.bottom();
            // Just above: no further than the control's own height.
            if (!overlaps || r.bottom() > c.top() + 1 || distance > c.height())
                continue;
            gap = QRect(QPoint(std::max(r.left(), c.left()), r.bottom() + 1),
                        QPoint(std::min(r.right(), c.right()), c.top() - 1));
        }
        if ((gap.isValid() && !ClearBetween(siblings, p, control, gap)) || (best && distance >= bestGap))
            continue;
        best = &p;
        bestGap = distance;
    }
    return best;
}

} // namespace

void NameByCaptionsBeside(const WindowBuilder& builder)
{
    QHash<QWidget*, std::vector<Placed>> byParent;
    for (const ControlInfo& info : builder.Controls())
        if (auto* w = qobject_cast<QWidget*>(info.object.data()); w && w->parentWidget())
            byParent[w->parentWidget()].push_back({w, info.kind});
    const auto isLabel = [](const Placed& p) { return !LabelText(p).isEmpty(); };
    const auto introducesValue = [](const Placed& p) {
        auto* label = qobject_cast<QLabel*>(p.widget);
        return !LabelText(p).isEmpty() && label->text().trimmed().endsWith(QLatin1Char(':'));
    };
    const auto namedField
        = [](const Placed& p) { return p.kind == QLatin1String("TextField") && !p.widget->accessibleName().isEmpty(); };
    // Arrows last: they take the name their field has just been given.
    for (const bool arrows : {false, true}) {
        for (const std::vector<Placed>& siblings : std::as_const(byParent)) {
            for (const Placed& control : siblings) {
                if (!control.widget->accessibleName().isEmpty() || control.widget->property(kReadOutCaption).isValid()
                    || arrows != (control.kind == QLatin1String("UpDownArrows")))
                    continue;
                if (TakesCaption(control.kind)) {
                    const Placed* caption = CaptionBeside(siblings, control, false, isLabel);
                    if (!caption)
                        caption = CaptionBeside(siblings, control, true, isLabel);
                    if (caption) {
                        CaptionControl(qobject_cast<QLabel*>(caption->widget), control.widget);
                        control.widget->setAccessibleName(LabelText(*caption));
                    }
                } else if (control.kind == QLatin1String("Label") && !introducesValue(control)) {
                    if (const Placed* caption = CaptionBeside(siblings, control, false, introducesValue))
                        NameReadOut(qobject_cast<QLabel*>(control.widget), qobject_cast<QLabel*>(caption->widget));
                } else if (control.kind == QLatin1String("UpDownArrows")) {
                    if (const Placed* field = CaptionBeside(siblings, control, false, namedField))
                        control.widget->setAccessibleName(field->widget->accessibleName());
                }
            }
        }
    }
}

} // namespace platform
