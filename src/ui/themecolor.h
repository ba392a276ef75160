#pragma once

#include "ui/themeentry.h"

#include <QColor>
#include <QString>

// Colours of the theme table: components on the 0 to 255 scale and opacities from 0 to 1, as the
// table stores them; whatever lies outside those ranges is clamped.
namespace ThemeColor {

QColor fromComponents(double red, double green, double blue, double alpha);
// The entry's foreground colour (red, green, blue, alpha).
QColor foreground(const ThemeEntry &entry);
// The entry's background colour.
QColor background(const ThemeEntry &entry);

// The colour as a style-sheet value, "rgba(r, g, b, a)" with a 0 to 255 alpha.
QString css(const QColor &color);

} // namespace ThemeColor
