#include "dialogs/dialogstyle.h"

#include "ui/gradientview.h"
#include "ui/theme.h"
#include "ui/themestyle.h"

#include <QAbstractButton>
#include <QLabel>

namespace DialogStyle {

void apply(QLabel *caption, const QString &captionText, QAbstractButton *saveBtn,
           GradientView *saveBtnView, GradientView *topCustomView, GradientView *customViews)
{
    caption->setText(captionText);
    ThemeStyle::setTextAttribute(caption, Theme::nsMyUI(QStringLiteral("configure_info_font")),
                             ThemeStyle::Center);
    ThemeStyle::setBtnAttribute(saveBtn, QStringLiteral("Save"),
                            Theme::nsMyUI(QStringLiteral("configure_info_ok_font")), false);
    ThemeStyle::setBtnBorder(saveBtn, 2, Theme::nsColor(QStringLiteral("configure_save_btn_border_color")),
                         3);
    saveBtnView->setGradient(Theme::nsGradualColor(QStringLiteral("bg_gradual")), QPointF(0, 0),
                             QPointF(0, 1));
    topCustomView->setGradient(Theme::nsGradualColor(QStringLiteral("configure_top_view_gradual")),
                               QPointF(0, 1), QPointF(0, 0));
    customViews->setBackgroundColor(Theme::nsColor(QStringLiteral("configure_bg_view_color")));
}

} // namespace DialogStyle
