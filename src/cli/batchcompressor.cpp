/*
 * Compresses files in two stages: compressFile() checks the source, runs a job and leaves its
 * output in the working folder, then saveCopy() copies that output to its destination and deletes
 * it. Refusals and failures travel between them in the outcome, with an empty output path telling
 * saveCopy() there is nothing to save. Running jobs are listed under a lock, so that stop() can
 * reach each of them.
 */
#include "cli/batchcompressor.h"

#include "cli/clilog.h"

#include "base/fileurl.h"
#include "base/savedcopy.h"
#include "base/sourcefile.h"
#include "base/writefailure.h"
#include "engine/job/compressionjob.h"
#include "engine/pdf/pdflock.h"
#include "engine/pdf/pdfpages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

BatchCompressor::BatchCompressor(BatchSettings settings)
    : m_settings(std::move(settings))
{
}

namespace {

// The name the job of the run's `index`-th file takes in the working folder. The job takes the
// first free name that is not in use, so with every earlier file's name in use it takes exactly
// this one, whichever files run beside it.
QString outputName(const QString &folder, int index)
{
    // Index 0 gives "output.pdf", 1 gives "output0.pdf" and 2 gives "output1.pdf".
    return index == 0 ? folder + QStringLiteral("/output.pdf")
                      : folder + QStringLiteral("/output%1.pdf").arg(index - 1);
}

// Names are listed whether or not those files exist, so an earlier file that failed does not shift
// the later ones.
QSet<QString> earlierOutputs(const QString &folder, int index)
{
    QSet<QString> names;
    names.reserve(index);
    for (int earlier = 0; earlier < index; ++earlier)
        names.insert(outputName(folder, earlier));
    return names;
}

} // namespace

FileOutcome BatchCompressor::compress(const QUrl &file)
{
    return saveCopy(compressFile(file));
}

bool BatchCompressor::needsPassword(const QUrl &file)
{
    const SourceFile::Intake intake = SourceFile::check(file);
    // A refused file has no size, so it answers false without being probed; compressFile() reports
    // the refusal.
    return intake.size && PdfLock::access(intake.path) == PdfLock::Access::Locked;
}

CompressedFile BatchCompressor::compressFile(const QUrl &file, int index, const Password &password)
{
    CompressedFile compressed{file, {}, {}};
    FileOutcome &outcome = compressed.outcome;
    const SourceFile::Intake intake = SourceFile::check(file);
    // Set before the first return, so a stopped or refused file is still named in its outcome.
    outcome.source = intake.path.isEmpty() ? FileUrl::displayPath(file) : intake.path;
    if (m_stopped) {
        outcome.stopped = true;
        return compressed;
    }
    if (!intake.size) {
        outcome.failure = SourceFile::refusalText(intake.refusal);
        qCDebug(lcCli).noquote() << "Refused" << outcome.source << "-" << outcome.failure;
        return compressed;
    }
    outcome.sizeBefore = *intake.size;
    const QString &path = intake.path;

    CompressionRequest request;
    // Only a document that needs it is given the password: one that opens without stays as it is.
    if (!password.isEmpty() && PdfLock::access(path) == PdfLock::Access::Locked) {
        // Still locked with the password given means the password is wrong.
        if (PdfLock::access(path, password) == PdfLock::Access::Locked) {
            outcome.failure = failureReasonText(FailureReason::WrongPassword);
            qCDebug(lcCli).noquote() << "Refused" << path << "-" << outcome.failure;
            return compressed;
        }
        request.password = password;
    }
    request.source = path;
    request.workingFolder = m_settings.workingFolder;
    request.outputsInUse = earlierOutputs(m_settings.workingFolder, index);
    // Needs the password chosen above to measure a locked document. A failed measure does not end
    // the work: the job gets 0 for both sides.
    const std::optional<PdfPages::Measure> measure = PdfPages::measure(path, request.password);
    request.pageWidth = measure ? measure->width : 0;
    request.pageHeight = measure ? measure->height : 0;
    request.settings = m_settings.compression;

    auto job = std::make_shared<CompressionJob>(std::move(request));
    {
        QMutexLocker locker(&m_jobLock);
        // A stop that came since the first look must still reach this file.
        if (m_stopped) {
            outcome.stopped = true;
            return compressed;
        }
        // Added under the same lock as the check above: stop() either set the flag before it or
        // finds this job in the list.
        m_jobs.append(job);
    }
    // Runs without the lock; holding it would make stop() wait for the job to end and keep other
    // files from starting.
    const CompressionResult result = job->run();
    {
        QMutexLocker locker(&m_jobLock);
        m_jobs.removeOne(job);
    }
    // Tested before the empty output, so a stop is not reported as a failure.
    if (result.reason == FailureReason::Stopped) {
        outcome.stopped = true;
        return compressed;
    }
    if (result.outputPath.isEmpty()) {
        outcome.failure = failureReasonText(result.reason, result.reasonDetail);
        qCDebug(lcCli).noquote() << "Kept no copy of" << path << "-" << outcome.failure;
        return compressed;
    }
    outcome.sizeAfter = result.outputSize;
    outcome.qualityUsed = result.qualityUsed;
    outcome.leftOut = result.leftOut;
    compressed.output = result.outputPath;
    return compressed;
}

FileOutcome BatchCompressor::saveCopy(const CompressedFile &compressed)
{
    FileOutcome outcome = compressed.outcome;
    if (compressed.output.isEmpty())
        return outcome;
    const QUrl &file = compressed.file;
    // Both forms end in a slash, so the last component counts as a folder: "/a/b.pdf" gives "/a/".
    const QUrl folder = m_settings.outputFolder.isEmpty()
        ? file.adjusted(QUrl::RemoveFilename)
        : QUrl::fromLocalFile(QFileInfo(m_settings.outputFolder).absoluteFilePath() + QLatin1Char('/'));
    QString error;
    outcome.savedCopy = SavedCopy::saveCopy(compressed.output, folder, file, &error);
    // Removed even when the copy failed, so a failed save cannot be retried from this output. The
    // outcome then still holds the size and quality of the compression; the empty savedCopy tells
    // the difference.
    QFile::remove(compressed.output);
    if (outcome.savedCopy.isEmpty()) {
        outcome.failure = WriteFailure::text(QDir::cleanPath(FileUrl::toPath(folder)), error);
        qCDebug(lcCli).noquote() << outcome.failure;
    }
    return outcome;
}

void BatchCompressor::stop()
{
    QMutexLocker locker(&m_jobLock);
    // Nothing here clears the flag: files passed to compressFile() afterwards come back as
    // stopped.
    m_stopped = true;
    for (const std::shared_ptr<CompressionJob> &job : std::as_const(m_jobs))
        job->stop();
}
