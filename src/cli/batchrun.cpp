#include "cli/batchrun.h"

#include "base/fileurl.h"
#include "cli/batchreport.h"
#include "cli/escapedmessages.h"
#include "cli/passwordfile.h"
#include "cli/passwordprompt.h"
#include "cli/printedtext.h"
#include "cli/runfolder.h"
#include "engine/ghostscript/ghostscript.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <limits>

#include <unistd.h>

namespace {

// A job's peak memory, judged from its source's size: measured at 10 to 35 times the source on
// real documents (a 2.6 MB manual 122 MB, a 1.6 MB photo document 85 MB, a 6.3 MB music manual
// 96 MB, about 35 MB of it the program's own), decoded images making most of it.
constexpr qint64 memoryPerSourceByte = 40;

void printError(const QString &text)
{
    std::fprintf(stderr, "brimlow-pdf-compressor: %s\n", qPrintable(text));
}

// Half the physical memory: what the running documents may take together.
qint64 memoryBudget()
{
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0)
        return std::numeric_limits<qint64>::max();
    return qint64(pages) * qint64(pageSize) / 2;
}

qint64 sourceSize(const QUrl &file)
{
    return file.isLocalFile() ? std::max<qint64>(QFileInfo(file.toLocalFile()).size(), 0) : 0;
}

} // namespace

BatchRun::BatchRun(const CommandLineOptions &options, QObject *parent)
    : QObject(parent)
    , m_options(options)
{
}

BatchRun::~BatchRun() = default;

int BatchRun::jobCount(int requested, int files)
{
    const int wanted = requested > 0 ? requested : QThread::idealThreadCount();
    return std::clamp(wanted, 1, std::max(files, 1));
}

bool BatchRun::fitsInMemory(qint64 runningBytes, qint64 bytes, qint64 budget, int running)
{
    if (running == 0)
        return true;
    const qint64 limit = budget / memoryPerSourceByte;
    return runningBytes <= limit && bytes <= limit - runningBytes;
}

int BatchRun::exec()
{
    const EscapedMessages escapedMessages;
    if (Ghostscript::scriptPath().isEmpty()) {
        printError(Ghostscript::missingMessage() + QLatin1Char('\n') + Ghostscript::missingDetails());
        return CommandLineOptions::exitFailure;
    }
    if (!m_options.outputFolder.isEmpty() && !QFileInfo(m_options.outputFolder).isDir()) {
        printError(tr("--output-dir: %1 is not a folder.").arg(PrintedText::escaped(m_options.outputFolder)));
        return CommandLineOptions::exitUsage;
    }
    // Results wait in a folder of this run only: a window running meanwhile keeps its own. What a
    // killed run left goes first.
    const RunFolder working(QDir::tempPath());
    if (!working.isValid()) {
        printError(tr("No temporary folder: %1").arg(working.errorString()));
        return CommandLineOptions::exitFailure;
    }

    // Without a password file, a terminal asks; without either, protected files are refused.
    PasswordPrompt prompt;
    if (!m_options.passwordFile.isEmpty() && !readPasswordFile(prompt))
        return m_stopped ? CommandLineOptions::exitFailure : CommandLineOptions::exitUsage;
    m_prompt = m_options.passwordFile.isEmpty() && prompt.isAvailable() ? &prompt : nullptr;

    BatchSettings settings;
    settings.compression = m_options.settings;
    settings.outputFolder = m_options.outputFolder;
    settings.workingFolder = working.path();
    BatchCompressor compressor(settings);
    m_compressor = &compressor;
    if (m_stopped)
        compressor.stop();

    BatchReport report(stdout, stderr, ::isatty(STDOUT_FILENO) == 1);
    m_report = &report;
    QTimer spinner;
    spinner.setInterval(150);
    connect(&spinner, &QTimer::timeout, this, [&report] { report.tick(); });

    m_jobs = jobCount(m_options.jobs, int(m_options.files.size()));
    m_budget = memoryBudget();
    QEventLoop loop;
    m_loop = &loop;
    askPasswords();
    startFiles();
    if (!finished()) {
        spinner.start();
        // The workers leave this thread free to show progress and to hear a stop.
        loop.exec();
    }
    m_loop = nullptr;
    m_prompt = nullptr;
    // Wiped now rather than when the run object goes.
    m_passwordFromFile = Password();
    m_askedPasswords.clear();
    m_report = nullptr;
    m_compressor = nullptr;
    return m_allSaved && !m_stopped ? CommandLineOptions::exitSuccess : CommandLineOptions::exitFailure;
}

