#pragma once

#include <QString>

// A desktop notification (org.freedesktop.Notifications on the session bus), for news the user
// should get while the window is in the background. Never waits; without a notification service
// nothing is shown and the reason is logged.
namespace DesktopNotification {

void show(const QString &summary, const QString &body);

} // namespace DesktopNotification
