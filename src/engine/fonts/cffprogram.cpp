/*
 * Takes a CFF program apart into a Font and writes such a Font back as a new program. parse
 * follows the INDEXes from the header on and then the offsets in the Top DICT, turning string and
 * glyph numbers into names; write numbers the strings afresh and works out new offsets, so nothing
 * in a Font depends on the old layout. fontBBox and withFontBBox go another way: they work on the
 * program's bytes and splice in a new Top DICT, leaving the other data alone. flatten runs one
 * glyph's charstring with its subroutine calls expanded in place, and charString puts the glyph's
 * width in front of the result.
 */
#include "engine/fonts/cffprogram.h"

#include "engine/fonts/fontencodings.h"

#include <QByteArray>

#include <cmath>
#include <cstdint>
#include <unordered_map>

namespace CffProgram {
namespace {

// Top DICT operators whose operand is a string number.
bool isStringOperator(int op)
{
    // These are resolved to text on reading, because write() builds a new String INDEX in which
    // the old numbers no longer hold.
    return op <= 4 || op == kEscaped + 0 || op == kEscaped + 21 || op == kEscaped + 22;
}

// Operators of programs this reader leaves alone: CID-keyed and synthetic fonts.
bool isRefusedOperator(int op)
{
    return op == kEscaped + 20 || (op >= kEscaped + 30 && op <= kEscaped + 38);
}

// readTop skips these four as one range, so their values have to stay consecutive.
enum TopOffset { kCharset = 15, kEncoding = 16, kCharStrings = 17, kPrivate = 18 };
// Stands in the Private DICT, and its offset counts from the start of that DICT, not of the
// program.
constexpr int kSubrs = 19;

// A bounds-checked view: reading past the end gives -1, so callers can test the value instead of
// the position.
struct Bytes
{
    std::string_view data;

