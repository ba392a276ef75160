/*
 * Converts between file URLs, readable text and the raw bytes of Linux file names. Two decoders
 * serve different needs: percentDecoded() is strict and gives up on bytes that are not UTF-8,
 * while pathBytes() keeps them so that they can be detected and shown. The UTF-8 scanner
 * utf8SequenceAt() decides what counts as valid for detection, display and the lossless
 * decodeName(), so these agree about each byte. No state is kept between calls.
 */
#include "base/fileurl.h"

#include <QFileInfo>

#include <QStringDecoder>

namespace {

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The length of the valid UTF-8 sequence at `at`, or 0 when the byte there starts none.
qsizetype utf8SequenceAt(const QByteArray &bytes, qsizetype at)
{
    // Reading past the end yields 0, which is no continuation byte, so a sequence cut off at the
    // end is invalid without separate length checks.
    const auto byte = [&](qsizetype i) { return i < bytes.size() ? uchar(bytes[i]) : uchar(0); };
    const uchar lead = byte(at);
    if (lead < 0x80)
        return 1;
    const auto continuation = [&](qsizetype i) { return (byte(i) & 0xC0) == 0x80; };
    // 0xC0 and 0xC1 are left out because they could only start overlong forms. A stray
    // continuation byte, 0x80 to 0xBF, matches no range and ends at the final 0.
    if (lead >= 0xC2 && lead <= 0xDF)
        return continuation(at + 1) ? 2 : 0;
    if (lead >= 0xE0 && lead <= 0xEF) {
        const uchar second = byte(at + 1);
        // No overlong forms, no surrogates.
        if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F))
            return 0;
        return continuation(at + 1) && continuation(at + 2) ? 3 : 0;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        const uchar second = byte(at + 1);
        // The first test refuses overlong forms, the second code points above U+10FFFF.
        if ((lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second > 0x8F))
            return 0;
        return continuation(at + 1) && continuation(at + 2) && continuation(at + 3) ? 4 : 0;
    }
    return 0;
}

// The URL's path with its escapes decoded to bytes; nothing when an escape is malformed.
std::optional<QByteArray> pathBytes(const QUrl &url)
{
    const QByteArray encoded = url.path(QUrl::FullyEncoded).toUtf8();
    QByteArray bytes;
    for (qsizetype i = 0; i < encoded.size(); ++i) {
        if (encoded[i] != '%') {
            bytes.append(encoded[i]);
            continue;
        }
        // Both digits must lie inside the text: in "%4" the index i + 2 is past the end, so the
        // escape is malformed.
        const int high = i + 2 < encoded.size() ? hexValue(encoded[i + 1]) : -1;
        const int low = i + 2 < encoded.size() ? hexValue(encoded[i + 2]) : -1;
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes.append(char(high * 16 + low));
        i += 2;
    }
    return bytes;
}

// `bytes` as text: valid UTF-8 decoded, every other byte written as `other` has it.
template<typename Other>
QString textOf(const QByteArray &bytes, Other other)
{
    QString text;
    for (qsizetype i = 0; i < bytes.size();) {
        const qsizetype length = utf8SequenceAt(bytes, i);
        if (length == 0) {
            // Only one byte is consumed, so scanning resumes right behind it: in E2 41 the E2 goes
            // to `other` and the 41 is still read as "A".
            text += other(uchar(bytes[i]));
            ++i;
        } else {
            text += QString::fromUtf8(bytes.mid(i, length));
            i += length;
        }
    }
    return text;
}

// A byte that decodeName() kept: a lone low surrogate U+DC80..U+DCFF.
bool isKeptByte(QStringView text, qsizetype i)
{
    const char16_t c = text.at(i).unicode();
    // A low surrogate after a high one is half of an ordinary character such as an emoji, not a
    // kept byte.
    return c >= 0xDC80 && c <= 0xDCFF && (i == 0 || !text.at(i - 1).isHighSurrogate());
}

// "file://localhost/…" names the same file as "file:///…".
QUrl withoutLocalhost(const QUrl &url)
{
    QUrl local = url;
    if (local.scheme() == QLatin1String("file")
        && local.host().compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        local.setHost(QString());
    return local;
}

} // namespace

