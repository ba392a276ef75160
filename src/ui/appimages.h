#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>

// The application images by name ("AppIcon", "PDF", "Drop", "TransferBtn", "BrimlowLogo"),
// read from the bundle's SVG files and drawn sharp at any size.
namespace AppImages {

QIcon icon(const QString &name);
// The image at `size` device-independent pixels for a screen of `devicePixelRatio`.
QPixmap pixmap(const QString &name, const QSize &size, qreal devicePixelRatio = 1.0);

} // namespace AppImages
