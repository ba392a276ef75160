#pragma once

#include <QList>
#include <QString>

#include <array>

// One theme entry: font, foreground colour, background colour and gradient stops.
// Colour components are on the 0 to 255 scale, opacities 0 to 1, stored as read.
struct ThemeEntry
{
    QString name = QStringLiteral("Arial");
    double size = 12.0;
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1.0;
    double backgroundRed = 0;
    double backgroundGreen = 0;
    double backgroundBlue = 0;
    double backgroundAlpha = 0.0;
    // Each stop is red, green, blue (0 to 255) and alpha.
    QList<std::array<double, 4>> gradual;

    bool operator==(const ThemeEntry &other) const
    {
        return name == other.name && size == other.size
            && red == other.red && green == other.green && blue == other.blue
            && alpha == other.alpha && backgroundRed == other.backgroundRed
            && backgroundGreen == other.backgroundGreen && backgroundBlue == other.backgroundBlue
            && backgroundAlpha == other.backgroundAlpha && gradual == other.gradual;
    }
    bool operator!=(const ThemeEntry &other) const { return !(*this == other); }
};
