#pragma once

#include "base/compressionsettings.h"
#include "engine/job/compressionjob.h"
#include "engine/pdf/pdflock.h"
#include "engine/pdf/pdfpages.h"
#include "history/historyrecord.h"

#include <QList>
#include <QObject>
#include <QSize>
#include <QThreadPool>
#include <QUrl>

#include <memory>
#include <optional>

class HistoryStore;

// The run's queue: takes every file offered that passes the intake rule as a waiting record and
// compresses them in turn, reading each one's first page and running its job off the main thread.
// A record whose source needs a password waits for one at its turn, and the queue with it. It
// says what happened through signals, owns the busy state and decides nothing about how anything
// looks.
class CompressionController : public QObject
{
    Q_OBJECT
    // True while a record is being compressed: from its turn until its result.
    Q_PROPERTY(bool busy READ isBusy NOTIFY busyChanged)

public:
    // `store` holds every record of the run; the controller reads it to keep the outputs that
    // records point at from being handed out again.
    explicit CompressionController(const HistoryStore *store, QObject *parent = nullptr);
    // Stops the running job and waits for the workers: nothing is delivered afterwards.
    ~CompressionController() override;

    // What a job at `stage` is doing, for a reader; `done` of `total` counts its steps where it has
    // any ("Checking pages: 3 of 12").
    static QString stageText(CompressionJob::Stage stage, int done = 0, int total = 0);
    // What a stopped record says happened to it.
    static QString stoppedText();

    bool isBusy() const { return bool(m_running); }
    // The record being compressed, or null.
    HistoryRecordPtr runningRecord() const { return m_running; }
    // Records queued behind the running one.
    int waitingCount() const { return int(m_waiting.size()); }

    // How files offered from now on are compressed; queued and running ones keep theirs.
    const CompressionSettings &settings() const { return m_settings; }
    void setSettings(const CompressionSettings &settings) { m_settings = settings; }

    // Where first pages are drawn: device pixels and their ratio.
    void setPageTarget(const QSize &deviceSize, qreal ratio);

    // Every URL is checked (SourceFile::check): refused, or queued as a new record with the
    // current settings, or `settings` when given. Each URL's request ends with requestEnded: at
    // once when refused, when its job ends otherwise.
    void enqueue(const QList<QUrl> &urls, const std::optional<CompressionSettings> &settings = {});
    // Queues `record`'s source again as a new record, with its password, and the current
    // settings or `settings` when given; as enqueue() does otherwise.
    void compressAgain(const HistoryRecordPtr &record,
                       const std::optional<CompressionSettings> &settings = {});
    // Whether the running record waits for its password (passwordNeeded()).
    bool awaitsPassword() const { return m_awaitsPassword; }
    // The password for the record that awaits one: tried off the main thread, then the record is
    // compressed with it, or passwordNeeded() says it is wrong. Without a record that awaits one,
    // nothing.
    void unlock(const Password &password);
    // No password for the record that awaits one: it ends Failed, as a protected file without a
    // password does, and the next one starts.
    void keepLocked();
    // Reads the first page of a record chosen again, for showing.
    void showFirstPage(const HistoryRecordPtr &record);
    // Takes a waiting record out of the queue: it is never compressed, takenOut() and its
    // request's end follow. False for a record that is not waiting.
    bool takeOut(const HistoryRecordPtr &record);
    // Stops the running job, or the wait for a password: its record ends Stopped, and the next one
    // starts.
    void cancel();
    // Stops the running job and waits for its worker; records still waiting end Stopped. For the
    // quit.
    void stopAll();

signals:
    void busyChanged(bool busy);
    // Not taken; `reason` says why in a short line.
    void refused(const QUrl &url, const QString &reason);
    // A new waiting record: whoever keeps the history adds it.
    void queued(const HistoryRecordPtr &record);
    // The record's turn has come: it is being compressed.
    void started(const HistoryRecordPtr &record);
    // The running record's source needs a password: none was given, or `wrongOne` was. The
    // queue waits for unlock() or keepLocked().
    void passwordNeeded(const HistoryRecordPtr &record, bool wrongOne);
    // The password given opens the record's source: its job goes on.
    void unlocked(const HistoryRecordPtr &record);
    // A job's first page, or the newest one showFirstPage() asked for, is read; `page` is null
    // when the file did not open as a PDF.
    void firstPageRead(const HistoryRecordPtr &record, const QImage &page,
                       const std::optional<PdfPages::Measure> &measure);
    // The record got its history thumbnail, or its state changed.
    void recordChanged(const HistoryRecordPtr &record);
    // The job has chosen its output and is compressing.
    void compressionStarted(const HistoryRecordPtr &record);
    // What the running job is doing, as stageText() says it; `done` of `total` steps where it
    // counts them, total 0 otherwise. The record's progress holds the same.
    void stageChanged(const HistoryRecordPtr &record, const QString &stage, int done, int total);
    // The running job began a stage a user waits through (checking the pages, fitting a size),
    // in words to be said once rather than counted.
    void longStageBegan(const HistoryRecordPtr &record, const QString &stage);
    // A waiting record left the queue without a job: whoever keeps the history drops it.
    void takenOut(const HistoryRecordPtr &record);
    // The record now holds its result (Done, Failed or Stopped).
    void compressionFinished(const HistoryRecordPtr &record, const CompressionResult &result);
    void requestEnded();

private:
    using Measured = std::function<void(const std::optional<PdfPages::Measure> &)>;
    void readFirstPage(const HistoryRecordPtr &record, const Measured &then);
    void queue(const QUrl &url, const CompressionSettings &settings, const Password &password);
    void startNext();
    // Whether the record's source opens with `password` (off the main thread), then accessChecked().
    void checkAccess(const HistoryRecordPtr &record, const Password &password);
    void accessChecked(const HistoryRecordPtr &record, const Password &password,
                       PdfLock::Access access);
    void readAndCompress(const HistoryRecordPtr &record);
    // Ends the running record before any job was made.
    void finishWithout(HistoryRecordPtr record, FailureReason reason);
    void startCompression(const HistoryRecordPtr &record,
                          const std::optional<PdfPages::Measure> &measure);
    void finish(const std::shared_ptr<CompressionJob> &job, const HistoryRecordPtr &record,
                const CompressionResult &result);

    const HistoryStore *m_store;
    CompressionSettings m_settings;
    HistoryRecordPtr m_running;
    QList<HistoryRecordPtr> m_waiting;
    std::shared_ptr<CompressionJob> m_job;
    // A stop asked for before the job existed (still reading the first page).
    bool m_cancelled = false;
    bool m_awaitsPassword = false;
    quint64 m_pageRequest = 0;
    QSize m_pageTarget{300, 400};
    qreal m_pageRatio = 1.0;
    // One worker each: pages are read one at a time, and there is only ever one job.
    QThreadPool m_renderPool;
    QThreadPool m_jobPool;
};
