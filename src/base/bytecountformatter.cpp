#include "base/bytecountformatter.h"

#include <array>

namespace {

struct Unit
{
    const char *symbol;
    quint64 divisor;
    int decimals;
};

// The symbols are translated too: French writes "ko" and "Mo".
constexpr std::array<Unit, 6> units = {{
    {QT_TRANSLATE_NOOP("ByteCountFormatter", "kB"), 1000ULL, 0},
    {QT_TRANSLATE_NOOP("ByteCountFormatter", "MB"), 1000000ULL, 1},
    {QT_TRANSLATE_NOOP("ByteCountFormatter", "GB"), 1000000000ULL, 2},
    {QT_TRANSLATE_NOOP("ByteCountFormatter", "TB"), 1000000000000ULL, 2},
    {QT_TRANSLATE_NOOP("ByteCountFormatter", "PB"), 1000000000000000ULL, 2},
    {QT_TRANSLATE_NOOP("ByteCountFormatter", "EB"), 1000000000000000000ULL, 2},
}};

quint64 powerOfTen(int exponent)
{
    quint64 value = 1;
    while (exponent-- > 0)
        value *= 10;
    return value;
}

} // namespace

QString ByteCountFormatter::stringFromByteCount(qint64 bytes, const QLocale &locale)
{
    // The C locale writes as English does, whatever language the program speaks.
    const bool english = locale.language() == QLocale::C;
    const auto say = [english](const char *text) { return english ? QString::fromLatin1(text) : tr(text); };
    const quint64 count = bytes > 0 ? quint64(bytes) : 0;
    if (count == 1)
        return say(QT_TRANSLATE_NOOP("ByteCountFormatter", "1 byte"));
    if (count < 1000)
        return say(QT_TRANSLATE_NOOP("ByteCountFormatter", "%1 bytes")).arg(locale.toString(count));

    for (size_t i = 0; i < units.size(); ++i) {
        const Unit &unit = units[i];
        const quint64 scale = powerOfTen(unit.decimals);
        // Rounded in whole steps of the last shown decimal, half up, in integers so that
        // 1.25 MB does not fall to "1.2 MB" through binary rounding.
        const quint64 step = unit.divisor / scale;
        const quint64 scaled = (count + step / 2) / step;
        // 999,999 bytes round to "1000 kB": that belongs to the next unit.
        if (scaled >= 1000 * scale && i + 1 < units.size())
            continue;
        QString text = locale.toString(scaled / scale);
        quint64 fraction = scaled % scale;
        int digits = unit.decimals;
        while (digits > 0 && fraction % 10 == 0) {
            fraction /= 10;
            --digits;
        }
        if (digits > 0)
            text += locale.decimalPoint() + QString::number(fraction).rightJustified(digits, QLatin1Char('0'));
        const QString symbol = say(unit.symbol);
        return english ? text + QLatin1Char(' ') + symbol : tr("%1 %2", "a number and its unit").arg(text, symbol);
    }
    return QString();
}

QString ByteCountFormatter::savedPercentText(qint64 before, qint64 after, const QLocale &locale)
{
    const QString number = locale.toString(double(before - after) / double(before) * 100, 'f', 2);
    if (locale.language() == QLocale::C)
        return number + QLatin1Char('%');
    return tr("%1%", "a percentage").arg(number);
}
