#pragma once

#include "cli/batchcompressor.h"
#include "cli/commandlineoptions.h"

#include <QObject>

#include <map>
#include <memory>

class BatchReport;
class PasswordPrompt;
class QEventLoop;
class QThread;

// The run without a window: files compressed side by side on worker threads, the calling thread
// printing progress and the results in the order of the files. Needs a QCoreApplication, never a
// display.
class BatchRun : public QObject
{
    Q_OBJECT

public:
    explicit BatchRun(const CommandLineOptions &options, QObject *parent = nullptr);
    ~BatchRun() override;

    // Compresses every file and returns the exit status.
    int exec();

    // How many files run at once: `requested` (0: one per processor), never more than `files`.
    static int jobCount(int requested, int files);
    // Whether a document of `bytes` may start while documents of `runningBytes` run, `running` of
    // them: their memory, judged from their sizes, must stay within `budget`. One always may.
    static bool fitsInMemory(qint64 runningBytes, qint64 bytes, qint64 budget, int running);

public slots:
    // Stops every running file; the files after them are not started.
    void stop();

private:
    struct Worker
    {
        QThread *thread = nullptr;
        qint64 bytes = 0;
        bool done = false;
        CompressedFile result; // written by the thread, read once it has finished
    };

    bool readPasswordFile(PasswordPrompt &prompt);
    void askPasswords();
    void askPassword(int index);
    Password passwordFor(int index);
    void startFiles();
    void startFile(int index);
    void fileDone(int index);
    void printFinished();
    bool finished() const;

    CommandLineOptions m_options;
    BatchCompressor *m_compressor = nullptr; // alive during exec() only
    BatchReport *m_report = nullptr;         // alive during exec() only
    QEventLoop *m_loop = nullptr;            // alive during exec() only
    PasswordPrompt *m_prompt = nullptr;      // during exec(), when passwords are asked for
    Password m_passwordFromFile;             // --password-file's, for every file that needs one
    std::map<int, Password> m_askedPasswords; // by the file's index, until its job takes it
    bool m_stopped = false;
    bool m_allSaved = true;
    int m_jobs = 1;
    qint64 m_budget = 0;
    int m_started = 0;
    int m_printed = 0;
    int m_running = 0;
    qint64 m_runningBytes = 0;
    // Files started and not yet printed, by their index.
    std::map<int, std::unique_ptr<Worker>> m_workers;
};
