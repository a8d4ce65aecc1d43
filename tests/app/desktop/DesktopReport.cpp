// What a program shows, said by the program itself on standard output,
// for the tests that start it as a user does: a small library preloaded
// into it (LD_PRELOAD), which gives the application object a watch as it is
// made and leaves the desktop's theme to the toolkit. It says which
// top-level widgets are shown ("shown Window1", "shown QMenu File"; "hidden
// QMenu File" as a menu closes), so that a test can see a program's window
// appear from outside the program, and, once the main window's first show
// has been handled, where its menu bar is and what its Activity Log holds:
//   menubar native|window MENU,MENU,...
//   log LINE        (one for each line)
//   status TEXT     (the window's status line, when it shows)
//   status cut at N px (when its words are not all within it and the window)
//   application filters N (the watches that see every event of the program,
//                       this reporter left out)
//   settled
// and again "menubar ..." whenever a menu bar is shown later. As a keyboard
// user moves round it says where the focus came to rest and which tab
// a tab bar shows:
//   focus NAME [TEXT]   (the widget's object name, else its class; a
//                       button's caption)
//   tab CAPTION
//   clicked NAME        (a button pressed, by a click or its key)
//
// The application's filters are counted as they are installed: the
// library, loaded ahead of the toolkit's own, takes every call of
// QObject::installEventFilter and removeEventFilter made from outside the
// toolkit's core, which covers the program and the toolkit's other modules,
// and hands it on. The programs the program starts get no reporter: the
// library takes itself out of their environment.

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTabBar>
#include <QTextEdit>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <dlfcn.h>

namespace {

void say(const QString& line)
{
    std::printf("%s\n", line.toLocal8Bit().constData());
    std::fflush(stdout);
}

// Where a menu bar is and which menus it shows there.
void reportMenuBar(QMenuBar* bar)
{
    QStringList menus;
    for (QAction* action : bar->actions())
        if (bar->isNativeMenuBar() || bar->actionGeometry(action).isValid())
            menus << action->text().remove(QLatin1Char('&'));
    say(QStringLiteral("menubar %1 %2")
            .arg(bar->isNativeMenuBar() ? QStringLiteral("native")
                 : bar->isVisible()     ? QStringLiteral("window")
                                        : QStringLiteral("hidden"),
                 menus.join(QLatin1Char(','))));
}

// The event filters installed on the application, in the order given.
std::vector<QPointer<QObject>>& installedOnApplication()
{
    static std::vector<QPointer<QObject>> filters;
    return filters;
}

void forget(QObject* filter)
{
    auto& filters = installedOnApplication();
    filters.erase(std::remove(filters.begin(), filters.end(), filter), filters.end());
}

// How many event filters of the application, other than `reporter`, see
// every event of the program: those installed, less those removed and
// those since destroyed.
int applicationFilters(const QObject* reporter)
{
    const auto& filters = installedOnApplication();
    return static_cast<int>(std::count_if(filters.cbegin(), filters.cend(), [reporter](const QPointer<QObject>& filter) {
        return filter && filter != reporter;
    }));
}

// The main window as the user has it once its start-up is over.
void report(QMainWindow* window, const QObject* reporter)
{
    if (QMenuBar* bar = window->menuBar())
        reportMenuBar(bar);
    if (const QTextEdit* log = window->findChild<QTextEdit*>(QStringLiteral("StatusField")))
        for (const QString& line : log->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            say(QStringLiteral("log ") + line);
    if (const QLabel* status = window->findChild<QLabel*>(QStringLiteral("DisplayStatus")); status && status->isVisible()) {
        say(QStringLiteral("status ") + status->text());
        // Its words whole: within the line and the line within the window.
        const bool whole = (status->wordWrap() ? status->heightForWidth(status->width()) <= status->height()
                                               : status->fontMetrics().horizontalAdvance(status->text())
                                                     <= status->contentsRect().width())
                           && status->parentWidget()->rect().contains(status->geometry());
        if (!whole)
            say(QStringLiteral("status cut at %1 px").arg(status->width()));
    }
    say(QStringLiteral("application filters %1").arg(applicationFilters(reporter)));
    say(QStringLiteral("settled"));
}

// The focus once the event that moved it is handled: a control that hands
// the focus on as it takes it (a radio group to its chosen button) is
// passed over, and a widget is said again only after another was.
void reportFocus()
{
    static QPointer<QWidget> said;
    QWidget* focus = QApplication::focusWidget();
    if (!focus || focus == said)
        return;
    said = focus;
    const auto* button = qobject_cast<const QAbstractButton*>(focus);
    const QString name = focus->objectName().isEmpty() ? QString::fromLatin1(focus->metaObject()->className())
                                                       : focus->objectName();
    say(QStringLiteral("focus ") + name +
        (button ? QLatin1Char(' ') + button->text().remove(QLatin1Char('&')) : QString()));
}

class ShownReporter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::FocusIn)
            QTimer::singleShot(0, this, &reportFocus);
        if (event->type() == QEvent::Polish)
            if (auto* bar = qobject_cast<QTabBar*>(watched))
                connect(bar, &QTabBar::currentChanged, this, [bar](int index) {
                    say(QStringLiteral("tab ") + bar->tabText(index).remove(QLatin1Char('&')));
                });
        if (event->type() == QEvent::Polish)
            if (auto* button = qobject_cast<QAbstractButton*>(watched))
                connect(button, &QAbstractButton::clicked, this,
                        [button] { say(QStringLiteral("clicked ") + button->objectName()); });
        if (event->type() == QEvent::Hide)
            if (const auto* menu = qobject_cast<QMenu*>(watched))
                say(QStringLiteral("hidden QMenu ") + menu->title().remove(QLatin1Char('&')));
        // A menu bar shown in its window after the start-up (taken back
        // from a global menu) is said again, once laid out.
        if (m_reported && event->type() == QEvent::Show)
            if (auto* bar = qobject_cast<QMenuBar*>(watched))
                QTimer::singleShot(0, bar, [guarded = QPointer<QMenuBar>(bar)] {
                    if (guarded)
                        reportMenuBar(guarded);
                });
        if (event->type() == QEvent::Show && watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow()) {
            // A menu says which one it is ("shown QMenu File").
            const auto* menu = qobject_cast<QMenu*>(watched);
            say(QStringLiteral("shown %1").arg(QString::fromLatin1(watched->metaObject()->className())) +
                (menu ? QLatin1Char(' ') + menu->title().remove(QLatin1Char('&')) : QString()));
            // What the program does right after showing it is done by the
            // time its event loop turns.
            auto* window = qobject_cast<QMainWindow*>(watched);
            if (window && !m_reported) {
                m_reported = true;
                QTimer::singleShot(0, window, [this, guarded = QPointer<QMainWindow>(window)] {
                    if (guarded)
                        report(guarded, this);
                });
            }
        }
        return false;
    }

