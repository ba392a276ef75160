#include "base/sizelimit.h"

#include <QRegularExpression>

#include <cmath>

namespace SizeLimit {

std::optional<qint64> parse(const QString &text)
{
    static const QRegularExpression pattern(
        QStringLiteral(R"(^\s*(\d+(?:[.,]\d+)?)\s*(b|k|kb|m|mb|g|gb|kib|mib|gib)\s*$)"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    QString number = match.captured(1);
    number.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double value = number.toDouble(&ok);
    const QString unit = match.captured(2).toLower();
    double factor = 1;
    if (unit.startsWith(QLatin1Char('k')))
        factor = unit == QLatin1String("kib") ? 1024.0 : 1e3;
    else if (unit.startsWith(QLatin1Char('m')))
        factor = unit == QLatin1String("mib") ? 1024.0 * 1024 : 1e6;
    else if (unit.startsWith(QLatin1Char('g')))
        factor = unit == QLatin1String("gib") ? 1024.0 * 1024 * 1024 : 1e9;
    const double bytes = std::floor(value * factor);
    // Past a petabyte nothing is a file anyone compresses.
    if (!ok || bytes < 1 || bytes > 1e15)
        return std::nullopt;
    return qint64(bytes);
}

} // namespace SizeLimit
