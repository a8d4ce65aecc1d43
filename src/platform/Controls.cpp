#include "platform/Controls.h"

#include "platform/Readable.h"

#include <QApplication>
#include <QButtonGroup>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOption>
#include <QTextBlock>
#include <QTextCursor>
#include <algorithm>
#include <cmath>

namespace platform {

QString KeyText(const QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return: return QString(QChar(13));
    case Qt::Key_Enter: return QString(QChar(3));
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return QString(QChar(9));
    case Qt::Key_Backspace: return QString(QChar(8));
    case Qt::Key_Escape: return QString(QChar(27));
    case Qt::Key_Delete: return QString(QChar(127));
    case Qt::Key_Left: return QString(QChar(28));
    case Qt::Key_Right: return QString(QChar(29));
    case Qt::Key_Up: return QString(QChar(30));
    case Qt::Key_Down: return QString(QChar(31));
    default: break;
    }
    // With Ctrl held Qt reports a control character as the text; handlers
    // want the letter (Ctrl-C arrives as "c").
    if ((event->modifiers() & Qt::ControlModifier) && event->key() >= Qt::Key_A && event->key() <= Qt::Key_Z)
        return QString(QChar('a' + (event->key() - Qt::Key_A)));
    const QString text = event->text();
    return text.isEmpty() ? QString() : text.left(1);
}

namespace {

// The desktop's palette or style changed: the control's colours of the
// design are given again and picked for the ground now under it.
void keepColours(QWidget* control, const QEvent* event)
{
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        PickStoredColoursAgain(control);
}

} // namespace

// --- Label -------------------------------------------------------------

Label::Label(QWidget* parent)
    : QLabel(parent)
{
}

void Label::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    keepColours(this, event);
}

// --- TextField ---------------------------------------------------------

TextField::TextField(QWidget* parent)
    : QLineEdit(parent)
{
}

void TextField::changeEvent(QEvent* event)
{
    QLineEdit::changeEvent(event);
    keepColours(this, event);
}

bool TextField::event(QEvent* event)
{
    // Tab moves the focus before keyPressEvent is reached; KeyDown hears it
    // first, and the focus moves on unless the handler consumed the key.
    if (event->type() == QEvent::KeyPress && m_keyDown) {
        auto* keyEvent = static_cast<QKeyEvent*>(event);
        const bool tab = keyEvent->key() == Qt::Key_Tab || keyEvent->key() == Qt::Key_Backtab;
        if (tab && !(keyEvent->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) && m_keyDown(KeyText(keyEvent))) {
            event->accept();
            return true;
        }
    }
    return QLineEdit::event(event);
}

void TextField::keyPressEvent(QKeyEvent* event)
{
    const QString key = KeyText(event);
    if (m_keyDown && !key.isEmpty() && m_keyDown(key)) {
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void TextField::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    emit GotFocus();
}

void TextField::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    emit LostFocus();
}

// --- TextArea ----------------------------------------------------------

namespace {

// The area's ground is drawn by its viewport, from the viewport's own
// palette: a desktop that gives every widget a palette of its own (qt6ct)
// gives the viewport one too, without the area's base.
void baseToViewport(QTextEdit* area)
{
    QWidget* view = area->viewport();
    QPalette p = view->palette();
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        p.setBrush(group, QPalette::Base, area->palette().brush(group, QPalette::Base));
    if (p != view->palette())
        view->setPalette(p);
}

// Hears of a palette the desktop gives the viewport after the area's.
class ViewportBase : public QObject {
public:
    explicit ViewportBase(QTextEdit* area)
        : QObject(area)
        , m_area(area)
    {
        area->viewport()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::PaletteChange)
            baseToViewport(m_area);
        return false;
    }

private:
    QTextEdit* m_area;
};

} // namespace

TextArea::TextArea(QWidget* parent)
    : QTextEdit(parent)
{
    connect(this, &QTextEdit::textChanged, this, &TextArea::enforceLimit);
    new ViewportBase(this);
}

void TextArea::SetLimitText(int limit)
{
    m_limit = std::max(0, limit);
    enforceLimit();
}

