/*
 * The setters store their value and schedule a repaint; paintEvent fits the stored image to the
 * widget's size at each paint, so a resize needs no rescaled copy.
 */
#include "ui/imageview.h"

#include <QPainter>

ImageView::ImageView(QWidget *parent)
    : QWidget(parent)
{
}

void ImageView::setImage(const QImage &image)
{
    m_image = image;
    update();
}

void ImageView::setFramed(bool framed)
{
    m_framed = framed;
    update();
}

QSize ImageView::deviceSize() const
{
    return size() * devicePixelRatioF();
}

QSize ImageView::sizeHint() const
{
    return QSize(120, 120);
}

void ImageView::paintEvent(QPaintEvent *)
{
    if (m_image.isNull() || width() <= 0 || height() <= 0)
        return;
    // A 400 by 200 image at ratio 2 counts as 200 by 100; a 100 by 100 view shows it at 100 by 50,
    // starting at y 25.
    const qreal ratio = m_image.devicePixelRatio();
    QSizeF imageSize = QSizeF(m_image.size()) / ratio;
    imageSize.scale(QSizeF(size()), Qt::KeepAspectRatio);
    const QRectF target(QPointF((width() - imageSize.width()) / 2, (height() - imageSize.height()) / 2),
                        imageSize);
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.drawImage(target, m_image);
    if (m_framed) {
        painter.setPen(QPen(QColor(0, 0, 0, 60), 1));
        painter.drawRect(target.adjusted(0.5, 0.5, -0.5, -0.5));
    }
}
