#include "ui/droparea.h"

#include "base/fileurl.h"

#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPainter>

#include <algorithm>

namespace {

// The dropped local files as file URLs, decoded once. One that decoding would make another name
// of (bytes that are not UTF-8, an encoded slash) is kept as it is, so that the intake can say
// why it cannot take it.
QList<QUrl> localFiles(const QMimeData *data)
{
    QList<QUrl> files;
    if (!data)
        return files;
    for (const QUrl &url : data->urls()) {
        if (url.isLocalFile() && !url.toLocalFile().isEmpty())
            files.append(FileUrl::localFileUrl(url));
    }
    return files;
}

} // namespace

DropArea::DropArea(QWidget *parent)
    : QWidget(parent)
{
    // The view itself is clear: only the highlight border is ever drawn.
    setAutoFillBackground(false);
}

QStringList DropArea::acceptableTypes()
{
    return {QStringLiteral("text/uri-list"), QStringLiteral("text/plain")};
}

void DropArea::setAcceptedTypes(const QStringList &types)
{
    m_acceptedTypes = types;
    setAcceptDrops(!types.isEmpty());
}

bool DropArea::isWelcomed(const QMimeData *data) const
{
    if (!data)
        return false;
    const QStringList formats = data->formats();
    return std::any_of(m_acceptedTypes.cbegin(), m_acceptedTypes.cend(),
                       [&formats](const QString &type) { return formats.contains(type); });
}

void DropArea::setReceivingDrag(bool receiving)
{
    m_receivingDrag = receiving;
    repaint();
}

void DropArea::paintEvent(QPaintEvent *)
{
    if (!m_receivingDrag)
        return;
    QPainter painter(this);
    // The whole line stays inside the bounds, so it shows at its full width.
    const double inset = lineWidth / 2;
    painter.setPen(QPen(palette().color(QPalette::Highlight), lineWidth, Qt::SolidLine,
                        Qt::SquareCap, Qt::MiterJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset));
}

void DropArea::dragEnterEvent(QDragEnterEvent *event)
{
    // The content is not looked at here: any drag of a welcomed type gets the highlight. A drag
    // that starts in this program (the compressed copy dragged out) is not taken back.
    if (!isWelcomed(event->mimeData()) || event->source()) {
        event->ignore();
        return;
    }
    setReceivingDrag(true);
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void DropArea::dragMoveEvent(QDragMoveEvent *event)
{
    if (!isWelcomed(event->mimeData()) || event->source()) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void DropArea::dragLeaveEvent(QDragLeaveEvent *event)
{
    setReceivingDrag(false);
    event->accept();
}

void DropArea::dropEvent(QDropEvent *event)
{
    const QList<QUrl> files = localFiles(event->mimeData());
    // The highlight ends with every drop, taken or refused.
    setReceivingDrag(false);
    if (files.isEmpty()) {
        event->ignore();
        emit nothingDropped();
        return;
    }
    emit filesDropped(files);
    event->setDropAction(Qt::CopyAction);
    event->accept();
}
