#include "dialogstyle.h"

#include "layerview.h"
#include "uiinfo.h"
#include "uiutil.h"

#include <QAbstractButton>
#include <QLabel>

namespace DialogStyle {

void apply(QLabel *caption, const QString &captionText, QAbstractButton *saveBtn,
           LayerView *saveBtnView, LayerView *topCustomView, LayerView *customViews)
{
    caption->setText(captionText);
    UIUtil::setTextAttribute(caption, UIInfo::nsMyUI(QStringLiteral("configure_info_font")),
                             UIUtil::Center);
    UIUtil::setBtnAttribute(saveBtn, QStringLiteral("Save"),
                            UIInfo::nsMyUI(QStringLiteral("configure_info_ok_font")), false);
    UIUtil::setBtnBorder(saveBtn, 2, UIInfo::nsColor(QStringLiteral("configure_save_btn_border_color")),
                         3);
    saveBtnView->setGradient(UIInfo::nsGradualColor(QStringLiteral("bg_gradual")), QPointF(0, 0),
                             QPointF(0, 1));
    topCustomView->setGradient(UIInfo::nsGradualColor(QStringLiteral("configure_top_view_gradual")),
                               QPointF(0, 1), QPointF(0, 0));
    customViews->setBackgroundColor(UIInfo::nsColor(QStringLiteral("configure_bg_view_color")));
}

} // namespace DialogStyle
