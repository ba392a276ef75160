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

// File URL to path: "file://" (or "file://localhost") removed, "%20" made a space, then decoded
// once (empty when that fails).
QString toPath(const QUrl &url);

// Names on Linux are bytes; Qt's text is Unicode. A name that is not valid UTF-8 travels as a file
// URL whose path keeps the bytes percent-escaped ("%FF"), so that it can be told apart and named.

// A file URL whose path is not valid UTF-8 once its escapes are decoded.
bool hasUndecodableName(const QUrl &url);

// `bytes` as text, every byte that is not part of valid UTF-8 shown as "\xNN".
QString escapedText(const QByteArray &bytes);

// The path of a file URL to show: as toPath(), or with the bytes that are not UTF-8 as "\xNN".
QString displayPath(const QUrl &url);
// The last part of displayPath(): the file's name as messages name it.
QString displayName(const QUrl &url);

// Bytes as text without losing any: a byte that is not part of valid UTF-8 becomes the lone
// surrogate U+DC80 + its value (as Python's "surrogateescape" does); encodeName() gives them back.
QString decodeName(const QByteArray &bytes);
QByteArray encodeName(const QString &text);
// Whether decodeName() had to keep a byte that is not UTF-8.
bool hasKeptBytes(const QString &text);

// The file URL of an absolute path given as bytes, each byte kept (percent-escaped as needed).
QUrl fromNativePath(const QByteArray &path);

} // namespace FileUrl
