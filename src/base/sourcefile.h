#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// Which files are taken as documents to compress, before anything reads them.
namespace SourceFile {

// True when the extension of the URL's last component contains "pdf" (as "report.pdf" does).
bool hasPdfExtension(const QUrl &url);

// Why the file at `url` cannot be taken before anything looks at it (its name is not UTF-8), or
// the empty text.
QString nameProblem(const QUrl &url);

// The size of a regular file (links resolved), or nothing: a pipe or a device would block the
// reading or never end.
std::optional<qint64> regularFileSize(const QString &path);

} // namespace SourceFile
