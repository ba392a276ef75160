/*
 * Names candidates and decides which one a job keeps, from their sizes, Ghostscript's outcome and
 * a faithfulness callback. The choice sorts indexes, so the winner still refers to the caller's
 * list. When nothing wins, the order of the closing tests decides which reason is reported.
 */
#include "engine/job/candidatechoice.h"

#include <algorithm>

QString candidateName(CandidateKind kind)
{
    switch (kind) {
    case CandidateKind::Prepared:
        return QStringLiteral("prepared");
    case CandidateKind::Ghostscript:
        return QStringLiteral("ghostscript");
    case CandidateKind::GhostscriptPassed:
        return QStringLiteral("ghostscript+pass");
    case CandidateKind::ImagesOptimized:
        return QStringLiteral("images optimised");
    case CandidateKind::SizeFitted:
        return QStringLiteral("fitted to size");
    case CandidateKind::None:
        break;
    }
    return QStringLiteral("none");
}

Choice chooseCandidate(const QList<Candidate> &candidates, qint64 sourceSize, bool isAutomatic,
                       FailureReason ghostscript, const std::function<bool(int index)> &isFaithful)
{
    // Tested first, so that a stopped job starts no faithfulness check.
    if (ghostscript == FailureReason::Stopped)
        return {-1, FailureReason::Stopped};

    QList<int> eligible;
    for (int i = 0; i < candidates.size(); ++i) {
        if (isAutomatic || candidates.at(i).kind != CandidateKind::Prepared)
            eligible.append(i);
    }
    // Equal sizes keep the order given, which puts Ghostscript's way first.
    std::stable_sort(eligible.begin(), eligible.end(), [&](int a, int b) {
        return candidates.at(a).size < candidates.at(b).size;
    });

    bool unfaithfulSmaller = false;
    for (const int index : std::as_const(eligible)) {
        // Sizes ascend, so nothing later can win: with a source of 100 and sizes 80, 100 and 120,
        // only the 80 is asked about here.
        if (candidates.at(index).size >= sourceSize)
            break;
        if (isFaithful(index))
            return {index, FailureReason::None};
        unfaithfulSmaller = true;
    }

    // Ghostscript's failure outranks smaller copies that were not faithful.
    if (ghostscript != FailureReason::None)
        return {-1, ghostscript};
    if (unfaithfulSmaller)
        return {-1, FailureReason::NotFaithful};
    // "Already compact" would be untrue when the lossless way, which keeps the page size, helps.
    for (int i = 0; !isAutomatic && i < candidates.size(); ++i) {
        if (candidates.at(i).kind == CandidateKind::Prepared && candidates.at(i).size < sourceSize
            && isFaithful(i))
            return {-1, FailureReason::OnlyAutomaticSmaller};
    }
    // Also reached in fixed-size mode when the smaller prepared copy is not faithful.
    return {-1, FailureReason::NotSmaller};
}
