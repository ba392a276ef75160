/*
 * Walks a text one UTF-16 unit at a time, copying each unit or putting a visible escape in its
 * place.
 */
#include "cli/printedtext.h"

namespace PrintedText {

namespace {

// Pads with zeros to the given width: code 0x1B with two digits gives "\x1b".
QString hexEscape(uint code, int digits)
{
    return (digits == 2 ? QStringLiteral("\\x") : QStringLiteral("\\u"))
        + QStringLiteral("%1").arg(code, digits, 16, QLatin1Char('0'));
}

} // namespace

QString escaped(const QString &text)
{
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const char16_t code = c.unicode();
        // Both halves of a valid pair count as paired, so a character beyond U+FFFF is copied
        // whole. A lone unit from 0xDC80 to 0xDCFF carries a raw byte: 0xDCE9 comes out as "\xe9".
        const bool paired = (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            || (c.isLowSurrogate() && i > 0 && text.at(i - 1).isHighSurrogate());
        if (code == u'\n')
            result += QStringLiteral("\\n");
        else if (code == u'\t')
            result += QStringLiteral("\\t");
        else if (code == u'\r')
            result += QStringLiteral("\\r");
        else if (code < 0x20 || (code >= 0x7F && code <= 0x9F))
            result += hexEscape(code, 2);
        else if (c.isSurrogate() && !paired)
            result += code >= 0xDC80 && code <= 0xDCFF ? hexEscape(code - 0xDC00, 2) : hexEscape(code, 4);
        else if (code == 0x2028 || code == 0x2029)
            result += hexEscape(code, 4);
        else
            result += c;
    }
    return result;
}

} // namespace PrintedText
