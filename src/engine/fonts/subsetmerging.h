#pragma once

#include "engine/fonts/fontchanges.h"

#include <qpdf/QPDF.hh>

#include <atomic>

// Subsets of one font embedded many times (each included figure or score brings its own) drawn
// from one program holding all their glyphs, when every glyph name has one outline in all of them.
namespace SubsetMerging {

// Merges the bare CFF subsets (/FontFile3 /Subtype /Type1C) of simple fonts that share a name,
// their Top and Private DICT values, and each glyph's flattened charstring. Each font dictionary
// is given an encoding that names every glyph it draws, so that the merged program's own does
// not matter; content streams stay as they are. A group is merged only when that is smaller.
// `stopRequested` may be null; it is read between groups.
FontChanges merge(QPDF &pdf, const std::atomic<bool> *stopRequested);

} // namespace SubsetMerging
