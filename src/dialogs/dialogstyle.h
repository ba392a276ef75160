#pragma once

#include <QString>

class GradientView;
class QAbstractButton;
class QLabel;

// The look the small dialogs share, from the theme: the caption in the top band, the "Save"
// button, the band behind it, the top band and the background.
namespace DialogStyle {

void apply(QLabel *caption, const QString &captionText, QAbstractButton *saveBtn,
           GradientView *saveBtnView, GradientView *topCustomView, GradientView *customViews);

// The same for a dialog form, whose views carry the shared names.
template <class Form>
void apply(Form &form, const QString &captionText)
{
    apply(form.imageQualityLabel, captionText, form.saveBtn, form.saveBtnView, form.topCustomView,
          form.customViews);
}

} // namespace DialogStyle
