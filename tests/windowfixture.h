#pragma once

#include <QString>
#include <QStringList>

class MainWindow;
class QLineEdit;
class SizeLimitDialog;

// What the window's tests share: documents Ghostscript makes smaller, and drops as a file
// manager makes them.
namespace WindowFixture {

// A PDF of `pages` pages of uncompressed text, which every quality makes much smaller, written
// as `folder`/`name` (any name, "%" included); the path, or empty when it could not be made.
QString writeCompressiblePdf(const QString &folder, const QString &name, int pages = 3);

// Drags local files over the window's drop area and drops them there.
void drop(MainWindow *window, const QStringList &paths);

// Keeps the user's settings (QSettings, under the program's own names) in `folder`, never in the
// real configuration folder.
void useSettingsIn(const QString &folder);

// The size-limit dialog the window has on screen, or null when none shows within five seconds;
// and its field.
SizeLimitDialog *sizeLimitDialog(MainWindow *window);
QLineEdit *limitField(SizeLimitDialog *dialog);

} // namespace WindowFixture
