/*
 * Runs Ghostscript on a second thread and steers it through the shared watch, whose halt flag and
 * output limit the run polls. The outcome is plain data, read only after the join.
 */
#include "engine/ghostscript/backgroundghostscript.h"

#include <QFile>
#include <QFileInfo>

BackgroundGhostscript::BackgroundGhostscript(Run run)
    : m_run(std::move(run))
{
    m_watch.timeLimitMs = m_run.timeLimitMs;
    // Started last, once every member it uses exists.
    m_thread = std::thread([this] {
        m_outcome = GhostscriptRunner::run(m_run.input, m_run.output, m_run.pageWidth, m_run.pageHeight,
                                           m_run.pageCount, m_run.settings, {}, m_run.stopRequested,
                                           m_run.inputDescriptor, &m_watch);
        // Set after the outcome is stored, so whoever sees true finds it complete.
        m_finished = true;
    });
}

BackgroundGhostscript::~BackgroundGhostscript()
{
    // wait() has already joined, and a second join would throw.
    if (m_handedOver)
        return;
    m_watch.halt = true;
    m_thread.join();
    // A run that finished meanwhile left a file nobody took; never the input.
    if (m_outcome.reason == FailureReason::None && QFileInfo(m_run.output) != QFileInfo(m_run.input))
        QFile::remove(m_run.output);
}

void BackgroundGhostscript::limitOutput(qint64 bytes)
{
    // Zero or less means no limit yet. A failed exchange reloads `current`, so a lower limit set
    // meanwhile stays.
    qint64 current = m_watch.outputLimit.load();
    while ((current <= 0 || bytes < current)
           && !m_watch.outputLimit.compare_exchange_weak(current, bytes)) {
    }
}

GhostscriptRunner::Outcome BackgroundGhostscript::wait()
{
    m_thread.join();
    m_handedOver = true;
    return m_outcome;
}
