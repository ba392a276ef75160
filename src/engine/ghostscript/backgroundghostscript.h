#pragma once

#include "engine/ghostscript/ghostscriptrunner.h"

#include <QString>

#include <atomic>
#include <thread>

// One Ghostscript run on a thread of its own, so that the child works on another core while the
// caller goes on. The thread only waits on the child; the caller reads the outcome once, with
// wait(). Destroyed before that, it kills the child and joins: nothing outlives it.
class BackgroundGhostscript
{
public:
    struct Run
    {
        QString input;
        QString output;
        qint64 pageWidth = 0;
        qint64 pageHeight = 0;
        qint64 pageCount = 0;
        CompressionSettings settings;
        const std::atomic<bool> *stopRequested = nullptr;
        int inputDescriptor = -1;
        qint64 timeLimitMs = 0; // GhostscriptRunner::Watch::timeLimitMs
    };

    // Starts the run at once.
    explicit BackgroundGhostscript(Run run);
    ~BackgroundGhostscript();

    BackgroundGhostscript(const BackgroundGhostscript &) = delete;
    BackgroundGhostscript &operator=(const BackgroundGhostscript &) = delete;

    const QString &input() const { return m_run.input; }
    // Whether the child is done (the outcome is then ready).
    bool finished() const { return m_finished.load(); }
    // Ends the run, outgrown, once its output is over `bytes`; only ever lowered.
    void limitOutput(qint64 bytes);
    qint64 outputLimit() const { return m_watch.outputLimit.load(); }
    // Joins the thread and hands over the outcome; its output, when it wrote one, is then the
    // caller's to remove.
    GhostscriptRunner::Outcome wait();

private:
    const Run m_run;
    GhostscriptRunner::Watch m_watch;
    std::atomic<bool> m_finished{false};
    GhostscriptRunner::Outcome m_outcome;
    bool m_handedOver = false;
    std::thread m_thread;
};
