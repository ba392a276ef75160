/*
 * Gives dialogs a common look taken from the theme: apply() dresses a dialog's caption, save
 * button and backgrounds, and styleField() a single line edit. Both look the theme up on each call
 * and keep nothing, so they can run again at every showing. Widget pointers are used without a
 * null check, so callers have to pass existing widgets.
 */
#include "dialogs/dialogstyle.h"

#include "ui/buttontitles.h"
#include "ui/gradientview.h"
#include "ui/theme.h"
#include "ui/themecolor.h"
#include "ui/themestyle.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>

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
    // The end points are swapped compared with the button band, so this gradient runs the opposite
    // way.
    topBand->setGradient(Theme::gradientColors(QStringLiteral("configure_top_view_gradual")),
                               QPointF(0, 1), QPointF(0, 0));
    dialogBackground->setBackgroundColor(Theme::color(QStringLiteral("configure_bg_view_color")));
}

void styleField(QLineEdit *field, const QString &themeKey)
{
    // One key supplies both font and text colour, so its theme entry has to hold both.
    field->setFont(ThemeStyle::font(Theme::entry(themeKey)));
    // Alpha runs from 0 to 255 here: 56 is about 22% black, which lets the dialog's background
    // show through.
    field->setStyleSheet(
        QStringLiteral("QLineEdit { color: %1; background-color: rgba(0, 0, 0, 56);"
                       " border: 1px solid rgba(255, 255, 255, 48); border-radius: 3px;"
                       " padding: 0 6px; selection-background-color: rgba(255, 255, 255, 72); }")
            .arg(ThemeColor::css(Theme::color(themeKey))));
}

} // namespace DialogStyle
