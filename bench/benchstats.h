#pragma once

#include <QList>
#include <QString>

#include <algorithm>

// The spread of repeated measurements: a median alone hides a noisy machine.
struct Spread
{
    double min = 0;
    double median = 0;
    double max = 0;

    static Spread of(QList<double> values)
    {
        if (values.isEmpty())
            return {};
        std::sort(values.begin(), values.end());
        const qsizetype middle = values.size() / 2;
        const double median = values.size() % 2
            ? values.at(middle)
            : (values.at(middle - 1) + values.at(middle)) / 2;
        return {values.constFirst(), median, values.constLast()};
    }

    // "12.3 (min 11.0, max 15.2)" with `unit` after each figure.
    QString text(const QString &unit, int decimals = 1) const
    {
        return QStringLiteral("%1%4 (min %2%4, max %3%4)")
            .arg(median, 0, 'f', decimals)
            .arg(min, 0, 'f', decimals)
            .arg(max, 0, 'f', decimals)
            .arg(unit);
    }
};
