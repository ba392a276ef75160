/*
 * Decodes a JPEG 2000 image from memory into interleaved 8-bit pixels with OpenJPEG, or gives
 * nothing when a step fails. decode() runs the steps in a fixed order: formatOf() picks the codec,
 * open() connects it to the bytes, decodeBounded() checks the header before decoding, isPlain()
 * judges the outcome and interleaved() copies it out. OpenJPEG keeps pointers to the Decoder's
 * source and failure flag, so a Decoder must not be moved or copied once open() has run.
 */
#include "engine/images/jpeg2000decoding.h"

#include "engine/enginelog.h"

#include <openjpeg.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace Jpeg2000Decoding {
namespace {

// A codestream claiming more tiles than this is damaged or hostile: OpenJPEG keeps state for
// each, and decoding them would take long for a picture a page holds.
constexpr quint64 kMostTiles = 65536;

// Begins with zero bytes, so its length has to come from sizeof, less the closing null; measured
// as a C string it would be empty.
constexpr char kJp2Signature[] = "\0\0\0\x0cjP  \r\n\x87\n";
constexpr char kCodestreamStart[] = "\xff\x4f\xff\x51";

// Data shorter than a signature matches neither: substr() just returns fewer bytes, and the
// comparison fails.
std::optional<OPJ_CODEC_FORMAT> formatOf(std::string_view data)
{
    if (data.substr(0, sizeof kJp2Signature - 1) == std::string_view(kJp2Signature, sizeof kJp2Signature - 1))
        return OPJ_CODEC_JP2;
    if (data.substr(0, sizeof kCodestreamStart - 1) == std::string_view(kCodestreamStart))
        return OPJ_CODEC_J2K;
    return std::nullopt;
}

// The stream's bytes, read through OpenJPEG's callbacks.
struct Source
{
    std::string_view data;
    // Never past data.size(): reading and skipping stop there and seeking refuses to go further.
    // skipSource() depends on this, as its unsigned subtraction would otherwise wrap.
    size_t at = 0;
};

OPJ_SIZE_T readSource(void *buffer, OPJ_SIZE_T size, void *user)
{
    auto *source = static_cast<Source *>(user);
    // OpenJPEG takes -1, not 0, as the end of the data.
    if (source->at >= source->data.size())
        return OPJ_SIZE_T(-1);
    const size_t count = std::min<size_t>(size, source->data.size() - source->at);
    std::memcpy(buffer, source->data.data() + source->at, count);
    source->at += count;
    return count;
}

OPJ_OFF_T skipSource(OPJ_OFF_T count, void *user)
{
    auto *source = static_cast<Source *>(user);
    if (count < 0)
        return -1;
    // Skipping past the end stops at the end and returns the distance really moved: at 90 of 100
    // bytes, a skip of 30 moves and returns 10.
    const size_t skipped = std::min<size_t>(size_t(count), source->data.size() - source->at);
    source->at += skipped;
    return OPJ_OFF_T(skipped);
}

OPJ_BOOL seekSource(OPJ_OFF_T position, void *user)
{
    auto *source = static_cast<Source *>(user);
    // The position just after the last byte is allowed; the next read then reports the end.
    if (position < 0 || size_t(position) > source->data.size())
        return OPJ_FALSE;
    source->at = size_t(position);
    return OPJ_TRUE;
}

// Errors fail the decode; so do warnings, which OpenJPEG gives for data it only half
// understood: the picture it then returns is not the one the file holds.
void noteError(const char *message, void *user)
{
    *static_cast<bool *>(user) = true;
    qCDebug(lcImages).noquote() << "JPEG 2000:" << QString::fromUtf8(message).trimmed();
}

// Owns what OpenJPEG creates, so the early returns in open(), decodeBounded() and decode() free
// whatever exists by then.
struct Decoder
{
    std::unique_ptr<opj_codec_t, void (*)(opj_codec_t *)> codec{nullptr, opj_destroy_codec};
    std::unique_ptr<opj_stream_t, void (*)(opj_stream_t *)> stream{nullptr, opj_stream_destroy};
    std::unique_ptr<opj_image_t, void (*)(opj_image_t *)> image{nullptr, opj_image_destroy};
    Source source;
    // Set by noteError() and not reset, so one message at any stage fails the whole decode.
    bool failed = false;
};

bool open(Decoder &decoder, std::string_view data, OPJ_CODEC_FORMAT format)
{
    decoder.source.data = data;
    decoder.codec.reset(opj_create_decompress(format));
    decoder.stream.reset(opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_TRUE));
    if (!decoder.codec || !decoder.stream)
        return false;
    opj_set_error_handler(decoder.codec.get(), noteError, &decoder.failed);
    opj_set_warning_handler(decoder.codec.get(), noteError, &decoder.failed);
    opj_set_info_handler(decoder.codec.get(), nullptr, nullptr);
    opj_dparameters_t parameters;
    opj_set_default_decoder_parameters(&parameters);
    // Strict mode makes OpenJPEG refuse a truncated codestream instead of returning the part it
    // could decode.
    if (!opj_setup_decoder(decoder.codec.get(), &parameters) || !opj_decoder_set_strict_mode(decoder.codec.get(), OPJ_TRUE))
        return false;
    // No function to free the user data is given, because the source is part of the Decoder and
    // not the stream's to release.
    opj_stream_set_user_data(decoder.stream.get(), &decoder.source, nullptr);
    opj_stream_set_user_data_length(decoder.stream.get(), data.size());
    opj_stream_set_read_function(decoder.stream.get(), readSource);
    opj_stream_set_skip_function(decoder.stream.get(), skipSource);
    opj_stream_set_seek_function(decoder.stream.get(), seekSource);
    return true;
}

