// What a compression job gives and costs against running Ghostscript alone, as the program used
// to: for every PDF named on the command line (or the generated bench set), the job with every
// candidate checked, each candidate's size and verdict, the one kept and each stage's time on the
// job's thread and the engine's worker pool; then Ghostscript alone on the source. The job's CPU is the whole process's over
// the job, which runs alone: every thread (libraries' worker threads included) and every child
// waited for, beside its wall time; the checks the program would not have made are taken off.
// Checks that the job never keeps more than it has to, that it costs at most 1.5 times
// Ghostscript alone, and that the faithfulness check costs at most 15 % of Ghostscript on
// documents over 20 pages (median). Exits 1 when one is missed.
//
// --cores N keeps the process, and the children it starts, to N of the processors it may use
// (sched_setaffinity at start), so that a small machine's cost can be measured on a large one.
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
// --password-file FILE opens locked documents with the first line of FILE, and says whether each
// kept copy is locked with the source's own encryption.
//
//   bench_compression [--mode automatic|ebook|screen|printer] [--cores N] [--peers]
//                     [--password-file FILE] [file.pdf ...]

#include "compressionbench.h"
#include "benchdocuments.h"
#include "benchstats.h"
#include "base/bundle.h"
#include "base/mallocarenas.h"
#include "engine/ghostscript/ghostscript.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>

#include <poppler-global.h>

#include <sys/resource.h>

#include <algorithm>

#include <sched.h>

using namespace CompressionBench;

namespace {

constexpr double jobCpuLimit = 1.5;     // times Ghostscript alone
constexpr double checkCostLimit = 0.15; // of Ghostscript alone
constexpr int longDocumentPages = 20;

const QList<Mode> modes{{QStringLiteral("automatic"), {Quality::Automatic}},
                        {QStringLiteral("ebook"), {Quality::Ebook}},
                        {QStringLiteral("screen"), {Quality::Screen}},
                        {QStringLiteral("printer"), {Quality::Printer}}};

void usage()
{
    out << "usage: bench_compression [--mode automatic|ebook|screen|printer] [--cores N] [--peers]"
           " [--password-file FILE] [file.pdf ...]"
        << Qt::endl;
}

int coresAllowed()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    return sched_getaffinity(0, sizeof(set), &set) == 0 ? CPU_COUNT(&set) : 0;
}

// Keeps this process to the first `count` processors it may run on; false when it has fewer.
// Threads started later and children inherit it.
bool restrictToCores(int count)
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (count < 1 || sched_getaffinity(0, sizeof(allowed), &allowed) != 0 || CPU_COUNT(&allowed) < count)
        return false;
    cpu_set_t chosen;
    CPU_ZERO(&chosen);
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < count; ++cpu) {
        if (CPU_ISSET(cpu, &allowed)) {
            CPU_SET(cpu, &chosen);
            ++taken;
        }
    }
    return sched_setaffinity(0, sizeof(chosen), &chosen) == 0;
}

} // namespace

int main(int argc, char **argv)
{
    // As the program does, so that its peak memory is the program's.
    MallocArenas::limit();
    QCoreApplication app(argc, argv);
    // Poppler's complaints about odd documents would bury the tables.
    poppler::set_debug_error_function([](const std::string &, void *) {}, nullptr);

    QString modeName = QStringLiteral("automatic");
    bool peers = false;
    int cores = 0; // all it may use
    QString passwordFile;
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
        else if (argument == QStringLiteral("--cores") && i + 1 < arguments.size())
            cores = arguments.at(++i).toInt();
        else if (argument.startsWith(QStringLiteral("--cores=")))
            cores = argument.mid(8).toInt();
        else if (argument == QStringLiteral("--password-file") && i + 1 < arguments.size())
            passwordFile = arguments.at(++i);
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
    const int coresBefore = coresAllowed();
    if (cores != 0 && !restrictToCores(cores)) {
        out << "bench_compression: --cores takes 1 to " << coresBefore << " here" << Qt::endl;
        return 2;
    }
    if (peers && !mode->settings.isAutomatic()) {
        out << "bench_compression: --peers compares the Automatic job" << Qt::endl;
        return 2;
    }

    Password password;
    if (!passwordFile.isEmpty()) {
        QFile file(passwordFile);
        if (!file.open(QIODevice::ReadOnly)) {
            out << "bench_compression: cannot read " << passwordFile << Qt::endl;
            return 2;
        }
        QByteArray line = file.readLine();
        while (line.endsWith('\n') || line.endsWith('\r'))
            line.chop(1);
        password = Password(line);
        Password::wipe(line);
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

    out << "Cores: " << coresAllowed();
    if (cores != 0)
        out << " of the " << coresBefore << " this process could use (--cores)";
    out << Qt::endl << "Mode " << mode->name;
    if (!mode->settings.isAutomatic())
        out << " (preset " << ghostscriptPreset(mode->settings.quality) << ", page scale "
            << mode->settings.pageScale << ")";
    out << "; every candidate is checked for the report, but the job's CPU counts only the checks"
           " the program itself makes." << Qt::endl
        << Qt::endl;

    QList<FileSummary> summaries;
    for (int i = 0; i < documents.size(); ++i)
        summaries.append(benchmark(documents.at(i), *mode, home.path(), i, peers, password));

    int reduced = 0;
    double totalCpu = 0, totalWall = 0;
    QList<double> ratios, jobRatios, checkRatios;
    QStringList wrongChoices;
    for (const FileSummary &file : std::as_const(summaries)) {
        reduced += file.reduced ? 1 : 0;
        ratios.append(file.ratio);
        totalCpu += file.jobCpu.value_or(0);
        totalWall += file.jobWall.value_or(0);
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
    out << "  " << line("job CPU, wall (every check), all files:") << seconds(totalCpu) << " s, "
        << seconds(totalWall) << " s" << Qt::endl;
    // Children are Ghostscript and tx: their peak is their own, not the program's.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    out << "  " << line("peak memory of the process, whole run:") << (usage.ru_maxrss >> 10) << " MiB" << Qt::endl;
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
