#include "engine/fit/sizesearch.h"

#include "engine/check/faithfulnesscheck.h"
#include "engine/check/qualitybounds.h"
#include "engine/enginelog.h"
#include "engine/images/imagereduction.h"
#include "engine/job/stoprequest.h"
#include "engine/pdf/pagecontents.h"
#include "engine/rewrite/exclusivewrite.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <qpdf/QPDF.hh>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

namespace SizeSearch {

using QualityBounds::kFitHighestJpegQuality;
using QualityBounds::kFitLowestJpegQuality;
using QualityBounds::kFitResolutions;

namespace {

constexpr int kBands = int(std::size(kFitResolutions));

// Sizes are predicted a few percent off: a step aims this far under the limit.
constexpr double kAim = 0.96;
// A copy that fits with more of the limit unused than this lost quality it need not have: one
// better-looking step is tried when the model expects it to fit too.
constexpr double kRefineBelow = 0.85;

double bandThreshold(int band, int quality)
{
    return QualityBounds::kFitBestSimilarity - QualityBounds::kFitSimilarityPerBand * band
        - QualityBounds::kFitSimilarityOverQualities * double(kFitHighestJpegQuality - quality)
        / (kFitHighestJpegQuality - kFitLowestJpegQuality);
}

// What a JPEG of photographs and scans typically weighs at `quality` against quality 75 (libjpeg,
// 4:2:0). Other pictures follow it less closely; SizeModel scales for that.
double relativeBytes(int quality)
{
    static constexpr std::pair<int, double> typical[] = {{1, 0.15},  {30, 0.47}, {40, 0.57}, {50, 0.66},
                                                         {60, 0.76}, {70, 0.9},  {75, 1.0},  {80, 1.2},
                                                         {85, 1.45}, {90, 1.85}, {95, 2.6},  {100, 4.5}};
    quality = std::clamp(quality, 1, 100);
    for (size_t i = 1; i < std::size(typical); ++i) {
        const auto [q1, b1] = typical[i - 1];
        const auto [q2, b2] = typical[i];
        if (quality <= q2)
            return b1 + (b2 - b1) * double(quality - q1) / double(q2 - q1);
    }
    return typical[std::size(typical) - 1].second;
}

// A step of the search: lower keys look better.
struct Level
{
    int band = 0;
    int quality = kFitHighestJpegQuality;
    int key() const { return band * 100 + (kFitHighestJpegQuality - quality); }
    double ppi() const { return kFitResolutions[band]; }
};

// JPEG bytes per pixel at quality 75 with no measurement: colour photographs and scans weigh 0.1
// to 0.25.
constexpr double kGuessedBytesPerPixel = 0.18;

// Predicts a copy's size from what the images weighed at the last step. How JPEG bytes follow
// quality and pixels differs with the pictures (screenshots shrink far less than photographs), so
// the model's change from one step to the next is scaled by what the last two steps showed.
class SizeModel
{
public:
    SizeModel(const std::vector<ImageReduction::Image> &images, qint64 baseSize)
    {
        qint64 imageBytes = 0;
        for (const ImageReduction::Image &image : images) {
            imageBytes += image.bytesBefore;
            Figures figures{image, 0};
            const double stored = double(image.bytesBefore) / double(image.pixelsBefore);
            figures.bytesPerPixelAt75 = image.sourceQuality > 0 ? stored / relativeBytes(image.sourceQuality)
                                                                : std::min(stored, kGuessedBytesPerPixel);
            m_images.emplace(image.id, figures);
        }
        m_fixedBytes = std::max<qint64>(0, baseSize - imageBytes);
    }

