#pragma once

#include <QString>

class GradientView;
class QAbstractButton;
class QLabel;
class QLineEdit;

// The look the small dialogs share, from the theme: the caption in the top band, the "Save"
// button, the band behind it, the top band and the background.
namespace DialogStyle {

void apply(QLabel *caption, const QString &captionText, QAbstractButton *saveButton,
           GradientView *buttonBand, GradientView *topBand, GradientView *dialogBackground);

// The same for a dialog form, whose views carry the shared names.
template <class Form>
void apply(Form &form, const QString &captionText)
{
    apply(form.captionLabel, captionText, form.saveButton, form.buttonBand, form.topBand,
          form.dialogBackground);
}

// A field that reads as one with the dialog: the theme's text of `themeKey` on a band a little
// darker than the dialog.
void styleField(QLineEdit *field, const QString &themeKey);

} // namespace DialogStyle
