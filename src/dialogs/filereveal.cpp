/*
 * Asks the desktop's file manager over the D-Bus session bus to show a file, and falls back to
 * opening the folder that holds it. Without a bus the fallback is queued on the event loop; with
 * one, a watcher waits for the reply and falls back on an error. On both routes the callback runs
 * after reveal() has returned.
 */
#include "dialogs/filereveal.h"

#include "dialogs/dialogslog.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QFileInfo>
#include <QMetaObject>
#include <QUrl>

namespace {

bool openContainingFolder(const QString &path)
{
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
}

} // namespace

namespace FileReveal {

void reveal(const QString &path, QObject *context, Done done)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        // Answer later all the same, so callers see one behaviour whichever way it went.
        // A queued call to a context that is gone is dropped with it.
        QMetaObject::invokeMethod(
            context ? context : QCoreApplication::instance(),
            [path, done = std::move(done)] { done(openContainingFolder(path)); },
            Qt::QueuedConnection);
        return;
    }

    QDBusMessage message = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    message << QStringList{QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded)} << QString();

    // As a child of `context` the watcher dies with it, and its connection too, so `done` is then
    // never called.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(message), context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [path, done = std::move(done)](QDBusPendingCallWatcher *call) {
                         // Deleted later because the watcher is still emitting its signal and
                         // `call` is read below.
                         call->deleteLater();
                         if (call->isError())
                             qCInfo(lcDialogs).noquote()
                                 << "The file manager did not answer:" << call->error().message()
                                 << "- opening the folder instead";
                         // The folder is opened only when the call failed, since || stops at a
                         // success.
                         done(!call->isError() || openContainingFolder(path));
                     });
}

} // namespace FileReveal