// Reads the header and decodes, unless the header promises more than `maxPixels` or tiles.
bool decodeBounded(Decoder &decoder, qint64 maxPixels)
{
    opj_image_t *header = nullptr;
    const bool read = opj_read_header(decoder.stream.get(), decoder.codec.get(), &header);
    // Taken over before any check, so that a rejected header is freed too.
    decoder.image.reset(header);
    // The corners are compared before they are subtracted, as unsigned differences would wrap. The
    // product is taken in 64 bits: 70000 × 70000 does not fit in 32 and could slip under the
    // limit.
    if (!read || !header || decoder.failed || header->x1 <= header->x0 || header->y1 <= header->y0
        || header->numcomps == 0 || header->numcomps > 4
        || qint64(header->x1 - header->x0) * qint64(header->y1 - header->y0) > maxPixels)
        return false;
    opj_codestream_info_v2_t *info = opj_get_cstr_info(decoder.codec.get());
    const bool fewTiles = info && quint64(info->tw) * info->th <= kMostTiles;
    opj_destroy_cstr_info(&info);
    // The flag is looked at again because OpenJPEG can report success after giving a warning.
    return fewTiles && opj_decode(decoder.codec.get(), decoder.stream.get(), decoder.image.get())
        && opj_end_decompress(decoder.codec.get(), decoder.stream.get()) && !decoder.failed;
}

// One or three full-size, unsigned 8-bit colour components, in a colour space known here. Not
// sYCC: readers disagree on it (Poppler draws the samples as they are, others convert them), so a
// new image would look different in one or the other.
bool isPlain(const opj_image_t &image)
{
    const OPJ_UINT32 width = image.x1 - image.x0, height = image.y1 - image.y0;
    if (image.numcomps != 1 && image.numcomps != 3)
        return false;
    for (OPJ_UINT32 c = 0; c < image.numcomps; ++c) {
        const opj_image_comp_t &comp = image.comps[c];
        // A component that is subsampled or decoded at reduced resolution has fewer samples than
        // the image has pixels, and interleaved() would read past its end.
        if (comp.prec != 8 || comp.sgnd || comp.alpha || comp.dx != 1 || comp.dy != 1 || comp.factor
            || comp.w != width || comp.h != height || !comp.data)
            return false;
    }
    // With a profile the declared colour space is not consulted; decode() hands the profile on
    // with the pixels.
    if (image.icc_profile_len > 0)
        return true;
    switch (image.color_space) {
    // A bare codestream has no field for its colour space, so unspecified is normal there and must
    // be accepted.
    case OPJ_CLRSPC_UNSPECIFIED: return true;
    case OPJ_CLRSPC_GRAY: return image.numcomps == 1;
    case OPJ_CLRSPC_SRGB: return image.numcomps == 3;
    default: return false;
    }
}

Pixels interleaved(const opj_image_t &image)
{
    const int width = int(image.x1 - image.x0), height = int(image.y1 - image.y0);
    const int components = int(image.numcomps);
    Pixels pixels{width, height, components, std::vector<uint8_t>(size_t(width) * size_t(height) * size_t(components))};
    const size_t count = size_t(width) * size_t(height);
    for (size_t i = 0; i < count; ++i) {
        // OpenJPEG keeps each component in an array of its own, as 32-bit integers. Component 2 of
        // pixel 5 in an RGB image goes to byte 5 × 3 + 2 = 17.
        for (int c = 0; c < components; ++c)
            pixels.data[i * size_t(components) + size_t(c)] = uint8_t(std::clamp(image.comps[c].data[i], 0, 255));
    }
    return pixels;
}

} // namespace

std::optional<Image> decode(std::string_view data, qint64 maxPixels)
{
    const std::optional<OPJ_CODEC_FORMAT> format = formatOf(data);
    if (!format)
        return std::nullopt;
    Decoder decoder;
    // The order matters: only after decodeBounded() succeeds is there an image for isPlain() to
    // look at.
    if (!open(decoder, data, *format) || !decodeBounded(decoder, maxPixels) || !isPlain(*decoder.image))
        return std::nullopt;
    const opj_image_t &image = *decoder.image;
    Image decoded{interleaved(image), {}};
    // Copied, like the samples, because OpenJPEG's image is freed with the Decoder on return.
    if (image.icc_profile_len > 0 && image.icc_profile_buf)
        decoded.iccProfile.assign(reinterpret_cast<const char *>(image.icc_profile_buf), image.icc_profile_len);
    return decoded;
}

} // namespace Jpeg2000Decoding
