#include "engine/compressionjob.h"

#include "engine/compressservice.h"
#include "engine/faithfulnesscheck.h"
#include "engine/losslesspass.h"
#include "engine/pdffile.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <algorithm>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace {

Q_LOGGING_CATEGORY(lcJob, "brimlow.engine.job", QtInfoMsg)

double threadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Children are reaped one at a time, so the difference around a run is that run's.
double childrenCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    const auto seconds = [](const timeval &t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Times one stage and appends it to the result's list when it ends.
class StageClock
{
public:
    StageClock(QList<StageTime> &stages, QString stage, double (*cpu)() = threadCpuSeconds)
        : m_stages(stages), m_stage(std::move(stage)), m_cpu(cpu), m_cpuStart(cpu())
    {
        m_wall.start();
    }
    ~StageClock()
    {
        m_stages.append({m_stage, m_cpu() - m_cpuStart, double(m_wall.nsecsElapsed()) / 1e9});
    }

private:
    QList<StageTime> &m_stages;
    QString m_stage;
    double (*m_cpu)();
    double m_cpuStart;
    QElapsedTimer m_wall;
};

// The source, opened once for the whole job. Every reader goes through this descriptor, so the
// name swapped for a pipe or another file meanwhile can never reach the job.
class OpenedSource
{
public:
    explicit OpenedSource(const QString &path)
    {
        // Non-blocking only while looking: opening a pipe must not wait for a writer.
        m_fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        if (m_fd < 0)
            return;
        struct stat info = {};
        const int flags = ::fcntl(m_fd, F_GETFL);
        if (::fstat(m_fd, &info) != 0 || !S_ISREG(info.st_mode) || flags < 0
            || ::fcntl(m_fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
            ::close(m_fd);
            m_fd = -1;
            return;
        }
        m_size = info.st_size;
    }
    ~OpenedSource()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    OpenedSource(const OpenedSource &) = delete;
    OpenedSource &operator=(const OpenedSource &) = delete;

    bool isOpen() const { return m_fd >= 0; }
    int descriptor() const { return m_fd; }
    qint64 size() const { return m_size; }
    // For readers in this process: opening it opens the same file again.
    QString path() const { return QStringLiteral("/proc/self/fd/%1").arg(m_fd); }
    // For a child that inherits the descriptor.
    QString childPath() const { return QStringLiteral("/dev/fd/%1").arg(m_fd); }

private:
    int m_fd = -1;
    qint64 m_size = 0;
};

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

// What judging a candidate needs besides the candidate itself.
struct Judging
{
    FaithfulnessCheck::Source &source;
    const LosslessPass::Result &preparation;
    const LosslessPass::Result &ghostscriptPass;
    const QString &ghostscriptLog;
    const CompressionRequest &request;
    const std::atomic<bool> *stopRequested;
};

// Gives `report` its verdict: cheap signs first (the tools' own warnings, the other Ghostscript
// candidate's pages), then the check.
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
    // libqpdf repaired what it read or dropped what it could not write: streams or objects may
    // be gone.
    if (pass && pass->anyWarnings())
        return refuse(QStringLiteral("parts of the document could only be read with repairs"));
    if (report.kind == CandidateKind::ImagesOptimized && judging.preparation.imagesWriteWarnings > 0)
        return refuse(QStringLiteral("parts of the document could not be written"));
    if (!lossless && ghostscriptLostAPage(judging.ghostscriptLog))
        return refuse(QStringLiteral("Ghostscript could not draw a page"));
    // Both of Ghostscript's candidates draw the same pages: what one's pages showed holds for the
    // other's.
    for (const CandidateReport &other : candidates) {
        if (lossless || other.kind == report.kind || other.kind == CandidateKind::Prepared
            || !pageVerdict(other.finding.verdict))
            continue;
        report.finding = other.finding;
        return refuse(other.why);
    }

    FaithfulnessCheck::Options options;
    options.origin = lossless ? FaithfulnessCheck::Origin::Lossless : FaithfulnessCheck::Origin::Redrawn;
    if (!judging.request.settings.isAutomatic())
        options.pageScale = judging.request.settings.pageScale;
    options.renderEveryPage = !lossless && ghostscriptReportedErrors(judging.ghostscriptLog);
    if (report.kind == CandidateKind::ImagesOptimized)
        options.imagePages = judging.preparation.images.changedPages;
    const double started = threadCpuSeconds();
    report.finding = FaithfulnessCheck::check(judging.source, path, options, judging.stopRequested);
    report.checkSeconds = threadCpuSeconds() - started;
    const bool faithful = report.finding.verdict == FaithfulnessCheck::Verdict::Faithful;
    report.verdict = faithful ? CandidateReport::Verdict::Faithful : CandidateReport::Verdict::NotFaithful;
    report.why = report.finding.description();
}

// The reason when no smaller candidate was faithful: what a copy would lose when that is all that
// ruled them out, else what the check found in the smallest.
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

} // namespace

