#pragma once

#include "base/compressionsettings.h"
#include "base/password.h"
#include "engine/check/finding.h"
#include "engine/fit/sizestep.h"
#include "engine/images/imagereport.h"
#include "engine/job/candidatechoice.h"
#include "engine/job/failurereason.h"

#include <QList>
#include <QSet>
#include <QString>

// Everything one compression needs, copied when the job is made: later changes in the window
// cannot reach a running job.
struct CompressionRequest
{
    QString source;
    QString workingFolder;
    // Outputs that history records still point at: never handed out again.
    QSet<QString> outputsInUse;
    // The first page's media box in whole points, for the fixed-size modes.
    qint64 pageWidth = 0;
    qint64 pageHeight = 0;
    CompressionSettings settings;
    // Check every candidate instead of stopping at the smallest faithful one (for measuring).
    bool checkEveryCandidate = false;
    // How long Ghostscript may run; 0: as long as GhostscriptRunner::timeLimitMs gives the source.
    qint64 ghostscriptTimeLimitMs = 0;
    // Opens a source that needs one; the copy is locked as the source is.
    Password password;
};

struct CandidateReport
{
    CandidateKind kind = CandidateKind::None;
    qint64 size = 0;
    enum class Verdict { Unchecked, Faithful, NotFaithful } verdict = Verdict::Unchecked;
    // What the check found; a candidate ruled out before any check (a tool reported damage) has
    // only `why`.
    FaithfulnessCheck::Finding finding;
    QString why; // for a candidate that is not faithful: what a reader is told
    double checkSeconds = 0; // processor time of its check
    // Ghostscript's run, stopped once its output passed what it had to beat (unchecked, and last
    // in the list); `size` is what it had written by then.
    bool outgrown = false;
    // Ghostscript's run, not made since its copy could not be kept (NotFaithful, `why` says what
    // it would lose; last in the list).
    bool skipped = false;
};

struct StageTime
{
    QString stage;
    double cpuSeconds = 0; // this thread's, or the child's for the Ghostscript stage
    double wallSeconds = 0;
};

struct CompressionResult
{
    QString outputPath; // the kept result, or empty
    qint64 outputSize = -1;
    CandidateKind winner = CandidateKind::None;
    FailureReason reason = FailureReason::None;
    QString reasonDetail; // completes the reason's line (failureReasonText)
    QString ghostscriptLog; // what Ghostscript printed
    QList<CandidateReport> candidates;
    QList<StageTime> stages;
    // Stored copies of streams (fonts, profiles, images, forms) the prepared copy keeps once
    // (Automatic only).
    int mergedStreams = 0;
    // What the prepared copy's font rewrites changed, for reports ("3 converted to CFF (90000 to
    // 30000 bytes)"), or empty (Automatic only).
    QString fontChanges;
    // What the kept copy is without that the source carries, for a reader ("other applications'
    // private data"), or empty (Automatic only).
    QString leftOut;
    // What optimising the images changed (Automatic only).
    ImageOptimizer::Report images;
    // With a size limit: how the kept copy's images were made, for a reader ("images at 150 ppi,
    // JPEG quality 70"), and the steps the search took.
    QString qualityUsed;
    QList<SizeStep> sizeSteps;
};
