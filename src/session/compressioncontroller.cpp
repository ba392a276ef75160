#include "session/compressioncontroller.h"

#include "base/fileurl.h"
#include "base/sourcefile.h"
#include "base/workingfolder.h"
#include "engine/failurereason.h"
#include "history/historystore.h"
#include "session/sessionlog.h"

namespace {

// The thumbnail a record keeps for its history row (device pixels).
const QSize thumbnailSize(96, 128);

} // namespace

CompressionController::CompressionController(const HistoryStore *store, QObject *parent)
    : QObject(parent)
    , m_store(store)
{
    m_renderPool.setMaxThreadCount(1);
    m_jobPool.setMaxThreadCount(1);
}

CompressionController::~CompressionController()
{
    stopCompression();
    m_renderPool.waitForDone();
}

void CompressionController::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    emit busyChanged(busy);
}

void CompressionController::setPageTarget(const QSize &deviceSize, qreal ratio)
{
    m_pageTarget = deviceSize;
    m_pageRatio = ratio;
}

void CompressionController::offerFiles(const QList<QUrl> &urls)
{
    m_pendingFiles.append(urls);
    offerNextFile();
}

void CompressionController::offerNextFile()
{
    if (m_busy || m_pendingFiles.isEmpty())
        return;
    processURL({m_pendingFiles.takeFirst()});
}

void CompressionController::endRequest()
{
    emit requestEnded();
    // The next command-line file waits for the event loop, so a refusal never recurses.
    if (!m_pendingFiles.isEmpty())
        QMetaObject::invokeMethod(this, &CompressionController::offerNextFile, Qt::QueuedConnection);
}

void CompressionController::processURL(const QList<QUrl> &urls)
{
    if (m_busy || urls.isEmpty())
        return;
    const QUrl url = urls.first();
    emit requestStarted();

    const SourceFile::Intake intake = SourceFile::check(url);
    if (!intake.size) {
        qCInfo(lcSession).noquote() << "Refused" << FileUrl::displayPath(url) << "-"
                                    << SourceFile::refusalText(intake.refusal);
        // Only a name that cannot be shown is worth a line; the rest is refused quietly.
        emit refused(intake.refusal == SourceFile::Refusal::NameNotUtf8
                         ? SourceFile::refusalText(intake.refusal)
                         : QString());
        endRequest();
        return;
    }
    const qint64 size = *intake.size;
    const QString urlText = FileUrl::absoluteText(url);

    auto record = HistoryRecordPtr::create();
    record->title = urlText.section(QLatin1Char('/'), -1);
    record->size = size;
    record->url = url;
    record->originalSize = size;
    record->afterSize = -1;
    // Busy from acceptance on: a second drop or a command-line file can never start a second job.
    setBusy(true);
    emit accepted(record);
    readFirstPage(record, [this, record](const std::optional<PdfPages::Measure> &measure) {
        startCompression(record, measure);
    });
}

void CompressionController::showFirstPage(const HistoryRecordPtr &record)
{
    readFirstPage(record, {});
}

void CompressionController::readFirstPage(const HistoryRecordPtr &record, const Measured &then)
{
    const QString path = FileUrl::toPath(record->url);
    const quint64 request = ++m_pageRequest;
    const QSize target = m_pageTarget.expandedTo(QSize(300, 400));
    const qreal ratio = m_pageRatio;
    const bool needsThumbnail = record->images.isNull();
    // Measuring is off the main thread too: a huge or damaged file must never freeze the window.
    // The destructor waits for this worker, so `this` outlives it.
    m_renderPool.start([this, record, path, target, ratio, request, needsThumbnail, then] {
        const PdfPages::FirstPage first = PdfPages::readFirstPage(path, target);
        const std::optional<PdfPages::Measure> measure = first.measure;
        QImage page = first.image;
        page.setDevicePixelRatio(ratio);
        QImage thumbnail;
        if (needsThumbnail && !page.isNull())
            thumbnail = page.scaled(thumbnailSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        QMetaObject::invokeMethod(
            this,
            [this, record, measure, page, thumbnail, request, then] {
                if (!thumbnail.isNull() && record->images.isNull()) {
                    record->images = thumbnail;
                    emit thumbnailChanged(record);
                }
                if (request == m_pageRequest)
                    emit firstPageRead(record, page, measure);
                if (then)
                    then(measure);
            },
            Qt::QueuedConnection);
    });
}

void CompressionController::startCompression(const HistoryRecordPtr &record,
                                             const std::optional<PdfPages::Measure> &measure)
{
    // The folder may have been deleted while the program runs.
    WorkingFolder::ensureExists();
    CompressionRequest request;
    request.source = FileUrl::toPath(record->url);
    request.workingFolder = FileUrl::toPath(WorkingFolder::url());
    for (const HistoryRecordPtr &earlier : std::as_const(m_store->records)) {
        if (earlier->afterURL)
            request.outputsInUse.insert(FileUrl::toPath(*earlier->afterURL));
    }
    // The page size travels with the job: later selections cannot change it.
    request.pageWidth = measure ? measure->width : 0;
    request.pageHeight = measure ? measure->height : 0;
    request.settings = m_settings;

    auto job = std::make_shared<CompressionJob>(std::move(request));
    m_job = job;
    // Both callbacks run on the worker; the destructor waits for it, so `this` outlives them.
    job->outputChosen = [this, record](const QString &output) {
        QMetaObject::invokeMethod(
            this,
            [this, record, output] {
                record->afterURL = QUrl::fromLocalFile(output);
                emit compressionStarted(record);
            },
            Qt::QueuedConnection);
    };
    m_jobPool.start([this, job, record] {
        const CompressionResult result = job->run();
        QMetaObject::invokeMethod(
            this, [this, job, record, result] { finish(job, record, result); },
            Qt::QueuedConnection);
    });
}

void CompressionController::stopCompression()
{
    if (m_job)
        m_job->stop();
    m_jobPool.waitForDone();
}

void CompressionController::finish(const std::shared_ptr<CompressionJob> &job,
                                   const HistoryRecordPtr &record, const CompressionResult &result)
{
    if (m_job != job)
        return;
    m_job.reset();
    setBusy(false);
    // Why a job kept nothing is logged by the job itself.
    if (result.reason == FailureReason::Stopped) {
        endRequest();
        return;
    }
    if (result.outputPath.isEmpty()) {
        // A record only ever points at its own result.
        record->afterURL.reset();
        record->failureReason = failureReasonText(result.reason, result.reasonDetail);
    } else {
        qCDebug(lcSession).noquote() << "Compressed" << FileUrl::displayPath(record->url) << "from"
                                     << record->originalSize << "to" << result.outputSize << "bytes";
        record->afterURL = QUrl::fromLocalFile(result.outputPath);
        record->afterSize = result.outputSize;
    }
    emit compressionFinished(record, result);
    endRequest();
}
