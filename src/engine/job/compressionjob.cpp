#include "engine/job/compressionjob.h"

#include "engine/check/candidatejudging.h"
#include "engine/check/faithfulnesscheck.h"
#include "engine/enginelog.h"
#include "engine/fit/sizesearch.h"
#include "engine/ghostscript/ghostscriptrunner.h"
#include "engine/job/openedsource.h"
#include "engine/job/stageclock.h"
#include "engine/pdf/pdffile.h"
#include "engine/rewrite/losslesspass.h"

#include "base/bytecountformatter.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

// Once per job that kept nothing. What the document itself decides (a password, a signature,
// nothing smaller that is faithful) is information; a damaged source, a missing or failing
// Ghostscript and a refused write are warnings.
void logReason(const QString &source, const CompressionResult &result)
{
    if (result.reason == FailureReason::None)
        return;
    if (result.reason == FailureReason::Stopped) {
        qCInfo(lcJob).noquote() << "stopped:" << source;
        return;
    }
    const QString line = QStringLiteral("%1 kept nothing: %2")
                             .arg(source, failureReasonText(result.reason, result.reasonDetail));
    switch (result.reason) {
    case FailureReason::Damaged:
    case FailureReason::GhostscriptMissing:
    case FailureReason::GhostscriptFailed:
    case FailureReason::CannotWrite:
        qCWarning(lcJob).noquote() << line;
        break;
    default:
        qCInfo(lcJob).noquote() << line;
        break;
    }
}

} // namespace

CompressionJob::CompressionJob(CompressionRequest request)
    : m_request(std::move(request))
{
}

void CompressionJob::stop()
{
    m_stop = true;
}

namespace {

QString stemOf(const QString &outputPath)
{
    QString stem = outputPath;
    if (stem.endsWith(QStringLiteral(".pdf")))
        stem.chop(4);
    return stem;
}

} // namespace

QString CompressionJob::intermediatePath(const QString &outputPath, CandidateKind kind)
{
    const QString stem = stemOf(outputPath);
    switch (kind) {
    case CandidateKind::Prepared:
        return stem + QStringLiteral(".prepared.pdf");
    case CandidateKind::Ghostscript:
        return stem + QStringLiteral(".ghostscript.pdf");
    case CandidateKind::GhostscriptPassed:
        return stem + QStringLiteral(".ghostscript-pass.pdf");
    case CandidateKind::ImagesOptimized:
        return stem + QStringLiteral(".images.pdf");
    case CandidateKind::SizeFitted:
        return SizeSearch::keptPath(stem);
    case CandidateKind::None:
        break;
    }
    return outputPath;
}

QString CompressionJob::chooseOutputPath(const QString &folder, const QSet<QString> &outputsInUse)
{
    if (folder.isEmpty())
        return QString();
    const auto isFree = [&](const QString &path) {
        if (outputsInUse.contains(path))
            return false;
        QStringList names{SizeSearch::stepPath(stemOf(path))};
        for (const CandidateKind kind : {CandidateKind::None, CandidateKind::Prepared,
                                         CandidateKind::Ghostscript, CandidateKind::GhostscriptPassed,
                                         CandidateKind::ImagesOptimized, CandidateKind::SizeFitted})
            names.append(intermediatePath(path, kind));
        // A dangling link occupies its name too.
        return std::none_of(names.cbegin(), names.cend(), [](const QString &occupied) {
            return QFileInfo::exists(occupied) || QFileInfo(occupied).isSymLink();
        });
    };
    QString candidate = folder + QStringLiteral("/output.pdf");
    for (qint64 n = 0; !isFree(candidate); ++n)
        candidate = folder + QStringLiteral("/output%1.pdf").arg(n);
    return candidate;
}

bool CompressionJob::fitSize(CandidateKind &kind, QString &path, const QString &output, qint64 sourceSize,
                             CompressionResult &result, const std::function<void(Stage, int, int)> &enter)
{
    const qint64 limit = m_request.settings.maxSize;
    const qint64 size = QFileInfo(path).size();
    if (size <= limit) {
        // Only a copy smaller than the source: a source within the limit needs none.
        if (result.reason == FailureReason::None)
            result.qualityUsed = QStringLiteral("Automatic quality");
        return true;
    }
    StageClock clock(result.stages, QStringLiteral("fit size"));
    const SizeSearch::Outcome fit = SizeSearch::search(
        {path, stemOf(output), limit, &m_stop, [&enter](int step) { enter(Stage::Fitting, step, SizeSearch::kMostSteps); }});
    result.sizeSteps = fit.steps;
    if (fit.stopped || m_stop)
        return false;
    if (!fit.path.isEmpty()) {
        kind = CandidateKind::SizeFitted;
        path = fit.path;
        result.qualityUsed = fit.quality;
        result.reason = FailureReason::None;
        result.reasonDetail.clear();
    } else if (fit.writeFailed) {
        result.reason = FailureReason::CannotWrite;
        result.reasonDetail.clear();
    } else {
        result.reason = FailureReason::NoCopyFits;
        // The source itself, when no copy came out smaller.
        qint64 smallest = std::min(size, sourceSize);
        if (fit.smallestFaithful >= 0)
            smallest = std::min(smallest, fit.smallestFaithful);
        result.reasonDetail = ByteCountFormatter::stringFromByteCount(smallest);
    }
    return true;
}

