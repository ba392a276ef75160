#pragma once

#include "engine/images/imagepixels.h"

#include <QImage>
#include <QString>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <memory>
#include <string>

// Small generated PDF documents with images, for the tests of what happens to images.
namespace PdfFixture {

// A smooth picture with some fine detail, as photographs have: compresses well as JPEG.
Pixels photo(int width, int height, int components = 3, int grain = 2);
// Black text-like strokes on white.
Pixels twoTone(int width, int height, int components);
std::string deflated(const Pixels &pixels);
QPDFObjectHandle colourSpace(int components);
QPDFObjectHandle imageStream(QPDF &pdf, const std::string &data, const char *filter, int width, int height,
                             QPDFObjectHandle space, int bits = 8);
QPDFObjectHandle jpegImage(QPDF &pdf, const Pixels &pixels, int quality);
QPDFObjectHandle flateImage(QPDF &pdf, const Pixels &pixels);

// How a fixture stores pixels as JPEG 2000.
struct Jpeg2000Form
{
    double rate = 0;         // compression ratio; 0 is lossless
    bool codestream = false; // a bare codestream rather than a JP2 file
    int precision = 8;       // 16 scales the samples
    bool alpha = false;      // an opaque alpha channel, named in a channel definition box
    bool ycc = false;        // stored as sYCC
    std::string iccProfile;  // the JP2 file's colours, when set
};
// The pixels encoded with OpenJPEG; empty on failure.
std::string jpeg2000(const Pixels &pixels, const Jpeg2000Form &form = {});
// A /JPXDecode image of `data`, which holds `pixels`, without /ColorSpace and /BitsPerComponent
// unless `explicitColour`.
QPDFObjectHandle jpeg2000Image(QPDF &pdf, const std::string &data, const Pixels &pixels, bool explicitColour = true);
// A page of `size` points that draws `image` with `content` (which names it /Im0).
void addPage(QPDF &pdf, QPDFObjectHandle image, const std::string &content, double size = 400);
// Draws the image over the page's 400 points.
inline const std::string fullPage = "q 400 0 0 400 0 0 cm /Im0 Do Q";
std::unique_ptr<QPDF> emptyDocument();
void write(QPDF &pdf, const QString &path);
QImage renderFirstPage(const QString &path, double dpi);

// The encryption methods of the standard security handler a document can be locked with.
enum class Lock { Rc4_128, Aes128, Aes256 };
// Writes the PDF at `from` to `to` locked with `lock`: `user` opens it (empty: anyone may),
// `owner` lifts the restrictions, and printing and modifying are withheld.
void writeLocked(const QString &from, const QString &to, Lock lock, const char *user, const char *owner);

} // namespace PdfFixture
