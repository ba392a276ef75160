#pragma once

#include "dialogs/alert.h"
#include "dialogs/filereveal.h"

#include <QString>

#include <functional>

class QObject;

// What the program shows outside its own widgets: the alert box and the file manager. Whoever
// needs them is handed one; tests hand their own to see what the user would be shown.
struct UserOutlets
{
    std::function<void(const QString &messageText, const QString &informativeText)> alert =
        [](const QString &messageText, const QString &informativeText) {
            Alert::show(messageText, informativeText);
        };
    std::function<void(const QString &path, QObject *context, FileReveal::Done done)> reveal =
        FileReveal::reveal;
};
