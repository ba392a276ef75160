/*
 * Compresses queued files one at a time, each described by a shared record. A record passes from
 * the waiting list to m_running, has its access checked, perhaps waits for a password, has its
 * first page read and then goes to a compression job; finish() ends it on every path and queues
 * the start of the next. File work runs on two worker pools, whose results come back as queued
 * calls, so the controller's own fields are touched only on its own thread. Because such calls
 * arrive late, they are checked against the running record, the current job or the latest page
 * request.
 */
#include "session/compressioncontroller.h"

#include "base/fileurl.h"
#include "base/sourcefile.h"
#include "base/workingfolder.h"
#include "engine/job/failurereason.h"
#include "history/historystore.h"
#include "session/sessionlog.h"

#include <QSet>

namespace {

// The thumbnail a record keeps for its history row (device pixels).
const QSize thumbnailSize(96, 128);

} // namespace

// The counts appear only for checking and fitting: Checking with 3 and 12 gives "Checking pages: 3
// of 12", and with a total of 0 just "Checking pages".
QString CompressionController::stageText(CompressionJob::Stage stage, int done, int total)
{
    switch (stage) {
    case CompressionJob::Stage::Reading:
        return tr("Reading");
    case CompressionJob::Stage::Optimising:
        return tr("Optimising");
    case CompressionJob::Stage::Ghostscript:
        return tr("Rewriting with Ghostscript");
    case CompressionJob::Stage::Checking:
        if (total > 0)
            return tr("Checking pages: %1 of %2").arg(done).arg(total);
        return tr("Checking pages");
    case CompressionJob::Stage::Fitting:
        return tr("Fitting the size limit: step %1 of at most %2").arg(done).arg(total);
    }
    return QString();
}

QString CompressionController::stoppedText()
{
    return tr("The compression was stopped.");
}

CompressionController::CompressionController(const HistoryStore *store, QObject *parent)
    : QObject(parent)
    , m_store(store)
{
    // With one thread, access checks and first-page reads run one after another in the order asked
    // for, so a page to show can wait behind a slow file.
    m_renderPool.setMaxThreadCount(1);
    m_jobPool.setMaxThreadCount(1);
}

CompressionController::~CompressionController()
{
    // Stopping the job first keeps the wait below from lasting as long as a full compression.
    // Calls the workers have already queued are discarded by Qt along with this object.
    if (m_job)
        m_job->stop();
    m_jobPool.waitForDone();
    m_renderPool.waitForDone();
}

void CompressionController::setPageTarget(const QSize &deviceSize, qreal ratio)
{
    // Takes effect with the next readFirstPage(); a read already started keeps the size and ratio
    // it copied.
    m_pageTarget = deviceSize;
    m_pageRatio = ratio;
}

void CompressionController::enqueue(const QList<QUrl> &urls,
                                    const std::optional<CompressionSettings> &settings)
{
    // Settings are fixed when a file is queued: without explicit ones the record gets a copy of
    // m_settings as it is now, so a later change does not reach files already waiting.
    for (const QUrl &url : urls)
        queue(url, settings.value_or(m_settings), Password());
    startNext();
}

void CompressionController::compressAgain(const HistoryRecordPtr &record,
                                          const std::optional<CompressionSettings> &settings)
{
    // A new record is made and the earlier one is left as it was. Its password comes along, so a
    // file that was unlocked before need not ask again.
    queue(record->url, settings.value_or(m_settings), record->password);
    startNext();
}

void CompressionController::queue(const QUrl &url, const CompressionSettings &settings,
                                  const Password &password)
{
    const SourceFile::Intake intake = SourceFile::check(url);
    // No size means the file was refused. It gets no record, but the request still counts as
    // ended, as it does in takeOut() and finish().
    if (!intake.size) {
        const QString reason = SourceFile::refusalText(intake.refusal);
        qCInfo(lcSession).noquote() << "Refused" << FileUrl::displayPath(url) << "-" << reason;
        emit refused(url, reason);
        emit requestEnded();
        return;
    }
    auto record = HistoryRecordPtr::create();
    // The title is what follows the last slash: a text ending in "/docs/a.pdf" gives "a.pdf".
    record->title = FileUrl::absoluteText(url).section(QLatin1Char('/'), -1);
    record->originalSize = *intake.size;
    record->url = url;
    record->password = password;
    record->settings = settings;
    m_waiting.append(record);
    emit queued(record);
}

