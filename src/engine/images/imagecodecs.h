#pragma once

#include "engine/images/imagepixels.h"

#include <optional>
#include <string>
#include <string_view>

// Encoders and decoders for the image streams of a PDF, in memory.
namespace ImageCodecs {

struct Jpeg
{
    Pixels pixels;
    int subsampling = -1; // TurboJPEG's TJSAMP value of the source
};

// Decodes a baseline or progressive JPEG with one (grey) or three (colour) components; CMYK and
// damaged data give nothing. `maxPixels` bounds what is decoded. `lumaOnly` decodes colour as its
// luma, one component, skipping colour conversion.
std::optional<Jpeg> decodeJpeg(std::string_view data, qint64 maxPixels, bool lumaOnly = false);
// Encodes grey or RGB pixels. `subsampling` is a TJSAMP value, or -1 for 4:2:0 (grey: none).
// Progressive JPEG carries optimised Huffman tables. Empty on failure.
std::string encodeJpeg(const Pixels &pixels, int quality, bool progressive, int subsampling = -1);

struct Flate
{
    std::string data;
    // Set when the rows were filtered with PNG predictors (/Predictor 15), which /DecodeParms
    // must then name.
    bool predicted = false;
};
// Deflates rows of `rowBytes` bytes (at zlib's best level up to 2 MiB, or its fastest when
// `quick`, for a size to compare), with PNG predictors when `bytesPerPixel` is not 0 and that
// comes out smaller.
Flate deflate(const uint8_t *data, size_t rowBytes, int rows, int bytesPerPixel, bool quick = false);

// CCITT Group 4 data of a 1-bit image whose rows (padded to whole bytes) hold 0 for black, as
// /CCITTFaxDecode decodes it with /K -1 and /BlackIs1 false. Empty on failure.
std::string encodeG4(const uint8_t *bits, int width, int height);

// At most `maxColours` colours chosen for the look of an RGB image, mapped with light
// dithering; nothing when the image cannot be quantised.
std::optional<Palette> quantize(const Pixels &pixels, int maxColours);

} // namespace ImageCodecs
