#include "pdffixture.h"

#include "engine/images/imagecodecs.h"
#include "engine/pdf/pdfpages.h"

#include <QFile>

#include <poppler-document.h>
#include <poppler-page.h>

#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>
#include <cmath>

namespace PdfFixture {

// A smooth picture with some fine detail, as photographs have: compresses well as JPEG.
Pixels photo(int width, int height, int components, int grain)
{
    Pixels pixels{width, height, components, std::vector<uint8_t>(size_t(width) * size_t(height) * size_t(components))};
    uint32_t seed = 12345;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            seed = seed * 1103515245u + 12345u;
            const int noise = int((seed >> 16) % uint32_t(2 * grain + 1)) - grain;
            for (int c = 0; c < components; ++c) {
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
    return QPDFObjectHandle::newName(components == 1 ? "/DeviceGray" : components == 3 ? "/DeviceRGB" : "/DeviceCMYK");
}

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
    writer.setStaticID(true);
    writer.write();
}

QImage renderFirstPage(const QString &path, double dpi)
{
    const std::unique_ptr<poppler::document> document(
        poppler::document::load_from_file(QFile::encodeName(path).toStdString()));
    if (!document)
        return {};
    const std::unique_ptr<poppler::page> page(document->create_page(0));
    return page ? PdfPages::render(*page, dpi, QImage::Format_Grayscale8) : QImage();
}

} // namespace PdfFixture
