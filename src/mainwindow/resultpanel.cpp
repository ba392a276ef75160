/*
 * Shows one compression's sizes, progress and outcome, and puts the same facts into words for
 * assistive tools. reset() opens a new request, showStage() follows its steps, and showSuccess()
 * or showFailure() set the outcome; the progress area is hidden separately by
 * setProgressVisible(). summary() reads the labels back, so updateSummary() has to run after they
 * change, and announce() speaks the result. Notices are independent of all this and vanish by
 * their own timer.
 */
#include "mainwindow/resultpanel.h"
#include "ui_resultpanel.h"

#include "base/bytecountformatter.h"
#include "ui/announcer.h"
#include "ui/appimages.h"
#include "ui/buttontitles.h"
#include "ui/theme.h"
#include "ui/themestyle.h"

#include <QAccessible>
#include <QEvent>
#include <QTimer>

#include <algorithm>

namespace {

// Stands for a size while there is none to show.
const QString unknownSize = QStringLiteral("-- --");

// The whole phrase with its placeholder is translated, so a language may put the size where it
// needs it. A free function has no tr() of its own, hence the panel's.
QString originalSizeText(const QString &size)
{
    return ResultPanel::tr("Original Size : %1").arg(size);
}

QString afterSizeText(const QString &size)
{
    return ResultPanel::tr("After Size : %1").arg(size);
}

} // namespace

ResultPanel::ResultPanel(QWidget *parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::ResultPanel>())
    , m_noticeTimer(new QTimer(this))
    , m_announcer(new Announcer(this))
{
    ui->setupUi(this);
    // Busy until a stage with a known total arrives.
    ui->progressBar->setRange(0, 0);
    ui->noticeLabel->hide();
    ui->qualityUsedLabel->hide();
    ui->pageScaleLabel->hide();
    m_noticeTimer->setSingleShot(true);
    connect(m_noticeTimer, &QTimer::timeout, ui->noticeLabel, &QWidget::hide);
    connect(ui->moreToolsButton, &QAbstractButton::clicked, this, &ResultPanel::moreToolsClicked);
    connect(ui->cancelButton, &QAbstractButton::clicked, this, &ResultPanel::cancelClicked);
    // Lets eventFilter() shorten the stage text again when the label's width changes.
    ui->progressLabel->installEventFilter(this);
}

// Defined here, where the form's type is complete, as unique_ptr needs in order to delete it.
ResultPanel::~ResultPanel() = default;

// Sets only what the show methods do not restyle: the two buttons and the notice. The other labels
// look up their theme entry whenever their text is set.
void ResultPanel::applyTheme()
{
    const QColor border = Theme::color(QStringLiteral("sortby_border_color"));
    ui->moreToolsButton->setIcon(AppImages::icon(QStringLiteral("BrimlowLogo")));
    ThemeStyle::setBtnAttribute(ui->moreToolsButton, tr("More Tools"),
                                Theme::entry(QStringLiteral("more_toolkit_font")), false);
    ThemeStyle::setBtnBorder(ui->moreToolsButton, 1, border, 5);
    ThemeStyle::setBtnAttribute(ui->cancelButton, ButtonTitles::cancel(),
                                Theme::entry(QStringLiteral("preview_font")), false);
    ThemeStyle::setBtnBorder(ui->cancelButton, 1, border, 5);
    ThemeStyle::setTextAttribute(ui->noticeLabel, Theme::entry(QStringLiteral("middle_notice_font")),
                                 ThemeStyle::Center);
}

void ResultPanel::showAfterSizeUnknown()
{
    ThemeStyle::styleText(ui->afterSizeLabel, afterSizeText(unknownSize), "middle_info_font",
                          ThemeStyle::Center);
}

// With `hasResult` true the page, quality, failure and reason labels stay as they were; with false
// they are hidden, so the summary skips them.
void ResultPanel::showEmpty(bool hasResult)
{
    ThemeStyle::styleText(ui->originalSizeLabel, originalSizeText(unknownSize), "middle_info_font",
                          ThemeStyle::Center);
    showAfterSizeUnknown();
    ui->reducedLabel->setVisible(hasResult);
    ui->reducedPercentLabel->setVisible(hasResult);
    ui->moreToolsButton->setVisible(hasResult);
    if (!hasResult) {
        ui->pageScaleLabel->hide();
        ui->qualityUsedLabel->hide();
        ui->failureLabel->hide();
        ui->reasonLabel->hide();
    }
    updateSummary();
}

