#include "engine/images/imageoptimizer.h"

#include "engine/enginelog.h"
#include "engine/images/imagecodecs.h"
#include "engine/images/imageeligibility.h"
#include "engine/images/imageencodings.h"
#include "engine/images/imagepixels.h"
#include "engine/images/imageplacement.h"
#include "engine/job/stoprequest.h"
#include "engine/pdf/pagecontents.h"

#include <QCryptographicHash>
#include <QStringList>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace ImageOptimizer {
using namespace ImageEncodings;

namespace {

// A JPEG encoded again must save at least this much to be worth a second generation of loss.
constexpr double kJpegGain = 0.9;

// A resolution only slightly over the limit is left: resampling costs sharpness for little.
constexpr double kResampleMargin = 1.1;

// Images smaller than this are not worth the work.
constexpr size_t kSmallestWorthIt = 2048;

enum class Change { None, Reencoded, Converted };

struct Outcome
{
    Change change = Change::None;
    bool downsampled = false;
};

// A 1-bit image becomes CCITT G4 or Flate, whichever is smaller, when that beats what it is.
Outcome optimizeBilevel(QPDFObjectHandle stream, const Pixels &pixels, size_t rawSize)
{
    Encoding g4 = bilevel(pixels.data, pixels.width, pixels.height);
    qCDebug(lcImages).noquote() << QStringLiteral("image %1 (%2x%3, 1 bit, %4 bytes):")
                                       .arg(stream.getObjectID())
                                       .arg(pixels.width)
                                       .arg(pixels.height)
                                       .arg(rawSize)
                                << g4.description << qint64(g4.data.size()) << "bytes";
    if (g4.data.empty() || g4.data.size() >= rawSize)
        return {};
    stream.replaceStreamData(g4.data, g4.filter, g4.decodeParms);
    return {Change::Converted, false};
}

// The pixels to store: averaged down to the resolution asked, grey when they are neutral.
struct Prepared
{
    Pixels pixels;
    QPDFObjectHandle space;
    bool lossy = false; // decoded from a lossy source
    bool downsampled = false;
    bool changedColour = false;
    std::optional<double> shownPpi; // at the image's largest placement, when known
};

Prepared prepare(Decoded decoded, std::optional<double> ppi, const Options &options)
{
    Prepared prepared{std::move(decoded.pixels), decoded.space, decoded.lossy, false, false, std::nullopt};
    const int width = prepared.pixels.width, height = prepared.pixels.height;
    if (ppi && *ppi > options.maxPpi * kResampleMargin) {
        const double scale = options.maxPpi / *ppi;
        prepared.pixels = ImagePixels::downsampled(prepared.pixels, std::max(1, int(std::lround(width * scale))),
                                                   std::max(1, int(std::lround(height * scale))));
        prepared.downsampled = true;
    }
    // A lossy coder's own noise tints grey pixels slightly.
    if (decoded.deviceColour && ImagePixels::isNeutral(prepared.pixels, decoded.lossy ? 3 : 0)) {
        prepared.pixels = ImagePixels::toGrey(prepared.pixels);
        prepared.space = QPDFObjectHandle::newName("/DeviceGray");
        prepared.changedColour = true;
    }
    if (ppi)
        prepared.shownPpi = *ppi * prepared.pixels.width / width;
    return prepared;
}

// The encodings worth comparing, and the palettes they came from.
struct Encodings
{
    std::vector<Encoding> tried;
    std::optional<Palette> exact;
    std::optional<Palette> lossyPalette; // quantised, whether or not it passed the gate
};

Encodings encodingsOf(const Prepared &prepared, int subsampling, size_t rawSize,
                      const std::atomic<bool> *stopRequested)
{
    const Pixels &pixels = prepared.pixels;
    Encodings encodings;
    // Grey needs a palette only when it saves bits.
    encodings.exact = ImagePixels::exactPalette(pixels, pixels.components == 1 ? 16 : 256);
    if (encodings.exact) {
        encodings.tried.push_back(palette(*encodings.exact, pixels.width, pixels.height, prepared.space));
        return encodings;
    }
    if (pixels.components == 4 || stopRaised(stopRequested))
        return encodings;
    const Gate gate(pixels, prepared.shownPpi);
    // Flat colour and grey scans often need only a few levels; photographs, which lossy coders
    // hold, never do. Tried first: JPEG then has a smaller size to beat, often one it cannot.
    // Its size is first measured quickly; deflated properly only when it wins.
    size_t sizeToBeat = rawSize;
    if (!prepared.lossy) {
        encodings.lossyPalette = pixels.components == 1 ? ImagePixels::greyLevels(pixels, 16)
                                                        : ImageCodecs::quantize(pixels, 256);
        // Each step on a large scan takes a good part of a second: a stop is heard between them.
        if (encodings.lossyPalette && !stopRaised(stopRequested)
            && gate.passes(ImagePixels::expanded(*encodings.lossyPalette, pixels.width, pixels.height))
            && !stopRaised(stopRequested)) {
            encodings.tried.push_back(
                palette(*encodings.lossyPalette, pixels.width, pixels.height, prepared.space, true));
            sizeToBeat = std::min(sizeToBeat, encodings.tried.back().data.size());
        }
    }
    if (!stopRaised(stopRequested)) {
        if (std::optional<Encoding> jpeg =
                searchJpeg(pixels, gate, subsampling, prepared.space, sizeToBeat, stopRequested))
            encodings.tried.push_back(std::move(*jpeg));
    }
    return encodings;
}

// The smallest encoding that came out with any data.
Encoding *smallest(std::vector<Encoding> &encodings)
{
    Encoding *best = nullptr;
    for (Encoding &encoding : encodings) {
        if (!encoding.data.empty() && (!best || encoding.data.size() < best->data.size()))
            best = &encoding;
    }
    return best;
}

void replaceImage(QPDFObjectHandle stream, const Encoding &encoding)
{
    QPDFObjectHandle dict = stream.getDict();
    stream.replaceStreamData(encoding.data, encoding.filter, encoding.decodeParms);
    dict.replaceKey("/Width", QPDFObjectHandle::newInteger(encoding.width));
    dict.replaceKey("/Height", QPDFObjectHandle::newInteger(encoding.height));
    dict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(encoding.bits));
    dict.replaceKey("/ColorSpace", encoding.colourSpace);
    dict.removeKey("/DL");
}

