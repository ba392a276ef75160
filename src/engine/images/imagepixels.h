#pragma once

#include <QImage>

#include <cstdint>
#include <optional>
#include <vector>

// Decoded image samples, 8 bits per component, rows top to bottom, components interleaved.
struct Pixels
{
    int width = 0;
    int height = 0;
    int components = 0; // 1 grey, 3 RGB, 4 CMYK
    std::vector<uint8_t> data;

    bool isValid() const
    {
        return width > 0 && height > 0 && components > 0
            && data.size() == size_t(width) * size_t(height) * size_t(components);
    }
    size_t rowBytes() const { return size_t(width) * size_t(components); }
};

// Up to 256 colours and, for each pixel, the index of its colour.
struct Palette
{
    int components = 0;
    std::vector<uint8_t> colours; // entries × components
    std::vector<uint8_t> indices; // one per pixel
    int size() const { return components ? int(colours.size()) / components : 0; }
};

namespace ImagePixels {

// The image's lightness in 8-bit grey (grey as it is; RGB weighted as JPEG's luma), each pixel
// the mean of a `reduction` × `reduction` block (the last ones partial): what page renders are
// compared on.
QImage lightness(const Pixels &pixels, int reduction = 1);

// Resampled to `width` × `height` (not larger) by averaging the area each new pixel covers.
Pixels downsampled(const Pixels &pixels, int width, int height);

// Whether every pixel is a neutral grey: R = G = B within `tolerance`, or for CMYK no cyan,
// magenta or yellow at all.
bool isNeutral(const Pixels &pixels, int tolerance);
// The one-component image of a neutral one (CMYK black becomes grey's darkness).
Pixels toGrey(const Pixels &pixels);

// The image's own colours when it has at most `maxColours`, else nothing.
std::optional<Palette> exactPalette(const Pixels &pixels, int maxColours = 256);
// At most `levels` greys for a grey image, chosen to keep its histogram's mean error least
// (Lloyd's iteration from the quantiles), mapped without dithering.
Palette greyLevels(const Pixels &grey, int levels);
// The pixels a palette draws.
Pixels expanded(const Palette &palette, int width, int height);
// The indices packed `bits` to a sample (1, 2, 4 or 8), rows padded to whole bytes.
std::vector<uint8_t> packedIndices(const Palette &palette, int width, int height, int bits);
// The fewest bits a sample needs for `colours` palette entries.
int bitsFor(int colours);

} // namespace ImagePixels
