#pragma once

#include "engine/check/qualitybounds.h"
#include "engine/images/imageplacement.h"

#include <QtGlobal>

#include <atomic>
#include <optional>
#include <string_view>
#include <vector>

class QPDF;

// Lowers the quality of a document's images to one JPEG quality and one resolution, for a copy
// that must fit a size. Images the optimiser leaves alone stay so, as do 1-bit images; palette
// images over grey or RGB are reduced too. An image is replaced only when that makes it smaller.
namespace ImageReduction {

struct Settings
{
    int jpegQuality = 75;
    double maxPpi = QualityBounds::kMaxImagePpi;
};

// One image that could be reduced, and what it came to.
struct Image
{
    QPDFObjGen id;
    qint64 bytesBefore = 0;
    qint64 pixelsBefore = 0;
    std::optional<double> ppi; // at its largest placement, when known
    qint64 bytesAfter = 0;     // bytesBefore when kept as it was
    qint64 pixelsAfter = 0;
    bool jpeg = false;         // a JPEG source: its quality is estimated from its tables
    int sourceQuality = 0;     // that estimate, else 0
};

struct Report
{
    std::vector<Image> images;
    std::vector<bool> changedPages; // pages (zero-based) drawing an image that changed
    int encodes = 0;
    bool stopped = false;
};

// Reduces the images of `pdf` in memory; the caller writes it. `placement` comes from
// ImagePlacement::lowestPpi on the same document; without it no image is resampled.
Report reduce(QPDF &pdf, const Settings &settings, const std::optional<ImagePlacement::LowestPpi> &placement,
              const std::atomic<bool> *stopRequested);

// The images reduce() would work on, as they are, without encoding any.
Report survey(QPDF &pdf, const std::optional<ImagePlacement::LowestPpi> &placement);

// The IJG quality (1–100) a JPEG's first quantisation table was made with, or 0 when it has none
// this can read.
int estimatedQuality(std::string_view jpeg);

} // namespace ImageReduction
