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
    ui->progressBar->setRange(0, 0);
    connect(ui->moreToolsButton, &QAbstractButton::clicked, this, &ResultPanel::moreToolsClicked);
}

ResultPanel::~ResultPanel() = default;

void ResultPanel::applyTheme()
{
    ui->moreToolsButton->setIcon(AppImages::icon(QStringLiteral("BrimlowLogo")));
    ThemeStyle::setBtnAttribute(ui->moreToolsButton, QStringLiteral("More Tools"),
                                Theme::nsMyUI(QStringLiteral("more_toolkit_font")), false);
    ThemeStyle::setBtnBorder(ui->moreToolsButton, 1,
                             Theme::nsColor(QStringLiteral("sortby_border_color")), 5);
}

void ResultPanel::showAfterSizeUnknown()
{
    ThemeStyle::styleText(ui->afterSizeLabel, QStringLiteral("After Size : -- --"), "middle_info_font",
              ThemeStyle::Center);
}

void ResultPanel::showEmpty(bool hasResult)
{
    ThemeStyle::styleText(ui->originalSizeLabel, QStringLiteral("Original Size : -- --"), "middle_info_font",
              ThemeStyle::Center);
    showAfterSizeUnknown();
    ui->reducedLabel->setVisible(hasResult);
    ui->reducedPercentLabel->setVisible(hasResult);
    ui->moreToolsButton->setVisible(hasResult);
    if (!hasResult) {
        ui->failureLabel->hide();
        ui->reasonLabel->hide();
    }
}

void ResultPanel::reset()
{
    ui->reducedLabel->hide();
    ui->reducedPercentLabel->hide();
    ui->moreToolsButton->hide();
    ui->progressArea->show();
    ui->failureLabel->hide();
    ui->reasonLabel->hide();
    showAfterSizeUnknown();
}

void ResultPanel::setProgressVisible(bool visible)
{
    ui->progressArea->setVisible(visible);
}

void ResultPanel::showWaiting()
{
    ui->progressArea->show();
    ui->progressBar->setRange(0, 0);
    ThemeStyle::styleText(ui->progressLabel, QStringLiteral("Please Wait..."), "middle_progress_desc_font",
              ThemeStyle::Center);
}

void ResultPanel::showOriginalSize(qint64 bytes)
{
    ThemeStyle::styleText(ui->originalSizeLabel,
              QStringLiteral("Original Size : ") + ByteCountFormatter::stringFromByteCount(bytes),
              "middle_info_font", ThemeStyle::Center);
}

void ResultPanel::showSuccess(qint64 originalSize, qint64 size)
{
    ThemeStyle::styleText(ui->afterSizeLabel,
              QStringLiteral("After Size : ") + ByteCountFormatter::stringFromByteCount(size),
              "middle_info_font", ThemeStyle::Center);
    ui->reducedLabel->show();
    ui->reducedPercentLabel->show();
    ui->failureLabel->hide();
    ui->reasonLabel->hide();
    ui->moreToolsButton->show();
    ThemeStyle::styleText(ui->reducedLabel, QStringLiteral("Size reduced by "), "middle_reduced_font",
              ThemeStyle::Right);
    ThemeStyle::styleText(ui->reducedPercentLabel, ByteCountFormatter::savedPercentText(originalSize, size),
              "middle_reduced_percent_font", ThemeStyle::Left);
}

void ResultPanel::showFailure(const QString &reason)
{
    ui->reducedLabel->hide();
    ui->reducedPercentLabel->hide();
    showAfterSizeUnknown();
    ui->failureLabel->show();
    ui->moreToolsButton->show();
    ThemeStyle::styleText(ui->failureLabel, failureText, "middle_reduced_fail_font", ThemeStyle::Center);
    ThemeStyle::styleText(ui->reasonLabel, reason, "middle_reduced_reason_font", ThemeStyle::Center);
    ui->reasonLabel->setVisible(!reason.isEmpty());
    ThemeStyle::styleText(ui->reducedPercentLabel, QString(), "middle_reduced_percent_font", ThemeStyle::Left);
}
