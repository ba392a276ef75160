#include "customhighlinerowview.h"

#include <QPainter>

void CustomHighlineRowView::paint(QPainter *painter, const QRect &rect, bool selected) const
{
    // Erase to the list's background first, so whatever was under the row never shows through
    // a translucent select colour.
    painter->eraseRect(rect);
    if (selected)
        painter->fillRect(rect, tableSelectColor);
}
