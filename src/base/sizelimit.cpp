/*
 * Turns typed text into a byte count in integer arithmetic. One pattern splits the text into whole
 * part, separator, decimals and unit; the unit gives a factor, and both number parts are scaled by
 * it and added. Text that fails the pattern or a range check gives no value.
 */
#include "base/sizelimit.h"

#include <QRegularExpression>

namespace SizeLimit {

namespace {

// Past a petabyte nothing is a file anyone compresses.
constexpr qint64 kLargest = 1'000'000'000'000'000;

// Compares in lower case, so parse() lowers the unit first.
qint64 factorOf(const QString &unit)
{
    if (unit.startsWith(QLatin1Char('k')))
        return unit == QLatin1String("kib") ? 1024 : 1000;
    if (unit.startsWith(QLatin1Char('m')))
        return unit == QLatin1String("mib") ? 1024 * 1024 : 1000 * 1000;
    if (unit.startsWith(QLatin1Char('g')))
        return unit == QLatin1String("gib") ? qint64(1024) * 1024 * 1024 : qint64(1000) * 1000 * 1000;
    return 1;
}

} // namespace

std::optional<qint64> parse(const QString &text)
{
    static const QRegularExpression pattern(
        QStringLiteral(R"(^\s*(\d+)(?:([.,])(\d+))?\s*(b|k|kb|m|mb|g|gb|kib|mib|gib)\s*$)"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    // "1,000 MB" may mean a thousand or one: neither is guessed.
    if (match.captured(2) == QLatin1String(",") && match.captured(3).size() == 3)
        return std::nullopt;
    const qint64 factor = factorOf(match.captured(4).toLower());
    bool ok = false;
    const qint64 whole = match.captured(1).toLongLong(&ok);
    // Dividing the limit, not multiplying the input, keeps the product below from overflowing.
    if (!ok || whole > kLargest / factor)
        return std::nullopt;
    // In whole numbers: 2.01 × 1000 in floating point is 2009.99….
    qint64 bytes = whole * factor;
    // Nine digits keep the product with the largest factor within qint64. "2.01 kB" gives 2000 + 1
    // * 1000 / 100 = 2010.
    const QString decimals = match.captured(3).left(9);
    qint64 scale = 1;
    for (qsizetype i = 0; i < decimals.size(); ++i)
        scale *= 10;
    if (!decimals.isEmpty())
        bytes += decimals.toLongLong() * factor / scale;
    // "0.4 B" truncates to 0 and is refused here.
    if (bytes < 1 || bytes > kLargest)
        return std::nullopt;
    return bytes;
}

} // namespace SizeLimit
