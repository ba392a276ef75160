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

struct Encoding
{
    std::string data;
    QPDFObjectHandle filter;
    QPDFObjectHandle decodeParms = QPDFObjectHandle::newNull();
    QPDFObjectHandle colourSpace;
    int bits = 8;
    int width = 0;
    int height = 0;
    bool jpeg = false;
    QString description; // for the log
    bool quick = false;  // deflated at zlib's fastest level, to compare sizes
};

// The samples deflated, with PNG predictors when they pay (8-bit samples only).
Encoding flate(const uint8_t *data, size_t rowBytes, int width, int height, int colours, int bits,
               QPDFObjectHandle colourSpace, bool quick = false);
// A 1-bit grey image (0 black), as CCITT G4 or Flate, whichever is smaller.
Encoding bilevel(const std::vector<uint8_t> &bits, int width, int height);
// Indexed over `base` at the fewest bits; black and white in grey as bilevel().
Encoding palette(const Palette &palette, int width, int height, QPDFObjectHandle base, bool quick = false);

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
std::optional<Encoding> searchJpeg(const Pixels &pixels, const Gate &gate, int subsampling, QPDFObjectHandle space,
                                   size_t sizeToBeat, const std::atomic<bool> *stopRequested);

} // namespace ImageEncodings
