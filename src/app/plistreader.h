#pragma once

#include <QString>
#include <QVariant>

// Reads a property list (XML or binary form) into Qt values: dictionaries become QVariantMap,
// arrays QVariantList, strings QString, integers qint64, reals double, booleans bool,
// data QByteArray and dates QDateTime.
namespace PlistReader {

// The root value of the file, or an invalid QVariant when the file cannot be read or parsed.
QVariant readFile(const QString &path);

// The root value of the bytes, or an invalid QVariant when they are not a property list.
QVariant readData(const QByteArray &data);

// The root dictionary of the file; `ok` is false when the file is unreadable or its root is not a dictionary.
QVariantMap readDictionary(const QString &path, bool *ok = nullptr);

} // namespace PlistReader
