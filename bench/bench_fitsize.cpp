// Compressing to a size limit: for every PDF named on the command line, the Automatic job once,
// then a job for limits at 80 %, 50 %, 25 % and 10 % of the source's size. Per limit: whether a
// copy was kept, its size against the limit, its lowest page similarity to the source at 100 dpi,
// the steps and encodes the search used and its processor time against the Automatic job's.
//
// Size ÷ limit is judged over the copies whose images the search lowered: a copy kept at
// Automatic quality lost nothing, however far under the limit it is.
//
// A limit counts as reachable when the Automatic copy is within it, or a copy of it with every
// image at one of the search's resolutions and at its highest or lowest quality is, and passes
// the check the search would give that step. Targets: a copy kept for at least 95 % of reachable limits; never a copy
// over its limit; median size ÷ limit over kept copies at least 0.85; median processor time at
// most 3 times the Automatic job's; at most 6 encodes of any image. Exits 1 when one is missed.
// run_fit_bench.sh writes the typical documents and runs this on them and on real manuals.
// --below-automatic adds limits at 80 %, 50 % and 25 % of the Automatic copy's size, where the
// search always has to work.
//
//   bench_fitsize [--below-automatic] file.pdf ...
#include "compressionbench.h"

#include "base/bundle.h"
#include "engine/check/faithfulnesscheck.h"
#include "engine/check/qualitybounds.h"
#include "engine/fit/sizesearch.h"
#include "engine/ghostscript/ghostscript.h"
#include "engine/images/imagereduction.h"
#include "engine/rewrite/exclusivewrite.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <poppler-global.h>
#include <qpdf/QPDF.hh>

#include <algorithm>
#include <optional>

using namespace CompressionBench;

namespace {

constexpr double fractions[] = {0.8, 0.5, 0.25, 0.1};
// With --below-automatic, also limits under what Automatic makes, where the search must work.
constexpr double automaticFractions[] = {0.8, 0.5, 0.25};
constexpr double hitRateTarget = 0.95;
constexpr double fillTarget = 0.85;
constexpr double cpuTarget = 3.0;

struct Run
{
    CompressionResult result;
    double cpu = 0;
};

Run runJob(const QString &source, const QString &folder, const CompressionSettings &settings)
{
    QDir().mkpath(folder);
    CompressionRequest request;
    request.source = source;
    request.workingFolder = folder;
    request.settings = settings;
    CompressionJob job(request);
    const double before = threadCpuSeconds() + childrenCpuSeconds();
    Run run;
    run.result = job.run();
    run.cpu = threadCpuSeconds() + childrenCpuSeconds() - before;
    return run;
}

// The smallest faithful copy the search's steps can make of `path`: every band at its highest and
// lowest quality, each checked as the search checks a step; -1 when none is faithful.
qint64 smallestFaithful(const QString &path, const QString &folder)
{
    const std::unique_ptr<FaithfulnessCheck::Source> base = FaithfulnessCheck::Source::read(path);
    const QString written = folder + QStringLiteral("/step.pdf");
    const QByteArray file = QFile::encodeName(path);
    // Where images are drawn does not change between steps: read once, as the search does.
    std::optional<ImagePlacement::LowestPpi> placement;
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        pdf.processFile(file.constData());
        placement = ImagePlacement::lowestPpi(pdf);
    } catch (...) {
        return -1;
    }
    qint64 smallest = -1;
    for (const double ppi : QualityBounds::kFitResolutions) {
        for (const int quality : {QualityBounds::kFitHighestJpegQuality, QualityBounds::kFitLowestJpegQuality}) {
            ImageReduction::Report report;
            try {
                QPDF pdf;
                pdf.setSuppressWarnings(true);
                pdf.processFile(file.constData());
                report = ImageReduction::reduce(pdf, {quality, ppi}, placement, nullptr);
                if (LosslessPass::writeExclusively(pdf, written, nullptr, nullptr) != LosslessPass::Outcome::Written)
                    continue;
            } catch (...) {
                continue;
            }
            FaithfulnessCheck::Options options;
            options.origin = FaithfulnessCheck::Origin::Lossless;
            options.imagePages = report.changedPages;
            options.imagesThreshold = SizeSearch::threshold(ppi, quality);
            const qint64 size = QFileInfo(written).size();
            if (base->readable() && FaithfulnessCheck::check(*base, written, options).verdict == FaithfulnessCheck::Verdict::Faithful
                && (smallest < 0 || size < smallest))
                smallest = size;
            QFile::remove(written);
        }
    }
    return smallest;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    poppler::set_debug_error_function([](const std::string &, void *) {}, nullptr);
    QStringList files = app.arguments().mid(1);
    const bool belowAutomatic = files.removeAll(QStringLiteral("--below-automatic")) > 0;
    if (files.isEmpty()) {
        out << "usage: bench_fitsize [--below-automatic] file.pdf ..." << Qt::endl;
        return 2;
    }
    QTemporaryDir home;
    Bundle::setFolder(QStringLiteral(BENCH_BUNDLE_DIR));
    if (!home.isValid() || !QFileInfo(Ghostscript::scriptPath()).isExecutable()) {
        out << "bench_fitsize: no temporary folder, or " << Ghostscript::missingMessage() << Qt::endl;
        return 1;
    }