namespace FileUrl {

QString absoluteText(const QUrl &url)
{
    return url.toString(QUrl::FullyEncoded);
}

std::optional<QString> percentDecoded(const QString &text)
{
    const QByteArray encoded = text.toUtf8();
    QByteArray bytes;
    bytes.reserve(encoded.size());
    for (qsizetype i = 0; i < encoded.size(); ++i) {
        if (encoded[i] != '%') {
            bytes.append(encoded[i]);
            continue;
        }
        if (i + 2 >= encoded.size())
            return std::nullopt;
        const int high = hexValue(encoded[i + 1]);
        const int low = hexValue(encoded[i + 2]);
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes.append(char(high * 16 + low));
        i += 2;
    }
    // Stateless makes a sequence cut off at the end an error; otherwise the decoder would hold it
    // back, waiting for more input.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString decoded = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return decoded;
}

QString toPath(const QUrl &url)
{
    const QUrl local = withoutLocalhost(url);
    // A path decoded from these would name another file than the URL does.
    if (!local.host().isEmpty() || hasEncodedSlash(local))
        return QString();
    QString text = absoluteText(local);
    text.remove(QStringLiteral("file://"));
    text.replace(QStringLiteral("%20"), QStringLiteral(" "));
    return percentDecoded(text).value_or(QString());
}


bool hasUndecodableName(const QUrl &url)
{
    if (url.scheme() != QLatin1String("file"))
        return false;
    const std::optional<QByteArray> bytes = pathBytes(url);
    // A malformed escape is not reported as an undecodable name, so true guarantees that
    // pathBytes() has a value, which displayPath() relies on.
    if (!bytes)
        return false;
    for (qsizetype i = 0; i < bytes->size();) {
        const qsizetype length = utf8SequenceAt(*bytes, i);
        if (length == 0)
            return true;
        i += length;
    }
    return false;
}

bool hasEncodedSlash(const QUrl &url)
{
    // Every "%" of the encoded path starts an escape: a name's own "%2F" is "%252F" there.
    return url.scheme() == QLatin1String("file")
        && url.path(QUrl::FullyEncoded).contains(QLatin1String("%2F"), Qt::CaseInsensitive);
}

QUrl localFileUrl(const QUrl &url)
{
    const QUrl local = withoutLocalhost(url);
    // The last two tests must come before the round trip below, which would lose the bytes or turn
    // the encoded slash into a separator.
    if (!local.isLocalFile() || !local.host().isEmpty() || hasUndecodableName(local) || hasEncodedSlash(local))
        return local;
    return QUrl::fromLocalFile(local.toLocalFile());
}

QString escapedText(const QByteArray &bytes)
{
    return textOf(bytes, [](uchar byte) {
        return QStringLiteral("\\x%1").arg(uint(byte), 2, 16, QLatin1Char('0'));
    });
}

QString displayPath(const QUrl &url)
{
    if (hasUndecodableName(url))
        return escapedText(pathBytes(url).value_or(QByteArray()));
    if (hasEncodedSlash(url)) {
        // Shown as it was written, so that the name is not read as folders.
        QString path = withoutLocalhost(url).path(QUrl::FullyEncoded);
        // Escaping the percent sign lets the slash survive decoding as text: "a%2Fb%20c" becomes
        // "a%252Fb%20c" and is shown as "a%2Fb c".
        path.replace(QLatin1String("%2F"), QLatin1String("%252F"), Qt::CaseInsensitive);
        return percentDecoded(path).value_or(path);
    }
    const QString path = toPath(url);
    return path.isEmpty() ? url.toString() : path;
}

QString displayName(const QUrl &url)
{
    return QFileInfo(displayPath(url)).fileName();
}

QString decodeName(const QByteArray &bytes)
{
    // Invalid bytes are 0x80 or above, so the result lies in U+DC80 to U+DCFF: 0xFF becomes
    // U+DCFF. Valid UTF-8 never decodes to a lone surrogate, so the two cannot be confused.
    return textOf(bytes, [](uchar byte) { return QString(QChar(char16_t(0xDC00 + byte))); });
}

QByteArray encodeName(const QString &text)
{
    QByteArray bytes;
    qsizetype from = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!isKeptByte(text, i))
            continue;
        // The ordinary text since the last kept byte is converted as one run, which keeps
        // surrogate pairs together; then the kept byte follows unconverted.
        bytes += QStringView(text).mid(from, i - from).toUtf8();
        bytes += char(text.at(i).unicode() - 0xDC00);
        from = i + 1;
    }
    return bytes + QStringView(text).mid(from).toUtf8();
}

bool hasKeptBytes(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (isKeptByte(text, i))
            return true;
    }
    return false;
}

QUrl fromNativePath(const QByteArray &path)
{
    // Slashes stay as separators, while a percent sign in a name becomes "%25", so it is not taken
    // for an escape. Working on bytes turns 0xFF into "%FF" without passing through Unicode.
    return QUrl::fromEncoded("file://" + path.toPercentEncoding("/"), QUrl::StrictMode);
}

} // namespace FileUrl