CompressionJob::CompressionJob(CompressionRequest request)
    : m_request(std::move(request))
{
}

void CompressionJob::stop()
{
    m_stop = true;
}

QString CompressionJob::intermediatePath(const QString &outputPath, CandidateKind kind)
{
    QString stem = outputPath;
    if (stem.endsWith(QStringLiteral(".pdf")))
        stem.chop(4);
    switch (kind) {
    case CandidateKind::Prepared:
        return stem + QStringLiteral(".prepared.pdf");
    case CandidateKind::Ghostscript:
        return stem + QStringLiteral(".ghostscript.pdf");
    case CandidateKind::GhostscriptPassed:
        return stem + QStringLiteral(".ghostscript-pass.pdf");
    case CandidateKind::ImagesOptimized:
        return stem + QStringLiteral(".images.pdf");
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
        for (const CandidateKind kind : {CandidateKind::None, CandidateKind::Prepared,
                                         CandidateKind::Ghostscript, CandidateKind::GhostscriptPassed,
                                         CandidateKind::ImagesOptimized}) {
            const QString occupied = intermediatePath(path, kind);
            // A dangling link occupies its name too.
            if (QFileInfo::exists(occupied) || QFileInfo(occupied).isSymLink())
                return false;
        }
        return true;
    };
    QString candidate = folder + QStringLiteral("/output.pdf");
    for (qint64 n = 0; !isFree(candidate); ++n)
        candidate = folder + QStringLiteral("/output%1.pdf").arg(n);
    return candidate;
}

CompressionResult CompressionJob::run()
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
    CompressService::Outcome ghostscript;
    {
        StageClock clock(result.stages, QStringLiteral("ghostscript"), childrenCpuSeconds);
        ghostscript = CompressService::run(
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
    {
        StageClock clock(result.stages, QStringLiteral("check"));
        const Judging judging{*source, preparation, ghostscriptPass, result.ghostscriptLog, m_request, &m_stop};
        const auto isFaithful = [&](int index) {
            CandidateReport &report = result.candidates[index];
            if (report.verdict == CandidateReport::Verdict::Unchecked)
                judge(report, files.at(index).path, result.candidates, judging);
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
        explainUnfaithful(result.candidates, sourceSize, result);
    // Ghostscript failed only because its files could not be written: say that instead.
    if (result.reason == FailureReason::GhostscriptFailed && !ghostscript.writeProblem.isEmpty()) {
        result.reason = FailureReason::CannotWrite;
        result.reasonDetail = ghostscript.writeProblem;
    }
    if (choice.winner >= 0) {
        // Never replaces a file: a name taken meanwhile fails the job instead.
        QFile winner(files.at(choice.winner).path);
        if (winner.rename(output)) {
            result.outputPath = output;
            result.outputSize = QFileInfo(output).size();
            result.winner = files.at(choice.winner).kind;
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
