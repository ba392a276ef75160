/*
 * Maps each reason to one fixed English sentence, or to an empty string when there is nothing to
 * report.
 */
#include "failurereason.h"

#include "ghostscript.h"

QString failureReasonText(FailureReason reason)
{
    // No default label, so a compiler with switch warnings on can point out an enumerator added
    // without a text.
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
    // The one text not spelled here: Ghostscript supplies it, so its wording is changed there.
    case FailureReason::GhostscriptMissing:
        return Ghostscript::missingMessage();
    case FailureReason::GhostscriptFailed:
        return QStringLiteral("Ghostscript failed on this file.");
    case FailureReason::NotFaithful:
        return QStringLiteral(
            "Ghostscript's result was not faithful (garbled or blank pages, or lost bookmarks or links).");
    case FailureReason::NotSmaller:
        return QStringLiteral("Nothing could make this file smaller: it is already compact.");
    case FailureReason::OnlyAutomaticSmaller:
        return QStringLiteral("This filter makes the file larger; the Automatic filter can make it smaller.");
    case FailureReason::CannotWrite:
        return QStringLiteral("The result could not be written: the disk may be full or read-only.");
    }
    // Reached only by a value outside the enumerators, such as a bad cast; it reads like None.
    return QString();
}
