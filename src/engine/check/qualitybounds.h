#pragma once

// How far the engine lowers a document's images, and how alike its pages and images must stay:
// the figures that decide what a reader sees, side by side, each with what it was chosen on.
namespace QualityBounds {

// Images shown finer than this at their largest placement are averaged down to it, by the
// optimiser and by the size search's first step alike.
constexpr double kMaxImagePpi = 300;

// The optimiser's JPEG quality search: a bisection between these, this many encodes.
constexpr int kOptimiserLowestJpegQuality = 30;
constexpr int kOptimiserHighestJpegQuality = 95;
constexpr int kOptimiserJpegSearchSteps = 5;

// The resolutions the size search brings images down to, one band each; within a band the JPEG
// quality falls from kFitHighestJpegQuality to kFitLowestJpegQuality before the next band is tried.
constexpr double kFitResolutions[] = {kMaxImagePpi, 225, 150, 110, 72};
constexpr int kFitHighestJpegQuality = 85;
constexpr int kFitLowestJpegQuality = 40;

// Lowest block similarity of a faithful page. Measured on Ghostscript's copies of six real manuals
// at 72 dpi: 0.987 and above (lossless copies 1.000); a title font that neither copy can draw,
// substituted differently, 0.954. Damaged fonts whose glyphs changed in the copy (dot leaders
// drawn as colons) 0.864, garbled pages 0.28–0.72, lost pictures and blanked pages below 0.1.
constexpr double kPageSimilarity = 0.95;

// Scaled copies are compared at 24 dpi, where small text is a few pixels high and the scaled
// font's pixels fall differently: faithful copies of real manuals and generated text pages at
// 30 % scored 0.68–1.00 (dense 12 pt text 0.81; fitted into a page of another shape 0.68); a
// page that shows nothing below 0.1, garbled pages from 0.28. Glyph changes are left to the text
// comparison here.
constexpr double kScaledPageSimilarity = 0.60;

// Pages whose images were encoded anew: only the pictures can differ, and a picture that lost
// detail must not hide among the page's unchanged text.
constexpr double kImagePageSimilarity = 0.98;

// A lossy image encoding is kept only when its decoded lightness scores at least this against the
// pixels it replaces, both averaged down to the gate's resolution (a page seen whole on a screen):
// the grain of a 300 ppi scan would otherwise keep every JPEG at its highest quality. A little
// above kImagePageSimilarity, which a page must keep at 100 dpi: Poppler resamples and converts
// to grey otherwise.
constexpr double kImageGateSimilarity = 0.985;

// What pages with reduced images must keep against the copy the size search started from: this
// at the first band and the highest quality, falling by kFitSimilarityPerBand with each band and
// by up to kFitSimilarityOverQualities with quality, to 0.85 at 72 ppi and the lowest quality.
constexpr double kFitBestSimilarity = 0.95;
constexpr double kFitSimilarityPerBand = 0.02;
constexpr double kFitSimilarityOverQualities = 0.02;

} // namespace QualityBounds
