#pragma once

#include "base/appstate.h"

#include <QString>

#include <functional>

// The standard alert: one fixed message, the application's icon and a single "OK" button,
// application-modal. An informative text, when given, says why in plain words.
namespace Alert {

void show(const QString &messageText, const QString &informativeText = QString());

// Replaces the message box, so tests can read what the user would be told.
// An empty handler brings the message box back.
using Handler = AppState::AlertHandler;
void setHandler(Handler handler);

} // namespace Alert
