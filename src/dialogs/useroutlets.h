#pragma once

#include "dialogs/alert.h"
#include "dialogs/desktopnotification.h"
#include "dialogs/filereveal.h"

#include <QString>

#include <functional>

class QObject;

// What the program shows outside its own widgets: the alert box, the file manager and desktop
// notifications. Whoever needs them is handed one; tests hand their own to see what the user
// would be shown.
struct UserOutlets
{
    std::function<void(const QString &messageText, const QString &informativeText)> alert =
        [](const QString &messageText, const QString &informativeText) {
            Alert::show(messageText, informativeText);
        };
    std::function<void(const QString &path, QObject *context, FileReveal::Done done)> reveal =
        FileReveal::reveal;
    std::function<void(const QString &summary, const QString &body)> notify = DesktopNotification::show;
};
