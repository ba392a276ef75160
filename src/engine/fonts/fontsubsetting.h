#pragma once

#include "engine/fonts/fontchanges.h"

#include <atomic>
#include <set>
#include <string>

class QPDF;

// Whole (or partly subset) embedded TrueType and OpenType programs cut down to the glyphs the
// document shows, with HarfBuzz's subsetter. Glyph ids, cmap, post, name, OS/2 and the hinting
// programs stay as they were, so no content stream or width changes.
namespace FontSubsetting {

// Subsets every program whose fonts are all shown with codes this reading understands, keeping a
// new one only when it stores smaller. Stops between fonts once `stopRequested` (may be null) is raised.
FontChanges subset(QPDF &pdf, const std::atomic<bool> *stopRequested = nullptr);

// `program` (a TrueType or OpenType program with TrueType outlines) keeping only `glyphs` (and
// glyph 0) at their ids, or an empty string when HarfBuzz cannot subset it.
std::string subsetProgram(const std::string &program, const std::set<unsigned> &glyphs);

} // namespace FontSubsetting
