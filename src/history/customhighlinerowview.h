#pragma once

#include <QColor>

class QPainter;
class QRect;

// The background of one history row: the select colour under a selected row, the list's own
// background under any other.
class CustomHighlineRowView
{
public:
    QColor tableSelectColor = Qt::white;

    void paint(QPainter *painter, const QRect &rect, bool selected) const;
};
