/*
 * Works on decoded images held as interleaved 8-bit samples: scores how alike two look, shrinks
 * them, reduces them to grey and turns them into palettes. Each function takes its input as const
 * and hands back a new value, and no state is kept between calls. Scoring goes through a grey
 * picture of each image, and shrinking goes through a table of weights made once per axis. For
 * palettes, the colours and one-byte indices are collected first, the colour count then gives a
 * bit depth, and the indices are packed at that depth or expanded back into pixels.
 */
#include "imagepixels.h"

#include "pagesimilarity.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ImagePixels {
namespace {

// Gives the one-channel picture that similarity() compares, so images with different component
// counts can be scored against each other.
QImage lightness(const Pixels &pixels)
{
    QImage image(pixels.width, pixels.height, QImage::Format_Grayscale8);
    for (int y = 0; y < pixels.height; ++y) {
        // Source rows are rowBytes() apart while QImage pads its own lines, so both row starts are
        // worked out afresh for each y.
        const uint8_t *row = pixels.data.data() + size_t(y) * pixels.rowBytes();
        uchar *line = image.scanLine(y);
        for (int x = 0; x < pixels.width; ++x) {
            const uint8_t *p = row + size_t(x) * size_t(pixels.components);
            switch (pixels.components) {
            case 1:
                line[x] = p[0];
                break;
            case 3:
                // The weights add up to 256, so the shift by 8 keeps white at 255 and the result
                // fits a byte.
                line[x] = uchar((p[0] * 77 + p[1] * 150 + p[2] * 29) >> 8);
                break;
            default: {
                // CMYK: darkness adds up, roughly as it prints.
                const int ink = (p[0] * 77 + p[1] * 150 + p[2] * 29) / 256 + p[3];
                // Heavy colour plus black can pass 255, so the ink is capped first; otherwise the
                // subtraction would go negative and wrap to a light value.
                line[x] = uchar(255 - std::min(255, ink));
            }
            }
        }
    }
    return image;
}

// Sums the source samples each output sample covers along one axis, weighting partly covered ones.
struct Span
{
    int first;
    int last; // inclusive
    double firstWeight;
    double lastWeight;
};

// Maps each of `to` output samples to the source samples it covers. With 5 to 2 the scale is 2.5:
// output 0 covers samples 0 to 2 with weights 1, 1 and 0.5, output 1 covers 2 to 4 with weights
// 0.5, 1 and 1. Sample 2 is thus shared half and half.
std::vector<Span> spans(int from, int to)
{
    std::vector<Span> result(static_cast<size_t>(to));
    const double scale = double(from) / double(to);
    for (int i = 0; i < to; ++i) {
        const double start = i * scale;
        const double end = std::min(double(from), (i + 1) * scale);
        Span span;
        span.first = int(start);
        // `end` is exclusive, so an end of exactly 3 makes 2 the last sample; the cap keeps the
        // index inside the source.
        span.last = std::min(from - 1, int(std::ceil(end) - 1));
        span.firstWeight = std::min(end, span.first + 1.0) - start;
        // When one sample covers the whole span, both weights are the same and the loops use only
        // the first.
        span.lastWeight = span.last > span.first ? end - span.last : span.firstWeight;
        result[size_t(i)] = span;
    }
    return result;
}

} // namespace

// Images of different sizes score 0 without being compared.
double similarity(const Pixels &a, const Pixels &b)
{
    if (a.width != b.width || a.height != b.height)
        return 0;
    return PageSimilarity::blockSimilarity(lightness(a), lightness(b));
}

// Averages by area, one axis at a time. A requested size is clamped to between 1 and the source
// size, so this never enlarges; the source must be at least 1 by 1 for those bounds to be valid.
Pixels downsampled(const Pixels &pixels, int width, int height)
{
    width = std::clamp(width, 1, pixels.width);
    height = std::clamp(height, 1, pixels.height);
    const int n = pixels.components;
    // Rows first into a float buffer of the new width, then columns.
    const std::vector<Span> across = spans(pixels.width, width);
    const std::vector<Span> down = spans(pixels.height, height);
    // Floats carry the row averages unrounded into the second pass, so rounding to bytes happens
    // once.
    std::vector<float> narrowed(size_t(width) * size_t(pixels.height) * size_t(n));
    for (int y = 0; y < pixels.height; ++y) {
        const uint8_t *row = pixels.data.data() + size_t(y) * pixels.rowBytes();
        float *out = narrowed.data() + size_t(y) * size_t(width) * size_t(n);
        for (int x = 0; x < width; ++x) {
            const Span &s = across[size_t(x)];
            for (int c = 0; c < n; ++c) {
                double sum = 0, weight = 0;
                for (int i = s.first; i <= s.last; ++i) {
                    const double w = i == s.first ? s.firstWeight : i == s.last ? s.lastWeight : 1.0;
                    sum += w * row[size_t(i) * size_t(n) + size_t(c)];
                    weight += w;
                }
                out[size_t(x) * size_t(n) + size_t(c)] = float(sum / weight);
            }
        }
    }
    Pixels result{width, height, n, std::vector<uint8_t>(size_t(width) * size_t(height) * size_t(n))};
    const size_t rowLength = size_t(width) * size_t(n);
    std::vector<double> sums(rowLength);
    for (int y = 0; y < height; ++y) {
        const Span &s = down[size_t(y)];
        std::fill(sums.begin(), sums.end(), 0.0);
        double weight = 0;
        for (int i = s.first; i <= s.last; ++i) {
            const double w = i == s.first ? s.firstWeight : i == s.last ? s.lastWeight : 1.0;
            const float *in = narrowed.data() + size_t(i) * rowLength;
            for (size_t k = 0; k < rowLength; ++k)
                sums[k] += w * in[k];
            weight += w;
        }
        uint8_t *out = result.data.data() + size_t(y) * rowLength;
        // Adding 0.5 before the cut to int rounds to nearest: 99.6 becomes 100.
        for (size_t k = 0; k < rowLength; ++k)
            out[k] = uint8_t(std::clamp(int(sums[k] / weight + 0.5), 0, 255));
    }
    return result;
}

