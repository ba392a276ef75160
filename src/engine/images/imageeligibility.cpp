/*
 * Decides from an image's dictionary whether it may be rewritten, and turns its data into plain
 * samples. eligible() describes the image, readStored() copies its bytes out of qpdf,
 * decodeStored() works on those bytes alone, and spaceOf() goes back to qpdf for the colour space;
 * decode() runs the last three in a row. Only the middle step is free of qpdf objects, which is
 * what lets it run on another thread. Indexed images take a separate path through isExpandable()
 * and expanded(), and drawnImages() gathers the images to consider. Whatever does not pass the
 * checks gives an empty optional.
 */
#include "engine/images/imageeligibility.h"

#include "engine/images/imagecodecs.h"
#include "engine/images/imageencodings.h"
#include "engine/images/jpeg2000decoding.h"

#include <qpdf/QPDF.hh>

#include <string>

namespace ImageOptimizer {
namespace {

// Gives the number of components of a colour space, or 0 for one that is not handled, which
// callers treat as a refusal. Four components come only from the name /DeviceCMYK: an ICC profile
// with /N 4 gives 0.
int componentsOf(QPDFObjectHandle space)
{
    if (space.isName()) {
        const std::string name = space.getName();
        return name == "/DeviceGray" ? 1 : name == "/DeviceRGB" ? 3 : name == "/DeviceCMYK" ? 4 : 0;
    }
    // The calibrated and ICC spaces are pairs of a family name and its parameters. /Indexed and
    // /Separation arrays have four items and end here.
    if (!space.isArray() || space.getArrayNItems() != 2)
        return 0;
    QPDFObjectHandle family = space.getArrayItem(0), parameters = space.getArrayItem(1);
    if (family.isNameAndEquals("/ICCBased") && parameters.isStream()) {
        QPDFObjectHandle n = parameters.getDict().getKey("/N");
        return n.isInteger() && (n.getIntValue() == 1 || n.getIntValue() == 3) ? int(n.getIntValue()) : 0;
    }
    if (family.isNameAndEquals("/CalGray"))
        return 1;
    if (family.isNameAndEquals("/CalRGB"))
        return 3;
    return 0;
}

// Names the coding of an image with at most one filter; the /Filter may be a name or an array of
// one. An empty array counts as no filter. A chain of filters, or any filter not listed, gives
// nothing.
std::optional<Coding> codingOf(QPDFObjectHandle dict)
{
    QPDFObjectHandle filter = dict.getKey("/Filter");
    if (filter.isArray()) {
        if (filter.getArrayNItems() > 1)
            return std::nullopt;
        filter = filter.getArrayNItems() ? filter.getArrayItem(0) : QPDFObjectHandle::newNull();
    }
    if (filter.isNull())
        return Coding::Plain;
    if (filter.isNameAndEquals("/FlateDecode"))
        return Coding::Flate;
    if (filter.isNameAndEquals("/DCTDecode"))
        return Coding::Jpeg;
    if (filter.isNameAndEquals("/JPXDecode"))
        return Coding::Jpeg2000;
    return std::nullopt;
}

// What no rewrite of the image may touch: a stencil mask, a /Decode mapping, a colour key, and
// what other programs attach.
bool leftAlone(QPDFObjectHandle dict)
{
    if (dict.getKey("/ImageMask").isBool() && dict.getKey("/ImageMask").getBoolValue())
        return true;
    // The mere presence of /Decode is enough, even if it spells out the default mapping. /Mask
    // counts only as an array, a colour key, whose sample values would no longer fit changed
    // pixels; a mask that is a stream does not stop a rewrite.
    return dict.hasKey("/Decode") || dict.getKey("/Mask").isArray() || dict.hasKey("/Alternates")
        || dict.hasKey("/OPI") || dict.hasKey("/SMaskInData");
}

// What indexedOf() learned of a palette image: the space its colours are in, the components of
// each colour, the bits of each index and the number of colours.
struct Indexed
{
    QPDFObjectHandle base;
    int components = 0;
    int bits = 0;
    int entries = 0;
};

std::optional<Indexed> indexedOf(QPDFObjectHandle dict)
{
    QPDFObjectHandle space = dict.getKey("/ColorSpace");
    if (leftAlone(dict) || !space.isArray() || space.getArrayNItems() != 4
        || !space.getArrayItem(0).isNameAndEquals("/Indexed"))
        return std::nullopt;
    const std::optional<Coding> coding = codingOf(dict);
    QPDFObjectHandle bits = dict.getKey("/BitsPerComponent"), hival = space.getArrayItem(2);
    // Filled in before the checks below: an unhandled base space leaves `components` at 0, which
    // they refuse.
    Indexed indexed{space.getArrayItem(1), componentsOf(space.getArrayItem(1)), 0, 0};
    if (!coding || *coding == Coding::Jpeg || indexed.components == 0 || !bits.isInteger() || !hival.isInteger()
        || hival.getIntValue() < 0 || hival.getIntValue() > 255)
        return std::nullopt;
    indexed.bits = int(bits.getIntValue());
    // The dictionary gives the highest index, not the count: 15 means 16 colours.
    indexed.entries = int(hival.getIntValue()) + 1;
    if (indexed.bits != 1 && indexed.bits != 2 && indexed.bits != 4 && indexed.bits != 8)
        return std::nullopt;
    return indexed;
}

// JPEG 2000 data states its own depth and, without /ColorSpace, its own colours: both are
// checked when it is decoded. Its colour spaces here are those of one or three components.
std::optional<Eligible> eligibleJpeg2000(QPDFObjectHandle dict)
{
    QPDFObjectHandle bits = dict.getKey("/BitsPerComponent"), space = dict.getKey("/ColorSpace");
    if (!bits.isNull() && !(bits.isInteger() && bits.getIntValue() == 8))
        return std::nullopt;
    // Without a /ColorSpace the image is accepted with 0 components, and decodeJpeg2000() settles
    // the colours. `deviceColour` is provisional in that case: an ICC profile in the file turns it
    // off there.
    Eligible image{Coding::Jpeg2000, 0, 8, true};
    if (space.isNull())
        return image;
    image.components = componentsOf(space);
    image.deviceColour = space.isNameAndEquals("/DeviceRGB");
    if (image.components != 1 && image.components != 3)
        return std::nullopt;
    return image;
}

// Whether `profile`'s header says it maps `components` colours.
bool profileFits(const std::string &profile, int components)
{
    // An ICC header is 128 bytes long and names its colour space in the four bytes from offset 16,
    // padded with a space: hence "RGB ". The length test comes first because compare() throws on a
    // string shorter than 16 bytes.
    return profile.size() >= 128 && profile.compare(16, 4, components == 1 ? "GRAY" : "RGB ") == 0;
}

std::optional<Samples> decodeJpeg2000(const Stored &stored)
{
    std::optional<Jpeg2000Decoding::Image> jpx = Jpeg2000Decoding::decode(
        std::string_view(reinterpret_cast<const char *>(stored.bytes.data()), stored.bytes.size()),
        ImageEncodings::kLargestPixels);
    // The size in the dictionary must agree with the file's, since callers go by the dictionary.
    if (!jpx || jpx->pixels.width != stored.width || jpx->pixels.height != stored.height)
        return std::nullopt;
    // Taken before the pixels are moved out on the next line.
    const int components = jpx->pixels.components;
    Samples samples{std::move(jpx->pixels), -1, SampleSpace::Own, {}, stored.image.deviceColour, true};
    // The image's own colour space overrides its file's.
    if (stored.ownSpace)
        return components == stored.image.components ? std::optional<Samples>(std::move(samples)) : std::nullopt;
    // With neither a /ColorSpace nor a profile, the number of components alone picks the device
    // space.
    if (jpx->iccProfile.empty()) {
        samples.space = components == 1 ? SampleSpace::DeviceGray : SampleSpace::DeviceRGB;
        return samples;
    }
    if (!profileFits(jpx->iccProfile, components))
        return std::nullopt;
    samples.space = SampleSpace::IccProfile;
    samples.iccProfile = std::move(jpx->iccProfile);
    // Colours defined by a profile are no longer device colours, so this overrides what
    // eligibleJpeg2000() assumed.
    samples.deviceColour = false;
    return samples;
}

// Copies the first `size` bytes, so that the result no longer depends on qpdf's buffer. The caller
// must have checked that the buffer holds that many.
std::vector<uint8_t> bytesOf(const std::shared_ptr<Buffer> &buffer, size_t size)
{
    return std::vector<uint8_t>(buffer->getBuffer(), buffer->getBuffer() + size);
}

} // namespace

// Looks at the dictionary only. expanded() can still give nothing afterwards, when the palette or
// the data turns out too short or the image too large.
bool isExpandable(QPDFObjectHandle dict)
{
    return indexedOf(dict).has_value();
}

std::optional<Expanded> expanded(QPDFObjectHandle stream, int width, int height)
{
    std::optional<Indexed> indexed = indexedOf(stream.getDict());
    if (!indexed || qint64(width) * height > ImageEncodings::kLargestPixels)
        return std::nullopt;
    // Item 3 exists, because indexedOf() accepted only arrays of four. The palette may be a string
    // or a stream; anything else leaves `lookup` empty, which the size test below refuses.
    QPDFObjectHandle table = stream.getDict().getKey("/ColorSpace").getArrayItem(3);
    std::string lookup;
    if (table.isString())
        lookup = table.getStringValue();
    else if (table.isStream()) {
        const std::shared_ptr<Buffer> colours = table.getStreamData(qpdf_dl_generalized);
        lookup.assign(reinterpret_cast<const char *>(colours->getBuffer()), colours->getSize());
    }
    const size_t components = size_t(indexed->components);
    // 16 colours of three components need 48 bytes. With this settled, the lookups in the loop
    // stay inside the string once the index is clamped.
    if (lookup.size() < size_t(indexed->entries) * components)
        return std::nullopt;
    const std::shared_ptr<Buffer> data = stream.getStreamData(qpdf_dl_generalized);
    // Rows start on a whole byte: 10 pixels of 2 bits are 20 bits, which take 3 bytes.
    const size_t rowBytes = (size_t(width) * size_t(indexed->bits) + 7) / 8;
    // Short data is drawn padded: rewriting it would change what is drawn.
    if (data->getSize() < rowBytes * size_t(height))
        return std::nullopt;
    Expanded image{{width, height, indexed->components, {}}, indexed->base,
                   indexed->base.isNameAndEquals("/DeviceRGB")};
    image.pixels.data.resize(size_t(width) * size_t(height) * components);
    const uint8_t *rows = data->getBuffer();
    const int perByte = 8 / indexed->bits;
    const int mask = (1 << indexed->bits) - 1;
    uint8_t *out = image.pixels.data.data();
    for (int y = 0; y < height; ++y) {
        const uint8_t *row = rows + size_t(y) * rowBytes;
        for (int x = 0; x < width; ++x) {
            // The leftmost pixel sits in the highest bits. At 2 bits a byte holds 4 pixels, so x =
            // 5 is the second pixel of byte 1: the shift is 8 - 2 * 2 = 4, and the mask 3 keeps
            // bits 5 and 4.
            const int shift = 8 - indexed->bits * (x % perByte + 1);
            // Indices past the palette draw its last colour.
            const int index = std::min((row[x / perByte] >> shift) & mask, indexed->entries - 1);
            for (size_t c = 0; c < components; ++c)
                *out++ = uint8_t(lookup[size_t(index) * components + c]);
        }
    }
    return image;
}

// Checks the dictionary from the general to the particular. JPEG 2000 branches off before the
// depth and colour space are required, because its file can supply them.
std::optional<Eligible> eligible(QPDFObjectHandle dict)
{
    if (leftAlone(dict))
        return std::nullopt;
    const std::optional<Coding> coding = codingOf(dict);
    if (!coding)
        return std::nullopt;
    if (*coding == Coding::Jpeg2000)
        return eligibleJpeg2000(dict);
    // JPEG parameters (a colour transform) would change what the data decodes to.
    if (*coding == Coding::Jpeg && !dict.getKey("/DecodeParms").isNull())
        return std::nullopt;
    QPDFObjectHandle bits = dict.getKey("/BitsPerComponent");
    Eligible image;
    image.coding = *coding;
    // A missing or non-integer depth becomes 0, which neither of the depth tests below accepts.
    image.bits = bits.isInteger() ? int(bits.getIntValue()) : 0;
    QPDFObjectHandle space = dict.getKey("/ColorSpace");
    image.components = componentsOf(space);
    image.deviceColour = space.isNameAndEquals("/DeviceRGB") || space.isNameAndEquals("/DeviceCMYK");
    if (image.components == 0)
        return std::nullopt;
    // One bit is accepted for plain /DeviceGray alone; one-component calibrated or ICC spaces need
    // 8 bits like the rest.
    if (image.bits == 1 && image.components == 1 && space.isNameAndEquals("/DeviceGray")
        && *coding != Coding::Jpeg)
        return image;
    // JPEG with four components is refused here because decodeJpeg() does not decode CMYK.
    if (image.bits != 8 || (*coding == Coding::Jpeg && image.components == 4))
        return std::nullopt;
    return image;
}

std::optional<Stored> readStored(QPDFObjectHandle stream, const Eligible &image, int width, int height)
{
    if (qint64(width) * height > ImageEncodings::kLargestPixels)
        return std::nullopt;
    // The last field records whether the dictionary has a /ColorSpace, so that decodeJpeg2000()
    // need not go back to the dictionary.
    Stored stored{image, width, height, {}, !stream.getDict().getKey("/ColorSpace").isNull()};
    // JPEG data is copied still compressed, which leaves the costly decoding to decodeStored().
    if (image.coding == Coding::Jpeg || image.coding == Coding::Jpeg2000) {
        const std::shared_ptr<Buffer> raw = stream.getRawStreamData();
        stored.bytes = bytesOf(raw, raw->getSize());
        return stored;
    }
    const std::shared_ptr<Buffer> data = stream.getStreamData(qpdf_dl_generalized);
    const size_t rowBytes = (size_t(width) * size_t(image.components) * size_t(image.bits) + 7) / 8;
    // Short data is drawn padded: rewriting it would change what is drawn.
    if (data->getSize() < rowBytes * size_t(height))
        return std::nullopt;
    // Bytes beyond the last row are dropped, so `bytes` holds exactly `height` rows.
    stored.bytes = bytesOf(data, rowBytes * size_t(height));
    return stored;
}

std::optional<Samples> decodeStored(Stored stored)
{
    // Refers into `stored`, which stays valid below because only `stored.bytes` is moved away, not
    // the image description.
    const Eligible &image = stored.image;
    if (image.coding == Coding::Jpeg2000)
        return decodeJpeg2000(stored);
    if (image.coding == Coding::Jpeg) {
        std::optional<ImageCodecs::Jpeg> jpeg = ImageCodecs::decodeJpeg(
            std::string_view(reinterpret_cast<const char *>(stored.bytes.data()), stored.bytes.size()),
            ImageEncodings::kLargestPixels);
        // The dictionary and the JPEG's own header must agree on size and components; otherwise
        // the samples would not suit the colour space they are given.
        if (!jpeg || jpeg->pixels.width != stored.width || jpeg->pixels.height != stored.height
            || jpeg->pixels.components != image.components)
            return std::nullopt;
        return Samples{std::move(jpeg->pixels), jpeg->subsampling, SampleSpace::Own, {}, image.deviceColour, true};
    }
    // The samples stay as they were in the stream. Those of a 1-bit image are therefore still
    // packed eight to a byte, and the caller has to go by the image's `bits` before reading them
    // as one byte a component.
    Pixels pixels{stored.width, stored.height, image.components, std::move(stored.bytes)};
    return Samples{std::move(pixels), -1, SampleSpace::Own, {}, image.deviceColour, false};
}

QPDFObjectHandle spaceOf(QPDFObjectHandle stream, SampleSpace space, const std::string &iccProfile)
{
    switch (space) {
    case SampleSpace::DeviceGray:
        return QPDFObjectHandle::newName("/DeviceGray");
    case SampleSpace::DeviceRGB:
        return QPDFObjectHandle::newName("/DeviceRGB");
    case SampleSpace::IccProfile: {
        // Each call adds another stream to the document, so call this once for an image whose
        // result is kept.
        QPDFObjectHandle profile = QPDFObjectHandle::newStream(stream.getOwningQPDF(), iccProfile);
        // Counts on a profile that passed profileFits(): it is then long enough for compare(), and
        // is RGB if it is not grey.
        const int components = iccProfile.compare(16, 4, "GRAY") == 0 ? 1 : 3;
        profile.getDict().replaceKey("/N", QPDFObjectHandle::newInteger(components));
        return QPDFObjectHandle::newArray({QPDFObjectHandle::newName("/ICCBased"), profile});
    }
    case SampleSpace::Own:
        break;
    }
    // The value is null if the dictionary has no /ColorSpace. decodeStored() reports Own for a
    // JPEG 2000 image only when there is one.
    return stream.getDict().getKey("/ColorSpace");
}

std::optional<Decoded> decode(QPDFObjectHandle stream, const Eligible &image, int width, int height)
{
    std::optional<Stored> stored = readStored(stream, image, width, height);
    // Either step may give nothing, and spaceOf() runs only after both succeed, so a failed decode
    // adds no profile stream to the document.
    std::optional<Samples> samples = stored ? decodeStored(std::move(*stored)) : std::nullopt;
    if (!samples)
        return std::nullopt;
    return Decoded{std::move(samples->pixels), samples->subsampling, spaceOf(stream, samples->space, samples->iccProfile),
                   samples->deviceColour, samples->lossy};
}

DrawnImages drawnImages(std::vector<QPDFPageObjectHelper> pages)
{
    DrawnImages drawn;
    std::set<QPDFObjGen> seen;
    for (QPDFPageObjectHelper page : pages) {
        page.forEachImage(true, [&](QPDFObjectHandle &image, QPDFObjectHandle &, const std::string &) {
            // An image drawn on several pages, or several times on one, is recorded at its first
            // appearance only.
            if (!seen.insert(image.getObjGen()).second)
                return;
            drawn.images.push_back(image);
            for (const char *key : {"/SMask", "/Mask"}) {
                // A colour key /Mask is an array and is passed over. A mask can be in both
                // collections, if a page also draws it as an image, so callers have to look it up
                // in `masks`.
                QPDFObjectHandle mask = image.getDict().getKey(key);
                if (mask.isStream())
                    drawn.masks.insert(mask.getObjGen());
            }
        });
    }
    return drawn;
}

} // namespace ImageOptimizer
