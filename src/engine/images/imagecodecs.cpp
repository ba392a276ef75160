/*
 * Turns pixels into the compressed bytes of PDF image streams and JPEG bytes back into pixels,
 * with TurboJPEG, zlib, libtiff and libimagequant doing the coding. The public functions do not
 * call one another, and their working data is local to the call. What outlasts a call is libtiff's
 * error handlers, silenced for the whole process, and the calling thread's OpenMP thread count.
 * Flate and Group 4 take a detour: deflate() packs the rows plain and PNG-filtered and keeps the
 * smaller, while encodeG4() writes a TIFF into memory and lifts its one coded strip out again.
 */
#include "engine/images/imagecodecs.h"

#include <turbojpeg.h>
#include <tiffio.h>
#include <zlib.h>

extern "C" {
#include <libimagequant.h>
}

#include <omp.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace ImageCodecs {
namespace {

// Ties a TurboJPEG handle to a scope, so that the early returns of decodeJpeg() and encodeJpeg()
// release it. Keep it a local that is not copied: two copies would destroy one handle twice.
struct TurboHandle
{
    explicit TurboHandle(tjhandle h) : handle(h) {}
    ~TurboHandle()
    {
        if (handle)
            tjDestroy(handle);
    }
    tjhandle handle;
};

// A TIFF file in memory, for libtiff's client I/O.
struct MemoryFile
{
    std::string bytes;
    // May lie past the end of `bytes` after a seek: a read there gets nothing, a write fills the
    // gap with zeros first.
    toff_t position = 0;
};

tsize_t readMemory(thandle_t handle, tdata_t buffer, tsize_t size)
{
    auto *file = static_cast<MemoryFile *>(handle);
    // toff_t is unsigned, so size minus position would wrap to a huge number once the position is
    // past the end; the test makes it 0 bytes left.
    const toff_t available = file->position < file->bytes.size() ? file->bytes.size() - file->position : 0;
    const size_t count = std::min<size_t>(size_t(size), available);
    std::memcpy(buffer, file->bytes.data() + file->position, count);
    file->position += count;
    return tsize_t(count);
}

tsize_t writeMemory(thandle_t handle, tdata_t buffer, tsize_t size)
{
    auto *file = static_cast<MemoryFile *>(handle);
    // Grows the file but does not shrink it, because libtiff goes back to fill in offsets it wrote
    // earlier: 4 bytes written at position 4 of a 100-byte file must leave it 100 bytes long.
    if (file->position + toff_t(size) > file->bytes.size())
        file->bytes.resize(file->position + toff_t(size));
    std::memcpy(file->bytes.data() + file->position, buffer, size_t(size));
    file->position += toff_t(size);
    return size;
}

toff_t seekMemory(thandle_t handle, toff_t offset, int whence)
{
    auto *file = static_cast<MemoryFile *>(handle);
    // Any other `whence` counts from the start, as SEEK_SET does. A negative offset arrives as a
    // wrapped unsigned value, and the addition wraps it back to the right place.
    const toff_t base = whence == SEEK_CUR ? file->position : whence == SEEK_END ? file->bytes.size() : 0;
    file->position = base + offset;
    return file->position;
}

// There is nothing to release: the MemoryFile belongs to the caller, and encodeG4() still needs
// its bytes after TIFFClose to open them for reading.
int closeMemory(thandle_t)
{
    return 0;
}

toff_t sizeOfMemory(thandle_t handle)
{
    return static_cast<MemoryFile *>(handle)->bytes.size();
}

// Returning 0 tells libtiff that the file cannot be mapped, so it fetches data through
// readMemory() instead.
int mapNothing(thandle_t, tdata_t *, toff_t *)
{
    return 0;
}

void unmapNothing(thandle_t, tdata_t, toff_t)
{
}

// libtiff holds on to the address of `file` as its client handle, so `file` must neither move nor
// die before TIFFClose.
TIFF *openMemory(MemoryFile &file, const char *mode)
{
    // libtiff would print its complaints on stderr; a failed encode is simply not used. Its
    // handlers are global: silenced once, not by every worker at the same time.
    static const bool silenced = (TIFFSetErrorHandler(nullptr), TIFFSetWarningHandler(nullptr), true);
    Q_UNUSED(silenced);
    return TIFFClientOpen("memory", mode, &file, readMemory, writeMemory, seekMemory, closeMemory,
                          sizeOfMemory, mapNothing, unmapNothing);
}

// zlib's best level costs three to eight times its default on image data for about 5 %: worth
// it on screenshots and figures, not on megabytes of scanned pages.
constexpr size_t kBestLevelLimit = size_t(2) << 20;

// Packs everything in one call. An empty result can only mean failure, since zlib gives a few
// bytes of header and checksum even for empty input; deflate() relies on that.
std::string deflateWhole(const uint8_t *data, size_t size, bool quick)
{
    // The worst case for this size, so the output buffer cannot turn out too small. compress2()
    // then replaces it with the length really used, to which `out` is cut.
    uLongf bound = compressBound(uLong(size));
    std::string out(bound, '\0');
    const int level = quick ? Z_BEST_SPEED : size <= kBestLevelLimit ? Z_BEST_COMPRESSION : Z_DEFAULT_COMPRESSION;
    if (compress2(reinterpret_cast<Bytef *>(out.data()), &bound, data, uLong(size), level) != Z_OK)
        return {};
    out.resize(bound);
    return out;
}

// Picks the neighbour closest to a + b - c, where a is to the left, b above and c above left. With
// 10, 20 and 12 the estimate is 18, the distances are 8, 2 and 6, and b wins. Ties go to a, then
// b: a PNG decoder repeats the choice in that order, so changing it would corrupt the image.
int paeth(int a, int b, int c)
{
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// Each row filtered the way that leaves the smallest sum of magnitudes, PNG's usual heuristic.
std::vector<uint8_t> pngFiltered(const uint8_t *data, size_t rowBytes, int rows, int bpp)
{
    std::vector<uint8_t> out;
    out.reserve((rowBytes + 1) * size_t(rows));
    // `zero` stands for the missing row above the first one, as PNG decoders assume.
    std::vector<uint8_t> zero(rowBytes, 0), trial(rowBytes), best(rowBytes);
    for (int y = 0; y < rows; ++y) {
        const uint8_t *row = data + size_t(y) * rowBytes;
        const uint8_t *above = y ? row - rowBytes : zero.data();
        long bestCost = -1;
        uint8_t bestType = 0;
        // The numbers are PNG's own filter types: none, left, above, average and Paeth. The
        // decoder reads them back from the byte before each row.
        for (uint8_t type = 0; type < 5; ++type) {
            long cost = 0;
            for (size_t x = 0; x < rowBytes; ++x) {
                // Neighbours come from the unfiltered data, because a decoder has already restored
                // those bytes when it needs them. The first `bpp` bytes of a row have no left
                // neighbour and use 0.
                const int a = x >= size_t(bpp) ? row[x - size_t(bpp)] : 0;
                const int b = above[x];
                const int c = x >= size_t(bpp) ? above[x - size_t(bpp)] : 0;
                int predicted = 0;
                switch (type) {
                case 1: predicted = a; break;
                case 2: predicted = b; break;
                case 3: predicted = (a + b) / 2; break;
                case 4: predicted = paeth(a, b, c); break;
                default: break;
                }
                // The difference wraps modulo 256 and the decoder's addition wraps it back. 5
                // predicted as 10 gives 251, which the cost below counts as 256 - 251 = 5, the
                // size of the step and not of the byte.
                const uint8_t value = uint8_t(row[x] - predicted);
                trial[x] = value;
                cost += value < 128 ? value : 256 - value;
            }
            // Only a strictly smaller cost replaces the best, so a tie keeps the lower filter
            // type. The swap leaves the old best row in `trial`, which the next type overwrites
            // completely.
            if (bestCost < 0 || cost < bestCost) {
                bestCost = cost;
                bestType = type;
                best.swap(trial);
            }
        }
        out.push_back(bestType);
        out.insert(out.end(), best.begin(), best.end());
    }
    return out;
}

} // namespace

std::optional<Jpeg> decodeJpeg(std::string_view data, qint64 maxPixels, bool lumaOnly)
{
    TurboHandle decoder(tjInitDecompress());
    if (!decoder.handle || data.empty())
        return std::nullopt;
    auto *bytes = reinterpret_cast<unsigned char *>(const_cast<char *>(data.data()));
    int width = 0, height = 0, subsampling = 0, colourspace = 0;
    // The header is read first so that the size is checked before any memory is taken for pixels.
    // The product is 64-bit because JPEG sides go up to 65535, and 65535 x 65535 does not fit an
    // int.
    if (tjDecompressHeader3(decoder.handle, bytes, (unsigned long)data.size(), &width, &height, &subsampling,
                            &colourspace)
            != 0
        || width <= 0 || height <= 0 || qint64(width) * height > maxPixels)
        return std::nullopt;
    if (colourspace == TJCS_CMYK || colourspace == TJCS_YCCK)
        return std::nullopt;
    const bool grey = colourspace == TJCS_GRAY || lumaOnly;
    Jpeg jpeg;
    jpeg.subsampling = subsampling;
    jpeg.pixels = {width, height, grey ? 1 : 3, {}};
    jpeg.pixels.data.resize(jpeg.pixels.rowBytes() * size_t(height));
    // The 0 after the width is the pitch and means rows without padding. TJFLAG_STOPONWARNING
    // turns data that the decoder could patch up, such as a truncated scan, into a failure, so no
    // invented pixels get through.
    if (tjDecompress2(decoder.handle, bytes, (unsigned long)data.size(), jpeg.pixels.data.data(), width, 0, height,
                      grey ? TJPF_GRAY : TJPF_RGB, TJFLAG_STOPONWARNING)
        != 0)
        return std::nullopt;
    return jpeg;
}

std::string encodeJpeg(const Pixels &pixels, int quality, bool progressive, int subsampling)
{
    if (!pixels.isValid() || (pixels.components != 1 && pixels.components != 3))
        return {};
    TurboHandle encoder(tjInitCompress());
    if (!encoder.handle)
        return {};
    // Grey pixels override whatever subsampling was asked for. For colour, a negative value or
    // TJSAMP_GRAY, which would drop the colour, becomes 4:2:0.
    const bool grey = pixels.components == 1;
    if (grey)
        subsampling = TJSAMP_GRAY;
    else if (subsampling < 0 || subsampling == TJSAMP_GRAY)
        subsampling = TJSAMP_420;
    // Starting from null lets TurboJPEG allocate the buffer and grow it as needed, which makes
    // tjFree() the only right way to release it.
    unsigned char *out = nullptr;
    unsigned long size = 0;
    const int flags = progressive ? TJFLAG_PROGRESSIVE : 0;
    const int rc = tjCompress2(encoder.handle, pixels.data.data(), pixels.width, 0, pixels.height,
                               grey ? TJPF_GRAY : TJPF_RGB, &out, &size, subsampling, quality, flags);
    std::string encoded;
    if (rc == 0 && out)
        encoded.assign(reinterpret_cast<const char *>(out), size);
    // Runs after a failed compression too, since a buffer may have been allocated by then.
    tjFree(out);
    return encoded;
}

Flate deflate(const uint8_t *data, size_t rowBytes, int rows, int bytesPerPixel, bool quick)
{
    // The unfiltered version is always made, and the filtered one must be strictly smaller to
    // replace it, so a tie avoids the predictor. If only one of the two succeeds, that one is
    // returned.
    Flate result{deflateWhole(data, rowBytes * size_t(rows), quick), false};
    if (bytesPerPixel > 0) {
        const std::vector<uint8_t> filtered = pngFiltered(data, rowBytes, rows, bytesPerPixel);
        std::string predicted = deflateWhole(filtered.data(), filtered.size(), quick);
        if (!predicted.empty() && (result.data.empty() || predicted.size() < result.data.size()))
            result = {std::move(predicted), true};
    }
    return result;
}

std::string encodeG4(const uint8_t *bits, int width, int height)
{
    const size_t rowBytes = (size_t(width) + 7) / 8;
    MemoryFile file;
    {
        TIFF *tiff = openMemory(file, "w");
        if (!tiff)
            return {};
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(width));
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(height));
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        TIFFSetField(tiff, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
        // One strip for the whole image: Group 4 codes each row against the one above and starts
        // afresh in every strip, so a second strip could not simply be appended in a PDF stream.
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, uint32_t(height));
        // The coder's white runs are 0 bits; black is 0 in the image, so rows go in inverted.
        std::vector<uint8_t> row(rowBytes);
        bool written = true;
        for (int y = 0; y < height && written; ++y) {
            const uint8_t *in = bits + size_t(y) * rowBytes;
            // 11110000, four white pixels and four black, goes in as 00001111. Padding bits are
            // flipped too, but they lie beyond the width and are not coded.
            for (size_t i = 0; i < rowBytes; ++i)
                row[i] = uint8_t(~in[i]);
            written = TIFFWriteScanline(tiff, row.data(), uint32_t(y), 0) == 1;
        }
        // Closing writes out what libtiff still holds, including the directory that the second
        // opening needs. It comes before the test of `written` so that a failed write does not
        // leak the TIFF.
        TIFFClose(tiff);
        if (!written)
            return {};
    }
    file.position = 0;
    TIFF *tiff = openMemory(file, "r");
    if (!tiff)
        return {};
    std::string strip;
    // The raw size and raw read give the strip still coded, without the TIFF around it. A short
    // read clears the string, so half an image is not returned.
    const tmsize_t size = TIFFRawStripSize(tiff, 0);
    if (size > 0) {
        strip.resize(size_t(size));
        if (TIFFReadRawStrip(tiff, 0, strip.data(), size) != size)
            strip.clear();
    }
    TIFFClose(tiff);
    return strip;
}

