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
    QPDFObjectHandle space = dict.getKey("/ColorSpace");

    if (image.bits == 1) {
        Encoding g4 = bilevel(decoded->pixels.data, width, height);
        qCDebug(lcImages).noquote() << QStringLiteral("image %1 (%2x%3, 1 bit, %4 bytes):")
                                           .arg(stream.getObjectID())
                                           .arg(width)
                                           .arg(height)
                                           .arg(rawSize)
                                    << g4.description << qint64(g4.data.size()) << "bytes";
        if (g4.data.empty() || g4.data.size() >= rawSize)
            return {};
        stream.replaceStreamData(g4.data, g4.filter, g4.decodeParms);
        return {Change::Converted, false};
    }

    Pixels pixels = std::move(decoded->pixels);
    Outcome outcome;
    if (ppi && *ppi > options.maxPpi * kResampleMargin) {
        const double scale = options.maxPpi / *ppi;
        pixels = ImagePixels::downsampled(pixels, std::max(1, int(std::lround(width * scale))),
                                          std::max(1, int(std::lround(height * scale))));
        outcome.downsampled = true;
    }
    bool changedColour = false;
    // JPEG's own noise tints grey pixels slightly.
    if (image.deviceColour && ImagePixels::isNeutral(pixels, image.coding == Coding::Jpeg ? 3 : 0)) {
        pixels = ImagePixels::toGrey(pixels);
        space = QPDFObjectHandle::newName("/DeviceGray");
        changedColour = true;
    }
    std::optional<double> shownPpi;
    if (ppi)
        shownPpi = *ppi * pixels.width / width;

    std::vector<Encoding> encodings;
    std::optional<Palette> lossyPalette;
    // Grey needs a palette only when it saves bits.
    const std::optional<Palette> exact = ImagePixels::exactPalette(pixels, pixels.components == 1 ? 16 : 256);
    if (exact) {
        encodings.push_back(palette(*exact, pixels.width, pixels.height, space));
    } else if (pixels.components != 4 && !stopRaised(options.stopRequested)) {
        const Gate gate(pixels, shownPpi);
        // Flat colour and grey scans often need only a few levels; photographs, which JPEG holds,
        // never do. Tried first: JPEG then has a smaller size to beat, often one it cannot.
        // Its size is first measured quickly; deflated properly only when it wins.
        size_t sizeToBeat = rawSize;
        if (image.coding != Coding::Jpeg) {
            lossyPalette = pixels.components == 1 ? ImagePixels::greyLevels(pixels, 16)
                                                  : ImageCodecs::quantize(pixels, 256);
            // Each step on a large scan takes a good part of a second: a stop is heard between them.
            if (lossyPalette && !stopRaised(options.stopRequested)
                && gate.passes(ImagePixels::expanded(*lossyPalette, pixels.width, pixels.height))
                && !stopRaised(options.stopRequested)) {
                encodings.push_back(palette(*lossyPalette, pixels.width, pixels.height, space, true));
                sizeToBeat = std::min(sizeToBeat, encodings.back().data.size());
            }
        }
        if (!stopRaised(options.stopRequested)) {
            if (std::optional<Encoding> jpeg =
                    searchJpeg(pixels, gate, decoded->subsampling, space, sizeToBeat, options.stopRequested))
                encodings.push_back(std::move(*jpeg));
        }
    }
    // Nothing lossy passed: the best lossless form, when the pixels changed or were lossless.
    const bool pixelsChanged = outcome.downsampled || changedColour;
    if (stopRaised(options.stopRequested))
        return {};
    if (!exact && encodings.empty() && (pixelsChanged || image.coding != Coding::Jpeg))
        encodings.push_back(flate(pixels.data.data(), pixels.rowBytes(), pixels.width, pixels.height,
                                    pixels.components, 8, space));
    if (stopRaised(options.stopRequested))
        return {};

    Encoding *best = nullptr;
    for (Encoding &encoding : encodings) {
        if (!encoding.data.empty() && (!best || encoding.data.size() < best->data.size()))
            best = &encoding;
    }
    if (best && best->quick && lossyPalette && !stopRaised(options.stopRequested)) {
        if (Encoding packed = palette(*lossyPalette, pixels.width, pixels.height, space);
            packed.data.size() < best->data.size())
            *best = std::move(packed);
    }
    const bool secondGeneration = image.coding == Coding::Jpeg && best && best->jpeg && !outcome.downsampled;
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

    stream.replaceStreamData(best->data, best->filter, best->decodeParms);
    dict.replaceKey("/Width", QPDFObjectHandle::newInteger(best->width));
    dict.replaceKey("/Height", QPDFObjectHandle::newInteger(best->height));
    dict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(best->bits));
    dict.replaceKey("/ColorSpace", best->colourSpace);
    dict.removeKey("/DL");
    outcome.change = image.coding == Coding::Jpeg && best->jpeg && !changedColour ? Change::Reencoded : Change::Converted;
    return outcome;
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

    const auto [images, masks] = drawnImages(pages);

    // Following every page's contents takes seconds on a long manual: only for images to work on.
    std::optional<ImagePlacement::LowestPpi> placement;
    bool placementRead = false;
    std::set<QPDFObjGen> changed;
    for (QPDFObjectHandle image : images) {
        if (stopRaised(options.stopRequested)) {
            report.stopped = true;
            return report;
        }
        if (masks.count(image.getObjGen()))
            continue;
        const std::optional<Eligible> kind = eligible(image.getDict());
        if (!kind)
            continue;
        ++report.examined;
        if (!placementRead) {
            try {
                placement = ImagePlacement::lowestPpi(pdf, options.stopRequested);
            } catch (const PageContents::Stopped &) {
                report.stopped = true;
                return report;
            }
            placementRead = true;
        }
        std::optional<double> ppi;
        if (placement) {
            const auto found = placement->find(image.getObjGen());
            if (found != placement->end())
                ppi = found->second;
        }
        Outcome outcome;
        try {
            outcome = optimizeImage(image, *kind, ppi, options);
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
    if (stopRaised(options.stopRequested)) {
        report.stopped = true;
        return report;
    }

    // Copies of one image become references to the first.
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
    report.merged = int(replacement.size());
    pdf.getWarnings();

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
    return report;
}

} // namespace ImageOptimizer