// For three components, every pair of channels must lie within `tolerance`. For four, the first
// three must be exactly 0 in every pixel and `tolerance` plays no part.
bool isNeutral(const Pixels &pixels, int tolerance)
{
    if (pixels.components == 3) {
        for (size_t i = 0; i + 2 < pixels.data.size(); i += 3) {
            const int r = pixels.data[i], g = pixels.data[i + 1], b = pixels.data[i + 2];
            if (std::abs(r - g) > tolerance || std::abs(g - b) > tolerance || std::abs(r - b) > tolerance)
                return false;
        }
        return true;
    }
    if (pixels.components == 4) {
        for (size_t i = 0; i + 3 < pixels.data.size(); i += 4) {
            if (pixels.data[i] || pixels.data[i + 1] || pixels.data[i + 2])
                return false;
        }
        return true;
    }
    return pixels.components == 1;
}

// With four components only the last one counts, which loses nothing when isNeutral() accepted the
// image. With three it is the mean rounded to nearest: 10, 11, 11 gives 33 / 3 = 11.
Pixels toGrey(const Pixels &pixels)
{
    if (pixels.components == 1)
        return pixels;
    Pixels grey{pixels.width, pixels.height, 1, std::vector<uint8_t>(size_t(pixels.width) * size_t(pixels.height))};
    const size_t n = size_t(pixels.components);
    for (size_t i = 0; i < grey.data.size(); ++i) {
        const uint8_t *p = pixels.data.data() + i * n;
        grey.data[i] = n == 4 ? uint8_t(255 - p[3]) : uint8_t((p[0] + p[1] + p[2] + 1) / 3);
    }
    return grey;
}

// Gives nothing when the image has more than `maxColours` colours. Indices are one byte, so
// `maxColours` must not exceed 256.
std::optional<Palette> exactPalette(const Pixels &pixels, int maxColours)
{
    const int n = pixels.components;
    if (n < 1 || n > 4)
        return std::nullopt;
    Palette palette;
    palette.components = n;
    palette.indices.resize(size_t(pixels.width) * size_t(pixels.height));
    QHash<quint32, uint8_t> known;
    quint32 last = ~0u;
    uint8_t lastIndex = 0;
    for (size_t i = 0; i < palette.indices.size(); ++i) {
        const uint8_t *p = pixels.data.data() + i * size_t(n);
        quint32 key = 0;
        // Packs the components into one 32-bit key, which is why more than four are refused above.
        for (int c = 0; c < n; ++c)
            key = (key << 8) | p[c];
        if (key != last) {
            auto found = known.constFind(key);
            if (found == known.constEnd()) {
                if (known.size() >= maxColours)
                    return std::nullopt;
                // The size before the insertion is the new colour's index, matching its place in
                // `colours`, which grows in the same step.
                found = known.insert(key, uint8_t(known.size()));
                palette.colours.insert(palette.colours.end(), p, p + n);
            }
            last = key;
            lastIndex = *found;
        }
        palette.indices[i] = lastIndex;
    }
    return palette;
}

// Each index must refer to an entry in `colours`, as it is not checked here; copying stops at the
// shorter of the indices and the pixel buffer.
Pixels expanded(const Palette &palette, int width, int height)
{
    const int n = palette.components;
    Pixels pixels{width, height, n, std::vector<uint8_t>(size_t(width) * size_t(height) * size_t(n))};
    for (size_t i = 0; i < palette.indices.size() && i * size_t(n) < pixels.data.size(); ++i)
        std::memcpy(pixels.data.data() + i * size_t(n), palette.colours.data() + size_t(palette.indices[i]) * size_t(n),
                    size_t(n));
    return pixels;
}

// Packs from the high bits down and starts each row on a new byte. At 2 bits and width 5 a row
// takes (10 + 7) / 8 = 2 bytes: pixels 0 to 3 use shifts 6, 4, 2 and 0, and pixel 4 starts the
// second byte. `bits` must be 1, 2, 4 or 8.
std::vector<uint8_t> packedIndices(const Palette &palette, int width, int height, int bits)
{
    const size_t rowBytes = (size_t(width) * size_t(bits) + 7) / 8;
    std::vector<uint8_t> packed(rowBytes * size_t(height), 0);
    const int perByte = 8 / bits;
    for (int y = 0; y < height; ++y) {
        const uint8_t *in = palette.indices.data() + size_t(y) * size_t(width);
        uint8_t *out = packed.data() + size_t(y) * rowBytes;
        for (int x = 0; x < width; ++x) {
            const int shift = 8 - bits * (x % perByte + 1);
            // The value is OR-ed into a zeroed byte, so an index too large for `bits` would spill
            // into its neighbour.
            out[x / perByte] |= uint8_t(in[x] << shift);
        }
    }
    return packed;
}

// Rounds up to a depth that divides a byte evenly, as packedIndices() needs: 5 colours take 4
// bits, 17 take 8.
int bitsFor(int colours)
{
    return colours <= 2 ? 1 : colours <= 4 ? 2 : colours <= 16 ? 4 : 8;
}

} // namespace ImagePixels
