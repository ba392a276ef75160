#include "base/writefailure.h"

#include <QCoreApplication>
#include <QDir>

#include <cerrno>
#include <cstring>

namespace {

// The system's words for a full disk or a used-up quota, wherever they appear in a reason.
bool meansNoSpace(const QString &reason)
{
    for (const int error : {ENOSPC, EDQUOT}) {
        if (reason.contains(QString::fromLocal8Bit(std::strerror(error))))
            return true;
    }
    return false;
}

} // namespace

QString WriteFailure::text(const QString &folder, const QString &reason)
{
    if (meansNoSpace(reason)) {
        if (folder.isEmpty())
            return QCoreApplication::translate("WriteFailure", "There is not enough space to write the file.");
        return QCoreApplication::translate("WriteFailure", "There is not enough space in the folder %1.")
            .arg(QDir::toNativeSeparators(folder));
    }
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