    // Compares by subtraction, so that a huge `count` cannot overflow a sum and seem to fit.
    bool has(size_t at, size_t count) const { return at <= data.size() && count <= data.size() - at; }
    int byte(size_t at) const { return has(at, 1) ? uint8_t(data[at]) : -1; }
    // A big-endian unsigned number of `size` bytes, or -1 past the end.
    int64_t number(size_t at, int size) const
    {
        if (!has(at, size_t(size)))
            return -1;
        // 64 bits keep a four-byte value such as 0xffffffff positive and so distinct from the -1
        // that means failure.
        int64_t value = 0;
        for (int i = 0; i < size; ++i)
            value = value << 8 | uint8_t(data[at + i]);
        return value;
    }
};

// Reads an INDEX at `at`: its items, and where it ends.
std::optional<std::vector<std::string>> readIndex(const Bytes &bytes, size_t at, size_t *end)
{
    const int64_t count = bytes.number(at, 2);
    if (count < 0)
        return std::nullopt;
    std::vector<std::string> items;
    if (count == 0) {
        *end = at + 2;
        // An empty INDEX is its two-byte count alone, with no offset size after it.
        return items;
    }
    const int offSize = bytes.byte(at + 2);
    if (offSize < 1 || offSize > 4)
        return std::nullopt;
    const size_t offsets = at + 3;
    // Offsets count from 1, so this is the byte before the items' data.
    const size_t base = offsets + size_t(count + 1) * size_t(offSize) - 1;
    int64_t previous = bytes.number(offsets, offSize);
    if (previous != 1)
        return std::nullopt;
    items.reserve(size_t(count));
    for (int64_t i = 1; i <= count; ++i) {
        const int64_t next = bytes.number(offsets + size_t(i) * size_t(offSize), offSize);
        // A read past the end gives -1, which is below `previous`, so this one test catches
        // falling offsets as well as cut-off ones.
        if (next < previous || !bytes.has(base + size_t(previous), size_t(next - previous)))
            return std::nullopt;
        // Each item is copied, so the result does not depend on the caller's buffer.
        items.emplace_back(bytes.data.substr(base + size_t(previous), size_t(next - previous)));
        previous = next;
    }
    *end = base + size_t(previous);
    return items;
}

// The length of the DICT operand at `at`, or 0 when none starts there or it runs past the end.
size_t operandLength(std::string_view data, size_t at)
{
    // `at` must be inside the data; this first read is unchecked.
    const int b0 = uint8_t(data[at]);
    size_t length = 0;
    if (b0 == 28) {
        length = 3;
    } else if (b0 == 29) {
        length = 5;
    } else if (b0 == 30) {
        // A real: nibbles up to the one that ends it.
        size_t i = at + 1;
        // If no nibble ends the real, `i` stops at the data's end and the length comes out one
        // byte too long, which the last line turns into 0.
        while (i < data.size() && (uint8_t(data[i]) & 0x0f) != 0x0f && (uint8_t(data[i]) & 0xf0) != 0xf0)
            ++i;
        length = i + 1 - at;
    } else if (b0 >= 32 && b0 <= 246) {
        length = 1;
    } else if (b0 >= 247 && b0 <= 254) {
        length = 2;
    }
    return at + length <= data.size() ? length : 0;
}

// Splits DICT data into entries, or nothing when it is damaged.
std::optional<Dict> readDict(std::string_view data)
{
    Dict dict;
    // `start` marks the first operand byte of the entry being gathered, while `i` runs ahead to
    // its operator.
    size_t start = 0;
    size_t i = 0;
    while (i < data.size()) {
        const int b0 = uint8_t(data[i]);
        // Bytes up to 21 are operators. Those above that begin no operand, such as 22 or 255, get
        // length 0 and are refused.
        if (b0 > 21) {
            const size_t length = operandLength(data, i);
            if (length == 0)
                return std::nullopt;
            i += length;
            continue;
        }
        int op = b0;
        size_t length = 1;
        if (b0 == 12) {
            if (i + 1 >= data.size())
                return std::nullopt;
            op = kEscaped + uint8_t(data[i + 1]);
            length = 2;
        }
        // The operands stay one run of raw bytes, so writing the entry back reproduces them
        // exactly, reals included.
        dict.push_back({op, std::string(data.substr(start, i - start))});
        i += length;
        start = i;
    }
    // Bytes left after the last operator are operands that belong to nothing.
    if (start != data.size())
        return std::nullopt;
    return dict;
}

// The operands of an entry read by readDict, each as stored.
std::vector<std::string_view> splitOperands(std::string_view operands)
{
    // Takes only operands that readDict has accepted: one of length 0 would keep the loop from
    // advancing.
    std::vector<std::string_view> split;
    for (size_t at = 0; at < operands.size();) {
        const size_t length = operandLength(operands, at);
        split.push_back(operands.substr(at, length));
        at += length;
    }
    return split;
}

// Keeps the low `size` bytes; a negative value comes out in two's complement.
std::string bigEndian(int64_t value, int size)
{
    std::string out;
    for (int i = size - 1; i >= 0; --i)
        out += char((value >> (8 * i)) & 0xff);
    return out;
}

// An offset operand of fixed length, so that the Top DICT's size is known before its offsets.
std::string offsetOperand(int64_t value)
{
    return char(29) + bigEndian(value, 4);
}

// The shortest integer form; five bytes past what three hold.
std::string dictInteger(int v)
{
    if (v >= -107 && v <= 107)
        return std::string(1, char(v + 139));
    // 1000 leaves 892 after taking off 108, which is 3 * 256 + 124, so it is written as 250 124.
    if (v >= 108 && v <= 1131)
        return {char((v - 108) / 256 + 247), char((v - 108) % 256)};
    if (v >= -1131 && v <= -108)
        return {char((-v - 108) / 256 + 251), char((-v - 108) % 256)};
    if (v >= -32768 && v <= 32767)
        return {char(28), char((v >> 8) & 0xff), char(v & 0xff)};
    return offsetOperand(v);
}

// Gives the first entry with the operator, or null. The pointer is into `dict` and lasts only as
// long as that is unchanged.
const DictEntry *find(const Dict &dict, int op)
{
    for (const DictEntry &entry : dict)
        if (entry.op == op)
            return &entry;
    return nullptr;
}

// The entry's numbers when it holds `count` of them that are whole and not negative.
std::optional<std::vector<int64_t>> offsets(const Dict &dict, int op, size_t count)
{
    const DictEntry *entry = find(dict, op);
    if (!entry)
        return std::nullopt;
    auto values = numbers(entry->operands);
    if (!values || values->size() != count)
        return std::nullopt;
    std::vector<int64_t> result;
    for (double value : *values) {
        // The ceiling keeps later sums of two offsets far from overflow; whether they lie inside
        // the data is left to the reads through Bytes.
        if (value < 0 || value != std::floor(value) || value > 1e9)
            return std::nullopt;
        result.push_back(int64_t(value));
    }
    return result;
}

const std::unordered_map<std::string, int> &standardSids()
{
    // Built on the first call and kept. emplace leaves an existing key alone, so a text listed
    // twice would keep its lowest number.
    static const std::unordered_map<std::string, int> sids = [] {
        std::unordered_map<std::string, int> map;
        for (int sid = 0; sid < FontEncodings::standardStringCount(); ++sid)
            map.emplace(FontEncodings::standardString(sid), sid);
        return map;
    }();
    return sids;
}

std::optional<std::string> stringFor(int64_t sid, const std::vector<std::string> &strings)
{
    if (sid >= 0 && sid < FontEncodings::standardStringCount())
        return std::string(FontEncodings::standardString(int(sid)));
    // Numbers past the standard strings index the program's own String INDEX from 0: with 391
    // standard strings, 393 is strings[2].
    const int64_t index = sid - FontEncodings::standardStringCount();
    if (index >= 0 && index < int64_t(strings.size()))
        return strings[size_t(index)];
    return std::nullopt;
}

// The glyph names, by glyph number, that the charset at `at` gives `count` glyphs.
std::optional<std::vector<std::string>> readCharset(const Bytes &bytes, int64_t at, size_t count,
                                                    const std::vector<std::string> &strings)
{
    // A charset does not store glyph 0, which has string 0, so the data starts with glyph 1.
    std::vector<int64_t> sids{0};
    if (at == 0) { // ISOAdobe: glyph n is string n
        for (size_t gid = 1; gid < count; ++gid)
            sids.push_back(int64_t(gid));
    } else if (at > 2) {
        const int format = bytes.byte(size_t(at));
        size_t pos = size_t(at) + 1;
        while (sids.size() < count) {
            const int64_t first = bytes.number(pos, 2);
            // Format 0 has one number for each glyph. Past the end this pushes -1, which the loop
            // over the names refuses.
            if (format == 0) {
                sids.push_back(first);
                pos += 2;
                continue;
            }
            // Formats 1 and 2 store runs, a first number and how many follow it, and differ only
            // in whether that count has one byte or two.
            const int64_t left = bytes.number(pos + 2, format == 1 ? 1 : 2);
            if (format != 1 && format != 2)
                return std::nullopt;
            pos += format == 1 ? 3 : 4;
            // First 34 with 2 left gives 34, 35 and 36 to three glyphs. A run reaching beyond the
            // last glyph is cut there.
            for (int64_t i = 0; i <= left && sids.size() < count && first >= 0; ++i)
                sids.push_back(first + i);
            if (first < 0 || left < 0)
                return std::nullopt;
        }
    } else {
        return std::nullopt; // the expert charsets: not in simple text fonts
    }
    std::vector<std::string> names;
    for (int64_t sid : sids) {
        auto name = stringFor(sid, strings);
        if (!name || sid < 0)
            return std::nullopt;
        names.push_back(*name);
    }
    return names;
}

// Fills font.codes by looking glyph numbers up in font.glyphNames, so the charset must have been
// read before.
bool readEncoding(const Bytes &bytes, int64_t at, Font &font, const std::vector<std::string> &strings)
{
    if (at == 0) {
        // Only the flag is set and font.codes stays as it was, so use builtInEncoding() to get the
        // names in either case.
        font.standardEncoding = true;
        return true;
    }
    if (at == 1)
        return false; // the expert encoding
    const int format = bytes.byte(size_t(at));
    const int count = bytes.byte(size_t(at) + 1);
    if (format < 0 || count < 0)
        return false;
    size_t pos = size_t(at) + 2;
    size_t gid = 1;
    auto assign = [&](int code, size_t glyph) {
        // An encoding may list more glyphs than the font has; those codes are passed over.
        if (glyph < font.glyphNames.size())
            font.codes[size_t(code)] = font.glyphNames[glyph];
    };
    for (int i = 0; i < count; ++i) {
        // The low seven bits are the format; the high bit says that supplements follow the list.
        if ((format & 0x7f) == 0) {
            const int code = bytes.byte(pos++);
            if (code < 0)
                return false;
            assign(code, gid++);
        } else if ((format & 0x7f) == 1) {
            const int first = bytes.byte(pos);
            const int left = bytes.byte(pos + 1);
            // A run beyond code 255 would index outside the 256 entries of font.codes.
            if (first < 0 || left < 0 || first + left > 255)
                return false;
            // First 65 with 2 left gives codes 65, 66 and 67 to the next three glyphs.
            for (int code = first; code <= first + left; ++code)
                assign(code, gid++);
            pos += 2;
        } else {
            return false;
        }
    }
    if (!(format & 0x80))
        return true;
    // When the count is cut off this is -1: the loop does not run and the last line reports the
    // failure.
    const int supplements = bytes.byte(pos++);
    for (int i = 0; i < supplements; ++i, pos += 3) {
        const int code = bytes.byte(pos);
        // A supplement names its glyph by string number, not by glyph number, and so can give a
        // second code to a glyph already listed.
        auto name = stringFor(bytes.number(pos + 1, 2), strings);
        if (code < 0 || !name)
            return false;
        if (*name != ".notdef")
            font.codes[size_t(code)] = *name;
    }
    return supplements >= 0;
}

// Fills the Top DICT parts, or false for a program this reader leaves alone.
bool readTop(const Dict &top, const std::vector<std::string> &strings, Font &font)
{
    for (const DictEntry &entry : top) {
        if (isRefusedOperator(entry.op))
            return false;
        // These positions belong to the old layout. parse() takes them from the DICT itself, and
        // write() makes new ones.
        if (entry.op >= kCharset && entry.op <= kPrivate)
            continue;
        // Only Type 2 charstrings are accepted. A DICT without this entry passes, as 2 is the
        // format's default.
        if (entry.op == kEscaped + 6) { // CharstringType
            auto type = numbers(entry.operands);
            if (!type || type->size() != 1 || type->front() != 2)
                return false;
        }
        if (isStringOperator(entry.op)) {
            auto sid = numbers(entry.operands);
            auto text = sid && sid->size() == 1 ? stringFor(int64_t(sid->front()), strings) : std::nullopt;
            if (!text)
                return false;
            font.topStrings[entry.op] = *text;
            continue;
        }
        // Whatever needs no translation is kept with its operand bytes as stored.
        font.top.push_back(entry);
    }
    return true;
}

bool readPrivate(const Bytes &bytes, const Dict &top, Font &font)
{
    auto where = offsets(top, kPrivate, 2);
    // The first operand is the DICT's size and the second its offset.
    if (!where || !bytes.has(size_t((*where)[1]), size_t((*where)[0])))
        return false;
    auto dict = readDict(bytes.data.substr(size_t((*where)[1]), size_t((*where)[0])));
    if (!dict)
        return false;
    // The subroutines' offset is left out because write() places them anew and adds its own entry.
    for (const DictEntry &entry : *dict)
        if (entry.op != kSubrs)
            font.privateDict.push_back(entry);
    if (!find(*dict, kSubrs))
        return true;
    auto subrs = offsets(*dict, kSubrs, 1);
    size_t end = 0;
    // For a Private DICT at 2000 with a subroutine offset of 40, the INDEX is read at 2040.
    auto local = subrs ? readIndex(bytes, size_t((*where)[1] + (*subrs)[0]), &end) : std::nullopt;
    if (!local)
        return false;
    font.localSubrs = std::move(*local);
    return true;
}

} // namespace

// The order matters: the strings are needed for the Top DICT and the charset, the charstrings give
// the number of glyphs the charset must name, and the encoding looks up those names.
std::optional<Font> parse(std::string_view data)
{
    const Bytes bytes{data};
    if (bytes.byte(0) != 1 || bytes.byte(2) < 4)
        return std::nullopt;
    size_t end = size_t(bytes.byte(2));
    // Four INDEXes follow one another, each starting where the last ended. Once one fails, the
    // rest are skipped and `globals` is empty.
    auto names = readIndex(bytes, end, &end);
    auto tops = names ? readIndex(bytes, end, &end) : std::nullopt;
    auto strings = tops ? readIndex(bytes, end, &end) : std::nullopt;
    auto globals = strings ? readIndex(bytes, end, &end) : std::nullopt;
    // A name that starts with a zero byte marks a deleted font in a CFF font set.
    if (!globals || names->size() != 1 || tops->size() != 1 || names->front().empty() || names->front()[0] == 0)
        return std::nullopt;
    auto top = readDict(tops->front());
    if (!top)
        return std::nullopt;
    Font font;
    font.name = names->front();
    font.globalSubrs = std::move(*globals);
    if (!readTop(*top, *strings, font))
        return std::nullopt;
    auto charStringsAt = offsets(*top, kCharStrings, 1);
    auto charStrings = charStringsAt ? readIndex(bytes, size_t(charStringsAt->front()), &end) : std::nullopt;
    if (!charStrings || charStrings->empty())
        return std::nullopt;
    font.charStrings = std::move(*charStrings);
    // No charset entry means offset 0, the ISOAdobe charset. An entry that is there but malformed
    // gives nothing and fails the parse.
    const auto charsetAt = find(*top, kCharset) ? offsets(*top, kCharset, 1) : std::vector<int64_t>{0};
    auto glyphNames = charsetAt ? readCharset(bytes, charsetAt->front(), font.charStrings.size(), *strings)
                                : std::nullopt;
    // From here on glyph 0 is known to be .notdef, and the names match the charstrings one for
    // one.
    if (!glyphNames || glyphNames->front() != ".notdef")
        return std::nullopt;
    font.glyphNames = std::move(*glyphNames);
    // As with the charset, no entry means offset 0, here the standard encoding.
    const auto encodingAt = find(*top, kEncoding) ? offsets(*top, kEncoding, 1) : std::vector<int64_t>{0};
    if (!encodingAt || !readEncoding(bytes, encodingAt->front(), font, *strings))
        return std::nullopt;
    if (!readPrivate(bytes, *top, font))
        return std::nullopt;
    return font;
}

std::array<std::string, 256> builtInEncoding(const Font &font)
{
    // With the flag set, font.codes was not filled, so the names have to come from the standard
    // table.
    if (!font.standardEncoding)
        return font.codes;
    std::array<std::string, 256> codes;
    const char *const *standard = FontEncodings::table(FontEncodings::Table::Standard);
    for (size_t code = 0; code < codes.size(); ++code)
        codes[code] = standard[code];
    return codes;
}

std::optional<std::vector<double>> numbers(std::string_view operands)
{
    // Indexed by nibble: 0xa is the point, 0xb the exponent, 0xc an exponent with a minus, 0xe the
    // minus sign. The question marks stand where no number may use the nibble, and a reserved 0xd
    // makes the conversion below fail.
    static const char kNibbles[] = "0123456789.EE?-?";
    std::vector<double> values;
    const Bytes bytes{operands};
    for (size_t i = 0; i < operands.size();) {
        const int b0 = bytes.byte(i);
        if (b0 >= 32 && b0 <= 246) {
            values.push_back(b0 - 139);
            i += 1;
        } else if (b0 >= 247 && b0 <= 254) {
            const int b1 = bytes.byte(i + 1);
            if (b1 < 0)
                return std::nullopt;
            values.push_back(b0 <= 250 ? (b0 - 247) * 256 + b1 + 108 : -(b0 - 251) * 256 - b1 - 108);
            i += 2;
        } else if (b0 == 28 || b0 == 29) {
            const int size = b0 == 28 ? 2 : 4;
            const int64_t raw = bytes.number(i + 1, size);
            if (raw < 0)
                return std::nullopt;
            // The raw value is unsigned and the cast restores the sign: 0xff38 is 65336 as read
            // and -200 after it.
            values.push_back(size == 2 ? double(int16_t(raw)) : double(int32_t(uint32_t(raw))));
            i += size_t(size) + 1;
        } else if (b0 == 30) {
            std::string text;
            bool done = false;
            // The bytes 30 0xe2 0xa2 0x5f give the nibbles e 2 a 2 5 f and so -2.25. The loop's
            // last increment leaves `i` on the byte after the real.
            for (++i; i < operands.size() && !done; ++i) {
                for (int nibble : {uint8_t(operands[i]) >> 4, uint8_t(operands[i]) & 0x0f}) {
                    // Once the end nibble is seen, the other half of its byte is padding and must
                    // not reach the text.
                    if (done || nibble == 0x0f) {
                        done = true;
                        continue;
                    }
                    text += kNibbles[nibble];
                    if (nibble == 0x0c)
                        text += '-';
                }
            }
            bool ok = false;
            const double value = QByteArray::fromStdString(text).toDouble(&ok);
            if (!done || !ok)
                return std::nullopt;
            values.push_back(value);
        } else {
            return std::nullopt;
        }
    }
    return values;
}

// Whole numbers up to 32767 either way take an integer form; everything else becomes a real,
// rounded to 12 significant digits.
std::string dictNumber(double value)
{
    if (value == std::floor(value) && std::abs(value) <= 32767)
        return dictInteger(int(value));
    const QByteArray text = QByteArray::number(value, 'g', 12);
    std::string nibbles;
    for (int i = 0; i < text.size(); ++i) {
        const char c = text.at(i);
        if (c >= '0' && c <= '9') {
            nibbles += char(c - '0');
        } else if (c == '.') {
            nibbles += char(0x0a);
        } else if (c == '-') {
            nibbles += char(0x0e);
        } else if (c == 'e' && i + 1 < text.size() && text.at(i + 1) == '-') {
            // An exponent and its minus share one nibble, so both characters are used up: 0.00001
            // prints as 1e-05 and becomes 1 c 0 5.
            nibbles += char(0x0c);
            ++i;
        } else if (c == 'e') {
            nibbles += char(0x0b);
        }
        // a '+' after the exponent sign needs no nibble
    }
    nibbles += char(0x0f);
    // Nibbles go out in pairs, so an odd count gets a second end nibble: 1 c 0 5 f is written as
    // 0x1c 0x05 0xff.
    if (nibbles.size() % 2)
        nibbles += char(0x0f);
    std::string out(1, char(30));
    for (size_t i = 0; i < nibbles.size(); i += 2)
        out += char(nibbles[i] << 4 | nibbles[i + 1]);
    return out;
}

} // namespace CffProgram

