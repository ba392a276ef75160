#pragma once

#include <QString>

// Why a compression kept no result. Shown as one plain line under the failure report.
enum class FailureReason {
    None,
    Damaged,            // the source cannot be read
    Protected,          // the source needs a password
    NotPdf,             // the source is not a PDF at all
    GhostscriptMissing,
    GhostscriptFailed,
    NotFaithful,        // the smaller results had garbled or blank pages, or lost links
    NotSmaller,         // every faithful result was at least as large as the source
    OnlyAutomaticSmaller, // a fixed page size grows it; the lossless way alone would shrink it
    CannotWrite,        // the working folder refused the result (full or read-only disk)
    Stopped,            // the program is quitting; nothing is shown
};

QString failureReasonText(FailureReason reason);
