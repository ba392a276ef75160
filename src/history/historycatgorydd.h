#pragma once

#include "categoryinfo.h"
#include "categoryselectrow.h"

#include <QAbstractListModel>
#include <QColor>
#include <QList>
#include <QString>

#include <functional>

class HistoryCategoryCellView;

// The history list's model: the shown records, the contents and styles of each row's cell, and
// the permission through which the user's choice of a row reaches the main window.
class HistoryCatgoryDD : public QAbstractListModel
{
    Q_OBJECT

public:
    HistoryCatgoryDD(const QList<CategoryInfoPtr> &cates, std::function<void(qint64)> onSelectRow,
                     QObject *parent = nullptr);

    // The store's records as last copied in.
    QList<CategoryInfoPtr> categories;
    // The shown records: row n shows filterFiles[n]. Empty until searchFiles() runs.
    QList<CategoryInfoPtr> filterFiles;
    QString keywords;
    const QString cellViewName = QStringLiteral("categoryCell");
    std::function<void(qint64)> selectCategoryRow;
    CategorySelectRow *selectRow = nullptr;

    static constexpr int rowHeight = 69;
    // The record's source file URL.
    static constexpr int UrlRole = Qt::UserRole + 2;

    // Shows the records of `categories` whose stored (escaped) title contains the keyword,
    // ignoring case; all of them for an empty keyword.
    void searchFiles(const QString &keywords);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    // The user chose `row`: tells selectCategoryRow, then grants the selection.
    bool selectionPermission(qint64 row);

    // Fills `cell` for `row`; false for a row outside filterFiles.
    bool makeCell(int row, HistoryCategoryCellView *cell) const;
    bool isCurrentRow(int row) const;
    // The fill of the selected row.
    QColor tableSelectColor() const;

    // The title as a cell shows it: "%20" made a space and decoded once (the stored title when
    // that fails), cut to its first 8 UTF-16 units followed by "..." when longer.
    static QString shownTitle(const QString &title);
};
