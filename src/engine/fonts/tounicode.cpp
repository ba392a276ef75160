/*
 * Turns the text of a CMap into a map from one-byte codes to Unicode values. The text is first cut
 * into a flat list of tokens, which is then walked once: the last word seen decides whether the
 * hex strings after it are read as code and value pairs, as ranges, or not at all. Entries of
 * another shape are passed over silently, and only a hex string that never closes makes the whole
 * read fail. Where a code occurs twice, its first entry wins.
 */
#include "engine/fonts/tounicode.h"

#include <cctype>
#include <vector>

namespace ToUnicode {
namespace {

struct Token
{
    enum Kind { Hex, Word, Open, Close } kind;
    std::string text; // the bytes of a hex string; a keyword or other word as written
};

std::optional<std::vector<Token>> tokens(const std::string &cmap)
{
    std::vector<Token> list;
    for (size_t i = 0; i < cmap.size();) {
        const unsigned char c = static_cast<unsigned char>(cmap[i]);
        if (std::isspace(c)) {
            ++i;
        } else if (c == '%') {
            while (i < cmap.size() && cmap[i] != '\n' && cmap[i] != '\r')
                ++i;
        } else if (c == '<' && i + 1 < cmap.size() && cmap[i + 1] == '<') {
            // Tested before the single '<', or a dictionary's opening would be read as a hex
            // string reaching to the next '>'.
            list.push_back({Token::Word, "<<"});
            i += 2;
        } else if (c == '<') {
            const size_t end = cmap.find('>', i);
            if (end == std::string::npos)
                return std::nullopt;
            std::string digits;
            for (size_t j = i + 1; j < end; ++j)
                if (std::isxdigit(static_cast<unsigned char>(cmap[j])))
                    digits += cmap[j];
            // An odd last digit is the high half of its byte: <4> gives 0x40.
            if (digits.size() % 2)
                digits += '0';
            std::string bytes;
            for (size_t j = 0; j < digits.size(); j += 2)
                bytes += char(std::stoi(digits.substr(j, 2), nullptr, 16));
            list.push_back({Token::Hex, bytes});
            i = end + 1;
        } else if (c == '[' || c == ']') {
            list.push_back({c == '[' ? Token::Open : Token::Close, {}});
            ++i;
        } else {
            // Starts one past `i`, so that a delimiter landing here, such as '/' or a stray '>',
            // still moves the scan on.
            size_t end = i + 1;
            while (end < cmap.size() && !std::isspace(static_cast<unsigned char>(cmap[end]))
                   && std::string("<>[]%/").find(cmap[end]) == std::string::npos)
                ++end;
            list.push_back({Token::Word, cmap.substr(i, end - i)});
            i = end;
        }
    }
    return list;
}

// The first Unicode value of UTF-16BE `bytes`.
std::optional<char32_t> firstValue(const std::string &bytes)
{
    if (bytes.size() < 2)
        return std::nullopt;
    const auto unit = [&](size_t at) {
        return char32_t(static_cast<unsigned char>(bytes[at]) << 8 | static_cast<unsigned char>(bytes[at + 1]));
    };
    const char32_t first = unit(0);
    // A surrogate pair: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    if (first >= 0xD800 && first < 0xDC00 && bytes.size() >= 4)
        return 0x10000 + ((first - 0xD800) << 10) + (unit(2) - 0xDC00);
    return first;
}

bool isHex(const std::vector<Token> &list, size_t at)
{
    return at < list.size() && list[at].kind == Token::Hex;
}

} // namespace

std::optional<std::map<unsigned, char32_t>> singleByteMap(const std::string &cmap)
{
    const std::optional<std::vector<Token>> list = tokens(cmap);
    if (!list)
        return std::nullopt;
    std::map<unsigned, char32_t> map;
    const auto add = [&](const std::string &code, const std::string &value, unsigned offset) {
        const std::optional<char32_t> unicode = firstValue(value);
        // Longer codes and values under two bytes add nothing; emplace leaves an earlier entry as
        // it is.
        if (code.size() == 1 && unicode)
            map.emplace(static_cast<unsigned char>(code[0]) + offset, *unicode + offset);
    };
    bool inChars = false, inRanges = false;
    for (size_t i = 0; i < list->size(); ++i) {
        const Token &token = (*list)[i];
        if (token.kind == Token::Word) {
            // Each word sets both flags anew, so endbfchar or any other operator ends the section.
            inChars = token.text == "beginbfchar";
            inRanges = token.text == "beginbfrange";
        } else if (inChars && isHex(*list, i) && isHex(*list, i + 1)) {
            add(token.text, (*list)[i + 1].text, 0);
            ++i;
        } else if (inRanges && isHex(*list, i) && isHex(*list, i + 1) && i + 2 < list->size()
                   && token.text.size() == 1) {
            const unsigned low = token.text.empty() ? 0 : static_cast<unsigned char>(token.text.back());
            const unsigned high =
                (*list)[i + 1].text.empty() ? 0 : static_cast<unsigned char>((*list)[i + 1].text.back());
            if (isHex(*list, i + 2)) {
                // <41> <43> <0061> maps 0x41 to 0x61, 0x42 to 0x62 and 0x43 to 0x63: `add` gets
                // the low code each time and moves code and value by the same offset.
                for (unsigned code = low; code <= high && code < 256; ++code)
                    add(std::string(1, char(low)), (*list)[i + 2].text, code - low);
                i += 2;
            } else if ((*list)[i + 2].kind == Token::Open) {
                size_t at = i + 3;
                for (unsigned code = low; at < list->size() && isHex(*list, at); ++code, ++at)
                    add(std::string(1, char(code)), (*list)[at].text, 0);
                // In a closed list this is the bracket, which the loop's own ++i then steps over.
                i = at;
            }
        }
    }
    return map;
}

} // namespace ToUnicode
