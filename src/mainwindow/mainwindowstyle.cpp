/*
 * Dresses the main window's widgets from the theme. apply() goes once over the form's fields and
 * sets the icon, band colours, texts, buttons and images, while styleText() joins a label's text
 * to its theme entry and also serves ResultDisplay. Nothing is stored between calls: theme values
 * are looked up as each call runs, so a changed theme shows after another apply(). The form's
 * widgets must exist before either function is used.
 */
#include "mainwindow/mainwindowstyle.h"
#include "ui_mainwindow.h"

#include "ui/appimages.h"
#include "ui/theme.h"
#include "ui/themestyle.h"

namespace {

// Gives the four buttons that apply() dresses the same border, so a change here reaches them all.
void setBorder(QAbstractButton *btn)
{
    ThemeStyle::setBtnBorder(btn, 1, Theme::nsColor(QStringLiteral("sortby_border_color")), 5);
}

} // namespace

// Replaces the text and the look together. An empty text clears the label but still applies the
// theme entry. The key is read as Latin-1.
void MainWindowStyle::styleText(QLabel *label, const QString &text, const char *themeKey,
                                int alignment)
{
    label->setText(text);
    ThemeStyle::setTextAttribute(label, Theme::nsMyUI(QLatin1String(themeKey)), alignment);
}

void MainWindowStyle::apply(Ui::MainWindow &ui, QWidget *window)
{
    // The window manager's title bar stays: without it the window cannot be moved or closed.
    window->setWindowIcon(AppImages::icon(QStringLiteral("AppIcon")));

    const QList<QColor> bands = Theme::nsGradualColor(QStringLiteral("bg_gradual"));
    ui.topCustomView->setGradient(bands, QPointF(0, 0), QPointF(0, 1));
    ui.middleCustomView->setBackgroundColor(Theme::nsColor(QStringLiteral("middle_band_color")));
    ui.bottomCustomView->setGradient(bands, QPointF(0, 0), QPointF(0, 1));

    styleText(ui.topTitle, QStringLiteral("Brimlow PDF Compressor"), "top_title_font", ThemeStyle::Center);
    styleText(ui.filterTextField, QStringLiteral("Filter:"), "filter_title_font", ThemeStyle::Right);
    styleText(ui.emptyTextField, QStringLiteral("Drop your files here"), "top_empty_title_font",
              ThemeStyle::Center);
    ThemeStyle::setPopup(ui.sortByBtn);

    const ThemeEntry buttonFont = Theme::nsMyUI(QStringLiteral("preview_font"));
    ThemeStyle::setBtnAttribute(ui.previewBtn, QStringLiteral("Preview"), buttonFont, false);
    setBorder(ui.previewBtn);
    ThemeStyle::setBtnAttribute(ui.saveasBtn, QStringLiteral("Save As"), buttonFont, false);
    setBorder(ui.saveasBtn);
    ThemeStyle::setBtnAttribute(ui.saveBtn, QStringLiteral("Save"), buttonFont, false);
    setBorder(ui.saveBtn);

    const qreal ratio = window->devicePixelRatioF();
    // The drop image is made for the size the widget has at this moment, the other one for a fixed
    // 96 by 96.
    ui.imageViews->setImage(
        AppImages::pixmap(QStringLiteral("Drop"), ui.imageViews->size(), ratio).toImage());
    ui.emptyImageView->setImage(
        AppImages::pixmap(QStringLiteral("TransferBtn"), QSize(96, 96), ratio).toImage());

    ui.moreToolkitBtn->setIcon(AppImages::icon(QStringLiteral("BrimlowLogo")));
    ThemeStyle::setBtnAttribute(ui.moreToolkitBtn, QStringLiteral("More Tools"),
                            Theme::nsMyUI(QStringLiteral("more_toolkit_font")), false);
    setBorder(ui.moreToolkitBtn);
}
