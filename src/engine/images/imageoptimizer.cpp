#include "engine/images/imageoptimizer.h"

#include "engine/enginelog.h"
#include "engine/images/imagecodecs.h"
#include "engine/images/imageeligibility.h"
#include "engine/images/imageencodings.h"
#include "engine/images/imagepixels.h"
#include "engine/images/imageplacement.h"
#include "engine/job/stoprequest.h"
#include "engine/job/workerpool.h"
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

// Pixels of the images decoded and encoded at once, at most (one image always): a page-size
// scan or two, or a few photographs; each pixel costs several bytes a step, so this bounds the
// optimiser's memory on a machine of many cores.
constexpr qint64 kPixelsInFlight = qint64(20) << 20;

enum class Change { None, Reencoded, Converted };

// One image to optimise: read on the calling thread, worked on by a pool thread, and applied
// back on the calling thread. Only `stream` is a libqpdf object, and only the calling thread
// touches it.
struct Work
{
    QPDFObjectHandle stream;
    int objectId = 0;
    int width = 0;
    int height = 0;
    Eligible kind;
    std::optional<double> ppi; // at its largest placement, when known
    size_t rawSize = 0;
    std::optional<Stored> stored; // filled just before a worker takes it, emptied by the worker
};

// What a worker made of an image: the encoding to store, if any, and a line for the log.
struct Plan
{
    Change change = Change::None;
    bool downsampled = false;
    std::optional<Encoding> encoding;
    bool dataOnly = false; // same size and colours: only the data is replaced
    SampleSpace space = SampleSpace::Own; // of the pixels encoded
    std::string iccProfile;
    QString log;
};

// A 1-bit image becomes CCITT G4 or Flate, whichever is smaller, when that beats what it is.
Plan planBilevel(const Pixels &pixels, size_t rawSize, Plan plan)
{
    Encoding g4 = bilevel(pixels.data, pixels.width, pixels.height);
    plan.log += QStringLiteral(": %1 %2 bytes").arg(g4.description).arg(qint64(g4.data.size()));
    if (g4.data.empty() || g4.data.size() >= rawSize)
        return plan;
    plan.encoding = std::move(g4);
    plan.dataOnly = true;
    plan.change = Change::Converted;
    return plan;
}

// The pixels to store: averaged down to the resolution asked, grey when they are neutral.
struct Prepared
{
    Pixels pixels;
    SampleSpace space = SampleSpace::Own;
    std::string iccProfile;
    bool lossy = false; // decoded from a lossy source
    bool downsampled = false;
    bool changedColour = false;
    std::optional<double> shownPpi = {}; // at the image's largest placement, when known
};