void CompressionController::startNext()
{
    // m_running stays set while a password is awaited, so a locked file holds up the queue until
    // it is unlocked, given up or cancelled.
    if (m_running || m_waiting.isEmpty())
        return;
    // m_running is set before any signal goes out, so a listener that enqueues more files cannot
    // start a second one alongside. Clearing m_cancelled keeps a cancel meant for the previous
    // file from ending this one.
    m_running = m_waiting.takeFirst();
    m_cancelled = false;
    m_running->state = HistoryRecord::State::Compressing;
    m_running->progress = {stageText(CompressionJob::Stage::Reading), 0, 0};
    emit busyChanged(true);
    emit started(m_running);
    emit recordChanged(m_running);
    checkAccess(m_running, m_running->password);
}

void CompressionController::checkAccess(const HistoryRecordPtr &record, const Password &password)
{
    const QString path = FileUrl::toPath(record->url);
    // libqpdf reads the cross-reference table, which a damaged file may make long to rebuild.
    // The destructor waits for this worker, so `this` outlives it.
    m_renderPool.start([this, record, path, password] {
        const PdfLock::Access access = PdfLock::access(path, password);
        QMetaObject::invokeMethod(
            this, [this, record, password, access] { accessChecked(record, password, access); },
            Qt::QueuedConnection);
    });
}

void CompressionController::accessChecked(const HistoryRecordPtr &record, const Password &password,
                                          PdfLock::Access access)
{
    if (record != m_running)
        return;
    // A cancel during the check has no job to stop and only sets the flag. It is looked at before
    // the lock, so a cancelled file never asks for its password.
    if (m_cancelled)
        return finishWithout(record, FailureReason::Stopped);
    if (access == PdfLock::Access::Locked) {
        qCInfo(lcSession).noquote() << "Waiting for the password of" << FileUrl::displayPath(record->url);
        // Set before the signals, so a listener may call unlock() or keepLocked() straight from
        // passwordNeeded(). That signal comes last because such an answer can finish the record on
        // the spot. Its second argument is true when a password was tried and did not open the
        // file.
        m_awaitsPassword = true;
        record->progress = {tr("Waiting for the password"), 0, 0};
        emit stageChanged(record, record->progress.text, 0, 0);
        emit recordChanged(record);
        emit passwordNeeded(record, !password.isEmpty());
        return;
    }
    // An unreadable file goes on too: its job says what it is.
    record->password = password;
    // The progress may still say that a password is awaited, so it goes back to reading. A
    // password can also come from compressAgain(), in which case unlocked() is emitted without a
    // question before it.
    if (!password.isEmpty()) {
        record->progress = {stageText(CompressionJob::Stage::Reading), 0, 0};
        emit unlocked(record);
        emit stageChanged(record, record->progress.text, 0, 0);
        emit recordChanged(record);
    }
    readAndCompress(record);
}

void CompressionController::unlock(const Password &password)
{
    if (!m_awaitsPassword)
        return;
    // Cleared before the check, so a second answer is ignored while this one is being tried. A
    // wrong password leads back to accessChecked(), which sets it and asks again.
    m_awaitsPassword = false;
    checkAccess(m_running, password);
}

void CompressionController::keepLocked()
{
    if (!m_awaitsPassword)
        return;
    m_awaitsPassword = false;
    // Protected is not Stopped, so finish() records this as a failure with its reason.
    finishWithout(m_running, FailureReason::Protected);
}

void CompressionController::readAndCompress(const HistoryRecordPtr &record)
{
    readFirstPage(record, [this, record](const std::optional<PdfPages::Measure> &measure) {
        startCompression(record, measure);
    });
}

void CompressionController::showFirstPage(const HistoryRecordPtr &record)
{
    // The empty callback marks a read made only for showing: it starts no job and gives way to a
    // newer one.
    readFirstPage(record, {});
}

