#pragma once

#include <QList>
#include <QStringList>
#include <QUrl>
#include <QWidget>

class QMimeData;

// The drop target: welcomes file and text drags from other programs, outlines itself while a drag
// is over it, and hands the dropped local files on through filesDropped(); a drop without any
// local file is told by nothingDropped().
class DropArea : public QWidget
{
    Q_OBJECT

public:
    explicit DropArea(QWidget *parent = nullptr);

    // The MIME types welcomed: "text/uri-list" and "text/plain".
    static QStringList acceptableTypes();
    // Drags of these types are welcomed; with none, drops are off.
    void setAcceptedTypes(const QStringList &types);
    // Whether a welcomed drag is over the area, which is then outlined.
    bool isReceivingDrag() const { return m_receivingDrag; }

signals:
    void filesDropped(const QList<QUrl> &urls);
    void nothingDropped();

protected:
    void paintEvent(QPaintEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void setReceivingDrag(bool receiving);
    bool isWelcomed(const QMimeData *data) const;

    // The outline's width in pixels.
    static constexpr double lineWidth = 5.0;
    QStringList m_acceptedTypes;
    bool m_receivingDrag = false;
};
