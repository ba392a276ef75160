#pragma once

#include <QColor>
#include <QList>
#include <QPointF>
#include <QWidget>

// A view that paints what a layer would: a background colour or a three-stop linear gradient
// (locations 0, 0.5 and 1).
// Gradient points are in the view's unit square with the origin at the bottom left,
// so (0, 0) -> (0, 1) runs from the bottom edge to the top edge.
class GradientView : public QWidget
{
    Q_OBJECT

public:
    explicit GradientView(QWidget *parent = nullptr);

    void setBackgroundColor(const QColor &color);
    void setGradient(const QList<QColor> &colors, const QPointF &startPoint, const QPointF &endPoint);

    QColor backgroundColor() const { return m_background; }
    QList<QColor> gradientColors() const { return m_gradientColors; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_background = Qt::transparent;
    QList<QColor> m_gradientColors;
    QPointF m_startPoint;
    QPointF m_endPoint;
};
