// What a compression job gives and costs against running Ghostscript alone, as the program used
// to: for every PDF named on the command line (or the generated bench set), the job with every
// candidate checked, each candidate's size and verdict, the one kept and the processor time of
// each stage; then Ghostscript alone on the source. Checks that the job never keeps more than it
// has to, that it costs at most 1.5 times Ghostscript alone, and that the faithfulness check
// costs at most 15 % of Ghostscript on documents over 20 pages (median). Exits 1 when one is missed.
//
// With --peers, each document is also given to ocrmypdf -O3 and to Ghostscript's ebook preset,
// the two ways people shrink scans and photo documents without this program, and every page of
// every copy is rendered at 100 dpi beside the source's. Without files, --peers writes the typical
// set (make_typical_documents.py: two scans, a photo brochure, a slide deck, a report with whole
// fonts). Further targets then: on the picture documents (colour-scan, grey-scan, photo-brochure,
// slide-deck) the job keeps no more than ocrmypdf and its lowest page similarity is at least 0.98;
// the median ratio over the five typical documents is at most 0.30; the job's CPU over the picture
// documents is at most a quarter of ocrmypdf's; on any other document a kept copy's lowest page
// similarity is at least 0.98. run_image_bench.sh installs the peers and runs all of it.
//
//   bench_compression [--mode automatic|ebook|screen|printer] [--peers] [file.pdf ...]

#include "benchdocuments.h"
#include "benchstats.h"
#include "base/bundle.h"
#include "engine/compressionjob.h"
#include "engine/compressservice.h"
#include "engine/ghostscript.h"
#include "engine/pagesimilarity.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLocale>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>

#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-image.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>

#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace {

constexpr double jobCpuLimit = 1.5;     // times Ghostscript alone
constexpr double checkCostLimit = 0.15; // of Ghostscript alone
constexpr int longDocumentPages = 20;

QTextStream out(stdout);

struct Mode
{
    QString name;
    CompressionSettings settings;
};

const QList<Mode> modes{{QStringLiteral("automatic"), {Quality::Automatic}},
                        {QStringLiteral("ebook"), {Quality::Ebook}},
                        {QStringLiteral("screen"), {Quality::Screen}},
                        {QStringLiteral("printer"), {Quality::Printer}}};

struct Measure
{
    qint64 pages = 0;
    qint64 width = 0;
    qint64 height = 0;
};

// The first page's media box in whole points, as the window measures it.
std::optional<Measure> measure(const QString &path)
{
    const std::unique_ptr<poppler::document> document(
        poppler::document::load_from_file(QFile::encodeName(path).toStdString()));
    if (!document || document->is_locked() || document->pages() < 1)
        return std::nullopt;
    const std::unique_ptr<poppler::page> first(document->create_page(0));
    if (!first)
        return std::nullopt;
    const poppler::rectf box = first->page_rect(poppler::media_box);
    return Measure{document->pages(), qint64(std::abs(box.width())), qint64(std::abs(box.height()))};
}

