/*
 * Encodes a document's images again in memory at a given JPEG quality and resolution limit.
 * reduce() and survey() share walk(), which picks the images, notes their figures and, only when
 * it has settings, hands each to reduceImage(); so both work on the same selection. reduceImage()
 * decodes through read(), resamples, turns neutral colour into grey, encodes, and stores the
 * result if it has fewer bytes. Which pages changed is worked out in a last pass, once the changed
 * images are known.
 */
#include "engine/images/imagereduction.h"

#include "engine/enginelog.h"
#include "engine/images/imagecodecs.h"
#include "engine/images/imageeligibility.h"
#include "engine/images/imageencodings.h"
#include "engine/images/imagepixels.h"
#include "engine/job/stoprequest.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace ImageReduction {
namespace {

// Smaller images hardly count towards a limit.
constexpr size_t kSmallestWorthIt = 2048;
// Resolutions within this of the target are left: resampling costs sharpness for nothing.
constexpr double kResampleMargin = 1.02;

// A soft mask with /Matte must keep its image's size.
bool mayResample(QPDFObjectHandle dict)
{
    QPDFObjectHandle mask = dict.getKey("/SMask");
    return !mask.isStream() || !mask.getDict().hasKey("/Matte");
}

// An image's pixels as drawn, and how they are coloured.
struct Source
{
    Pixels pixels;
    QPDFObjectHandle space;
    int subsampling = -1;      // a JPEG's own, kept
    bool deviceColour = false; // may become DeviceGray
    bool lossy = false; // JPEG or JPEG 2000
};

// Images the optimiser may rewrite, but 1-bit ones (G4 beats JPEG on them), and palette images.
bool reducible(QPDFObjectHandle dict)
{
    const std::optional<ImageOptimizer::Eligible> kind = ImageOptimizer::eligible(dict);
    // A 1-bit image that is eligible is turned down here and not tried as a palette image.
    return kind ? kind->bits != 1 : ImageOptimizer::isExpandable(dict);
}

// Tries the two kinds in the same order as reducible(), so an image is decoded as the kind it was
// let through as. A palette image comes back in its base colour space, with no subsampling to keep
// and not lossy.
std::optional<Source> read(QPDFObjectHandle stream, int width, int height)
{
    QPDFObjectHandle dict = stream.getDict();
    if (const std::optional<ImageOptimizer::Eligible> kind = ImageOptimizer::eligible(dict)) {
        std::optional<ImageOptimizer::Decoded> decoded = ImageOptimizer::decode(stream, *kind, width, height);
        if (!decoded)
            return std::nullopt;
        return Source{std::move(decoded->pixels), decoded->space, decoded->subsampling, decoded->deviceColour,
                      decoded->lossy};
    }
    std::optional<ImageOptimizer::Expanded> expanded = ImageOptimizer::expanded(stream, width, height);
    if (!expanded)
        return std::nullopt;
    return Source{std::move(expanded->pixels), expanded->base, -1, expanded->deviceColour, false};
}

// Reduces one image in place; `figures` says what it came to.
void reduceImage(QPDFObjectHandle stream, const Settings &settings, Image &figures, Report &report,
                 const std::atomic<bool> *stopRequested)
{
    QPDFObjectHandle dict = stream.getDict();
    const int width = int(dict.getKey("/Width").getIntValue());
    const int height = int(dict.getKey("/Height").getIntValue());
    std::optional<Source> source = read(stream, width, height);
    // Leaving early, here or further down, keeps the figures walk() filled in, where before and
    // after are equal: the image is reported as unchanged.
    if (!source || stopRaised(stopRequested))
        return;
    Pixels pixels = std::move(source->pixels);
    // An image whose resolution is unknown keeps its size. With a target of 150 ppi, up to 153 is
    // left alone; 1000 × 800 pixels at 300 ppi get a scale of 0.5 and become 500 × 400.
    if (figures.ppi && *figures.ppi > settings.maxPpi * kResampleMargin && mayResample(dict)) {
        const double scale = settings.maxPpi / *figures.ppi;
        // Rounding could take a thin image to nothing: 1 pixel at a scale of 0.4 rounds to 0, and
        // is held at 1.
        pixels = ImagePixels::downsampled(pixels, std::max(1, int(std::lround(width * scale))),
                                          std::max(1, int(std::lround(height * scale))));
    }
    if (stopRaised(stopRequested))
        return;
    QPDFObjectHandle space = source->space;
    // Lossy coding leaves greys slightly tinted, so their components may differ by 3; lossless
    // samples must match exactly. The test runs on the resampled pixels, the ones that will be
    // encoded.
    if (source->deviceColour && ImagePixels::isNeutral(pixels, source->lossy ? 3 : 0)) {
        pixels = ImagePixels::toGrey(pixels);
        space = QPDFObjectHandle::newName("/DeviceGray");
    }
    // Counts attempts, including those whose result is then discarded for being no smaller.
    ++report.encodes;
    // JPEG cannot hold CMYK here: resampled, it is deflated.
    const ImageEncodings::Encoding encoding = pixels.components == 4
        ? ImageEncodings::flate(pixels.data.data(), pixels.rowBytes(), pixels.width, pixels.height, 4, 8)
        : ImageEncodings::jpeg(ImageCodecs::encodeJpeg(pixels, settings.jpegQuality, false, source->subsampling),
                               pixels.width, pixels.height);
    // Both sizes are of encoded data, as bytesBefore is the raw stream's length. An equal size
    // also keeps the old image, since another encoding would cost quality and gain nothing.
    if (encoding.data.empty() || qint64(encoding.data.size()) >= figures.bytesBefore)
        return;
    ImageEncodings::store(stream, encoding, space);
    // Set only after store() has returned: if it throws, walk() still sees equal sizes and does
    // not count the image as changed.
    figures.bytesAfter = qint64(encoding.data.size());
    figures.pixelsAfter = qint64(encoding.width) * encoding.height;
}

// Reduces every image that can be, or with no settings only measures them.
Report walk(QPDF &pdf, const std::optional<Settings> &settings,
            const std::optional<ImagePlacement::LowestPpi> &placement, const std::atomic<bool> *stopRequested)
{
    Report report;
    const std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(pdf).getAllPages();
    report.changedPages.assign(pages.size(), false);
    const ImageOptimizer::DrawnImages drawn = ImageOptimizer::drawnImages(pages);
    std::set<QPDFObjGen> changed;
    for (QPDFObjectHandle image : drawn.images) {
        // A stopped report has no page marked in changedPages, even if some images were already
        // replaced, because the pass that marks them comes last.
        if (stopRaised(stopRequested)) {
            report.stopped = true;
            return report;
        }
        if (drawn.masks.count(image.getObjGen()))
            continue;
        // reduceImage() reads both sizes without checking them and relies on this test.
        QPDFObjectHandle w = image.getDict().getKey("/Width"), h = image.getDict().getKey("/Height");
        if (!reducible(image.getDict()) || !w.isInteger() || !h.isInteger() || w.getIntValue() <= 0
            || h.getIntValue() <= 0)
            continue;
        Image figures;
        figures.id = image.getObjGen();
        // The try covers one image, so data that fails to decode does not keep the following ones
        // from being handled.
        try {
            const std::shared_ptr<Buffer> raw = image.getRawStreamData();
            // Skipped before anything is recorded, so small images are missing from the report as
            // well.
            if (raw->getSize() < kSmallestWorthIt)
                continue;
            figures.bytesBefore = figures.bytesAfter = qint64(raw->getSize());
            figures.pixelsBefore = figures.pixelsAfter = w.getIntValue() * h.getIntValue();
            // A bare name means the raw bytes are the JPEG itself. Behind a chain of filters they
            // could be wrapped in another encoding, and no table could be read from them.
            figures.jpeg = image.getDict().getKey("/Filter").isNameAndEquals("/DCTDecode");
            if (figures.jpeg)
                figures.sourceQuality = estimatedQuality(
                    std::string_view(reinterpret_cast<const char *>(raw->getBuffer()), raw->getSize()));
            if (placement) {
                const auto found = placement->find(figures.id);
                if (found != placement->end())
                    figures.ppi = found->second;
            }
            if (settings)
                reduceImage(image, *settings, figures, report, stopRequested);
        } catch (const std::exception &) {
            // Data libqpdf cannot decode: the image stays as it is.
        }
        if (figures.bytesAfter < figures.bytesBefore)
            changed.insert(figures.id);
        // Still zero if the raw data could not be read; there are then no figures to report.
        if (figures.bytesBefore > 0)
            report.images.push_back(figures);
    }
    if (stopRaised(stopRequested)) {
        report.stopped = true;
        return report;
    }
    pdf.getWarnings();
    for (size_t i = 0; i < pages.size(); ++i) {
        QPDFPageObjectHelper page = pages[i];
        // `true` takes the search into form XObjects, so a page that draws a changed image only
        // through a form is marked too.
        page.forEachImage(true, [&](QPDFObjectHandle &image, QPDFObjectHandle &, const std::string &) {
            if (changed.count(image.getObjGen()))
                report.changedPages[i] = true;
        });
    }
    return report;
}

} // namespace

