#include "mainwindowstyle.h"
#include "ui_mainwindow.h"

#include "appimages.h"
#include "uiinfo.h"
#include "uiutil.h"

namespace {

void setBorder(QAbstractButton *btn)
{
    UIUtil::setBtnBorder(btn, 1, UIInfo::nsColor(QStringLiteral("sortby_border_color")), 5);
}

} // namespace

void MainWindowStyle::styleText(QLabel *label, const QString &text, const char *themeKey,
                                int alignment)
{
    label->setText(text);
    UIUtil::setTextAttribute(label, UIInfo::nsMyUI(QLatin1String(themeKey)), alignment);
}

void MainWindowStyle::apply(Ui::MainWindow &ui, QWidget *window)
{
    // The window manager's title bar stays: without it the window cannot be moved or closed.
    window->setWindowIcon(AppImages::icon(QStringLiteral("AppIcon")));

    const QList<QColor> bands = UIInfo::nsGradualColor(QStringLiteral("bg_gradual"));
    ui.topCustomView->setGradient(bands, QPointF(0, 0), QPointF(0, 1));
    ui.middleCustomView->setBackgroundColor(UIInfo::nsColor(QStringLiteral("middle_band_color")));
    ui.bottomCustomView->setGradient(bands, QPointF(0, 0), QPointF(0, 1));

    styleText(ui.topTitle, QStringLiteral("Brimlow PDF Compressor"), "top_title_font", UIUtil::Center);
    styleText(ui.filterTextField, QStringLiteral("Filter:"), "filter_title_font", UIUtil::Right);
    styleText(ui.emptyTextField, QStringLiteral("Drop your files here"), "top_empty_title_font",
              UIUtil::Center);
    UIUtil::setPopup(ui.sortByBtn);

    const MyUI buttonFont = UIInfo::nsMyUI(QStringLiteral("preview_font"));
    UIUtil::setBtnAttribute(ui.previewBtn, QStringLiteral("Preview"), buttonFont, false);
    setBorder(ui.previewBtn);
    UIUtil::setBtnAttribute(ui.saveasBtn, QStringLiteral("Save As"), buttonFont, false);
    setBorder(ui.saveasBtn);
    UIUtil::setBtnAttribute(ui.saveBtn, QStringLiteral("Save"), buttonFont, false);
    setBorder(ui.saveBtn);

    const qreal ratio = window->devicePixelRatioF();
    ui.imageViews->setImage(
        AppImages::pixmap(QStringLiteral("Drop"), ui.imageViews->size(), ratio).toImage());
    ui.emptyImageView->setImage(
        AppImages::pixmap(QStringLiteral("TransferBtn"), QSize(96, 96), ratio).toImage());

    ui.moreToolkitBtn->setIcon(AppImages::icon(QStringLiteral("BrimlowLogo")));
    UIUtil::setBtnAttribute(ui.moreToolkitBtn, QStringLiteral("More Tools"),
                            UIInfo::nsMyUI(QStringLiteral("more_toolkit_font")), false);
    setBorder(ui.moreToolkitBtn);
}
