#pragma once

#include <map>
#include <optional>
#include <string>

// A font's /ToUnicode CMap, read as far as viewers use it to pick TrueType glyphs: the first
// Unicode value of each one-byte code.
namespace ToUnicode {

// The bfchar and bfrange entries of `cmap` for one-byte codes, or nothing when it does not parse.
std::optional<std::map<unsigned, char32_t>> singleByteMap(const std::string &cmap);

} // namespace ToUnicode