    void measured(const std::vector<ImageReduction::Image> &images, const Level &level, qint64 size)
    {
        double imageBytes = 0;
        for (const ImageReduction::Image &image : images)
            imageBytes += double(image.bytesAfter);
        if (m_last && m_lastImageBytes > 0 && imageBytes > 0) {
            const double modelled = modelledBytes(level) / modelledBytes(*m_last);
            if (std::abs(std::log(modelled)) > 0.05)
                m_damping = std::clamp(std::log(imageBytes / m_lastImageBytes) / std::log(modelled), 0.2, 1.5);
        }
        for (const ImageReduction::Image &image : images) {
            const auto found = m_images.find(image.id);
            // Kept as it was, the encode came out larger: that bounds it from below.
            if (found != m_images.end() && image.pixelsAfter > 0)
                found->second.bytesPerPixelAt75 =
                    double(image.bytesAfter) / double(image.pixelsAfter) / relativeBytes(level.quality);
        }
        m_last = level;
        m_lastImageBytes = imageBytes;
        m_fixedBytes = std::max<qint64>(0, size - qint64(imageBytes));
    }

    double predicted(const Level &level) const
    {
        if (!m_last)
            return double(m_fixedBytes) + modelledBytes(level);
        return double(m_fixedBytes)
            + m_lastImageBytes * std::pow(modelledBytes(level) / modelledBytes(*m_last), m_damping);
    }

private:
    // The images' bytes at `level` by the quality table and the pixel count alone.
    double modelledBytes(const Level &level) const
    {
        double bytes = 0;
        for (const auto &[id, figures] : m_images) {
            double pixels = double(figures.image.pixelsBefore);
            if (figures.image.ppi && *figures.image.ppi > level.ppi())
                pixels *= std::pow(level.ppi() / *figures.image.ppi, 2);
            bytes += std::min(double(figures.image.bytesBefore),
                              figures.bytesPerPixelAt75 * relativeBytes(level.quality) * pixels);
        }
        return std::max(bytes, 1.0);
    }

    struct Figures
    {
        ImageReduction::Image image;
        double bytesPerPixelAt75;
    };
    std::map<QPDFObjGen, Figures> m_images;
    qint64 m_fixedBytes = 0;
    std::optional<Level> m_last;
    double m_lastImageBytes = 0;
    double m_damping = 1;
};

// What the steps so far ruled out, as keys: levels that look at least as good as one that did
// not fit cannot fit either; levels that look no better than one that looked too different, or
// than the copy kept, are not tried.
struct Window
{
    int tooLarge = -1;
    int tooDifferent = std::numeric_limits<int>::max();

    bool contains(const Level &level) const { return level.key() > tooLarge && level.key() < tooDifferent; }
};

// The best-looking level left that is expected to fit.
std::optional<Level> bestFitting(const SizeModel &model, double target, const Window &window)
{
    for (int band = 0; band < kBands; ++band) {
        for (int quality = kFitHighestJpegQuality; quality >= kFitLowestJpegQuality; --quality) {
            const Level level{band, quality};
            if (window.contains(level) && model.predicted(level) <= target)
                return level;
        }
    }
    return std::nullopt;
}

// The best-looking level left that is expected to fit, else the one left that looks worst.
std::optional<Level> nextLevel(const SizeModel &model, double target, const Window &window)
{
    if (std::optional<Level> level = bestFitting(model, target, window))
        return level;
    for (int band = kBands - 1; band >= 0; --band) {
        for (int quality = kFitLowestJpegQuality; quality <= kFitHighestJpegQuality; ++quality) {
            if (window.contains(Level{band, quality}))
                return Level{band, quality};
        }
    }
    return std::nullopt;
}

// Ends the search on a stop: nothing is kept.
Outcome stoppedSearch(Outcome outcome)
{
    if (!outcome.path.isEmpty())
        QFile::remove(outcome.path);
    outcome.path.clear();
    outcome.stopped = true;
    return outcome;
}

// Where the base's images are drawn and what they weigh; no model when there is nothing to lower
// or the base cannot be read.
struct Survey
{
    std::optional<ImagePlacement::LowestPpi> placement;
    std::optional<SizeModel> model;
    bool stopped = false;
};

Survey surveyBase(const QString &base, const QByteArray &basePath, const std::atomic<bool> *stopRequested)
{
    Survey survey;
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        pdf.processFile(basePath.constData());
        survey.placement = ImagePlacement::lowestPpi(pdf, stopRequested);
        const std::vector<ImageReduction::Image> images = ImageReduction::survey(pdf, survey.placement).images;
        // Nothing to lower: the start is as small as this gets.
        if (images.empty())
            return survey;
        survey.model.emplace(images, QFileInfo(base).size());
    } catch (const PageContents::Stopped &) {
        survey.stopped = true;
    } catch (const std::exception &e) {
        qCInfo(lcJob).noquote() << "size search: cannot read" << base << QString::fromStdString(e.what());
    }
    return survey;
}

enum class StepWrite { Written, Stopped, Failed };

// Writes the base with its images reduced to `level` at `stepPath`; nothing is left there when
// stopped.
StepWrite writeStep(const QByteArray &basePath, const Level &level,
                    const std::optional<ImagePlacement::LowestPpi> &placement, const QString &stepPath,
                    const std::atomic<bool> *stopRequested, ImageReduction::Report &reduced, QString &failure)
{
    LosslessPass::Outcome written = LosslessPass::Outcome::Damaged;
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        pdf.processFile(basePath.constData());
        reduced = ImageReduction::reduce(pdf, {level.quality, level.ppi()}, placement, stopRequested);
        if (reduced.stopped)
            return StepWrite::Stopped;
        written = LosslessPass::writeExclusively(pdf, stepPath, stopRequested, nullptr, &failure);
    } catch (const std::exception &e) {
        qCInfo(lcJob).noquote() << "size search: step failed:" << QString::fromStdString(e.what());
    }
    if (stopRaised(stopRequested)) {
        QFile::remove(stepPath);
        return StepWrite::Stopped;
    }
    return written == LosslessPass::Outcome::Written ? StepWrite::Written : StepWrite::Failed;
}

