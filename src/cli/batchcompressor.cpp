#include "cli/batchcompressor.h"

#include "cli/clilog.h"

#include "base/fileurl.h"
#include "base/savedcopy.h"
#include "base/sourcefile.h"
#include "base/writefailure.h"
#include "engine/job/compressionjob.h"
#include "engine/pdf/pdfpages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

BatchCompressor::BatchCompressor(BatchSettings settings)
    : m_settings(std::move(settings))
{
}

FileOutcome BatchCompressor::compress(const QUrl &file)
{
    FileOutcome outcome;
    const SourceFile::Intake intake = SourceFile::check(file);
    outcome.source = intake.refusal == SourceFile::Refusal::NameNotUtf8 ? FileUrl::displayPath(file)
        : intake.path.isEmpty()                                         ? file.toString()
                                                                        : intake.path;
    if (m_stopped) {
        outcome.stopped = true;
        return outcome;
    }
    if (!intake.size) {
        outcome.failure = SourceFile::refusalText(intake.refusal);
        qCDebug(lcCli).noquote() << "Refused" << outcome.source << "-" << outcome.failure;
        return outcome;
    }
    outcome.sizeBefore = *intake.size;
    const QString &path = intake.path;

    CompressionRequest request;
    request.source = path;
    request.workingFolder = m_settings.workingFolder;
    const std::optional<PdfPages::Measure> measure = PdfPages::measure(path);
    request.pageWidth = measure ? measure->width : 0;
    request.pageHeight = measure ? measure->height : 0;
    request.settings = m_settings.compression;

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
        qCDebug(lcCli).noquote() << "Kept no copy of" << path << "-" << outcome.failure;
        return outcome;
    }

    outcome.sizeAfter = result.outputSize;
    outcome.qualityUsed = result.qualityUsed;
    outcome.leftOut = result.leftOut;
    const QUrl folder = m_settings.outputFolder.isEmpty()
        ? file.adjusted(QUrl::RemoveFilename)
        : QUrl::fromLocalFile(QFileInfo(m_settings.outputFolder).absoluteFilePath() + QLatin1Char('/'));
    QString error;
    outcome.savedCopy = SavedCopy::saveCopy(result.outputPath, folder, file, &error);
    QFile::remove(result.outputPath);
    if (outcome.savedCopy.isEmpty()) {
        outcome.failure = WriteFailure::text(QDir::cleanPath(FileUrl::toPath(folder)), error);
        qCDebug(lcCli).noquote() << outcome.failure;
    }
    return outcome;
}

void BatchCompressor::stop()
{
    QMutexLocker locker(&m_jobLock);
    m_stopped = true;
    if (m_job)
        m_job->stop();
}
