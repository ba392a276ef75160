#include "cli/batchrun.h"

#include "base/fileurl.h"
#include "cli/batchreport.h"
#include "engine/ghostscript/ghostscript.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <cstdio>

#include <unistd.h>

namespace {

void printError(const QString &text)
{
    std::fprintf(stderr, "brimlow-pdf-compressor: %s\n", qPrintable(text));
}

} // namespace

BatchRun::BatchRun(const CommandLineOptions &options, QObject *parent)
    : QObject(parent)
    , m_options(options)
{
}

int BatchRun::exec()
{
    if (Ghostscript::scriptPath().isEmpty()) {
        printError(Ghostscript::missingMessage() + QLatin1Char('\n') + Ghostscript::missingDetails());
        return CommandLineOptions::exitFailure;
    }
    if (!m_options.outputFolder.isEmpty() && !QFileInfo(m_options.outputFolder).isDir()) {
        printError(tr("--output-dir: %1 is not a folder.").arg(m_options.outputFolder));
        return CommandLineOptions::exitUsage;
    }
    // Results wait in a folder of this run only: a window running meanwhile keeps its own.
    QTemporaryDir working(QDir::tempPath() + QStringLiteral("/brimlow-pdf-compressor-XXXXXX"));
    if (!working.isValid()) {
        printError(tr("No temporary folder: %1").arg(working.errorString()));
        return CommandLineOptions::exitFailure;
    }

    BatchSettings settings;
    settings.compression = m_options.settings;
    settings.outputFolder = m_options.outputFolder;
    settings.workingFolder = working.path();
    BatchCompressor compressor(settings);
    m_compressor = &compressor;
    if (m_stopped)
        compressor.stop();

    BatchReport report(stdout, stderr, ::isatty(STDOUT_FILENO) == 1);
    QTimer spinner;
    spinner.setInterval(150);
    connect(&spinner, &QTimer::timeout, this, [&report] { report.tick(); });

    bool allSaved = true;
    const int count = int(m_options.files.size());
    for (int index = 0; index < count && !m_stopped; ++index) {
        const QUrl file = m_options.files.at(index);
        report.fileStarted(index, count, file.isLocalFile() ? FileUrl::displayPath(file) : file.toString());
        FileOutcome outcome;
        // The worker leaves this thread free to show progress and to hear a stop.
        QThread *worker = QThread::create([&] { outcome = compressor.compress(file); });
        QEventLoop loop;
        connect(worker, &QThread::finished, &loop, &QEventLoop::quit);
        worker->start();
        spinner.start();
        loop.exec();
        spinner.stop();
        worker->wait();
        delete worker;
        report.fileFinished(outcome);
        allSaved = allSaved && outcome.succeeded();
    }
    m_compressor = nullptr;
    return allSaved && !m_stopped ? CommandLineOptions::exitSuccess : CommandLineOptions::exitFailure;
}

void BatchRun::stop()
{
    m_stopped = true;
    if (m_compressor)
        m_compressor->stop();
}
