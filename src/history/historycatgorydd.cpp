/*
 * Filters a copied list of records by keyword and turns each shown record into the texts, picture
 * and fonts of one cell. There are no rows until searchFiles() has run, and a change to the copied
 * list shows only after it runs again. The current row is read through selectRow, while a row the
 * user chooses goes out through selectCategoryRow, so the model never moves the current row
 * itself.
 */
#include "historycatgorydd.h"

#include "appimages.h"
#include "bytecountformatter.h"
#include "fileurl.h"
#include "historycategorycellview.h"
#include "uiinfo.h"
#include "uiutil.h"

#include <QLabel>
#include <QPixmap>

#include <utility>

namespace {

constexpr qsizetype shownTitleLength = 8;

// The record's first page fitted into `box` at the cell's pixel ratio, or the "PDF" image.
QPixmap cellImage(const QImage &image, const QSize &box, qreal devicePixelRatio)
{
    if (image.isNull())
        return AppImages::pixmap(QStringLiteral("PDF"), box, devicePixelRatio);
    // Scaling works in device pixels to stay sharp on dense screens: a 40 × 40 box at ratio 2
    // gives 80 × 80, and a 600 × 800 page then becomes 60 × 80.
    const QSize devicePixels = (QSizeF(box) * devicePixelRatio).toSize();
    const QSize fitted = image.size().scaled(devicePixels, Qt::KeepAspectRatio);
    // An empty target, as from a box without area, keeps the image as it is, because scaling to it
    // would give a null image.
    QPixmap pixmap = QPixmap::fromImage(fitted == image.size() || fitted.isEmpty()
                                            ? image
                                            : image.scaled(fitted, Qt::IgnoreAspectRatio,
                                                           Qt::SmoothTransformation));
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}

} // namespace

HistoryCatgoryDD::HistoryCatgoryDD(const QList<CategoryInfoPtr> &cates,
                                   std::function<void(qint64)> onSelectRow, QObject *parent)
    : QAbstractListModel(parent)
    , categories(cates)
    , selectCategoryRow(std::move(onSelectRow))
{
}

void HistoryCatgoryDD::searchFiles(const QString &keywords)
{
    this->keywords = keywords;
    QList<CategoryInfoPtr> shown;
    if (keywords.isEmpty()) {
        shown = categories;
    } else {
        for (const CategoryInfoPtr &category : std::as_const(categories)) {
            if (category->title.contains(keywords, Qt::CaseInsensitive))
                shown.append(category);
        }
    }

    // The main window filters again from inside the view's own mouse handling, so a reload of
    // the same length must not reset the model under the view's feet.
    if (shown.size() == filterFiles.size()) {
        // Row n may now stand for another record, so every row is announced as changed; selection
        // and indexes stay. An empty list has no first or last index to announce.
        filterFiles = shown;
        if (!filterFiles.isEmpty())
            emit dataChanged(index(0), index(int(filterFiles.size()) - 1));
        return;
    }
    beginResetModel();
    filterFiles = shown;
    endResetModel();
}

int HistoryCatgoryDD::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(filterFiles.size());
}

QVariant HistoryCatgoryDD::data(const QModelIndex &index, int role) const
{
    // Turns away foreign and out-of-range indexes, which keeps the at() calls below within
    // filterFiles.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    if (role == UrlRole)
        return filterFiles.at(index.row())->url;
    if (role != Qt::DisplayRole)
        return {};
    return shownTitle(filterFiles.at(index.row())->title);
}

bool HistoryCatgoryDD::selectionPermission(qint64 row)
{
    // Calling an empty std::function would throw, so the model also works without a listener.
    if (selectCategoryRow)
        selectCategoryRow(row);
    return true;
}

bool HistoryCatgoryDD::makeCell(int row, HistoryCategoryCellView *cell) const
{
    if (!cell || row < 0 || row >= filterFiles.size())
        return false;
    const CategoryInfo &record = *filterFiles.at(row);

    cell->categoryTitle->setText(shownTitle(record.title));
    cell->categorySize->setText(ByteCountFormatter::stringFromByteCount(record.size));
    cell->categoryImage->setPixmap(cellImage(record.images,
                                             cell->categoryImage->contentsRect().size(),
                                             cell->devicePixelRatioF()));

    // Both fonts are set on every fill, since a reused cell still carries the style of the row it
    // showed before.
    const bool current = isCurrentRow(row);
    UIUtil::setTextAttribute(cell->categoryTitle,
                             UIInfo::nsMyUI(current ? QStringLiteral("category_title_select_font")
                                                    : QStringLiteral("category_title_unselect_font")),
                             UIUtil::Left);
    UIUtil::setTextAttribute(cell->categorySize,
                             UIInfo::nsMyUI(current
                                                ? QStringLiteral("category_size_text_select_font")
                                                : QStringLiteral("category_size_text_unselect_font")),
                             UIUtil::Left);
    return true;
}

bool HistoryCatgoryDD::isCurrentRow(int row) const
{
    // Without a selectRow the first row counts as current.
    return selectRow ? row == selectRow->current_row : row == 0;
}

QColor HistoryCatgoryDD::tableSelectColor() const
{
    return UIInfo::nsColor(QStringLiteral("category_select_font"));
}

QString HistoryCatgoryDD::shownTitle(const QString &title)
{
    // "Annual%20report.pdf" becomes "Annual report.pdf" and is shown as "Annual r...". When
    // decoding fails, the untouched title is cut instead, with its escapes still in it.
    QString spaced = title;
    spaced.replace(QStringLiteral("%20"), QStringLiteral(" "));
    QString text = FileUrl::percentDecoded(spaced).value_or(title);
    if (text.size() > shownTitleLength)
        text = text.left(shownTitleLength) + QStringLiteral("...");
    return text;
}
