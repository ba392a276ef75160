/*
 * Lets the user pick one row at a time and puts rows picked by mouse or key to the model before
 * they are selected. The view asks selectionCommand() what an input event should do to the
 * selection, and the model's answer is applied there. selectRow() works on the selection model
 * directly, so it does not pass through that question.
 */
#include "historytableview.h"

#include "historycatgorydd.h"
#include "historycelldelegate.h"

#include <QEvent>

HistoryTableView::HistoryTableView(QWidget *parent)
    : QListView(parent)
{
    setItemDelegate(new HistoryCellDelegate(viewport()));
    // One size hint serves all rows, so the delegate must give them all the same height.
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setFrameShape(QFrame::NoFrame);
}

void HistoryTableView::reloadData()
{
    viewport()->update();
}

void HistoryTableView::selectRow(int row)
{
    // With three rows, 0 to 2 go on, while -1 and 3 return and leave the selection as it was.
    if (!model() || !selectionModel() || row < 0 || row >= model()->rowCount(rootIndex()))
        return;
    selectionModel()->setCurrentIndex(model()->index(row, 0, rootIndex()),
                                      QItemSelectionModel::ClearAndSelect);
}

void HistoryTableView::keyboardSearch(const QString &)
{
}

QItemSelectionModel::SelectionFlags HistoryTableView::selectionCommand(const QModelIndex &index,
                                                                       const QEvent *event) const
{
    const QItemSelectionModel::SelectionFlags command = QListView::selectionCommand(index, event);
    // A null event is the view's own programmatic path (setCurrentIndex); only input asks.
    if (!event)
        return command;
    // A new press forgets the earlier offer, so a row offered before can be offered again.
    if (event->type() == QEvent::MouseButtonPress)
        m_offeredRow = -1;
    if (!index.isValid() || !command.testFlag(QItemSelectionModel::Select))
        return command;
    switch (event->type()) {
    case QEvent::KeyPress:
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease:
        // A press on the selected row selects on release, a drag selects again on every move:
        // each row is offered once per press.
        if (index.row() == m_offeredRow)
            return command;
        m_offeredRow = index.row();
        break;
    default:
        return command;
    }
    // With any other kind of model the cast gives null and the selection goes ahead unasked.
    auto *history = qobject_cast<HistoryCatgoryDD *>(model());
    if (history && !history->selectionPermission(index.row()))
        return QItemSelectionModel::NoUpdate;
    return command;
}
