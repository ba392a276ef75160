#pragma once

#include <QImage>

// How alike two renders of a page look to a reader.
namespace PageSimilarity {

// Side of the square blocks compared.
constexpr int kBlockSide = 8;

// How the blocks of one image are matched with the other's.
enum class Alignment {
    Exact,          // the block at the same pixels: copies that never move content
    WithinOnePixel, // the best of the blocks moved by up to one pixel either way, in both
                    // images: a redrawn copy may place a picture one pixel further
};

// The mean structural similarity (SSIM of each block's mean, contrast and structure, weighed down
// by the change of the block's mean grey, which SSIM alone forgives) over the
// blocks of two grey images of the same size, leaving out the blocks that are flat and of one grey
// in both: plain paper says nothing, and would hide a lost paragraph among empty margins. 1 when no block
// has content in either image; 0 when the sizes differ. Images are converted to 8-bit grey first.
// WithinOnePixel never scores below Exact, and counts the same blocks.
double blockSimilarity(const QImage &a, const QImage &b, Alignment alignment = Alignment::Exact);

} // namespace PageSimilarity
