#pragma once

#include <QListView>

// The history table: one 69 pixel row per shown record, no grid, no header, single selection.
// A row the user makes current (click, drag or key) is announced by rowChosen(); selectRow()
// selects without announcing.
class HistoryTableView : public QListView
{
    Q_OBJECT

public:
    explicit HistoryTableView(QWidget *parent = nullptr);

    // Selects `row` alone, replacing any selection; a row outside the list changes nothing.
    void selectRow(int row);

    // The list has no type-ahead: a typed letter never changes the record the window reports on.
    void keyboardSearch(const QString &search) override;

signals:
    void rowChosen(int row);

protected:
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    // A row taken out moves the current index to a neighbour: that is no choice of the user's.
    void rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end) override;

private:
    bool m_selecting = false;
};
