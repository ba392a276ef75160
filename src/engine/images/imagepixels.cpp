/*
 * Turns raw 8-bit samples into what the encoders and the quality gate need: smaller images, grey
 * versions, lightness maps and palettes. Each function takes its input by const reference or value
 * and returns a new object, so nothing is kept between calls. In the optimiser, pixels are first
 * averaged down, then tested for neutrality and turned grey, then tried as an exact palette;
 * failing that, grey ones may be quantised to a few levels. A quantised palette is expanded back
 * to pixels so that it can be judged against its source.
 */
#include "engine/images/imagepixels.h"

#include <QHash>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace ImagePixels {
namespace {

// Sums the source samples each output sample covers along one axis, weighting partly covered ones.
struct Span
{
    // Samples strictly between first and last count fully. When both are the same sample, the two
    // weights are equal.
    int first;
    int last; // inclusive
    double firstWeight;
    double lastWeight;
};

// Output i covers the source from i * scale to (i + 1) * scale. For 5 samples into 2 the scale is
// 2.5: output 0 takes samples 0 to 2 with weights 1, 1, 0.5 and output 1 takes samples 2 to 4 with
// 0.5, 1, 1, so sample 2 is shared. `to` must be above zero.
std::vector<Span> spans(int from, int to)
{
    std::vector<Span> result(static_cast<size_t>(to));
    const double scale = double(from) / double(to);
    for (int i = 0; i < to; ++i) {
        const double start = i * scale;
        const double end = std::min(double(from), (i + 1) * scale);
        Span span;
        span.first = int(start);
        span.last = std::min(from - 1, int(std::ceil(end) - 1));
        span.firstWeight = std::min(end, span.first + 1.0) - start;
        span.lastWeight = span.last > span.first ? end - span.last : span.firstWeight;
        result[size_t(i)] = span;
    }
    return result;
}

} // namespace

QImage lightness(const Pixels &pixels, int reduction)
{
    reduction = std::max(1, reduction);
    // Rounded up, so that leftover pixels at the right and bottom get a cell of their own: 10
    // pixels reduced by 3 give 4 cells, the last averaging a single column. Each cell thus holds
    // at least one pixel, and its count is never zero when it divides below.
    const int width = (pixels.width + reduction - 1) / reduction;
    const int height = (pixels.height + reduction - 1) / reduction;
    QImage image(width, height, QImage::Format_Grayscale8);
    std::vector<uint32_t> sums(static_cast<size_t>(width)), counts(static_cast<size_t>(width));
    const size_t n = size_t(pixels.components);
    for (int y = 0; y < height; ++y) {
        std::fill(sums.begin(), sums.end(), 0);
        std::fill(counts.begin(), counts.end(), 0);
        for (int row = y * reduction; row < std::min(pixels.height, (y + 1) * reduction); ++row) {
            const uint8_t *p = pixels.data.data() + size_t(row) * pixels.rowBytes();
            for (int x = 0; x < pixels.width; ++x, p += n) {
                uint32_t value;
                switch (n) {
                case 1:
                    value = p[0];
                    break;
                case 3:
                    // The weights add up to 256, so equal components come out unchanged: 255 in
                    // all three gives 255.
                    value = (p[0] * 77u + p[1] * 150u + p[2] * 29u) >> 8;
                    break;
                default: {
                    // CMYK: darkness adds up, roughly as it prints.
                    const uint32_t ink = (p[0] * 77u + p[1] * 150u + p[2] * 29u) / 256u + p[3];
                    // Capped before the subtraction, which is unsigned and would wrap: 100 of each
                    // colour with 200 of black makes 300, taken as 255, so lightness 0.
                    value = 255u - std::min(255u, ink);
                }
                }
                sums[size_t(x / reduction)] += value;
                ++counts[size_t(x / reduction)];
            }
        }
        uchar *line = image.scanLine(y);
        for (int x = 0; x < width; ++x)
            line[x] = uchar((sums[size_t(x)] + counts[size_t(x)] / 2) / counts[size_t(x)]);
    }
    return image;
}