// Checks the step's copy against the base, the pages with reduced images held to the step's
// threshold; nothing when stopped (the copy is then removed).
std::optional<FaithfulnessCheck::Finding> checkStep(FaithfulnessCheck::Source &base, const QString &stepPath,
                                                    const ImageReduction::Report &reduced, double threshold,
                                                    const std::atomic<bool> *stopRequested)
{
    FaithfulnessCheck::Options options;
    options.origin = FaithfulnessCheck::Origin::Lossless;
    options.imagePages = reduced.changedPages;
    options.imagesThreshold = threshold;
    const FaithfulnessCheck::Finding finding = FaithfulnessCheck::check(base, stepPath, options, stopRequested);
    if (finding.verdict == FaithfulnessCheck::Verdict::Stopped || stopRaised(stopRequested)) {
        QFile::remove(stepPath);
        return std::nullopt;
    }
    return finding;
}

void logStep(int step, const SizeStep &made)
{
    qCDebug(lcJob).noquote() << QStringLiteral("size search step %1: %2: %3 bytes, %4, similarity %5 (needs %6)")
                                    .arg(step)
                                    .arg(qualityText(made.maxPpi, made.jpegQuality))
                                    .arg(made.size)
                                    .arg(!made.checked() ? QStringLiteral("unchecked")
                                         : made.faithful ? QStringLiteral("faithful")
                                                         : QStringLiteral("not faithful"))
                                    .arg(made.similarity)
                                    .arg(made.threshold);
}

// Moves the step's copy to `keptPath`, in place of the one kept before; false (and nothing kept)
// when it cannot.
bool keepStep(const QString &stepPath, const QString &keptPath, const SizeStep &made, Outcome &outcome)
{
    QFile::remove(keptPath);
    if (!QFile::rename(stepPath, keptPath)) {
        QFile::remove(stepPath);
        outcome.path.clear();
        outcome.writeFailed = true;
        return false;
    }
    outcome.path = keptPath;
    outcome.size = made.size;
    outcome.quality = qualityText(made.maxPpi, made.jpegQuality);
    return true;
}

