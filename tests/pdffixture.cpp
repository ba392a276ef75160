/*
 * Generates pixel pictures, encodes them as Flate, JPEG or JPEG 2000, wraps the data in image
 * XObjects and puts these on pages of a document that is then written out. The usual path is an
 * empty document, a picture, an image stream, a page and the write. JPEG 2000 goes through
 * OpenJPEG into a memory sink, with the surrounding JP2 boxes built by hand when an ICC profile is
 * wanted. A written file can be copied with encryption, or its first page rendered to grey for
 * comparison.
 */
#include "pdffixture.h"

#include "engine/images/imagecodecs.h"
#include "engine/pdf/pdfpages.h"

#include <QFile>

#include <openjpeg.h>

#include <poppler-document.h>
#include <poppler-page.h>

#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace PdfFixture {
namespace {

// What OpenJPEG writes, in memory.
struct Sink
{
    std::string bytes;
    // The write position. After a seek back it lies before the end of `bytes`, and the next write
    // overwrites there.
    size_t at = 0;
};

// Grows the buffer only when the write runs past its end, so a header rewritten after a seek back
// leaves the data behind it in place.
OPJ_SIZE_T writeSink(void *buffer, OPJ_SIZE_T size, void *user)
{
    auto *sink = static_cast<Sink *>(user);
    if (sink->at + size > sink->bytes.size())
        sink->bytes.resize(sink->at + size);
    std::memcpy(sink->bytes.data() + sink->at, buffer, size);
    sink->at += size;
    return size;
}

// Moves on from the current position; bytes skipped past the end are filled with zeros by the
// resize.
OPJ_OFF_T skipSink(OPJ_OFF_T count, void *user)
{
    auto *sink = static_cast<Sink *>(user);
    sink->at += size_t(count);
    sink->bytes.resize(std::max(sink->bytes.size(), sink->at));
    return count;
}

// The position is absolute. The JP2 encoder comes back to fill in a box length once the
// codestream's size is known, so taking the larger size here keeps what was already written.
OPJ_BOOL seekSink(OPJ_OFF_T position, void *user)
{
    auto *sink = static_cast<Sink *>(user);
    sink->at = size_t(position);
    sink->bytes.resize(std::max(sink->bytes.size(), sink->at));
    return OPJ_TRUE;
}

// One component a channel, scaled to the form's precision, in sYCC when it asks.
void fillComponents(opj_image_t &image, const Pixels &pixels, const Jpeg2000Form &form)
{
    // The largest sample value: 255 for 8 bits, 65535 for 16.
    const int top = (1 << form.precision) - 1;
    const size_t count = size_t(pixels.width) * size_t(pixels.height);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t *p = pixels.data.data() + i * size_t(pixels.components);
        // For a grey picture the comparisons give index 0, so all three values repeat the one
        // sample and nothing is read past the pixel. With three components they give 1 and 2.
        double values[3] = {double(p[0]), double(p[pixels.components == 3]), double(p[2 * (pixels.components == 3)])};
        if (form.ycc) {
            const double r = values[0], g = values[1], b = values[2];
            // Full-range conversion from RGB, with the two colour differences centred on 128.
            values[0] = 0.299 * r + 0.587 * g + 0.114 * b;
            values[1] = 128 - 0.168736 * r - 0.331264 * g + 0.5 * b;
            values[2] = 128 + 0.5 * r - 0.418688 * g - 0.081312 * b;
        }
        // Scales from 0..255 to 0..top: at 16 bits 128 becomes 128 * 65535 / 255 = 32896. The
        // clamp matters for sYCC: pure red gives 128 + 0.5 * 255 = 255.5 in the third channel,
        // which rounds to 256 and is brought back to 255.
        for (int c = 0; c < pixels.components; ++c)
            image.comps[c].data[i] = std::clamp(int(std::lround(values[c] * top / 255)), 0, top);
        // The alpha channel comes after the colours and is opaque throughout.
        if (form.alpha)
            image.comps[pixels.components].data[i] = top;
    }
}

