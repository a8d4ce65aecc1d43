#include "platform/ScreenReader.h"

#include "platform/KeyAccess.h"
#include "platform/WindowBuilder.h"

#include <QAccessibleWidget>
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
            label->setBuddy(control);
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

// A label that shows a value says its caption as its name and the value
// it shows (which changes as it runs) as its text, which a screen reader
// reads and reviews as the label's words: a name set on the label itself
// would hide the value, and a value said only as a description is never
// read out.
class CaptionedReadOut : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit CaptionedReadOut(QLabel* label) : QAccessibleWidget(label, QAccessible::StaticText) {}

    void* interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }
    QString text(QAccessible::Text t) const override
    {
        switch (t) {
        case QAccessible::Name:
            return widget()->property(kReadOutCaption).toString();
        case QAccessible::Value:
            return shown();
        default:
            return QAccessibleWidget::text(t);
        }
    }

    // The value as read-only text, with no selection and no caret.
    QString text(int startOffset, int endOffset) const override
    {
        return shown().mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return static_cast<int>(shown().size()); }
    void selection(int, int* startOffset, int* endOffset) const override { *startOffset = *endOffset = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int* startOffset, int* endOffset) const override
    {
        *startOffset = *endOffset = offset;
        return {};
    }

private:
    QString shown() const { return static_cast<QLabel*>(widget())->text(); }
};

QAccessibleInterface* ReadOutFactory(const QString&, QObject* object)
{
    auto* label = qobject_cast<QLabel*>(object);
    if (!label || label->property(kReadOutCaption).toString().isEmpty())
        return nullptr;
    return new CaptionedReadOut(label);
}

} // namespace

void NameReadOut(QLabel* readOut, QLabel* caption)
{
    // Installed after the toolkit's own factories, so asked before them.
    static const bool installed = [] {
        QAccessible::installFactory(ReadOutFactory);
        return true;
    }();
    (void)installed;
    readOut->setProperty(kReadOutCaption, NameFromCaption(caption->text()));
    caption->setBuddy(readOut);
    // A text set earlier may have made the plain label's interface: drop
    // it, so that the next question gets the read-out's.
    if (QAccessibleInterface* face = QAccessible::queryAccessibleInterface(readOut);
        face && !dynamic_cast<CaptionedReadOut*>(face))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(face));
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
                        qobject_cast<QLabel*>(caption->widget)->setBuddy(control.widget);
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
