#include "preview/screenfit.h"

#include <algorithm>

QRect ScreenFit::placed(const QSize &wanted, const QPoint &centre, const QRect &available)
{
    const QSize size = wanted.boundedTo(available.size());
    const QPoint topLeft = centre - QPoint(size.width() / 2, size.height() / 2);
    // The size fits, so the bounds of each clamp never cross.
    return QRect(QPoint(std::clamp(topLeft.x(), available.left(), available.right() - size.width() + 1),
                        std::clamp(topLeft.y(), available.top(), available.bottom() - size.height() + 1)),
                 size);
}
