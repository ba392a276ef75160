#pragma once

#include "engine/images/imagepixels.h"

#include <optional>
#include <string>
#include <string_view>

// JPEG 2000 images (a JP2 file or a bare codestream, as /JPXDecode holds them) decoded in memory.
namespace Jpeg2000Decoding {

struct Image
{
    Pixels pixels; // grey or RGB, 8 bits
    // The file's own ICC profile when it colours the image with one, else empty.
    std::string iccProfile;
};

// Decodes an image of one or three 8-bit, unsigned, full-size components without alpha, in grey,
// sRGB, an ICC profile, or no stated colour space. Anything else, images with more than
// `maxPixels`, and damaged or truncated data give nothing.
std::optional<Image> decode(std::string_view data, qint64 maxPixels);

} // namespace Jpeg2000Decoding
