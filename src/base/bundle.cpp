/*
 * Locates the application's bundle and builds the paths inside it. Every path starts from
 * folder(), which prefers a folder given to setFolder() and otherwise uses the executable's
 * location, worked out once. A lock guards that choice.
 */
#include "base/bundle.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>

namespace {

QMutex folderLock;
QString overriddenFolder;

QString folderOfExecutable()
{
    // The executable sits in <bundle>/Contents/.
    const QFileInfo executable(QStringLiteral("/proc/self/exe"));
    // The canonical path follows the link to the real executable: /opt/x/Contents/prog gives
    // /opt/x/Contents here and /opt/x below.
    QDir contents = QFileInfo(executable.canonicalFilePath()).absoluteDir();
    return QDir::cleanPath(contents.absoluteFilePath(QStringLiteral("..")));
}

} // namespace

namespace Bundle {

QString folder()
{
    QMutexLocker locker(&folderLock);
    if (!overriddenFolder.isEmpty())
        return overriddenFolder;
    static const QString fromExecutable = folderOfExecutable();
    return fromExecutable;
}

QUrl folderUrl()
{
    return QUrl::fromLocalFile(folder() + QLatin1Char('/'));
}

void setFolder(const QString &path)
{
    QMutexLocker locker(&folderLock);
    // Made absolute now, so a later change of the current directory does not move the bundle.
    overriddenFolder = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

QString infoPlistPath()
{
    return folder() + QStringLiteral("/Contents/Info.plist");
}

QString resourcesPath()
{
    return folder() + QStringLiteral("/Contents/Resources");
}

QString pathForResource(const QString &name, const QString &type)
{
    if (name.isEmpty())
        return QString();
    const QString path = resourcesPath() + QLatin1Char('/') + name + QLatin1Char('.') + type;
    // A folder of that name does not count as a resource.
    return QFileInfo(path).isFile() ? path : QString();
}

} // namespace Bundle