CompressionResult CompressionJob::run()
{
    CompressionResult result = runSteps();
    logReason(m_request.source, result);
    return result;
}

CompressionResult CompressionJob::runSteps()
{
    CompressionResult result;
    const auto stopped = [&] {
        result.reason = FailureReason::Stopped;
        return result;
    };

    const OpenedSource opened(m_request.source);
    const QString sourcePath = opened.path();
    if (!opened.isOpen() || !PdfFile::looksLikePdf(sourcePath)) {
        result.reason = FailureReason::NotPdf;
        return result;
    }
    std::unique_ptr<FaithfulnessCheck::Source> source;
    {
        StageClock clock(result.stages, QStringLiteral("read source"));
        source = FaithfulnessCheck::Source::read(sourcePath, &m_stop);
    }
    if (m_stop)
        return stopped();
    if (source->locked() || !source->readable()) {
        result.reason = source->locked() ? FailureReason::Protected : FailureReason::Damaged;
        return result;
    }
    // Any rewrite breaks a signature; the document is left as it is.
    if (source->parts().isSigned) {
        result.reason = FailureReason::Signed;
        return result;
    }
    const qint64 sourceSize = opened.size();

    const QString output = chooseOutputPath(m_request.workingFolder, m_request.outputsInUse);
    if (output.isEmpty()) {
        result.reason = FailureReason::CannotWrite;
        return result;
    }
    if (outputChosen)
        outputChosen(output);
    const auto enter = [this](Stage stage, int done = -1, int total = -1) {
        if (stageChanged)
            stageChanged(stage, done, total);
    };

    struct File
    {
        CandidateKind kind;
        QString path;
    };
    QList<File> written;
    const auto removeIntermediates = [&] {
        for (const File &file : std::as_const(written))
            QFile::remove(file.path);
    };

    // The prepared copy. Ghostscript reads it when it wrapped named destinations (else Ghostscript
    // drops outlines and links) and reading the source needed no repairs; otherwise the source,
    // which it reads about 20 % faster than a copy with object streams, to the same result.
    // In Automatic the same pass also writes the prepared copy with its images optimised.
    const QString prepared = intermediatePath(output, CandidateKind::Prepared);
    const QString imagesOptimized = intermediatePath(output, CandidateKind::ImagesOptimized);
    LosslessPass::Result preparation;
    enter(m_request.settings.isAutomatic() ? Stage::Optimising : Stage::Reading);
    {
        StageClock clock(result.stages, QStringLiteral("prepare"));
        preparation = LosslessPass::rewrite(sourcePath, prepared,
                                            {.wrapNamedDestinations = true,
                                             .imagesOutput = m_request.settings.isAutomatic() ? imagesOptimized : QString(),
                                             .stopRequested = &m_stop});
    }
    if (preparation.outcome == LosslessPass::Outcome::Written)
        written.append({CandidateKind::Prepared, prepared});
    if (preparation.imagesOutcome == LosslessPass::Outcome::Written)
        written.append({CandidateKind::ImagesOptimized, imagesOptimized});
    result.images = preparation.images;
    if (m_stop) {
        removeIntermediates();
        return stopped();
    }
    const bool ghostscriptReadsPrepared = preparation.outcome == LosslessPass::Outcome::Written
        && !preparation.repaired && preparation.wrappedDestinations > 0;

    const QString ghostscriptOutput = intermediatePath(output, CandidateKind::Ghostscript);
    GhostscriptRunner::Outcome ghostscript;
    enter(Stage::Ghostscript);
    {
        StageClock clock(result.stages, QStringLiteral("ghostscript"), childrenCpuSeconds);
        ghostscript = GhostscriptRunner::run(
            ghostscriptReadsPrepared ? prepared : opened.childPath(), ghostscriptOutput,
            m_request.pageWidth, m_request.pageHeight, source->pageCount(), m_request.settings,
            {}, &m_stop,
            ghostscriptReadsPrepared ? -1 : opened.descriptor());
    }
    result.ghostscriptLog = QString::fromUtf8(ghostscript.errorOutput);
    GhostscriptStep step = GhostscriptStep::Ran;
    if (ghostscript.stopped || m_stop)
        step = GhostscriptStep::Stopped;
    else if (ghostscript.scriptMissing)
        step = GhostscriptStep::Missing;
    else if (!ghostscript.ok || !QFileInfo(ghostscriptOutput).isFile())
        step = GhostscriptStep::Failed;
    if (QFileInfo::exists(ghostscriptOutput))
        written.append({CandidateKind::Ghostscript, ghostscriptOutput});

    // The pass takes at most 28 % off Ghostscript's output on real manuals, and costs up to a third
    // of Ghostscript's time: at 1.5 times what it has to beat (the source, and in Automatic the
    // prepared copy) it cannot win.
    qint64 toBeat = sourceSize;
    for (const File &file : std::as_const(written)) {
        if (m_request.settings.isAutomatic() && file.kind != CandidateKind::Ghostscript)
            toBeat = std::min(toBeat, QFileInfo(file.path).size());
    }
    const bool passCanWin = 2 * QFileInfo(ghostscriptOutput).size() < 3 * toBeat;
    LosslessPass::Result ghostscriptPass;
    if (step == GhostscriptStep::Ran && passCanWin) {
        const QString passed = intermediatePath(output, CandidateKind::GhostscriptPassed);
        enter(Stage::Optimising);
        StageClock clock(result.stages, QStringLiteral("pass"));
        // Ghostscript drops the source's named destinations and its restrictions: given back here.
        ghostscriptPass = LosslessPass::rewrite(ghostscriptOutput, passed,
                                                {.removeUnreferencedResources = false,
                                                 .original = sourcePath,
                                                 .stopRequested = &m_stop});
        if (ghostscriptPass.outcome == LosslessPass::Outcome::Written)
            written.append({CandidateKind::GhostscriptPassed, passed});
    }
    if (m_stop) {
        removeIntermediates();
        return stopped();
    }

    // Only results of a run that succeeded count; the lossless copies always do.
    QList<File> files;
    QList<Candidate> candidates;
    for (const File &file : std::as_const(written)) {
        const bool lossless = file.kind == CandidateKind::Prepared || file.kind == CandidateKind::ImagesOptimized;
        if (!lossless && step != GhostscriptStep::Ran)
            continue;
        files.append(file);
        candidates.append({file.kind, QFileInfo(file.path).size()});
        CandidateReport report;
        report.kind = file.kind;
        report.size = candidates.last().size;
        result.candidates.append(report);
    }

    Choice choice;
    enter(Stage::Checking);
    {
        StageClock clock(result.stages, QStringLiteral("check"));
        const CandidateJudging::Judging judging{*source, preparation, ghostscriptPass, result.ghostscriptLog,
                                                m_request, &m_stop,
                                                [&enter](int done, int total) { enter(Stage::Checking, done, total); }};
        const auto isFaithful = [&](int index) {
            CandidateReport &report = result.candidates[index];
            if (report.verdict == CandidateReport::Verdict::Unchecked)
                CandidateJudging::judge(report, files.at(index).path, result.candidates, judging);
            return report.verdict == CandidateReport::Verdict::Faithful;
        };
        if (m_request.checkEveryCandidate) {
            for (int i = 0; i < files.size(); ++i)
                isFaithful(i);
        }
        choice = chooseCandidate(candidates, sourceSize, m_request.settings.isAutomatic(), step, isFaithful);
    }
    if (m_stop) {
        removeIntermediates();
        return stopped();
    }

    result.reason = choice.reason;
    if (choice.reason == FailureReason::NotFaithful)
        CandidateJudging::explainUnfaithful(result.candidates, sourceSize, result);
    // Ghostscript failed only because its files could not be written: say that instead.
    if (result.reason == FailureReason::GhostscriptFailed && !ghostscript.writeProblem.isEmpty()) {
        result.reason = FailureReason::CannotWrite;
        result.reasonDetail = ghostscript.writeProblem;
    }
    std::optional<File> kept;
    if (choice.winner >= 0)
        kept = files.at(choice.winner);
    if (m_request.settings.fitsASize()) {
        // The lossless copy is faithful by its making: a start when nothing smaller was.
        if (!kept && preparation.outcome == LosslessPass::Outcome::Written && !preparation.anyWarnings()
            && anotherQualityMayHelp(result.reason))
            kept = File{CandidateKind::Prepared, prepared};
        if (kept && !fitSize(kept->kind, kept->path, output, sourceSize, result, enter)) {
            removeIntermediates();
            return stopped();
        }
        if (kept && kept->kind == CandidateKind::SizeFitted)
            written.append(*kept);
        else if (result.reason != FailureReason::None)
            kept.reset();
    }
    if (kept) {
        // Never replaces a file: a name taken meanwhile fails the job instead.
        QFile winner(kept->path);
        if (winner.rename(output)) {
            result.outputPath = output;
            result.outputSize = QFileInfo(output).size();
            result.winner = kept->kind;
        } else {
            result.reason = FailureReason::CannotWrite;
            result.reasonDetail =
                QStringLiteral("The result could not be written: %1.").arg(winner.errorString());
        }
    }
    removeIntermediates();
    for (const CandidateReport &report : std::as_const(result.candidates)) {
        qCDebug(lcJob).noquote() << candidateName(report.kind) << report.size << "bytes"
                                 << (report.verdict == CandidateReport::Verdict::Faithful      ? QStringLiteral("faithful")
                                         : report.verdict == CandidateReport::Verdict::Unchecked ? QStringLiteral("unchecked")
                                                                                                 : report.why);
    }
    if (result.images.examined > 0)
        qCDebug(lcJob).noquote() << "images:" << result.images.summary();
    return result;
}
