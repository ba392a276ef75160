/*
 * Translates between character codes, glyph names and Unicode values by table lookup, and works a
 * value out of the name's own spelling when the table lacks it. Each lookup stands alone and
 * reports no match as a null pointer or an empty optional.
 */
#include "engine/fonts/glyphnames.h"

#include <algorithm>
#include <cstring>

namespace GlyphNames {
namespace {

// Accepts 0-9 and uppercase A-F alone, and refuses surrogates and values past 10FFFF. The caller
// passes at most six digits, so the sum cannot overflow.
std::optional<char32_t> hexValue(std::string_view digits)
{
    char32_t value = 0;
    for (char c : digits) {
        int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (digit < 0)
            return std::nullopt;
        value = value * 16 + char32_t(digit);
    }
    if (value > 0x10FFFF || (value >= 0xD800 && value < 0xE000))
        return std::nullopt;
    return value;
}

// "uni0041" or "u1F600"; a "uni" name of several values is a ligature, which no cmap lookup finds.
std::optional<char32_t> spelledValue(std::string_view name)
{
    if (name.size() == 7 && name.substr(0, 3) == "uni")
        return hexValue(name.substr(3));
    if (name.size() >= 5 && name.size() <= 7 && name[0] == 'u')
        return hexValue(name.substr(1));
    return std::nullopt;
}

} // namespace

const char *name(FontEncodings::Table encoding, unsigned char code)
{
    const char *named = FontEncodings::table(encoding)[code];
    return *named ? named : nullptr;
}

// A name found at several codes gives the lowest one.
std::optional<unsigned char> macRomanCode(std::string_view name)
{
    const char *const *macRoman = FontEncodings::table(FontEncodings::Table::MacRoman);
    for (int code = 0; code < 256; ++code) {
        if (*macRoman[code] && name == macRoman[code])
            return static_cast<unsigned char>(code);
    }
    return std::nullopt;
}

std::optional<char32_t> unicode(std::string_view name)
{
    const Data::NameEntry *end = Data::kNames + Data::kNameCount;
    // The binary search needs kNames sorted by name in byte order.
    const Data::NameEntry *found = std::lower_bound(
        Data::kNames, end, name, [](const Data::NameEntry &entry, std::string_view key) { return entry.name < key; });
    if (found != end && found->name == name)
        return found->unicode;
    return spelledValue(name);
}

} // namespace GlyphNames
