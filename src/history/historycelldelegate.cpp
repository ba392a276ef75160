#include "historycelldelegate.h"

#include "customhighlinerowview.h"
#include "historycategorycellview.h"
#include "historycatgorydd.h"

#include <QLayout>
#include <QPainter>

HistoryCellDelegate::HistoryCellDelegate(QWidget *cellParent)
    : QAbstractItemDelegate(cellParent)
    , m_cell(new HistoryCategoryCellView(cellParent))
{
    m_cell->hide();
}

void HistoryCellDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                const QModelIndex &index) const
{
    const auto *model = qobject_cast<const HistoryCatgoryDD *>(index.model());
    if (!model)
        return;

    CustomHighlineRowView rowView;
    rowView.tableSelectColor = model->tableSelectColor();
    rowView.paint(painter, option.rect, option.state.testFlag(QStyle::State_Selected));

    if (!model->makeCell(index.row(), m_cell))
        return;
    m_cell->resize(option.rect.size());
    m_cell->layout()->activate();
    // Children only: the row's background is already painted.
    m_cell->render(painter, option.rect.topLeft(), QRegion(), QWidget::DrawChildren);
}

QSize HistoryCellDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    return QSize(m_cell->minimumSizeHint().width(), HistoryCatgoryDD::rowHeight);
}
