// Measures what the Ghostscript service costs on top of Ghostscript itself: for every PDF named on
// the command line (or a generated 20-page one), a `GhostscriptRunner::run` on a worker thread and a
// bare run of the same script with the same arguments, alternately.
// Wall time is what the user waits; processor time (this process and its children) is also shown,
// since it stays meaningful on a loaded machine.
//
//   bench_convert [file.pdf ...]

#include "benchstats.h"
#include "base/bundle.h"
#include "engine/ghostscript/ghostscriptrunner.h"
#include "engine/job/stageclock.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

#include <poppler-document.h>
#include <poppler-page.h>

#include <algorithm>
#include <memory>

namespace {

const QString ghostscriptScript = QStringLiteral("/usr/bin/ps2pdfwr");
constexpr int pairs = 7;

QTextStream out(stdout);

struct Source
{
    QString path;
    qint64 pages = 0;
    qint64 width = 0;
    qint64 height = 0;
};

struct Mode
{
    QString name;
    CompressionSettings settings;
};

bool writeSamplePdf(const QString &path, int pages)
{
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::Letter));
    writer.setResolution(72);
    QPainter painter;
    if (!painter.begin(&writer))
        return false;
    painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 11));
    for (int page = 0; page < pages; ++page) {
        if (page > 0)
            writer.newPage();
        for (int line = 0; line < 45; ++line)
            painter.drawText(QPointF(40, 50 + line * 15),
                             QStringLiteral("Page %1, line %2: sample text to be rewritten by Ghostscript.")
                                 .arg(page + 1)
                                 .arg(line + 1));
        painter.fillRect(QRectF(40, 720, 300, 40), QColor(30, 110, 170));
    }
    return painter.end();
}

std::optional<Source> measure(const QString &path)
{
    const std::unique_ptr<poppler::document> document(
        poppler::document::load_from_file(QFile::encodeName(path).toStdString()));
    if (!document || document->pages() < 1)
        return std::nullopt;
    const std::unique_ptr<poppler::page> first(document->create_page(0));
    if (!first)
        return std::nullopt;
    const poppler::rectf box = first->page_rect(poppler::media_box);
    return Source{path, document->pages(), qint64(box.width()), qint64(box.height())};
}

struct Sample
{
    double wall = 0; // ms
    double processor = 0; // ms, this process and its reaped children
};

double processorMs()
{
    return (processCpuSeconds() + childrenCpuSeconds()) * 1e3;
}

// Times `run`, which tells whether it succeeded.
template<typename Run>
std::optional<Sample> measured(Run run)
{
    const double processorBefore = processorMs();
    QElapsedTimer timer;
    timer.start();
    if (!run())
        return std::nullopt;
    const double wall = timer.nsecsElapsed() / 1e6;
    return Sample{wall, processorMs() - processorBefore};
}


// One run of the service on a worker thread, as the compression job makes it.
bool runEngine(const Source &source, const Mode &mode, const QString &output)
{
    GhostscriptRunner::Outcome outcome;
    QThread *worker = QThread::create([&] {
        outcome = GhostscriptRunner::run(source.path, output, source.width, source.height,
                                       source.pages, mode.settings,
                                       {});
    });
    worker->start();
    worker->wait();
    delete worker;
    const bool ran = outcome.reason == FailureReason::None;
    if (!ran)
        out << "  engine failed: " << outcome.text << Qt::endl;
    return ran;
}

bool runBare(const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setInputChannelMode(QProcess::ForwardedInputChannel);
    process.start(ghostscriptScript, arguments, QIODevice::ReadOnly);
    const bool ok = process.waitForFinished(-1) && process.exitStatus() == QProcess::NormalExit
        && process.exitCode() == 0;
    if (!ok)
        out << "  bare run failed: " << process.errorString() << Qt::endl;
    return ok;
}

// The job's median over the bare script's.
double ratioOf(const QList<double> &engine, const QList<double> &bare)
{
    return Spread::of(engine).median / Spread::of(bare).median;
}

