#include "platform/OnScreen.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QPointer>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <limits>

namespace platform {
namespace {

// How long after a window is shown a move or resize still counts as the
// window manager putting its frame on, rather than the user moving it.
constexpr qint64 kSettleMs = 1500;

// Windows that have a place of their own on the screen; popups and tool
// tips are placed by Qt beside what opened them.
bool placeable(const QWidget* widget)
{
    if (!widget || !widget->isWindow())
        return false;
    switch (widget->windowType()) {
    case Qt::Window:
    case Qt::Dialog:
    case Qt::Sheet:
    case Qt::Drawer:
    case Qt::Tool:
        return true;
    default:
        return false;
    }
}

bool frameless(const QWidget* widget)
{
    return widget->windowFlags().testFlag(Qt::FramelessWindowHint);
}

// The frame margins the window system reports for a shown window; none
// before the window manager has framed it.
QMargins reportedMargins(const QWidget* widget)
{
    const QWindow* handle = widget->windowHandle();
    if (!handle || !widget->isVisible())
        return {};
    return handle->frameMargins();
}

// The window's frame margins, or an estimate while they are not known yet:
// those of another framed window of the program, else a title bar of the
// style's height with thin borders (rather too large than too small).
QMargins estimatedMargins(const QWidget* widget)
{
    if (frameless(widget))
        return {};
    if (const QMargins known = reportedMargins(widget); !known.isNull())
        return known;
    for (const QWidget* other : QApplication::topLevelWidgets()) {
        if (other == widget || !placeable(other) || frameless(other))
            continue;
        if (const QMargins known = reportedMargins(other); !known.isNull())
            return known;
    }
    const int titleBar = std::max(QApplication::style()->pixelMetric(QStyle::PM_TitleBarHeight), 24);
    return {4, titleBar + 4, 4, 4};
}

// The available area of the screen the frame stands on: the screen under
// its centre, else the one it overlaps most, else the nearest.
QRect availableFor(const QRect& frame, const QWidget* widget)
{
    const QScreen* best = QGuiApplication::screenAt(frame.center());
    if (!best) {
        qint64 bestScore = std::numeric_limits<qint64>::min();
        for (const QScreen* screen : QGuiApplication::screens()) {
            const QRect shared = frame.intersected(screen->geometry());
            const qint64 score = shared.isEmpty()
                                     ? -qint64((screen->geometry().center() - frame.center()).manhattanLength())
                                     : qint64(shared.width()) * shared.height();
            if (score > bestScore) {
                bestScore = score;
                best = screen;
            }
        }
    }
    if (!best)
        best = widget->screen();
    return best ? best->availableGeometry() : QRect();
}

// Where the window whose content is `content` goes so that its frame lies
// in the available area: `content` itself when it does already, or when
// the window's state leaves its place to the window system.
QRect keptOnScreen(const QWidget* window, const QRect& content)
{
    if (!placeable(window) || window->isMaximized() || window->isFullScreen() || window->isMinimized())
        return content;
    const QMargins margins = FrameMargins(window);
    const QRect available = availableFor(content.marginsAdded(margins), window);
    return available.isEmpty() ? content : ContentInside(content, margins, available);
}

void keepNow(QWidget* window)
{
    const QRect placed = keptOnScreen(window, window->geometry());
    if (placed != window->geometry())
        window->setGeometry(placed);
}

// Checks a window again while the window manager frames it: the frame's
// size is known only once the window is shown, and arrives with a move.
// What is checked is the place the program gave the window, not the one
// reported meanwhile: while a window manager frames a window it may
// report it for a moment at the screen's origin (the frame not yet moved
// to its place), and putting that on the screen would move the window to
// the top left corner for good.
class FrameWatch : public QObject {
    // The window's children are searched for it by its class (findChild).
    Q_OBJECT
public:
    explicit FrameWatch(QWidget* window) : QObject(window), m_window(window)
    {
        setObjectName(QStringLiteral("KeepOnScreenWatch"));
        window->installEventFilter(this);
        watchHandle();
    }

