#pragma once

#include <QAbstractItemDelegate>

class HistoryCategoryCellView;

// Paints each history row: its row background, then the one cell widget filled for that row and
// rendered in place. Reusing a single cell keeps reloading cheap however long the list is.
class HistoryCellDelegate : public QAbstractItemDelegate
{
    Q_OBJECT

public:
    // The cell is made a hidden child of `cellParent`, so it takes that window's pixel ratio.
    explicit HistoryCellDelegate(QWidget *cellParent);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    HistoryCategoryCellView *m_cell;
};