// Returns an image the caller must destroy with opj_image_destroy, or null when it can't be
// created.
opj_image_t *openJpegImage(const Pixels &pixels, const Jpeg2000Form &form)
{
    const int channels = pixels.components + (form.alpha ? 1 : 0);
    std::vector<opj_image_cmptparm_t> parameters(static_cast<size_t>(channels));
    for (opj_image_cmptparm_t &component : parameters) {
        component = {};
        // No subsampling: every component has the full size of the picture, including the colour
        // differences of sYCC.
        component.dx = component.dy = 1;
        component.w = OPJ_UINT32(pixels.width);
        component.h = OPJ_UINT32(pixels.height);
        component.prec = OPJ_UINT32(form.precision);
    }
    // A grey picture stays grey even when the form asks for sYCC.
    const OPJ_COLOR_SPACE space = pixels.components == 1 ? OPJ_CLRSPC_GRAY : form.ycc ? OPJ_CLRSPC_SYCC : OPJ_CLRSPC_SRGB;
    opj_image_t *image = opj_image_create(OPJ_UINT32(channels), parameters.data(), space);
    if (!image)
        return nullptr;
    // opj_image_create sets up the components but not the image area, which the encoder takes from
    // these corners; the origin stays at 0.
    image->x1 = OPJ_UINT32(pixels.width);
    image->y1 = OPJ_UINT32(pixels.height);
    // Marks the extra component as opacity, so that it isn't taken for another colour.
    if (form.alpha)
        image->comps[pixels.components].alpha = 1;
    fillComponents(*image, pixels, form);
    return image;
}

// The lowest `bytes` bytes of the value, highest first: 300 in two bytes is 01 2C.
std::string bigEndian(uint32_t value, int bytes)
{
    std::string out;
    for (int i = bytes - 1; i >= 0; --i)
        out += char((value >> (8 * i)) & 0xff);
    return out;
}

// The length counts its own four bytes and the four of the type, so the 12 bytes of content in
// "ftyp" give 20. `type` must be exactly four characters.
std::string box(const char *type, const std::string &content)
{
    return bigEndian(uint32_t(8 + content.size()), 4) + type + content;
}

// A JP2 file around `codestream` whose colours are in `profile`. OpenJPEG's encoder cannot
// write one (it asserts), so its boxes are written here.
std::string jp2WithProfile(const std::string &codestream, const Pixels &pixels, const std::string &profile)
{
    // Height comes before width in this box. The depth is stored minus one, so the first 7 means 8
    // bits a sample; the second is the compression type. The explicit length keeps the zero bytes,
    // at which a plain C string would end.
    const std::string header = bigEndian(uint32_t(pixels.height), 4) + bigEndian(uint32_t(pixels.width), 4)
        + bigEndian(uint32_t(pixels.components), 2) + std::string("\x07\x07\x00\x00", 4);
    // Method 2 says that an ICC profile follows, after the precedence and approximation bytes.
    const std::string colour = std::string("\x02\x00\x00", 3) + profile;
    // The signature and "ftyp" have to come first, and "jp2h" before the codestream. Inside
    // "jp2h", "ihdr" must be the first box.
    return std::string("\0\0\0\x0cjP  \r\n\x87\n", 12) + box("ftyp", "jp2 " + bigEndian(0, 4) + "jp2 ")
        + box("jp2h", box("ihdr", header) + box("colr", colour)) + box("jp2c", codestream);
}

} // namespace

// A smooth picture with some fine detail, as photographs have: compresses well as JPEG.
Pixels photo(int width, int height, int components, int grain)
{
    Pixels pixels{width, height, components, std::vector<uint8_t>(size_t(width) * size_t(height) * size_t(components))};
    // The seed is fixed, so the same arguments give the same picture each time.
    uint32_t seed = 12345;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            seed = seed * 1103515245u + 12345u;
            // Uses the upper bits, as the low bits of such a generator repeat after short periods.
            // A grain of 2 gives a remainder of 0 to 4 and so noise from -2 to 2; a grain of 0
            // gives none.
            const int noise = int((seed >> 16) % uint32_t(2 * grain + 1)) - grain;
            for (int c = 0; c < components; ++c) {
                // The periods depend on the channel, so the channels differ in colour, while the
                // noise is drawn once a pixel and shared by them.
                const double wave = std::sin(x / (23.0 + 7 * c)) * std::cos(y / (31.0 - 5 * c));
                const int value = int(128 + 90 * wave + 30.0 * x / width) + noise;
                pixels.data[(size_t(y) * size_t(width) + size_t(x)) * size_t(components) + size_t(c)] =
                    uint8_t(std::clamp(value, 0, 255));
            }
        }
    }
    return pixels;
}

