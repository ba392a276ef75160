#include "cli/batchcompressor.h"

#include "engine/compressionjob.h"
#include "base/fileurl.h"
#include "engine/pdfpages.h"
#include "base/savedcopy.h"
#include "base/sourcefile.h"

#include <QFile>
#include <QFileInfo>

BatchCompressor::BatchCompressor(BatchSettings settings)
    : m_settings(std::move(settings))
{
}

FileOutcome BatchCompressor::compress(const QUrl &file)
{
    FileOutcome outcome;
    const QString path = file.isLocalFile() ? FileUrl::toPath(file) : QString();
    const QString nameProblem = SourceFile::nameProblem(file);
    outcome.source = !nameProblem.isEmpty() ? FileUrl::displayPath(file)
        : path.isEmpty()                    ? file.toString()
                                            : path;
    if (m_stopped) {
        outcome.stopped = true;
        return outcome;
    }
    if (!nameProblem.isEmpty()) {
        outcome.failure = nameProblem;
        return outcome;
    }
    if (path.isEmpty()) {
        outcome.failure = QStringLiteral("Not a local file.");
        return outcome;
    }
    if (!QFileInfo::exists(path)) {
        outcome.failure = QStringLiteral("No such file.");
        return outcome;
    }
    if (!SourceFile::hasPdfExtension(file)) {
        outcome.failure = QStringLiteral("The name does not end in .pdf.");
        return outcome;
    }
    const std::optional<qint64> size = SourceFile::regularFileSize(path);
    if (!size) {
        outcome.failure = QStringLiteral("Not a regular file.");
        return outcome;
    }
    outcome.sizeBefore = *size;

    CompressionRequest request;
    request.source = path;
    request.workingFolder = m_settings.workingFolder;
    const std::optional<PdfPages::Measure> measure = PdfPages::measure(path);
    request.pageWidth = measure ? measure->width : 0;
    request.pageHeight = measure ? measure->height : 0;
    request.percent = m_settings.percent;
    request.quality = m_settings.quality;
    request.isAutomatic = m_settings.isAutomatic;

    auto job = std::make_shared<CompressionJob>(std::move(request));
    {
        QMutexLocker locker(&m_jobLock);
        // A stop that came since the first look must still reach this file.
        if (m_stopped) {
            outcome.stopped = true;
            return outcome;
        }
        m_job = job;
    }
    const CompressionResult result = job->run();
    {
        QMutexLocker locker(&m_jobLock);
        m_job.reset();
    }
    if (result.reason == FailureReason::Stopped) {
        outcome.stopped = true;
        return outcome;
    }
    if (result.outputPath.isEmpty()) {
        outcome.failure = failureReasonText(result.reason, result.reasonDetail);
        return outcome;
    }

    outcome.sizeAfter = result.outputSize;
    const QUrl folder = m_settings.outputFolder.isEmpty()
        ? file.adjusted(QUrl::RemoveFilename)
        : QUrl::fromLocalFile(QFileInfo(m_settings.outputFolder).absoluteFilePath() + QLatin1Char('/'));
    outcome.savedCopy = saveCopy(result.outputPath, folder, file);
    QFile::remove(result.outputPath);
    if (outcome.savedCopy.isEmpty())
        outcome.failure = QStringLiteral("The copy could not be written in %1.")
                              .arg(FileUrl::toPath(folder));
    return outcome;
}

void BatchCompressor::stop()
{
    QMutexLocker locker(&m_jobLock);
    m_stopped = true;
    if (m_job)
        m_job->stop();
}

QString BatchCompressor::saveCopy(const QString &output, const QUrl &folder, const QUrl &source)
{
    // Another program may take the chosen name between the choice and the copy: choose again then.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString target = FileUrl::toPath(SavedCopy::chooseTarget(folder, source));
        if (SavedCopy::copyExclusive(output, target))
            return target;
        if (!QFileInfo(target).exists() && !QFileInfo(target).isSymLink())
            return QString();
    }
    return QString();
}
