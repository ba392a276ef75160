/*
 * Shows one record at a time, m_current, and keeps the list selection, page, result area and
 * buttons in step with it. Files are handed to the compression controller, and its signals come
 * back through the connections made in connectCompression(). Page and progress reports for a
 * record other than m_current are dropped; choosing its row later rebuilds the display from the
 * state kept in the record. m_followQueue decides whether the next record to start replaces the
 * one on screen. Code that changes m_current or a record's state has to be followed by
 * updateActions(), or the buttons go stale.
 */
#include "mainwindow/mainwindow.h"
#include "ui_mainwindow.h"

#include "base/fileurl.h"
#include "history/historymodel.h"
#include "mainwindow/resultdrag.h"
#include "mainwindow/resultpanel.h"
#include "mainwindow/saveactions.h"
#include "preview/previewwindow.h"
#include "session/compressioncontroller.h"
#include "ui/filechooser.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QKeyEvent>
#include <QShowEvent>

namespace {

const QString productsPage = QStringLiteral("https://www.brimlow.example/products");

// The progress line: which document, and what its job is doing.
QString stageLine(const HistoryRecordPtr &record, const QString &stage)
{
    // Both texts go into one arg() call, which fills the places in a single pass: a file name that
    // itself contains "%2" is shown as it is. Two chained calls would put the stage into the name.
    return MainWindow::tr("%1: %2").arg(FileUrl::displayName(record->url), stage);
}

} // namespace

// The controller works on the store held by m_history, so the model has to exist first. On the way
// out the order is reversed: the controller goes as a member, and the model later, as a child of
// the window.
MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
    , ui(std::make_unique<Ui::MainWindow>())
    , m_history(new HistoryModel(this))
    , m_compression(std::make_unique<CompressionController>(&m_history->store()))
{
    ui->setupUi(this);
    ui->historyView->setModel(m_history);
    connect(ui->historyView, &HistoryTableView::rowChosen, this, &MainWindow::showRecordAt);
    // SaveActions gets a function instead of a record, so it finds the record that is on screen
    // when it asks, not the one from construction time.
    m_save = new SaveActions(this, [this] { return currentRecord(); });
    connect(m_save, &SaveActions::saved, ui->resultPanel,
            [this](const QString &notice) { ui->resultPanel->showNotice(notice); });
    m_drag = new ResultDrag(ui->pageView);
    ui->pageView->setFramed(true);
    setUpQualityPopUp();
    // A wheel notch or an arrow key over the closed pop-up would start a compression by accident.
    ui->qualityPopUp->installEventFilter(this);
    // First pages are drawn for the page view's size, whoever asks for them.
    ui->pageView->installEventFilter(this);
    connect(ui->resultPanel, &ResultPanel::moreToolsClicked, this, &MainWindow::openProductsPage);
    connect(ui->resultPanel, &ResultPanel::cancelClicked, this, &MainWindow::cancelCompression);
    connect(ui->saveButton, &QAbstractButton::clicked, this, &MainWindow::saveCopy);
    connect(ui->saveAsButton, &QAbstractButton::clicked, this, &MainWindow::saveCopyAs);
    connect(ui->previewButton, &QAbstractButton::clicked, this, &MainWindow::showPreview);
    ui->dropArea->setAcceptedTypes(DropArea::acceptableTypes());
    connect(ui->dropArea, &DropArea::filesDropped, this, &MainWindow::addFiles);
    connect(ui->dropArea, &DropArea::nothingDropped, this, [this] {
        ui->resultPanel->showNotice(tr("Only PDF files can be compressed."));
    });
    // The action pointers start as null and updateActions() uses them unchecked, so both action
    // makers run before it and before the controller's signals are connected to it.
    createActions();
    createRecordActions();
    connectCompression();
    updateActions();
}

// Defined here because the unique_ptr members need the full types of Ui::MainWindow and
// CompressionController to delete them, and the header only declares those.
MainWindow::~MainWindow() = default;