// Black text-like strokes on white.
Pixels twoTone(int width, int height, int components)
{
    Pixels pixels{width, height, components, std::vector<uint8_t>(size_t(width) * size_t(height) * size_t(components), 255)};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Strokes are 6 pixels wide, repeat every 18 and fill 7 of every 10 rows. In rows 0 to
            // 6 they cover x 0 to 5, 18 to 23 and so on; in rows 10 to 16 they start at x 12.
            if ((x / 6 + y / 10) % 3 == 0 && (y % 10) < 7)
                std::fill_n(pixels.data.begin() + qsizetype((size_t(y) * size_t(width) + size_t(x)) * size_t(components)),
                            components, uint8_t(0));
        }
    }
    return pixels;
}

std::string deflated(const Pixels &pixels)
{
    return ImageCodecs::deflate(pixels.data.data(), pixels.rowBytes(), pixels.height, 0).data;
}

QPDFObjectHandle colourSpace(int components)
{
    // Any count other than 1 or 3 is taken as CMYK.
    return QPDFObjectHandle::newName(components == 1 ? "/DeviceGray" : components == 3 ? "/DeviceRGB" : "/DeviceCMYK");
}

// `data` must already be encoded as `filter` says, since it is stored as given. A null `filter`
// means raw samples and leaves /Filter out.
QPDFObjectHandle imageStream(QPDF &pdf, const std::string &data, const char *filter, int width, int height,
                             QPDFObjectHandle space, int bits)
{
    QPDFObjectHandle image = QPDFObjectHandle::newStream(&pdf, data);
    QPDFObjectHandle dict = image.getDict();
    dict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
    dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
    dict.replaceKey("/Width", QPDFObjectHandle::newInteger(width));
    dict.replaceKey("/Height", QPDFObjectHandle::newInteger(height));
    dict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(bits));
    dict.replaceKey("/ColorSpace", space);
    if (filter)
        dict.replaceKey("/Filter", QPDFObjectHandle::newName(filter));
    return image;
}

QPDFObjectHandle jpegImage(QPDF &pdf, const Pixels &pixels, int quality)
{
    return imageStream(pdf, ImageCodecs::encodeJpeg(pixels, quality, false), "/DCTDecode", pixels.width,
                       pixels.height, colourSpace(pixels.components));
}

QPDFObjectHandle flateImage(QPDF &pdf, const Pixels &pixels)
{
    return imageStream(pdf, deflated(pixels), "/FlateDecode", pixels.width, pixels.height,
                       colourSpace(pixels.components));
}

std::string jpeg2000(const Pixels &pixels, const Jpeg2000Form &form)
{
    // With a profile, the pixels are first encoded as a bare codestream and then wrapped. Clearing
    // the profile in the copy ends the recursion after one step.
    if (!form.iccProfile.empty()) {
        Jpeg2000Form bare = form;
        bare.codestream = true;
        bare.iccProfile.clear();
        const std::string codestream = jpeg2000(pixels, bare);
        return codestream.empty() ? std::string() : jp2WithProfile(codestream, pixels, form.iccProfile);
    }
    std::unique_ptr<opj_image_t, void (*)(opj_image_t *)> image(openJpegImage(pixels, form), opj_image_destroy);
    std::unique_ptr<opj_codec_t, void (*)(opj_codec_t *)> codec(
        opj_create_compress(form.codestream ? OPJ_CODEC_J2K : OPJ_CODEC_JP2), opj_destroy_codec);
    if (!image || !codec)
        return {};
    opj_cparameters_t parameters;
    opj_set_default_encoder_parameters(&parameters);
    // One quality layer, whose size is set by the rate below.
    parameters.tcp_numlayers = 1;
    parameters.tcp_rates[0] = float(form.rate);
    parameters.cp_disto_alloc = 1;
    // Rate 0 needs the reversible transform to be lossless; any compression ratio above 0 uses the
    // irreversible one.
    parameters.irreversible = form.rate > 0;
    // The encoder's own colour transform needs three components, and would be applied on top of
    // the conversion already done for sYCC.
    parameters.tcp_mct = pixels.components == 3 && !form.ycc;
    Sink sink;
    bool encoded = opj_setup_encoder(codec.get(), &parameters, image.get());
    {
        // Opened for output. The inner scope destroys the stream before the sink is read, and the
        // sink outlives it.
        std::unique_ptr<opj_stream_t, void (*)(opj_stream_t *)> stream(
            opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_FALSE), opj_stream_destroy);
        // No free function is given, because the sink lives on the stack.
        opj_stream_set_user_data(stream.get(), &sink, nullptr);
        opj_stream_set_write_function(stream.get(), writeSink);
        opj_stream_set_skip_function(stream.get(), skipSink);
        opj_stream_set_seek_function(stream.get(), seekSink);
        // The steps must run in this order, and the first failure skips the rest; whatever the
        // sink then holds is dropped.
        encoded = encoded && opj_start_compress(codec.get(), image.get(), stream.get())
            && opj_encode(codec.get(), stream.get()) && opj_end_compress(codec.get(), stream.get());
    }
    return encoded ? sink.bytes : std::string();
}

