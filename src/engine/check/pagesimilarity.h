#pragma once

#include <QImage>

// How alike two renders of a page look to a reader.
namespace PageSimilarity {

// Side of the square blocks compared.
constexpr int kBlockSide = 8;

// The mean structural similarity (SSIM of each block's mean, contrast and structure, weighed down
// by the change of the block's mean grey, which SSIM alone forgives) over the
// blocks of two grey images of the same size, leaving out the blocks that are flat and of one grey
// in both: plain paper says nothing, and would hide a lost paragraph among empty margins. 1 when no block
// has content in either image; 0 when the sizes differ. Images are converted to 8-bit grey first.
double blockSimilarity(const QImage &a, const QImage &b);

} // namespace PageSimilarity