// Leaves the original size and the accessible description alone; showOriginalSize() renews both.
void ResultPanel::reset()
{
    ui->reducedLabel->hide();
    ui->reducedPercentLabel->hide();
    ui->moreToolsButton->hide();
    ui->progressArea->show();
    ui->pageScaleLabel->hide();
    ui->qualityUsedLabel->hide();
    ui->failureLabel->hide();
    ui->reasonLabel->hide();
    showAfterSizeUnknown();
    showStage(tr("Please Wait..."));
}

void ResultPanel::setProgressVisible(bool visible)
{
    ui->progressArea->setVisible(visible);
}

// A total above zero gives a measured bar, anything else a busy one. For 3 of 12 the range is 0 to
// 12 and the value 3.
void ResultPanel::showStage(const QString &text, int done, int total)
{
    ui->progressArea->show();
    // The full text is kept, because the label itself holds only the shortened form.
    m_stage = text;
    ThemeStyle::styleText(ui->progressLabel, text, "middle_progress_desc_font", ThemeStyle::Center);
    ui->progressLabel->setToolTip(text);
    elideStage();
    if (total > 0) {
        ui->progressBar->setRange(0, total);
        // QProgressBar ignores a value beyond its range, so 13 of 12 is shown as 12 instead of
        // leaving the bar behind.
        ui->progressBar->setValue(std::min(done, total));
    } else {
        ui->progressBar->setRange(0, 0);
    }
    ui->progressBar->setAccessibleDescription(text);
}

// Works from m_stage and not from the label, so a label that grows gets the cut words back.
void ResultPanel::elideStage()
{
    // A long file name must neither wrap the line nor widen the panel.
    ui->progressLabel->setText(ui->progressLabel->fontMetrics().elidedText(
        m_stage, Qt::ElideMiddle, ui->progressLabel->contentsRect().width()));
}

bool ResultPanel::eventFilter(QObject *watched, QEvent *event)
{
    // The event is only observed; the label still handles its own resize.
    if (watched == ui->progressLabel && event->type() == QEvent::Resize)
        elideStage();
    return QWidget::eventFilter(watched, event);
}

void ResultPanel::showOriginalSize(qint64 bytes)
{
    ThemeStyle::styleText(ui->originalSizeLabel,
                          originalSizeText(ByteCountFormatter::stringFromByteCount(bytes)),
                          "middle_info_font", ThemeStyle::Center);
    updateSummary();
}

// Either of the two extra texts may be empty, and its label is then hidden, which also keeps it
// out of the summary. The failure labels are hidden because an earlier record may have left them
// showing.
void ResultPanel::showSuccess(qint64 originalSize, qint64 size, const QString &howKept,
                              const QString &scaledPages)
{
    ThemeStyle::styleText(ui->pageScaleLabel, scaledPages, "middle_reduced_reason_font",
                          ThemeStyle::Center);
    ui->pageScaleLabel->setVisible(!scaledPages.isEmpty());
    ThemeStyle::styleText(ui->afterSizeLabel,
                          afterSizeText(ByteCountFormatter::stringFromByteCount(size)),
                          "middle_info_font", ThemeStyle::Center);
    ui->reducedLabel->show();
    ui->reducedPercentLabel->show();
    ui->failureLabel->hide();
    ui->reasonLabel->hide();
    ui->moreToolsButton->show();
    ThemeStyle::styleText(ui->reducedLabel, tr("Size reduced by "), "middle_reduced_font",
                          ThemeStyle::Right);
    ThemeStyle::styleText(ui->reducedPercentLabel,
                          ByteCountFormatter::savedPercentText(originalSize, size),
                          "middle_reduced_percent_font", ThemeStyle::Left);
    ThemeStyle::styleText(ui->qualityUsedLabel, howKept, "middle_reduced_reason_font", ThemeStyle::Center);
    ui->qualityUsedLabel->setVisible(!howKept.isEmpty());
    // Last, because the summary is built from the texts and visibility set above.
    updateSummary();
}