QString comparison(const char *what, const QList<double> &engine, const QList<double> &bare)
{
    const double ratio = ratioOf(engine, bare);
    return QStringLiteral("%1 engine %2, bare %3, ratio %4 (%5%6 %)")
        .arg(QLatin1String(what))
        .arg(Spread::of(engine).text(QStringLiteral(" ms")))
        .arg(Spread::of(bare).text(QStringLiteral(" ms")))
        .arg(ratio, 0, 'f', 4)
        .arg(ratio >= 1 ? QStringLiteral("+") : QString())
        .arg((ratio - 1) * 100, 0, 'f', 2);
}

// The job may add a little bookkeeping to Ghostscript, never a share of its work.
const double processorRatioLimit = 1.10;

// False when the pair could not run or the job missed its target.
bool benchmark(const Source &source, const Mode &mode, const QString &workFolder)
{
    const QString output = workFolder + QStringLiteral("/output.pdf");
    const std::optional<QStringList> arguments = GhostscriptRunner::arguments(
        source.path, output, source.width, source.height, mode.settings);
    if (!arguments)
        return false;

    // One untimed run of each warms the page cache and Ghostscript's own start-up files.
    if (!runEngine(source, mode, output) || !runBare(*arguments))
        return false;

    QList<double> engineWall, bareWall, engineProcessor, bareProcessor;
    for (int pair = 0; pair < pairs; ++pair) {
        // Alternate which goes first, so neither always runs on a warmer machine.
        const bool engineFirst = pair % 2 == 0;
        for (int turn = 0; turn < 2; ++turn) {
            const bool engineTurn = (turn == 0) == engineFirst;
            const std::optional<Sample> sample = engineTurn
                ? measured([&] { return runEngine(source, mode, output); })
                : measured([&] { return runBare(*arguments); });
            if (!sample)
                return false;
            (engineTurn ? engineWall : bareWall).append(sample->wall);
            (engineTurn ? engineProcessor : bareProcessor).append(sample->processor);
        }
    }

    const bool met = ratioOf(engineProcessor, bareProcessor) <= processorRatioLimit;
    out << "  " << mode.name << ", medians of " << pairs << " pairs:" << Qt::endl
        << comparison("    wall:     ", engineWall, bareWall) << Qt::endl
        << comparison("    processor:", engineProcessor, bareProcessor) << Qt::endl
        << "    target: the job's processor time at most " << processorRatioLimit
        << " x the bare script's: " << (met ? "met" : "MISSED") << Qt::endl;
    return met;
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);

    QTemporaryDir temporary;
    if (!temporary.isValid() || !QFileInfo(ghostscriptScript).isExecutable()) {
        out << "needs a temporary folder and " << ghostscriptScript << Qt::endl;
        return 1;
    }

    const QString bundle = temporary.path() + QStringLiteral("/Bench Bundle");
    QDir().mkpath(bundle + QStringLiteral("/Contents/Resources"));
    if (!QFile::link(ghostscriptScript, bundle + QStringLiteral("/Contents/Resources/ps2pdfwr")))
        return 1;
    Bundle::setFolder(bundle);

    QStringList paths = app.arguments().mid(1);
    if (paths.isEmpty()) {
        const QString sample = temporary.path() + QStringLiteral("/sample 20 pages.pdf");
        if (!writeSamplePdf(sample, 20)) {
            out << "cannot write " << sample << Qt::endl;
            return 1;
        }
        paths.append(sample);
    }

    const QList<Mode> modes{{QStringLiteral("fixed size, /ebook, 0.3"), {Quality::Ebook, 0.3}},
                            {QStringLiteral("automatic"), {Quality::Automatic}}};
    bool allMet = true;
    for (const QString &path : std::as_const(paths)) {
        const std::optional<Source> source = measure(QFileInfo(path).absoluteFilePath());
        if (!source) {
            out << path << ": not a readable PDF" << Qt::endl;
            allMet = false;
            continue;
        }
        out << QFileInfo(path).fileName() << ": " << source->pages << " pages, first page "
            << source->width << " x " << source->height << " pt, "
            << QFileInfo(path).size() << " bytes" << Qt::endl;
        for (const Mode &mode : modes)
            allMet = benchmark(*source, mode, temporary.path()) && allMet;
    }
    return allMet ? 0 : 1;
}
