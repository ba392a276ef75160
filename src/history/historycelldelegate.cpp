/*
 * Paints a row in layers: the background goes straight to the painter, then the shared cell is
 * filled, laid out and rendered to an image drawn on top. That order matters, because the cell
 * keeps whatever the previous row left in it.
 */
#include "historycelldelegate.h"

#include <QImage>

#include "customhighlinerowview.h"
#include "historycategorycellview.h"
#include "historycatgorydd.h"

#include <QLayout>
#include <QPainter>

HistoryCellDelegate::HistoryCellDelegate(QWidget *cellParent)
    : QAbstractItemDelegate(cellParent)
    , m_cell(new HistoryCategoryCellView(cellParent))
{
    // A visible child would appear in the parent window; this one serves only as a source for
    // rendering.
    m_cell->hide();
}

void HistoryCellDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                const QModelIndex &index) const
{
    // Rows of another model type, a proxy included, are left unpainted.
    const auto *model = qobject_cast<const HistoryCatgoryDD *>(index.model());
    if (!model)
        return;

    CustomHighlineRowView rowView;
    rowView.tableSelectColor = model->tableSelectColor();
    rowView.paint(painter, option.rect, option.state.testFlag(QStyle::State_Selected));

    if (!model->makeCell(index.row(), m_cell))
        return;
    m_cell->resize(option.rect.size());
    // Places the labels for the new size now, as a hidden widget gets no layout pass of its own
    // before rendering.
    m_cell->layout()->activate();
    // Children only, onto a transparent sheet: the row's background is already painted.
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    QImage sheet(option.rect.size() * ratio, QImage::Format_ARGB32_Premultiplied);
    sheet.setDevicePixelRatio(ratio);
    sheet.fill(Qt::transparent);
    m_cell->render(&sheet, QPoint(), QRegion(), QWidget::DrawChildren);
    painter->drawImage(option.rect.topLeft(), sheet);
}

QSize HistoryCellDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    return QSize(m_cell->minimumSizeHint().width(), HistoryCatgoryDD::rowHeight);
}
