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
// once (empty when that fails, and for a URL of another host or with an encoded slash: the path
// would name another file).
QString toPath(const QUrl &url);

// A file URL whose path holds an encoded "/" ("%2F"): no file's name can hold one, and decoding
// it would make folders of the name.
bool hasEncodedSlash(const QUrl &url);

// A file URL as every way in takes it: "file://localhost/…" as "file:///…", decoded once with
// QUrl::toLocalFile() and made again with QUrl::fromLocalFile(), so that its path, file name and
// folder agree. Kept as it is when decoding would change what it names, so that the intake
// (SourceFile::check) refuses it with its reason: another host, a name that is not UTF-8, an
// encoded slash. Other URLs are kept too.
QUrl localFileUrl(const QUrl &url);

// Names on Linux are bytes; Qt's text is Unicode. A name that is not valid UTF-8 travels as a file
// URL whose path keeps the bytes percent-escaped ("%FF"), so that it can be told apart and named.

// A file URL whose path is not valid UTF-8 once its escapes are decoded.
bool hasUndecodableName(const QUrl &url);

// `bytes` as text, every byte that is not part of valid UTF-8 shown as "\xNN".
QString escapedText(const QByteArray &bytes);

// The path of a file URL to show: as toPath(), with the bytes that are not UTF-8 as "\xNN", or
// with an encoded slash as "%2F"; the URL's text when it names no path here.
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