void TextArea::enforceLimit()
{
    if (m_limit <= 0 || m_trimming)
        return;
    // characterCount() counts the document's final paragraph separator.
    const int length = document()->characterCount() - 1;
    if (length <= m_limit)
        return;
    m_trimming = true;
    QTextCursor cursor(document());
    cursor.setPosition(m_limit);
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    m_trimming = false;
}

void TextArea::keyPressEvent(QKeyEvent* event)
{
    const QString key = KeyText(event);
    if (m_keyDown && !key.isEmpty() && m_keyDown(key)) {
        event->accept();
        return;
    }
    // In a read-only area with a key handler, select-all is the handler's
    // to do: Qt's own would act also where the handler chose not to.
    if (m_keyDown && isReadOnly() && event->matches(QKeySequence::SelectAll)) {
        event->accept();
        return;
    }
    QTextEdit::keyPressEvent(event);
}

void TextArea::SetHideSelection(bool hide)
{
    m_hideSelection = hide;
    m_selectionLookSet = true;
    applySelectionLook();
}

void TextArea::applySelectionLook()
{
    // Qt draws the selection of an area without the focus in the palette's
    // inactive colours.
    QPalette look = palette();
    if (m_hideSelection) {
        look.setBrush(QPalette::Inactive, QPalette::Highlight, Qt::transparent);
        look.setBrush(QPalette::Inactive, QPalette::HighlightedText, look.brush(QPalette::Active, QPalette::Text));
    } else {
        look.setBrush(QPalette::Inactive, QPalette::Highlight, look.brush(QPalette::Active, QPalette::Highlight));
        look.setBrush(QPalette::Inactive, QPalette::HighlightedText,
                      look.brush(QPalette::Active, QPalette::HighlightedText));
    }
    if (look == palette())
        return;
    m_applyingLook = true;
    setPalette(look);
    m_applyingLook = false;
}

void TextArea::changeEvent(QEvent* event)
{
    QTextEdit::changeEvent(event);
    if (m_applyingLook)
        return;
    keepColours(this, event);
    if (event->type() != QEvent::PaletteChange)
        return;
    overlayDesignStretches();
    baseToViewport(this);
    viewport()->update();
    // Colours set later (text, background) carry the selection's look along.
    if (m_selectionLookSet)
        applySelectionLook();
}

QTextCharFormat TextArea::DesignFormat(const QColor& design)
{
    if (!m_designStretches) {
        m_designStretches = true;
        // A move of the view brings other stretches into it.
        connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &TextArea::overlayDesignStretches);
    }
    return ReadableFormat(design, palette().color(QPalette::Active, QPalette::Base));
}

void TextArea::overlayDesignStretches()
{
    // A stretch of a design keeps the colour picked for the base it was
    // written on. Where the base has changed since, the colour picked for
    // the base now is laid over it as it is drawn (an extra selection), for
    // the stretches in view: the document is not touched (no layout again,
    // no undo step), and the work is the view's, however long the history.
    if (!m_designStretches)
        return;
    const QColor under = palette().color(QPalette::Active, QPalette::Base);
    QList<ExtraSelection> overlay;
    const QTextBlock last = cursorForPosition(QPoint(0, viewport()->height())).block();
    for (QTextBlock block = cursorForPosition(QPoint(0, 0)).block(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment stretch = it.fragment();
            const std::optional<QColor> picked = RepickedColour(stretch.charFormat(), under);
            if (!picked)
                continue;
            ExtraSelection over{QTextCursor(document()), {}};
            over.cursor.setPosition(stretch.position());
            over.cursor.setPosition(stretch.position() + stretch.length(), QTextCursor::KeepAnchor);
            // Text written after the stretch (the reply after an echo) is
            // not the stretch's.
            over.cursor.setKeepPositionOnInsert(true);
            over.format.setForeground(*picked);
            overlay.append(over);
        }
        if (block == last)
            break;
    }
    if (overlay.isEmpty() && extraSelections().isEmpty())
        return;
    setExtraSelections(overlay);
}

bool TextArea::AtEnd() const
{
    const QScrollBar* bar = verticalScrollBar();
    return bar->value() >= bar->maximum();
}

