#pragma once

#include "base/compressionsettings.h"
#include "engine/job/failurereason.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <atomic>
#include <functional>
#include <optional>

// Rewrites one PDF by running Ghostscript's ps2pdfwr script (Ghostscript::scriptPath()) as a
// child process. Each run owns its child: a stop reaches only the run it was asked of.
class GhostscriptRunner
{
public:
    using Progress = std::function<void(double)>;

    GhostscriptRunner() = delete;

    // What one run of the script came to.
    struct Outcome
    {
        // What the run amounts to for the job: None when Ghostscript wrote its output, Stopped,
        // GhostscriptMissing, CannotWrite when its files could not be written (output or
        // temporary folder full, read-only or gone), otherwise GhostscriptFailed.
        FailureReason reason = FailureReason::GhostscriptFailed;
        // With CannotWrite: the sentence that names the folder and the system's reason.
        QString reasonDetail;
        // Empty on success, otherwise why the run failed, for the log ("error 1" when there is
        // no script).
        QString text;
        // False when nothing was started: no script, rejected settings, or the start failed.
        bool childRan = false;
        // The child's standard error (Ghostscript writes all it says there), at most its last 64 KiB.
        QByteArray errorOutput;
        // Stopped once its output passed Watch::outputLimit (reason NotSmaller, the output
        // removed); `outgrownAt` is the size it had then.
        bool outgrown = false;
        qint64 outgrownAt = 0;
    };

    // Lets another thread end a run while it goes. Raising `halt` ends it stopped; once the output
    // written so far is over `outputLimit` bytes (0: no limit), it ends outgrown: Ghostscript only
    // appends to its output, so the finished file would be larger still.
    // Past `timeLimitMs` (0: none, set before the run starts) the run ends timed out
    // (GhostscriptTimedOut): a document can make Ghostscript loop for ever.
    struct Watch
    {
        std::atomic<bool> halt{false};
        std::atomic<qint64> outputLimit{0};
        qint64 timeLimitMs = 0;
    };

    // How long Ghostscript may take on a document of `pageCount` pages and `bytes` bytes: far
    // beyond what sound documents need.
    static qint64 timeLimitMs(qint64 pageCount, qint64 bytes);

    // Runs the script on the calling thread and returns once the child has exited; call it from
    // a worker thread. `progress` is called at most once, on the calling thread. When
    // `stopRequested` is already true, nothing starts; once it becomes true, the child's process
    // group is killed within 25 ms and the run ends stopped. A failed run's output is removed; a
    // run that exits well but leaves no output file failed too.
    // The child's temporary files (TMPDIR) go into a private job folder beside the output (the
    // working folder), removed with everything in it however the run ends.
    // `inputDescriptor`, when not -1, is a descriptor the child inherits (`input` is then
    // "/dev/fd/<it>"): Ghostscript reads the very file the caller opened, never a path that could
    // be swapped meanwhile. `watch`, when given, is checked as often as `stopRequested`.
    static Outcome run(const QString &input, const QString &output, qint64 outputL, qint64 outputW,
                       qint64 totalPage, const CompressionSettings &settings, const Progress &progress, const std::atomic<bool> *stopRequested = nullptr,
                       int inputDescriptor = -1, const Watch *watch = nullptr);

    // The path of <bundleFolder>/Contents/Resources/ps2pdfwr, or the empty text when it does not decode.
    static QString scriptPath(const QUrl &bundleFolder);

    // The script's arguments; nothing when a fixed-size quality has a page size that is not
    // finite or does not fit 64 bits.
    static std::optional<QStringList> arguments(const QString &input, const QString &output,
                                                qint64 outputL, qint64 outputW,
                                                const CompressionSettings &settings);

    // The fraction of pages done that the first standard-output chunk reports, or nothing.
    static std::optional<double> progressFraction(const QByteArray &firstChunk, qint64 totalPage);
};
