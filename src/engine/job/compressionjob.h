#pragma once

#include "engine/job/compressiontypes.h"

#include <QSet>
#include <QString>

#include <atomic>
#include <functional>

// One compression: a lossless pass over the source (the prepared copy), Ghostscript beside it, a
// lossless pass over Ghostscript's output, then the smallest faithful candidate is renamed to the
// output. Runs on the calling thread (Ghostscript's child is waited on from a thread of the job's
// own); call it from a worker. Intermediate files are removed.
class CompressionJob
{
public:
    explicit CompressionJob(CompressionRequest request);

    // What the job is doing, for a reader: reading the source (and in Automatic optimising its
    // images), Ghostscript, the lossless pass over Ghostscript's copy, the faithfulness check,
    // and with a size limit the search for a copy within it (`done` is the step, of at most
    // `total`). Ghostscript runs beside the first stages; it is the stage only while the job
    // waits for it.
    enum class Stage { Reading, Optimising, Ghostscript, Checking, Fitting };

    // Called on the job's thread once the output name is chosen, before anything is written.
    std::function<void(const QString &outputPath)> outputChosen;
    // Called on the job's thread as a stage starts, and in the check after each page rendered:
    // `done` of `total` pages, or -1 for both where pages are not counted.
    std::function<void(Stage stage, int done, int total)> stageChanged;

    CompressionResult run();
    // Any thread: ends the job as soon as it can, with FailureReason::Stopped and no files left.
    void stop();

    // "output.pdf", else output0.pdf, output1.pdf, …: the first name in `folder` that nothing
    // occupies, no record points at, and whose intermediate files are free too.
    static QString chooseOutputPath(const QString &folder, const QSet<QString> &outputsInUse);
    // The intermediate file of `outputPath` for one way of compressing.
    static QString intermediatePath(const QString &outputPath, CandidateKind kind);
    // The unlocked copy of a source that needs a password, beside `outputPath`.
    static QString unlockedPath(const QString &outputPath);

private:
    // One run's state, passed from stage to stage.
    struct Run;

    // run() without its log line.
    CompressionResult runSteps();
    // The stages in turn. Each says whether the job goes on; when it ends there, the result
    // says why.
    bool readSource(Run &run);
    bool chooseOutput(Run &run);
    // A source that needs the request's password is read as an unlocked copy from here on.
    bool unlockSource(Run &run);
    bool startGhostscriptOnSource(Run &run);
    bool prepare(Run &run);
    bool runGhostscript(Run &run);
    bool passOverGhostscript(Run &run);
    bool choose(Run &run);
    bool confirmGhostscriptStop(Run &run);
    // With a size limit: keeps the chosen copy when it fits, else searches for a reduced copy
    // that does and makes that the one kept (kind SizeFitted), or says why none is.
    bool fitSize(Run &run);
    bool searchWithinLimit(Run &run);
    void keepWinner(Run &run);
    // Writes the copy kept, locked as the source is, to the output; false (and why) when that
    // fails or the locked copy is no longer smaller or within the limit.
    bool lockWinner(Run &run);

    // Ghostscript beside the job: started on `input`, judged while it runs, stopped once it
    // cannot win, and waited for.
    void startGhostscript(Run &run, const QString &input, int inputDescriptor);
    void limitGhostscriptBy(Run &run, CandidateKind kind, const QString &path);
    void judgeWhileGhostscriptRuns(Run &run);
    void awaitGhostscript(Run &run);
    QList<Candidate> collectCandidates(Run &run);

    // Whether the source read can be compressed at all (not locked, not damaged, not signed).
    bool sourceUsable(Run &run);
    // Ghostscript on the source, or on its unlocked copy.
    void startGhostscriptOnOwnInput(Run &run);
    bool stopped(Run &run) const;
    void enter(Stage stage, int done = -1, int total = -1) const;

    CompressionRequest m_request;
    std::atomic<bool> m_stop{false};
};
