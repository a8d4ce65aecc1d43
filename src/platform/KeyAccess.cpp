#include "platform/KeyAccess.h"

#include "platform/TabPanel.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QGroupBox>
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

namespace {

// `caption` with the mark before the first character it may take that is
// not in `taken` and is one of `only` (empty: any), by the rounds of
// WithMnemonic.
QString MarkFirstFree(const QString& caption, QString& taken, const QString& only = {})
{
    if (MarkAt(caption) >= 0)
        return caption;
    const auto free = [&](qsizetype i) {
        const QChar c = caption.at(i).toLower();
        return MayTake(caption, i) && !taken.contains(c) && (only.isEmpty() || only.contains(c));
    };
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

} // namespace

QString WithMnemonic(const QString& caption, QString& taken)
{
    return MarkFirstFree(caption, taken);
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

const char* const kUserCaption = "userCaption";
// On an untitled radio group's parent: the letter the group keeps.
const char* const kGroupLetter = "radioGroupLetter";
// On a radio group's box once its title's key goes to the chosen button.
const char* const kIntoTheChoice = "intoTheChoice";

bool TabStop(const QWidget* w)
{
    return (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus;
}

// The radio buttons that are one group with `w` (its parent's own), in
// creation order.
QList<QRadioButton*> GroupOf(const QWidget* w)
{
    QWidget* parent = w->parentWidget();
    return parent ? parent->findChildren<QRadioButton*>(Qt::FindDirectChildrenOnly)
                  : QList<QRadioButton*>{qobject_cast<QRadioButton*>(const_cast<QWidget*>(w))};
}

// A group a user can Tab into: the chosen button is a Tab stop (the others
// leave the Tab chain while it is chosen), or, with none chosen, any.
bool ReachedByTab(const QList<QRadioButton*>& group)
{
    return std::any_of(group.begin(), group.end(), [](const QRadioButton* r) { return TabStop(r); });
}

// The box whose title names `radio`'s group, or nullptr where its parent
// is no box with a title.
QGroupBox* TitledBoxOf(const QWidget* radio)
{
    auto* box = qobject_cast<QGroupBox*>(radio->parentWidget());
    return box && !Unmarked(box->title()).trimmed().isEmpty() ? box : nullptr;
}

// Alt and a radio group's title goes into the group on its chosen button
// (QGroupBox's own goes to the button that last had the focus, which an
// arrow key may have left on one not chosen).
class IntoTheChoice : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Shortcut)
            return false;
        const QList<QRadioButton*> group = static_cast<QWidget*>(watched)->findChildren<QRadioButton*>(
            Qt::FindDirectChildrenOnly);
        for (QRadioButton* r : group)
            if (r->isChecked() && r->isEnabled() && r->isVisible()) {
                r->setFocus(Qt::ShortcutFocusReason);
                return true;
            }
        return false;
    }
};

// A control that takes an Alt letter: a push button with a caption, a
// check box a user can Tab to, a radio group's title (a group box holding
// a group a user can Tab into) or else the group's chosen button, or a
// label that captions a field a user can Tab to (its buddy).
bool TakesLetter(QWidget* w)
{
    if (auto* box = qobject_cast<QGroupBox*>(w)) {
        const QList<QRadioButton*> group = box->findChildren<QRadioButton*>(Qt::FindDirectChildrenOnly);
        return !group.isEmpty() && ReachedByTab(group) && TitledBoxOf(group.first());
    }
    if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        if (button->text().isEmpty())
            return false;
        if (qobject_cast<QPushButton*>(w))
            return true;
        if (qobject_cast<QRadioButton*>(w))
            return button->isChecked() && TabStop(w) && !TitledBoxOf(w);
        return qobject_cast<QCheckBox*>(w) && TabStop(w);
    }
    auto* label = qobject_cast<QLabel*>(w);
    QWidget* field = label ? label->buddy() : nullptr;
    return field && !label->text().trimmed().isEmpty() && !qobject_cast<QLabel*>(field) && TabStop(field);
}

QString Caption(QWidget* w)
{
    if (auto* box = qobject_cast<QGroupBox*>(w))
        return box->title();
    if (auto* button = qobject_cast<QAbstractButton*>(w))
        return button->text();
    return static_cast<QLabel*>(w)->text();
}

