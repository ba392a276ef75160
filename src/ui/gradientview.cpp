/*
 * Keeps a background colour and a gradient and paints them in that order, so an opaque gradient
 * hides the background. Each setter schedules a repaint.
 */
#include "ui/gradientview.h"

#include <QLinearGradient>
#include <QPainter>

GradientView::GradientView(QWidget *parent)
    : QWidget(parent)
{
}

void GradientView::setBackgroundColor(const QColor &color)
{
    m_background = color;
    update();
}

void GradientView::setGradient(const QList<QColor> &colors, const QPointF &startPoint,
                            const QPointF &endPoint)
{
    m_gradientColors = colors;
    m_startPoint = startPoint;
    m_endPoint = endPoint;
    update();
}

void GradientView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (m_background.alpha() > 0)
        painter.fillRect(rect(), m_background);

    if (!m_gradientColors.isEmpty()) {
        // Unit-square points have their origin at the bottom left; widgets count y downwards.
        const auto toWidget = [this](const QPointF &unit) {
            // In a 200x100 view (0, 0) becomes (0, 100), the bottom left corner, and (0, 1)
            // becomes (0, 0).
            return QPointF(unit.x() * width(), (1.0 - unit.y()) * height());
        };
        QLinearGradient gradient(toWidget(m_startPoint), toWidget(m_endPoint));
        const qsizetype last = m_gradientColors.size() - 1;
        // Stops are spread evenly: three colours fall at 0, 0.5 and 1. A single colour goes to 0,
        // which avoids dividing by zero.
        for (qsizetype i = 0; i <= last; ++i)
            gradient.setColorAt(last > 0 ? double(i) / double(last) : 0.0, m_gradientColors.at(i));
        painter.fillRect(rect(), gradient);
    }
}
