#include "ui/historytableview.h"

#include "ui/historyitemdelegate.h"
#include "ui/theme.h"

#include <QScopedValueRollback>

HistoryTableView::HistoryTableView(QWidget *parent)
    : QListView(parent)
{
    setItemDelegate(new HistoryItemDelegate(this));
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setFrameShape(QFrame::NoFrame);
    // The rows' text colours come from the theme, which was made for this background: a dark
    // desktop palette must not put them on dark.
    QPalette colours = palette();
    colours.setColor(QPalette::Base, Theme::color(QStringLiteral("category_bg_color")));
    setPalette(colours);
}

void HistoryTableView::selectRow(int row)
{
    if (!model() || !selectionModel() || row < 0 || row >= model()->rowCount(rootIndex()))
        return;
    const QScopedValueRollback selecting(m_selecting, true);
    selectionModel()->setCurrentIndex(model()->index(row, 0, rootIndex()),
                                      QItemSelectionModel::ClearAndSelect);
}

void HistoryTableView::keyboardSearch(const QString &)
{
}

void HistoryTableView::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QListView::currentChanged(current, previous);
    // An invalid index is the model resetting or losing rows, not a choice.
    if (!m_selecting && current.isValid())
        emit rowChosen(current.row());
}

void HistoryTableView::rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end)
{
    const QScopedValueRollback selecting(m_selecting, true);
    QListView::rowsAboutToBeRemoved(parent, start, end);
}
