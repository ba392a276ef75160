#pragma once

#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A bare name-keyed CFF font, as simple PDF fonts embed it (/FontFile3 /Subtype /Type1C): read
// into its parts, and written back from them. CID-keyed, synthetic and multiple-font programs
// are not read.
namespace CffProgram {

// Escaped DICT operators are numbered 1200 + their second byte.
constexpr int kEscaped = 1200;

// One DICT entry: its operator and its operands, as stored.
struct DictEntry
{
    int op = 0;
    std::string operands;

    bool operator==(const DictEntry &other) const { return op == other.op && operands == other.operands; }
};
using Dict = std::vector<DictEntry>;

struct Font
{
    std::string name;
    // Without the offsets (charset, Encoding, CharStrings, Private) and the string operators,
    // which the writer makes anew.
    Dict top;
    std::map<int, std::string> topStrings; // string operator → its text
    std::vector<std::string> globalSubrs;
    std::vector<std::string> glyphNames; // by glyph number; the first is ".notdef"
    std::vector<std::string> charStrings;
    // The predefined standard encoding, or `codes`: each code's glyph name, "" for none.
    bool standardEncoding = false;
    std::array<std::string, 256> codes;
    Dict privateDict; // without Subrs
    std::vector<std::string> localSubrs;
};

// The font, or nothing when `data` is damaged or holds something else than one name-keyed
// font with Type 2 charstrings.
std::optional<Font> parse(std::string_view data);

// A CFF program that parses back to `font`. Glyphs with no code need no encoding entry.
std::string write(const Font &font);

// The bounding box of a program of one font as its Top DICT gives it (whole numbers only; 0s
// when it gives none), or nothing when the data is not such a program or the box holds other
// numbers.
std::optional<std::array<int, 4>> fontBBox(std::string_view data);
// The program with its bounding box set to `box`, every other byte as it was but the offsets
// that follow the Top DICT, moved with the data they name; nothing when the data is not a
// program of one name-keyed font.
std::optional<std::string> withFontBBox(std::string_view data, const std::array<int, 4> &box);

// What each code of the program draws through its own encoding: a glyph name, or "".
std::array<std::string, 256> builtInEncoding(const Font &font);

// The operands of a DICT entry as numbers, or nothing when they are damaged.
std::optional<std::vector<double>> numbers(std::string_view operands);
// `value` as DICT operands: integers as integers, other values as reals.
std::string dictNumber(double value);

// A charstring with its subroutines called in place, and its advance width taken out.
struct FlatGlyph
{
    double width = 0;
    bool widthCarried = true; // its first operator could hold a width
    std::string body;

    bool operator==(const FlatGlyph &other) const
    {
        return width == other.width && widthCarried == other.widthCarried && body == other.body;
    }
    bool operator!=(const FlatGlyph &other) const { return !(*this == other); }
};

// Glyph `glyph` flattened, or nothing when its charstring is damaged, calls a missing
// subroutine, or computes on the stack (the arithmetic operators).
std::optional<FlatGlyph> flatten(const Font &font, int glyph);

// A charstring that draws `glyph` in a font whose Private DICT sets no widths, or "" when its
// width cannot be written exactly.
std::string charString(const FlatGlyph &glyph);

} // namespace CffProgram
