#include "ui/sideimagebutton.h"

#include <QStyleOptionButton>
#include <QStylePainter>

namespace {

// Room between the image and the title that follows it.
constexpr int titleSpacing = 4;

} // namespace

SideImageButton::SideImageButton(QWidget *parent)
    : PointingButton(parent)
{
}

QRectF SideImageButton::imageRect(const QRectF &frame)
{
    return QRectF(frame.right() + 10, frame.center().y() - frame.height() / 2, frame.width(),
                  frame.height());
}

QSize SideImageButton::sizeHint() const
{
    QSize hint = PointingButton::sizeHint();
    // The image sits one image width plus 10 further right than the style would put it.
    if (!icon().isNull())
        hint.rwidth() += iconSize().width() + 10;
    return hint;
}

void SideImageButton::paintEvent(QPaintEvent *event)
{
    if (icon().isNull()) {
        PointingButton::paintEvent(event);
        return;
    }

    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    painter.drawControl(QStyle::CE_PushButtonBevel, option);

    const QRect contents = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
    const QSize imageSize = iconSize();
    // Like the style, the icon slot and the title are centred together; here the group also
    // holds the image drawn beside the slot.
    const int titleWidth = text().isEmpty()
        ? 0
        : option.fontMetrics.boundingRect(contents, Qt::TextShowMnemonic, text()).width() + titleSpacing;
    const int groupWidth = 2 * imageSize.width() + 10 + titleWidth;
    const QRectF frame(contents.x() + (contents.width() - groupWidth) / 2,
                       contents.y() + (contents.height() - imageSize.height()) / 2,
                       imageSize.width(), imageSize.height());
    const QRectF image = imageRect(frame);

    const QIcon::Mode mode = !isEnabled() ? QIcon::Disabled
                                          : (underMouse() ? QIcon::Active : QIcon::Normal);
    const QIcon::State state = isChecked() ? QIcon::On : QIcon::Off;
    icon().paint(&painter, image.toAlignedRect(), Qt::AlignCenter, mode, state);

    if (!text().isEmpty()) {
        QRect titleRect = contents;
        titleRect.setLeft(qRound(image.right()) + titleSpacing);
        painter.drawItemText(titleRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic,
                             option.palette, isEnabled(), text(), QPalette::ButtonText);
    }
}
