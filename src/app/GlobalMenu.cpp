#include "app/GlobalMenu.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QMenuBar>
#include <QPointer>

namespace app {

void KeepMenuBarShown(QMenuBar* bar)
{
    // A menu bar in its window stays there; a global menu the program
    // runs without was never asked for.
    if (!bar || !bar->isNativeMenuBar())
        return;
    // The toolkit's own connection, made when it asked for the registrar.
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    const QString registrar = QStringLiteral("com.canonical.AppMenu.Registrar");
    const auto intoTheWindow = [guarded = QPointer<QMenuBar>(bar)] {
        if (guarded && guarded->isNativeMenuBar())
            guarded->setNativeMenuBar(false);
    };
    auto* watch = new QDBusServiceWatcher(registrar, bus, QDBusServiceWatcher::WatchForOwnerChange, bar);
    QObject::connect(watch, &QDBusServiceWatcher::serviceOwnerChanged, bar,
                     [intoTheWindow](const QString&, const QString& oldOwner, const QString&) {
                         if (!oldOwner.isEmpty())
                             intoTheWindow();
                     });
    // It may have left between the toolkit's asking and this watch: asked
    // once more, without waiting on the bus.
    QDBusMessage hasOwner = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"));
    hasOwner << registrar;
    auto* asked = new QDBusPendingCallWatcher(bus.asyncCall(hasOwner), bar);
    QObject::connect(asked, &QDBusPendingCallWatcher::finished, bar, [intoTheWindow](QDBusPendingCallWatcher* call) {
        const QDBusPendingReply<bool> owned = *call;
        if (!owned.isError() && !owned.value())
            intoTheWindow();
        call->deleteLater();
    });
}

} // namespace app
