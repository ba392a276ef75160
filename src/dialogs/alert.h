#pragma once

#include <QString>

// The standard alert: one fixed message, the application's icon and a single "OK" button,
// application-modal. An informative text, when given, says why in plain words.
namespace Alert {

void show(const QString &messageText, const QString &informativeText = QString());

} // namespace Alert
