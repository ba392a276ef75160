/*
 * Parses property-list bytes with libplist and copies the node tree into Qt values.
 * readDictionary() builds on readFile(), which passes the file's bytes to readData(); that one
 * owns the parsed tree while toVariant() walks it recursively. The result shares no memory with
 * the tree, so it outlives it.
 */
#include "plistreader.h"

#include <QDateTime>
#include <QFile>

#include <plist/plist.h>

#include <cstdlib>
#include <limits>
#include <memory>

namespace {

// For the root node only: freeing it frees its children too, so nodes reached through it are
// borrowed.
struct PlistDeleter {
    void operator()(void *node) const { plist_free(static_cast<plist_t>(node)); }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

// libplist hands out strings and data as malloc'ed copies that the caller must free.
struct MallocDeleter {
    void operator()(char *text) const { std::free(text); }
};
using MallocText = std::unique_ptr<char, MallocDeleter>;

QVariant toVariant(plist_t node)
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
        // A stored -1 arrives as 18446744073709551615 and becomes -1 again here.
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
        // The length is passed explicitly because data may contain zero bytes.
        return bytes ? QByteArray(bytes.get(), qsizetype(length)) : QByteArray();
    }
    case PLIST_DATE: {
        int32_t seconds = 0;
        int32_t microseconds = 0;
        plist_get_date_val(node, &seconds, &microseconds);
        // Property-list dates count from 2001-01-01 UTC.
        const qint64 epoch2001 = 978307200;
        // One day and 500000 microseconds give (978307200 + 86400) * 1000 + 500 = 978393600500 ms,
        // half a second into 2001-01-02 UTC.
        return QDateTime::fromMSecsSinceEpoch((epoch2001 + seconds) * 1000 + microseconds / 1000,
                                              Qt::UTC);
    }
    case PLIST_ARRAY: {
        QVariantList list;
        const uint32_t count = plist_array_get_size(node);
        list.reserve(int(count));
        for (uint32_t i = 0; i < count; ++i)
            list.append(toVariant(plist_array_get_item(node, i)));
        return list;
    }
    case PLIST_DICT: {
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
            // Past the last entry libplist leaves key and value null, which ends the loop.
            if (!key || !value)
                break;
            // QVariantMap sorts by key, so the order in the file is lost, and a repeated key keeps
            // its last value.
            map.insert(QString::fromUtf8(key.get()), toVariant(value));
        }
        std::free(iter);
        return map;
    }
    default:
        // Other node types become an invalid QVariant; inside an array it still takes a place, so
        // later indexes stay right.
        return QVariant();
    }
}

} // namespace

namespace PlistReader {

QVariant readData(const QByteArray &data)
{
    // The parser takes a 32-bit length, so a larger size would be cut off by the cast below.
    if (data.isEmpty() || data.size() > std::numeric_limits<uint32_t>::max())
        return QVariant();
    plist_t raw = nullptr;
    plist_from_memory(data.constData(), uint32_t(data.size()), &raw);
    PlistPtr root(raw);
    if (!root)
        return QVariant();
    return toVariant(root.get());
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
    // Tells an empty dictionary, which is a success, from a failed read, although both return an
    // empty map.
    const bool isDictionary = root.typeId() == QMetaType::QVariantMap;
    if (ok)
        *ok = isDictionary;
    return isDictionary ? root.toMap() : QVariantMap();
}

} // namespace PlistReader