void SetCaption(QWidget* w, const QString& caption)
{
    if (auto* box = qobject_cast<QGroupBox*>(w)) {
        box->setTitle(caption);
        if (!box->property(kIntoTheChoice).toBool()) {
            box->setProperty(kIntoTheChoice, true);
            box->installEventFilter(new IntoTheChoice(box));
        }
    } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        button->setText(caption);
    } else {
        static_cast<QLabel*>(w)->setText(caption);
    }
}

QString WithoutMark(const QString& caption)
{
    const qsizetype at = MarkAt(caption);
    return at < 0 ? caption : QString(caption).remove(at, 1);
}

// The letters every button of `group` may take: an untitled group's letter
// is one of them, so that it stays whatever is chosen.
QString SharedLetters(const QList<QRadioButton*>& group)
{
    QString shared;
    for (int i = 0; i < group.size(); ++i) {
        const QString caption = WithoutMark(group[i]->text());
        QString own;
        for (qsizetype at = 0; at < caption.size(); ++at)
            if (MayTake(caption, at))
                own += caption.at(at).toLower();
        if (i == 0)
            shared = own;
        else
            shared.removeIf([&own](QChar c) { return !own.contains(c); });
    }
    return shared;
}

// An untitled radio group's letter goes with its choice: the button left
// gives its mark up, and the one chosen takes the group's letter as the
// window shows letters.
void LetterFollowsChoice(QRadioButton* radio)
{
    static const char* const kFollowed = "letterFollowsChoice";
    if (radio->property(kFollowed).toBool())
        return;
    radio->setProperty(kFollowed, true);
    QObject::connect(radio, &QAbstractButton::toggled, radio, [radio](bool chosen) {
        if (TitledBoxOf(radio))
            return;
        if (!chosen)
            radio->setText(WithoutMark(radio->text()));
        else if (radio->window()->isVisible())
            GiveWindowMnemonics(radio->window());
    });
}

// Marks `w` with a free letter of `taken`'s complement (an untitled radio
// group: the letter it keeps, else one its buttons share); the letter
// taken, or a null one.
QChar Letter(QWidget* w, QString& taken)
{
    const QString caption = Caption(w);
    QWidget* parent = w->parentWidget();
    const bool untitledGroup = qobject_cast<QRadioButton*>(w) && parent;
    QString only;
    if (untitledGroup) {
        const QChar kept = parent->property(kGroupLetter).toChar();
        only = !kept.isNull() && !taken.contains(kept) && caption.contains(kept, Qt::CaseInsensitive)
                   ? QString(kept)
                   : SharedLetters(GroupOf(w));
    }
    const qsizetype before = taken.size();
    QString marked = MarkFirstFree(caption, taken, only);
    // Where its buttons share no free letter, the chosen one's own.
    if (taken.size() == before && !only.isEmpty())
        marked = MarkFirstFree(caption, taken);
    if (taken.size() == before)
        return {};
    SetCaption(w, marked);
    if (untitledGroup)
        parent->setProperty(kGroupLetter, taken.back());
    return taken.back();
}

} // namespace

bool IsUserCaption(const QWidget* control)
{
    return control->property(kUserCaption).toBool();
}

