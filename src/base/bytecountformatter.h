#pragma once

#include <QCoreApplication>
#include <QLocale>
#include <QString>

// Byte counts as Linux file managers show them, in decimal units (1 kB = 1000 bytes):
// "0 bytes", "1 byte", "123 bytes", "750 kB", "1.5 MB", "2 MB", "1.23 GB". Numbers are written as
// `locale` writes them ("1,5 MB" in German); the command line's result lines pass QLocale::c(),
// so that scripts read them the same in every language.
class ByteCountFormatter
{
public:
    static QString stringFromByteCount(qint64 bytes, const QLocale &locale = QLocale());
    // The share of `before` that going down to `after` saves, as the report shows it: "12.34%"
    // ("12,34 %" in German).
    static QString savedPercentText(qint64 before, qint64 after, const QLocale &locale = QLocale());

    Q_DECLARE_TR_FUNCTIONS(ByteCountFormatter)
};
