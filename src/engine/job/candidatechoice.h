#pragma once

#include "engine/job/failurereason.h"

#include <QList>
#include <QString>

#include <functional>

// The ways a job can produce a result.
enum class CandidateKind {
    None,
    Prepared,          // the lossless pass over the source
    Ghostscript,       // Ghostscript's own output
    GhostscriptPassed, // the lossless pass over Ghostscript's output
    ImagesOptimized,   // the prepared copy with its images optimised in place
    SizeFitted,        // the smallest faithful copy with its images reduced to fit a size limit
};

// The candidate's name in reports and logs: "prepared", "images optimised", "ghostscript",
// "ghostscript+pass", "fitted to size".
QString candidateName(CandidateKind kind);

struct Candidate
{
    CandidateKind kind = CandidateKind::None;
    qint64 size = 0;
};

struct Choice
{
    int winner = -1; // index into the candidates, or -1
    FailureReason reason = FailureReason::None;
};

// Picks the smallest faithful candidate that is smaller than the source. `isFaithful` is asked
// lazily, smallest candidate first, and never for one that could not win. In fixed-size mode
// the prepared copy cannot win: its pages keep their size, against the user's explicit wish.
// `ghostscript` is what Ghostscript's run came to (None when it ran): its reason when no candidate wins.
Choice chooseCandidate(const QList<Candidate> &candidates, qint64 sourceSize, bool isAutomatic,
                       FailureReason ghostscript, const std::function<bool(int index)> &isFaithful);
