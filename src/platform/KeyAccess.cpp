#include "platform/KeyAccess.h"

#include "platform/TabPanel.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QHash>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <functional>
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

// Where the mark ("&") of `caption` stands, or -1.
qsizetype MarkAt(const QString& caption)
{
    for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
        if (caption.at(i) != QLatin1Char('&'))
            continue;
        if (caption.at(i + 1) != QLatin1Char('&'))
            return i;
        ++i;
    }
    return -1;
}

// Whether a caption may take the character at `i`: a letter, or a digit
// that is a whole number of the caption ("Macro 1"), never one digit of a
// longer number ("Macro 11", "1.8", "2200"): that digit would be another
// control's number.
bool MayTake(const QString& caption, qsizetype i)
{
    const QChar c = caption.at(i);
    if (c.isLetter())
        return true;
    const auto digitAt = [&](qsizetype j) { return j >= 0 && j < caption.size() && caption.at(j).isDigit(); };
    const auto joinsNumber = [&](qsizetype j, qsizetype step) {
        if (digitAt(j))
            return true;
        const bool point = j >= 0 && j < caption.size() && (caption.at(j) == u'.' || caption.at(j) == u',');
        return point && digitAt(j + step);
    };
    return c.isDigit() && !joinsNumber(i - 1, -1) && !joinsNumber(i + 1, 1);
}

} // namespace

QChar MarkedLetter(const QString& caption)
{
    const qsizetype at = MarkAt(caption);
    return at < 0 ? QChar() : caption.at(at + 1).toLower();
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
    const auto free = [&](qsizetype i) { return MayTake(caption, i) && !taken.contains(caption.at(i).toLower()); };
    // Its own number, then a letter that starts a word, then any letter.
    const std::function<bool(qsizetype)> rounds[] = {
        [&](qsizetype i) { return caption.at(i).isDigit(); },
        [&](qsizetype i) { return i == 0 || caption.at(i - 1).isSpace(); },
        [](qsizetype) { return true; },
    };
    for (const auto& round : rounds)
        for (qsizetype i = 0; i < caption.size(); ++i)
            if (round(i) && free(i)) {
                taken += caption.at(i).toLower();
                return QString(caption).insert(i, QLatin1Char('&'));
            }
    return caption;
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

// A control that takes an Alt letter: a push button with a caption, a
// check box a user can Tab to, the chosen button of a radio group (one
// letter a group: Alt and it goes into the group without changing the
// choice), or a label that captions a field a user can Tab to (its buddy).
bool TakesLetter(QWidget* w)
{
    const auto tabStop = [](QWidget* c) { return (c->focusPolicy() & Qt::TabFocus) == Qt::TabFocus; };
    if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        if (button->text().isEmpty())
            return false;
        if (qobject_cast<QPushButton*>(w))
            return true;
        if (qobject_cast<QRadioButton*>(w))
            return button->isChecked() && tabStop(w);
        return qobject_cast<QCheckBox*>(w) && tabStop(w);
    }
    auto* label = qobject_cast<QLabel*>(w);
    QWidget* field = label ? label->buddy() : nullptr;
    return field && !label->text().trimmed().isEmpty() && !qobject_cast<QLabel*>(field) && tabStop(field);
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

// A radio group's letter goes with its choice: the button left gives its
// mark up, and the one chosen takes a letter as the window shows letters.
void LetterFollowsChoice(QRadioButton* radio)
{
    static const char* const kFollowed = "letterFollowsChoice";
    if (radio->property(kFollowed).toBool())
        return;
    radio->setProperty(kFollowed, true);
    QObject::connect(radio, &QAbstractButton::toggled, radio, [radio](bool chosen) {
        if (!chosen) {
            if (const qsizetype at = MarkAt(radio->text()); at >= 0)
                radio->setText(QString(radio->text()).remove(at, 1));
        } else if (radio->window()->isVisible()) {
            GiveWindowMnemonics(radio->window());
        }
    });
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
    // A bar kept hidden (the application's menus a tool window holds) takes
    // no key.
    if (bar && bar->isVisibleTo(window))
        for (QAction* menu : bar->actions())
            if (const QChar c = MarkedLetter(menu->text()); !c.isNull())
                used[nullptr] += c;
    // Buttons first, then the fields' captions, each in creation order.
    QList<QWidget*> controls;
    for (QAbstractButton* b : window->findChildren<QAbstractButton*>())
        controls << b;
    for (QLabel* l : window->findChildren<QLabel*>())
        controls << l;
    for (QRadioButton* r : window->findChildren<QRadioButton*>())
        LetterFollowsChoice(r);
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
            const QString caption = Caption(w);
            for (qsizetype i = 0; i < caption.size(); ++i)
                if (MayTake(caption, i) && !letters.contains(caption.at(i).toLower()))
                    letters += caption.at(i).toLower();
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
