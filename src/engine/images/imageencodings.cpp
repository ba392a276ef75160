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

QPDFObjectHandle predictorParms(int colours, int bits, int columns)
{
    return QPDFObjectHandle::newDictionary({{"/Predictor", QPDFObjectHandle::newInteger(15)},
                                            {"/Colors", QPDFObjectHandle::newInteger(colours)},
                                            {"/BitsPerComponent", QPDFObjectHandle::newInteger(bits)},
                                            {"/Columns", QPDFObjectHandle::newInteger(columns)}});
}

} // namespace

Encoding flate(const uint8_t *data, size_t rowBytes, int width, int height, int colours, int bits,
               QPDFObjectHandle colourSpace, bool quick)
{
    // Predictors pay on continuous tone, not on packed palette indices.
    const int bytesPerPixel = bits == 8 ? colours : 0;
    ImageCodecs::Flate flate = ImageCodecs::deflate(data, rowBytes, height, bytesPerPixel, quick);
    Encoding encoding{std::move(flate.data), name("/FlateDecode"), QPDFObjectHandle::newNull(), colourSpace,
                      bits, width, height, false, QStringLiteral("Flate, %1 bits").arg(bits * colours), quick};
    if (flate.predicted)
        encoding.decodeParms = predictorParms(colours, bits, width);
    return encoding;
}

Encoding bilevel(const std::vector<uint8_t> &bits, int width, int height)
{
    const size_t rowBytes = (size_t(width) + 7) / 8;
    Encoding best = flate(bits.data(), rowBytes, width, height, 1, 1, name("/DeviceGray"));
    std::string g4 = ImageCodecs::encodeG4(bits.data(), width, height);
    if (!g4.empty() && g4.size() < best.data.size()) {
        best.data = std::move(g4);
        best.description = QStringLiteral("CCITT G4");
        best.filter = name("/CCITTFaxDecode");
        best.decodeParms = QPDFObjectHandle::newDictionary({{"/K", QPDFObjectHandle::newInteger(-1)},
                                                            {"/Columns", QPDFObjectHandle::newInteger(width)},
                                                            {"/Rows", QPDFObjectHandle::newInteger(height)},
                                                            {"/BlackIs1", QPDFObjectHandle::newBool(false)}});
    }
    return best;
}

Encoding palette(const Palette &palette, int width, int height, QPDFObjectHandle base, bool quick)
{
    // Black and white in grey: plain 1-bit grey, which CCITT can code.
    if (palette.components == 1 && palette.size() == 2 && std::min(palette.colours[0], palette.colours[1]) == 0
        && std::max(palette.colours[0], palette.colours[1]) == 255) {
        Palette bw = palette;
        bw.colours = {0, 255};
        if (palette.colours[0] != 0) {
            for (uint8_t &index : bw.indices)
                index = uint8_t(1 - index);
        }
        return bilevel(ImagePixels::packedIndices(bw, width, height, 1), width, height);
    }
    const int bits = ImagePixels::bitsFor(palette.size());
    const std::vector<uint8_t> packed = ImagePixels::packedIndices(palette, width, height, bits);
    const std::string lookup(palette.colours.begin(), palette.colours.end());
    QPDFObjectHandle space = QPDFObjectHandle::newArray(
        {name("/Indexed"), base, QPDFObjectHandle::newInteger(palette.size() - 1), QPDFObjectHandle::newString(lookup)});
    Encoding encoding =
        flate(packed.data(), (size_t(width) * size_t(bits) + 7) / 8, width, height, 1, bits, space, quick);
    encoding.description = QStringLiteral("palette of %1").arg(palette.size());
    return encoding;
}

Gate::Gate(const Pixels &reference, std::optional<double> ppi)
    : m_reduction(ppi ? std::max(1, int(*ppi / kComparePpi + 0.01)) : 1),
      m_reference(ImagePixels::lightness(reference, m_reduction))
{
}

bool Gate::passes(const Pixels &candidate) const
{
    return PageSimilarity::blockSimilarity(m_reference, ImagePixels::lightness(candidate, m_reduction))
        >= QualityBounds::kImageGateSimilarity;
}

bool Gate::passesJpeg(const std::string &jpeg) const
{
    const std::optional<ImageCodecs::Jpeg> decoded =
        jpeg.empty() ? std::nullopt : ImageCodecs::decodeJpeg(jpeg, kLargestPixels, true);
    return decoded && passes(decoded->pixels);
}

std::optional<Encoding> searchJpeg(const Pixels &pixels, const Gate &gate, int subsampling, QPDFObjectHandle space,
                                   size_t sizeToBeat, const std::atomic<bool> *stopRequested)
{
    if (ImageCodecs::encodeJpeg(pixels, QualityBounds::kOptimiserLowestJpegQuality, false, subsampling).size()
        >= sizeToBeat)
        return std::nullopt;
    int low = QualityBounds::kOptimiserLowestJpegQuality, high = QualityBounds::kOptimiserHighestJpegQuality;
    std::optional<int> best;
    std::string bestData;
    for (int step = 0; step < QualityBounds::kOptimiserJpegSearchSteps && low <= high && !stopRaised(stopRequested);
         ++step) {
        const int quality = (low + high) / 2;
        std::string encoded = ImageCodecs::encodeJpeg(pixels, quality, false, subsampling);
        if (gate.passesJpeg(encoded)) {
            best = quality;
            bestData = std::move(encoded);
            high = quality - 1;
        } else {
            low = quality + 1;
        }
    }
    if (!best)
        return std::nullopt;
    std::string progressive = ImageCodecs::encodeJpeg(pixels, *best, true, subsampling);
    if (!progressive.empty() && progressive.size() < bestData.size())
        bestData = std::move(progressive);
    return Encoding{std::move(bestData), name("/DCTDecode"), QPDFObjectHandle::newNull(), space,
                    8, pixels.width, pixels.height, true, QStringLiteral("JPEG quality %1").arg(*best)};
}

} // namespace ImageEncodings
