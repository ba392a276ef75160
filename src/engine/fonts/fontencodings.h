#pragma once

#include <optional>
#include <string>

// The name tables simple fonts are drawn through: the strings the CFF format numbers without
// storing them, and the encodings a PDF font dictionary may name.
namespace FontEncodings {

enum class Table { Standard, WinAnsi, MacRoman };

// Standard string `sid` (0–390), or null past them.
const char *standardString(int sid);
int standardStringCount();

// 256 glyph names by code, as Poppler reads them; "" where a code names no glyph.
const char *const *table(Table which);

// The table a PDF name such as "/WinAnsiEncoding" stands for.
std::optional<Table> tableNamed(const std::string &name);

} // namespace FontEncodings
