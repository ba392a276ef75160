/*
 * Names, creates and empties the folder for temporary outputs, keeping no state: each call derives
 * the location again from the platform's data home. An empty URL or path stands for no data home,
 * and the functions that touch the disk stop there before doing anything. Cleaning up goes by
 * entry name alone, so a file is removed later only if its name matches.
 */
#include "workingfolder.h"

#include "fileurl.h"
#include "settinginfo.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace WorkingFolder {

QString name()
{
    return QStringLiteral("com.brimlow.") + SettingInfo::appName();
}

QUrl url()
{
    const QStringList dataHomes = QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation);
    if (dataHomes.isEmpty() || dataHomes.first().isEmpty())
        return QUrl();
    return QUrl::fromLocalFile(dataHomes.first() + QLatin1Char('/') + name());
}

QString path()
{
    const QUrl folder = url();
    return folder.isEmpty() ? QString() : FileUrl::toPath(folder);
}

bool ensureExists()
{
    const QString folder = path();
    if (folder.isEmpty())
        return false;
    // A plain file of that name is left alone and reported as failure. A folder that exists
    // already passes both checks and still has its permissions tightened below.
    if (QFileInfo::exists(folder) && !QFileInfo(folder).isDir())
        return false;
    if (!QFileInfo::exists(folder) && !QDir().mkpath(folder))
        return false;
    // Outputs are copies of the user's documents: nobody else may read them.
    return QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                             | QFileDevice::ExeOwner);
}

bool isTemporaryOutput(const QString &entryName)
{
    // The two words may stand anywhere and in either order: "output-1.pdf" and "pdf_output" match,
    // "Output.pdf" does not.
    return entryName.contains(QStringLiteral("output")) && entryName.contains(QStringLiteral("pdf"));
}

void removeTemporaryOutputs()
{
    const QString folder = path();
    if (folder.isEmpty())
        return;
    // Top level only, hidden entries skipped; a folder so named goes with its contents.
    QDirIterator entries(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
    while (entries.hasNext()) {
        const QFileInfo entry(entries.next());
        if (!isTemporaryOutput(entry.fileName()))
            continue;
        // A link to a folder is removed as a link, so the contents of its target stay.
        if (entry.isDir() && !entry.isSymLink())
            QDir(entry.absoluteFilePath()).removeRecursively();
        else
            QFile::remove(entry.absoluteFilePath());
    }
}

} // namespace WorkingFolder
