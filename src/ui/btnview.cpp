/*
 * Sets the hand cursor on entering and drops it on leaving, so the parent's cursor applies again.
 */
#include "btnview.h"

#include <QEnterEvent>

BtnView::BtnView(QWidget *parent)
    : QPushButton(parent)
{
}

void BtnView::enterEvent(QEnterEvent *event)
{
    QPushButton::enterEvent(event);
    setCursor(Qt::PointingHandCursor);
}

void BtnView::leaveEvent(QEvent *event)
{
    QPushButton::leaveEvent(event);
    unsetCursor();
}
