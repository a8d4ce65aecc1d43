#include "platform/KeyAccess.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace platform {
namespace {

// The control that had the focus last, in whatever window.
QPointer<QWidget>& lastFocus()
{
    static QPointer<QWidget> last;
    return last;
}

// Gives `opener` the focus back once it can take it: at once where the
// window that closed left it enabled, else once it is enabled again (a
// tool's opener is held disabled until the tool has ended).
class FocusBack : public QObject {
public:
    explicit FocusBack(QWidget* opener)
        : QObject(opener)
        , m_opener(opener)
    {
        if (opener->isEnabled())
            giveSoon();
        else
            opener->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::EnabledChange && m_opener->isEnabled()) {
            m_opener->removeEventFilter(this);
            giveSoon();
        }
        return false;
    }

private:
    // After the close's own handlers, and after the window system has
    // taken the closed window's activation away.
    void giveSoon()
    {
        QTimer::singleShot(0, this, [this] {
            if (m_opener->isVisible() && m_opener->isEnabled()) {
                m_opener->window()->activateWindow();
                m_opener->setFocus(Qt::OtherFocusReason);
            }
            deleteLater();
        });
    }

    QWidget* m_opener;
};

// Remembers the control that had the focus as the window showed (in
// another window: what opened it) and hands it the focus back as it hides.
class FocusReturn : public QObject {
public:
    explicit FocusReturn(QWidget* window)
        : QObject(window)
        , m_window(window)
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != m_window)
            return false;
        if (event->type() == QEvent::Show) {
            // A tool's opener may have lost the focus already: it was
            // disabled as the tool started.
            QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : lastFocus().data();
            m_opener = focus && focus->window() != m_window ? focus : nullptr;
        } else if (event->type() == QEvent::Hide && m_opener) {
            new FocusBack(m_opener);
            m_opener = nullptr;
        }
        return false;
    }

private:
    QWidget* m_window;
    QPointer<QWidget> m_opener;
};

} // namespace

QString WithMnemonic(const QString& caption, QString& taken)
{
    if (caption.contains(QLatin1Char('&')))
        return caption;
    const auto free = [&](int i) {
        const QChar c = caption.at(i);
        return c.isLetterOrNumber() && !taken.contains(c.toLower());
    };
    int at = -1;
    for (int i = 0; i < caption.size() && at < 0; ++i)
        if ((i == 0 || caption.at(i - 1).isSpace()) && free(i))
            at = i;
    for (int i = 0; i < caption.size() && at < 0; ++i)
        if (free(i))
            at = i;
    if (at < 0)
        return caption;
    taken += caption.at(at).toLower();
    return QString(caption).insert(at, QLatin1Char('&'));
}

void GiveMnemonics(QMenuBar* bar)
{
    QString menusTaken;
    for (QAction* top : bar->actions()) {
        top->setText(WithMnemonic(top->text(), menusTaken));
        if (QMenu* menu = top->menu()) {
            QString itemsTaken;
            for (QAction* item : menu->actions())
                if (!item->isSeparator())
                    item->setText(WithMnemonic(item->text(), itemsTaken));
        }
    }
}

void ReturnFocusToOpener(QWidget* window)
{
    static const bool tracking = [] {
        QObject::connect(qApp, &QApplication::focusChanged, qApp, [](QWidget*, QWidget* now) {
            if (now)
                lastFocus() = now;
        });
        return true;
    }();
    static_cast<void>(tracking);
    new FocusReturn(window);
}

} // namespace platform
