#pragma once

#include <QAbstractItemDelegate>

// Paints a history row from the model's roles and the theme: the select colour under a selected
// row, the first page (or the "PDF" image) on the left, the title over the size text beside it,
// both in the selected styles on the current record's row.
class HistoryItemDelegate : public QAbstractItemDelegate
{
    Q_OBJECT

public:
    using QAbstractItemDelegate::QAbstractItemDelegate;

    static constexpr int rowHeight = 69;

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};