Pixels downsampled(const Pixels &pixels, int width, int height)
{
    // Sizes are clamped to the source's, so this never enlarges.
    width = std::clamp(width, 1, pixels.width);
    height = std::clamp(height, 1, pixels.height);
    const size_t n = size_t(pixels.components);
    const std::vector<Span> across = spans(pixels.width, width);
    const std::vector<Span> down = spans(pixels.height, height);
    // `first` is tested before `last`, so a span of one sample takes its weight once.
    const auto weightOf = [](const Span &span, int i) {
        return i == span.first ? span.firstWeight : i == span.last ? span.lastWeight : 1.0;
    };
    Pixels result{width, height, pixels.components, std::vector<uint8_t>(size_t(width) * size_t(height) * n)};
    // Each new row: the source rows it covers summed into one row, which is then narrowed; one
    // row of sums is all the memory it takes.
    std::vector<double> column(pixels.rowBytes());
    for (int y = 0; y < height; ++y) {
        const Span &rows = down[size_t(y)];
        std::fill(column.begin(), column.end(), 0.0);
        double rowWeight = 0;
        for (int i = rows.first; i <= rows.last; ++i) {
            const double w = weightOf(rows, i);
            const uint8_t *in = pixels.data.data() + size_t(i) * pixels.rowBytes();
            for (size_t k = 0; k < column.size(); ++k)
                column[k] += w * in[k];
            rowWeight += w;
        }
        uint8_t *out = result.data.data() + size_t(y) * result.rowBytes();
        for (int x = 0; x < width; ++x) {
            const Span &columns = across[size_t(x)];
            for (size_t c = 0; c < n; ++c) {
                double sum = 0, weight = 0;
                for (int i = columns.first; i <= columns.last; ++i) {
                    const double w = weightOf(columns, i);
                    sum += w * column[size_t(i) * n + c];
                    weight += w;
                }
                // Dividing by both weights turns the sum into an average, and 0.5 rounds it. One
                // row of 10, 20, 30, 40, 50 narrowed to two gives 45 / 2.5 = 18 and 105 / 2.5 =
                // 42.
                out[size_t(x) * n + c] = uint8_t(std::clamp(int(sum / (weight * rowWeight) + 0.5), 0, 255));
            }
        }
    }
    return result;
}

bool isNeutral(const Pixels &pixels, int tolerance)
{
    if (pixels.components == 3) {
        for (size_t i = 0; i + 2 < pixels.data.size(); i += 3) {
            const int r = pixels.data[i], g = pixels.data[i + 1], b = pixels.data[i + 2];
            // All three pairs are compared, since small steps add up: with a tolerance of 3, the
            // pixel 100, 103, 106 passes the first two tests but differs by 6 between red and
            // blue.
            if (std::abs(r - g) > tolerance || std::abs(g - b) > tolerance || std::abs(r - b) > tolerance)
                return false;
        }
        return true;
    }
    // The tolerance plays no part here: a CMYK image is neutral only when its first three inks are
    // zero throughout, which is what lets toGrey() read black alone.
    if (pixels.components == 4) {
        for (size_t i = 0; i + 3 < pixels.data.size(); i += 4) {
            if (pixels.data[i] || pixels.data[i + 1] || pixels.data[i + 2])
                return false;
        }
        return true;
    }
    return pixels.components == 1;
}

