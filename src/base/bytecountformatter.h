#pragma once

#include <QCoreApplication>
#include <QLocale>
#include <QString>

// Byte counts as Linux file managers show them, in decimal units (1 kB = 1000 bytes):
// "0 bytes", "1 byte", "123 bytes", "750 kB", "1.5 MB", "2 MB", "1.23 GB". Numbers and units are
// written as `locale` writes them ("1,5 MB" in German, "1,5 Mo" in French); with QLocale::c(),
// which the command line's result lines pass so that scripts read them alike in every language,
// always as in English.
class ByteCountFormatter
{
public:
    static QString stringFromByteCount(qint64 bytes, const QLocale &locale = QLocale());
    // The share of `before` that going down to `after` saves, as the report shows it: "12.34%"
    // ("12,34 %" in German).
    static QString savedPercentText(qint64 before, qint64 after, const QLocale &locale = QLocale());

    Q_DECLARE_TR_FUNCTIONS(ByteCountFormatter)
};
