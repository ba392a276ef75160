#pragma once

#include <QString>
#include <QTextStream>

#include <map>

// Where a PDF's bytes are: font programs by type, images by filter, page and form contents,
// other streams, and the objects and cross-reference around them.
namespace ByteClasses {

// Class name to bytes as stored; empty when the file does not open.
using Table = std::map<QString, qint64>;

Table of(const QString &path);

// One line per class, largest in the source first: "    fonts: Type 1     120,000 ->  0".
void print(QTextStream &out, const Table &source, const Table &copy);

} // namespace ByteClasses