void MainWindow::connectCompression()
{
    CompressionController *compression = m_compression.get();
    connect(compression, &CompressionController::busyChanged, this, &MainWindow::updateActions);
    connect(compression, &CompressionController::refused, this, &MainWindow::showRefused);
    connect(compression, &CompressionController::queued, m_history, &HistoryModel::appendRecord);
    connect(compression, &CompressionController::takenOut, this, &MainWindow::dropRecord);
    connect(compression, &CompressionController::started, this, &MainWindow::showStarted);
    connect(compression, &CompressionController::firstPageRead, this,
            [this](const HistoryRecordPtr &record, const QImage &page,
                   const std::optional<PdfPages::Measure> &measure) {
                // A page can arrive after the user has moved on to another record; it must not
                // replace that record's page.
                if (record != m_current)
                    return;
                // A document that cannot be measured never shows the previous document's page.
                ui->pageView->setImage(page);
                // Without a measure the image is still set, but pageShown() is not emitted.
                if (measure)
                    emit pageShown();
            });
    connect(compression, &CompressionController::recordChanged, m_history,
            &HistoryModel::recordChanged);
    connect(compression, &CompressionController::recordChanged, this, &MainWindow::updateActions);
    connect(compression, &CompressionController::stageChanged, this,
            [this](const HistoryRecordPtr &record, const QString &stage, int done, int total) {
                if (record == m_current)
                    ui->resultPanel->showStage(stageLine(record, stage), done, total);
            });
    connect(compression, &CompressionController::longStageBegan, this,
            [this](const HistoryRecordPtr &record, const QString &stage) {
                if (record == m_current)
                    ui->resultPanel->announceStage(stage);
            });
    connect(compression, &CompressionController::passwordNeeded, this, &MainWindow::askForPassword);
    connect(compression, &CompressionController::unlocked, this, [this] { endPasswordQuestion(true); });
    connect(compression, &CompressionController::compressionFinished, this,
            [this](const HistoryRecordPtr &record) {
                // Returns at once unless the password dialog is open. If it is open, it is
                // rejected, which also calls the controller's keepLocked(). The question is closed
                // before the result is shown.
                endPasswordQuestion(false);
                showFinished(record);
            });
    connect(compression, &CompressionController::requestEnded, this, &MainWindow::requestEnded);
}

void MainWindow::setOutlets(const UserOutlets &outlets)
{
    m_outlets = outlets;
    // The window uses its own copy for notifications and SaveActions has its own, so both must be
    // set together.
    m_save->setOutlets(outlets);
}

