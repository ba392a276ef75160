/*
 * Builds the ways an image can be stored and writes a chosen one into its PDF stream. flate(),
 * bilevel(), palette() and jpeg() each return an Encoding, and store() turns its fields into the
 * dictionary's filter, parameters, size and colour space. Those fields have to describe the data
 * exactly, as a reader has nothing else to go by. Gate compares a lossy candidate with the
 * original in lightness at reduced resolution, and searchJpeg() uses it to look for the lowest
 * JPEG quality that still passes.
 */
#include "engine/images/imageencodings.h"

#include "engine/check/pagesimilarity.h"
#include "engine/check/qualitybounds.h"
#include "engine/images/imagecodecs.h"
#include "engine/job/stoprequest.h"

#include <algorithm>

namespace ImageEncodings {
namespace {

// The gate's resolution, which QualityBounds::kImageGateSimilarity was chosen at.
constexpr double kComparePpi = 100;

QPDFObjectHandle name(const char *value)
{
    return QPDFObjectHandle::newName(value);
}

QPDFObjectHandle integer(int value)
{
    return QPDFObjectHandle::newInteger(value);
}

QPDFObjectHandle filterOf(const Encoding &encoding)
{
    switch (encoding.filter) {
    case Filter::Dct:
        return name("/DCTDecode");
    case Filter::CcittG4:
        return name("/CCITTFaxDecode");
    case Filter::Flate:
        break;
    }
    return name("/FlateDecode");
}

QPDFObjectHandle decodeParmsOf(const Encoding &encoding)
{
    if (encoding.filter == Filter::CcittG4)
        return QPDFObjectHandle::newDictionary({{"/K", integer(-1)},
                                                {"/Columns", integer(encoding.width)},
                                                {"/Rows", integer(encoding.height)},
                                                {"/BlackIs1", QPDFObjectHandle::newBool(false)}});
    // A decoder works out the row and pixel width from these values, so they must be those the
    // rows were filtered with. Without a predictor no parameters are needed.
    if (encoding.filter == Filter::Flate && encoding.predictorColours > 0)
        return QPDFObjectHandle::newDictionary({{"/Predictor", integer(15)},
                                                {"/Colors", integer(encoding.predictorColours)},
                                                {"/BitsPerComponent", integer(encoding.bits)},
                                                {"/Columns", integer(encoding.width)}});
    // Null, and not an untouched entry, so that parameters of the previous filter do not stay
    // behind and misdescribe the new data.
    return QPDFObjectHandle::newNull();
}

} // namespace

Encoding flate(const uint8_t *data, size_t rowBytes, int width, int height, int colours, int bits, bool quick)
{
    // Predictors pay on continuous tone, not on packed palette indices.
    const int bytesPerPixel = bits == 8 ? colours : 0;
    ImageCodecs::Flate flate = ImageCodecs::deflate(data, rowBytes, height, bytesPerPixel, quick);
    Encoding encoding{std::move(flate.data), Filter::Flate, bits, width, height, false,
                      QStringLiteral("Flate, %1 bits").arg(bits * colours), quick};
    encoding.predictorColours = flate.predicted ? colours : 0;
    return encoding;
}

Encoding bilevel(const std::vector<uint8_t> &bits, int width, int height)
{
    const size_t rowBytes = (size_t(width) + 7) / 8;
    Encoding best = flate(bits.data(), rowBytes, width, height, 1, 1);
    // Makes colourSpaceOf() name /DeviceGray whatever space the pixels came from; in it a 0 bit is
    // black, which is also what encodeG4() expects.
    best.deviceGray = true;
    std::string g4 = ImageCodecs::encodeG4(bits.data(), width, height);
    // Group 4 has to be strictly smaller to win; if it failed, its string is empty and Flate
    // stays. The fields that described the Flate data change along with it.
    if (!g4.empty() && g4.size() < best.data.size()) {
        best.data = std::move(g4);
        best.description = QStringLiteral("CCITT G4");
        best.filter = Filter::CcittG4;
        best.predictorColours = 0;
    }
    return best;
}

Encoding palette(const Palette &palette, int width, int height, bool quick)
{
    // Black and white in grey: plain 1-bit grey, which CCITT can code.
    if (palette.components == 1 && palette.size() == 2 && std::min(palette.colours[0], palette.colours[1]) == 0
        && std::max(palette.colours[0], palette.colours[1]) == 255) {
        Palette bw = palette;
        bw.colours = {0, 255};
        // The bits must read 0 for black. If the palette is {255, 0}, index 0 means white, so each
        // index is flipped; for {0, 255} they already fit.
        if (palette.colours[0] != 0) {
            for (uint8_t &index : bw.indices)
                index = uint8_t(1 - index);
        }
        return bilevel(ImagePixels::packedIndices(bw, width, height, 1), width, height);
    }
    const int bits = ImagePixels::bitsFor(palette.size());
    const std::vector<uint8_t> packed = ImagePixels::packedIndices(palette, width, height, bits);
    // An index is one component whatever the palette's colours have, hence 1. With 8-bit indices
    // flate() still tries predictors, at one byte a pixel.
    Encoding encoding = flate(packed.data(), (size_t(width) * size_t(bits) + 7) / 8, width, height, 1, bits, quick);
    encoding.paletteSize = palette.size();
    encoding.lookup.assign(palette.colours.begin(), palette.colours.end());
    encoding.description = QStringLiteral("palette of %1").arg(palette.size());
    return encoding;
}

Encoding jpeg(std::string data, int width, int height, QString description)
{
    return Encoding{std::move(data), Filter::Dct, 8, width, height, true, std::move(description)};
}

// Grey is tested first, as it replaces the pixels' space altogether. For a palette, `pixelsSpace`
// becomes the base, and the number given is the highest index: 16 colours are written as 15.
QPDFObjectHandle colourSpaceOf(const Encoding &encoding, QPDFObjectHandle pixelsSpace)
{
    if (encoding.deviceGray)
        return name("/DeviceGray");
    if (encoding.paletteSize > 0)
        return QPDFObjectHandle::newArray({name("/Indexed"), pixelsSpace, integer(encoding.paletteSize - 1),
                                           QPDFObjectHandle::newString(encoding.lookup)});
    return pixelsSpace;
}

void store(QPDFObjectHandle stream, const Encoding &encoding, QPDFObjectHandle pixelsSpace)
{
    QPDFObjectHandle dict = stream.getDict();
    storeData(stream, encoding);
    dict.replaceKey("/Width", integer(encoding.width));
    dict.replaceKey("/Height", integer(encoding.height));
    dict.replaceKey("/BitsPerComponent", integer(encoding.bits));
    dict.replaceKey("/ColorSpace", colourSpaceOf(encoding, pixelsSpace));
    // /DL states the decoded length of the old data, which no longer holds.
    dict.removeKey("/DL");
}

// Changes the data, filter and parameters and nothing else. Used without store(), it is right only
// if the dictionary's size, depth and colour space already suit the encoding.
void storeData(QPDFObjectHandle stream, const Encoding &encoding)
{
    stream.replaceStreamData(encoding.data, filterOf(encoding), decodeParmsOf(encoding));
}

// Works out by what whole factor to shrink both images to come near kComparePpi. 300 ppi gives 3
// and 250 gives 2; the 0.01 lets 299.5 count as 3. Lower or unknown resolutions give 1, no
// reduction. The factor must be initialised before the reference made with it, and members are
// initialised in the order the class declares them.
Gate::Gate(const Pixels &reference, std::optional<double> ppi)
    : m_reduction(ppi ? std::max(1, int(*ppi / kComparePpi + 0.01)) : 1),
      m_reference(ImagePixels::lightness(reference, m_reduction))
{
}

// The candidate is reduced by the reference's factor so that the two line up; a similarity exactly
// at the limit passes.
bool Gate::passes(const Pixels &candidate) const
{
    return PageSimilarity::blockSimilarity(m_reference, ImagePixels::lightness(candidate, m_reduction))
        >= QualityBounds::kImageGateSimilarity;
}

// Decodes the luma alone, since passes() looks only at lightness. An empty string, from a failed
// encode, or data that does not decode counts as not passing.
bool Gate::passesJpeg(const std::string &jpeg) const
{
    const std::optional<ImageCodecs::Jpeg> decoded =
        jpeg.empty() ? std::nullopt : ImageCodecs::decodeJpeg(jpeg, kLargestPixels, true);
    return decoded && passes(decoded->pixels);
}

std::optional<Encoding> searchJpeg(const Pixels &pixels, const Gate &gate, int subsampling, size_t sizeToBeat,
                                   const std::atomic<bool> *stopRequested)
{
    // The lowest quality should give the smallest file, so if even that does not beat the target,
    // the search is skipped.
    if (ImageCodecs::encodeJpeg(pixels, QualityBounds::kOptimiserLowestJpegQuality, false, subsampling).size()
        >= sizeToBeat)
        return std::nullopt;
    int low = QualityBounds::kOptimiserLowestJpegQuality, high = QualityBounds::kOptimiserHighestJpegQuality;
    std::optional<int> best;
    std::string bestData;
    // Bisects the quality range, taking it that a higher quality passes wherever a lower one does.
    // Between 40 and 90, say, 65 is tried first; if it passes, the range becomes 40 to 64 and 52
    // is next. When the steps run out or a stop is requested, the best quality found so far is
    // still used.
    for (int step = 0; step < QualityBounds::kOptimiserJpegSearchSteps && low <= high && !stopRaised(stopRequested);
         ++step) {
        const int quality = (low + high) / 2;
        std::string encoded = ImageCodecs::encodeJpeg(pixels, quality, false, subsampling);
        if (gate.passesJpeg(encoded)) {
            // After a pass only lower qualities are tried, so each later pass improves on this one
            // and can overwrite it unconditionally.
            best = quality;
            bestData = std::move(encoded);
            high = quality - 1;
        } else {
            low = quality + 1;
        }
    }
    if (!best)
        return std::nullopt;
    // Progressive coding stores the same coefficients in another order, so the gate need not be
    // asked again. The search itself uses baseline, which is quicker to encode.
    std::string progressive = ImageCodecs::encodeJpeg(pixels, *best, true, subsampling);
    if (!progressive.empty() && progressive.size() < bestData.size())
        bestData = std::move(progressive);
    // The chosen quality may lie well above the lowest, and its size has not been compared with
    // `sizeToBeat`; that is left to the caller.
    return jpeg(std::move(bestData), pixels.width, pixels.height, QStringLiteral("JPEG quality %1").arg(*best));
}

} // namespace ImageEncodings
