#pragma once

#include <QListView>

// The history table: one 69 pixel row per shown record, no grid, no header, single selection.
// A row the user chooses (click, drag or key) is first offered to the model's selection
// permission; selectRow() selects without asking.
class HistoryTableView : public QListView
{
    Q_OBJECT

public:
    explicit HistoryTableView(QWidget *parent = nullptr);

    // Repaints every row; the model has already announced its changes.
    void reloadData();
    // Selects `row` alone, replacing any selection; a row outside the list changes nothing.
    void selectRow(int row);

    // Typing a name would move the selection without offering the row to the model first.
    void keyboardSearch(const QString &search) override;

protected:
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex &index,
                                                         const QEvent *event) const override;

private:
    // The row last offered to the model during the current press.
    mutable int m_offeredRow = -1;
};
