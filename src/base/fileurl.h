#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// File URLs are handled as text: the URL's full, percent-escaped form is what the program works from.
namespace FileUrl {

// The URL's absolute text: for a file URL "file://" followed by the percent-escaped path.
QString absoluteText(const QUrl &url);

// Decodes percent-escapes as UTF-8; nothing when an escape is malformed or the bytes are not UTF-8.
std::optional<QString> percentDecoded(const QString &text);

// File URL to path: "file://" removed, "%20" made a space, then decoded once (empty when that fails).
QString toPath(const QUrl &url);

} // namespace FileUrl