std::optional<Palette> quantize(const Pixels &pixels, int maxColours)
{
    if (!pixels.isValid() || (pixels.components != 1 && pixels.components != 3))
        return std::nullopt;
    const size_t count = size_t(pixels.width) * size_t(pixels.height);
    // libimagequant takes RGBA, so grey is repeated in three channels and alpha is opaque. The
    // image object refers to this buffer without copying it; being declared first, the buffer is
    // destroyed last.
    std::vector<uint8_t> rgba(count * 4);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t *p = pixels.data.data() + i * size_t(pixels.components);
        rgba[i * 4] = p[0];
        rgba[i * 4 + 1] = pixels.components == 3 ? p[1] : p[0];
        rgba[i * 4 + 2] = pixels.components == 3 ? p[2] : p[0];
        rgba[i * 4 + 3] = 255;
    }
    // One OpenMP thread, for this thread only, set before the image is made (which sizes its work
    // by the count): libimagequant's threads spin while they wait, and its palette changed with
    // the processor count.
    omp_set_num_threads(1);
    std::unique_ptr<liq_attr, void (*)(liq_attr *)> attr(liq_attr_create(), liq_attr_destroy);
    // A `maxColours` outside libimagequant's range of 2 to 256 is refused here.
    if (!attr || liq_set_max_colors(attr.get(), maxColours) != LIQ_OK)
        return std::nullopt;
    liq_set_speed(attr.get(), 6);
    std::unique_ptr<liq_image, void (*)(liq_image *)> image(
        liq_image_create_rgba(attr.get(), rgba.data(), pixels.width, pixels.height, 0), liq_image_destroy);
    if (!image)
        return std::nullopt;
    liq_result *raw = nullptr;
    if (liq_image_quantize(image.get(), attr.get(), &raw) != LIQ_OK || !raw)
        return std::nullopt;
    std::unique_ptr<liq_result, void (*)(liq_result *)> result(raw, liq_result_destroy);
    // Full dithering would make flat areas noisy, which packs worse.
    liq_set_dithering_level(result.get(), 0.5f);
    Palette palette;
    palette.components = pixels.components;
    palette.indices.resize(count);
    if (liq_write_remapped_image(result.get(), image.get(), palette.indices.data(), count) != LIQ_OK)
        return std::nullopt;
    // Read after the remapping, which may still adjust the colours. The palette belongs to
    // `result`, so its entries are copied out, in the order the indices refer to them.
    const liq_palette *colours = liq_get_palette(result.get());
    for (unsigned i = 0; i < colours->count; ++i) {
        const liq_color &c = colours->entries[i];
        if (pixels.components == 1) {
            palette.colours.push_back(c.r);
        } else {
            palette.colours.insert(palette.colours.end(), {c.r, c.g, c.b});
        }
    }
    return palette;
}

} // namespace ImageCodecs
