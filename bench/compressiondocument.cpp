/*
 * Runs one document through the compression job, prints and judges what came out, then runs
 * Ghostscript by itself on the same source to compare processor time. In `benchmark`, `measure`
 * supplies the page count and size, and the job's result feeds `choiceProblems`, `lockComparison`,
 * the byte classes and, on request, the peers. The order matters: the peers read the job's output,
 * so its folder is deleted only after them. Processor times are differences between running totals
 * for the process and its children, so other work during a measurement would be counted too.
 * `typicalSet` separately supplies documents by running a Python script.
 */
#include "compressionbench.h"

#include "byteclasses.h"

#include "engine/ghostscript/ghostscriptrunner.h"
#include "engine/job/candidatechoice.h"
#include "engine/rewrite/passwordlock.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <qpdf/QPDF.hh>

#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-page.h>

#include <cmath>
#include <memory>

namespace CompressionBench {
namespace {

// Page count of the document and size of its first page in points, with fractions cut off.
struct Measure
{
    qint64 pages = 0;
    qint64 width = 0;
    qint64 height = 0;
};

// The first page's media box in whole points, as the window measures it.
std::optional<Measure> measure(const QString &path, const Password &password)
{
    // Given as both owner and user password, so the document opens whichever of the two it is.
    const std::string secret = password.bytes().toStdString();
    const std::unique_ptr<poppler::document> document(
        poppler::document::load_from_file(QFile::encodeName(path).toStdString(), secret, secret));
    // Poppler can return a document that is still locked when the password does not fit, so a
    // non-null pointer alone is not enough.
    if (!document || document->is_locked() || document->pages() < 1)
        return std::nullopt;
    const std::unique_ptr<poppler::page> first(document->create_page(0));
    if (!first)
        return std::nullopt;
    // A box may list its corners in either order, which can make a side negative, hence
    // `std::abs`. The cast then truncates: a width of 595.28 becomes 595.
    const poppler::rectf box = first->page_rect(poppler::media_box);
    return Measure{document->pages(), qint64(std::abs(box.width())), qint64(std::abs(box.height()))};
}

// Adds up every entry with this name, since a stage may be listed more than once; a stage that is
// not listed gives 0.
double stageCpu(const CompressionResult &result, const QString &stage)
{
    double sum = 0;
    for (const StageTime &time : result.stages) {
        if (time.stage == stage)
            sum += time.cpuSeconds;
    }
    return sum;
}

// The lossless copy and the one with its images optimised keep every page's size.
bool keepsPageSize(CandidateKind kind)
{
    return kind == CandidateKind::Prepared || kind == CandidateKind::ImagesOptimized;
}

// What the job should have kept: nothing larger than the source, nothing larger than a faithful
// candidate the mode lets win, and only a faithful candidate. Empty when it did so.
QStringList choiceProblems(CompressionResult result, qint64 sourceSize, bool isAutomatic, bool lockedAgain)
{
    // `result` is taken by value because `outputSize` may be overwritten below; the caller's
    // result keeps the real size of the locked file.
    QStringList problems;
    std::optional<CandidateReport> kept;
    for (const CandidateReport &report : result.candidates) {
        if (report.kind == result.winner)
            kept = report;
    }
    // The lock adds the same to every candidate: the choice is judged on the copies as they were.
    if (lockedAgain && kept)
        result.outputSize = kept->size;
    // Checks on the kept copy itself. Each is independent of the next except the `else if` chain,
    // which reports only the first of: not a candidate, not faithful, another size than its
    // candidate.
    if (result.winner != CandidateKind::None) {
        if (result.outputSize > sourceSize)
            problems << QStringLiteral("kept %1 bytes, source %2").arg(bytes(result.outputSize), bytes(sourceSize));
        if (!kept)
            problems << QStringLiteral("kept %1, which is not among the candidates").arg(candidateName(result.winner));
        else if (kept->verdict != CandidateReport::Verdict::Faithful)
            problems << QStringLiteral("kept %1, which is %2").arg(candidateName(result.winner), verdictName(*kept));
        else if (kept->size != result.outputSize)
            problems << QStringLiteral("kept %1 bytes, the candidate had %2").arg(bytes(result.outputSize), bytes(kept->size));
        // A mode that is not automatic asks for a set page size, which these two kinds do not
        // apply, so they must not win there.
        if (!isAutomatic && keepsPageSize(result.winner))
            problems << QStringLiteral("kept the %1 copy in a fixed-size mode").arg(candidateName(result.winner));
    }
    // The opposite check: looks for a candidate that should have won instead. With a source of
    // 1,000 bytes, a kept copy of 800 and a faithful one of 700, the 700 is reported; one of 800
    // is not, as a tie is no mistake.
    for (const CandidateReport &report : result.candidates) {
        if (report.verdict != CandidateReport::Verdict::Faithful || report.size >= sourceSize)
            continue;
        // The same exclusion as for the winner, or a fixed-size mode would be blamed for passing
        // over a copy it may not keep.
        if (!isAutomatic && keepsPageSize(report.kind))
            continue;
        if (result.winner == CandidateKind::None)
            problems << QStringLiteral("kept nothing, though %1 (%2 bytes) is faithful and smaller")
                            .arg(candidateName(report.kind), bytes(report.size));
        else if (result.outputSize > report.size)
            problems << QStringLiteral("kept %1 bytes, though %2 (%3 bytes) is faithful")
                            .arg(bytes(result.outputSize), candidateName(report.kind), bytes(report.size));
    }
    return problems;
}

} // namespace

// Whether the copy is locked with the source's own encryption dictionary (method, key length,
// permissions, password checks) and /ID, as `qpdf --show-encryption` would show them; empty for a
// source that is not locked.
QString lockComparison(const QString &source, const QString &copy, const Password &password)
{
    // Three outcomes: no value when the file does not open with the password, an empty string when
    // it opens but is not encrypted, and otherwise text that describes the lock.
    const auto lockOf = [&password](const QString &path) -> std::optional<std::string> {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        try {
            pdf.processFile(QFile::encodeName(path).constData(), password.bytes().constData());
        } catch (const std::exception &) {
            return std::nullopt;
        }
        if (!pdf.isEncrypted())
            return std::string();
        // Only the first /ID string is taken. It goes into the encryption key and stays with the
        // document, while the second may change whenever the file is written.
        return pdf.getTrailer().getKey("/Encrypt").unparseResolved() + pdf.getTrailer().getKey("/ID").getArrayItem(0).unparse();
    };
    const std::optional<std::string> before = lockOf(source);
    if (!before)
        return QStringLiteral("the source does not open with the password");
    if (before->empty())
        return QString();
    // The optionals are compared as a whole, so a copy that does not open, or that opens without
    // any encryption, also counts as different.
    return before == lockOf(copy) ? QStringLiteral("same encryption as the source")
                                  : QStringLiteral("DIFFERENT encryption from the source");
}

// Can return before the end when Poppler cannot read the source or Ghostscript alone fails. The
// optional CPU and wall fields are then still unset, while the label, ratio, problems and peers
// are already filled in.
FileSummary benchmark(const Document &document, const Mode &mode, const QString &home, int index,
                      bool peers, const Password &password)
{
    FileSummary summary;
    summary.label = document.label;
    summary.name = QFileInfo(document.path).completeBaseName();
    const qint64 sourceSize = QFileInfo(document.path).size();
    // Stays unset when Poppler cannot read the document. The job still runs then, but the
    // Ghostscript comparison is left out, as it needs the page count.
    const std::optional<Measure> size = measure(document.path, password);
    summary.pages = size ? size->pages : 0;

    out << document.label << Qt::endl;
    if (size) {
        out << "  " << size->pages << " pages, first page " << size->width << " x " << size->height
            << " pt, " << bytes(sourceSize) << " bytes" << Qt::endl;
    } else {
        out << "  " << bytes(sourceSize) << " bytes, not readable with Poppler" << Qt::endl;
    }

    // A fresh folder each, so no earlier output changes the name chosen.
    const QString jobFolder = home + QStringLiteral("/job%1").arg(index);
    QDir().mkpath(jobFolder);

    CompressionRequest request;
    request.source = document.path;
    request.workingFolder = jobFolder;
    // Zero stands for "no page size given": in automatic mode none is wanted, and without a
    // measurement none is known.
    request.pageWidth = mode.settings.isAutomatic() || !size ? 0 : size->width;
    request.pageHeight = mode.settings.isAutomatic() || !size ? 0 : size->height;
    request.settings = mode.settings;
    // Makes a verdict available for candidates the choice would not have asked about, which
    // `choiceProblems` needs to find a better one that was passed over. The extra processor time
    // is taken out again for `jobCpu`.
    request.checkEveryCandidate = true;
    request.password = password;

    // The job runs alone in this process, so the process's processor time over it is the job's:
    // every thread it (or a library under it) started, and Ghostscript, which it waits for.
    QElapsedTimer jobClock;
    jobClock.start();
    // Both totals count from the start of the process, so only the difference belongs to this job.
    // Earlier documents have already added to them.
    const double processCpuBefore = processCpuSeconds() + childrenCpuSeconds();
    const CompressionResult result = CompressionJob(request).run();
    const double jobWall = double(jobClock.nsecsElapsed()) / 1e9;
    const double jobProcessCpu = processCpuSeconds() + childrenCpuSeconds() - processCpuBefore;

    out << "  candidates:" << Qt::endl;
    if (result.candidates.isEmpty())
        out << "    none" << Qt::endl;
    for (const CandidateReport &report : result.candidates) {
        out << "    " << candidateName(report.kind).leftJustified(18) << bytes(report.size).rightJustified(14)
            << " bytes  ratio " << QString::number(double(report.size) / double(sourceSize), 'f', 3)
            << "  " << verdictName(report) << Qt::endl;
        // Unchecked and skipped candidates have no finding worth printing, only their size and
        // verdict.
        if (report.verdict != CandidateReport::Verdict::Unchecked && !report.skipped)
            out << "      text of " << report.finding.pagesRead << " pages compared, "
                << report.finding.pagesRendered << " pages rendered, lowest similarity "
                << QString::number(report.finding.lowestSimilarity, 'f', 3) << ", check CPU "
                << seconds(report.checkSeconds) << " s" << Qt::endl;
    }
    QString lock;
    // Without a winner, `reduced` stays false and `ratio` stays 1.0, as if the source had been
    // kept.
    if (result.winner != CandidateKind::None) {
        summary.reduced = true;
        summary.ratio = double(result.outputSize) / double(sourceSize);
        out << "  chosen: " << candidateName(result.winner) << ", " << bytes(result.outputSize)
            << " bytes, ratio " << QString::number(summary.ratio, 'f', 3) << Qt::endl;
        // Compared only when a password was given. An empty text means there is no lock to report,
        // and further down it also tells `choiceProblems` whether the output was locked again.
        lock = password.isEmpty() ? QString() : lockComparison(document.path, result.outputPath, password);
        if (!lock.isEmpty())
            out << "  lock: " << lock << Qt::endl;
        out << "  bytes by class, source -> chosen:" << Qt::endl;
        ByteClasses::print(out, ByteClasses::of(document.path), ByteClasses::of(result.outputPath));
    } else {
        out << "  chosen: nothing: " << failureReasonText(result.reason, result.reasonDetail) << Qt::endl;
    }

    // A stage's time is the job thread's and the worker pool's (Ghostscript's: the child's); the
    // job's row is the process's.
    out << "  " << QStringLiteral("stage").leftJustified(16) << QStringLiteral("CPU s").rightJustified(13)
        << QStringLiteral("wall s").rightJustified(11) << Qt::endl;
    // Sum over the stages, printed above the process's own figure so that the two can be held
    // against each other.
    double threadCpu = 0;
    for (const StageTime &time : result.stages) {
        threadCpu += time.cpuSeconds;
        out << "    " << time.stage.leftJustified(14) << seconds(time.cpuSeconds).rightJustified(13)
            << seconds(time.wallSeconds).rightJustified(11)
            << (time.stage == QStringLiteral("ghostscript") ? "   the child's CPU" : "") << Qt::endl;
    }
    out << "    " << QStringLiteral("stages").leftJustified(14) << seconds(threadCpu).rightJustified(13)
        << Qt::endl;
    out << "    " << QStringLiteral("job, process").leftJustified(14) << seconds(jobProcessCpu).rightJustified(13)
        << seconds(jobWall).rightJustified(11) << "   every thread and child" << Qt::endl;

    // Every candidate was checked here; the program checks only those its choice asks about.
    QList<Candidate> candidates;
    for (const CandidateReport &report : result.candidates) {
        if (!report.skipped && !report.outgrown)
            candidates.append({report.kind, report.size});
    }
    double askedCheckCpu = 0;
    chooseCandidate(candidates, sourceSize, mode.settings.isAutomatic(), FailureReason::None, [&](int i) {
        askedCheckCpu += result.candidates.at(i).checkSeconds;
        return result.candidates.at(i).verdict == CandidateReport::Verdict::Faithful;
    });
    // The checks run on the job's thread alone, so their thread time is what leaving one out saves.
    const double allChecksCpu = stageCpu(result, QStringLiteral("check"));
    // Takes out every check and adds back those collected in `askedCheckCpu`: 10 s for the process
    // with 4 s of checks, of which 1.5 s were asked for, gives 7.5 s.
    const double jobCpu = jobProcessCpu - allChecksCpu + askedCheckCpu;
    // Reading the source is counted as part of checking, and it is added whole, however few
    // candidates were asked about.
    const double checkCpu = stageCpu(result, QStringLiteral("read source")) + askedCheckCpu;

    if (result.mergedStreams > 0)
        out << "  streams: " << result.mergedStreams << " stored copies merged" << Qt::endl;
    if (!result.fontChanges.isEmpty())
        out << "  fonts: " << result.fontChanges << Qt::endl;
    // Also true when something changed though nothing was counted as examined, so a change is
    // printed either way. With neither, only automatic mode prints a line.
    if (result.images.examined > 0 || result.images.changedAny()) {
        out << "  images: " << result.images.examined << " examined, "
            << (result.images.changedAny() ? result.images.summary() : QStringLiteral("none changed"))
            << (result.images.stopped ? QStringLiteral(" (stopped)") : QString()) << Qt::endl;
    } else if (mode.settings.isAutomatic()) {
        out << "  images: none examined" << Qt::endl;
    }

    // A non-empty `lock` tells it that the output was locked again, so it judges the candidate's
    // size rather than that of the locked file.
    summary.problems = choiceProblems(result, sourceSize, mode.settings.isAutomatic(), !lock.isEmpty());
    for (const QString &problem : std::as_const(summary.problems))
        out << "  WRONG CHOICE: " << problem << Qt::endl;
    // Has to come before the job folder is removed, because the peers' comparison renders the
    // job's copy from there.
    if (peers)
        summary.ways = comparePeers(document, result, jobCpu, sourceSize, home + QStringLiteral("/peers%1").arg(index));
    // Large documents would otherwise pile up their results in the temporary folder.
    QDir(jobFolder).removeRecursively();

    // A failed job on a document Poppler reads is still worth comparing; an unreadable one never
    // reached Ghostscript.
    if (!size) {
        // The blank line that ends a document's block is printed on each way out, here and below.
        out << Qt::endl;
        return summary;
    }
    const QString aloneFolder = home + QStringLiteral("/alone%1").arg(index);
    QDir().mkpath(aloneFolder);
    const QString aloneOutput = aloneFolder + QStringLiteral("/output.pdf");
    // Ghostscript alone is given a locked document unlocked, as the job gives it.
    QString aloneInput = document.path;
    // Falls back to the document as it stands unless the unlocked copy was really written.
    if (!password.isEmpty()
        && LosslessPass::unlock(document.path, password, aloneFolder + QStringLiteral("/unlocked.pdf"), nullptr)
            == LosslessPass::Outcome::Written)
        aloneInput = aloneFolder + QStringLiteral("/unlocked.pdf");
    // Taken after the unlocking, so that only the Ghostscript run lies between the two readings.
    // The children's total is enough here, since the work is done in a child process.
    const double cpuBefore = childrenCpuSeconds();
    QElapsedTimer aloneClock;
    aloneClock.start();
    // Gets the same page size and settings as the job, so that the two results can be compared.
    const GhostscriptRunner::Outcome alone =
        GhostscriptRunner::run(aloneInput, aloneOutput, request.pageWidth, request.pageHeight,
                             size->pages, mode.settings, {});
    const double aloneWall = double(aloneClock.nsecsElapsed()) / 1e9;
    const double aloneCpu = childrenCpuSeconds() - cpuBefore;
    if (alone.reason != FailureReason::None) {
        out << "  Ghostscript alone failed: " << alone.text << Qt::endl << Qt::endl;
        QDir(aloneFolder).removeRecursively();
        return summary;
    }
    const qint64 aloneSize = QFileInfo(aloneOutput).size();
    out << "  Ghostscript alone: " << bytes(aloneSize) << " bytes, ratio "
        << QString::number(double(aloneSize) / double(sourceSize), 'f', 3) << ", CPU "
        << seconds(aloneCpu) << " s, wall " << seconds(aloneWall) << " s" << Qt::endl;

    out << "  as the program runs (only the candidates its choice asks about checked): job CPU "
        << seconds(jobCpu) << " s (" << seconds(jobProcessCpu) << " s and wall " << seconds(jobWall)
        << " s with every check)" << Qt::endl;
    // Guards the divisions below. When no processor time was measured for Ghostscript, the fields
    // stay unset, which tells a reader of the summary that there is no comparison, rather than a
    // value of 0.
    if (aloneCpu > 0) {
        summary.jobCpu = jobCpu;
        summary.jobWall = jobWall;
        summary.checkCpu = checkCpu;
        summary.ghostscriptCpu = aloneCpu;
        out << "  job CPU / Ghostscript alone: " << QString::number(jobCpu / aloneCpu, 'f', 2)
            << "; check (read source + check) / Ghostscript alone: " << percentText(checkCpu / aloneCpu)
            << Qt::endl;
    }
    QDir(aloneFolder).removeRecursively();
    out << Qt::endl;
    return summary;
}

// Prints one line, then blocks until the script ends. `folder` is handed to the script as the
// place to write to and must exist by the time the documents are used.
QList<Document> typicalSet(const QString &folder)
{
    out << "Generating the typical documents..." << Qt::endl;
    // Debian's interpreter: the packages the script needs are Debian's.
    const QString python = QFileInfo(QStringLiteral("/usr/bin/python3")).isExecutable()
        ? QStringLiteral("/usr/bin/python3")
        : QStringLiteral("python3");
    QProcess script;
    // The script's error messages go straight to the bench's own error output, so a failure
    // explains itself though only an empty list is returned.
    script.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    script.start(python, {QStringLiteral(BENCH_SOURCE_DIR "/make_typical_documents.py"), folder});
    // Ten minutes in milliseconds. Running out of time, a crash and a non-zero exit code all give
    // the same empty list; a script still running is killed when `script` is destroyed.
    if (!script.waitForFinished(10 * 60 * 1000) || script.exitStatus() != QProcess::NormalExit
        || script.exitCode() != 0)
        return {};
    // Built from the names alone, so `typicalDocuments` must match the file names the script
    // writes: each name becomes `folder`/name.pdf.
    QList<Document> documents;
    for (const QString &name : typicalDocuments)
        documents.append({name + QStringLiteral(".pdf"), folder + QLatin1Char('/') + name + QStringLiteral(".pdf")});
    return documents;
}

} // namespace CompressionBench