Outcome optimizeImage(QPDFObjectHandle stream, const Eligible &image, std::optional<double> ppi,
                      const Options &options)
{
    QPDFObjectHandle dict = stream.getDict();
    QPDFObjectHandle w = dict.getKey("/Width"), h = dict.getKey("/Height");
    if (!w.isInteger() || !h.isInteger() || w.getIntValue() <= 0 || h.getIntValue() <= 0)
        return {};
    const size_t rawSize = stream.getRawStreamData()->getSize();
    if (rawSize < kSmallestWorthIt)
        return {};
    const int width = int(w.getIntValue()), height = int(h.getIntValue());
    std::optional<Decoded> decoded = decode(stream, image, width, height);
    if (!decoded)
        return {};
    if (image.bits == 1)
        return optimizeBilevel(stream, decoded->pixels, rawSize);

    const int subsampling = decoded->subsampling;
    const Prepared prepared = prepare(std::move(*decoded), ppi, options);
    const Pixels &pixels = prepared.pixels;
    Encodings encodings = encodingsOf(prepared, subsampling, rawSize, options.stopRequested);
    // Nothing lossy passed: the best lossless form, when the pixels changed or were lossless.
    const bool pixelsChanged = prepared.downsampled || prepared.changedColour;
    if (stopRaised(options.stopRequested))
        return {};
    if (!encodings.exact && encodings.tried.empty() && (pixelsChanged || !prepared.lossy))
        encodings.tried.push_back(flate(pixels.data.data(), pixels.rowBytes(), pixels.width, pixels.height,
                                        pixels.components, 8, prepared.space));
    if (stopRaised(options.stopRequested))
        return {};

    Encoding *best = smallest(encodings.tried);
    if (best && best->quick && encodings.lossyPalette && !stopRaised(options.stopRequested)) {
        if (Encoding packed = palette(*encodings.lossyPalette, pixels.width, pixels.height, prepared.space);
            packed.data.size() < best->data.size())
            *best = std::move(packed);
    }
    const bool secondGeneration = prepared.lossy && best && best->jpeg && !prepared.downsampled;
    const double limit = secondGeneration ? kJpegGain * double(rawSize) : double(rawSize);
    const QString what = QStringLiteral("image %1 (%2x%3, %4 bytes)")
                             .arg(stream.getObjectID())
                             .arg(width)
                             .arg(height)
                             .arg(rawSize);
    if (!best || double(best->data.size()) >= limit) {
        qCDebug(lcImages).noquote() << what << "kept:" << (best ? best->description : QStringLiteral("no encoding passed"))
                                    << (best ? qint64(best->data.size()) : 0) << "bytes";
        return {};
    }
    qCDebug(lcImages).noquote() << what << "->" << best->description << best->width << "x" << best->height
                                << qint64(best->data.size()) << "bytes";
    replaceImage(stream, *best);
    const bool reencoded = image.coding == Coding::Jpeg && best->jpeg && !prepared.changedColour;
    return {reencoded ? Change::Reencoded : Change::Converted, prepared.downsampled};
}

