// What a compression job gives and costs against running Ghostscript alone, as the program used
// to: for every PDF named on the command line (or the generated bench set), the job with every
// candidate checked, each candidate's size and verdict, the one kept and the processor time of
// each stage; then Ghostscript alone on the source. Checks that the job never keeps more than it
// has to, that it costs at most 1.5 times Ghostscript alone, and that the faithfulness check
// costs at most 15 % of Ghostscript on documents over 20 pages (median). Exits 1 when one is missed.
//
//   bench_compression [--mode automatic|ebook|screen|printer] [file.pdf ...]

#include "benchdocuments.h"
#include "benchstats.h"
#include "bundle.h"
#include "compressionjob.h"
#include "compressservice.h"
#include "ghostscript.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryDir>
#include <QTextStream>

#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-page.h>

#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

namespace {

constexpr double jobCpuLimit = 1.5;     // times Ghostscript alone
constexpr double checkCostLimit = 0.15; // of Ghostscript alone
constexpr int longDocumentPages = 20;

QTextStream out(stdout);

struct Mode
{
    QString name;
    bool isAutomatic;
    qint64 quality;
    double percent;
};

const QList<Mode> modes{{QStringLiteral("automatic"), true, 3, 0.3},
                        {QStringLiteral("ebook"), false, 3, 0.3},
                        {QStringLiteral("screen"), false, 4, 0.3},
                        {QStringLiteral("printer"), false, 2, 0.3}};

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

QString kindName(CandidateKind kind)
{
    switch (kind) {
    case CandidateKind::Prepared:
        return QStringLiteral("prepared");
    case CandidateKind::Ghostscript:
        return QStringLiteral("ghostscript");
    case CandidateKind::GhostscriptPassed:
        return QStringLiteral("ghostscript+pass");
    case CandidateKind::None:
        break;
    }
    return QStringLiteral("none");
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
            problems << QStringLiteral("kept %1, which is not among the candidates").arg(kindName(result.winner));
        else if (kept->verdict != CandidateReport::Verdict::Faithful)
            problems << QStringLiteral("kept %1, which is %2").arg(kindName(result.winner), verdictName(*kept));
        else if (kept->size != result.outputSize)
            problems << QStringLiteral("kept %1 bytes, the candidate had %2").arg(bytes(result.outputSize), bytes(kept->size));
        if (!isAutomatic && result.winner == CandidateKind::Prepared)
            problems << QStringLiteral("kept the prepared copy in a fixed-size mode");
    }
    for (const CandidateReport &report : result.candidates) {
        if (report.verdict != CandidateReport::Verdict::Faithful || report.size >= sourceSize)
            continue;
        if (!isAutomatic && report.kind == CandidateKind::Prepared)
            continue;
        if (result.winner == CandidateKind::None)
            problems << QStringLiteral("kept nothing, though %1 (%2 bytes) is faithful and smaller")
                            .arg(kindName(report.kind), bytes(report.size));
        else if (result.outputSize > report.size)
            problems << QStringLiteral("kept %1 bytes, though %2 (%3 bytes) is faithful")
                            .arg(bytes(result.outputSize), kindName(report.kind), bytes(report.size));
    }
    return problems;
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
};

FileSummary benchmark(const Document &document, const Mode &mode, const QString &home, int index)
{
    FileSummary summary;
    summary.label = document.label;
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
    request.pageWidth = mode.isAutomatic || !size ? 0 : size->width;
    request.pageHeight = mode.isAutomatic || !size ? 0 : size->height;
    request.percent = mode.percent;
    request.quality = mode.quality;
    request.isAutomatic = mode.isAutomatic;
    request.checkEveryCandidate = true;

    QElapsedTimer jobClock;
    jobClock.start();
    const CompressionResult result = CompressionJob(request).run();
    const double jobWall = double(jobClock.nsecsElapsed()) / 1e9;

    out << "  candidates:" << Qt::endl;
    if (result.candidates.isEmpty())
        out << "    none" << Qt::endl;
    for (const CandidateReport &report : result.candidates) {
        out << "    " << kindName(report.kind).leftJustified(18) << bytes(report.size).rightJustified(14)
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
        out << "  chosen: " << kindName(result.winner) << ", " << bytes(result.outputSize)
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

    summary.problems = choiceProblems(result, sourceSize, mode.isAutomatic);
    for (const QString &problem : std::as_const(summary.problems))
        out << "  WRONG CHOICE: " << problem << Qt::endl;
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
                             size->pages, mode.percent, mode.quality, mode.isAutomatic, {});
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

    // Every candidate was checked here; the program checks only those its choice asks about.
    QList<Candidate> candidates;
    for (const CandidateReport &report : result.candidates)
        candidates.append({report.kind, report.size});
    double askedCheckCpu = 0;
    chooseCandidate(candidates, sourceSize, mode.isAutomatic, GhostscriptStep::Ran, [&](int i) {
        askedCheckCpu += result.candidates.at(i).checkSeconds;
        return result.candidates.at(i).verdict == CandidateReport::Verdict::Faithful;
    });
    const double allChecksCpu = stageCpu(result, QStringLiteral("check"));
    const double upperBound = jobCpu;
    jobCpu = jobCpu - allChecksCpu + askedCheckCpu;
    const double checkCpu = stageCpu(result, QStringLiteral("read source")) + askedCheckCpu;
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

void usage()
{
    out << "usage: bench_compression [--mode automatic|ebook|screen|printer] [file.pdf ...]" << Qt::endl;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Poppler's complaints about odd documents would bury the tables.
    poppler::set_debug_error_function([](const std::string &, void *) {}, nullptr);

    QString modeName = QStringLiteral("automatic");
    QStringList files;
    const QStringList arguments = app.arguments().mid(1);
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (argument == QStringLiteral("--mode") && i + 1 < arguments.size())
            modeName = arguments.at(++i);
        else if (argument.startsWith(QStringLiteral("--mode=")))
            modeName = argument.mid(7);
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

    const QList<Document> documents = benchDocuments(files, home.path());
    if (documents.isEmpty()) {
        out << "bench_compression: could not write the bench set" << Qt::endl;
        return 1;
    }

    out << "Mode " << mode->name;
    if (!mode->isAutomatic)
        out << " (quality key " << mode->quality << ", percent " << mode->percent << ")";
    out << "; every candidate is checked for the report, but the CPU figures count only the checks"
           " the program itself makes." << Qt::endl
        << Qt::endl;

    QList<FileSummary> summaries;
    for (int i = 0; i < documents.size(); ++i)
        summaries.append(benchmark(documents.at(i), *mode, home.path(), i));

    int reduced = 0;
    QList<double> ratios, jobRatios, checkRatios;
    QStringList wrongChoices;
    for (const FileSummary &file : std::as_const(summaries)) {
        reduced += file.reduced ? 1 : 0;
        ratios.append(file.ratio);
        if (file.ghostscriptCpu) {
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
    if (jobRatios.isEmpty()) {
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
    return missed ? 1 : 0;
}
