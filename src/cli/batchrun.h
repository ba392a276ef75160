#pragma once

#include "cli/batchcompressor.h"
#include "cli/commandlineoptions.h"

#include <QObject>

// The run without a window: every file in turn on a worker thread, the calling thread printing
// progress and results. Needs a QCoreApplication, never a display.
class BatchRun : public QObject
{
    Q_OBJECT

public:
    explicit BatchRun(const CommandLineOptions &options, QObject *parent = nullptr);

    // Compresses every file and returns the exit status.
    int exec();

public slots:
    // Stops the running file; the files after it are not started.
    void stop();

private:
    CommandLineOptions m_options;
    BatchCompressor *m_compressor = nullptr; // alive during exec() only
    bool m_stopped = false;
};