    static FrameWatch* of(QWidget* window)
    {
        auto* watch = window->findChild<FrameWatch*>(QStringLiteral("KeepOnScreenWatch"), Qt::FindDirectChildrenOnly);
        return watch ? watch : new FrameWatch(window);
    }

    // `window`'s place is the one the program has just given it.
    void arm()
    {
        watchHandle();
        m_placed = m_window->geometry().topLeft();
        if (m_window->isVisible())
            m_shown.start();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_handle && event->type() == QEvent::Show) {
            // The native window's show rather than the widget's: it comes
            // after the widget's own show event, in which a dialog with no
            // place of its own is centred by Qt (over its parent), and
            // before the window system shows it. Moving the window earlier
            // would leave the dialog where it was made, at the screen's top
            // left corner.
            keepNow(m_window);
            arm();
            recheck();
            return false;
        }
        if (watched != m_window)
            return false;
        switch (event->type()) {
        case QEvent::Show:
            watchHandle();
            break;
        case QEvent::Move:
        case QEvent::Resize:
            if (m_shown.isValid() && !m_shown.hasExpired(kSettleMs))
                recheck();
            break;
        default:
            break;
        }
        return false;
    }

private:
    void watchHandle()
    {
        QWindow* handle = m_window->windowHandle();
        if (!handle || handle == m_handle)
            return;
        m_handle = handle;
        handle->installEventFilter(this);
    }

    void recheck()
    {
        if (m_pending)
            return;
        m_pending = true;
        // After the event: the frame it brought is known by then.
        QTimer::singleShot(0, this, [this] {
            m_pending = false;
            if (!m_window)
                return;
            const QRect wanted(m_placed, m_window->size());
            const QRect placed = keptOnScreen(m_window, wanted);
            if (placed != wanted) {
                m_placed = placed.topLeft();
                m_window->setGeometry(placed);
            }
        });
    }

    QPointer<QWidget> m_window;
    QPointer<QWindow> m_handle;
    QPoint m_placed;
    QElapsedTimer m_shown;
    bool m_pending = false;
};

} // namespace

QPoint FrameInside(const QRect& frame, const QRect& available)
{
    // The right and bottom edges first, so that a frame larger than the
    // area ends at its top left.
    int left = std::min(frame.left(), available.left() + available.width() - frame.width());
    int top = std::min(frame.top(), available.top() + available.height() - frame.height());
    left = std::max(left, available.left());
    top = std::max(top, available.top());
    return {left, top};
}

QMargins FrameMargins(const QWidget* window)
{
    return window ? estimatedMargins(window) : QMargins();
}

QRect ContentGeometry(const QWidget& window)
{
    QRect area = window.geometry();
    const auto* main = qobject_cast<const QMainWindow*>(&window);
    const QWidget* bar = main ? main->menuWidget() : nullptr;
    const auto* menuBar = qobject_cast<const QMenuBar*>(bar);
    if (bar && !(menuBar && menuBar->isNativeMenuBar()))
        area.setTop(area.top() + bar->sizeHint().height());
    return area;
}

QRect ContentInside(const QRect& content, const QMargins& margins, const QRect& available)
{
    const QRect frame = content.marginsAdded(margins);
    return content.translated(FrameInside(frame, available) - frame.topLeft());
}

void KeepOnScreen(QWidget* window)
{
    if (!placeable(window))
        return;
    keepNow(window);
    FrameWatch::of(window)->arm();
}

void KeepOnScreenWhenShown(QWidget& window)
{
    FrameWatch::of(&window);
}

void NameUntitledWindow(QWidget& window)
{
    const QString name = QString::fromLatin1(kProgramName);
    // A screen reader says a window by its title: an untitled one (the
    // message box, the question) would be an empty dialog to it.
    if (window.windowTitle().isEmpty() && window.accessibleName().isEmpty())
        window.setAccessibleName(name);
    else if (!window.windowTitle().isEmpty() && window.accessibleName() == name)
        window.setAccessibleName(QString());
    QWindow* handle = window.windowHandle();
    if (handle && window.windowTitle().isEmpty() && handle->title() != name)
        handle->setTitle(name);
}

} // namespace platform

#include "OnScreen.moc"
