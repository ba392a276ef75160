#pragma once

#include <QString>

#include <vector>

namespace ImageOptimizer {

// What optimising a document's images changed.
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

} // namespace ImageOptimizer