// Writing.
namespace CffProgram {
namespace {

std::string index(const std::vector<std::string> &items)
{
    // The format has no offsets for an empty INDEX, just a count of zero.
    if (items.empty())
        return std::string(2, '\0');
    // Starts at 1 like the offsets, so that it ends as the last and largest offset, which decides
    // how many bytes each one needs.
    size_t total = 1;
    for (const std::string &item : items)
        total += item.size();
    const int offSize = total < 0x100 ? 1 : total < 0x10000 ? 2 : total < 0x1000000 ? 3 : 4;
    std::string out = bigEndian(int64_t(items.size()), 2) + char(offSize);
    size_t offset = 1;
    // There is one offset more than there are items; the last marks where the final item ends.
    out += bigEndian(int64_t(offset), offSize);
    for (const std::string &item : items) {
        offset += item.size();
        out += bigEndian(int64_t(offset), offSize);
    }
    for (const std::string &item : items)
        out += item;
    return out;
}

std::string dictOperator(int op)
{
    return op >= kEscaped ? std::string{char(12), char(op - kEscaped)} : std::string(1, char(op));
}

// Gives names outside the standard strings their numbers in the String INDEX.
class Strings
{
public:
    // A text in the standard strings keeps its fixed number; any other gets the next free one, and
    // the same one when asked for again.
    int sid(const std::string &text)
    {
        auto standard = standardSids().find(text);
        if (standard != standardSids().end())
            return standard->second;
        // The new number applies only if the text was not there yet; otherwise emplace leaves the
        // map alone and returns the earlier entry.
        auto [it, added] = m_sids.emplace(text, FontEncodings::standardStringCount() + int(m_items.size()));
        if (added)
            m_items.push_back(text);
        return it->second;
    }
    // Complete only after the last call of sid(), so write() turns it into an INDEX after the
    // charset and encoding are made.
    const std::vector<std::string> &items() const { return m_items; }

private:
    std::unordered_map<std::string, int> m_sids;
    std::vector<std::string> m_items;
};

// Format 0 or 2, whichever is smaller.
std::string charset(const std::vector<int> &sids)
{
    std::string list(1, '\0');
    std::string ranges(1, '\2');
    // Both forms begin with glyph 1, since glyph 0 is implied.
    for (size_t i = 1; i < sids.size(); ++i) {
        list += bigEndian(sids[i], 2);
        size_t last = i;
        // This glyph continues a run that was written whole when its first glyph was reached.
        if (i > 1 && sids[i] == sids[i - 1] + 1)
            continue;
        while (last + 1 < sids.size() && sids[last + 1] == sids[last] + 1)
            ++last;
        ranges += bigEndian(sids[i], 2) + bigEndian(int64_t(last - i), 2);
    }
    // For the numbers 0, 34, 35, 36, 50 the list takes 1 + 4 * 2 = 9 bytes and the two ranges 1 +
    // 2 * 4 = 9; on such a tie the list is used.
    return ranges.size() < list.size() ? ranges : list;
}

// A custom encoding: the glyphs from 1 that have a code in format 0, every other code as a
// supplement.
std::string encoding(const Font &font, Strings &strings)
{
    std::unordered_map<std::string, size_t> glyphs;
    // When two glyphs share a name, emplace keeps the lower glyph number.
    for (size_t gid = 1; gid < font.glyphNames.size(); ++gid)
        glyphs.emplace(font.glyphNames[gid], gid);
    // The lowest code of each glyph, or -1 for a glyph without one.
    std::vector<int> firstCode(font.glyphNames.size(), -1);
    for (int code = 0; code < 256; ++code) {
        auto glyph = glyphs.find(font.codes[size_t(code)]);
        if (glyph != glyphs.end() && firstCode[glyph->second] < 0)
            firstCode[glyph->second] = code;
    }
    // Format 0 gives codes to glyphs 1, 2, 3 and so on with no way to skip one, so the list must
    // stop at the first glyph without a code. Its count is a single byte, hence 255.
    size_t listed = 0;
    while (listed + 1 < firstCode.size() && listed < 255 && firstCode[listed + 1] >= 0)
        ++listed;
    std::string codes;
    for (size_t gid = 1; gid <= listed; ++gid)
        codes += char(firstCode[gid]);
    std::string supplements;
    int count = 0;
    for (int code = 0; code < 256; ++code) {
        auto glyph = glyphs.find(font.codes[size_t(code)]);
        // Skips codes without a glyph and those already listed. If glyph 1 has codes 65 and 97,
        // glyph 2 none and glyph 3 code 66, the list holds only 65, and 66 and 97 become
        // supplements.
        if (glyph == glyphs.end() || (glyph->second <= listed && firstCode[glyph->second] == code))
            continue;
        supplements += char(code) + bigEndian(strings.sid(glyph->first), 2);
        ++count;
    }
    // The high bit of the format byte announces the supplements after the list.
    std::string out = std::string(1, char(count ? 0x80 : 0)) + char(listed) + codes;
    return count ? out + char(count) + supplements : out;
}

} // namespace

// Lays the program out as header and names, Top DICT, strings, global subroutines, charset,
// encoding, charstrings, Private DICT and local subroutines. Everything that can add a string is
// made first, because the String INDEX lies ahead of the parts whose offsets are worked out here.
std::string write(const Font &font)
{
    Strings strings;
    std::string top;
    for (const auto &[op, text] : font.topStrings)
        top += dictNumber(strings.sid(text)) + dictOperator(op);
    for (const DictEntry &entry : font.top)
        top += entry.operands + dictOperator(entry.op);
    std::vector<int> sids;
    for (const std::string &name : font.glyphNames)
        sids.push_back(strings.sid(name));
    const std::string charsetData = charset(sids);
    const std::string encodingData = font.standardEncoding ? std::string() : encoding(font, strings);

    std::string privateData;
    for (const DictEntry &entry : font.privateDict)
        privateData += entry.operands + dictOperator(entry.op);
    // The local subroutines follow the Private DICT directly, so their offset is the DICT's full
    // size, including the 6 bytes of this entry: with 30 bytes before it, the offset is 36.
    if (!font.localSubrs.empty())
        privateData += offsetOperand(int64_t(privateData.size()) + 6) + dictOperator(kSubrs);

    // The offset operators take 5 bytes each (Private two operands), so the Top DICT's size is
    // known before where the parts after it go.
    const size_t topSize = top.size() + (font.standardEncoding ? 2 : 3) * 6 + 11;
    // The header is version 1.0, a header size of 4 and an offset size of 4.
    const std::string head = std::string{1, 0, 4, 4} + index({font.name});
    const std::string middle = index(strings.items()) + index(font.globalSubrs);
    // A count, an offset size, two four-byte offsets and the DICT. The INDEX is built by hand
    // below with this fixed offset size, where index() would choose one from the length.
    const size_t topIndexSize = 2 + 1 + 2 * 4 + topSize;
    // `at` walks through the parts in the order the return statement joins them; a change to one
    // order needs the same change to the other.
    int64_t at = int64_t(head.size() + topIndexSize + middle.size());
    top += offsetOperand(at) + dictOperator(kCharset);
    at += int64_t(charsetData.size());
    // Without an encoding entry a reader assumes offset 0, the standard encoding, so nothing is
    // written for it.
    if (!font.standardEncoding) {
        top += offsetOperand(at) + dictOperator(kEncoding);
        at += int64_t(encodingData.size());
    }
    top += offsetOperand(at) + dictOperator(kCharStrings);
    const std::string charStrings = index(font.charStrings);
    at += int64_t(charStrings.size());
    // Private takes its size first and its offset second.
    top += offsetOperand(int64_t(privateData.size())) + offsetOperand(at) + dictOperator(kPrivate);

    std::string topIndex = std::string{0, 1, 4} + bigEndian(1, 4) + bigEndian(int64_t(top.size()) + 1, 4) + top;
    // With no local subroutines this last INDEX is two zero bytes that no entry points to.
    return head + topIndex + middle + charsetData + encodingData + charStrings + privateData
        + index(font.localSubrs);
}

} // namespace CffProgram