    int reachable = 0, hits = 0, overLimit = 0, mostEncodes = 0;
    QList<double> fills, loweredFills, cpuRatios, similarities;
    int runIndex = 0;
    for (const QString &file : files) {
        const qint64 sourceSize = QFileInfo(file).size();
        const QString name = QFileInfo(file).fileName();
        const Run automatic = runJob(file, home.path() + QStringLiteral("/a%1").arg(runIndex++), {});
        const QString automaticCopy = automatic.result.outputPath.isEmpty() ? file : automatic.result.outputPath;
        const qint64 automaticSize = QFileInfo(automaticCopy).size();
        const qint64 floor = smallestFaithful(automaticCopy, home.path());
        out << name << ": " << bytes(sourceSize) << ", Automatic " << bytes(automaticSize) << " in "
            << seconds(automatic.cpu) << " s, smallest faithful step " << (floor < 0 ? QStringLiteral("-") : bytes(floor)) << Qt::endl;
        QFile::remove(automatic.result.outputPath);

        QList<std::pair<double, qint64>> limits;
        for (const double fraction : fractions)
            limits.append({fraction, qint64(fraction * double(sourceSize))});
        if (belowAutomatic && automaticSize < sourceSize) {
            for (const double fraction : automaticFractions)
                limits.append({-fraction, qint64(fraction * double(automaticSize))});
        }
        for (const auto &[fraction, limit] : std::as_const(limits)) {
            CompressionSettings settings;
            settings.maxSize = limit;
            const bool canReach = std::min(automaticSize, floor < 0 ? automaticSize : floor) <= settings.maxSize;
            const Run fitted = runJob(file, home.path() + QStringLiteral("/f%1").arg(runIndex++), settings);
            const CompressionResult &result = fitted.result;
            const bool kept = !result.outputPath.isEmpty();
            int encodes = 0;
            for (const SizeStep &step : result.sizeSteps)
                encodes += step.encodes > 0 ? 1 : 0;
            mostEncodes = std::max(mostEncodes, encodes);
            const double cpuRatio = automatic.cpu > 0 ? fitted.cpu / automatic.cpu : 0;
            cpuRatios.append(cpuRatio);
            reachable += canReach ? 1 : 0;
            hits += canReach && kept ? 1 : 0;
            QString line = QStringLiteral("  limit %1 (%2): ")
                               .arg(bytes(settings.maxSize),
                                    fraction > 0 ? percentText(fraction)
                                                 : percentText(-fraction) + QStringLiteral(" of Automatic's"));
            if (kept) {
                Way way;
                way.name = QStringLiteral("fit");
                way.path = result.outputPath;
                way.ran = true;
                measureSimilarity(file, {&way});
                const double fill = double(result.outputSize) / double(settings.maxSize);
                overLimit += result.outputSize > settings.maxSize ? 1 : 0;
                fills.append(fill);
                if (result.winner == CandidateKind::SizeFitted)
                    loweredFills.append(fill);
                if (way.lowest)
                    similarities.append(*way.lowest);
                line += QStringLiteral("%1 = %2 of the limit, %3, lowest similarity %4")
                            .arg(bytes(result.outputSize))
                            .arg(fill, 0, 'f', 3)
                            .arg(result.qualityUsed)
                            .arg(way.lowest.value_or(0), 0, 'f', 4);
                QFile::remove(result.outputPath);
            } else {
                line += QStringLiteral("none kept%1: %2")
                            .arg(canReach ? QStringLiteral(" (REACHABLE)") : QString(),
                                 failureReasonText(result.reason, result.reasonDetail));
            }
            line += QStringLiteral("; %1 steps, CPU %2 s = %3x Automatic")
                        .arg(result.sizeSteps.size())
                        .arg(seconds(fitted.cpu))
                        .arg(cpuRatio, 0, 'f', 2);
            out << line << Qt::endl;
        }
    }

    const double hitRate = reachable > 0 ? double(hits) / reachable : 1.0;
    // With no copy whose images were lowered there is no loss to judge.
    const double medianFill = loweredFills.isEmpty() ? 1.0 : median(loweredFills);
    const double medianCpu = median(cpuRatios);
    const double lowest = similarities.isEmpty() ? 1.0 : *std::min_element(similarities.begin(), similarities.end());
    out << Qt::endl
        << "reachable limits met: " << hits << " of " << reachable << " = " << percentText(hitRate) << " (target >= "
        << percentText(hitRateTarget) << ")" << Qt::endl
        << "copies over their limit: " << overLimit << " (target 0)" << Qt::endl
        << "median size / limit over copies with lowered images: " << QString::number(medianFill, 'f', 3)
        << " of " << loweredFills.size() << " (target >= " << fillTarget << "); over every kept copy "
        << QString::number(median(fills), 'f', 3) << Qt::endl
        << "lowest page similarity of a kept copy: " << QString::number(lowest, 'f', 4) << Qt::endl
        << "most encodes of one image: " << mostEncodes << " (target <= " << SizeSearch::kMostSteps << ")" << Qt::endl
        << "median CPU / Automatic: " << QString::number(medianCpu, 'f', 2) << " (target <= " << cpuTarget << ")"
        << Qt::endl;
    const bool met = hitRate >= hitRateTarget && overLimit == 0 && medianFill >= fillTarget && medianCpu <= cpuTarget
        && mostEncodes <= SizeSearch::kMostSteps;
    out << (met ? "all targets met" : "a target was missed") << Qt::endl;
    return met ? 0 : 1;
}
