/*
 * Lets the user pick a page scale on a slider and hands it over as a signal on saving. The slider
 * holds whole thousandths, so a fraction is multiplied by sliderScale on the way in and divided by
 * it on the way out. Moving the slider changes only the percent label.
 */
#include "dialogs/configuredialog.h"
#include "ui_configuredialog.h"

#include "base/compressionsettings.h"
#include "dialogs/dialogstyle.h"
#include "ui/theme.h"
#include "ui/themestyle.h"

#include <QShowEvent>

ConfigureDialog::ConfigureDialog(QWidget *parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::ConfigureDialog>())
{
    ui->setupUi(this);
    // The range comes before the value, because a slider clamps its value to the range it has.
    ui->pageScaleSlider->setRange(sliderValue(CompressionSettings::minimumPageScale),
                                  sliderValue(CompressionSettings::maximumPageScale));
    ui->pageScaleSlider->setValue(sliderValue(CompressionSettings::defaultPageScale));
    connect(ui->pageScaleSlider, &QSlider::valueChanged, this,
            [this](int value) { showPercent(value / sliderScale); });
    connect(ui->saveButton, &QAbstractButton::clicked, this, &ConfigureDialog::save);
}

// Defined here, where Ui::ConfigureDialog is a complete type, as the unique_ptr needs to delete
// it.
ConfigureDialog::~ConfigureDialog() = default;

QString ConfigureDialog::percentText(double fraction)
{
    return QString::asprintf("%.0f%%", fraction * 100.0);
}

int ConfigureDialog::sliderValue(double fraction)
{
    // Rounds rather than truncates, since a product may land just below the whole number: 0.456
    // gives 456.
    return qRound(fraction * sliderScale);
}

void ConfigureDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous events come from the window system, for example when a minimized window is
    // restored; the dialog is already styled then.
    if (!event->spontaneous())
        prepareToShow();
}

void ConfigureDialog::prepareToShow()
{
    DialogStyle::apply(*ui, tr("Image Quality:"));
    // The slider stays where the user left it, even when that was never saved.
    showPercent(ui->pageScaleSlider->value() / sliderScale);
}

void ConfigureDialog::showPercent(double fraction)
{
    ui->percentLabel->setText(percentText(fraction));
    ThemeStyle::setTextAttribute(ui->percentLabel,
                             Theme::entry(QStringLiteral("configure_info_font")), ThemeStyle::Center);
}

void ConfigureDialog::save()
{
    emit pageScaleChosen(ui->pageScaleSlider->value() / sliderScale);
    accept();
}