// The Top DICT's bounding box, read and set in place.
namespace CffProgram {
namespace {

constexpr int kFontBBox = 5;
// Below these, charset and encoding name predefined tables, not offsets.
constexpr int kPredefinedCharsets = 3;
constexpr int kPredefinedEncodings = 2;

// A whole-number operand's value; nothing for a real.
std::optional<int> integerOperand(std::string_view operand)
{
    const std::optional<std::vector<double>> value = numbers(operand);
    // Reals are refused by their first byte even when their value is whole. The operand must not
    // be empty, which holds for the pieces splitOperands() returns.
    if (uint8_t(operand[0]) == 30 || !value || value->size() != 1)
        return std::nullopt;
    return int(value->front());
}

// The Top DICT of a program of one font, and where its INDEX lies.
struct TopIndex
{
    // The INDEX takes up the bytes from `begin` up to, but not including, `end`; withFontBBox()
    // replaces exactly those.
    size_t begin = 0;
    size_t end = 0;
    Dict dict;
};

std::optional<TopIndex> readTopIndex(std::string_view data)
{
    const Bytes bytes{data};
    if (bytes.byte(0) != 1 || bytes.byte(2) < 4)
        return std::nullopt;
    size_t begin = 0;
    // The Top DICT's INDEX starts where the names end, so the end of the one read is the beginning
    // of the other.
    const auto names = readIndex(bytes, size_t(bytes.byte(2)), &begin);
    if (!names || names->size() != 1)
        return std::nullopt;
    size_t end = 0;
    const auto tops = readIndex(bytes, begin, &end);
    if (!tops || tops->size() != 1)
        return std::nullopt;
    std::optional<Dict> dict = readDict(tops->front());
    if (!dict)
        return std::nullopt;
    return TopIndex{begin, end, std::move(*dict)};
}

// `entry` written anew with its offset moved by `shift`, or nothing when it holds no offset
// past the Top DICT's INDEX, which ends at `indexEnd`.
std::optional<std::string> movedOffset(const DictEntry &entry, size_t indexEnd, int64_t shift)
{
    const std::vector<std::string_view> operands = splitOperands(entry.operands);
    // Private has its size ahead of the offset.
    const size_t offsetAt = entry.op == kPrivate ? 1 : 0;
    if (operands.size() != offsetAt + 1)
        return std::nullopt;
    const std::optional<int> offset = integerOperand(operands[offsetAt]);
    if (!offset || *offset < 0)
        return std::nullopt;
    // A predefined table's number is no position, so it must not be shifted.
    if ((entry.op == kCharset && *offset < kPredefinedCharsets)
        || (entry.op == kEncoding && *offset < kPredefinedEncodings))
        return entry.operands + dictOperator(entry.op);
    // Data ahead of the INDEX's end does not move with the shift, so such an offset cannot be
    // corrected this way.
    if (size_t(*offset) < indexEnd)
        return std::nullopt;
    const std::string size = offsetAt ? std::string(operands[0]) : std::string();
    return size + offsetOperand(*offset + shift) + dictOperator(entry.op);
}

// Keeps the other entries in their order and puts the box last. The result's length does not
// depend on `shift`, which withFontBBox() relies on.
std::optional<std::string> topDictWithBox(const TopIndex &top, const std::array<int, 4> &box, int64_t shift)
{
    std::string dict;
    for (const DictEntry &entry : top.dict) {
        // CID-keyed and synthetic fonts carry offsets or references that are not adjusted here.
        if (isRefusedOperator(entry.op))
            return std::nullopt;
        if (entry.op == kFontBBox)
            continue;
        if (entry.op == kCharset || entry.op == kEncoding || entry.op == kCharStrings || entry.op == kPrivate) {
            const std::optional<std::string> moved = movedOffset(entry, top.end, shift);
            if (!moved)
                return std::nullopt;
            dict += *moved;
            continue;
        }
        dict += entry.operands + dictOperator(entry.op);
    }
    for (int value : box)
        dict += dictInteger(value);
    return dict + dictOperator(kFontBBox);
}

} // namespace

std::optional<std::array<int, 4>> fontBBox(std::string_view data)
{
    const std::optional<TopIndex> top = readTopIndex(data);
    if (!top)
        return std::nullopt;
    // The format's default, returned when the DICT has no box.
    std::array<int, 4> box = {0, 0, 0, 0};
    for (const DictEntry &entry : top->dict) {
        if (entry.op != kFontBBox)
            continue;
        const std::vector<std::string_view> operands = splitOperands(entry.operands);
        if (operands.size() != box.size())
            return std::nullopt;
        for (size_t i = 0; i < box.size(); ++i) {
            const std::optional<int> value = integerOperand(operands[i]);
            if (!value)
                return std::nullopt;
            box[i] = *value;
        }
    }
    return box;
}

std::optional<std::string> withFontBBox(std::string_view data, const std::array<int, 4> &box)
{
    const std::optional<TopIndex> top = readTopIndex(data);
    if (!top)
        return std::nullopt;
    // Offsets are written in five bytes whatever they are, so the size the new dictionary has
    // with no shift is the size it has with the right one.
    const std::optional<std::string> unshifted = topDictWithBox(*top, box, 0);
    if (!unshifted)
        return std::nullopt;
    // Negative when the DICT shrinks: an INDEX going from 75 to 70 bytes turns an offset of 900
    // into 895.
    const int64_t shift = int64_t(index({*unshifted}).size()) - int64_t(top->end - top->begin);
    const std::optional<std::string> dict = topDictWithBox(*top, box, shift);
    if (!dict)
        return std::nullopt;
    return std::string(data.substr(0, top->begin)) + index({*dict}) + std::string(data.substr(top->end));
}

} // namespace CffProgram

