#pragma once

#include <QWidget>

class QLabel;

// The cell "categoryCell" of the history list, made from categorycell.ui.
class HistoryCategoryCellView : public QWidget
{
    Q_OBJECT

public:
    explicit HistoryCategoryCellView(QWidget *parent = nullptr);

    QLabel *categoryImage = nullptr;
    QLabel *categoryTitle = nullptr;
    QLabel *categorySize = nullptr;
};
