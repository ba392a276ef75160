#include "base/plistreader.h"

#include <QDateTime>
#include <QFile>

#include <plist/plist.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string_view>
#include <vector>

namespace {

struct PlistDeleter {
    void operator()(void *node) const { plist_free(static_cast<plist_t>(node)); }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

struct MallocDeleter {
    void operator()(char *text) const { std::free(text); }
};
using MallocText = std::unique_ptr<char, MallocDeleter>;

// The nesting check below runs before libplist sees the bytes: its binary parser and plist_free()
// recurse once per level (and the binary parser compares each level with all above it), so the
// depth has to be known to be small before either runs.

// Whether no <array> or <dict> element of the XML text lies deeper than `limit`. Tags are
// split the way libplist splits them; comments, CDATA sections, processing instructions and
// the document type are skipped. Anything else wrong is left for the parser to refuse.
bool xmlNestingWithin(const QByteArray &data, int limit)
{
    const std::string_view text(data.constData(), size_t(data.size()));
    const auto skipPast = [&text](size_t from, std::string_view marker) {
        const size_t at = text.find(marker, from);
        return at == std::string_view::npos ? text.size() : at + marker.size();
    };
    const auto endsName = [](char c) {
        return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '<' || c == '>';
    };
    int depth = 0;
    size_t pos = 0;
    while ((pos = text.find('<', pos)) != std::string_view::npos) {
        const std::string_view rest = text.substr(pos);
        if (rest.starts_with("<!--")) {
            pos = skipPast(pos + 4, "-->");
        } else if (rest.starts_with("<![CDATA[")) {
            pos = skipPast(pos + 9, "]]>");
        } else if (rest.starts_with("<?")) {
            pos = skipPast(pos + 2, "?>");
        } else if (rest.starts_with("<!")) {
            const size_t stop = text.find_first_of("[>", pos);
            if (stop == std::string_view::npos)
                break;
            pos = text[stop] == '[' ? skipPast(stop, "]>") : stop + 1;
        } else {
            size_t nameEnd = pos + 1;
            while (nameEnd < text.size() && !endsName(text[nameEnd]))
                ++nameEnd;
            const size_t close = text.find_first_of("<>", nameEnd);
            if (close == std::string_view::npos)
                break;
            std::string_view name = text.substr(pos + 1, nameEnd - pos - 1);
            const bool empty = text[close] == '>' && text[close - 1] == '/';
            if (empty && name.ends_with('/'))
                name.remove_suffix(1);
            if (name == "array" || name == "dict") {
                if (!empty && ++depth > limit)
                    return false;
            } else if (name == "/array" || name == "/dict") {
                depth = std::max(depth - 1, 0);
            }
            pos = text[close] == '>' ? close + 1 : close;
        }
    }
    return true;
}

quint64 bigEndian(const uchar *bytes, unsigned width)
{
    quint64 value = 0;
    for (unsigned i = 0; i < width; ++i)
        value = (value << 8) | bytes[i];
    return value;
}

// Whether the binary property list is whole enough to walk and no array, set or dictionary in
// it lies deeper than `limit`. Objects may be shared, so the depth below each one is
// remembered and every object is looked at once; a reference loop counts as damage.
bool binaryNestingWithin(const QByteArray &data, int limit)
{
    constexpr quint64 headerSize = 8;
    constexpr quint64 trailerSize = 32;
    const auto *bytes = reinterpret_cast<const uchar *>(data.constData());
    const quint64 size = quint64(data.size());
    if (size < headerSize + trailerSize)
        return false;
    const uchar *trailer = bytes + size - trailerSize;
    const unsigned offsetSize = trailer[6];
    const unsigned refSize = trailer[7];
    const quint64 objectCount = bigEndian(trailer + 8, 8);
    const quint64 root = bigEndian(trailer + 16, 8);
    const quint64 tableStart = bigEndian(trailer + 24, 8);
    if (offsetSize < 1 || offsetSize > 8 || refSize < 1 || refSize > 8 || root >= objectCount
        || tableStart < headerSize || tableStart >= size - trailerSize
        || objectCount > (size - trailerSize - tableStart) / offsetSize)
        return false;

    struct Children
    {
        const uchar *refs = nullptr;
        quint64 count = 0; // references: keys and values both, for a dictionary
    };
    // False when the object cannot be read; `children` stays empty for what is not a container.
    const auto childrenOf = [&](quint64 index, Children &children) {
        const quint64 offset = bigEndian(bytes + tableStart + index * offsetSize, offsetSize);
        if (offset < headerSize || offset >= tableStart)
            return false;
        const uchar *object = bytes + offset;
        const uchar *objectsEnd = bytes + tableStart;
        const unsigned kind = *object >> 4;
        const bool dictionary = kind == 0xD;
        if (kind != 0xA && kind != 0xC && !dictionary) {
            children = {};
            return true;
        }
        quint64 count = *object++ & 0x0F;
        if (count == 0x0F) {
            if (object >= objectsEnd || (*object >> 4) != 0x1 || (*object & 0x0F) > 3)
                return false;
            const unsigned width = 1u << (*object++ & 0x0F);
            if (quint64(objectsEnd - object) < width)
                return false;
            count = bigEndian(object, width);
            object += width;
        }
        const quint64 perEntry = dictionary ? 2 : 1;
        if (count > quint64(objectsEnd - object) / refSize / perEntry)
            return false;
        children = {object, count * perEntry};
        return true;
    };

    // Per object: 0 not seen yet, inProgress while below it is walked, else 1 + its height
    // (a container holding only plain values has height 1).
    constexpr quint16 inProgress = std::numeric_limits<quint16>::max();
    std::vector<quint16> known(objectCount, 0);
    struct Frame
    {
        quint64 index;
        Children next;
        int height;
    };
    std::vector<Frame> path;
    path.reserve(size_t(limit) + 1);

    // Takes in `index` as a child of the top of `path` (or as the root): false on damage or too
    // deep; otherwise either pushes it or folds its known height into its parent.
    const auto enter = [&](quint64 index) {
        if (index >= objectCount || known[index] == inProgress)
            return false;
        int height = known[index] - 1;
        if (known[index] == 0) {
            Children children;
            if (!childrenOf(index, children))
                return false;
            if (children.refs) {
                if (int(path.size()) >= limit)
                    return false;
                known[index] = inProgress;
                path.push_back({index, children, 0});
                return true;
            }
            known[index] = 1;
            height = 0;
        }
        if (int(path.size()) + height > limit)
            return false;
        if (!path.empty())
            path.back().height = std::max(path.back().height, height);
        return true;
    };

    if (!enter(root))
        return false;
    while (!path.empty()) {
        Frame &top = path.back();
        if (top.next.count == 0) {
            const int height = top.height + 1;
            known[top.index] = quint16(height + 1);
            path.pop_back();
            if (!path.empty())
                path.back().height = std::max(path.back().height, height);
            continue;
        }
        const quint64 child = bigEndian(top.next.refs, refSize);
        top.next.refs += refSize;
        --top.next.count;
        if (!enter(child))
            return false;
    }
    return true;
}

bool nestingWithin(const QByteArray &data, int limit)
{
    // The same test libplist makes to tell the two forms apart.
    if (data.startsWith("bplist00"))
        return binaryNestingWithin(data, limit);
    return xmlNestingWithin(data, limit);
}

// `level` counts the arrays and dictionaries around `node`; past the limit the conversion
// gives up and sets `tooDeep`.
QVariant toVariant(plist_t node, int level, bool &tooDeep)
{
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t value = 0;
        plist_get_bool_val(node, &value);
        return bool(value);
    }
    case PLIST_UINT: {
        // libplist keeps every integer as 64 bits; negative values come back in two's complement.
        uint64_t value = 0;
        plist_get_uint_val(node, &value);
        return qint64(value);
    }
    case PLIST_REAL: {
        double value = 0;
        plist_get_real_val(node, &value);
        return value;
    }
    case PLIST_STRING: {
        char *raw = nullptr;
        plist_get_string_val(node, &raw);
        MallocText text(raw);
        return text ? QString::fromUtf8(text.get()) : QString();
    }
    case PLIST_KEY: {
        char *raw = nullptr;
        plist_get_key_val(node, &raw);
        MallocText text(raw);
        return text ? QString::fromUtf8(text.get()) : QString();
    }
    case PLIST_DATA: {
        char *raw = nullptr;
        uint64_t length = 0;
        plist_get_data_val(node, &raw, &length);
        MallocText bytes(raw);
        return bytes ? QByteArray(bytes.get(), qsizetype(length)) : QByteArray();
    }
    case PLIST_DATE: {
        int32_t seconds = 0;
        int32_t microseconds = 0;
        plist_get_date_val(node, &seconds, &microseconds);
        // Property-list dates count from 2001-01-01 UTC.
        const qint64 epoch2001 = 978307200;
        return QDateTime::fromMSecsSinceEpoch((epoch2001 + seconds) * 1000 + microseconds / 1000,
                                              Qt::UTC);
    }
    case PLIST_ARRAY: {
        if (level >= PlistReader::maximumNesting) {
            tooDeep = true;
            return QVariant();
        }
        QVariantList list;
        const uint32_t count = plist_array_get_size(node);
        list.reserve(int(count));
        for (uint32_t i = 0; i < count && !tooDeep; ++i)
            list.append(toVariant(plist_array_get_item(node, i), level + 1, tooDeep));
        return list;
    }
    case PLIST_DICT: {
        if (level >= PlistReader::maximumNesting) {
            tooDeep = true;
            return QVariant();
        }
        QVariantMap map;
        plist_dict_iter iter = nullptr;
        plist_dict_new_iter(node, &iter);
        if (!iter)
            return map;
        for (;;) {
            char *rawKey = nullptr;
            plist_t value = nullptr;
            plist_dict_next_item(node, iter, &rawKey, &value);
            MallocText key(rawKey);
            if (!key || !value || tooDeep)
                break;
            map.insert(QString::fromUtf8(key.get()), toVariant(value, level + 1, tooDeep));
        }
        std::free(iter);
        return map;
    }
    default:
        return QVariant();
    }
}

} // namespace

namespace PlistReader {

QVariant readData(const QByteArray &data)
{
    if (data.isEmpty() || data.size() > std::numeric_limits<uint32_t>::max()
        || !nestingWithin(data, maximumNesting))
        return QVariant();
    plist_t raw = nullptr;
    plist_from_memory(data.constData(), uint32_t(data.size()), &raw);
    PlistPtr root(raw);
    if (!root)
        return QVariant();
    bool tooDeep = false;
    const QVariant value = toVariant(root.get(), 0, tooDeep);
    return tooDeep ? QVariant() : value;
}

QVariant readFile(const QString &path)
{
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return QVariant();
    return readData(file.readAll());
}

QVariantMap readDictionary(const QString &path, bool *ok)
{
    const QVariant root = readFile(path);
    const bool isDictionary = root.typeId() == QMetaType::QVariantMap;
    if (ok)
        *ok = isDictionary;
    return isDictionary ? root.toMap() : QVariantMap();
}

} // namespace PlistReader
