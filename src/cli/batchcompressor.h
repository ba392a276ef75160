#pragma once

#include "base/compressionsettings.h"
#include "base/password.h"

#include <QList>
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

// A file compressed, its copy not saved yet.
struct CompressedFile
{
    QUrl file;
    FileOutcome outcome;
    QString output; // the job's copy in the working folder; empty when it kept none
};

// Compresses files as the window does: the same checks, the same job, and a copy saved under the
// same names, never replacing a file. Several files may be compressed at once, each on its own
// thread; their copies are saved one at a time.
class BatchCompressor
{
public:
    explicit BatchCompressor(BatchSettings settings);

    // compressFile, then saveCopy.
    FileOutcome compress(const QUrl &file);
    // Runs on the calling thread, any thread. `index` is the file's place in the run: it gives
    // the job a name in the working folder that no other file of the run takes. `password` opens
    // the file when it needs one; a password that does not is reported without running a job.
    CompressedFile compressFile(const QUrl &file, int index = 0, const Password &password = {});
    // Saves the copy next to the source (or in the output folder) and removes the job's.
    FileOutcome saveCopy(const CompressedFile &compressed);
    // Whether the file is a document that opens only with a password, so that one must be asked
    // for before its job. False for what the job refuses for another reason.
    static bool needsPassword(const QUrl &file);
    // Any thread: stops every running file and every later one.
    void stop();

private:
    BatchSettings m_settings;
    std::atomic<bool> m_stopped{false};
    QMutex m_jobLock;
    QList<std::shared_ptr<CompressionJob>> m_jobs; // the running ones, guarded by m_jobLock
};
