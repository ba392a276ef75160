#pragma once

#include <QString>

#include <atomic>
#include <vector>

class QPDF;

// Makes the images of a document smaller in place, each change kept only when it is smaller and,
// when it is lossy, when its decoded pixels still look like the original's. Pages, fonts, text
// and every other object stay as they are. Left alone: JPEG 2000, JBIG2 and CCITT images, images
// with a /Decode array or a colour-key mask, Indexed and unusual colour spaces, 16-bit images,
// image masks and the soft masks of other images.
namespace ImageOptimizer {

struct Options
{
    // Images shown at more than this many pixels per inch at their largest placement are
    // resampled down to it.
    double maxPpi = 300;
    // Checked between images and between encodes; when it becomes true the optimiser returns.
    const std::atomic<bool> *stopRequested = nullptr;
};

struct Report
{
    int examined = 0;    // image streams looked at
    int reencoded = 0;   // JPEG images encoded again at a lower quality
    int downsampled = 0; // resampled to the resolution they are shown at
    int converted = 0;   // stored another way: JPEG from lossless, palette, grey, 1-bit, Flate
    int merged = 0;      // copies of an image replaced by the one kept
    // Pages (zero-based) that draw an image that changed: only these can look different.
    std::vector<bool> changedPages;
    bool stopped = false;

    bool changedAny() const { return reencoded + downsampled + converted + merged > 0; }
    // "3 re-encoded, 1 downsampled, 2 converted, 19 merged", for reports.
    QString summary() const;
};

// Optimises the images of `pdf` in memory; the caller writes it. Throws what libqpdf throws on
// damaged data it cannot get past.
Report optimize(QPDF &pdf, const Options &options = {});

} // namespace ImageOptimizer
