/*
 * Paints a rounded box in up to three layers, each over the one before: background, gradient,
 * border. The setters store values and schedule a repaint, so the order of their calls doesn't
 * matter. Geometry is worked out from the widget's current size at each paint, which keeps the
 * gradient and border fitted after a resize.
 */
#include "layerview.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

LayerView::LayerView(QWidget *parent)
    : QWidget(parent)
{
}

void LayerView::setBackgroundColor(const QColor &color)
{
    m_background = color;
    update();
}

void LayerView::setGradient(const QList<QColor> &colors, const QPointF &startPoint,
                            const QPointF &endPoint)
{
    m_gradientColors = colors;
    m_startPoint = startPoint;
    m_endPoint = endPoint;
    update();
}

void LayerView::setBorder(double width, const QColor &color, double cornerRadius)
{
    // A negative width would push the bounds in paintEvent outside the widget; 0 means no border
    // and no inset.
    m_borderWidth = qMax(0.0, width);
    m_borderColor = color;
    m_cornerRadius = qMax(0.0, cornerRadius);
    update();
}

void LayerView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, m_cornerRadius > 0);

    // A border is drawn inside the bounds, like a layer's, so half of it is not clipped away.
    const QRectF bounds = QRectF(rect()).adjusted(m_borderWidth / 2, m_borderWidth / 2,
                                                  -m_borderWidth / 2, -m_borderWidth / 2);
    QPainterPath shape;
    shape.addRoundedRect(bounds, m_cornerRadius, m_cornerRadius);

    if (m_background.alpha() > 0)
        painter.fillPath(shape, m_background);

    if (!m_gradientColors.isEmpty()) {
        // Unit-square points have their origin at the bottom left; widgets count y downwards.
        const auto toWidget = [this](const QPointF &unit) {
            // In a 200 by 100 widget the unit point (0.5, 1) becomes (100, 0), the middle of the
            // top edge.
            return QPointF(unit.x() * width(), (1.0 - unit.y()) * height());
        };
        QLinearGradient gradient(toWidget(m_startPoint), toWidget(m_endPoint));
        const qsizetype last = m_gradientColors.size() - 1;
        // Stops are spread evenly: three colours land at 0, 0.5 and 1. A lone colour goes to 0,
        // which avoids dividing by zero.
        for (qsizetype i = 0; i <= last; ++i)
            gradient.setColorAt(last > 0 ? double(i) / double(last) : 0.0, m_gradientColors.at(i));
        painter.fillPath(shape, gradient);
    }

    if (m_borderWidth > 0 && m_borderColor.alpha() > 0) {
        painter.setPen(QPen(m_borderColor, m_borderWidth));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(shape);
    }
}