// Flattening charstrings.
namespace CffProgram {
namespace {

// The limits the Type 2 charstring format sets for operands on the stack and for nested subroutine
// calls.
constexpr int kMaxStack = 48;
constexpr int kMaxDepth = 10;
// Caps the flattened body, since short subroutines that call others repeatedly can expand to far
// more than their own size.
constexpr size_t kMaxGlyphSize = 65535;

// Subroutine numbers are stored less this bias, so that the short operand forms reach more of
// them. With 100 subroutines it is 107, and the operand -107 calls number 0.
int bias(size_t count)
{
    return count < 1240 ? 107 : count < 33900 ? 1131 : 32768;
}

struct Operand
{
    // The bytes as read, which go to the output unchanged; `value` serves only for widths and
    // subroutine numbers.
    std::string raw;
    double value = 0;
    // False for the 16.16 form even when its value is a whole number; call() does not take such an
    // operand.
    bool whole = true;
};

// Reads the operand at `at` of a charstring, or false when it is cut off.
bool readOperand(std::string_view cs, size_t &at, Operand &operand)
{
    const Bytes bytes{cs};
    // execute() calls this only for byte 28 and bytes from 32 up, so the final branch can only be
    // 255.
    const int b0 = bytes.byte(at);
    size_t length = 1;
    if (b0 >= 32 && b0 <= 246) {
        operand.value = b0 - 139;
    } else if (b0 >= 247 && b0 <= 254) {
        const int b1 = bytes.byte(at + 1);
        if (b1 < 0)
            return false;
        operand.value = b0 <= 250 ? (b0 - 247) * 256 + b1 + 108 : -(b0 - 251) * 256 - b1 - 108;
        length = 2;
    } else if (b0 == 28) {
        const int64_t raw = bytes.number(at + 1, 2);
        if (raw < 0)
            return false;
        operand.value = int16_t(raw);
        length = 3;
    } else { // 255: a 16.16 fixed number
        const int64_t raw = bytes.number(at + 1, 4);
        if (raw < 0)
            return false;
        // The bytes 0x00018000 are 98304, which gives 1.5.
        operand.value = double(int32_t(uint32_t(raw))) / 65536.0;
        operand.whole = false;
        length = 5;
    }
    operand.raw = std::string(cs.substr(at, length));
    at += length;
    return true;
}

// Runs one charstring and copies its operators to the output, replacing each subroutine call by
// what the subroutine does. Stack, stem count and width are shared by all nesting levels, since a
// subroutine may use operands its caller pushed. The state is not reset, so each glyph needs a new
// object.
class Flattener
{
public:
    explicit Flattener(const Font &font)
        : m_font(font)
    {
        // Operators 20 and 21 of the Private DICT are the default width, for glyphs that state
        // none, and the nominal width, which a stated one is added to. Either is 0 when absent.
        m_default = privateNumber(20);
        m_nominal = privateNumber(21);
    }

