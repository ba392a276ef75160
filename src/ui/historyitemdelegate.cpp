#include "ui/historyitemdelegate.h"

#include "history/historymodel.h"
#include "ui/appimages.h"
#include "ui/theme.h"
#include "ui/themecolor.h"
#include "ui/themestyle.h"

#include <QFontMetrics>
#include <QtMath>
#include <QPainter>
#include <QStyle>

#include <algorithm>

namespace {

// The row's arrangement: the first page in a fixed box on the left, the two text lines beside
// it, centred together on the row.
constexpr int leftMargin = 14;
constexpr int topMargin = 6;
constexpr int rightMargin = 8;
constexpr int bottomMargin = 7;
constexpr int imageTextGap = 12;
constexpr int lineGap = 4;
constexpr QSize imageBox(44, 56);

struct TextStyle
{
    QFont font;
    QColor color;
};

TextStyle textStyle(const char *key)
{
    const ThemeEntry entry = Theme::entry(QLatin1String(key));
    return {ThemeStyle::font(entry), ThemeColor::foreground(entry)};
}

// The first page fitted whole into `box`, made in the device pixels of `ratio` so that it stays
// sharp; the "PDF" image while the page is not measured.
QPixmap thumbnail(const QImage &page, const QSize &box, qreal ratio)
{
    if (page.isNull())
        return AppImages::pixmap(QStringLiteral("PDF"), box, ratio);
    const QSize devicePixels = (QSizeF(box) * ratio).toSize();
    const QSize fitted = page.size().scaled(devicePixels, Qt::KeepAspectRatio);
    QPixmap pixmap = QPixmap::fromImage(
        fitted == page.size() || fitted.isEmpty()
            ? page
            : page.scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    pixmap.setDevicePixelRatio(ratio);
    return pixmap;
}

// The height a one-line label gives its text.
int lineHeight(const QFont &font)
{
    return qCeil(QFontMetricsF(font).height());
}

void drawText(QPainter *painter, const QRect &rect, const TextStyle &style, const QString &text)
{
    painter->setFont(style.font);
    painter->setPen(style.color);
    painter->drawText(rect, Qt::AlignLeft | Qt::AlignVCenter, text);
}

} // namespace

void HistoryItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                const QModelIndex &index) const
{
    painter->save();
    // Erase to the list's background first, so whatever was under the row never shows through
    // a translucent select colour.
    painter->eraseRect(option.rect);
    if (option.state.testFlag(QStyle::State_Selected))
        painter->fillRect(option.rect, Theme::color(QStringLiteral("category_select_font")));

    const QRect content = option.rect.adjusted(leftMargin, topMargin, -rightMargin, -bottomMargin);
    const QRect imageRect(content.left(), content.top() + (content.height() - imageBox.height()) / 2,
                          imageBox.width(), imageBox.height());
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const QPixmap image = thumbnail(index.data(Qt::DecorationRole).value<QImage>(), imageBox, ratio);
    const QSize imageSize = image.size() / image.devicePixelRatio();
    painter->drawPixmap(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, imageSize, imageRect)
                            .topLeft(),
                        image);

    // The chosen record is the view's one selected row.
    const bool current = option.state.testFlag(QStyle::State_Selected);
    const TextStyle title = textStyle(current ? "category_title_select_font"
                                              : "category_title_unselect_font");
    const TextStyle size = textStyle(current ? "category_size_text_select_font"
                                             : "category_size_text_unselect_font");
    const int titleHeight = lineHeight(title.font);
    const int sizeHeight = lineHeight(size.font);
    const int textLeft = imageRect.right() + 1 + imageTextGap;
    const int textWidth = std::max(0, content.right() + 1 - textLeft);
    // The room left over goes above and below; an odd pixel goes above.
    const int textTop =
        content.top() + (content.height() - titleHeight - lineGap - sizeHeight + 1) / 2;
    drawText(painter, QRect(textLeft, textTop, textWidth, titleHeight), title,
             index.data(Qt::DisplayRole).toString());
    // A narrow list cuts the line with an ellipsis; the whole text is the row's tooltip.
    drawText(painter, QRect(textLeft, textTop + titleHeight + lineGap, textWidth, sizeHeight), size,
             QFontMetrics(size.font).elidedText(index.data(HistoryModel::DetailTextRole).toString(),
                                                Qt::ElideRight, textWidth));
    // Where the keyboard is: a mark of the theme's, the style's own frame would not show here.
    if (option.state.testFlag(QStyle::State_HasFocus)) {
        painter->setPen(QPen(Theme::color(QStringLiteral("focus_mark_color")), 2));
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(QRectF(option.rect).adjusted(1, 1, -1, -1));
    }
    painter->restore();
}

QSize HistoryItemDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const
{
    const TextStyle title = textStyle("category_title_unselect_font");
    const TextStyle size = textStyle("category_size_text_unselect_font");
    const int textWidth =
        std::max(QFontMetrics(title.font).horizontalAdvance(index.data(Qt::DisplayRole).toString()),
                 QFontMetrics(size.font).horizontalAdvance(
                     index.data(HistoryModel::DetailTextRole).toString()));
    return QSize(leftMargin + imageBox.width() + imageTextGap + textWidth + rightMargin, rowHeight);
}
