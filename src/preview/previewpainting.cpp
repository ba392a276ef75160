// PreviewPanel's painting: the pages as rendered so far, or the message that says why the
// document cannot be shown.

#include "preview/previewpanel.h"

#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

namespace {

const QColor kBackground(96, 96, 96);
const QColor kPageEdge(0, 0, 0, 90);

} // namespace

void PreviewPanel::paintEvent(QPaintEvent *event)
{
    QPainter painter(viewport());
    const QRect dirty = event->rect();
    // The viewport is marked as painting opaquely, so Qt does not clear it first: the whole dirty
    // area has to be filled here.
    painter.fillRect(dirty, kBackground);
    if (!m_reason.isEmpty()) {
        paintMessage(painter);
        return;
    }
    if (m_layout.pageCount() == 0)
        return;

    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The dirty area is in viewport coordinates and pageAt() takes content coordinates, hence the
    // added scroll value. Pages above the dirty area are skipped without a visit.
    for (int index = m_layout.pageAt(verticalScrollBar()->value() + dirty.top());
         index < m_layout.pageCount(); ++index) {
        const QRect page = pageRect(index);
        // Tops rise with the index, so no later page can reach the dirty area either.
        if (page.top() > dirty.bottom())
            break;
        if (!page.adjusted(-1, -1, 1, 1).intersects(dirty))
            continue;
        // The translucent edge is filled one pixel larger than the page; the white fill then
        // covers all but that border.
        painter.fillRect(page.adjusted(-1, -1, 1, 1), kPageEdge);
        painter.fillRect(page, Qt::white);
        const auto rendered = m_rendered.constFind(index);
        if (rendered != m_rendered.cend()) {
            // Until a re-render at a new width arrives, the old image is stretched to fit.
            const QSizeF size = QSizeF(rendered->image.size()).scaled(page.size(), Qt::KeepAspectRatio);
            // Space left over when the image's proportions differ from the page's is split evenly,
            // and the white page shows there.
            const QPointF origin(page.x() + (page.width() - size.width()) / 2,
                                 page.y() + (page.height() - size.height()) / 2);
            painter.drawImage(QRectF(origin, size), rendered->image);
        } else if (m_failed.contains(index)) {
            // A page with neither an image nor a recorded failure stays blank white.
            painter.setPen(Qt::darkGray);
            painter.drawText(page, Qt::AlignCenter | Qt::TextWordWrap,
                             tr("This page cannot be shown."));
        }
    }
}

void PreviewPanel::paintMessage(QPainter &painter)
{
    const QString title = unavailableTitle();
    QFont titleFont = font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.25);
    const int flags = Qt::AlignHCenter | Qt::TextWordWrap;
    const QRect area = viewport()->rect().adjusted(3 * PageLayout::Gap, 0, -3 * PageLayout::Gap, 0);
    // Measured with the same fonts, flags and width as the drawing below, so the lines wrap alike
    // in both.
    const QRect titleBounds = QFontMetrics(titleFont).boundingRect(area, flags, title);
    const QRect reasonBounds = fontMetrics().boundingRect(area, flags, m_reason);
    const int spacing = PageLayout::Gap / 2;
    // Centres title and reason as one block: in a height of 400, with 24 for the title, 6 between
    // and 40 for the reason, the title starts at 165 and the reason at 195.
    const int top = (area.height() - titleBounds.height() - spacing - reasonBounds.height()) / 2;

    painter.setPen(QColor(245, 245, 245));
    painter.setFont(titleFont);
    painter.drawText(QRect(area.left(), top, area.width(), titleBounds.height()), flags, title);
    painter.setPen(QColor(215, 215, 215));
    painter.setFont(font());
    painter.drawText(QRect(area.left(), top + titleBounds.height() + spacing, area.width(),
                           reasonBounds.height()),
                     flags, m_reason);
}
