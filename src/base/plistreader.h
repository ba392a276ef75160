#pragma once

#include <QString>
#include <QVariant>

// Reads a property list (XML or binary form) into Qt values: dictionaries become QVariantMap,
// arrays QVariantList, strings QString, integers qint64, reals double, booleans bool,
// data QByteArray and dates QDateTime.
namespace PlistReader {

// Arrays and dictionaries nested deeper than this make the whole property list damaged: nothing
// we ship comes close, and deeper input would only serve to exhaust the stack.
constexpr int maximumNesting = 512;

// The root value of the file, or an invalid QVariant when the file cannot be read or parsed.
QVariant readFile(const QString &path);

// The root value of the bytes, or an invalid QVariant when they are not a property list
// (or one nested deeper than maximumNesting).
QVariant readData(const QByteArray &data);

// The root dictionary of the file; `ok` is false when the file is unreadable or its root is not a dictionary.
QVariantMap readDictionary(const QString &path, bool *ok = nullptr);

} // namespace PlistReader
