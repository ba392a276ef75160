#pragma once

#include "engine/compressionjob.h"
#include "engine/compressionsettings.h"
#include "history/historyrecord.h"
#include "engine/pdfpages.h"

#include <QList>
#include <QObject>
#include <QSize>
#include <QThreadPool>
#include <QUrl>

#include <memory>
#include <optional>

class HistoryStore;

// The run's intake: takes one file at a time, reads its first page and runs its compression job,
// all off the main thread, and says what happened through signals. It owns the busy state and
// decides nothing about how anything looks.
class CompressionController : public QObject
{
    Q_OBJECT
    // True from the moment a file is accepted until its request has ended: a second drop or a
    // command-line file never starts a second job.
    Q_PROPERTY(bool busy READ isBusy NOTIFY busyChanged)

public:
    // `store` holds every record of the run; the controller reads it to keep the outputs that
    // records point at from being handed out again.
    explicit CompressionController(const HistoryStore *store, QObject *parent = nullptr);
    // Stops the running job and waits for the workers: nothing is delivered afterwards.
    ~CompressionController() override;

    bool isBusy() const { return m_busy; }

    // How the next compression runs; a running one keeps what it started with.
    const CompressionSettings &settings() const { return m_settings; }
    void setSettings(const CompressionSettings &settings) { m_settings = settings; }

    // Where first pages are drawn: device pixels and their ratio.
    void setPageTarget(const QSize &deviceSize, qreal ratio);

    // Takes the first URL as a new record unless a request is under way. Emits requestStarted,
    // then refused or accepted (and later the page and the compression's outcome), and always
    // ends with requestEnded.
    void processURL(const QList<QUrl> &urls);
    // Files named on the command line: offered one after another, each once the previous has ended.
    void offerFiles(const QList<QUrl> &urls);
    // Reads the first page of a record chosen again, for showing.
    void showFirstPage(const HistoryRecordPtr &record);
    // Ends the running compression, if any, without a report, and waits for its worker to return.
    void stopCompression();

signals:
    void busyChanged(bool busy);
    void requestStarted();
    // Not taken (SourceFile::check). `reason`, when not empty, is the line to show (a name that
    // is not UTF-8).
    void refused(const QString &reason = QString());
    // The record is not in the store yet: whoever keeps the history adds it.
    void accepted(const HistoryRecordPtr &record);
    // The newest page request is read; `page` is null when the file did not open as a PDF.
    void firstPageRead(const HistoryRecordPtr &record, const QImage &page,
                       const std::optional<PdfPages::Measure> &measure);
    // The record got its history thumbnail.
    void thumbnailChanged(const HistoryRecordPtr &record);
    // The job has chosen its output and is compressing.
    void compressionStarted(const HistoryRecordPtr &record);
    // The record now holds its result (output and size, or the reason it has none).
    void compressionFinished(const HistoryRecordPtr &record, const CompressionResult &result);
    void requestEnded();

private:
    using Measured = std::function<void(const std::optional<PdfPages::Measure> &)>;
    void readFirstPage(const HistoryRecordPtr &record, const Measured &then);
    void startCompression(const HistoryRecordPtr &record,
                          const std::optional<PdfPages::Measure> &measure);
    void finish(const std::shared_ptr<CompressionJob> &job, const HistoryRecordPtr &record,
                const CompressionResult &result);
    void endRequest();
    void offerNextFile();
    void setBusy(bool busy);

    const HistoryStore *m_store;
    std::shared_ptr<CompressionJob> m_job;
    QList<QUrl> m_pendingFiles;
    quint64 m_pageRequest = 0;
    bool m_busy = false;
    CompressionSettings m_settings;
    QSize m_pageTarget{300, 400};
    qreal m_pageRatio = 1.0;
    // One worker each: pages are read one at a time, and there is only ever one job.
    QThreadPool m_renderPool;
    QThreadPool m_jobPool;
};
