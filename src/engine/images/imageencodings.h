#pragma once

#include "engine/images/imagepixels.h"

#include <QString>

#include <qpdf/QPDFObjectHandle.hh>

#include <atomic>
#include <optional>
#include <string>

// The ways one image can be stored, each with what its stream needs, and the gate a lossy one
// must pass.
namespace ImageEncodings {

// Images with more pixels than this are not decoded.
constexpr qint64 kLargestPixels = qint64(40) << 20; // a 600 ppi A4 colour scan is 35 million

enum class Filter { Flate, Dct, CcittG4 };

// An encoding in plain values, so that it can be made on any thread; store() makes the libqpdf
// objects on the thread that owns the document.
struct Encoding
{
    std::string data;
    Filter filter = Filter::Flate;
    int bits = 8;
    int width = 0;
    int height = 0;
    bool jpeg = false;
    QString description; // for the log
    bool quick = false;  // deflated at zlib's fastest level, to compare sizes
    // Flate rows filtered with PNG predictors over this many colours; 0: none.
    int predictorColours = 0;
    // The colour space: the pixels' own; DeviceGray (1-bit black and white); or, with a
    // palette, Indexed over the pixels' own with `paletteSize` colours of `lookup`.
    bool deviceGray = false;
    int paletteSize = 0;
    std::string lookup = {};
};

// The samples deflated, with PNG predictors when they pay (8-bit samples only).
Encoding flate(const uint8_t *data, size_t rowBytes, int width, int height, int colours, int bits,
               bool quick = false);
// A 1-bit grey image (0 black), as CCITT G4 or Flate, whichever is smaller.
Encoding bilevel(const std::vector<uint8_t> &bits, int width, int height);
// Indexed over the pixels' space at the fewest bits; black and white in grey as bilevel().
Encoding palette(const Palette &palette, int width, int height, bool quick = false);
// 8-bit JPEG data of `width` × `height` pixels.
Encoding jpeg(std::string data, int width, int height, QString description = QString());

// The encoding's colour space, over `pixelsSpace`, the space of the pixels it encodes.
QPDFObjectHandle colourSpaceOf(const Encoding &encoding, QPDFObjectHandle pixelsSpace);
// Replaces the image's data with the encoding, and its size, depth and colour space with the
// encoding's (`pixelsSpace` as for colourSpaceOf()).
void store(QPDFObjectHandle stream, const Encoding &encoding, QPDFObjectHandle pixelsSpace);
// Only the data, filter and its parameters: for an encoding of the same size and colours.
void storeData(QPDFObjectHandle stream, const Encoding &encoding);

// Compares lightness at a reader's resolution: both images averaged down by the largest whole
// factor that keeps them at kComparePpi or finer (a 300 ppi scan by three, 250 ppi by two).
class Gate
{
public:
    Gate(const Pixels &reference, std::optional<double> ppi);
    bool passes(const Pixels &candidate) const;
    bool passesJpeg(const std::string &jpeg) const;

private:
    int m_reduction;
    QImage m_reference;
};

// The lowest JPEG quality that passes the gate, bisected; the smaller of baseline and
// progressive. Nothing without a search when even the lowest quality is not smaller than
// `sizeToBeat`, or when stopped.
std::optional<Encoding> searchJpeg(const Pixels &pixels, const Gate &gate, int subsampling, size_t sizeToBeat,
                                   const std::atomic<bool> *stopRequested);

} // namespace ImageEncodings
