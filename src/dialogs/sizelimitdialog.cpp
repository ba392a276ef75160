/*
 * Asks for a size limit in megabytes and turns the typed text into bytes. read() is the single
 * judge of a text: checkField() runs it at each change to show the problem and enable the button,
 * and accept() runs it again through limitBytes(). An accepted limit goes to the settings, from
 * which the next showing fills the field. Writing and reading share one locale setup, so the
 * program's own text is read back by the same rules.
 */
#include "dialogs/sizelimitdialog.h"
#include "ui_sizelimitdialog.h"

#include "base/bytecountformatter.h"
#include "dialogs/dialogstyle.h"
#include "ui/buttontitles.h"
#include "ui/theme.h"
#include "ui/themestyle.h"

#include <QLocale>
#include <QSettings>
#include <QShowEvent>

#include <algorithm>
#include <cmath>

namespace {

const QString rememberedKey = QStringLiteral("MaxSizeMB");

// The default locale, reading and writing plain numbers without group separators.
QLocale numberLocale()
{
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator | QLocale::RejectGroupSeparator);
    return locale;
}

qint64 bytesOf(double megabytes)
{
    // Rounded rather than cut off, because decimals such as 0.01 have no exact double; 2.5 gives
    // 2,500,000.
    return qRound64(megabytes * 1'000'000);
}

} // namespace

SizeLimitDialog::SizeLimitDialog(QWidget *parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::SizeLimitDialog>())
{
    ui->setupUi(this);
    connect(ui->limitField, &QLineEdit::textChanged, this, &SizeLimitDialog::checkField);
    connect(ui->saveButton, &QAbstractButton::clicked, this, &SizeLimitDialog::accept);
    connect(ui->cancelButton, &QAbstractButton::clicked, this, &SizeLimitDialog::reject);
}

SizeLimitDialog::~SizeLimitDialog() = default;

SizeLimitDialog::Reading SizeLimitDialog::read(const QString &text)
{
    const QLocale locale = numberLocale();
    bool isNumber = false;
    const double megabytes = locale.toDouble(text.trimmed(), &isNumber);
    // NaN must be stopped here: it is neither <= 0 nor above the maximum, so it would pass both
    // comparisons below.
    if (!isNumber || !std::isfinite(megabytes))
        return {0, tr("Type the limit in megabytes, such as %1.").arg(locale.toString(2.5))};
    if (megabytes <= 0)
        return {0, tr("The limit must be more than 0 MB.")};
    // Compared before it is counted in bytes, which a huge number would overflow.
    if (megabytes > maximumMegabytes)
        return {0, tr("The limit can be at most %1.")
                       .arg(ByteCountFormatter::stringFromByteCount(bytesOf(maximumMegabytes)))};
    const qint64 bytes = bytesOf(megabytes);
    // Compared after rounding to whole bytes. The minimum is 10,000 bytes: 0.0099 gives 9,900 and
    // is refused, while 0.0099999 rounds up to 10,000 and is taken.
    if (bytes < bytesOf(minimumMegabytes))
        return {0, tr("The limit must be at least %1.")
                       .arg(ByteCountFormatter::stringFromByteCount(bytesOf(minimumMegabytes)))};
    return {bytes, QString()};
}

qint64 SizeLimitDialog::limitBytes() const
{
    // A refused text has 0 bytes, which cannot be mistaken for a limit, as an accepted one has at
    // least 10,000.
    return read(ui->limitField->text()).bytes;
}

void SizeLimitDialog::checkField()
{
    const Reading reading = read(ui->limitField->text());
    ui->messageLabel->setText(reading.problem);
    ui->saveButton->setEnabled(reading.problem.isEmpty());
}

double SizeLimitDialog::rememberedMegabytes()
{
    bool isNumber = false;
    const double stored = QSettings().value(rememberedKey).toDouble(&isNumber);
    // A missing setting also ends here, since an invalid QVariant does not convert.
    if (!isNumber || !std::isfinite(stored))
        return defaultMegabytes;
    // The settings can be edited outside the dialog: a stored 0.001 becomes 0.01, and 200000
    // becomes 100000.
    return std::clamp(stored, minimumMegabytes, maximumMegabytes);
}

void SizeLimitDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A restored window keeps the text being typed; preparing again would replace it with the
    // remembered limit.
    if (!event->spontaneous())
        prepareToShow();
}

void SizeLimitDialog::prepareToShow()
{
    DialogStyle::apply(*ui, tr("Fit a size:"));
    const ThemeEntry buttonFont = Theme::entry(QStringLiteral("configure_info_ok_font"));
    const QColor border = Theme::color(QStringLiteral("configure_save_btn_border_color"));
    // The title is applied here, so one set while the dialog is open shows only at its next
    // showing.
    ThemeStyle::setBtnAttribute(ui->saveButton, m_acceptTitle, buttonFont, false);
    ui->saveButton->setAccessibleName(m_acceptTitle);
    ThemeStyle::setBtnAttribute(ui->cancelButton, ButtonTitles::cancel(), buttonFont, false);
    ThemeStyle::setBtnBorder(ui->cancelButton, 1, border, 3);
    const ThemeEntry text = Theme::entry(QStringLiteral("configure_info_font"));
    ThemeStyle::setTextAttribute(ui->limitLabel, text, ThemeStyle::Right);
    ThemeStyle::setTextAttribute(ui->unitLabel, text, ThemeStyle::Left);
    ThemeStyle::setTextAttribute(ui->messageLabel, text, ThemeStyle::Center);
    ThemeStyle::setTextAttribute(ui->explanationLabel, text, ThemeStyle::Center);
    DialogStyle::styleField(ui->limitField, QStringLiteral("configure_info_font"));
    // A value typed last time but cancelled is not what the user chose.
    ui->limitField->setText(numberLocale().toString(rememberedMegabytes(), 'g', QLocale::FloatingPointShortest));
    // Called directly because setText() emits textChanged only when the text differs, and the
    // message and button must be right in either case.
    checkField();
    ui->limitField->setFocus();
    ui->limitField->selectAll();
    // As tall as its explanation's lines, which a language's words may make more.
    adjustSize();
}

void SizeLimitDialog::accept()
{
    const qint64 bytes = limitBytes();
    // The slot can be called while the button is disabled, so the text is judged again.
    if (bytes == 0)
        return;
    // Stored in megabytes from the rounded bytes, the unit rememberedMegabytes() reads: 2,500,000
    // is kept as 2.5.
    QSettings().setValue(rememberedKey, double(bytes) / 1e6);
    QDialog::accept();
}
