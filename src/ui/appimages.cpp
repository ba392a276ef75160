/*
 * Finds a bundled SVG by name and gives it as an icon or as a pixmap of a set size. pixmap() asks
 * the shared cache first and renders only on a miss. A missing file, an empty size or an
 * unreadable SVG gives a null pixmap, which is not cached.
 */
#include "ui/appimages.h"

#include "base/bundle.h"

#include <QHash>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

namespace {

QString imagePath(const QString &name)
{
    return Bundle::pathForResource(name, QStringLiteral("svg"));
}

// Rendered images by file, size and screen ratio; images are drawn on the main thread only.
QHash<QString, QPixmap> &renderedImages()
{
    static QHash<QString, QPixmap> cache;
    return cache;
}

} // namespace

namespace AppImages {

QIcon icon(const QString &name)
{
    const QString path = imagePath(name);
    return path.isEmpty() ? QIcon() : QIcon(path);
}

QPixmap pixmap(const QString &name, const QSize &size, qreal devicePixelRatio)
{
    const QString path = imagePath(name);
    if (path.isEmpty() || size.isEmpty() || devicePixelRatio <= 0)
        return QPixmap();

    // The ratio belongs in the key, since the same size needs more pixels on a denser screen.
    const QString key = QStringLiteral("%1|%2x%3|%4")
                            .arg(path)
                            .arg(size.width())
                            .arg(size.height())
                            .arg(devicePixelRatio);
    QHash<QString, QPixmap> &cache = renderedImages();
    const auto cached = cache.constFind(key);
    if (cached != cache.cend())
        return *cached;

    QSvgRenderer renderer(path);
    if (!renderer.isValid())
        return QPixmap();
    renderer.setAspectRatioMode(Qt::KeepAspectRatio);

    // Drawn in device pixels: 20x30 at ratio 2 makes a 40x60 image, shown as 20x30 again once the
    // pixmap is given its ratio.
    QImage image(size * devicePixelRatio, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter);
    painter.end();

    QPixmap result = QPixmap::fromImage(image);
    result.setDevicePixelRatio(devicePixelRatio);
    cache.insert(key, result);
    return result;
}

} // namespace AppImages
