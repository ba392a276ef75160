#pragma once

#include "engine/check/qualitybounds.h"
#include "engine/images/imagereport.h"

#include <QString>

#include <atomic>
#include <vector>

class QPDF;

// Makes the images of a document smaller in place, each change kept only when it is smaller and,
// when it is lossy, when its decoded pixels still look like the original's. Pages, fonts, text
// and every other object stay as they are. JPEG 2000 images are decoded and held to what JPEG
// images are. Left alone: JBIG2 and CCITT images, JPEG 2000 images with alpha, subsampled or
// sYCC components or /SMaskInData, images with a /Decode array or a colour-key mask, Indexed and
// unusual colour spaces, 16-bit images, image masks and the soft masks of other images.
namespace ImageOptimizer {

struct Options
{
    // Images shown at more than this many pixels per inch at their largest placement are
    // resampled down to it.
    double maxPpi = QualityBounds::kMaxImagePpi;
    // Checked between images and between encodes; when it becomes true the optimiser returns.
    const std::atomic<bool> *stopRequested = nullptr;
};

// Optimises the images of `pdf` in memory; the caller writes it. Throws what libqpdf throws on
// damaged data it cannot get past.
Report optimize(QPDF &pdf, const Options &options = {});

} // namespace ImageOptimizer
