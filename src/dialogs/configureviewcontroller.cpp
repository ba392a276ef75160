/*
 * Shows a slider and stores its fraction in the shared AppState::pdfPercent on saving. Moving the
 * slider updates only the percent label, so closing the dialog any other way leaves the shared
 * value as it was. Styling and label are renewed each time the application shows the dialog.
 */
#include "configureviewcontroller.h"
#include "ui_configureviewcontroller.h"

#include "appstate.h"
#include "dialogstyle.h"
#include "uiinfo.h"
#include "uiutil.h"

#include <QShowEvent>

ConfigureViewController::ConfigureViewController(QWidget *parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::ConfigureViewController>())
{
    ui->setupUi(this);
    connect(ui->silderView, &QSlider::valueChanged, this, &ConfigureViewController::sliderAction);
    connect(ui->saveBtn, &QAbstractButton::clicked, this, &ConfigureViewController::saveAction);
}

ConfigureViewController::~ConfigureViewController() = default;

QString ConfigureViewController::percentText(double fraction)
{
    // Rounds to a whole percent: 0.456 gives "46%".
    return QString::asprintf("%.0f%%", fraction * 100.0);
}

void ConfigureViewController::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Skips show events sent by the window system, such as a restore from minimized.
    if (!event->spontaneous())
        viewWillAppear();
}

void ConfigureViewController::viewWillAppear()
{
    DialogStyle::apply(*ui, QStringLiteral("Image Quality:"));
    // The slider stays where the user left it, even when that was never saved.
    showPercent(ui->silderView->value() / sliderScale);
}

void ConfigureViewController::sliderAction(int value)
{
    showPercent(value / sliderScale);
}

void ConfigureViewController::showPercent(double fraction)
{
    ui->percentLabel->setText(percentText(fraction));
    UIUtil::setTextAttribute(ui->percentLabel,
                             UIInfo::nsMyUI(QStringLiteral("configure_info_font")), UIUtil::Center);
}

void ConfigureViewController::saveAction()
{
    // Stored before accept(), so that code run by the dialog's acceptance already reads the new
    // fraction.
    AppState::pdfPercent = ui->silderView->value() / sliderScale;
    accept();
}