QPDFObjectHandle jpeg2000Image(QPDF &pdf, const std::string &data, const Pixels &pixels, bool explicitColour)
{
    QPDFObjectHandle image = imageStream(pdf, data, "/JPXDecode", pixels.width, pixels.height,
                                         colourSpace(pixels.components));
    // These keys are optional for /JPXDecode; without them a reader takes colours and depth from
    // the JPEG 2000 data itself.
    if (!explicitColour) {
        image.getDict().removeKey("/ColorSpace");
        image.getDict().removeKey("/BitsPerComponent");
    }
    return image;
}

// A page of `size` points that draws `image` with `content` (which names it /Im0).
void addPage(QPDF &pdf, QPDFObjectHandle image, const std::string &content, double size)
{
    QPDFObjectHandle page = QPDFObjectHandle::newDictionary();
    page.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
    page.replaceKey("/MediaBox", QPDFObjectHandle::newArray(QPDFObjectHandle::Rectangle(0, 0, size, size)));
    page.replaceKey("/Contents", QPDFObjectHandle::newStream(&pdf, content));
    page.replaceKey("/Resources",
                    QPDFObjectHandle::newDictionary(
                        {{"/XObject", QPDFObjectHandle::newDictionary({{"/Im0", image}})}}));
    // The false appends the page after the existing ones, so the first page added is the one
    // renderFirstPage draws.
    QPDFPageDocumentHelper(pdf).addPage(QPDFPageObjectHelper(pdf.makeIndirectObject(page)), false);
}

std::unique_ptr<QPDF> emptyDocument()
{
    auto pdf = std::make_unique<QPDF>();
    pdf->emptyPDF();
    return pdf;
}

void write(QPDF &pdf, const QString &path)
{
    QPDFWriter writer(pdf, QFile::encodeName(path).constData());
    // A fixed /ID, so that it doesn't change between runs.
    writer.setStaticID(true);
    writer.write();
}

// `from` and `to` must be different files: QPDF reads objects from the source as they are needed,
// which goes on while the output is being written.
void writeLocked(const QString &from, const QString &to, Lock lock, const char *user, const char *owner)
{
    QPDF pdf;
    pdf.processFile(QFile::encodeName(from).constData());
    QPDFWriter writer(pdf, QFile::encodeName(to).constData());
    writer.setStaticID(true);
    // As compressible as it was: only the lock differs.
    writer.setCompressStreams(false);
    // Writes each object on its own instead of packing objects into compressed object streams.
    writer.setObjectStreamMode(qpdf_o_disable);
    // Accessibility and extraction allowed; printing and modifying withheld.
    switch (lock) {
    case Lock::Rc4_128:
        // The five true values allow accessibility, extraction, assembly, annotation and form
        // filling; the false withholds other modification, and the last argument printing.
        writer.setR3EncryptionParametersInsecure(user, owner, true, true, true, true, true, false, qpdf_r3p_none);
        break;
    case Lock::Aes128:
        // The two extra flags encrypt the metadata as well and choose AES, as this revision can
        // also use RC4.
        writer.setR4EncryptionParametersInsecure(user, owner, true, true, true, true, true, false, qpdf_r3p_none,
                                                 true, true);
        break;
    case Lock::Aes256:
        writer.setR6EncryptionParameters(user, owner, true, true, true, true, true, false, qpdf_r3p_none, true);
        break;
    }
    writer.write();
}

// Returns a null image when the document can't be loaded or has no first page to give.
QImage renderFirstPage(const QString &path, double dpi)
{
    const std::unique_ptr<poppler::document> document(
        poppler::document::load_from_file(QFile::encodeName(path).toStdString()));
    if (!document)
        return {};
    // Declared after the document, so it is destroyed before the document it belongs to.
    const std::unique_ptr<poppler::page> page(document->create_page(0));
    return page ? PdfPages::render(*page, dpi, QImage::Format_Grayscale8) : QImage();
}

} // namespace PdfFixture
