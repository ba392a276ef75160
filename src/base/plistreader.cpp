#include "base/plistreader.h"

#include <QDateTime>
#include <QFile>

#include <plist/plist.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <memory>
#include <optional>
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

constexpr quint64 kBinaryHeaderSize = 8;
constexpr quint64 kBinaryTrailerSize = 32;

// Where a binary property list's objects are, as its trailer tells.
struct ObjectTable
{
    const uchar *bytes = nullptr;
    unsigned offsetSize = 0;
    unsigned refSize = 0;
    quint64 objectCount = 0;
    quint64 root = 0;
    quint64 tableStart = 0;
};

// The trailer's figures, or nothing when they do not fit the data.
std::optional<ObjectTable> objectTable(const QByteArray &data)
{
    const auto *bytes = reinterpret_cast<const uchar *>(data.constData());
    const quint64 size = quint64(data.size());
    if (size < kBinaryHeaderSize + kBinaryTrailerSize)
        return std::nullopt;
    const uchar *trailer = bytes + size - kBinaryTrailerSize;
    const ObjectTable table{bytes, trailer[6], trailer[7], bigEndian(trailer + 8, 8), bigEndian(trailer + 16, 8),
                            bigEndian(trailer + 24, 8)};
    if (table.offsetSize < 1 || table.offsetSize > 8 || table.refSize < 1 || table.refSize > 8
        || table.root >= table.objectCount || table.tableStart < kBinaryHeaderSize
        || table.tableStart >= size - kBinaryTrailerSize
        || table.objectCount > (size - kBinaryTrailerSize - table.tableStart) / table.offsetSize)
        return std::nullopt;
    return table;
}

struct Children
{
    const uchar *refs = nullptr;
    quint64 count = 0; // references: keys and values both, for a dictionary
};

// False when the object cannot be read; `children` stays empty for what is not a container.
bool childrenOf(const ObjectTable &table, quint64 index, Children &children)
{
    const quint64 offset = bigEndian(table.bytes + table.tableStart + index * table.offsetSize, table.offsetSize);
    if (offset < kBinaryHeaderSize || offset >= table.tableStart)
        return false;
    const uchar *object = table.bytes + offset;
    const uchar *objectsEnd = table.bytes + table.tableStart;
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
    if (count > quint64(objectsEnd - object) / table.refSize / perEntry)
        return false;
    children = {object, count * perEntry};
    return true;
}

// Walks the containers below the root depth first, on a path of its own rather than the stack.
// Objects may be shared, so the depth below each one is remembered and every object is looked at
// once; a reference loop counts as damage.
class NestingWalk
{
public:
    NestingWalk(const ObjectTable &table, int limit) : m_table(table), m_limit(limit), m_known(table.objectCount, 0)
    {
        m_path.reserve(size_t(limit) + 1);
    }

    // False on damage or when a container lies deeper than the limit.
    bool within()
    {
        if (!enter(m_table.root))
            return false;
        while (!m_path.empty()) {
            Frame &top = m_path.back();
            if (top.next.count == 0) {
                const int height = top.height + 1;
                m_known[top.index] = quint16(height + 1);
                m_path.pop_back();
                if (!m_path.empty())
                    m_path.back().height = std::max(m_path.back().height, height);
                continue;
            }
            const quint64 child = bigEndian(top.next.refs, m_table.refSize);
            top.next.refs += m_table.refSize;
            --top.next.count;
            if (!enter(child))
                return false;
        }
        return true;
    }

private:
    // Takes in `index` as a child of the top of the path (or as the root): false on damage or too
    // deep; otherwise either pushes it or folds its known height into its parent.
    bool enter(quint64 index)
    {
        if (index >= m_table.objectCount || m_known[index] == inProgress)
            return false;
        int height = m_known[index] - 1;
        if (m_known[index] == 0) {
            Children children;
            if (!childrenOf(m_table, index, children))
                return false;
            if (children.refs) {
                if (int(m_path.size()) >= m_limit)
                    return false;
                m_known[index] = inProgress;
                m_path.push_back({index, children, 0});
                return true;
            }
            m_known[index] = 1;
            height = 0;
        }
        if (int(m_path.size()) + height > m_limit)
            return false;
        if (!m_path.empty())
            m_path.back().height = std::max(m_path.back().height, height);
        return true;
    }

    struct Frame
    {
        quint64 index;
        Children next;
        int height;
    };
    // Per object: 0 not seen yet, inProgress while below it is walked, else 1 + its height
    // (a container holding only plain values has height 1).
    static constexpr quint16 inProgress = std::numeric_limits<quint16>::max();

    const ObjectTable m_table;
    const int m_limit;
    std::vector<quint16> m_known;
    std::vector<Frame> m_path;
};

// Whether the binary property list is whole enough to walk and no array, set or dictionary in
// it lies deeper than `limit`.
bool binaryNestingWithin(const QByteArray &data, int limit)
{
    const std::optional<ObjectTable> table = objectTable(data);
    return table && NestingWalk(*table, limit).within();
}

bool nestingWithin(const QByteArray &data, int limit)
{
    // The same test libplist makes to tell the two forms apart.
    if (data.startsWith("bplist00"))
        return binaryNestingWithin(data, limit);
    return xmlNestingWithin(data, limit);
}

QVariant toVariant(plist_t node, int level, bool &tooDeep);

// Text libplist handed over, freed here.
QString takeText(char *raw)
{
    MallocText text(raw);
    return text ? QString::fromUtf8(text.get()) : QString();
}

QDateTime dateOf(plist_t node)
{
    int32_t seconds = 0;
    int32_t microseconds = 0;
    plist_get_date_val(node, &seconds, &microseconds);
    // Property-list dates count from 2001-01-01 UTC.
    const qint64 epoch2001 = 978307200;
    return QDateTime::fromMSecsSinceEpoch((epoch2001 + seconds) * 1000 + microseconds / 1000, Qt::UTC);
}

QVariant arrayToVariant(plist_t node, int level, bool &tooDeep)
{
    QVariantList list;
    const uint32_t count = plist_array_get_size(node);
    list.reserve(int(count));
    for (uint32_t i = 0; i < count && !tooDeep; ++i)
        list.append(toVariant(plist_array_get_item(node, i), level + 1, tooDeep));
    return list;
}

QVariant dictionaryToVariant(plist_t node, int level, bool &tooDeep)
{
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

// `level` counts the arrays and dictionaries around `node`; past the limit the conversion
// gives up and sets `tooDeep`.
QVariant toVariant(plist_t node, int level, bool &tooDeep)
{
    const plist_type type = plist_get_node_type(node);
    if ((type == PLIST_ARRAY || type == PLIST_DICT) && level >= PlistReader::maximumNesting) {
        tooDeep = true;
        return QVariant();
    }
    switch (type) {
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
        return takeText(raw);
    }
    case PLIST_KEY: {
        char *raw = nullptr;
        plist_get_key_val(node, &raw);
        return takeText(raw);
    }
    case PLIST_DATA: {
        char *raw = nullptr;
        uint64_t length = 0;
        plist_get_data_val(node, &raw, &length);
        MallocText bytes(raw);
        return bytes ? QByteArray(bytes.get(), qsizetype(length)) : QByteArray();
    }
    case PLIST_DATE:
        return dateOf(node);
    case PLIST_ARRAY:
        return arrayToVariant(node, level, tooDeep);
    case PLIST_DICT:
        return dictionaryToVariant(node, level, tooDeep);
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
