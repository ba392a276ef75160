#include "engine/check/candidatejudging.h"

#include "engine/job/stageclock.h"

#include <QCoreApplication>

namespace {

// A finding about what the pages show, rather than about the file or its other parts.
bool pageVerdict(FaithfulnessCheck::Verdict verdict)
{
    using FaithfulnessCheck::Verdict;
    return verdict == Verdict::TextDiffers || verdict == Verdict::LooksDifferent || verdict == Verdict::TooComplex;
}

// Ghostscript says so when it could not draw a page at all and left it out or blank.
bool ghostscriptLostAPage(const QString &log)
{
    return log.contains(QStringLiteral("Page drawing error"));
}

// Its "****" lines report damage it worked around: the result may be wrong anywhere.
bool ghostscriptReportedErrors(const QString &log)
{
    return log.contains(QStringLiteral("****"));
}

} // namespace

namespace CandidateJudging {

void judge(CandidateReport &report, const QString &path, const QList<CandidateReport> &candidates,
           const Judging &judging)
{
    const bool lossless = report.kind == CandidateKind::Prepared || report.kind == CandidateKind::ImagesOptimized;
    const auto refuse = [&](const QString &why) {
        report.verdict = CandidateReport::Verdict::NotFaithful;
        report.why = why;
    };
    const LosslessPass::Result *pass = lossless ? &judging.preparation
        : report.kind == CandidateKind::GhostscriptPassed ? &judging.ghostscriptPass
                                                          : nullptr;
    // libqpdf dropped what it could not write: objects may be gone whatever the pages show.
    if ((pass && pass->writeWarnings > 0)
        || (report.kind == CandidateKind::ImagesOptimized && judging.preparation.imagesWriteWarnings > 0))
        return refuse(QCoreApplication::translate("CandidateJudging", "parts of the document could not be written"));
    if (!lossless && ghostscriptLostAPage(judging.ghostscriptLog))
        return refuse(QCoreApplication::translate("CandidateJudging", "Ghostscript could not draw a page"));
    // Both of Ghostscript's candidates draw the same pages: what one's pages showed holds for the
    // other's.
    for (const CandidateReport &other : candidates) {
        if (lossless || other.kind == report.kind || other.kind == CandidateKind::Prepared
            || !pageVerdict(other.finding.verdict))
            continue;
        report.finding = other.finding;
        return refuse(other.why);
    }

    // What libqpdf had to repair or could not decode while reading may differ from what Poppler
    // makes of the source: such a copy is judged as a redrawn one, by every page's text and render.
    // So is one whose fonts changed where the pages that draw them are not known.
    const bool readWithRepairs = pass && pass->readWarnings > 0;
    const bool fontsUntraced = lossless && judging.preparation.fonts.pagesUnknown;
    FaithfulnessCheck::Options options;
    options.origin = lossless && !readWithRepairs && !fontsUntraced ? FaithfulnessCheck::Origin::Lossless
                                                                    : FaithfulnessCheck::Origin::Redrawn;
    if (!judging.request.settings.isAutomatic())
        options.pageScale = judging.request.settings.pageScale;
    options.renderEveryPage = readWithRepairs || fontsUntraced
        || (!lossless && ghostscriptReportedErrors(judging.ghostscriptLog));
    if (report.kind == CandidateKind::ImagesOptimized)
        options.imagePages = judging.preparation.images.changedPages;
    if (lossless) {
        options.fontPages = judging.preparation.fonts.textPages;
        options.fontSamples = judging.preparation.fonts.pages.sampled;
    }
    options.pageRendered = judging.pageRendered;
    const double started = jobCpuSeconds();
    report.finding = FaithfulnessCheck::check(judging.source, path, options, judging.stopRequested);
    report.checkSeconds = jobCpuSeconds() - started;
    const bool faithful = report.finding.verdict == FaithfulnessCheck::Verdict::Faithful;
    report.verdict = faithful ? CandidateReport::Verdict::Faithful : CandidateReport::Verdict::NotFaithful;
    report.why = report.finding.description();
}

void explainUnfaithful(const QList<CandidateReport> &reports, qint64 sourceSize, CompressionResult &result)
{
    QStringList lost;
    const CandidateReport *smallest = nullptr;
    bool onlyPartsLost = true;
    for (const CandidateReport &report : reports) {
        if (report.verdict != CandidateReport::Verdict::NotFaithful || report.size >= sourceSize)
            continue;
        if (!smallest || report.size < smallest->size)
            smallest = &report;
        if (report.finding.verdict != FaithfulnessCheck::Verdict::PartsLost) {
            onlyPartsLost = false;
            continue;
        }
        for (const QString &part : report.finding.lostParts) {
            if (!lost.contains(part))
                lost.append(part);
        }
    }
    if (!smallest)
        return;
    if (onlyPartsLost) {
        result.reason = FailureReason::PartsLost;
        result.reasonDetail = joinedParts(lost);
    } else {
        result.reasonDetail = smallest->why;
    }
}

} // namespace CandidateJudging