Pixels toGrey(const Pixels &pixels)
{
    if (pixels.components == 1)
        return pixels;
    Pixels grey{pixels.width, pixels.height, 1, std::vector<uint8_t>(size_t(pixels.width) * size_t(pixels.height))};
    const size_t n = size_t(pixels.components);
    for (size_t i = 0; i < grey.data.size(); ++i) {
        const uint8_t *p = pixels.data.data() + i * n;
        // Black ink is inverted, as 0 is black in grey. For RGB, adding 1 before dividing by 3
        // rounds to nearest, and three equal components keep their value.
        grey.data[i] = n == 4 ? uint8_t(255 - p[3]) : uint8_t((p[0] + p[1] + p[2] + 1) / 3);
    }
    return grey;
}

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
        for (int c = 0; c < n; ++c)
            key = (key << 8) | p[c];
        if (key != last) {
            auto found = known.constFind(key);
            if (found == known.constEnd()) {
                // Gives up at the first colour beyond the limit, without reading the rest. The
                // limit must not exceed 256, as indices are single bytes.
                if (known.size() >= maxColours)
                    return std::nullopt;
                // The number of colours known so far is the new one's index, which matches its
                // position in `colours`.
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

// Clusters the histogram rather than the pixels, so a round costs the same for an image of any
// size. Expects one component a pixel.
Palette greyLevels(const Pixels &grey, int levels)
{
    std::array<double, 256> histogram{};
    for (const uint8_t value : grey.data)
        histogram[value] += 1;
    const double total = double(grey.data.size());
    // Start from the quantiles, so that busy ranges get more levels.
    std::vector<double> centres;
    double seen = 0;
    for (int value = 0, next = 0; value < 256 && next < levels; ++value) {
        seen += histogram[size_t(value)];
        // A value that spans several quantiles gives one centre, so there may be fewer than
        // `levels`. With 4 levels and 100 pixels, 60 black and 40 white, the thresholds are 12.5,
        // 37.5, 62.5 and 87.5: black meets two, white two, and two centres result.
        while (next < levels && seen >= total * (next + 0.5) / levels) {
            if (centres.empty() || centres.back() != value)
                centres.push_back(value);
            ++next;
        }
    }
    std::array<uint8_t, 256> nearest{};
    // Each round assigns the values to their nearest centre, then moves each centre to the mean of
    // its values. It ends when no centre moves by more than 0.01, or after 16 rounds.
    for (int round = 0; round < 16; ++round) {
        for (int value = 0; value < 256; ++value) {
            size_t best = 0;
            for (size_t c = 1; c < centres.size(); ++c) {
                if (std::abs(centres[c] - value) < std::abs(centres[best] - value))
                    best = c;
            }
            nearest[size_t(value)] = uint8_t(best);
        }
        std::vector<double> sums(centres.size()), counts(centres.size());
        for (int value = 0; value < 256; ++value) {
            sums[nearest[size_t(value)]] += histogram[size_t(value)] * value;
            counts[nearest[size_t(value)]] += histogram[size_t(value)];
        }
        bool moved = false;
        for (size_t c = 0; c < centres.size(); ++c) {
            // A centre that no pixel chose stays where it is, which avoids dividing by zero.
            const double centre = counts[c] > 0 ? sums[c] / counts[c] : centres[c];
            moved = moved || std::abs(centre - centres[c]) > 0.01;
            centres[c] = centre;
        }
        if (!moved)
            break;
    }
    // `nearest` dates from before the last move, so each level stored is the rounded mean of the
    // very values mapped to it.
    Palette palette;
    palette.components = 1;
    for (const double centre : centres)
        palette.colours.push_back(uint8_t(std::clamp(int(std::lround(centre)), 0, 255)));
    palette.indices.resize(grey.data.size());
    for (size_t i = 0; i < grey.data.size(); ++i)
        palette.indices[i] = nearest[grey.data[i]];
    return palette;
}

Pixels expanded(const Palette &palette, int width, int height)
{
    const int n = palette.components;
    Pixels pixels{width, height, n, std::vector<uint8_t>(size_t(width) * size_t(height) * size_t(n))};
    // Stops at the shorter of the indices and the pixels; pixels without an index stay zero. Each
    // index must lie within the palette's colours.
    for (size_t i = 0; i < palette.indices.size() && i * size_t(n) < pixels.data.size(); ++i)
        std::memcpy(pixels.data.data() + i * size_t(n), palette.colours.data() + size_t(palette.indices[i]) * size_t(n),
                    size_t(n));
    return pixels;
}

std::vector<uint8_t> packedIndices(const Palette &palette, int width, int height, int bits)
{
    // Rows start on a byte boundary: 3 indices of 4 bits need 12 bits and take 2 bytes.
    const size_t rowBytes = (size_t(width) * size_t(bits) + 7) / 8;
    std::vector<uint8_t> packed(rowBytes * size_t(height), 0);
    const int perByte = 8 / bits;
    for (int y = 0; y < height; ++y) {
        const uint8_t *in = palette.indices.data() + size_t(y) * size_t(width);
        uint8_t *out = packed.data() + size_t(y) * rowBytes;
        for (int x = 0; x < width; ++x) {
            // The leftmost pixel goes into the highest bits: 1, 2, 3 at 4 bits become 0x12 0x30.
            // `bits` must divide 8 and be wide enough for the largest index, or it would spill
            // into its neighbour.
            const int shift = 8 - bits * (x % perByte + 1);
            out[x / perByte] |= uint8_t(in[x] << shift);
        }
    }
    return packed;
}

// Widths go 1, 2, 4, 8, so that indices never straddle bytes: 5 colours take 4 bits, and 17 take
// 8.
int bitsFor(int colours)
{
    return colours <= 2 ? 1 : colours <= 4 ? 2 : colours <= 16 ? 4 : 8;
}

} // namespace ImagePixels
