#pragma once

#include <QCoreApplication>
#include <QString>

// Byte counts as Linux file managers show them, in decimal units (1 kB = 1000 bytes):
// "0 bytes", "1 byte", "123 bytes", "750 kB", "1.5 MB", "2 MB", "1.23 GB".
class ByteCountFormatter
{
public:
    static QString stringFromByteCount(qint64 bytes);
    // The share of `before` that going down to `after` saves, as the report shows it: "12.34%".
    static QString savedPercentText(qint64 before, qint64 after);

    Q_DECLARE_TR_FUNCTIONS(ByteCountFormatter)
};
