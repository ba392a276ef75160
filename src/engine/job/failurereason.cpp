/*
 * Turns the reason a job ended, with its detail, into the translated line a reader sees, and
 * separately tells whether trying another quality makes sense. Both functions are plain switches
 * over the same enum and keep no state. Neither switch has a default label, so a compiler that
 * warns about unhandled enumerators points at both when a reason is added.
 */
#include "engine/job/failurereason.h"

#include "base/writefailure.h"
#include "engine/ghostscript/ghostscript.h"

#include <QCoreApplication>

QString failureReasonText(FailureReason reason, const QString &detail)
{
    switch (reason) {
    // An empty text means there is nothing to show.
    case FailureReason::None:
    case FailureReason::Stopped:
        return QString();
    case FailureReason::Damaged:
        return QCoreApplication::translate("FailureReason", "The file is damaged and cannot be read.");
    case FailureReason::Protected:
        return QCoreApplication::translate("FailureReason", "The file is protected by a password.");
    case FailureReason::WrongPassword:
        return QCoreApplication::translate("FailureReason", "The password is wrong.");
    case FailureReason::NotPdf:
        return QCoreApplication::translate("FailureReason", "The file is not a PDF document.");
    case FailureReason::GhostscriptMissing:
        return Ghostscript::missingMessage();
    case FailureReason::GhostscriptFailed:
        return QCoreApplication::translate("FailureReason", "Ghostscript failed on this file.");
    case FailureReason::GhostscriptTimedOut:
        // The detail is compared as text: exactly "1" takes the singular, while "5" gives "in 5
        // minutes".
        if (detail == QLatin1String("1"))
            return QCoreApplication::translate("FailureReason", "Ghostscript did not finish this file in 1 minute.");
        return QCoreApplication::translate("FailureReason", "Ghostscript did not finish this file in %1 minutes.").arg(detail);
    case FailureReason::NotFaithful:
        // The sentence brings its own full stop, so the detail has to be a phrase without one.
        if (!detail.isEmpty())
            return QCoreApplication::translate("FailureReason", "No smaller copy was faithful: %1.").arg(detail);
        return QCoreApplication::translate(
            "FailureReason",
            "Ghostscript's result was not faithful (garbled or blank pages, or lost bookmarks or links).");
    case FailureReason::PartsLost:
        return QCoreApplication::translate("FailureReason", "A smaller copy would lose %1.").arg(detail);
    case FailureReason::Signed:
        return QCoreApplication::translate("FailureReason", "This document is signed; a smaller copy would lose its signature.");
    case FailureReason::NotSmaller:
        return QCoreApplication::translate("FailureReason", "Nothing could make this file smaller: it is already compact.");
    case FailureReason::OnlyAutomaticSmaller:
        return QCoreApplication::translate("FailureReason", "This filter makes the file larger; the Automatic filter can make it smaller.");
    case FailureReason::CannotWrite:
        // The detail is already a whole sentence here, so it is returned as it stands instead of
        // being put into a translated one.
        return detail.isEmpty() ? WriteFailure::text(QString()) : detail;
    case FailureReason::NoCopyFits:
        return QCoreApplication::translate("FailureReason", "No faithful copy fits the size limit. The smallest faithful copy is %1.").arg(detail);
    }
    // Reached only by a value outside the enumerators, since each case returns.
    return QString();
}

bool anotherQualityMayHelp(FailureReason reason)
{
    switch (reason) {
    case FailureReason::GhostscriptFailed:
    case FailureReason::GhostscriptTimedOut:
    case FailureReason::NotFaithful:
    case FailureReason::NotSmaller:
    case FailureReason::OnlyAutomaticSmaller:
        // These outcomes depend on how the copy was made, so other settings can end differently.
        return true;
    case FailureReason::None:
    case FailureReason::Damaged:
    case FailureReason::Protected:
    case FailureReason::WrongPassword:
    case FailureReason::NotPdf:
    case FailureReason::GhostscriptMissing:
    case FailureReason::PartsLost:
    case FailureReason::Signed:
    case FailureReason::CannotWrite:
    case FailureReason::NoCopyFits:
    case FailureReason::Stopped:
        // PartsLost and NoCopyFits belong to this group too, although the source itself was
        // readable.
        return false;
    }
    return false;
}