Report reduce(QPDF &pdf, const Settings &settings, const std::optional<ImagePlacement::LowestPpi> &placement,
              const std::atomic<bool> *stopRequested)
{
    Report report = walk(pdf, settings, placement, stopRequested);
    qCDebug(lcImages).noquote() << QStringLiteral("reduced to JPEG quality %1 at %2 ppi: %3 images, %4 encodes")
                                       .arg(settings.jpegQuality)
                                       .arg(settings.maxPpi)
                                       .arg(report.images.size())
                                       .arg(report.encodes);
    return report;
}

Report survey(QPDF &pdf, const std::optional<ImagePlacement::LowestPpi> &placement)
{
    return walk(pdf, std::nullopt, placement, nullptr);
}

// Looks for the first quantisation table and undoes libjpeg's scaling, which multiplies the
// standard table by 200 - 2q percent from quality 50 up and by 5000 / q below. A table with half
// the standard sum gives a scale of 50 and quality 75; one with twice the sum gives 200 and
// quality 25. Rounding and clamping of single entries make it an estimate.
int estimatedQuality(std::string_view jpeg)
{
    // The luminance table libjpeg scales by quality; only the sum is compared.
    static constexpr int standard[64] = {16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
                                         14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
                                         18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
                                         49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
    // Starts after the two-byte start marker. The bound keeps the table's last entry, at + 68,
    // inside the data.
    for (size_t at = 2; at + 4 + 64 < jpeg.size(); ++at) {
        if (uint8_t(jpeg[at]) != 0xFF || uint8_t(jpeg[at + 1]) != 0xDB)
            continue;
        // 8-bit table 0 only; 16-bit tables come from encoders that do not scale libjpeg's.
        if (uint8_t(jpeg[at + 4]) != 0x00)
            return 0;
        double sum = 0;
        for (int i = 0; i < 64; ++i)
            sum += uint8_t(jpeg[at + 5 + size_t(i)]);
        // Comparing sums makes the order of entries irrelevant: the file holds them in zigzag
        // order, `standard` row by row.
        const double scale = 100.0 * sum / std::accumulate(std::begin(standard), std::end(standard), 0.0);
        const double quality = scale <= 100 ? (200 - scale) / 2 : 5000 / scale;
        return std::clamp(int(std::lround(quality)), 1, 100);
    }
    return 0;
}

} // namespace ImageReduction
