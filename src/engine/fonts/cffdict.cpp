/*
 * Reads and replaces the bounding box in a CFF font's top dictionary, working on the bytes and
 * copying everything it does not have to change. Both public functions start from readTop, which
 * checks the header, steps over the name index and splits the single top dictionary into operators
 * with their operand bytes. withFontBBox then has topDict write the dictionary again and puts it
 * between the untouched bytes before and after the old index. As that can change the dictionary's
 * length, each offset to data behind it is moved by the difference. Data that does not fit the
 * expected form gives nothing instead of a partial result.
 */
#include "engine/fonts/cffdict.h"

#include <cstdint>
#include <vector>

namespace CffDict {
namespace {

// Operators of the top dictionary this reads; escaped ones are 1200 + their second byte.
constexpr int kEscape = 12;
constexpr int kEscaped = 1200;
constexpr int kFontBBox = 5;
constexpr int kCharset = 15;
constexpr int kEncoding = 16;
constexpr int kCharStrings = 17;
constexpr int kPrivate = 18;
constexpr int kRegistryOrderingSupplement = kEscaped + 30;
constexpr int kFDArray = kEscaped + 36;
constexpr int kFDSelect = kEscaped + 37;
// Below these, charset and encoding name predefined tables, not offsets.
constexpr int kPredefinedCharsets = 3;
constexpr int kPredefinedEncodings = 2;

// One operator and the encoded bytes of its operands.
struct Entry
{
    int op = 0;
    // Views into the font's own bytes, so an entry may not outlive the buffer the caller passed
    // in.
    std::vector<std::string_view> operands;
};

// Does no bounds check: the caller must know that `at` is inside the data. The cast keeps bytes
// from 0x80 up from turning negative where char is signed.
uint8_t byteAt(std::string_view data, size_t at)
{
    return uint8_t(data[at]);
}

// The length of the operand that starts at `at`, or 0 when none does.
size_t operandLength(std::string_view data, size_t at)
{
    const uint8_t b0 = byteAt(data, at);
    if (b0 == 28)
        return 3;
    if (b0 == 29)
        return 5;
    if (b0 >= 32 && b0 <= 246)
        return 1;
    if (b0 >= 247 && b0 <= 254)
        return 2;
    if (b0 != 30)
        return 0;
    // A real: nibbles up to the one that ends it.
    for (size_t i = at + 1; i < data.size(); ++i)
        if ((byteAt(data, i) >> 4) == 0xf || (byteAt(data, i) & 0xf) == 0xf)
            return i - at + 1;
    // No nibble of 0xf before the data ends, so the real is cut off and parseDict refuses the
    // dictionary.
    return 0;
}

// Operands precede their operator, so they gather in `current` until a byte from 0 to 21 closes
// the entry.
std::optional<std::vector<Entry>> parseDict(std::string_view data)
{
    std::vector<Entry> entries;
    Entry current;
    size_t at = 0;
    while (at < data.size()) {
        const uint8_t b0 = byteAt(data, at);
        if (b0 <= 21) {
            if (b0 == kEscape && at + 1 >= data.size())
                return std::nullopt;
            // The bytes 12 30 become operator 1230, which cannot collide with a one-byte operator.
            current.op = b0 == kEscape ? kEscaped + byteAt(data, at + 1) : b0;
            at += b0 == kEscape ? 2 : 1;
            entries.push_back(std::move(current));
            current = {};
            continue;
        }
        const size_t length = operandLength(data, at);
        // operandLength goes by the first byte alone. This bounds check is what lets integer()
        // read the bytes after it without checking again.
        if (length == 0 || at + length > data.size())
            return std::nullopt;
        current.operands.push_back(data.substr(at, length));
        at += length;
    }
    // Operands with no operator after them mean the dictionary was cut short.
    if (!current.operands.empty())
        return std::nullopt;
    return entries;
}

// An integer operand's value; nothing for a real.
std::optional<int> integer(std::string_view operand)
{
    const uint8_t b0 = byteAt(operand, 0);
    // The cast to int16_t restores the sign: 28 0xff 0xff is -1, not 65535.
    if (b0 == 28)
        return int(int16_t(uint16_t(byteAt(operand, 1) << 8 | byteAt(operand, 2))));
    if (b0 == 29)
        return int(int32_t(uint32_t(byteAt(operand, 1)) << 24 | uint32_t(byteAt(operand, 2)) << 16
                           | uint32_t(byteAt(operand, 3)) << 8 | byteAt(operand, 4)));
    if (b0 >= 32 && b0 <= 246)
        return b0 - 139;
    // From 247 0, which is 108, to 250 255, which is 3 * 256 + 255 + 108 = 1131.
    if (b0 >= 247 && b0 <= 250)
        return (b0 - 247) * 256 + byteAt(operand, 1) + 108;
    if (b0 >= 251 && b0 <= 254)
        return -(b0 - 251) * 256 - byteAt(operand, 1) - 108;
    return std::nullopt;
}

// Always five bytes, so that the dictionary's size does not depend on where the data lies.
std::string offsetOperand(int32_t value)
{
    const uint32_t v = uint32_t(value);
    return {char(29), char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

// The shortest form.
std::string integerOperand(int value)
{
    if (value >= -107 && value <= 107)
        return {char(value + 139)};
    // 500 leaves 392 after taking off 108, so it is written as 248 136; integer() reads that back
    // as 256 + 136 + 108.
    if (value >= 108 && value <= 1131)
        return {char((value - 108) / 256 + 247), char((value - 108) % 256)};
    if (value >= -1131 && value <= -108)
        return {char((-value - 108) / 256 + 251), char((-value - 108) % 256)};
    if (value >= -32768 && value <= 32767)
        return {char(28), char(uint16_t(value) >> 8), char(value)};
    return offsetOperand(value);
}

std::string opBytes(int op)
{
    if (op >= kEscaped)
        return {char(kEscape), char(op - kEscaped)};
    return {char(op)};
}

struct Index
{
    // `begin` and `end` are positions in the whole font, `end` being one past the index, where the
    // next structure starts.
    size_t begin = 0;
    size_t end = 0;
    std::vector<std::string_view> items;
};

// An index is a two-byte count, the size of an offset, count + 1 offsets and then the items' data.
std::optional<Index> readIndex(std::string_view data, size_t at)
{
    // An empty index is its count alone, so `end` already holds the right value for that case.
    Index index{at, at + 2, {}};
    if (at + 2 > data.size())
        return std::nullopt;
    const size_t count = size_t(byteAt(data, at)) << 8 | byteAt(data, at + 1);
    if (count == 0)
        return index;
    const size_t offSize = at + 2 < data.size() ? byteAt(data, at + 2) : 0;
    const size_t offsets = at + 3;
    if (offSize < 1 || offSize > 4 || offsets + (count + 1) * offSize > data.size())
        return std::nullopt;
    const auto offset = [&](size_t i) {
        size_t value = 0;
        for (size_t b = 0; b < offSize; ++b)
            value = value << 8 | byteAt(data, offsets + i * offSize + b);
        return value;
    };
    // Offsets count from 1, so the base is the byte before the data. For one item and one-byte
    // offsets at position 4, the offsets start at 7, the base is 8 and the item begins at 9.
    const size_t base = offsets + (count + 1) * offSize - 1;
    for (size_t i = 0; i < count; ++i) {
        // Offsets may not fall, and each item must end within the data; otherwise the length below
        // would wrap round or the view be cut short.
        if (offset(i) < 1 || offset(i) > offset(i + 1) || base + offset(i + 1) > data.size())
            return std::nullopt;
        index.items.push_back(data.substr(base + offset(i), offset(i + 1) - offset(i)));
    }
    index.end = base + offset(count);
    return index;
}

// An index of one item.
std::string oneItemIndex(std::string_view item)
{
    // The closing offset is one more than the size, since offsets start at 1. An item of 254 bytes
    // still fits one-byte offsets, one of 255 needs two.
    const size_t last = item.size() + 1;
    const int offSize = last <= 0xff ? 1 : last <= 0xffff ? 2 : last <= 0xffffff ? 3 : 4;
    std::string out = {char(0), char(1), char(offSize)};
    for (size_t value : {size_t(1), last})
        for (int b = offSize - 1; b >= 0; --b)
            out += char(value >> (8 * b));
    return out.append(item);
}

// The top dictionary and where its index lies, in a font of one name-keyed font.
struct Top
{
    Index index;
    std::vector<Entry> entries;
};

std::optional<Top> readTop(std::string_view cff)
{
    // Byte 0 is the major version and byte 2 the header's length, which is also where the name
    // index begins.
    if (cff.size() < 4 || byteAt(cff, 0) != 1 || byteAt(cff, 2) < 4)
        return std::nullopt;
    const std::optional<Index> names = readIndex(cff, byteAt(cff, 2));
    if (!names || names->items.size() != 1)
        return std::nullopt;
    std::optional<Index> top = readIndex(cff, names->end);
    if (!top || top->items.size() != 1)
        return std::nullopt;
    std::optional<std::vector<Entry>> entries = parseDict(top->items.front());
    if (!entries)
        return std::nullopt;
    // Moving the index leaves the entries' views valid, because they point into the font's bytes
    // and not into the index.
    return Top{std::move(*top), std::move(*entries)};
}

// `entry` written anew with its offset moved by `shift`, or nothing when it holds no offset
// past the top dictionary's index `indexEnd`.
std::optional<std::string> movedOffset(const Entry &entry, size_t indexEnd, int shift)
{
    // The private dictionary's operator has two operands, its size and then its offset; the others
    // handled here have the offset alone.
    const size_t offsetAt = entry.op == kPrivate ? 1 : 0;
    if (entry.operands.size() != offsetAt + 1)
        return std::nullopt;
    const std::optional<int> offset = integer(entry.operands[offsetAt]);
    if (!offset || *offset < 0)
        return std::nullopt;
    if ((entry.op == kCharset && *offset < kPredefinedCharsets)
        || (entry.op == kEncoding && *offset < kPredefinedEncodings))
        return std::string(entry.operands[0]) + opBytes(entry.op);
    // Only data behind the top dictionary's index moves when that index changes length, so an
    // offset to anything before its end cannot be shifted.
    if (size_t(*offset) < indexEnd)
        return std::nullopt;
    const std::string size = offsetAt ? std::string(entry.operands[0]) : std::string();
    return size + offsetOperand(*offset + shift) + opBytes(entry.op);
}

// Copies the other entries in their order with their operand bytes unchanged, and puts the new box
// last.
std::optional<std::string> topDict(const Top &top, const std::array<int, 4> &box, int shift)
{
    std::string dict;
    for (const Entry &entry : top.entries) {
        // These belong to CID-keyed fonts. Two of them hold offsets of their own, which would go
        // stale if copied unchanged.
        if (entry.op == kRegistryOrderingSupplement || entry.op == kFDArray || entry.op == kFDSelect)
            return std::nullopt;
        // Dropping each old box here leaves exactly one in the result, the one appended after the
        // loop.
        if (entry.op == kFontBBox)
            continue;
        if (entry.op == kCharset || entry.op == kEncoding || entry.op == kCharStrings || entry.op == kPrivate) {
            const std::optional<std::string> moved = movedOffset(entry, top.index.end, shift);
            if (!moved)
                return std::nullopt;
            dict += *moved;
            continue;
        }
        for (std::string_view operand : entry.operands)
            dict.append(operand);
        dict += opBytes(entry.op);
    }
    for (int value : box)
        dict += integerOperand(value);
    return dict + opBytes(kFontBBox);
}

} // namespace

// A dictionary without the operator gives four zeros, the format's default. If the operator is
// repeated, the last one counts.
std::optional<std::array<int, 4>> fontBBox(std::string_view cff)
{
    const std::optional<Top> top = readTop(cff);
    if (!top)
        return std::nullopt;
    std::array<int, 4> box = {0, 0, 0, 0};
    for (const Entry &entry : top->entries) {
        if (entry.op != kFontBBox)
            continue;
        if (entry.operands.size() != box.size())
            return std::nullopt;
        for (size_t i = 0; i < box.size(); ++i) {
            const std::optional<int> value = integer(entry.operands[i]);
            if (!value)
                return std::nullopt;
            box[i] = *value;
        }
    }
    return box;
}

std::optional<std::string> withFontBBox(std::string_view cff, const std::array<int, 4> &box)
{
    const std::optional<Top> top = readTop(cff);
    if (!top)
        return std::nullopt;
    // Offsets are written in five bytes whatever they are, so the size the new dictionary has
    // with no shift is the size it has with the right one.
    const std::optional<std::string> unshifted = topDict(*top, box, 0);
    if (!unshifted)
        return std::nullopt;
    // How much longer the new index is than the old. If it grows from 60 to 64 bytes, an offset of
    // 500 has to become 504.
    const int shift = int(oneItemIndex(*unshifted).size()) - int(top->index.end - top->index.begin);
    const std::optional<std::string> dict = topDict(*top, box, shift);
    if (!dict)
        return std::nullopt;
    return std::string(cff.substr(0, top->index.begin)) + oneItemIndex(*dict)
        + std::string(cff.substr(top->index.end));
}

} // namespace CffDict
