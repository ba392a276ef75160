#pragma once

#include <QString>
#include <QUrl>

// The application's bundle folder: <folder>/Contents/ holds the executable, Info.plist and Resources/.
// It is found from the executable's own path, so the folder can be moved or copied anywhere.
namespace Bundle {

QString folder();
QUrl folderUrl();

// Points the bundle elsewhere: used by tests and benchmarks that are not inside a bundle.
void setFolder(const QString &path);

QString infoPlistPath();
QString resourcesPath();

// Full path of the resource `name`.`type` in Contents/Resources, or the empty text when there is none.
QString pathForResource(const QString &name, const QString &type);

} // namespace Bundle
