/*
 * Switches the result area between its states by writing straight to the main window's form.
 * reset() clears the last outcome and shows the progress, showWaiting() sets its busy look and
 * text, and showSuccess() or showFailure() fill in the outcome. Those two leave the progress
 * alone, so hideProgress() is a call of its own. The widgets hold all the state, so each method
 * has to hide what an earlier one may have shown.
 */
#include "mainwindow/resultdisplay.h"
#include "ui_mainwindow.h"

#include "base/bytecountformatter.h"
#include "mainwindow/mainwindowstyle.h"
#include "ui/themestyle.h"

using MainWindowStyle::styleText;

namespace {

const QString failureText =
    QStringLiteral("Could not reduce file size using this filter. Please try another filter.");

} // namespace

// Keeps a reference, so the form must outlive this object.
ResultDisplay::ResultDisplay(Ui::MainWindow &ui)
    : ui(ui)
{
}

// Shared by the empty, reset and failure states, so that no earlier record's size stays on screen.
void ResultDisplay::showAfterSizeUnknown()
{
    styleText(ui.afterSizeTextField, QStringLiteral("After Size : -- --"), "middle_info_font",
              ThemeStyle::Center);
}

// With `hasResult` true the saving's labels come back with the texts they last had, and the
// failure labels stay as they are; with false both groups are hidden.
void ResultDisplay::showEmpty(bool hasResult)
{
    styleText(ui.originalTextField, QStringLiteral("Original Size : -- --"), "middle_info_font",
              ThemeStyle::Center);
    showAfterSizeUnknown();
    ui.reduceTextField->setVisible(hasResult);
    ui.reducePercentTextField->setVisible(hasResult);
    ui.moreToolkitBtn->setVisible(hasResult);
    if (!hasResult) {
        ui.reduceFailTextField->hide();
        ui.reduceReasonTextField->hide();
    }
}

// The original size keeps its text here; showOriginalSize() replaces it.
void ResultDisplay::reset()
{
    ui.reduceTextField->hide();
    ui.reducePercentTextField->hide();
    ui.moreToolkitBtn->hide();
    ui.progressView->show();
    ui.reduceFailTextField->hide();
    ui.reduceReasonTextField->hide();
    showAfterSizeUnknown();
}

void ResultDisplay::hideProgress()
{
    ui.progressView->hide();
}

void ResultDisplay::showWaiting()
{
    ui.progressView->show();
    // A range from 0 to 0 turns a Qt progress bar into a busy indicator, for work of unknown
    // length.
    ui.progressIndicator->setRange(0, 0);
    styleText(ui.progressDescLabel, QStringLiteral("Please Wait..."), "middle_progress_desc_font",
              ThemeStyle::Center);
}

void ResultDisplay::showOriginalSize(qint64 bytes)
{
    styleText(ui.originalTextField,
              QStringLiteral("Original Size : ") + ByteCountFormatter::stringFromByteCount(bytes),
              "middle_info_font", ThemeStyle::Center);
}

void ResultDisplay::showSuccess(qint64 originalSize, qint64 size)
{
    styleText(ui.afterSizeTextField,
              QStringLiteral("After Size : ") + ByteCountFormatter::stringFromByteCount(size),
              "middle_info_font", ThemeStyle::Center);
    ui.reduceTextField->show();
    ui.reducePercentTextField->show();
    ui.reduceFailTextField->hide();
    ui.reduceReasonTextField->hide();
    ui.moreToolkitBtn->show();
    // The trailing space and the right alignment let this text run on into the left-aligned
    // percentage as one phrase.
    styleText(ui.reduceTextField, QStringLiteral("Size reduced by "), "middle_reduced_font",
              ThemeStyle::Right);
    styleText(ui.reducePercentTextField, ByteCountFormatter::savedPercentText(originalSize, size),
              "middle_reduced_percent_font", ThemeStyle::Left);
}

void ResultDisplay::showFailure(const QString &reason)
{
    ui.reduceTextField->hide();
    ui.reducePercentTextField->hide();
    showAfterSizeUnknown();
    ui.reduceFailTextField->show();
    ui.moreToolkitBtn->show();
    styleText(ui.reduceFailTextField, failureText, "middle_reduced_fail_font", ThemeStyle::Center);
    styleText(ui.reduceReasonTextField, reason, "middle_reduced_reason_font", ThemeStyle::Center);
    // Without a reason the label is hidden after styling, so no blank line is left.
    ui.reduceReasonTextField->setVisible(!reason.isEmpty());
    // The label is already hidden; clearing it keeps an old percentage from returning when
    // showEmpty(true) makes it visible again.
    styleText(ui.reducePercentTextField, QString(), "middle_reduced_percent_font", ThemeStyle::Left);
}
