/*
 * Builds the cell from its form and keeps pointers to the three labels that callers fill.
 */
#include "historycategorycellview.h"

#include "ui_categorycell.h"

HistoryCategoryCellView::HistoryCategoryCellView(QWidget *parent)
    : QWidget(parent)
{
    Ui::HistoryCategoryCellView ui;
    ui.setupUi(this);
    categoryImage = ui.categoryImage;
    categoryTitle = ui.categoryTitle;
    categorySize = ui.categorySize;
}
