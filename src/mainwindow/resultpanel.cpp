#include "mainwindow/resultpanel.h"
#include "ui_resultpanel.h"

#include "base/bytecountformatter.h"
#include "ui/appimages.h"
#include "ui/theme.h"
#include "ui/themestyle.h"

namespace {

const QString failureText =
    QStringLiteral("Could not reduce file size using this filter. Please try another filter.");

} // namespace

ResultPanel::ResultPanel(QWidget *parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::ResultPanel>())
{
    ui->setupUi(this);
    ui->progressIndicator->setRange(0, 0);
    connect(ui->moreToolkitBtn, &QAbstractButton::clicked, this, &ResultPanel::moreToolsClicked);
}

ResultPanel::~ResultPanel() = default;

void ResultPanel::applyTheme()
{
    ui->moreToolkitBtn->setIcon(AppImages::icon(QStringLiteral("BrimlowLogo")));
    ThemeStyle::setBtnAttribute(ui->moreToolkitBtn, QStringLiteral("More Tools"),
                                Theme::nsMyUI(QStringLiteral("more_toolkit_font")), false);
    ThemeStyle::setBtnBorder(ui->moreToolkitBtn, 1,
                             Theme::nsColor(QStringLiteral("sortby_border_color")), 5);
}

void ResultPanel::showAfterSizeUnknown()
{
    ThemeStyle::styleText(ui->afterSizeTextField, QStringLiteral("After Size : -- --"), "middle_info_font",
              ThemeStyle::Center);
}

void ResultPanel::showEmpty(bool hasResult)
{
    ThemeStyle::styleText(ui->originalTextField, QStringLiteral("Original Size : -- --"), "middle_info_font",
              ThemeStyle::Center);
    showAfterSizeUnknown();
    ui->reduceTextField->setVisible(hasResult);
    ui->reducePercentTextField->setVisible(hasResult);
    ui->moreToolkitBtn->setVisible(hasResult);
    if (!hasResult) {
        ui->reduceFailTextField->hide();
        ui->reduceReasonTextField->hide();
    }
}

void ResultPanel::reset()
{
    ui->reduceTextField->hide();
    ui->reducePercentTextField->hide();
    ui->moreToolkitBtn->hide();
    ui->progressView->show();
    ui->reduceFailTextField->hide();
    ui->reduceReasonTextField->hide();
    showAfterSizeUnknown();
}

void ResultPanel::setProgressVisible(bool visible)
{
    ui->progressView->setVisible(visible);
}

void ResultPanel::showWaiting()
{
    ui->progressView->show();
    ui->progressIndicator->setRange(0, 0);
    ThemeStyle::styleText(ui->progressDescLabel, QStringLiteral("Please Wait..."), "middle_progress_desc_font",
              ThemeStyle::Center);
}

void ResultPanel::showOriginalSize(qint64 bytes)
{
    ThemeStyle::styleText(ui->originalTextField,
              QStringLiteral("Original Size : ") + ByteCountFormatter::stringFromByteCount(bytes),
              "middle_info_font", ThemeStyle::Center);
}

void ResultPanel::showSuccess(qint64 originalSize, qint64 size)
{
    ThemeStyle::styleText(ui->afterSizeTextField,
              QStringLiteral("After Size : ") + ByteCountFormatter::stringFromByteCount(size),
              "middle_info_font", ThemeStyle::Center);
    ui->reduceTextField->show();
    ui->reducePercentTextField->show();
    ui->reduceFailTextField->hide();
    ui->reduceReasonTextField->hide();
    ui->moreToolkitBtn->show();
    ThemeStyle::styleText(ui->reduceTextField, QStringLiteral("Size reduced by "), "middle_reduced_font",
              ThemeStyle::Right);
    ThemeStyle::styleText(ui->reducePercentTextField, ByteCountFormatter::savedPercentText(originalSize, size),
              "middle_reduced_percent_font", ThemeStyle::Left);
}

void ResultPanel::showFailure(const QString &reason)
{
    ui->reduceTextField->hide();
    ui->reducePercentTextField->hide();
    showAfterSizeUnknown();
    ui->reduceFailTextField->show();
    ui->moreToolkitBtn->show();
    ThemeStyle::styleText(ui->reduceFailTextField, failureText, "middle_reduced_fail_font", ThemeStyle::Center);
    ThemeStyle::styleText(ui->reduceReasonTextField, reason, "middle_reduced_reason_font", ThemeStyle::Center);
    ui->reduceReasonTextField->setVisible(!reason.isEmpty());
    ThemeStyle::styleText(ui->reducePercentTextField, QString(), "middle_reduced_percent_font", ThemeStyle::Left);
}
