/*
 * Sets the hand cursor on entry and drops it on leaving, each time after the base class's
 * handling.
 */
#include "ui/pointingbutton.h"

#include <QEnterEvent>

PointingButton::PointingButton(QWidget *parent)
    : QPushButton(parent)
{
}

void PointingButton::enterEvent(QEnterEvent *event)
{
    QPushButton::enterEvent(event);
    setCursor(Qt::PointingHandCursor);
}

void PointingButton::leaveEvent(QEvent *event)
{
    QPushButton::leaveEvent(event);
    unsetCursor();
}
