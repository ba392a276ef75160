// The Filter pop-up: the qualities, "Page size…" and "Fit a size…", and what choosing one does.

#include "mainwindow/mainwindow.h"
#include "ui_mainwindow.h"

#include "base/bytecountformatter.h"
#include "base/fileurl.h"
#include "dialogs/configuredialog.h"
#include "dialogs/reusablewindow.h"
#include "dialogs/sizelimitdialog.h"
#include "mainwindow/resultpanel.h"
#include "session/compressioncontroller.h"
#include "ui/buttontitles.h"

namespace {

// The pop-up's items, in the order of the window's form. After them come "Page size…" and
// "Fit a size…", which have no quality of their own and ask for a value.
const Quality qualityItems[] = {Quality::Automatic, Quality::Ebook, Quality::Screen, Quality::Printer};
constexpr int pageSizeItem = int(std::size(qualityItems));
constexpr int fitSizeItem = pageSizeItem + 1;
// The form's own text of an item, kept while the shown text adds the page size.
constexpr int formTextRole = Qt::UserRole + 1;

} // namespace

void MainWindow::setUpQualityPopUp()
{
    for (int item = 0; item < ui->qualityPopUp->count() && item < int(std::size(qualityItems)); ++item) {
        ui->qualityPopUp->setItemData(item, QVariant::fromValue(qualityItems[item]));
        ui->qualityPopUp->setItemData(item, ui->qualityPopUp->itemText(item), formTextRole);
    }
    // Screen readers name the pop-up by its label and find no value of its own: its description
    // says the value first.
    const QString description = ui->qualityPopUp->accessibleDescription();
    const auto describe = [this, description](const QString &text) {
        ui->qualityPopUp->setAccessibleDescription(tr("%1. %2").arg(text, description));
    };
    connect(ui->qualityPopUp, &QComboBox::currentTextChanged, this, describe);
    // The entries name the page size from the start, so the pop-up is sized for them.
    showQualityOf(nullptr);
    describe(ui->qualityPopUp->currentText());
    connect(ui->qualityPopUp, &QComboBox::activated, this, &MainWindow::chooseQuality);
}

void MainWindow::showQualityOf(const HistoryRecordPtr &record)
{
    const CompressionSettings &settings = record ? record->settings : m_compression->settings();
    // The entry names the limit while it is in force: for the record on screen, or without one for
    // the files to come, so that the user sees it stays.
    // The fixed qualities scale every page: their entries say how far choosing one would
    // ("Balanced (ebook), pages at 30 %"); the report says how far a copy's were.
    const int percent = qRound(m_compression->settings().pageScale * 100);
    for (int item = 0; item < int(std::size(qualityItems)); ++item) {
        if (qualityItems[item] == Quality::Automatic)
            continue;
        const QString form = ui->qualityPopUp->itemData(item, formTextRole).toString();
        ui->qualityPopUp->setItemText(item, tr("%1, pages at %2 %").arg(form).arg(percent));
    }
    const QString limit = ByteCountFormatter::stringFromByteCount(settings.maxSize);
    ui->qualityPopUp->setItemText(fitSizeItem, settings.fitsASize()
                                                   ? tr("Fit in %1…").arg(limit)
                                                   : tr("Fit a size…"));
    const int item = settings.fitsASize()
        ? fitSizeItem
        : ui->qualityPopUp->findData(QVariant::fromValue(settings.quality));
    if (item >= 0)
        ui->qualityPopUp->setCurrentIndex(item);
}

void MainWindow::chooseQuality(int item)
{
    if (item == fitSizeItem) {
        askForSizeLimit();
        return;
    }
    CompressionSettings settings = m_compression->settings();
    // Only "Fit a size…" keeps a limit.
    settings.maxSize = 0;
    if (item == pageSizeItem) {
        // A fixed size with the last preset; the size is set in the dialog.
        if (settings.isAutomatic())
            settings.quality = m_lastPreset;
        m_compression->setSettings(settings);
        openConfigure();
        return;
    }
    settings.quality = ui->qualityPopUp->itemData(item).value<Quality>();
    if (!settings.isAutomatic())
        m_lastPreset = settings.quality;
    compressWith(settings, tr("as “%1”").arg(ui->qualityPopUp->itemText(item)));
}

void MainWindow::compressWith(const CompressionSettings &settings, const QString &how)
{
    if (!m_current) {
        m_compression->setSettings(settings);
        showQualityOf(nullptr);
        return;
    }
    if (m_compression->isBusy()) {
        // Queued for the file on screen; the pop-up goes on showing how the running one is made.
        m_compression->compressAgain(m_current, settings);
        showQualityOf(m_current);
        ui->resultPanel->showNotice(tr("“%1” will be compressed again %2 after this file.")
                                        .arg(FileUrl::displayName(m_current->url), how));
        return;
    }
    m_compression->setSettings(settings);
    m_compression->compressAgain(m_current);
}

void MainWindow::askForSizeLimit()
{
    if (!m_sizeLimit) {
        m_sizeLimit = new SizeLimitDialog(this);
        connect(m_sizeLimit, &QDialog::accepted, this,
                [this] { fitSize(m_sizeLimit->limitBytes()); });
        // Nothing was chosen: the pop-up goes back to how the record on screen was made.
        connect(m_sizeLimit, &QDialog::rejected, this, [this] { showQualityOf(m_current); });
    }
    m_sizeLimit->setAcceptTitle(m_current ? tr("Compress") : ButtonTitles::ok());
    // Modal to this window only, so the record it acts on stays the one on screen; open() does
    // not block, so jobs go on reporting meanwhile.
    m_sizeLimit->open();
}

void MainWindow::fitSize(qint64 maxSize)
{
    CompressionSettings settings = m_compression->settings();
    settings.quality = Quality::Automatic;
    settings.maxSize = maxSize;
    compressWith(settings,
                 tr("to fit in %1").arg(ByteCountFormatter::stringFromByteCount(maxSize)));
}

void MainWindow::openConfigure()
{
    const bool made = !m_configure;
    ConfigureDialog *dialog = reusedDialog(m_configure, this);
    if (made)
        connect(dialog, &ConfigureDialog::pageScaleChosen, this, &MainWindow::setPageScale);
    raiseDialog(dialog);
}

void MainWindow::setPageScale(double fraction)
{
    CompressionSettings settings = m_compression->settings();
    settings.pageScale = fraction;
    m_compression->setSettings(settings);
    showQualityOf(m_current);
}