void TextArea::SetFollowsEnd(bool follow)
{
    if (m_followsEnd == follow)
        return;
    m_followsEnd = follow;
    QScrollBar* bar = verticalScrollBar();
    m_wasAtEnd = AtEnd();
    // Whether the view is at the end, as the user (or the text) left it.
    connect(bar, &QScrollBar::valueChanged, this, [this] { m_wasAtEnd = AtEnd(); });
    connect(bar, &QScrollBar::rangeChanged, this, [this, bar] {
        if (m_followsEnd && m_wasAtEnd)
            bar->setValue(bar->maximum());
    });
}

void TextArea::resizeEvent(QResizeEvent* event)
{
    const bool atEnd = m_followsEnd && m_wasAtEnd;
    QTextEdit::resizeEvent(event);
    if (atEnd)
        verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    overlayDesignStretches();
}

void TextArea::mousePressEvent(QMouseEvent* event)
{
    const QPoint at = viewport()->mapTo(this, event->position().toPoint());
    if (m_mouseDown && m_mouseDown(at.x(), at.y())) {
        event->accept();
        return;
    }
    QTextEdit::mousePressEvent(event);
}

void TextArea::focusInEvent(QFocusEvent* event)
{
    QTextEdit::focusInEvent(event);
    emit GotFocus();
}

void TextArea::focusOutEvent(QFocusEvent* event)
{
    QTextEdit::focusOutEvent(event);
    emit LostFocus();
}

// --- CheckBox ----------------------------------------------------------

CheckBox::CheckBox(QWidget* parent)
    : QCheckBox(parent)
{
    // Qt 6.7 renamed the signal (its argument became the state's own type).
#if QT_VERSION >= QT_VERSION_CHECK(6, 7, 0)
    connect(this, &QCheckBox::checkStateChanged, this, [this] { emit Action(); });
#else
    connect(this, &QCheckBox::stateChanged, this, [this] { emit Action(); });
#endif
}

CheckBox::State CheckBox::GetState() const
{
    switch (checkState()) {
    case Qt::Checked: return State::Checked;
    case Qt::PartiallyChecked: return State::Indeterminate;
    default: return State::Unchecked;
    }
}

void CheckBox::SetState(State state)
{
    switch (state) {
    case State::Checked: setCheckState(Qt::Checked); break;
    case State::Indeterminate: setCheckState(Qt::PartiallyChecked); break;
    case State::Unchecked: setCheckState(Qt::Unchecked); break;
    }
}

void CheckBox::nextCheckState()
{
    // Qt's tri-state box lets a click reach "mixed"; here only code can.
    setCheckState(checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
}

// --- RadioButton -------------------------------------------------------

RadioButton::RadioButton(QWidget* parent)
    : QRadioButton(parent)
{
    // The toolkit says "radio button" to a screen reader only for an
    // auto-exclusive button, and would then refuse to clear a lit one. So
    // each parent's buttons are one group of the toolkit's that is not
    // exclusive: code may clear any of them, and the clearing of the
    // others as one is chosen is done here.
    joinParentsGroup();
    connect(this, &QAbstractButton::toggled, this, &RadioButton::onToggled);
}

void RadioButton::joinParentsGroup()
{
    QWidget* parent = parentWidget();
    if (!parent) {
        if (group())
            group()->removeButton(this);
        return;
    }
    static const QString kGroup = QStringLiteral("radioButtonGroup");
    auto* shared = parent->findChild<QButtonGroup*>(kGroup, Qt::FindDirectChildrenOnly);
    if (!shared) {
        shared = new QButtonGroup(parent);
        shared->setObjectName(kGroup);
        shared->setExclusive(false);
    }
    if (group() != shared) {
        if (group())
            group()->removeButton(this);
        shared->addButton(this);
    }
}

bool RadioButton::event(QEvent* event)
{
    if (event->type() == QEvent::ParentChange)
        joinParentsGroup();
    return QRadioButton::event(event);
}

void RadioButton::changeEvent(QEvent* event)
{
    QRadioButton::changeEvent(event);
    keepColours(this, event);
}

void RadioButton::nextCheckState()
{
    if (!isChecked())
        setChecked(true);
}

QList<RadioButton*> RadioButton::groupInFocusOrder() const
{
    // In focus order, the buttons a user can reach.
    QList<RadioButton*> buttons;
    QWidget* parent = parentWidget();
    if (!parent)
        return {const_cast<RadioButton*>(this)};
    const auto siblings = parent->findChildren<RadioButton*>(Qt::FindDirectChildrenOnly);
    for (QWidget* w = const_cast<RadioButton*>(this);;) {
        if (auto* r = qobject_cast<RadioButton*>(w); r && siblings.contains(r) && r->isEnabled() && r->isVisible())
            buttons << r;
        w = w->nextInFocusChain();
        if (w == this)
            break;
    }
    return buttons;
}

void RadioButton::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    if (key != Qt::Key_Left && key != Qt::Key_Right && key != Qt::Key_Up && key != Qt::Key_Down) {
        QRadioButton::keyPressEvent(event);
        return;
    }
    // Only the focus moves: choosing a button here sends a command to the
    // amplifier, so an arrow press must not choose one on its way.
    const QList<RadioButton*> buttons = groupInFocusOrder();
    if (buttons.size() < 2) {
        event->ignore();
        return;
    }
    const bool back = key == Qt::Key_Left || key == Qt::Key_Up;
    RadioButton* to = back ? buttons.last() : buttons.at(1);
    to->setFocus(back ? Qt::BacktabFocusReason : Qt::TabFocusReason);
}

