#pragma once

#include "engine/check/faithfulnesscheck.h"
#include "engine/job/compressiontypes.h"
#include "engine/rewrite/losslesspass.h"

#include <QList>
#include <QString>

#include <atomic>
#include <functional>

namespace CandidateJudging {

// What judging a candidate needs besides the candidate itself.
struct Judging
{
    FaithfulnessCheck::Source &source;
    const LosslessPass::Result &preparation;
    const LosslessPass::Result &ghostscriptPass;
    const QString &ghostscriptLog;
    const CompressionRequest &request;
    const std::atomic<bool> *stopRequested;
    // Passed on to the check: pages rendered of those to render.
    std::function<void(int done, int total)> pageRendered = {};
};

// Gives `report` its verdict: cheap signs first (the tools' own warnings, the other Ghostscript
// candidate's pages), then the check.
void judge(CandidateReport &report, const QString &path, const QList<CandidateReport> &candidates,
           const Judging &judging);

// The reason when no smaller candidate was faithful: what a copy would lose when that is all that
// ruled them out, else what the check found in the smallest.
void explainUnfaithful(const QList<CandidateReport> &reports, qint64 sourceSize, CompressionResult &result);

} // namespace CandidateJudging
