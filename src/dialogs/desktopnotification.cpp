/*
 * Sends one Notify call over the session bus and leaves the reply to a watcher, so the caller does
 * not wait for it. Neither a missing bus nor an error reply is returned to the caller; both end as
 * an info message in the log. The watcher deletes itself once the call has finished.
 */
#include "dialogs/desktopnotification.h"

#include "dialogs/dialogslog.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QGuiApplication>
#include <QVariantMap>

namespace DesktopNotification {

void show(const QString &summary, const QString &body)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        qCInfo(lcDialogs) << "No session bus: the notification is not shown";
        return;
    }
    QDBusMessage message = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    // Serves twice: as the icon name and as the hint that links the notification to the
    // application. D-Bus checks argument types as well as their order, so 0u has to stay unsigned
    // and -1 signed.
    const QString desktopEntry = QGuiApplication::desktopFileName();
    // Arguments: application name, id replaced (none), icon, summary, body, actions, hints, timeout
    // (the server's default).
    message << QGuiApplication::applicationDisplayName() << 0u << desktopEntry << summary << body
            << QStringList()
            << QVariantMap{{QStringLiteral("desktop-entry"), desktopEntry},
                           {QStringLiteral("category"), QStringLiteral("transfer.complete")}}
            << -1;
    // Created without a parent, so the handler below has to free it; deleteLater() is used because
    // the watcher is still emitting its signal there.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(message));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [](QDBusPendingCallWatcher *call) {
                         call->deleteLater();
                         if (call->isError())
                             qCInfo(lcDialogs).noquote()
                                 << "The notification was not shown:" << call->error().message();
                     });
}

} // namespace DesktopNotification
