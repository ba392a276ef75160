/*
 * Turns a slider position into a percentage label and, on saving, hands the choice on and closes
 * the window. The slider itself holds the choice until then: moving it only rewrites the label,
 * and saveAction() reads it again. Where the fraction and the file go is set through static
 * pointers, shared by all instances and skipped when null.
 */
#include "congifureviewcontroller.h"
#include "ui_congifureviewcontroller.h"

#include "dialogstyle.h"
#include "destinationview.h"
#include "uiinfo.h"
#include "uiutil.h"

#include <QShowEvent>

std::atomic<double> *CongifureViewController::percentTarget = nullptr;
DestinationViewDelegate *CongifureViewController::viewController = nullptr;
CategoryInfoPtr CongifureViewController::pdfInfo;

CongifureViewController::CongifureViewController(QWidget *parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::CongifureViewController>())
{
    ui->setupUi(this);
    connect(ui->silderView, &QSlider::valueChanged, this, &CongifureViewController::silderAction);
    connect(ui->saveBtn, &QAbstractButton::clicked, this, &CongifureViewController::saveAction);
}

CongifureViewController::~CongifureViewController() = default;

QString CongifureViewController::percentText(double fraction)
{
    // Rounds to a whole percent: 0.756 gives "76%".
    return QString::asprintf("%.0f%%", fraction * 100.0);
}

void CongifureViewController::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, as when a minimised window is restored,
    // and need no new set-up.
    if (!event->spontaneous())
        viewWillAppear();
}

void CongifureViewController::viewWillAppear()
{
    ui->imageQualityLabel->setText(QStringLiteral("Image Quality:"));
    UIUtil::setTextAttribute(ui->imageQualityLabel,
                             UIInfo::nsMyUI(QStringLiteral("configure_info_font")), UIUtil::Center);

    // The slider stays where the user left it, even when that was never saved.
    showPercent(ui->silderView->value() / sliderScale);

    DialogStyle::apply(ui->saveBtn, ui->saveBtnView, ui->topCustomView, ui->customViews);
}

void CongifureViewController::silderAction(int value)
{
    showPercent(value / sliderScale);
}

void CongifureViewController::showPercent(double fraction)
{
    ui->percentLabel->setText(percentText(fraction));
    UIUtil::setTextAttribute(ui->percentLabel,
                             UIInfo::nsMyUI(QStringLiteral("configure_info_font")), UIUtil::Center);
}

void CongifureViewController::saveAction()
{
    // The fraction is stored before processURL() is called, so whatever reads the target during
    // that call finds the new value.
    if (percentTarget)
        percentTarget->store(ui->silderView->value() / sliderScale);
    if (viewController && pdfInfo)
        viewController->processURL({pdfInfo->url});
    window()->close();
}
