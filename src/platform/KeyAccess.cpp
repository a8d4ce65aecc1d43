#include "platform/KeyAccess.h"

#include "platform/TabPanel.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QHash>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <utility>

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

QChar MarkedLetter(const QString& caption)
{
    for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
        if (caption.at(i) != QLatin1Char('&'))
            continue;
        if (caption.at(i + 1) != QLatin1Char('&'))
            return caption.at(i + 1).toLower();
        ++i;
    }
    return {};
}

QString Unmarked(const QString& caption)
{
    QString drawn;
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption.at(i) == QLatin1Char('&') && i + 1 < caption.size())
            ++i;
        else if (caption.at(i) == QLatin1Char('&'))
            continue;
        drawn += caption.at(i);
    }
    return drawn;
}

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

namespace {

// A control that takes an Alt letter: a push button with a caption, or a
// label that captions a field a user can Tab to (its buddy).
bool TakesLetter(QWidget* w)
{
    if (auto* button = qobject_cast<QPushButton*>(w))
        return !button->text().isEmpty();
    auto* label = qobject_cast<QLabel*>(w);
    QWidget* field = label ? label->buddy() : nullptr;
    return field && !label->text().trimmed().isEmpty() && !qobject_cast<QLabel*>(field)
        && (field->focusPolicy() & Qt::TabFocus) == Qt::TabFocus;
}

QString Caption(QWidget* w)
{
    if (auto* button = qobject_cast<QAbstractButton*>(w))
        return button->text();
    return static_cast<QLabel*>(w)->text();
}

void SetCaption(QWidget* w, const QString& caption)
{
    if (auto* button = qobject_cast<QAbstractButton*>(w))
        button->setText(caption);
    else
        static_cast<QLabel*>(w)->setText(caption);
}

} // namespace

void GiveWindowMnemonics(QWidget* window)
{
    // What shows at once: the window's own controls and one page of each
    // tab panel. A control's scope is the page nearest above it (nullptr:
    // the window itself); a page's letters may not repeat its outer scopes'.
    QHash<QWidget*, QWidget*> pageOf;  // page -> the scope it lies in
    QList<QWidget*> pages;
    for (TabPanel* panel : window->findChildren<TabPanel*>())
        for (int i = 0; i < panel->PageCount(); ++i)
            if (QWidget* page = panel->Page(i))
                pages << page;
    const auto scopeOf = [&](QWidget* w) -> QWidget* {
        for (QWidget* up = w->parentWidget(); up && up != window; up = up->parentWidget())
            if (pages.contains(up))
                return up;
        return nullptr;
    };
    for (QWidget* page : pages)
        pageOf.insert(page, scopeOf(page));

    QHash<QWidget*, QString> used; // scope -> letters marked there
    QHash<QWidget*, QList<QWidget*>> unmarked;
    QList<QWidget*> order{nullptr};
    order += pages;
    // The menus' letters belong to the whole window.
    QMenuBar* bar = window->findChild<QMenuBar*>(QString(), Qt::FindDirectChildrenOnly);
    if (auto* main = qobject_cast<QMainWindow*>(window))
        bar = main->menuBar();
    if (bar)
        for (QAction* menu : bar->actions())
            if (const QChar c = MarkedLetter(menu->text()); !c.isNull())
                used[nullptr] += c;
    // Buttons first, then the fields' captions, each in creation order.
    QList<QWidget*> controls;
    for (QPushButton* b : window->findChildren<QPushButton*>())
        controls << b;
    for (QLabel* l : window->findChildren<QLabel*>())
        controls << l;
    for (QWidget* w : controls) {
        if (w->window() != window || !TakesLetter(w))
            continue;
        QWidget* scope = scopeOf(w);
        if (const QChar c = MarkedLetter(Caption(w)); !c.isNull())
            used[scope] += c;
        else
            unmarked[scope] << w;
    }
    for (QWidget* scope : order) {
        QString taken = used.value(scope);
        for (QWidget* outer = scope ? pageOf.value(scope) : nullptr;; outer = pageOf.value(outer)) {
            if (scope)
                taken += used.value(outer);
            if (!outer)
                break;
        }
        // Buttons before captions; among each, the captions with the fewest
        // letters to pick from choose first ("UP" before "ATU TUNE"), so
        // that as many as can get a letter.
        QList<QWidget*> choosing = unmarked.value(scope);
        const auto rank = [](QWidget* w) {
            QString letters;
            for (const QChar c : Caption(w))
                if (c.isLetterOrNumber() && !letters.contains(c.toLower()))
                    letters += c.toLower();
            return std::make_pair(qobject_cast<QLabel*>(w) != nullptr, letters.size());
        };
        std::stable_sort(choosing.begin(), choosing.end(),
                         [&](QWidget* a, QWidget* b) { return rank(a) < rank(b); });
        for (QWidget* w : choosing) {
            const qsizetype before = taken.size();
            const QString marked = WithMnemonic(Caption(w), taken);
            if (taken.size() > before) {
                used[scope] += taken.back();
                SetCaption(w, marked);
            }
        }
    }
}

void SetButtonCaption(QAbstractButton* button, const QString& caption)
{
    if (Unmarked(button->text()) == Unmarked(caption))
        return;
    button->setText(caption);
    // Only a window already lettered (shown) is lettered again.
    if (QWidget* window = button->window(); window->isVisible())
        GiveWindowMnemonics(window);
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
