#pragma once

#include <QImage>
#include <QWidget>

// Shows an image scaled to fit, aspect kept and centred, sharp on high-density screens.
// An empty image shows nothing.
class ImageView : public QWidget
{
    Q_OBJECT

public:
    explicit ImageView(QWidget *parent = nullptr);

    void setImage(const QImage &image);
    QImage image() const { return m_image; }

    // Draws a thin outline around the image, as around a sheet of paper.
    void setFramed(bool framed);

    // The image size in device pixels that fills the view without upscaling.
    QSize deviceSize() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_image;
    bool m_framed = false;
};