void ResultPanel::showFailure(const QString &headline, const QString &reason)
{
    ui->reducedLabel->hide();
    ui->reducedPercentLabel->hide();
    showAfterSizeUnknown();
    ui->pageScaleLabel->hide();
    ui->qualityUsedLabel->hide();
    ui->failureLabel->show();
    ui->moreToolsButton->show();
    ThemeStyle::styleText(ui->failureLabel, headline, "middle_reduced_fail_font", ThemeStyle::Center);
    ThemeStyle::styleText(ui->reasonLabel, reason, "middle_reduced_reason_font", ThemeStyle::Center);
    // An empty reason hides its label, so that the headline stands alone on screen and in the
    // summary.
    ui->reasonLabel->setVisible(!reason.isEmpty());
    // Cleared although hidden, since showEmpty(true) would otherwise bring back an earlier
    // percentage.
    ThemeStyle::styleText(ui->reducedPercentLabel, QString(), "middle_reduced_percent_font",
                          ThemeStyle::Left);
    updateSummary();
}

void ResultPanel::showNotice(const QString &text, int seconds)
{
    ui->noticeLabel->setText(text);
    ui->noticeLabel->setAccessibleName(text);
    ui->noticeLabel->show();
    // Starting a running timer begins its time anew: a second notice of 5 seconds, shown 3 seconds
    // after the first, stays until second 8.
    m_noticeTimer->start(seconds * 1000);
    // The label never takes the focus by itself here, so the event tells assistive tools that its
    // text is new.
    QAccessibleEvent event(ui->noticeLabel, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
}

QString ResultPanel::notice() const
{
    // isVisible() is also false while the window is hidden, so a notice that nobody can see counts
    // as none.
    return ui->noticeLabel->isVisible() ? ui->noticeLabel->text() : QString();
}

// Uses isHidden(), which asks whether the label itself was hidden, so the summary is right even
// before the window is shown. "Original Size : 2 MB" and "After Size : 1 MB" become "Original
// Size: 2 MB. After Size: 1 MB".
QString ResultPanel::summary() const
{
    QStringList lines{ui->originalSizeLabel->text(), ui->afterSizeLabel->text()};
    if (!ui->pageScaleLabel->isHidden())
        lines.append(ui->pageScaleLabel->text());
    if (!ui->reducedLabel->isHidden())
        lines.append(ui->reducedLabel->text() + ui->reducedPercentLabel->text());
    if (!ui->qualityUsedLabel->isHidden())
        lines.append(ui->qualityUsedLabel->text());
    if (!ui->failureLabel->isHidden())
        lines.append(ui->failureLabel->text());
    if (!ui->reasonLabel->isHidden())
        lines.append(ui->reasonLabel->text());
    // One sentence per line; a line's own full stop stands for the separator.
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString &line = lines[i];
        line = line.simplified().replace(QStringLiteral(" : "), QStringLiteral(": "));
        // The join adds the full stop between lines, so "Failed." loses its own there and does not
        // end in two. The last line keeps its stop.
        if (i + 1 < lines.size() && line.endsWith(QLatin1Char('.')))
            line.chop(1);
    }
    return lines.join(QStringLiteral(". "));
}

void ResultPanel::updateSummary()
{
    setAccessibleName(tr("Result"));
    setAccessibleDescription(summary());
}

// The signal carries the spoken text, so a listener gets the same words as the user.
void ResultPanel::announceStart(const QString &fileName)
{
    const QString text = tr("Compressing %1").arg(fileName);
    m_announcer->say(text);
    emit announced(text);
}

void ResultPanel::announceStage(const QString &stage)
{
    m_announcer->say(stage);
    emit announced(stage);
}

// The summary is renewed first, because the event, the speech and the signal all rely on the
// description it sets. Call this once the outcome is on the labels.
void ResultPanel::announce()
{
    updateSummary();
    QAccessibleEvent changed(this, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&changed);
    m_announcer->say(accessibleDescription());
    emit announced(accessibleDescription());
}
