#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

namespace ScreenFit {

// Where a window `wanted` large (frame included) goes: as near `centre` as it can be, no larger
// than `available` and wholly inside it.
QRect placed(const QSize &wanted, const QPoint &centre, const QRect &available);

} // namespace ScreenFit