void RadioButton::tabToChosen()
{
    // Tab comes into the group on its chosen button by the toolkit's own
    // focus chain, as into its exclusive groups: while one of a parent's
    // buttons is chosen, the others take the focus from the arrow keys and
    // a click, not from Tab. (Passing the focus on once Tab has brought it
    // to another button had a screen reader say that one last, unchosen.)
    static const char* const kTabStop = "radioTabStop";
    QWidget* parent = parentWidget();
    const QList<RadioButton*> group
        = parent ? parent->findChildren<RadioButton*>(Qt::FindDirectChildrenOnly) : QList<RadioButton*>{this};
    const bool chosen = std::any_of(group.begin(), group.end(), [](const RadioButton* b) { return b->isChecked(); });
    for (RadioButton* b : group) {
        const bool tabs = (b->focusPolicy() & Qt::TabFocus) != 0;
        if (chosen && !b->isChecked() && tabs) {
            b->setProperty(kTabStop, true);
            b->setFocusPolicy(Qt::FocusPolicy(b->focusPolicy() & ~Qt::TabFocus));
        } else if ((!chosen || b->isChecked()) && !tabs && b->property(kTabStop).toBool()) {
            b->setFocusPolicy(Qt::FocusPolicy(b->focusPolicy() | Qt::TabFocus));
        }
    }
}

void RadioButton::focusInEvent(QFocusEvent* event)
{
    // Not the toolkit's button step, which gives Tab to the focused button
    // of a group alone: which button Tab comes in on is the chosen one's.
    QWidget::focusInEvent(event);
}

bool RadioButton::focusNextPrevChild(bool next)
{
    const QList<RadioButton*> buttons = groupInFocusOrder();
    bool moved = QRadioButton::focusNextPrevChild(next);
    // Past each button of the group, at most once round.
    for (qsizetype i = 0; moved && i < buttons.size(); ++i) {
        auto* at = qobject_cast<RadioButton*>(QApplication::focusWidget());
        if (!at || !buttons.contains(at))
            break;
        moved = QRadioButton::focusNextPrevChild(next);
    }
    return moved;
}

void RadioButton::onToggled(bool checked)
{
    if (QWidget* parent = parentWidget(); parent && checked) {
        const auto siblings = parent->findChildren<RadioButton*>(Qt::FindDirectChildrenOnly);
        for (RadioButton* other : siblings)
            if (other != this && other->isChecked())
                other->setChecked(false);
    }
    tabToChosen();
    if (checked)
        emit Action();
}

// --- Canvas ------------------------------------------------------------

Canvas::Canvas(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);
    setFocusPolicy(Qt::NoFocus);
}

// --- RectangleShape ----------------------------------------------------

RectangleShape::RectangleShape(QWidget* parent)
    : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
}

QColor RectangleShape::Fill() const
{
    return fillRole ? palette().color(QPalette::Active, *fillRole) : fillColor;
}

