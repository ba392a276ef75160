#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

// Edits of the top dictionary of a bare CFF font (one name-keyed font, as tx writes it).
namespace CffDict {

// The font's bounding box, as its top dictionary gives it (integers only), or nothing when the
// data is not such a font or the box holds other numbers.
std::optional<std::array<int, 4>> fontBBox(std::string_view cff);

// The font with its bounding box set to `box`, everything else as it was (the offsets the top
// dictionary holds follow the data they name), or nothing when the data is not a bare
// name-keyed font this can read.
std::optional<std::string> withFontBBox(std::string_view cff, const std::array<int, 4> &box);

} // namespace CffDict