// Standard input that is the terminal is read as the prompt reads it, without echo: typed there,
// the password would otherwise be shown.
bool BatchRun::readPasswordFile(PasswordPrompt &prompt)
{
    if (m_options.passwordFile == QLatin1String("-") && ::isatty(STDIN_FILENO) == 1) {
        m_passwordFromFile = prompt.askForAll();
        if (prompt.interrupted()) {
            stop();
            return false;
        }
        if (m_passwordFromFile.isEmpty()) {
            printError(tr("--password-file: no password was typed."));
            return false;
        }
        return true;
    }
    const PasswordFile::Result read = PasswordFile::read(m_options.passwordFile);
    if (!read.error.isEmpty()) {
        printError(read.error);
        return false;
    }
    m_passwordFromFile = read.password;
    return true;
}

// Side by side, every password is asked before the first job, in the order of the files, so that no
// prompt comes between progress lines; one at a time, each just before its file (startFile).
void BatchRun::askPasswords()
{
    if (m_jobs == 1)
        return;
    for (int index = 0; index < int(m_options.files.size()); ++index)
        askPassword(index);
}

void BatchRun::askPassword(int index)
{
    const QUrl &file = m_options.files.at(index);
    if (!m_prompt || m_stopped || !BatchCompressor::needsPassword(file))
        return;
    const Password password = m_prompt->ask(FileUrl::displayPath(file));
    // Ctrl+C at the prompt stops the run as it would a running file.
    if (m_prompt->interrupted())
        stop();
    else if (!password.isEmpty())
        m_askedPasswords[index] = password;
}

// The file's password, handed over once: no copy stays here after its job took it.
Password BatchRun::passwordFor(int index)
{
    if (!m_passwordFromFile.isEmpty())
        return m_passwordFromFile;
    const auto asked = m_askedPasswords.find(index);
    if (asked == m_askedPasswords.end())
        return Password();
    const Password password = asked->second;
    m_askedPasswords.erase(asked);
    return password;
}

void BatchRun::startFiles()
{
    const int count = int(m_options.files.size());
    while (!m_stopped && m_started < count && m_running < m_jobs
           && fitsInMemory(m_runningBytes, sourceSize(m_options.files.at(m_started)), m_budget, m_running))
        startFile(m_started++);
}

void BatchRun::startFile(int index)
{
    const QUrl file = m_options.files.at(index);
    if (m_jobs == 1)
        askPassword(index);
    const Password password = passwordFor(index);
    m_report->fileStarted(index, int(m_options.files.size()), FileUrl::displayPath(file));
    auto worker = std::make_unique<Worker>();
    Worker *slot = worker.get();
    slot->bytes = sourceSize(file);
    BatchCompressor *compressor = m_compressor;
    slot->thread = QThread::create(
        [slot, compressor, file, index, password] { slot->result = compressor->compressFile(file, index, password); });
    connect(slot->thread, &QThread::finished, this, [this, index] { fileDone(index); });
    m_workers[index] = std::move(worker);
    ++m_running;
    m_runningBytes += slot->bytes;
    slot->thread->start();
}

void BatchRun::fileDone(int index)
{
    Worker &worker = *m_workers.at(index);
    worker.thread->wait();
    worker.done = true;
    --m_running;
    m_runningBytes -= worker.bytes;
    printFinished();
    if (finished())
        m_loop->quit();
    else
        startFiles();
}

// Saves and prints every finished file whose earlier files are printed: the lines keep the order of
// the files, and so do the names of copies of the same source.
void BatchRun::printFinished()
{
    for (auto next = m_workers.find(m_printed); next != m_workers.end() && next->second->done;
         next = m_workers.find(m_printed)) {
        const FileOutcome outcome = m_compressor->saveCopy(next->second->result);
        delete next->second->thread;
        m_workers.erase(next);
        ++m_printed;
        m_report->fileFinished(outcome);
        m_allSaved = m_allSaved && outcome.succeeded();
    }
}

bool BatchRun::finished() const
{
    return m_running == 0 && m_printed == m_started
        && (m_stopped || m_started == int(m_options.files.size()));
}

void BatchRun::stop()
{
    m_stopped = true;
    if (m_compressor)
        m_compressor->stop();
}
