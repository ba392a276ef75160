#include "engine/job/compressionjob.h"

#include "engine/check/candidatejudging.h"
#include "engine/check/faithfulnesscheck.h"
#include "engine/enginelog.h"
#include "engine/fit/sizesearch.h"
#include "engine/ghostscript/backgroundghostscript.h"
#include "engine/ghostscript/ghostscriptrunner.h"
#include "engine/job/intermediatefiles.h"
#include "engine/job/openedsource.h"
#include "engine/job/stageclock.h"
#include "engine/pdf/pdffile.h"
#include "engine/rewrite/losslesspass.h"
#include "engine/rewrite/passwordlock.h"

#include "base/bytecountformatter.h"
#include "base/writefailure.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <memory>
#include <optional>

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
    case FailureReason::GhostscriptTimedOut:
    case FailureReason::CannotWrite:
        qCWarning(lcJob).noquote() << line;
        break;
    default:
        qCInfo(lcJob).noquote() << line;
        break;
    }
}

// Every candidate's size and verdict, and what optimising the images did, on request.
void logCandidates(const CompressionResult &result)
{
    for (const CandidateReport &report : std::as_const(result.candidates)) {
        if (report.outgrown) {
            qCDebug(lcJob).noquote() << candidateName(report.kind) << "stopped at" << report.size << "bytes";
            continue;
        }
        qCDebug(lcJob).noquote() << candidateName(report.kind) << report.size << "bytes"
                                 << (report.verdict == CandidateReport::Verdict::Faithful      ? QStringLiteral("faithful")
                                         : report.verdict == CandidateReport::Verdict::Unchecked ? QStringLiteral("unchecked")
                                                                                                 : report.why);
    }
    if (result.images.examined > 0)
        qCDebug(lcJob).noquote() << "images:" << result.images.summary();
    if (!result.fontChanges.isEmpty())
        qCDebug(lcJob).noquote() << "fonts:" << result.fontChanges;
}

// Ghostscript's output, once over this, is at 1.5 times `toBeat` or more: then the pass over it is
// skipped (passOverGhostscript) and its own copy is larger, so it cannot win.
// Ghostscript reads the prepared copy when it wrapped named destinations and reading the source
// needed no repairs; otherwise the source.
bool readsPrepared(const LosslessPass::Result &preparation)
{
    return preparation.outcome == LosslessPass::Outcome::Written && !preparation.repaired
        && preparation.wrappedDestinations > 0;
}

qint64 beyondPassReach(qint64 toBeat)
{
    return toBeat * 3 / 2;
}