Prepared prepare(Samples decoded, std::optional<double> ppi, const Options &options)
{
    Prepared prepared{std::move(decoded.pixels), decoded.space, std::move(decoded.iccProfile), decoded.lossy};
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
        prepared.space = SampleSpace::DeviceGray;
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
        encodings.tried.push_back(palette(*encodings.exact, pixels.width, pixels.height));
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
            encodings.tried.push_back(palette(*encodings.lossyPalette, pixels.width, pixels.height, true));
            sizeToBeat = std::min(sizeToBeat, encodings.tried.back().data.size());
        }
    }
    if (!stopRaised(stopRequested)) {
        if (std::optional<Encoding> jpeg = searchJpeg(pixels, gate, subsampling, sizeToBeat, stopRequested))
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

// The best encoding of continuous-tone or palette pixels, when it is worth storing.
Plan planPixels(Prepared prepared, const Work &work, int subsampling, const Options &options, Plan plan)
{
    const Pixels &pixels = prepared.pixels;
    Encodings encodings = encodingsOf(prepared, subsampling, work.rawSize, options.stopRequested);
    // Nothing lossy passed: the best lossless form, when the pixels changed or were lossless.
    const bool pixelsChanged = prepared.downsampled || prepared.changedColour;
    if (stopRaised(options.stopRequested))
        return {};
    if (!encodings.exact && encodings.tried.empty() && (pixelsChanged || !prepared.lossy))
        encodings.tried.push_back(flate(pixels.data.data(), pixels.rowBytes(), pixels.width, pixels.height,
                                        pixels.components, 8));
    if (stopRaised(options.stopRequested))
        return {};

    Encoding *best = smallest(encodings.tried);
    if (best && best->quick && encodings.lossyPalette && !stopRaised(options.stopRequested)) {
        if (Encoding packed = palette(*encodings.lossyPalette, pixels.width, pixels.height);
            packed.data.size() < best->data.size())
            *best = std::move(packed);
    }
    const bool secondGeneration = prepared.lossy && best && best->jpeg && !prepared.downsampled;
    const double limit = secondGeneration ? kJpegGain * double(work.rawSize) : double(work.rawSize);
    if (!best || double(best->data.size()) >= limit) {
        plan.log += QStringLiteral(" kept: %1 %2 bytes")
                        .arg(best ? best->description : QStringLiteral("no encoding passed"))
                        .arg(best ? qint64(best->data.size()) : 0);
        return plan;
    }
    plan.log += QStringLiteral(" -> %1 %2 x %3 %4 bytes")
                    .arg(best->description)
                    .arg(best->width)
                    .arg(best->height)
                    .arg(qint64(best->data.size()));
    const bool reencoded = work.kind.coding == Coding::Jpeg && best->jpeg && !prepared.changedColour;
    plan.change = reencoded ? Change::Reencoded : Change::Converted;
    plan.downsampled = prepared.downsampled;
    plan.space = prepared.space;
    plan.iccProfile = std::move(prepared.iccProfile);
    plan.encoding = std::move(*best);
    return plan;
}

// On a pool thread: decodes the stored bytes and chooses what to store. No libqpdf object is
// touched here.
Plan planImage(Work &work, const Options &options)
{
    std::optional<Stored> stored = std::move(work.stored);
    work.stored.reset();
    if (!stored || stopRaised(options.stopRequested))
        return {};
    const bool bilevel = work.kind.bits == 1;
    Plan plan;
    plan.log = QStringLiteral("image %1 (%2x%3, %4%5 bytes)")
                   .arg(work.objectId)
                   .arg(stored->width)
                   .arg(stored->height)
                   .arg(bilevel ? QStringLiteral("1 bit, ") : QString())
                   .arg(work.rawSize);
    std::optional<Samples> decoded = decodeStored(std::move(*stored));
    if (!decoded)
        return {};
    if (bilevel)
        return planBilevel(decoded->pixels, work.rawSize, std::move(plan));
    const int subsampling = decoded->subsampling;
    return planPixels(prepare(std::move(*decoded), work.ppi, options), work, subsampling, options, std::move(plan));
}

// On the calling thread: stores what the worker chose.
void apply(Work &work, const Plan &plan)
{
    if (!plan.encoding)
        return;
    if (plan.dataOnly)
        storeData(work.stream, *plan.encoding);
    else
        store(work.stream, *plan.encoding, spaceOf(work.stream, plan.space, plan.iccProfile));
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

// The images worth working on, in the order the pages draw them, with their largest placement;
// nothing when stopped.
std::optional<std::vector<Work>> imagesToWork(QPDF &pdf, const DrawnImages &drawn, const Options &options,
                                              Report &report)
{
    // Following every page's contents takes seconds on a long manual: only for images to work on.
    std::optional<ImagePlacement::LowestPpi> placement;
    bool placementRead = false;
    std::vector<Work> images;
    for (QPDFObjectHandle image : drawn.images) {
        if (stopRaised(options.stopRequested))
            return std::nullopt;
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
                return std::nullopt;
            }
            placementRead = true;
        }
        try {
            QPDFObjectHandle dict = image.getDict();
            QPDFObjectHandle w = dict.getKey("/Width"), h = dict.getKey("/Height");
            if (!w.isInteger() || !h.isInteger() || w.getIntValue() <= 0 || h.getIntValue() <= 0)
                continue;
            const size_t rawSize = image.getRawStreamData()->getSize();
            if (rawSize >= kSmallestWorthIt)
                images.push_back({image, image.getObjectID(), int(w.getIntValue()), int(h.getIntValue()), *kind,
                                  largestPpi(placement, image), rawSize, std::nullopt});
        } catch (const std::exception &) {
            // Data libqpdf cannot read: the image stays as it is.
        }
    }
    return images;
}

// Optimises the images on the pool, each read and applied on this thread in turn, counting what
// changed in `report` and naming the images changed in `changed`; false when stopped.
bool optimizeEach(QPDF &pdf, const DrawnImages &drawn, const Options &options, Report &report,
                  std::set<QPDFObjGen> &changed)
{
    std::optional<std::vector<Work>> images = imagesToWork(pdf, drawn, options, report);
    if (!images)
        return false;
    std::vector<Plan> plans(images->size());
    const auto prepare = [&](int index) {
        Work &work = (*images)[size_t(index)];
        try {
            work.stored = readStored(work.stream, work.kind, work.width, work.height);
        } catch (const std::exception &) {
            // Data libqpdf cannot decode: the image stays as it is.
        }
    };
    const auto take = [&](int index) {
        Work &work = (*images)[size_t(index)];
        const Plan &plan = plans[size_t(index)];
        if (!plan.log.isEmpty())
            qCDebug(lcImages).noquote() << plan.log;
        try {
            apply(work, plan);
        } catch (const std::exception &) {
            return true; // what libqpdf refused stays as it was
        }
        if (plan.change == Change::None)
            return true;
        changed.insert(work.stream.getObjGen());
        report.downsampled += plan.downsampled ? 1 : 0;
        report.reencoded += plan.change == Change::Reencoded ? 1 : 0;
        report.converted += plan.change == Change::Converted ? 1 : 0;
        return true;
    };
    const auto makeWorker = [&]() -> WorkerPool::Task {
        return [&](int index) { plans[size_t(index)] = planImage((*images)[size_t(index)], options); };
    };
    const auto weight = [&](int index) {
        const Work &work = (*images)[size_t(index)];
        return qint64(work.width) * work.height;
    };
    const WorkerPool::Ended ended =
        WorkerPool::run({.count = int(images->size()), .makeWorker = makeWorker, .take = take, .prepare = prepare,
                         .weight = weight, .ahead = WorkerPool::size(), .budget = kPixelsInFlight,
                         .stopRequested = options.stopRequested});
    return ended != WorkerPool::Ended::Stopped && !stopRaised(options.stopRequested);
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
