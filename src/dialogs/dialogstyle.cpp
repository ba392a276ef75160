#include "dialogs/dialogstyle.h"

#include "ui/buttontitles.h"
#include "ui/gradientview.h"
#include "ui/theme.h"
#include "ui/themestyle.h"

#include <QAbstractButton>
#include <QLabel>

namespace DialogStyle {

void apply(QLabel *caption, const QString &captionText, QAbstractButton *saveButton,
           GradientView *buttonBand, GradientView *topBand, GradientView *dialogBackground)
{
    caption->setText(captionText);
    ThemeStyle::setTextAttribute(caption, Theme::entry(QStringLiteral("configure_info_font")),
                             ThemeStyle::Center);
    ThemeStyle::setBtnAttribute(saveButton, ButtonTitles::save(),
                            Theme::entry(QStringLiteral("configure_info_ok_font")), false);
    ThemeStyle::setBtnBorder(saveButton, 2, Theme::color(QStringLiteral("configure_save_btn_border_color")),
                         3);
    buttonBand->setGradient(Theme::gradientColors(QStringLiteral("bg_gradual")), QPointF(0, 0),
                             QPointF(0, 1));
    topBand->setGradient(Theme::gradientColors(QStringLiteral("configure_top_view_gradual")),
                               QPointF(0, 1), QPointF(0, 0));
    dialogBackground->setBackgroundColor(Theme::color(QStringLiteral("configure_bg_view_color")));
}

} // namespace DialogStyle