QString MainWindow::notice() const
{
    return ui->resultPanel->notice();
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    // The resize is only noted, not consumed: it goes on to the base class below, and the page
    // view still handles it.
    if (watched == ui->pageView && event->type() == QEvent::Resize)
        updatePageTarget();
    if (watched != ui->qualityPopUp)
        return QMainWindow::eventFilter(watched, event);
    if (event->type() == QEvent::Wheel)
        return true;
    if (event->type() == QEvent::KeyPress) {
        switch (static_cast<QKeyEvent *>(event)->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Home:
        case Qt::Key_End:
            // The key opens the list instead of stepping to the next quality, so a compression
            // starts only once an item is chosen there.
            ui->qualityPopUp->showPopup();
            return true;
        default:
            break;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimized window is
    // restored. Running the steps below for them would hide a history list the user had opened.
    if (event->spontaneous())
        return;
    selectCurrentRecord();
    applyTheme();
    hideHistoryList();
    ui->resultPanel->setProgressVisible(m_compression->isBusy());
    ui->resultPanel->showEmpty(!store()->records.isEmpty() && !m_compression->isBusy());
}

const HistoryStore *MainWindow::store() const
{
    return &m_history->store();
}

void MainWindow::selectCurrentRecord()
{
    ui->historyView->selectRow(m_history->rowOf(m_current));
}

void MainWindow::addFiles(const QList<QUrl> &urls)
{
    m_compression->enqueue(urls);
}

void MainWindow::cancelCompression()
{
    m_compression->cancel();
}

void MainWindow::stopAll()
{
    // The controller is stopped first, so the keepLocked() call that comes from closing an open
    // password question reaches a queue already told to stop.
    m_compression->stopAll();
    endPasswordQuestion(false);
}

void MainWindow::updatePageTarget()
{
    m_compression->setPageTarget(ui->pageView->deviceSize(), devicePixelRatioF());
}

void MainWindow::showRefused(const QUrl &url, const QString &reason)
{
    ui->resultPanel->showNotice(tr("“%1” was not taken: %2").arg(FileUrl::displayName(url), reason));
}

void MainWindow::showStarted(const HistoryRecordPtr &record)
{
    // The user is looking at another record: only the buttons change, since Stop depends on the
    // controller being busy. With nothing on screen, the started record is shown whatever
    // m_followQueue says.
    if (m_current && !m_followQueue) {
        updateActions();
        return;
    }
    // Set before the rest, because selectCurrentRecord() and updateActions() read it and the
    // controller's progress reports are compared with it.
    m_current = record;
    selectCurrentRecord();
    showQualityOf(record);
    ui->resultPanel->reset();
    ui->resultPanel->showOriginalSize(record->originalSize);
    ui->resultPanel->showStage(
        stageLine(record, CompressionController::stageText(CompressionJob::Stage::Reading)));
    ui->resultPanel->announceStart(QFileInfo(record->url.toLocalFile()).fileName());
    ui->emptyImage->hide();
    ui->emptyLabel->hide();
    m_drag->setRecord(record);
    updateActions();
}

// Rebuilds the result area from the record alone, so it serves both a job that has just ended and
// an old row chosen again. The progress display is on only for a record being compressed.
void MainWindow::showResult(const HistoryRecordPtr &record)
{
    ui->resultPanel->setProgressVisible(record->state == HistoryRecord::State::Compressing);
    ui->resultPanel->showOriginalSize(record->originalSize);
    switch (record->state) {
    case HistoryRecord::State::Done:
        ui->resultPanel->showSuccess(record->originalSize, record->afterSize,
                                     HistoryModel::howKeptText(*record),
                                     HistoryModel::scaledPagesText(*record));
        break;
    case HistoryRecord::State::Failed:
        ui->resultPanel->showFailure(
            record->anotherQualityMayHelp
                ? tr("Could not reduce file size using this filter. Please try another filter.")
                : tr("Could not reduce file size."),
            record->failureReason);
        break;
    case HistoryRecord::State::Stopped:
        ui->resultPanel->showFailure(CompressionController::stoppedText(), QString());
        break;
    case HistoryRecord::State::Waiting:
        // The reset comes first and the original size is given again after it; swapping them could
        // lose the size.
        ui->resultPanel->reset();
        ui->resultPanel->setProgressVisible(false);
        ui->resultPanel->showOriginalSize(record->originalSize);
        break;
    case HistoryRecord::State::Compressing:
        ui->resultPanel->reset();
        ui->resultPanel->showOriginalSize(record->originalSize);
        // The record carries its latest progress, so returning to a running job shows where it
        // stands without waiting for the next stage signal.
        ui->resultPanel->showStage(stageLine(record, record->progress.text),
                                   record->progress.done, record->progress.total);
        break;
    }
    m_drag->setRecord(record);
    updateActions();
}

void MainWindow::showFinished(const HistoryRecordPtr &record)
{
    // Runs for a record off screen too, as its new copy can be what enables Save All.
    updateActions();
    // The batch is over: what is dropped or chosen next comes on screen.
    if (m_compression->waitingCount() == 0)
        m_followQueue = true;
    if (record != m_current)
        return;
    showResult(record);
    ui->resultPanel->announce();
    // A long job may end while the user works elsewhere.
    if (!isActiveWindow() && m_compression->waitingCount() == 0) {
        // Reached only for the record on screen and with nothing left waiting: of three files
        // compressed in a row with the window in the background, the first two end without a
        // notification and the third sends one.
        const QString name = FileUrl::displayName(record->url);
        m_outlets.notify(record->state == HistoryRecord::State::Done
                             ? tr("%1 is compressed").arg(name)
                             : tr("%1 was not compressed").arg(name),
                         ui->resultPanel->summary());
    }
}

void MainWindow::updateActions()
{
    const bool busy = m_compression->isBusy();
    // Only a finished record's copy is whole; the running one's is still being written.
    const bool hasCopy =
        m_current && m_current->state == HistoryRecord::State::Done && m_current->afterURL;
    ui->saveButton->setEnabled(hasCopy);
    ui->saveAsButton->setEnabled(hasCopy);
    ui->previewButton->setEnabled(bool(m_current));
    ui->stopAction->setEnabled(busy);
    m_saveAction->setEnabled(hasCopy);
    m_saveAsAction->setEnabled(hasCopy);
    m_previewAction->setEnabled(bool(m_current));
    m_showInFolderAction->setEnabled(bool(m_current));
    // Only a waiting record may be taken out of the store, so the action is off for running and
    // ended ones.
    m_removeAction->setEnabled(m_current && m_current->state == HistoryRecord::State::Waiting);
    const auto &records = store()->records;
    // Looks at the whole run, not just the current record: one finished copy is enough, and an
    // empty history leaves it off.
    ui->saveAllAction->setEnabled(std::any_of(records.cbegin(), records.cend(), [](const auto &record) {
        return record->state == HistoryRecord::State::Done && record->afterURL;
    }));
}

// When idle, any choice leaves the queue free to bring its next record on screen. If A is being
// compressed and the user picks B, m_followQueue becomes false and B stays when C starts; picking
// A makes it true again. showFinished() also restores it once nothing waits.
void MainWindow::showRecordAt(int row)
{
    const HistoryRecordPtr record = m_history->recordAt(row);
    if (!record)
        return;
    // During a batch the user's choice stays on screen; choosing the running record again lets
    // the queue lead once more.
    m_followQueue = !m_compression->isBusy() || record == m_compression->runningRecord();
    showRecord(record);
}

void MainWindow::showRecord(const HistoryRecordPtr &record)
{
    // Must come before showFirstPage(): the page comes back through firstPageRead, whose handler
    // drops pages of records other than m_current.
    m_current = record;
    m_compression->showFirstPage(record);
    showQualityOf(record);
    showResult(record);
}

void MainWindow::showHistoryList()
{
    ui->splitView->togglePane(ui->historyPane, 0, 449, 0, false, [this](bool) {
        ui->historyPane->show();
        selectCurrentRecord();
    });
}

void MainWindow::hideHistoryList()
{
    // The callback ignores its bool argument, so the history pane is hidden whatever value
    // togglePane() passes.
    ui->splitView->togglePane(ui->documentPane, 0, 200, 0, true,
                              [this](bool) { ui->historyPane->hide(); });
}

void MainWindow::openProductsPage()
{
    QDesktopServices::openUrl(QUrl(productsPage));
}

void MainWindow::openFile()
{
    FileChooser::Request request;
    request.objectName = QStringLiteral("openFileChooser");
    request.title = tr("Open");
    request.folder = m_openFolder;
    request.mode = QFileDialog::ExistingFiles;
    // Any case: "report.PDF" is taken as "report.pdf" is.
    request.nameFilter = tr("PDF documents (%1)").arg(QStringLiteral("*.[pP][dD][fF]"));
    FileChooser::open(this, request, [this](const QList<QUrl> &urls) {
        // Needs at least one URL in the list. When several files are chosen the first decides:
        // /docs/a.pdf makes the next chooser start in /docs.
        m_openFolder = QFileInfo(urls.first().toLocalFile()).absolutePath();
        addFiles(urls);
    });
}

void MainWindow::saveCopy()
{
    m_save->save();
}

void MainWindow::saveCopyAs()
{
    m_save->saveAs();
}

void MainWindow::showPreview()
{
    // A row below 0 ends here, before the password is read through m_current further down.
    const int row = m_history->rowOf(m_current);
    if (row < 0)
        return;
    // The window is made once and reused; each call hands it the row's index and the roles under
    // which it finds the source and the copy.
    if (!m_preview)
        m_preview = new PreviewWindow(this);
    // The copy is locked as its source is: the record's password opens both.
    m_preview->showItem(m_history->index(row), HistoryModel::UrlRole, HistoryModel::OutputUrlRole,
                        m_current->password);
}