    std::optional<FlatGlyph> run(std::string_view charString)
    {
        // A charstring that runs out without endchar is refused, even if all its operators were
        // valid.
        if (!execute(charString, 0) || !m_ended)
            return std::nullopt;
        m_glyph.width = m_width;
        return m_glyph;
    }

private:
    double privateNumber(int op) const
    {
        const DictEntry *entry = find(m_font.privateDict, op);
        auto values = entry ? numbers(entry->operands) : std::nullopt;
        return values && values->size() == 1 ? values->front() : 0;
    }

    bool execute(std::string_view cs, int depth);
    bool call(bool global, int depth);
    bool output(int op, std::string_view cs, size_t &at);
    void takeWidth(bool present);

    const Font &m_font;
    double m_default = 0;
    double m_nominal = 0;
    double m_width = 0;
    // Only the first operator that clears the stack may have a width before its operands, so later
    // ones must not look for it.
    bool m_widthSeen = false;
    bool m_ended = false;
    int m_stems = 0;
    std::vector<Operand> m_stack;
    FlatGlyph m_glyph;
};

// The width is the lowest operand on the stack. With a nominal width of 500, an operand of -20
// makes the glyph 480 wide.
void Flattener::takeWidth(bool present)
{
    if (m_widthSeen)
        return;
    m_widthSeen = true;
    m_width = m_default;
    if (present) {
        m_width = m_nominal + m_stack.front().value;
        // Taken off the stack so that the body holds no width; charString() adds it again in full.
        m_stack.erase(m_stack.begin());
    }
}

bool Flattener::call(bool global, int depth)
{
    // Refuses a call without a number, a number in the 16.16 form, and nesting past the limit,
    // which also ends a subroutine that calls itself.
    if (m_stack.empty() || !m_stack.back().whole || depth >= kMaxDepth)
        return false;
    const auto &subrs = global ? m_font.globalSubrs : m_font.localSubrs;
    const int64_t number = int64_t(m_stack.back().value) + bias(subrs.size());
    // Just the number is removed; the operands below it stay for the subroutine.
    m_stack.pop_back();
    if (number < 0 || number >= int64_t(subrs.size()))
        return false;
    return execute(subrs[size_t(number)], depth + 1);
}

// Writes the operator with its operands (and a mask's bytes after it), keeping count of stems.
bool Flattener::output(int op, std::string_view cs, size_t &at)
{
    // Counted before the width is removed, because an operand more than the operator needs is how
    // the width is recognised.
    const size_t count = m_stack.size();
    switch (op) {
    case 1: case 3: case 18: case 23: // the stem hints
    case 19: case 20: // hintmask, cntrmask: operands before them are vertical stems
        // Stems come as pairs, so an odd count means a width in front: 5 operands are a width and
        // two stems.
        takeWidth(count % 2 == 1);
        // Reads the size again, now that the width is gone.
        m_stems += int(m_stack.size() / 2);
        break;
    // rmoveto needs two operands, hmoveto and vmoveto one, so one more than that is the width.
    case 21: takeWidth(count > 2); break;
    case 4: case 22: takeWidth(count > 1); break;
    // endchar takes no operands, or four when it builds an accented character.
    case 14: takeWidth(count == 1 || count == 5); break;
    default:
        // An operator that has no place for a width came first, so charString() could not put one
        // in front of this body.
        if (!m_widthSeen)
            m_glyph.widthCarried = false;
        takeWidth(false);
    }
    for (const Operand &operand : m_stack)
        m_glyph.body += operand.raw;
    m_stack.clear();
    m_glyph.body += dictOperator(op);
    if (op == 19 || op == 20) {
        // One bit for each stem so far, rounded up to whole bytes: 9 stems need 2. A wrong stem
        // count would make mask bytes be read as operators.
        const size_t maskBytes = size_t(m_stems + 7) / 8;
        if (!Bytes{cs}.has(at, maskBytes))
            return false;
        m_glyph.body += cs.substr(at, maskBytes);
        // `at` is the caller's position, so execute() goes on behind the mask.
        at += maskBytes;
    }
    return m_glyph.body.size() <= kMaxGlyphSize;
}

bool isPathOperator(int op)
{
    // The hint, path and endchar operators, with the flexes as 12 34 to 12 37. Only these are
    // copied; calls and returns are handled in execute(), and anything else is refused.
    static const int kOperators[] = {1, 3, 4, 5, 6, 7, 8, 14, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 30, 31,
                                     kEscaped + 0, kEscaped + 34, kEscaped + 35, kEscaped + 36, kEscaped + 37};
    for (int known : kOperators)
        if (op == known)
            return true;
    return false;
}

// Works through one charstring or subroutine and calls itself through call(). False means that the
// whole glyph is given up.
bool Flattener::execute(std::string_view cs, int depth)
{
    size_t at = 0;
    while (at < cs.size()) {
        const int b0 = uint8_t(cs[at]);
        // 28 is the one operand byte below 32; the other low bytes are operators.
        if (b0 == 28 || b0 >= 32) {
            Operand operand;
            if (!readOperand(cs, at, operand) || m_stack.size() >= size_t(kMaxStack))
                return false;
            m_stack.push_back(std::move(operand));
            continue;
        }
        int op = b0;
        ++at;
        if (b0 == 12) {
            if (at >= cs.size())
                return false;
            op = kEscaped + uint8_t(cs[at++]);
        }
        // 10 calls a local subroutine and 29 a global one. The call itself is not written, just
        // what it runs.
        if (op == 10 || op == 29) {
            if (!call(op == 29, depth))
                return false;
            // endchar inside a subroutine ends the glyph, so the callers' remaining bytes are not
            // run either.
            if (m_ended)
                return true;
        } else if (op == 11) {
            // A return is not copied, as the flattened body has nothing to return to. Outside a
            // subroutine it is an error.
            return depth > 0;
        } else if (isPathOperator(op)) {
            if (!output(op, cs, at))
                return false;
            if (op == 14) {
                m_ended = true;
                return true;
            }
        } else {
            return false; // arithmetic, storage, reserved
        }
    }
    return depth > 0; // a subroutine may end without return; a glyph must end with endchar
}

// A charstring number operand, exactly, or "" when it has no exact form.
std::string charStringNumber(double value)
{
    if (value == std::floor(value) && std::abs(value) <= 32767) {
        const int v = int(value);
        // Up to 1131 either way, charstrings and DICTs encode integers in the same one or two
        // bytes.
        if (v >= -1131 && v <= 1131)
            return dictNumber(v);
        return {char(28), char((v >> 8) & 0xff), char(v & 0xff)};
    }
    const double scaled = value * 65536.0;
    // 0.5 scales to 32768 and is exact; a third leaves a fraction and gives "". So does a value
    // such as 40000, which 16.16 cannot hold.
    if (scaled != std::floor(scaled) || std::abs(scaled) >= 2147483648.0)
        return {};
    // The mask takes the two's complement: -0.5 scales to -32768 and is written as 255 0xff 0xff
    // 0x80 0x00.
    return char(255) + bigEndian(int64_t(int32_t(scaled)) & 0xffffffff, 4);
}

} // namespace

// Gives nothing for a glyph number out of range or a charstring the Flattener refuses. `font` only
// has to live for the call.
std::optional<FlatGlyph> flatten(const Font &font, int glyph)
{
    if (glyph < 0 || size_t(glyph) >= font.charStrings.size())
        return std::nullopt;
    return Flattener(font).run(font.charStrings[size_t(glyph)]);
}

// Writes the full width, not its difference from a nominal one, and none when it is 0. The result
// therefore has the right width only under a Private DICT whose default and nominal widths are
// both 0.
std::string charString(const FlatGlyph &glyph)
{
    if (glyph.width == 0)
        return glyph.body;
    const std::string width = charStringNumber(glyph.width);
    // An empty result means that the width has no exact form or that the first operator cannot
    // carry one.
    if (width.empty() || !glyph.widthCarried)
        return {};
    return width + glyph.body;
}

} // namespace CffProgram