void CompressionController::readFirstPage(const HistoryRecordPtr &record, const Measured &then)
{
    const QString path = FileUrl::toPath(record->url);
    // Only pages asked for showing replace one another; a job's own read is always delivered.
    const quint64 request = then ? 0 : ++m_pageRequest;
    // Each side is raised to its minimum separately: a target of 200 by 900 becomes 300 by 900,
    // and one never set becomes 300 by 400.
    const QSize target = m_pageTarget.expandedTo(QSize(300, 400));
    const qreal ratio = m_pageRatio;
    // The record is read here, before the worker starts, so the worker never touches its fields.
    const bool needsThumbnail = record->images.isNull();
    const Password password = record->password;
    // Measuring is off the main thread too: a huge or damaged file must never freeze the window.
    // The destructor waits for this worker, so `this` outlives it.
    m_renderPool.start([this, record, path, target, ratio, request, needsThumbnail, password, then] {
        const PdfPages::FirstPage first = PdfPages::readFirstPage(path, target, password);
        const std::optional<PdfPages::Measure> measure = first.measure;
        QImage page = first.image;
        // The pixels stay as they are; only the size they are drawn at changes. At a ratio of 2,
        // an image 800 pixels wide takes up 400 units.
        page.setDevicePixelRatio(ratio);
        QImage thumbnail;
        if (needsThumbnail && !page.isNull())
            thumbnail = page.scaled(thumbnailSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        QMetaObject::invokeMethod(
            this,
            [this, record, measure, page, thumbnail, request, then] {
                // Checked again because another read of the same record may have delivered a
                // thumbnail since this one started.
                if (!thumbnail.isNull() && record->images.isNull()) {
                    record->images = thumbnail;
                    emit recordChanged(record);
                }
                // If requests 1, 2 and 3 are made in quick succession, only the page of request 3
                // is announced.
                if (then || request == m_pageRequest)
                    emit firstPageRead(record, page, measure);
                // Runs even when nothing could be measured, so an unreadable file still reaches
                // its job, and only after the page has been announced.
                if (then)
                    then(measure);
            },
            Qt::QueuedConnection);
    });
}

void CompressionController::startCompression(const HistoryRecordPtr &record,
                                             const std::optional<PdfPages::Measure> &measure)
{
    // Catches a cancel made while the first page was being read, before there is a job to stop.
    if (m_cancelled)
        return finishWithout(record, FailureReason::Stopped);
    // The folder may have been deleted while the program runs.
    WorkingFolder::ensureExists();
    CompressionRequest request;
    request.source = FileUrl::toPath(record->url);
    request.workingFolder = FileUrl::toPath(WorkingFolder::url());
    // The paths are copied into the request here, so the job on its worker thread has no need to
    // read the store.
    for (const HistoryRecordPtr &earlier : std::as_const(m_store->records)) {
        if (earlier->afterURL)
            request.outputsInUse.insert(FileUrl::toPath(*earlier->afterURL));
    }
    // The page size travels with the job: later selections cannot change it.
    request.pageWidth = measure ? measure->width : 0;
    // An unmeasured page counts as 0 by 0. The record keeps whole numbers with the fraction cut
    // off: 595.28 by 841.89 becomes 595 by 841.
    request.pageHeight = measure ? measure->height : 0;
    record->firstPageSize = QSize(int(request.pageWidth), int(request.pageHeight));
    request.settings = record->settings;
    request.password = record->password;

    // Both m_job and the worker's lambda own the job, so it lives until run() returns. finish()
    // also uses the pointer to tell whose result it has been given.
    auto job = std::make_shared<CompressionJob>(std::move(request));
    m_job = job;
    // The callbacks run on the worker; the destructor waits for it, so `this` outlives them.
    job->outputChosen = [this, record](const QString &output) {
        QMetaObject::invokeMethod(
            this,
            [this, record, output] {
                // Provisional: finish() sets the URL again on success and clears it when the job
                // stops or fails.
                record->afterURL = QUrl::fromLocalFile(output);
                emit compressionStarted(record);
            },
            Qt::QueuedConnection);
    };
    // Each long stage is said once a job, though checks come back after each candidate.
    auto said = std::make_shared<QSet<CompressionJob::Stage>>();
    job->stageChanged = [this, record, said](CompressionJob::Stage stage, int done, int total) {
        const HistoryRecord::Progress progress{stageText(stage, done, total), done, total};
        QString began;
        // The text stays empty for the short stages and for any repeat, and longStageBegan() is
        // then not emitted. The set is used only on the worker, so it needs no lock.
        if (!said->contains(stage)) {
            said->insert(stage);
            if (stage == CompressionJob::Stage::Checking)
                began = tr("Checking pages");
            else if (stage == CompressionJob::Stage::Fitting)
                began = tr("Fitting the size limit");
        }
        QMetaObject::invokeMethod(
            this,
            [this, record, progress, began] {
                // An update that arrives after its record has ended must not bring back the
                // progress finish() cleared.
                if (record != m_running)
                    return;
                record->progress = progress;
                if (!began.isEmpty())
                    emit longStageBegan(record, began);
                emit stageChanged(record, progress.text, progress.done, progress.total);
                emit recordChanged(record);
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

bool CompressionController::takeOut(const HistoryRecordPtr &record)
{
    // Only a waiting record can be taken out; for the running one this returns false, and cancel()
    // is the way to end it.
    if (!m_waiting.removeOne(record))
        return false;
    qCInfo(lcSession).noquote() << "Taken out of the queue:" << FileUrl::displayPath(record->url);
    emit takenOut(record);
    emit requestEnded();
    return true;
}

void CompressionController::cancel()
{
    if (!m_running)
        return;
    // While a password is awaited no worker is busy with the record, so nothing would ever report
    // back; it is finished here instead.
    if (m_awaitsPassword) {
        m_awaitsPassword = false;
        return finishWithout(m_running, FailureReason::Stopped);
    }
    // Before the job exists, the flag alone does the work: accessChecked() or startCompression()
    // sees it and finishes the record. With a job, the end arrives later through finish().
    m_cancelled = true;
    if (m_job)
        m_job->stop();
}

void CompressionController::stopAll()
{
    // Waiting records are marked without takenOut() or requestEnded(). The list is emptied before
    // the running record ends, so startNext() finds nothing more to start.
    for (const HistoryRecordPtr &record : std::as_const(m_waiting))
        record->state = HistoryRecord::State::Stopped;
    m_waiting.clear();
    if (m_awaitsPassword) {
        // Told later, as a stopped job's end is: the quit reports nothing.
        m_awaitsPassword = false;
        const HistoryRecordPtr record = m_running;
        QMetaObject::invokeMethod(
            this, [this, record] { finishWithout(record, FailureReason::Stopped); },
            Qt::QueuedConnection);
        return;
    }
    cancel();
    // Blocks until the job has returned, though its finish() call is still queued then. If the
    // access check or page read is still going on, there is no job to wait for and the flag takes
    // effect when that result arrives.
    m_jobPool.waitForDone();
}

// `record` is a copy: finish() resets m_running, which it often is.
void CompressionController::finishWithout(HistoryRecordPtr record, FailureReason reason)
{
    CompressionResult result;
    result.reason = reason;
    // A null job passes the check in finish() because every caller comes here before the record's
    // job has been made, while m_job is still null.
    finish(nullptr, record, result);
}

void CompressionController::finish(const std::shared_ptr<CompressionJob> &job,
                                   const HistoryRecordPtr &record, const CompressionResult &result)
{
    // Both must match, so a second end for the same record, or a result from a job that is no
    // longer current, changes nothing.
    if (m_job != job || m_running != record)
        return;
    m_job.reset();
    record->progress = {};
    // Tested before the output path, so a stopped job counts as stopped even if it names an
    // output.
    if (result.reason == FailureReason::Stopped) {
        record->state = HistoryRecord::State::Stopped;
        record->afterURL.reset();
        record->failureReason = stoppedText();
    } else if (result.outputPath.isEmpty()) {
        // A record only ever points at its own result.
        record->state = HistoryRecord::State::Failed;
        record->afterURL.reset();
        record->failureReason = failureReasonText(result.reason, result.reasonDetail);
        record->anotherQualityMayHelp = anotherQualityMayHelp(result.reason);
    } else {
        record->state = HistoryRecord::State::Done;
        record->afterURL = QUrl::fromLocalFile(result.outputPath);
        record->afterSize = result.outputSize;
        record->qualityUsed = result.qualityUsed;
        record->leftOut = result.leftOut;
        qCDebug(lcSession).noquote() << "Compressed" << FileUrl::displayPath(record->url) << "from"
                                     << record->originalSize << "to" << result.outputSize << "bytes";
    }
    // Cleared before the signals, so a listener that enqueues from one of them starts the next
    // waiting file at once, and the queued startNext() then finds one running and returns. With
    // files still waiting, busyChanged(false) is soon followed by busyChanged(true).
    m_running.reset();
    emit busyChanged(false);
    emit recordChanged(record);
    emit compressionFinished(record, result);
    emit requestEnded();
    // The next file waits for the event loop, so whoever listens has seen this one end first.
    QMetaObject::invokeMethod(this, &CompressionController::startNext, Qt::QueuedConnection);
}
