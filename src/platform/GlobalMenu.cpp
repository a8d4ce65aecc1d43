#include "platform/GlobalMenu.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QEvent>
#include <QList>
#include <QMenuBar>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace platform {
namespace {

const QString kRegistrar = QStringLiteral("com.canonical.AppMenu.Registrar");
const QString kRegistrarPath = QStringLiteral("/com/canonical/AppMenu/Registrar");

void IntoTheWindow(QMenuBar* bar)
{
    if (bar && bar->isNativeMenuBar())
        bar->setNativeMenuBar(false);
}

// The menu bars that went to the global menu, once their windows were
// shown, and the registrar's name watched for them; one for the program,
// watching the shows of the windows given to it.
class MenuBarKeeper : public QObject {
public:
    static MenuBarKeeper& Instance()
    {
        static QPointer<MenuBarKeeper> keeper;
        if (!keeper)
            keeper = new MenuBarKeeper(QCoreApplication::instance());
        return *keeper;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Show || !watched->isWidgetType())
            return false;
        auto* window = static_cast<QWidget*>(watched);
        if (!window->isWindow())
            return false;
        auto* bar = window->findChild<QMenuBar*>(QString(), Qt::FindDirectChildrenOnly);
        if (!bar || !bar->isNativeMenuBar() || m_bars.contains(bar) || !Watch())
            return false;
        m_bars << bar;
        // Once this show is handled: the toolkit registered the window as
        // it was made, waiting for the registrar's reply.
        QTimer::singleShot(0, this, [this, guarded = QPointer<QMenuBar>(bar)] { Confirm(guarded); });
        return false;
    }

private:
    using QObject::QObject;

    // Watches the registrar's name from the first menu bar that went to
    // the global menu on (the toolkit has connected to the session bus to
    // find the registrar by then); whether it does.
    bool Watch()
    {
        if (m_watch)
            return true;
        m_bus = QDBusConnection::sessionBus();
        if (!m_bus.isConnected())
            return false;
        m_watch = new QDBusServiceWatcher(kRegistrar, m_bus, QDBusServiceWatcher::WatchForOwnerChange, this);
        connect(m_watch, &QDBusServiceWatcher::serviceOwnerChanged, this,
                [this](const QString&, const QString&, const QString& newOwner) {
                    // A registrar gone holds nothing; a new owner, handed
                    // the name with or without a gap, is asked.
                    for (const QPointer<QMenuBar>& bar : std::as_const(m_bars)) {
                        if (newOwner.isEmpty())
                            IntoTheWindow(bar);
                        else
                            Confirm(bar);
                    }
                });
        return true;
    }

    // Asks the registrar that now owns the name which menu it holds for
    // the bar's window; the bar comes into the window unless it is this
    // program's (an error, a registrar object missing, is no menu held).
    void Confirm(QMenuBar* bar)
    {
        if (!bar || !bar->isNativeMenuBar())
            return;
        const WId id = bar->window()->internalWinId();
        if (!id)
            return; // not shown yet: asked when it is
        QDBusMessage ask =
            QDBusMessage::createMethodCall(kRegistrar, kRegistrarPath, kRegistrar, QStringLiteral("GetMenuForWindow"));
        ask << quint32(id);
        auto* asked = new QDBusPendingCallWatcher(m_bus.asyncCall(ask), this);
        connect(asked, &QDBusPendingCallWatcher::finished, this,
                [this, guarded = QPointer<QMenuBar>(bar)](QDBusPendingCallWatcher* call) {
                    const QDBusMessage reply = call->reply();
                    const bool held = reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
                                      reply.arguments().first().toString() == m_bus.baseService();
                    if (!held)
                        IntoTheWindow(guarded);
                    call->deleteLater();
                });
    }

    QDBusConnection m_bus{QString()};
    QDBusServiceWatcher* m_watch = nullptr;
    QList<QPointer<QMenuBar>> m_bars;
};

} // namespace

void KeepMenuBarShown(QMenuBar* bar)
{
    if (bar && bar->window())
        bar->window()->installEventFilter(&MenuBarKeeper::Instance());
}

} // namespace platform
