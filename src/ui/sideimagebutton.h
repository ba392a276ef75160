#pragma once

#include "ui/pointingbutton.h"

#include <QRectF>

// A button whose image is drawn beside the frame it would get: at that frame's size, 10 pixels to
// the right of the frame's right edge, on the same line.
class SideImageButton : public PointingButton
{
    Q_OBJECT

public:
    explicit SideImageButton(QWidget *parent = nullptr);

    // Where the image goes when the button would draw it in `frame`.
    static QRectF imageRect(const QRectF &frame);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};
