#include "dialogs/sizelimitdialog.h"
#include "ui_sizelimitdialog.h"

#include "dialogs/dialogstyle.h"
#include "ui/buttontitles.h"
#include "ui/theme.h"
#include "ui/themecolor.h"
#include "ui/themestyle.h"

#include <QSettings>
#include <QShowEvent>

#include <algorithm>
#include <cmath>

namespace {

const QString rememberedKey = QStringLiteral("MaxSizeMB");

} // namespace

SizeLimitDialog::SizeLimitDialog(QWidget *parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::SizeLimitDialog>())
{
    ui->setupUi(this);
    ui->limitField->setRange(minimumMegabytes, maximumMegabytes);
    connect(ui->saveButton, &QAbstractButton::clicked, this, &SizeLimitDialog::accept);
    connect(ui->cancelButton, &QAbstractButton::clicked, this, &SizeLimitDialog::reject);
}

SizeLimitDialog::~SizeLimitDialog() = default;

qint64 SizeLimitDialog::limitBytes() const
{
    // In tenths first: 10.1 × 1,000,000 in binary floating point is not a whole number.
    return qRound64(ui->limitField->value() * 10) * 100'000;
}

double SizeLimitDialog::rememberedMegabytes()
{
    bool isNumber = false;
    const double stored = QSettings().value(rememberedKey).toDouble(&isNumber);
    if (!isNumber || !std::isfinite(stored))
        return defaultMegabytes;
    return std::clamp(stored, minimumMegabytes, maximumMegabytes);
}

void SizeLimitDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        prepareToShow();
}

void SizeLimitDialog::prepareToShow()
{
    DialogStyle::apply(*ui, tr("Fit a size:"));
    const ThemeEntry buttonFont = Theme::entry(QStringLiteral("configure_info_ok_font"));
    const QColor border = Theme::color(QStringLiteral("configure_save_btn_border_color"));
    ThemeStyle::setBtnAttribute(ui->saveButton, m_acceptTitle, buttonFont, false);
    ui->saveButton->setAccessibleName(m_acceptTitle);
    ThemeStyle::setBtnAttribute(ui->cancelButton, ButtonTitles::cancel(), buttonFont, false);
    ThemeStyle::setBtnBorder(ui->cancelButton, 1, border, 3);
    const ThemeEntry text = Theme::entry(QStringLiteral("configure_info_font"));
    ThemeStyle::setTextAttribute(ui->limitLabel, text, ThemeStyle::Right);
    ThemeStyle::setTextAttribute(ui->explanationLabel, text, ThemeStyle::Center);
    // The field reads as one with the dialog, as the Save As path does.
    ui->limitField->setFont(ThemeStyle::font(text));
    ui->limitField->setStyleSheet(
        QStringLiteral("QDoubleSpinBox { color: %1; background-color: rgba(0, 0, 0, 56);"
                       " border: 1px solid rgba(255, 255, 255, 48); border-radius: 3px;"
                       " padding: 0 6px; selection-background-color: rgba(255, 255, 255, 72); }")
            .arg(ThemeColor::css(Theme::color(QStringLiteral("configure_info_font")))));
    // A value typed last time but cancelled is not what the user chose.
    ui->limitField->setValue(rememberedMegabytes());
    ui->limitField->setFocus();
    ui->limitField->selectAll();
}

void SizeLimitDialog::accept()
{
    // What is typed counts even before the field has taken it.
    ui->limitField->interpretText();
    QSettings().setValue(rememberedKey, ui->limitField->value());
    QDialog::accept();
}
