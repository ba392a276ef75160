#include "base/writefailure.h"

#include <QCoreApplication>
#include <QDir>

QString WriteFailure::text(const QString &folder, const QString &reason)
{
    // No folder to name (no data home): the sentence says what failed without one.
    if (folder.isEmpty()) {
        if (reason.isEmpty())
            return QCoreApplication::translate("WriteFailure", "The file could not be written.");
        return QCoreApplication::translate("WriteFailure", "The file could not be written: %1.").arg(reason);
    }
    const QString shown = QDir::toNativeSeparators(folder);
    if (reason.isEmpty())
        return QCoreApplication::translate("WriteFailure", "The folder %1 cannot be written.").arg(shown);
    return QCoreApplication::translate("WriteFailure", "The folder %1 cannot be written: %2.").arg(shown, reason);
}