private:
    bool m_reported = false;
};

// The toolkit's own QObject::installEventFilter and removeEventFilter, which
// the two below hand each call on to: a member function takes its object
// as its first argument.
template <class Function>
Function realMember(const char* symbol)
{
    static_assert(sizeof(Function) == sizeof(void*));
    void* const address = dlsym(RTLD_NEXT, symbol);
    if (!address) {
        std::fprintf(stderr, "desktop report: %s not found: %s\n", symbol, dlerror());
        std::abort();
    }
    Function function;
    std::memcpy(&function, &address, sizeof function);
    return function;
}

// The reporter watches the application from the moment it is made.
void startReporting()
{
    QCoreApplication* app = QCoreApplication::instance();
    app->installEventFilter(new ShownReporter(app));
}

// The programs the program starts are not watched.
__attribute__((constructor)) void leaveChildrenAlone()
{
    const char* preload = std::getenv("LD_PRELOAD");
    if (!preload)
        return;
    std::string kept;
    const std::string all(preload);
    for (std::size_t from = 0; from <= all.size();) {
        const std::size_t to = std::min(all.find_first_of(": ", from), all.size());
        const std::string entry = all.substr(from, to - from);
        if (!entry.empty() && entry.find("vla_test_desktop_report") == std::string::npos)
            kept += (kept.empty() ? "" : ":") + entry;
        from = to + 1;
    }
    if (kept.empty())
        unsetenv("LD_PRELOAD");
    else
        setenv("LD_PRELOAD", kept.c_str(), 1);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(startReporting)

void QObject::installEventFilter(QObject* filter)
{
    using Install = void (*)(QObject*, QObject*);
    static const Install install = realMember<Install>("_ZN7QObject18installEventFilterEPS_");
    if (this == QCoreApplication::instance() && filter) {
        forget(filter);
        installedOnApplication().emplace_back(filter);
    }
    install(this, filter);
}

void QObject::removeEventFilter(QObject* filter)
{
    using Remove = void (*)(QObject*, QObject*);
    static const Remove remove = realMember<Remove>("_ZN7QObject17removeEventFilterEPS_");
    if (this == QCoreApplication::instance())
        forget(filter);
    remove(this, filter);
}