// What identifies an image's look: its data, its dictionary but the length, and its soft mask's
// identity in turn.
QByteArray identityOf(QPDFObjectHandle image, std::map<QPDFObjGen, QByteArray> &known, int depth = 0)
{
    const auto found = known.find(image.getObjGen());
    if (found != known.end())
        return found->second;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    const std::shared_ptr<Buffer> raw = image.getRawStreamData();
    hash.addData(QByteArrayView(reinterpret_cast<const char *>(raw->getBuffer()), qsizetype(raw->getSize())));
    QPDFObjectHandle dict = image.getDict().shallowCopy();
    dict.removeKey("/Length");
    QPDFObjectHandle mask = dict.getKey("/SMask");
    if (mask.isStream() && depth < 2) {
        dict.removeKey("/SMask");
        hash.addData(identityOf(mask, known, depth + 1));
    }
    // Indirect objects inside (a colour space, a profile) are named by number, which is what
    // identity means for them.
    hash.addData(QByteArray::fromStdString(dict.unparse()));
    return known[image.getObjGen()] = hash.result();
}

// Where the image is shown finest, when its placement is known.
std::optional<double> largestPpi(const std::optional<ImagePlacement::LowestPpi> &placement, QPDFObjectHandle image)
{
    if (!placement)
        return std::nullopt;
    const auto found = placement->find(image.getObjGen());
    if (found == placement->end())
        return std::nullopt;
    return found->second;
}

// Optimises each image in turn, counting what changed in `report` and naming the images changed
// in `changed`; false when stopped.
bool optimizeEach(QPDF &pdf, const DrawnImages &drawn, const Options &options, Report &report,
                  std::set<QPDFObjGen> &changed)
{
    // Following every page's contents takes seconds on a long manual: only for images to work on.
    std::optional<ImagePlacement::LowestPpi> placement;
    bool placementRead = false;
    for (QPDFObjectHandle image : drawn.images) {
        if (stopRaised(options.stopRequested))
            return false;
        if (drawn.masks.count(image.getObjGen()))
            continue;
        const std::optional<Eligible> kind = eligible(image.getDict());
        if (!kind)
            continue;
        ++report.examined;
        if (!placementRead) {
            try {
                placement = ImagePlacement::lowestPpi(pdf, options.stopRequested);
            } catch (const PageContents::Stopped &) {
                return false;
            }
            placementRead = true;
        }
        Outcome outcome;
        try {
            outcome = optimizeImage(image, *kind, largestPpi(placement, image), options);
        } catch (const std::exception &) {
            // Data libqpdf cannot decode: the image stays as it is.
        }
        if (outcome.change == Change::None)
            continue;
        changed.insert(image.getObjGen());
        report.downsampled += outcome.downsampled ? 1 : 0;
        report.reencoded += outcome.change == Change::Reencoded ? 1 : 0;
        report.converted += outcome.change == Change::Converted ? 1 : 0;
    }
    return !stopRaised(options.stopRequested);
}

// Each copy of an image, mapped to the first of its look.
std::map<QPDFObjGen, QPDFObjectHandle> firstCopies(const std::vector<QPDFObjectHandle> &images)
{
    std::map<QPDFObjGen, QByteArray> identities;
    std::map<QByteArray, QPDFObjectHandle> firsts;
    std::map<QPDFObjGen, QPDFObjectHandle> replacement;
    for (QPDFObjectHandle image : images) {
        try {
            const QByteArray identity = identityOf(image, identities);
            const auto first = firsts.emplace(identity, image).first;
            if (first->second.getObjGen() != image.getObjGen())
                replacement.emplace(image.getObjGen(), first->second);
        } catch (const std::exception &) {
        }
    }
    return replacement;
}

// Points every page at the first of each image's copies, and marks the pages that now draw
// something else.
void replaceCopies(const std::vector<QPDFPageObjectHelper> &pages,
                   const std::map<QPDFObjGen, QPDFObjectHandle> &replacement, const std::set<QPDFObjGen> &changed,
                   Report &report)
{
    for (size_t i = 0; i < pages.size(); ++i) {
        QPDFPageObjectHelper page = pages[i];
        page.forEachImage(true, [&](QPDFObjectHandle &image, QPDFObjectHandle &xobjects, const std::string &key) {
            const auto copy = replacement.find(image.getObjGen());
            if (copy != replacement.end()) {
                xobjects.replaceKey(key, copy->second);
                report.changedPages[i] = true;
            }
            if (changed.count(image.getObjGen()))
                report.changedPages[i] = true;
        });
    }
}

} // namespace

QString Report::summary() const
{
    return QStringLiteral("%1 re-encoded, %2 downsampled, %3 converted, %4 merged")
        .arg(reencoded)
        .arg(downsampled)
        .arg(converted)
        .arg(merged);
}

Report optimize(QPDF &pdf, const Options &options)
{
    Report report;
    const std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(pdf).getAllPages();
    report.changedPages.assign(pages.size(), false);

    const DrawnImages drawn = drawnImages(pages);
    std::set<QPDFObjGen> changed;
    if (!optimizeEach(pdf, drawn, options, report, changed)) {
        report.stopped = true;
        return report;
    }

    // Copies of one image become references to the first.
    const std::map<QPDFObjGen, QPDFObjectHandle> replacement = firstCopies(drawn.images);
    report.merged = int(replacement.size());
    pdf.getWarnings();
    replaceCopies(pages, replacement, changed, report);
    return report;
}

} // namespace ImageOptimizer