bool isLossless(CandidateKind kind)
{
    return kind == CandidateKind::Prepared || kind == CandidateKind::ImagesOptimized;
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

QString CompressionJob::unlockedPath(const QString &outputPath)
{
    return stemOf(outputPath) + QStringLiteral(".unlocked.pdf");
}

QString CompressionJob::chooseOutputPath(const QString &folder, const QSet<QString> &outputsInUse)
{
    if (folder.isEmpty())
        return QString();
    const auto isFree = [&](const QString &path) {
        if (outputsInUse.contains(path))
            return false;
        QStringList names{SizeSearch::stepPath(stemOf(path)), unlockedPath(path)};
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

struct CompressionJob::Run
{
    explicit Run(const QString &sourceName) : opened(sourceName), sourcePath(opened.path()) {}

    const OpenedSource opened;
    // The source for readers in this process: through the opened descriptor; for a locked
    // source, its unlocked copy in the working folder.
    QString sourcePath;
    // The source needs the request's password: every step reads the unlocked copy, and the copy
    // kept is locked again.
    bool locked = false;
    std::unique_ptr<FaithfulnessCheck::Source> source;
    QString output;
    LosslessPass::Result preparation;
    GhostscriptRunner::Outcome ghostscript;
    LosslessPass::Result ghostscriptPass;
    // The unlocked copy of a locked source: removed when the run ends, and never a candidate.
    IntermediateFiles unlocked;
    // Every candidate's file written, removed when the run ends, whichever way.
    IntermediateFiles written;
    // The candidates' files, in the order of result.candidates.
    QList<JobFile> candidateFiles;
    std::optional<JobFile> kept;
    CompressionResult result;
    // Lossless candidates judged while Ghostscript ran.
    QList<CandidateReport> judgedEarly;
    // What Ghostscript's output limit was set from: the source (None) or a copy, faithful or not
    // judged yet (confirmGhostscriptStop).
    CandidateKind limitFrom = CandidateKind::None;
    qint64 limitBase = 0;
    // Why Ghostscript was not run, when its copy could not have been kept.
    QString ghostscriptSkipped;
    QString ghostscriptInput;
    int ghostscriptInputDescriptor = -1;
    // From Ghostscript's start to its end; after `result`, whose stages it adds to.
    std::optional<StageClock> ghostscriptClock;
    // Last, so that it is joined (its child killed when unfinished) before anything else goes.
    std::unique_ptr<BackgroundGhostscript> ghostscriptRun;
};

CompressionResult CompressionJob::run()
{
    CompressionResult result = runSteps();
    logReason(m_request.source, result);
    return result;
}

CompressionResult CompressionJob::runSteps()
{
    Run run(m_request.source);
    if (readSource(run) && chooseOutput(run) && unlockSource(run) && startGhostscriptOnSource(run) && prepare(run)
        && runGhostscript(run) && passOverGhostscript(run) && choose(run) && confirmGhostscriptStop(run)
        && fitSize(run)) {
        keepWinner(run);
        logCandidates(run.result);
    }
    return run.result;
}

bool CompressionJob::stopped(Run &run) const
{
    run.result.reason = FailureReason::Stopped;
    return false;
}

void CompressionJob::enter(Stage stage, int done, int total) const
{
    if (stageChanged)
        stageChanged(stage, done, total);
}

bool CompressionJob::readSource(Run &run)
{
    CompressionResult &result = run.result;
    if (!run.opened.isOpen() || !PdfFile::looksLikePdf(run.sourcePath)) {
        result.reason = FailureReason::NotPdf;
        return false;
    }
    {
        StageClock clock(result.stages, QStringLiteral("read source"));
        run.source = FaithfulnessCheck::Source::read(run.sourcePath, &m_stop);
    }
    if (m_stop)
        return stopped(run);
    // Opened with its password once the output, beside which the unlocked copy goes, is chosen.
    if (run.source->locked() && !m_request.password.isEmpty()) {
        run.locked = true;
        return true;
    }
    return sourceUsable(run);
}

bool CompressionJob::sourceUsable(Run &run)
{
    CompressionResult &result = run.result;
    if (run.source->locked() || !run.source->readable()) {
        result.reason = run.source->locked() ? FailureReason::Protected : FailureReason::Damaged;
        return false;
    }
    // Any rewrite breaks a signature; the document is left as it is.
    if (run.source->parts().isSigned) {
        result.reason = FailureReason::Signed;
        return false;
    }
    return true;
}

bool CompressionJob::unlockSource(Run &run)
{
    if (!run.locked)
        return true;
    const QString unlocked = unlockedPath(run.output);
    LosslessPass::Outcome outcome;
    {
        StageClock clock(run.result.stages, QStringLiteral("unlock"));
        outcome = LosslessPass::unlock(run.sourcePath, m_request.password, unlocked, &m_stop,
                                       &run.result.reasonDetail);
    }
    switch (outcome) {
    case LosslessPass::Outcome::Written:
        break;
    case LosslessPass::Outcome::Stopped:
        return stopped(run);
    case LosslessPass::Outcome::Protected:
        run.result.reason = FailureReason::WrongPassword;
        return false;
    case LosslessPass::Outcome::WriteFailed:
        run.result.reason = FailureReason::CannotWrite;
        return false;
    default:
        run.result.reason = FailureReason::Damaged;
        return false;
    }
    run.unlocked.add({CandidateKind::None, unlocked});
    run.sourcePath = unlocked;
    {
        StageClock clock(run.result.stages, QStringLiteral("read source"));
        run.source = FaithfulnessCheck::Source::read(run.sourcePath, &m_stop);
    }
    if (m_stop)
        return stopped(run);
    return sourceUsable(run);
}

bool CompressionJob::chooseOutput(Run &run)
{
    run.output = chooseOutputPath(m_request.workingFolder, m_request.outputsInUse);
    if (run.output.isEmpty()) {
        run.result.reason = FailureReason::CannotWrite;
        run.result.reasonDetail = WriteFailure::text(m_request.workingFolder);
        return false;
    }
    if (outputChosen)
        outputChosen(run.output);
    return true;
}

bool CompressionJob::startGhostscriptOnSource(Run &run)
{
    // Ghostscript never writes a structure tree or a PDF/A claim, and nothing can give them back:
    // on such a document its copy is always refused, so in Automatic, where other copies are
    // made, it is not run at all.
    DocumentParts asGhostscriptWrites = run.source->parts();
    asGhostscriptWrites.tagged = false;
    asGhostscriptWrites.marked = false;
    asGhostscriptWrites.pdfa = {};
    const QStringList alwaysLost = run.source->parts().lostIn(asGhostscriptWrites);
    if (m_request.settings.isAutomatic() && !alwaysLost.isEmpty()) {
        run.ghostscriptSkipped = joinedParts(alwaysLost);
        run.ghostscript.reason = FailureReason::None;
        qCDebug(lcJob).noquote() << "ghostscript not run: its copy would lose" << run.ghostscriptSkipped;
        return true;
    }
    // Ghostscript needs the prepared copy only for its wrapped named destinations (else it drops
    // outlines and links). Without bare ones it reads the source, which it reads about 20 % faster
    // than a copy with object streams, to the same result: at once, beside the pass.
    if (run.source->parts().bareNamedDestinations == 0)
        startGhostscriptOnOwnInput(run);
    return true;
}

void CompressionJob::startGhostscriptOnOwnInput(Run &run)
{
    // A locked source reaches Ghostscript only as its unlocked copy: the password never does.
    if (run.locked)
        startGhostscript(run, run.sourcePath, -1);
    else
        startGhostscript(run, run.opened.childPath(), run.opened.descriptor());
}

void CompressionJob::startGhostscript(Run &run, const QString &input, int inputDescriptor)
{
    run.ghostscriptInput = input;
    run.ghostscriptInputDescriptor = inputDescriptor;
    run.ghostscriptClock.emplace(run.result.stages, QStringLiteral("ghostscript"), childrenCpuSeconds);
    const qint64 timeLimitMs = m_request.ghostscriptTimeLimitMs > 0
        ? m_request.ghostscriptTimeLimitMs
        : GhostscriptRunner::timeLimitMs(run.source->pageCount(), run.opened.size());
    run.ghostscriptRun = std::make_unique<BackgroundGhostscript>(BackgroundGhostscript::Run{
        input, intermediatePath(run.output, CandidateKind::Ghostscript), m_request.pageWidth, m_request.pageHeight,
        run.source->pageCount(), m_request.settings, &m_stop, inputDescriptor, timeLimitMs});
    // In the fixed-size modes Ghostscript's copy is the product: it always runs to its end.
    if (m_request.settings.isAutomatic()) {
        run.limitBase = run.opened.size();
        run.ghostscriptRun->limitOutput(beyondPassReach(run.limitBase));
    }
}

bool CompressionJob::prepare(Run &run)
{
    // The prepared copy; in Automatic the same pass also writes it with its images optimised.
    const QString prepared = intermediatePath(run.output, CandidateKind::Prepared);
    const QString imagesOptimized = intermediatePath(run.output, CandidateKind::ImagesOptimized);
    enter(m_request.settings.isAutomatic() ? Stage::Optimising : Stage::Reading);
    {
        StageClock clock(run.result.stages, QStringLiteral("prepare"));
        run.preparation = LosslessPass::rewrite(run.sourcePath, prepared,
                                                {.wrapNamedDestinations = true,
                                                 .mergeIdenticalStreams = m_request.settings.isAutomatic(),
                                                 .dropPrivateData = m_request.settings.isAutomatic(),
                                                 .rewriteFonts = m_request.settings.isAutomatic(),
                                                 .imagesOutput = m_request.settings.isAutomatic() ? imagesOptimized : QString(),
                                                 .outputWritten = [&](const LosslessPass::Result &written) {
                                                     if (!run.ghostscriptRun && run.ghostscriptSkipped.isEmpty()
                                                         && readsPrepared(written))
                                                         startGhostscript(run, prepared, -1);
                                                     limitGhostscriptBy(run, CandidateKind::Prepared, prepared);
                                                 },
                                                 .stopRequested = &m_stop});
    }
    if (run.preparation.outcome == LosslessPass::Outcome::Written)
        run.written.add({CandidateKind::Prepared, prepared});
    if (run.preparation.imagesOutcome == LosslessPass::Outcome::Written) {
        run.written.add({CandidateKind::ImagesOptimized, imagesOptimized});
        limitGhostscriptBy(run, CandidateKind::ImagesOptimized, imagesOptimized);
    }
    run.result.mergedStreams = run.preparation.mergedStreams;
    run.result.fontChanges = run.preparation.fonts.summary();
    run.result.images = run.preparation.images;
    return m_stop ? stopped(run) : true;
}

// A lossless copy, as soon as it is written, is what Ghostscript has to beat: nearly always it is
// faithful, and its check would take as long as Ghostscript. Where it turns out not to be, the
// stop is undone (confirmGhostscriptStop).
void CompressionJob::limitGhostscriptBy(Run &run, CandidateKind kind, const QString &path)
{
    const qint64 size = QFileInfo(path).size();
    if (!run.ghostscriptRun || !m_request.settings.isAutomatic() || size <= 0 || size >= run.limitBase)
        return;
    run.limitFrom = kind;
    run.limitBase = size;
    run.ghostscriptRun->limitOutput(beyondPassReach(size));
}

bool CompressionJob::runGhostscript(Run &run)
{
    if (!run.ghostscriptSkipped.isEmpty())
        return true;
    // Not started yet: the prepared copy was not written, or wrapped nothing after all.
    if (!run.ghostscriptRun)
        startGhostscriptOnOwnInput(run);
    if (m_request.settings.isAutomatic())
        judgeWhileGhostscriptRuns(run);
    awaitGhostscript(run);
    return m_stop ? stopped(run) : true;
}

void CompressionJob::judgeWhileGhostscriptRuns(Run &run)
{
    // The lossless copies are judged smallest first, as the choice would once Ghostscript's copy
    // is larger (the usual case): the first faithful one is what Ghostscript has to beat.
    QList<JobFile> lossless;
    for (const JobFile &file : run.written.files()) {
        if (isLossless(file.kind) && QFileInfo(file.path).size() < run.opened.size())
            lossless.append(file);
    }
    std::stable_sort(lossless.begin(), lossless.end(), [](const JobFile &a, const JobFile &b) {
        return QFileInfo(a.path).size() < QFileInfo(b.path).size();
    });
    const CandidateJudging::Judging judging{*run.source, run.preparation, run.ghostscriptPass,
                                            run.result.ghostscriptLog, m_request, &m_stop,
                                            [this](int done, int total) { enter(Stage::Checking, done, total); }};
    for (const JobFile &file : std::as_const(lossless)) {
        if (run.ghostscriptRun->finished() || m_stop)
            return;
        enter(Stage::Checking);
        CandidateReport report;
        report.kind = file.kind;
        report.size = QFileInfo(file.path).size();
        {
            StageClock clock(run.result.stages, QStringLiteral("check"));
            CandidateJudging::judge(report, file.path, {}, judging);
        }
        run.judgedEarly.append(report);
        if (report.verdict == CandidateReport::Verdict::Faithful)
            return;
    }
}

void CompressionJob::awaitGhostscript(Run &run)
{
    enter(Stage::Ghostscript);
    run.ghostscript = run.ghostscriptRun->wait();
    run.ghostscriptClock.reset();
    run.result.ghostscriptLog = QString::fromUtf8(run.ghostscript.errorOutput);
    const QString ghostscriptOutput = intermediatePath(run.output, CandidateKind::Ghostscript);
    if (QFileInfo::exists(ghostscriptOutput))
        run.written.add({CandidateKind::Ghostscript, ghostscriptOutput});
    if (run.ghostscript.outgrown) {
        qCDebug(lcJob).noquote()
            << QStringLiteral("ghostscript stopped at %1 bytes: over 1.5 times %2 (%3 bytes), which neither its "
                              "copy nor a pass over it could come below")
                   .arg(run.ghostscript.outgrownAt)
                   .arg(run.limitFrom == CandidateKind::None
                            ? QStringLiteral("the source")
                            : QStringLiteral("the %1 copy").arg(candidateName(run.limitFrom)))
                   .arg(run.limitBase);
    }
}

bool CompressionJob::passOverGhostscript(Run &run)
{
    if (run.ghostscript.reason != FailureReason::None || !run.ghostscriptSkipped.isEmpty())
        return true;
    // The pass takes at most 28 % off Ghostscript's output on real manuals, and costs up to a third
    // of Ghostscript's time: at 1.5 times what it has to beat (the source, and in Automatic the
    // lossless copies) it cannot win.
    const QString ghostscriptOutput = intermediatePath(run.output, CandidateKind::Ghostscript);
    qint64 toBeat = run.opened.size();
    for (const JobFile &file : run.written.files()) {
        if (m_request.settings.isAutomatic() && file.kind != CandidateKind::Ghostscript)
            toBeat = std::min(toBeat, QFileInfo(file.path).size());
    }
    if (2 * QFileInfo(ghostscriptOutput).size() >= 3 * toBeat)
        return true;
    const QString passed = intermediatePath(run.output, CandidateKind::GhostscriptPassed);
    enter(Stage::Optimising);
    {
        StageClock clock(run.result.stages, QStringLiteral("pass"));
        // Ghostscript drops the source's named destinations and its restrictions: given back here.
        run.ghostscriptPass = LosslessPass::rewrite(ghostscriptOutput, passed,
                                                    {.removeUnreferencedResources = false,
                                                     .original = run.sourcePath,
                                                     .stopRequested = &m_stop});
    }
    if (run.ghostscriptPass.outcome == LosslessPass::Outcome::Written)
        run.written.add({CandidateKind::GhostscriptPassed, passed});
    return m_stop ? stopped(run) : true;
}

QList<Candidate> CompressionJob::collectCandidates(Run &run)
{
    // Only results of a run that succeeded count; the lossless copies always do, with the verdicts
    // they were given while Ghostscript ran.
    QList<Candidate> candidates;
    for (const JobFile &file : run.written.files()) {
        if (!isLossless(file.kind) && run.ghostscript.reason != FailureReason::None)
            continue;
        run.candidateFiles.append(file);
        candidates.append({file.kind, QFileInfo(file.path).size()});
        const auto early = std::find_if(run.judgedEarly.cbegin(), run.judgedEarly.cend(),
                                        [&](const CandidateReport &judged) { return judged.kind == file.kind; });
        CandidateReport report = early != run.judgedEarly.cend() ? *early : CandidateReport{};
        report.kind = file.kind;
        report.size = candidates.last().size;
        run.result.candidates.append(report);
    }
    return candidates;
}

bool CompressionJob::choose(Run &run)
{
    CompressionResult &result = run.result;
    const QList<Candidate> candidates = collectCandidates(run);
    const qint64 sourceSize = run.opened.size();
    Choice choice;
    enter(Stage::Checking);
    {
        StageClock clock(result.stages, QStringLiteral("check"));
        const CandidateJudging::Judging judging{*run.source, run.preparation, run.ghostscriptPass,
                                                result.ghostscriptLog, m_request, &m_stop,
                                                [this](int done, int total) { enter(Stage::Checking, done, total); }};
        const auto isFaithful = [&](int index) {
            CandidateReport &report = result.candidates[index];
            if (report.verdict == CandidateReport::Verdict::Unchecked)
                CandidateJudging::judge(report, run.candidateFiles.at(index).path, result.candidates, judging);
            return report.verdict == CandidateReport::Verdict::Faithful;
        };
        if (m_request.checkEveryCandidate) {
            for (int i = 0; i < run.candidateFiles.size(); ++i)
                isFaithful(i);
        }
        // A run stopped once it outgrew a faithful copy counts as one that wrote a larger copy.
        choice = chooseCandidate(candidates, sourceSize, m_request.settings.isAutomatic(),
                                 run.ghostscript.outgrown ? FailureReason::None : run.ghostscript.reason, isFaithful);
    }
    if (m_stop)
        return stopped(run);
    if (run.ghostscript.outgrown || !run.ghostscriptSkipped.isEmpty()) {
        CandidateReport report;
        report.kind = CandidateKind::Ghostscript;
        report.size = run.ghostscript.outgrown ? run.ghostscript.outgrownAt : 0;
        report.outgrown = run.ghostscript.outgrown;
        report.skipped = !run.ghostscriptSkipped.isEmpty();
        if (report.skipped) {
            report.verdict = CandidateReport::Verdict::NotFaithful;
            report.why = QCoreApplication::translate("FaithfulnessCheck", "it would lose %1").arg(run.ghostscriptSkipped);
        }
        result.candidates.append(report);
    }

    result.reason = choice.reason;
    // Nothing kept, and the lossless copy could not even be written: that, not what the other
    // copies were, is what the user can act on (a full disk above all).
    const bool preparationUnwritten = !run.preparation.writeFailure.isEmpty()
        && (run.preparation.outcome == LosslessPass::Outcome::WriteFailed
            || run.preparation.imagesOutcome == LosslessPass::Outcome::WriteFailed);
    if (choice.winner < 0 && choice.reason != FailureReason::Stopped && choice.reason != FailureReason::CannotWrite
        && preparationUnwritten) {
        result.reason = FailureReason::CannotWrite;
        result.reasonDetail = run.preparation.writeFailure;
    } else if (choice.reason == run.ghostscript.reason)
        result.reasonDetail = run.ghostscript.reasonDetail;
    else if (choice.reason == FailureReason::NotFaithful)
        CandidateJudging::explainUnfaithful(result.candidates, sourceSize, result);
    if (choice.winner >= 0)
        run.kept = run.candidateFiles.at(choice.winner);
    return true;
}

// A stop measured against a copy not judged yet holds only when the copy chosen is as small:
// else Ghostscript runs again, limited by what was chosen, and the choice is made again with the
// verdicts already given.
bool CompressionJob::confirmGhostscriptStop(Run &run)
{
    if (!run.ghostscript.outgrown)
        return true;
    qint64 toBeat = run.opened.size();
    if (run.kept)
        toBeat = std::min(toBeat, QFileInfo(run.kept->path).size());
    if (run.ghostscript.outgrownAt > beyondPassReach(toBeat))
        return true;
    qCDebug(lcJob).noquote() << "ghostscript runs again: the" << candidateName(run.limitFrom)
                             << "copy it was stopped for is not the one kept";
    const CandidateKind keptKind = run.kept ? run.kept->kind : CandidateKind::None;
    run.judgedEarly.clear();
    for (const CandidateReport &report : std::as_const(run.result.candidates)) {
        if (isLossless(report.kind))
            run.judgedEarly.append(report);
    }
    run.result.candidates.clear();
    run.result.reasonDetail.clear();
    run.candidateFiles.clear();
    run.kept.reset();
    run.ghostscriptRun.reset();
    startGhostscript(run, run.ghostscriptInput, run.ghostscriptInputDescriptor);
    run.limitFrom = keptKind;
    run.limitBase = toBeat;
    run.ghostscriptRun->limitOutput(beyondPassReach(toBeat));
    awaitGhostscript(run);
    if (m_stop)
        return stopped(run);
    return passOverGhostscript(run) && choose(run);
}

bool CompressionJob::fitSize(Run &run)
{
    if (!m_request.settings.fitsASize())
        return true;
    // The lossless copy is faithful by its making, unless its fonts were rewritten: then only
    // once the check said so. A start when nothing smaller was.
    const auto preparedFaithful = [&run] {
        if (!run.preparation.fonts.changedAny())
            return true;
        for (const CandidateReport &report : std::as_const(run.result.candidates)) {
            if (report.kind == CandidateKind::Prepared)
                return report.verdict == CandidateReport::Verdict::Faithful;
        }
        return false;
    };
    if (!run.kept && run.preparation.outcome == LosslessPass::Outcome::Written && !run.preparation.anyWarnings()
        && anotherQualityMayHelp(run.result.reason) && preparedFaithful())
        run.kept = JobFile{CandidateKind::Prepared, intermediatePath(run.output, CandidateKind::Prepared)};
    if (run.kept && !searchWithinLimit(run))
        return false;
    if (run.kept && run.kept->kind == CandidateKind::SizeFitted)
        run.written.add(*run.kept);
    else if (run.result.reason != FailureReason::None)
        run.kept.reset();
    return true;
}

bool CompressionJob::searchWithinLimit(Run &run)
{
    CompressionResult &result = run.result;
    const qint64 limit = m_request.settings.maxSize;
    const qint64 size = QFileInfo(run.kept->path).size();
    if (size <= limit) {
        // Only a copy smaller than the source: a source within the limit needs none.
        if (result.reason == FailureReason::None)
            result.qualityUsed = QCoreApplication::translate("CompressionJob", "Automatic quality");
        return true;
    }
    StageClock clock(result.stages, QStringLiteral("fit size"));
    const SizeSearch::Outcome fit = SizeSearch::search(
        {run.kept->path, stemOf(run.output), limit, &m_stop,
         [this](int step) { enter(Stage::Fitting, step, SizeSearch::kMostSteps); }});
    result.sizeSteps = fit.steps;
    if (fit.stopped || m_stop)
        return stopped(run);
    if (!fit.path.isEmpty()) {
        run.kept = JobFile{CandidateKind::SizeFitted, fit.path};
        result.qualityUsed = fit.quality;
        result.reason = FailureReason::None;
        result.reasonDetail.clear();
    } else if (fit.writeFailed) {
        result.reason = FailureReason::CannotWrite;
        result.reasonDetail = fit.writeFailure.isEmpty() ? WriteFailure::text(QFileInfo(run.output).absolutePath())
                                                         : fit.writeFailure;
    } else {
        result.reason = FailureReason::NoCopyFits;
        // The source itself, when no copy came out smaller.
        qint64 smallest = std::min(size, run.opened.size());
        if (fit.smallestFaithful >= 0)
            smallest = std::min(smallest, fit.smallestFaithful);
        result.reasonDetail = ByteCountFormatter::stringFromByteCount(smallest);
    }
    return true;
}

void CompressionJob::keepWinner(Run &run)
{
    if (!run.kept)
        return;
    if (run.locked) {
        if (!lockWinner(run))
            return;
    } else {
        // Never replaces a file: a name taken meanwhile fails the job instead.
        QFile winner(run.kept->path);
        if (!winner.rename(run.output)) {
            run.result.reason = FailureReason::CannotWrite;
            run.result.reasonDetail = WriteFailure::text(QFileInfo(run.output).absolutePath(), winner.errorString());
            return;
        }
    }
    run.result.outputPath = run.output;
    run.result.outputSize = QFileInfo(run.output).size();
    run.result.winner = run.kept->kind;
    // Every candidate is without it: Ghostscript leaves it out as the prepared copy does.
    if (run.preparation.droppedPrivateData > 0)
        run.result.leftOut = LosslessPass::privateDataText();
}

bool CompressionJob::lockWinner(Run &run)
{
    CompressionResult &result = run.result;
    LosslessPass::Outcome outcome;
    {
        StageClock clock(result.stages, QStringLiteral("lock"));
        outcome = LosslessPass::lockLike(run.kept->path, run.opened.path(), m_request.password, run.output, &m_stop,
                                         &result.reasonDetail);
    }
    if (outcome != LosslessPass::Outcome::Written) {
        result.reason = outcome == LosslessPass::Outcome::Stopped ? FailureReason::Stopped
            : outcome == LosslessPass::Outcome::WriteFailed       ? FailureReason::CannotWrite
                                                                  : FailureReason::Damaged;
        return false;
    }
    // Encryption pads every string and stream: the locked copy must still be smaller, and fit.
    const qint64 size = QFileInfo(run.output).size();
    const bool fits = !m_request.settings.fitsASize() || size <= m_request.settings.maxSize;
    if (size < run.opened.size() && fits)
        return true;
    QFile::remove(run.output);
    result.reason = !fits && size < run.opened.size() ? FailureReason::NoCopyFits : FailureReason::NotSmaller;
    result.reasonDetail = result.reason == FailureReason::NoCopyFits ? ByteCountFormatter::stringFromByteCount(size)
                                                                     : QString();
    return false;
}
