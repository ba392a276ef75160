/*
 * Takes drags of the registered MIME types, outlines the view while one is over it and emits
 * filesDropped() for a drop. Enter and move events check only the type; the drop is where local
 * files are looked for. A plain text drag can therefore be outlined and its drop still be ignored.
 */
#include "destinationview.h"

#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPainter>

#include <algorithm>

namespace {

QStringList localPaths(const QMimeData *data)
{
    QStringList paths;
    if (!data)
        return paths;
    for (const QUrl &url : data->urls()) {
        // Web addresses and file URLs without a path are skipped.
        if (url.isLocalFile() && !url.toLocalFile().isEmpty())
            paths.append(url.toLocalFile());
    }
    return paths;
}

} // namespace

DestinationView::DestinationView(QWidget *parent)
    : QWidget(parent)
{
    // The view itself is clear: only the highlight border is ever drawn.
    setAutoFillBackground(false);
}

QStringList DestinationView::acceptableTypes()
{
    return {QStringLiteral("text/uri-list"), QStringLiteral("text/plain")};
}

void DestinationView::registerForDraggedTypes(const QStringList &types)
{
    m_registeredTypes = types;
    // An empty list turns drops off again.
    setAcceptDrops(!types.isEmpty());
}

bool DestinationView::isWelcomed(const QMimeData *data) const
{
    if (!data)
        return false;
    const QStringList formats = data->formats();
    // One shared type is enough; with none registered this is false.
    return std::any_of(m_registeredTypes.cbegin(), m_registeredTypes.cend(),
                       [&formats](const QString &type) { return formats.contains(type); });
}

void DestinationView::setReceivingDrag(bool receiving)
{
    isReceivingDrag = receiving;
    // Paints at once instead of waiting for the event loop, so the outline keeps up with the drag.
    repaint();
}

void DestinationView::paintEvent(QPaintEvent *)
{
    if (!isReceivingDrag || lineWidth <= 0)
        return;
    QPainter painter(this);
    // The whole line stays inside the bounds, so it shows at its full width.
    const double inset = lineWidth / 2;
    painter.setPen(QPen(palette().color(QPalette::Highlight), lineWidth, Qt::SolidLine,
                        Qt::SquareCap, Qt::MiterJoin));
    painter.setBrush(Qt::NoBrush);
    // A pen is centred on its path: at a width of 4 the path runs 2 inside each edge and the line
    // covers 0 to 4.
    painter.drawRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset));
}

void DestinationView::dragEnterEvent(QDragEnterEvent *event)
{
    // The content is not looked at here: any drag of a welcomed type gets the highlight.
    if (!isWelcomed(event->mimeData())) {
        event->ignore();
        return;
    }
    setReceivingDrag(true);
    // Copy is set whatever the source proposed, so the source is not told to move its file.
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void DestinationView::dragMoveEvent(QDragMoveEvent *event)
{
    if (!isWelcomed(event->mimeData())) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void DestinationView::dragLeaveEvent(QDragLeaveEvent *event)
{
    setReceivingDrag(false);
    event->accept();
}

void DestinationView::dropEvent(QDropEvent *event)
{
    const QStringList paths = localPaths(event->mimeData());
    // The highlight ends with every drop, taken or refused.
    setReceivingDrag(false);
    if (paths.isEmpty()) {
        event->ignore();
        return;
    }
    // Only the first local file is passed on, as a list of one; further files in the same drop are
    // left out.
    emit filesDropped({QUrl::fromLocalFile(paths.constFirst())});
    event->setDropAction(Qt::CopyAction);
    event->accept();
}