// Children are reaped one at a time, so the difference around a run is that run's.
double childrenCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    const auto seconds = [](const timeval &t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double median(const QList<double> &values)
{
    return Spread::of(values).median;
}

QString bytes(qint64 size)
{
    return QLocale(QLocale::English).toString(size);
}

QString seconds(double value)
{
    return QString::number(value, 'f', 3);
}

QString percentText(double fraction)
{
    return QString::number(fraction * 100, 'f', 1) + QStringLiteral(" %");
}

QString verdictName(const CandidateReport &report)
{
    switch (report.verdict) {
    case CandidateReport::Verdict::Faithful:
        return QStringLiteral("faithful");
    case CandidateReport::Verdict::NotFaithful:
        return QStringLiteral("NOT faithful (%1)").arg(report.why);
    case CandidateReport::Verdict::Unchecked:
        break;
    }
    return QStringLiteral("unchecked");
}

double stageCpu(const CompressionResult &result, const QString &stage)
{
    double sum = 0;
    for (const StageTime &time : result.stages) {
        if (time.stage == stage)
            sum += time.cpuSeconds;
    }
    return sum;
}

// The lossless copy and the one with its images optimised keep every page's size.
bool keepsPageSize(CandidateKind kind)
{
    return kind == CandidateKind::Prepared || kind == CandidateKind::ImagesOptimized;
}

// What the job should have kept: nothing larger than the source, nothing larger than a faithful
// candidate the mode lets win, and only a faithful candidate. Empty when it did so.
QStringList choiceProblems(const CompressionResult &result, qint64 sourceSize, bool isAutomatic)
{
    QStringList problems;
    std::optional<CandidateReport> kept;
    for (const CandidateReport &report : result.candidates) {
        if (report.kind == result.winner)
            kept = report;
    }
    if (result.winner != CandidateKind::None) {
        if (result.outputSize > sourceSize)
            problems << QStringLiteral("kept %1 bytes, source %2").arg(bytes(result.outputSize), bytes(sourceSize));
        if (!kept)
            problems << QStringLiteral("kept %1, which is not among the candidates").arg(candidateName(result.winner));
        else if (kept->verdict != CandidateReport::Verdict::Faithful)
            problems << QStringLiteral("kept %1, which is %2").arg(candidateName(result.winner), verdictName(*kept));
        else if (kept->size != result.outputSize)
            problems << QStringLiteral("kept %1 bytes, the candidate had %2").arg(bytes(result.outputSize), bytes(kept->size));
        if (!isAutomatic && keepsPageSize(result.winner))
            problems << QStringLiteral("kept the %1 copy in a fixed-size mode").arg(candidateName(result.winner));
    }
    for (const CandidateReport &report : result.candidates) {
        if (report.verdict != CandidateReport::Verdict::Faithful || report.size >= sourceSize)
            continue;
        if (!isAutomatic && keepsPageSize(report.kind))
            continue;
        if (result.winner == CandidateKind::None)
            problems << QStringLiteral("kept nothing, though %1 (%2 bytes) is faithful and smaller")
                            .arg(candidateName(report.kind), bytes(report.size));
        else if (result.outputSize > report.size)
            problems << QStringLiteral("kept %1 bytes, though %2 (%3 bytes) is faithful")
                            .arg(bytes(result.outputSize), candidateName(report.kind), bytes(report.size));
    }
    return problems;
}

// --- Beside the peers -------------------------------------------------------------------------

constexpr double similarityDpi = 100;
constexpr double similarityFloor = 0.98;
constexpr double typicalMedianLimit = 0.30;
constexpr double pictureCpuLimit = 0.25; // of ocrmypdf's
constexpr int peerTimeoutMs = 60 * 60 * 1000;

// The typical documents by file name; the first four are mostly pictures.
const QStringList pictureDocuments{QStringLiteral("colour-scan"), QStringLiteral("grey-scan"),
                                   QStringLiteral("photo-brochure"), QStringLiteral("slide-deck")};
const QStringList typicalDocuments = pictureDocuments + QStringList{QStringLiteral("office-report")};

// One way of shrinking a document: the job's or a peer's.
struct Way
{
    QString name;
    QString path;  // the copy it wrote
    bool ran = false; // it wrote a copy; the job without one kept nothing, and `why` stays empty
    QString why;      // when a peer did not run, failed or wrote nothing
    qint64 size = 0;
    double ratio = 1.0;
    double cpuSeconds = 0;
    std::optional<double> lowest; // over all pages; unset when not measured
    QString similarityNote;
};

double processCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval &t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

std::unique_ptr<poppler::document> openPdf(const QString &path)
{
    std::unique_ptr<poppler::document> document(
        poppler::document::load_from_file(QFile::encodeName(path).toStdString()));
    if (!document || document->is_locked())
        return nullptr;
    return document;
}

// Page `index` in grey at 100 dpi, antialiased as a viewer shows it; null when it does not render.
QImage renderGrey(const poppler::document &document, int index)
{
    const std::unique_ptr<poppler::page> page(document.create_page(index));
    if (!page)
        return {};
    poppler::page_renderer renderer;
    renderer.set_render_hints(poppler::page_renderer::antialiasing
                              | poppler::page_renderer::text_antialiasing);
    renderer.set_image_format(poppler::image::format_gray8);
    const poppler::image image = renderer.render_page(page.get(), similarityDpi, similarityDpi);
    if (!image.is_valid() || image.format() != poppler::image::format_gray8 || image.width() < 1
        || image.height() < 1)
        return {};
    QImage grey(image.width(), image.height(), QImage::Format_Grayscale8);
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(grey.scanLine(y), image.const_data() + qsizetype(y) * image.bytes_per_row(),
                    size_t(image.width()));
    return grey;
}

// Every page of every copy beside the same page of the source, each source page rendered once;
// sets each way's lowest similarity. A copy page of another pixel size is scaled to the source's
// (Ghostscript may round a box by a point), and counted in the note.
void measureSimilarity(const QString &sourcePath, const QList<Way *> &ways)
{
    const std::unique_ptr<poppler::document> source = openPdf(sourcePath);
    struct Copy
    {
        Way *way;
        std::unique_ptr<poppler::document> document;
        double lowest = 1;
        int lowestPage = -1;
        int rescaled = 0;
    };
    std::vector<Copy> copies;
    for (Way *way : ways) {
        if (!way->ran || way->path.isEmpty())
            continue;
        if (!source) {
            way->similarityNote = QStringLiteral("the source does not open in Poppler");
            continue;
        }
        std::unique_ptr<poppler::document> copy = openPdf(way->path);
        if (!copy) {
            way->lowest = 0;
            way->similarityNote = QStringLiteral("the copy does not open in Poppler");
        } else if (copy->pages() != source->pages()) {
            way->lowest = 0;
            way->similarityNote = QStringLiteral("the copy has %1 pages, the source %2")
                                      .arg(copy->pages()).arg(source->pages());
        } else {
            copies.push_back({way, std::move(copy)});
        }
    }
    int sourceUnrendered = 0;
    for (int i = 0; !copies.empty() && i < source->pages(); ++i) {
        const QImage original = renderGrey(*source, i);
        if (original.isNull()) {
            ++sourceUnrendered;
            continue;
        }
        for (Copy &copy : copies) {
            QImage page = renderGrey(*copy.document, i);
            if (!page.isNull() && page.size() != original.size()) {
                page = page.scaled(original.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
                ++copy.rescaled;
            }
            const double similarity = page.isNull() ? 0.0 : PageSimilarity::blockSimilarity(original, page);
            if (copy.lowestPage < 0 || similarity < copy.lowest) {
                copy.lowest = similarity;
                copy.lowestPage = i;
            }
        }
    }
    for (Copy &copy : copies) {
        copy.way->lowest = copy.lowest;
        QStringList notes;
        if (copy.lowestPage >= 0)
            notes << QStringLiteral("lowest on page %1").arg(copy.lowestPage + 1);
        if (copy.rescaled > 0)
            notes << QStringLiteral("%1 pages of another pixel size scaled").arg(copy.rescaled);
        if (sourceUnrendered > 0)
            notes << QStringLiteral("%1 source pages did not render, left out").arg(sourceUnrendered);
        copy.way->similarityNote = notes.join(QStringLiteral(", "));
    }
}

// The last lines a tool printed, for saying why it failed.
QString lastLines(const QByteArray &printed, int count)
{
    QStringList lines = QString::fromLocal8Bit(printed).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (QString &line : lines)
        line = line.trimmed();
    lines.removeAll(QString());
    return lines.mid(std::max<qsizetype>(0, lines.size() - count)).join(QStringLiteral(" | "));
}

// Runs a peer that writes `output` from the source; its CPU is that of its whole process tree,
// which the children's usage holds once every descendant has been waited for.
Way runPeer(const QString &name, const QString &program, const QStringList &arguments,
            const QString &output, qint64 sourceSize)
{
    Way way;
    way.name = name;
    way.path = output;
    const QString executable = QStandardPaths::findExecutable(program);
    if (executable.isEmpty()) {
        way.why = QStringLiteral("%1 is not installed").arg(program);
        return way;
    }
    QProcess process;
    const double cpuBefore = childrenCpuSeconds();
    process.start(executable, arguments);
    if (!process.waitForStarted(30000)) {
        way.why = QStringLiteral("did not start: %1").arg(process.errorString());
        return way;
    }
    if (!process.waitForFinished(peerTimeoutMs)) {
        process.kill();
        process.waitForFinished(-1);
        way.why = QStringLiteral("still running after %1 minutes, stopped").arg(peerTimeoutMs / 60000);
        return way;
    }
    way.cpuSeconds = childrenCpuSeconds() - cpuBefore;
    const QByteArray printed = process.readAllStandardError() + process.readAllStandardOutput();
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        way.why = QStringLiteral("%1 (exit code %2): %3")
                      .arg(process.exitStatus() == QProcess::NormalExit ? QStringLiteral("failed")
                                                                         : QStringLiteral("crashed"))
                      .arg(process.exitCode())
                      .arg(lastLines(printed, 3));
        return way;
    }
    way.size = QFileInfo(output).size();
    if (way.size <= 0) {
        way.why = QStringLiteral("wrote nothing: %1").arg(lastLines(printed, 3));
        return way;
    }
    way.ran = true;
    way.ratio = double(way.size) / double(sourceSize);
    return way;
}

QString wayRow(const Way &way)
{
    QString row = QStringLiteral("    ") + way.name.leftJustified(18);
    if (!way.ran && way.why.isEmpty()) {
        // The job kept nothing: the source stays as it is.
        row += QStringLiteral("kept nothing").rightJustified(14) + QStringLiteral("1.000").rightJustified(8)
            + QStringLiteral("1.0000").rightJustified(9);
    } else if (!way.ran) {
        return row + way.why;
    } else {
        row += bytes(way.size).rightJustified(14) + QString::number(way.ratio, 'f', 3).rightJustified(8)
            + (way.lowest ? QString::number(*way.lowest, 'f', 4) : QStringLiteral("-")).rightJustified(9);
    }
    row += seconds(way.cpuSeconds).rightJustified(10);
    if (!way.similarityNote.isEmpty())
        row += QStringLiteral("   ") + way.similarityNote;
    return row;
}

// The job's lowest similarity: the source's own when it kept nothing.
double lowestOrSource(const Way &way)
{
    if (!way.ran)
        return way.why.isEmpty() ? 1.0 : 0.0;
    return way.lowest.value_or(0.0);
}

struct FileSummary
{
    QString label;
    qint64 pages = 0;
    bool reduced = false;
    double ratio = 1.0;
    std::optional<double> jobCpu;
    std::optional<double> checkCpu;
    std::optional<double> ghostscriptCpu;
    QStringList problems;
    // With --peers: the job, ocrmypdf and Ghostscript's ebook preset, in that order.
    QString name; // the file's name without .pdf
    QList<Way> ways;
};

// ocrmypdf and Ghostscript's ebook preset on the source, and every page of their copies and of
// the job's kept copy (which must still be on disk) rendered beside the source's. `jobCpu` is
// the job's, as the program runs it.
QList<Way> comparePeers(const Document &document, const CompressionResult &result, double jobCpu,
                        qint64 sourceSize, const QString &folder)
{
    Way ours;
    ours.name = QStringLiteral("automatic");
    if (result.winner != CandidateKind::None) {
        ours.ran = true;
        ours.path = result.outputPath;
        ours.size = result.outputSize;
        ours.ratio = double(result.outputSize) / double(sourceSize);
    }
    ours.cpuSeconds = jobCpu;

    QDir().mkpath(folder);
    Way ocr = runPeer(QStringLiteral("ocrmypdf -O3"), QStringLiteral("ocrmypdf"),
                      {QStringLiteral("-O3"), QStringLiteral("--skip-text"), QStringLiteral("--output-type"),
                       QStringLiteral("pdf"), QStringLiteral("-j"), QStringLiteral("1"), document.path,
                       folder + QStringLiteral("/ocrmypdf.pdf")},
                      folder + QStringLiteral("/ocrmypdf.pdf"), sourceSize);
    Way ebook = runPeer(QStringLiteral("gs /ebook"), QStringLiteral("gs"),
                        {QStringLiteral("-q"), QStringLiteral("-dNOPAUSE"), QStringLiteral("-dBATCH"),
                         QStringLiteral("-dSAFER"), QStringLiteral("-sDEVICE=pdfwrite"),
                         QStringLiteral("-dPDFSETTINGS=/ebook"),
                         QStringLiteral("-sOutputFile=") + folder + QStringLiteral("/ebook.pdf"), document.path},
                        folder + QStringLiteral("/ebook.pdf"), sourceSize);
    measureSimilarity(document.path, {&ours, &ocr, &ebook});

    out << "  beside the peers (lowest page similarity at 100 dpi in grey, over every page):" << Qt::endl
        << "    " << QStringLiteral("way").leftJustified(18) << QStringLiteral("bytes").rightJustified(14)
        << QStringLiteral("ratio").rightJustified(8) << QStringLiteral("lowest").rightJustified(9)
        << QStringLiteral("CPU s").rightJustified(10) << Qt::endl;
    for (const Way *way : {&ours, &ocr, &ebook})
        out << wayRow(*way) << Qt::endl;
    QDir(folder).removeRecursively();
    return {ours, ocr, ebook};
}

FileSummary benchmark(const Document &document, const Mode &mode, const QString &home, int index,
                      bool peers)
{
    FileSummary summary;
    summary.label = document.label;
    summary.name = QFileInfo(document.path).completeBaseName();
    const qint64 sourceSize = QFileInfo(document.path).size();
    const std::optional<Measure> size = measure(document.path);
    summary.pages = size ? size->pages : 0;

    out << document.label << Qt::endl;
    if (size) {
        out << "  " << size->pages << " pages, first page " << size->width << " x " << size->height
            << " pt, " << bytes(sourceSize) << " bytes" << Qt::endl;
    } else {
        out << "  " << bytes(sourceSize) << " bytes, not readable with Poppler" << Qt::endl;
    }

    // A fresh folder each, so no earlier output changes the name chosen.
    const QString jobFolder = home + QStringLiteral("/job%1").arg(index);
    QDir().mkpath(jobFolder);

    CompressionRequest request;
    request.source = document.path;
    request.workingFolder = jobFolder;
    request.pageWidth = mode.settings.isAutomatic() || !size ? 0 : size->width;
    request.pageHeight = mode.settings.isAutomatic() || !size ? 0 : size->height;
    request.settings = mode.settings;
    request.checkEveryCandidate = true;

    QElapsedTimer jobClock;
    jobClock.start();
    const double processCpuBefore = processCpuSeconds() + childrenCpuSeconds();
    const CompressionResult result = CompressionJob(request).run();
    const double jobWall = double(jobClock.nsecsElapsed()) / 1e9;
    const double jobProcessCpu = processCpuSeconds() + childrenCpuSeconds() - processCpuBefore;

    out << "  candidates:" << Qt::endl;
    if (result.candidates.isEmpty())
        out << "    none" << Qt::endl;
    for (const CandidateReport &report : result.candidates) {
        out << "    " << candidateName(report.kind).leftJustified(18) << bytes(report.size).rightJustified(14)
            << " bytes  ratio " << QString::number(double(report.size) / double(sourceSize), 'f', 3)
            << "  " << verdictName(report) << Qt::endl;
        if (report.verdict != CandidateReport::Verdict::Unchecked)
            out << "      text of " << report.finding.pagesRead << " pages compared, "
                << report.finding.pagesRendered << " pages rendered, lowest similarity "
                << QString::number(report.finding.lowestSimilarity, 'f', 3) << ", check CPU "
                << seconds(report.checkSeconds) << " s" << Qt::endl;
    }
    if (result.winner != CandidateKind::None) {
        summary.reduced = true;
        summary.ratio = double(result.outputSize) / double(sourceSize);
        out << "  chosen: " << candidateName(result.winner) << ", " << bytes(result.outputSize)
            << " bytes, ratio " << QString::number(summary.ratio, 'f', 3) << Qt::endl;
    } else {
        out << "  chosen: nothing: " << failureReasonText(result.reason, result.reasonDetail) << Qt::endl;
    }

    out << "  " << QStringLiteral("stage").leftJustified(16) << QStringLiteral("CPU s").rightJustified(10)
        << QStringLiteral("wall s").rightJustified(11) << Qt::endl;
    double jobCpu = 0;
    for (const StageTime &time : result.stages) {
        jobCpu += time.cpuSeconds;
        out << "    " << time.stage.leftJustified(14) << seconds(time.cpuSeconds).rightJustified(10)
            << seconds(time.wallSeconds).rightJustified(11) << Qt::endl;
    }
    out << "    " << QStringLiteral("job").leftJustified(14) << seconds(jobCpu).rightJustified(10)
        << seconds(jobWall).rightJustified(11) << Qt::endl;
    if (peers) {
        // Stage times count the job's thread and Ghostscript; this counts every thread it started.
        out << "    " << QStringLiteral("process").leftJustified(14) << seconds(jobProcessCpu).rightJustified(10)
            << seconds(jobWall).rightJustified(11) << "   every thread and child during the job" << Qt::endl;
    }

    // Every candidate was checked here; the program checks only those its choice asks about.
    QList<Candidate> candidates;
    for (const CandidateReport &report : result.candidates)
        candidates.append({report.kind, report.size});
    double askedCheckCpu = 0;
    chooseCandidate(candidates, sourceSize, mode.settings.isAutomatic(), GhostscriptStep::Ran, [&](int i) {
        askedCheckCpu += result.candidates.at(i).checkSeconds;
        return result.candidates.at(i).verdict == CandidateReport::Verdict::Faithful;
    });
    const double allChecksCpu = stageCpu(result, QStringLiteral("check"));
    const double upperBound = jobCpu;
    jobCpu = jobCpu - allChecksCpu + askedCheckCpu;
    const double checkCpu = stageCpu(result, QStringLiteral("read source")) + askedCheckCpu;

    if (result.images.examined > 0 || result.images.changedAny()) {
        out << "  images: " << result.images.examined << " examined, "
            << (result.images.changedAny() ? result.images.summary() : QStringLiteral("none changed"))
            << (result.images.stopped ? QStringLiteral(" (stopped)") : QString()) << Qt::endl;
    } else if (mode.settings.isAutomatic()) {
        out << "  images: none examined" << Qt::endl;
    }

    summary.problems = choiceProblems(result, sourceSize, mode.settings.isAutomatic());
    for (const QString &problem : std::as_const(summary.problems))
        out << "  WRONG CHOICE: " << problem << Qt::endl;
    // Beside the peers the job's CPU is its process's, every thread and Ghostscript included, less
    // the checks the program would not have made: a worker thread must not hide from the count.
    if (peers)
        summary.ways = comparePeers(document, result, jobProcessCpu - allChecksCpu + askedCheckCpu,
                                    sourceSize, home + QStringLiteral("/peers%1").arg(index));
    // Large documents would otherwise pile up their results in the temporary folder.
    QDir(jobFolder).removeRecursively();

    // A failed job on a document Poppler reads is still worth comparing; an unreadable one never
    // reached Ghostscript.
    if (!size) {
        out << Qt::endl;
        return summary;
    }
    const QString aloneFolder = home + QStringLiteral("/alone%1").arg(index);
    QDir().mkpath(aloneFolder);
    const QString aloneOutput = aloneFolder + QStringLiteral("/output.pdf");
    const double cpuBefore = childrenCpuSeconds();
    QElapsedTimer aloneClock;
    aloneClock.start();
    const CompressService::Outcome alone =
        CompressService::run(document.path, aloneOutput, request.pageWidth, request.pageHeight,
                             size->pages, mode.settings, {});
    const double aloneWall = double(aloneClock.nsecsElapsed()) / 1e9;
    const double aloneCpu = childrenCpuSeconds() - cpuBefore;
    if (!alone.ok) {
        out << "  Ghostscript alone failed: " << alone.text << Qt::endl << Qt::endl;
        QDir(aloneFolder).removeRecursively();
        return summary;
    }
    const qint64 aloneSize = QFileInfo(aloneOutput).size();
    out << "  Ghostscript alone: " << bytes(aloneSize) << " bytes, ratio "
        << QString::number(double(aloneSize) / double(sourceSize), 'f', 3) << ", CPU "
        << seconds(aloneCpu) << " s, wall " << seconds(aloneWall) << " s" << Qt::endl;

    out << "  as the program runs (only the candidates its choice asks about checked): job CPU "
        << seconds(jobCpu) << " s (" << seconds(upperBound) << " s with every check)" << Qt::endl;
    if (aloneCpu > 0) {
        summary.jobCpu = jobCpu;
        summary.checkCpu = checkCpu;
        summary.ghostscriptCpu = aloneCpu;
        out << "  job CPU / Ghostscript alone: " << QString::number(jobCpu / aloneCpu, 'f', 2)
            << "; check (read source + check) / Ghostscript alone: " << percentText(checkCpu / aloneCpu)
            << Qt::endl;
    }
    QDir(aloneFolder).removeRecursively();
    out << Qt::endl;
    return summary;
}

// The typical set, written by make_typical_documents.py beside this source; empty on failure.
QList<Document> typicalSet(const QString &folder)
{
    out << "Generating the typical documents..." << Qt::endl;
    // Debian's interpreter: the packages the script needs are Debian's.
    const QString python = QFileInfo(QStringLiteral("/usr/bin/python3")).isExecutable()
        ? QStringLiteral("/usr/bin/python3")
        : QStringLiteral("python3");
    QProcess script;
    script.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    script.start(python, {QStringLiteral(BENCH_SOURCE_DIR "/make_typical_documents.py"), folder});
    if (!script.waitForFinished(10 * 60 * 1000) || script.exitStatus() != QProcess::NormalExit
        || script.exitCode() != 0)
        return {};
    QList<Document> documents;
    for (const QString &name : typicalDocuments)
        documents.append({name + QStringLiteral(".pdf"), folder + QLatin1Char('/') + name + QStringLiteral(".pdf")});
    return documents;
}

QString wayCell(const Way &way)
{
    if (!way.ran && !way.why.isEmpty())
        return QStringLiteral("failed").leftJustified(23);
    return QStringLiteral("%1 %2 %3")
        .arg(QString::number(way.ratio, 'f', 3), 6)
        .arg(way.ran && !way.lowest ? QStringLiteral("-") : QString::number(lowestOrSource(way), 'f', 4), 6)
        .arg(seconds(way.cpuSeconds), 9)
        .leftJustified(23);
}

// The table of the job beside its peers and the targets that go with it; false when one is missed.
bool peerTargets(const QList<FileSummary> &summaries,
                 const std::function<void(const QString &, bool, const QString &)> &target)
{
    out << "Beside the peers: ratio, lowest page similarity, CPU s" << Qt::endl
        << "  " << QStringLiteral("document").leftJustified(22) << QStringLiteral("automatic").leftJustified(25)
        << QStringLiteral("ocrmypdf -O3").leftJustified(25) << QStringLiteral("gs /ebook") << Qt::endl;
    for (const FileSummary &file : summaries) {
        if (file.ways.size() != 3)
            continue;
        out << "  " << file.label.left(21).leftJustified(22) << wayCell(file.ways.at(0)) << "  "
            << wayCell(file.ways.at(1)) << "  " << wayCell(file.ways.at(2)) << Qt::endl;
    }
    out << Qt::endl;

    QStringList largerThanOcr, unlike, unlikeOthers, ocrMissing;
    QStringList ratioDetails;
    QList<double> typicalRatios;
    double ourPictureCpu = 0, ocrPictureCpu = 0;
    int pictures = 0, picturesBesideOcr = 0, others = 0;
    for (const FileSummary &file : summaries) {
        if (file.ways.size() != 3)
            continue;
        const Way &ours = file.ways.at(0);
        const Way &ocr = file.ways.at(1);
        const bool picture = pictureDocuments.contains(file.name);
        if (typicalDocuments.contains(file.name))
            typicalRatios.append(ours.ratio);
        if (picture) {
            ++pictures;
            if (lowestOrSource(ours) < similarityFloor)
                unlike << QStringLiteral("%1 %2").arg(file.name, QString::number(lowestOrSource(ours), 'f', 4));
            if (!ocr.ran) {
                ocrMissing << file.name;
                continue;
            }
            ++picturesBesideOcr;
            ratioDetails << QStringLiteral("%1 %2 vs %3").arg(file.name, QString::number(ours.ratio, 'f', 4),
                                                               QString::number(ocr.ratio, 'f', 4));
            if (ours.ratio > ocr.ratio)
                largerThanOcr << file.name;
            ourPictureCpu += ours.cpuSeconds;
            ocrPictureCpu += ocr.cpuSeconds;
        } else if (!typicalDocuments.contains(file.name)) {
            ++others;
            if (ours.ran && lowestOrSource(ours) < similarityFloor)
                unlikeOthers << QStringLiteral("%1 %2").arg(file.label, QString::number(lowestOrSource(ours), 'f', 4));
        }
    }

    bool met = true;
    const auto judge = [&](const QString &what, bool ok, const QString &detail) {
        target(what, ok, detail);
        met = met && ok;
    };
    const auto notMeasured = [](const QString &what, const QString &why) {
        out << "target " << what << ": not measured (" << why << ")" << Qt::endl;
    };
    const QString missingOcr = ocrMissing.isEmpty()
        ? QString()
        : QStringLiteral("; ocrmypdf gave nothing on ") + ocrMissing.join(QStringLiteral(", "));

    const QString ratioTarget = QStringLiteral("(d) picture documents: ratio <= ocrmypdf's");
    if (picturesBesideOcr == 0)
        notMeasured(ratioTarget, pictures == 0 ? QStringLiteral("no picture document")
                                               : QStringLiteral("ocrmypdf gave no copy") + missingOcr);
    else
        judge(ratioTarget, largerThanOcr.isEmpty(),
              (largerThanOcr.isEmpty() ? QString()
                                       : QStringLiteral("larger on ") + largerThanOcr.join(QStringLiteral(", ")) + QStringLiteral("; "))
                  + ratioDetails.join(QStringLiteral(", ")) + missingOcr);

    const QString likeTarget = QStringLiteral("(e) picture documents: lowest page similarity >= 0.98");
    if (pictures == 0)
        notMeasured(likeTarget, QStringLiteral("no picture document"));
    else
        judge(likeTarget, unlike.isEmpty(), unlike.join(QStringLiteral(", ")));

    const QString medianTarget = QStringLiteral("(f) median ratio over the five typical documents <= 0.30");
    if (typicalRatios.size() < typicalDocuments.size())
        notMeasured(medianTarget, QStringLiteral("%1 of the five given").arg(typicalRatios.size()));
    else
        judge(medianTarget, median(typicalRatios) <= typicalMedianLimit,
              QString::number(median(typicalRatios), 'f', 3));

    const QString cpuTarget = QStringLiteral("(g) CPU over the picture documents <= 0.25 x ocrmypdf's");
    if (picturesBesideOcr == 0 || ocrPictureCpu <= 0)
        notMeasured(cpuTarget, QStringLiteral("ocrmypdf gave no copy") + missingOcr);
    else
        judge(cpuTarget, ourPictureCpu <= pictureCpuLimit * ocrPictureCpu,
              QStringLiteral("%1 s against %2 s, %3 x over %4 documents%5")
                  .arg(seconds(ourPictureCpu), seconds(ocrPictureCpu),
                       QString::number(ourPictureCpu / ocrPictureCpu, 'f', 3))
                  .arg(picturesBesideOcr)
                  .arg(missingOcr));

    const QString otherTarget = QStringLiteral("(h) other documents: a kept copy's lowest page similarity >= 0.98");
    if (others == 0)
        notMeasured(otherTarget, QStringLiteral("no other document"));
    else
        judge(otherTarget, unlikeOthers.isEmpty(), unlikeOthers.join(QStringLiteral(", ")));
    return met;
}

void usage()
{
    out << "usage: bench_compression [--mode automatic|ebook|screen|printer] [--peers] [file.pdf ...]"
        << Qt::endl;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Poppler's complaints about odd documents would bury the tables.
    poppler::set_debug_error_function([](const std::string &, void *) {}, nullptr);

    QString modeName = QStringLiteral("automatic");
    bool peers = false;
    QStringList files;
    const QStringList arguments = app.arguments().mid(1);
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (argument == QStringLiteral("--mode") && i + 1 < arguments.size())
            modeName = arguments.at(++i);
        else if (argument.startsWith(QStringLiteral("--mode=")))
            modeName = argument.mid(7);
        else if (argument == QStringLiteral("--peers"))
            peers = true;
        else if (argument.startsWith(QStringLiteral("-"))) {
            usage();
            return 2;
        } else
            files.append(argument);
    }
    const auto mode = std::find_if(modes.begin(), modes.end(),
                                   [&](const Mode &m) { return m.name == modeName; });
    if (mode == modes.end()) {
        usage();
        return 2;
    }
    if (peers && !mode->settings.isAutomatic()) {
        out << "bench_compression: --peers compares the Automatic job" << Qt::endl;
        return 2;
    }

    QTemporaryDir home;
    if (!home.isValid()) {
        out << "bench_compression: no temporary folder" << Qt::endl;
        return 1;
    }
    Bundle::setFolder(QStringLiteral(BENCH_BUNDLE_DIR));
    if (!QFileInfo(Ghostscript::scriptPath()).isExecutable()) {
        out << "bench_compression: " << Ghostscript::missingMessage() << Qt::endl;
        return 1;
    }

    const QList<Document> documents = peers && files.isEmpty()
        ? typicalSet(home.path() + QStringLiteral("/typical"))
        : benchDocuments(files, home.path());
    if (documents.isEmpty()) {
        out << "bench_compression: could not write the bench set" << Qt::endl;
        return 1;
    }

    out << "Mode " << mode->name;
    if (!mode->settings.isAutomatic())
        out << " (preset " << ghostscriptPreset(mode->settings.quality) << ", page scale "
            << mode->settings.pageScale << ")";
    out << "; every candidate is checked for the report, but the CPU figures count only the checks"
           " the program itself makes." << Qt::endl
        << Qt::endl;

    QList<FileSummary> summaries;
    for (int i = 0; i < documents.size(); ++i)
        summaries.append(benchmark(documents.at(i), *mode, home.path(), i, peers));

    int reduced = 0;
    QList<double> ratios, jobRatios, checkRatios;
    QStringList wrongChoices;
    for (const FileSummary &file : std::as_const(summaries)) {
        reduced += file.reduced ? 1 : 0;
        ratios.append(file.ratio);
        // A picture document's job is measured against ocrmypdf: Ghostscript alone leaves its
        // pictures as they are, at a fraction of the work.
        const bool againstPeers = peers && typicalDocuments.contains(file.name);
        if (file.ghostscriptCpu && !againstPeers) {
            jobRatios.append(*file.jobCpu / *file.ghostscriptCpu);
            if (file.pages > longDocumentPages)
                checkRatios.append(*file.checkCpu / *file.ghostscriptCpu);
        }
        for (const QString &problem : file.problems)
            wrongChoices << file.label + QStringLiteral(": ") + problem;
    }

    const auto line = [](const char *what) { return QString::fromLatin1(what).leftJustified(46); };
    out << "Summary, mode " << mode->name << ", " << summaries.size()
        << (summaries.size() == 1 ? " file" : " files") << Qt::endl;
    out << "  " << line("files reduced:") << reduced << " / " << summaries.size() << Qt::endl;
    out << "  " << line("median ratio output/source:")
        << QString::number(median(ratios), 'f', 3) << " (1.000 for a file not reduced)" << Qt::endl;
    out << "  " << line("median job CPU / Ghostscript alone CPU:");
    if (jobRatios.isEmpty())
        out << "nothing measured" << Qt::endl;
    else
        out << Spread::of(jobRatios).text(QString(), 2) << " over " << jobRatios.size()
            << (jobRatios.size() == 1 ? " file" : " files")
            << Qt::endl;
    out << "  " << line("check cost / Ghostscript alone, > 20 pages:");
    if (checkRatios.isEmpty())
        out << "no document over 20 pages" << Qt::endl;
    else
        out << Spread::of(checkRatios).text(QString(), 3) << " over " << checkRatios.size()
            << (checkRatios.size() == 1 ? " document" : " documents") << Qt::endl;
    out << Qt::endl;

    bool missed = false;
    const auto target = [&](const QString &what, bool met, const QString &detail) {
        out << "target " << what << ": " << (met ? QStringLiteral("met") : QStringLiteral("MISSED"));
        if (!detail.isEmpty())
            out << " (" << detail << ")";
        out << Qt::endl;
        missed = missed || !met;
    };
    target(QStringLiteral("(a) the result is never larger than the source nor than a faithful smaller candidate"),
           wrongChoices.isEmpty(), wrongChoices.join(QStringLiteral("; ")));
    if (jobRatios.isEmpty() && peers) {
        out << "target (b) median job CPU <= 1.5 x Ghostscript alone: not measured (no document beside the "
               "typical set)" << Qt::endl;
    } else if (jobRatios.isEmpty()) {
        target(QStringLiteral("(b) median job CPU <= 1.5 x Ghostscript alone"), false,
               QStringLiteral("nothing measured"));
    } else {
        const double value = median(jobRatios);
        target(QStringLiteral("(b) median job CPU <= 1.5 x Ghostscript alone"), value <= jobCpuLimit,
               QStringLiteral("%1 x").arg(value, 0, 'f', 2));
    }
    if (checkRatios.isEmpty()) {
        out << "target (c) check cost <= 15 % of Ghostscript on documents over 20 pages: "
               "not measured (no document over 20 pages)" << Qt::endl;
    } else {
        const double value = median(checkRatios);
        target(QStringLiteral("(c) check cost <= 15 % of Ghostscript on documents over 20 pages"),
               value <= checkCostLimit, percentText(value));
    }
    if (peers) {
        out << Qt::endl;
        peerTargets(summaries, target);
    }
    return missed ? 1 : 0;
}