void RectangleShape::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Fill());
    const int w = width();
    const int h = height();
    for (int i = 0; i < borderWidth && i * 2 < std::min(w, h); ++i) {
        p.setPen(topLeftColor);
        p.drawLine(i, i, w - 1 - i, i);
        p.drawLine(i, i, i, h - 1 - i);
        p.setPen(bottomRightColor);
        p.drawLine(i, h - 1 - i, w - 1 - i, h - 1 - i);
        p.drawLine(w - 1 - i, i, w - 1 - i, h - 1 - i);
    }
}

// --- RoundRectangle ----------------------------------------------------

RoundRectangle::RoundRectangle(QWidget* parent)
    : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
}

void RoundRectangle::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, ovalWidth > 2 || ovalHeight > 2);
    const qreal half = borderWidth / 2.0;
    const QRectF r = QRectF(rect()).adjusted(half, half, -half, -half);
    p.setBrush(fillColor);
    if (borderWidth > 0)
        p.setPen(QPen(borderColor, borderWidth));
    else
        p.setPen(Qt::NoPen);
    p.drawRoundedRect(r, ovalWidth / 2.0, ovalHeight / 2.0);
}

// --- UpDownArrows ------------------------------------------------------

UpDownArrows::UpDownArrows(QWidget* parent)
    : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
    m_repeat.setInterval(100);
    connect(&m_repeat, &QTimer::timeout, this, [this] {
        m_repeat.setInterval(100);
        fire();
    });
}

void UpDownArrows::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    QStyleOption option;
    option.initFrom(this);
    const int half = height() / 2;
    QStyleOption up = option;
    up.rect = QRect(0, 0, width(), half);
    if (m_pressed > 0)
        up.state |= QStyle::State_Sunken;
    QStyleOption down = option;
    down.rect = QRect(0, half, width(), height() - half);
    if (m_pressed < 0)
        down.state |= QStyle::State_Sunken;
    p.setPen(palette().color(QPalette::Mid));
    p.setBrush(palette().color(QPalette::Button));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    p.drawLine(0, half, width() - 1, half);
    style()->drawPrimitive(QStyle::PE_IndicatorArrowUp, &up, &p, this);
    style()->drawPrimitive(QStyle::PE_IndicatorArrowDown, &down, &p, this);
}

void UpDownArrows::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !isEnabled()) {
        event->ignore();
        return;
    }
    m_pressed = event->position().y() < height() / 2.0 ? 1 : -1;
    update();
    fire();
    m_repeat.start(400);
}

void UpDownArrows::mouseReleaseEvent(QMouseEvent*)
{
    m_repeat.stop();
    m_pressed = 0;
    update();
}

void UpDownArrows::hideEvent(QHideEvent* event)
{
    m_repeat.stop();
    m_pressed = 0;
    QWidget::hideEvent(event);
}

void UpDownArrows::fire()
{
    if (m_pressed > 0)
        emit Up();
    else if (m_pressed < 0)
        emit Down();
}

// --- ProgressBar -------------------------------------------------------

ProgressBar::ProgressBar(QWidget* parent)
    : QProgressBar(parent)
{
}

void ProgressBar::SetValue(int value)
{
    setValue(std::clamp(value, minimum(), maximum()));
}

// --- BusyWheel ---------------------------------------------------------

BusyWheel::BusyWheel(QWidget* parent)
    : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
    m_spin.setInterval(80);
    connect(&m_spin, &QTimer::timeout, this, [this] {
        m_step = (m_step + 1) % 12;
        update();
    });
}

void BusyWheel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal side = std::min(width(), height());
    p.translate(width() / 2.0, height() / 2.0);
    const QColor base = palette().color(QPalette::WindowText);
    for (int i = 0; i < 12; ++i) {
        QColor c = base;
        c.setAlphaF(0.15 + 0.85 * ((i + 12 - m_step) % 12) / 11.0);
        p.setPen(QPen(c, std::max(1.5, side / 10.0), Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(0, side * 0.22), QPointF(0, side * 0.45));
        p.rotate(30);
    }
}

void BusyWheel::showEvent(QShowEvent* event)
{
    m_spin.start();
    QWidget::showEvent(event);
}

void BusyWheel::hideEvent(QHideEvent* event)
{
    m_spin.stop();
    QWidget::hideEvent(event);
}

} // namespace platform
