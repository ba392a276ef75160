#pragma once

#include <QString>

#include <functional>

class QObject;

// Shows a file selected in the desktop file manager, without ever waiting for it.
namespace FileReveal {

using Done = std::function<void(bool revealed)>;

// Asks the file manager to show `path` selected; when none answers, opens the containing folder.
// `done` runs later on the main thread, false only when neither worked. It does not run once
// `context` is gone.
void reveal(const QString &path, QObject *context, Done done);

} // namespace FileReveal