// Steps down from the best-looking level expected to fit, each step's copy written, measured and,
// when it fits or is the last, checked.
Outcome searchSteps(const Request &request, FaithfulnessCheck::Source &base, const QByteArray &basePath,
                    const std::optional<ImagePlacement::LowestPpi> &placement, SizeModel &model)
{
    Outcome outcome;
    const QString stepPath = SizeSearch::stepPath(request.stepPrefix);
    const QString keptPath = SizeSearch::keptPath(request.stepPrefix);
    const double target = kAim * double(request.limit);
    Window window;
    bool refining = false;
    for (int step = 1; step <= kMostSteps; ++step) {
        const std::optional<Level> level = nextLevel(model, target, window);
        if (!level)
            break;
        if (request.stepStarted)
            request.stepStarted(step);
        SizeStep made{level->ppi(), level->quality, bandThreshold(level->band, level->quality)};
        ImageReduction::Report reduced;
        const StepWrite written =
            writeStep(basePath, *level, placement, stepPath, request.stopRequested, reduced, outcome.writeFailure);
        if (written == StepWrite::Stopped)
            return stoppedSearch(std::move(outcome));
        if (written == StepWrite::Failed) {
            // A copy already kept stands.
            outcome.writeFailed = outcome.path.isEmpty();
            return outcome;
        }
        made.size = QFileInfo(stepPath).size();
        made.encodes = reduced.encodes;
        model.measured(reduced.images, *level, made.size);
        const bool fits = made.size <= request.limit;
        // A copy over the limit is checked only when it is the last: its size is then the
        // smallest reached, which the reader is told.
        const bool last = step == kMostSteps || !nextLevel(model, target, Window{level->key(), window.tooDifferent});
        if (fits || last) {
            const std::optional<FaithfulnessCheck::Finding> finding =
                checkStep(base, stepPath, reduced, made.threshold, request.stopRequested);
            if (!finding)
                return stoppedSearch(std::move(outcome));
            made.faithful = finding->verdict == FaithfulnessCheck::Verdict::Faithful;
            made.similarity = finding->lowestSimilarity;
        }
        outcome.steps.append(made);
        logStep(step, made);
        if (made.faithful && (outcome.smallestFaithful < 0 || made.size < outcome.smallestFaithful))
            outcome.smallestFaithful = made.size;
        if (made.faithful && fits) {
            if (!keepStep(stepPath, keptPath, made, outcome))
                return outcome;
            window.tooDifferent = level->key();
            if (refining || made.size >= kRefineBelow * double(request.limit) || step == kMostSteps
                || !bestFitting(model, target, window))
                return outcome;
            refining = true;
            continue;
        }
        QFile::remove(stepPath);
        if (refining)
            return outcome;
        if (!fits)
            window.tooLarge = level->key();
        if (made.checked() && !made.faithful)
            window.tooDifferent = std::min(window.tooDifferent, level->key());
    }
    return outcome;
}

} // namespace

double threshold(double maxPpi, int jpegQuality)
{
    const auto band = std::find(std::begin(kFitResolutions), std::end(kFitResolutions), maxPpi);
    return bandThreshold(int(band - std::begin(kFitResolutions)), jpegQuality);
}

QString keptPath(const QString &stepPrefix)
{
    return stepPrefix + QStringLiteral(".fit.pdf");
}

QString stepPath(const QString &stepPrefix)
{
    return stepPrefix + QStringLiteral(".fit-step.pdf");
}

QString qualityText(double maxPpi, int jpegQuality)
{
    return QCoreApplication::translate("SizeSearch", "images at %1 ppi, JPEG quality %2").arg(maxPpi).arg(jpegQuality);
}

Outcome search(const Request &request)
{
    Outcome outcome;
    const std::unique_ptr<FaithfulnessCheck::Source> base =
        FaithfulnessCheck::Source::read(request.base, request.stopRequested);
    if (stopRaised(request.stopRequested))
        return stoppedSearch(std::move(outcome));
    if (!base->readable())
        return outcome;

    const QByteArray basePath = QFile::encodeName(request.base);
    Survey survey = surveyBase(request.base, basePath, request.stopRequested);
    if (survey.stopped)
        return stoppedSearch(std::move(outcome));
    if (!survey.model)
        return outcome;
    return searchSteps(request, *base, basePath, survey.placement, *survey.model);
}

} // namespace SizeSearch
