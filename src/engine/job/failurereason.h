#pragma once

#include <QString>

// Why a compression kept no result. Shown as one plain line under the failure report.
enum class FailureReason {
    None,
    Damaged,            // the source cannot be read
    Protected,          // the source needs a password, and none was given
    WrongPassword,      // the source needs a password, and the one given does not open it
    NotPdf,             // the source is not a PDF at all
    GhostscriptMissing,
    GhostscriptFailed,
    GhostscriptTimedOut, // Ghostscript ran past its time limit (detail: the limit in whole minutes)
    NotFaithful,        // the smaller results had garbled or blank pages, or lost links
    PartsLost,          // every smaller result would lose a part of the document (detail: which)
    Signed,             // the source carries a signature that any rewrite would break
    NotSmaller,         // every faithful result was at least as large as the source
    OnlyAutomaticSmaller, // a fixed page size grows it; the lossless way alone would shrink it
    CannotWrite,        // a folder of the job refused its files (detail: the sentence naming it, and why)
    NoCopyFits,         // no faithful copy is within the size limit (detail: the smallest size reached)
    Stopped,            // the program is quitting; nothing is shown
};

// The line shown for `reason`. `detail` completes the reasons that need one: what a smaller copy
// would lose (PartsLost), the time limit's minutes (GhostscriptTimedOut), the whole line, WriteFailure::text (CannotWrite; without it the sentence
// that names no folder), what the check found
// (NotFaithful), the smallest faithful size (NoCopyFits); empty, the line stands alone.
QString failureReasonText(FailureReason reason, const QString &detail = QString());

// Whether another quality could keep a copy where this one kept none: not for a file that cannot
// be read, is signed, or could not be written.
bool anotherQualityMayHelp(FailureReason reason);
