#pragma once

#include "base/compressionsettings.h"

#include <QMutex>
#include <QString>
#include <QUrl>

#include <atomic>
#include <memory>

class CompressionJob;

// How every file of a run is compressed, and where its copy goes.
struct BatchSettings
{
    CompressionSettings compression;
    QString outputFolder; // empty: next to each source
    QString workingFolder; // where the job writes before the copy is saved
};

// What became of one file.
struct FileOutcome
{
    QString source;       // the path, or the URL's text when it names no local file
    qint64 sizeBefore = -1;
    qint64 sizeAfter = -1;
    QString savedCopy;    // the new file, when one was saved
    QString failure;      // why no copy was saved
    bool stopped = false; // the run was stopped while this file was compressed
    QString qualityUsed;  // under a size limit: how the saved copy was made, for the result line
    QString leftOut;      // what the saved copy is without that the source carries, for the result line

    bool succeeded() const { return !savedCopy.isEmpty(); }
};

// Compresses files one at a time as the window does: the same checks, the same job, and a copy
// saved under the same names, never replacing a file.
class BatchCompressor
{
public:
    explicit BatchCompressor(BatchSettings settings);

    // Runs on the calling thread; call it from a worker when the caller must stay responsive.
    FileOutcome compress(const QUrl &file);
    // Any thread: stops the running file and every later one.
    void stop();

private:
    BatchSettings m_settings;
    std::atomic<bool> m_stopped{false};
    QMutex m_jobLock;
    std::shared_ptr<CompressionJob> m_job; // the running one, guarded by m_jobLock
};
