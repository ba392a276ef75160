#include "engine/job/failurereason.h"

#include "engine/ghostscript/ghostscript.h"

QString failureReasonText(FailureReason reason, const QString &detail)
{
    switch (reason) {
    case FailureReason::None:
    case FailureReason::Stopped:
        return QString();
    case FailureReason::Damaged:
        return QStringLiteral("The file is damaged and cannot be read.");
    case FailureReason::Protected:
        return QStringLiteral("The file is protected by a password.");
    case FailureReason::NotPdf:
        return QStringLiteral("The file is not a PDF document.");
    case FailureReason::GhostscriptMissing:
        return Ghostscript::missingMessage();
    case FailureReason::GhostscriptFailed:
        return QStringLiteral("Ghostscript failed on this file.");
    case FailureReason::NotFaithful:
        if (!detail.isEmpty())
            return QStringLiteral("No smaller copy was faithful: %1.").arg(detail);
        return QStringLiteral(
            "Ghostscript's result was not faithful (garbled or blank pages, or lost bookmarks or links).");
    case FailureReason::PartsLost:
        return QStringLiteral("A smaller copy would lose %1.").arg(detail);
    case FailureReason::Signed:
        return QStringLiteral("This document is signed; a smaller copy would lose its signature.");
    case FailureReason::NotSmaller:
        return QStringLiteral("Nothing could make this file smaller: it is already compact.");
    case FailureReason::OnlyAutomaticSmaller:
        return QStringLiteral("This filter makes the file larger; the Automatic filter can make it smaller.");
    case FailureReason::CannotWrite:
        if (!detail.isEmpty())
            return detail;
        return QStringLiteral("The result could not be written: the disk may be full or read-only.");
    case FailureReason::NoCopyFits:
        return QStringLiteral("No faithful copy fits the size limit. The smallest faithful copy is %1.").arg(detail);
    }
    return QString();
}

bool anotherQualityMayHelp(FailureReason reason)
{
    switch (reason) {
    case FailureReason::GhostscriptFailed:
    case FailureReason::NotFaithful:
    case FailureReason::NotSmaller:
    case FailureReason::OnlyAutomaticSmaller:
        return true;
    case FailureReason::None:
    case FailureReason::Damaged:
    case FailureReason::Protected:
    case FailureReason::NotPdf:
    case FailureReason::GhostscriptMissing:
    case FailureReason::PartsLost:
    case FailureReason::Signed:
    case FailureReason::CannotWrite:
    case FailureReason::NoCopyFits:
    case FailureReason::Stopped:
        return false;
    }
    return false;
}
