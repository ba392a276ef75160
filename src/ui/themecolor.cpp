/*
 * Turns theme numbers into QColor values and style-sheet text; foreground and background both go
 * through fromComponents, so its clamping covers them too.
 */
#include "ui/themecolor.h"

#include <algorithm>

namespace ThemeColor {

QColor fromComponents(double red, double green, double blue, double alpha)
{
    // 51 becomes 0.2, 300 becomes 1 and -5 becomes 0. Alpha, already a fraction, is clamped
    // without the division.
    const auto unit = [](double component) { return float(std::clamp(component / 255.0, 0.0, 1.0)); };
    return QColor::fromRgbF(unit(red), unit(green), unit(blue), float(std::clamp(alpha, 0.0, 1.0)));
}

QColor foreground(const ThemeEntry &entry)
{
    return fromComponents(entry.red, entry.green, entry.blue, entry.alpha);
}

QColor background(const ThemeEntry &entry)
{
    return fromComponents(entry.backgroundRed, entry.backgroundGreen, entry.backgroundBlue, entry.backgroundAlpha);
}

QString css(const QColor &color)
{
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alpha());
}

} // namespace ThemeColor