void GiveWindowMnemonics(QWidget* window)
{
    // What shows at once: the window's own controls and one page of each
    // tab panel. A control's scope is the page nearest above it (nullptr:
    // the window itself); a page's letters may not repeat its outer scopes'.
    QHash<QWidget*, QWidget*> pageOf; // page -> the scope it lies in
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
    QList<QWidget*> order{nullptr};
    order += pages;

    // Letters marked, per scope: the program's own, and the user's.
    QHash<QWidget*, QString> programs;
    QHash<QWidget*, QString> users;
    QHash<QWidget*, QList<QWidget*>> unmarked;
    QList<QWidget*> userMarked;
    // The menus' letters belong to the whole window. A bar kept hidden (the
    // application's menus a tool window holds) takes no key.
    QMenuBar* bar = window->findChild<QMenuBar*>(QString(), Qt::FindDirectChildrenOnly);
    if (auto* main = qobject_cast<QMainWindow*>(window))
        bar = main->menuBar();
    if (bar && bar->isVisibleTo(window))
        for (QAction* menu : bar->actions())
            if (const QChar c = MarkedLetter(menu->text()); !c.isNull())
                programs[nullptr] += c;
    QList<QWidget*> controls;
    for (QGroupBox* g : window->findChildren<QGroupBox*>())
        controls << g;
    for (QAbstractButton* b : window->findChildren<QAbstractButton*>())
        controls << b;
    for (QLabel* l : window->findChildren<QLabel*>())
        controls << l;
    for (QRadioButton* r : window->findChildren<QRadioButton*>()) {
        LetterFollowsChoice(r);
        // A titled group's buttons take none: the title has the group's.
        if (TitledBoxOf(r) && MarkAt(r->text()) >= 0)
            r->setText(WithoutMark(r->text()));
    }
    for (QWidget* w : controls) {
        if (w->window() != window || !TakesLetter(w))
            continue;
        QWidget* scope = scopeOf(w);
        const QChar c = MarkedLetter(Caption(w));
        if (c.isNull())
            unmarked[scope] << w;
        else if (IsUserCaption(w))
            userMarked << w;
        else
            programs[scope] += c;
    }
    // The letters of what lies outside `scope` that shows with it.
    const auto outside = [&](const QHash<QWidget*, QString>& used, QWidget* scope) {
        QString letters;
        for (QWidget* outer = scope ? pageOf.value(scope) : nullptr; scope; outer = pageOf.value(outer)) {
            letters += used.value(outer);
            if (!outer)
                break;
        }
        return letters;
    };
    // Buttons and titles before captions; among each, the captions with
    // the fewest letters to pick from choose first ("UP" before "ATU
    // TUNE"), so that as many as can get a letter.
    const auto byRank = [](QList<QWidget*> choosing) {
        const auto rank = [](QWidget* w) {
            QString letters;
            const QString caption = Caption(w);
            for (qsizetype i = 0; i < caption.size(); ++i)
                if (MayTake(caption, i) && !letters.contains(caption.at(i).toLower()))
                    letters += caption.at(i).toLower();
            return std::make_pair(qobject_cast<QLabel*>(w) != nullptr, letters.size());
        };
        std::stable_sort(choosing.begin(), choosing.end(), [&](QWidget* a, QWidget* b) { return rank(a) < rank(b); });
        return choosing;
    };

    // The program's own controls, as if no caption were the user's.
    for (QWidget* scope : order) {
        QString taken = programs.value(scope) + outside(programs, scope);
        for (QWidget* w : byRank(unmarked.value(scope)))
            if (!IsUserCaption(w))
                if (const QChar c = Letter(w, taken); !c.isNull())
                    programs[scope] += c;
    }
    // The user's: no letter a control of the program's that shows with it
    // has (its page's, the pages' it lies in or holds, the window's own and
    // its menus'), whatever the user's captions were when the program's
    // were lettered. One marked before that the program has taken since
    // gives it up.
    const auto within = [&](QWidget* inner, QWidget* outer) {
        for (QWidget* s = inner;; s = pageOf.value(s)) {
            if (s == outer)
                return true;
            if (!s)
                return false;
        }
    };
    const auto near = [&](const QHash<QWidget*, QString>& used, QWidget* scope) {
        QString letters;
        for (QWidget* other : order)
            if (within(other, scope) || within(scope, other))
                letters += used.value(other);
        return letters;
    };
    for (QWidget* w : userMarked) {
        QWidget* scope = scopeOf(w);
        if (near(programs, scope).contains(MarkedLetter(Caption(w))))
            SetCaption(w, WithoutMark(Caption(w)));
        else
            users[scope] += MarkedLetter(Caption(w));
    }
    for (QWidget* scope : order) {
        QString taken = near(programs, scope) + near(users, scope);
        QList<QWidget*> choosing;
        for (QWidget* w : controls)
            if (IsUserCaption(w) && w->window() == window && scopeOf(w) == scope && TakesLetter(w) &&
                MarkAt(Caption(w)) < 0)
                choosing << w;
        for (QWidget* w : byRank(choosing))
            if (const QChar c = Letter(w, taken); !c.isNull())
                users[scope] += c;
    }
}

namespace {

void Relettered(QAbstractButton* button)
{
    // Only a window already lettered (shown) is lettered again.
    if (QWidget* window = button->window(); window->isVisible())
        GiveWindowMnemonics(window);
}

} // namespace

void SetButtonCaption(QAbstractButton* button, const QString& caption)
{
    if (Unmarked(button->text()) == Unmarked(caption))
        return;
    button->setText(caption);
    Relettered(button);
}

void SetUserCaption(QAbstractButton* button, const QString& caption)
{
    button->setProperty(kUserCaption, true);
    if (Unmarked(button->text()) == caption)
        return;
    // The user's "&" is drawn: doubled, never a mark.
    button->setText(QString(caption).replace(QLatin1Char('&'), QStringLiteral("&&")));
    Relettered(button);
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
