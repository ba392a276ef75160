#include "mainwindow/mainwindow.h"
#include "ui_mainwindow.h"

#include "base/appstate.h"
#include "session/compressioncontroller.h"
#include "dialogs/configuredialog.h"
#include "ui/filechooser.h"
#include "history/historymodel.h"
#include "mainwindow/mainwindowstyle.h"
#include "preview/previewpanel.h"
#include "base/qualitysettings.h"
#include "mainwindow/resultdisplay.h"
#include "dialogs/reusablewindow.h"
#include "mainwindow/saveactions.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QKeyEvent>
#include <QShowEvent>

namespace {

const QString productsPage = QStringLiteral("https://www.brimlow.example/products");

// The quality pop-up's items, in the order of the window's form, carry these tags.
const qint64 qualityItemTags[] = {3, 0, 1, 2, 4};

} // namespace

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
    , ui(std::make_unique<Ui::MainWindow>())
    , m_history(new HistoryModel(this))
    , m_compression(std::make_unique<CompressionController>(&m_history->store()))
{
    ui->setupUi(this);
    ui->categoryTableView->setModel(m_history);
    connect(ui->categoryTableView, &HistoryTableView::rowChosen, this,
            &MainWindow::categoryClickEvent);
    m_result = std::make_unique<ResultDisplay>(*ui);
    m_save = new SaveActions(this, [this] { return currentRecord(); });
    ui->pdfImageView->setFramed(true);
    ui->progressIndicator->setRange(0, 0);
    for (int item = 0; item < ui->sortByBtn->count() && item < int(std::size(qualityItemTags)); ++item)
        ui->sortByBtn->setItemData(item, qualityItemTags[item]);
    connect(ui->sortByBtn, &QComboBox::activated, this, &MainWindow::chooseDPIAction);
    // A wheel notch or an arrow key over the closed pop-up would start a compression by accident.
    ui->sortByBtn->installEventFilter(this);
    // First pages are drawn for the page view's size, whoever asks for them.
    ui->pdfImageView->installEventFilter(this);
    connect(ui->moreToolkitBtn, &QAbstractButton::clicked, this, &MainWindow::moreToolkitBtn);
    connect(ui->saveBtn, &QAbstractButton::clicked, this, &MainWindow::openAction);
    connect(ui->saveasBtn, &QAbstractButton::clicked, this, &MainWindow::saveasAction);
    connect(ui->previewBtn, &QAbstractButton::clicked, this, &MainWindow::previewAction);
    connect(ui->openFileAction, &QAction::triggered, this, &MainWindow::openFile);
    ui->destinationView->registerForDraggedTypes(DropArea::acceptableTypes());
    connect(ui->destinationView, &DropArea::filesDropped, this, &MainWindow::processURL);
    connectCompression();
}

MainWindow::~MainWindow() = default;

void MainWindow::connectCompression()
{
    CompressionController *compression = m_compression.get();
    connect(compression, &CompressionController::requestStarted, this, [this] { m_result->reset(); });
    connect(compression, &CompressionController::refused, this, [this](const QString &reason) {
        m_result->hideProgress();
        if (!reason.isEmpty())
            m_result->showFailure(reason);
    });
    connect(compression, &CompressionController::accepted, this, &MainWindow::showAccepted);
    connect(compression, &CompressionController::firstPageRead, this,
            [this](const HistoryRecordPtr &, const QImage &page,
                   const std::optional<PdfPages::Measure> &measure) { showFirstPage(page, measure); });
    connect(compression, &CompressionController::thumbnailChanged, m_history,
            &HistoryModel::recordChanged);
    connect(compression, &CompressionController::compressionStarted, this,
            [this] { m_result->showWaiting(); });
    connect(compression, &CompressionController::compressionFinished, this,
            &MainWindow::showResult);
    connect(compression, &CompressionController::requestEnded, this, &MainWindow::requestEnded);
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->pdfImageView && event->type() == QEvent::Resize)
        updatePageTarget();
    if (watched != ui->sortByBtn)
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
            ui->sortByBtn->showPopup();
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
    if (event->spontaneous())
        return;
    initData();
    MainWindowStyle::apply(*ui, this);
    hideHistoryList();
    ui->progressView->setVisible(AppState::isScanning);
    m_result->showEmpty(!store()->cates.isEmpty() && !AppState::isScanning);
}

const HistoryStore *MainWindow::store() const
{
    return &m_history->store();
}

HistoryRecordPtr MainWindow::currentRecord() const
{
    return m_history->currentRecord();
}

void MainWindow::initData()
{
    if (const std::optional<int> row = m_history->rowToSelect())
        ui->categoryTableView->selectRow(*row);
}

void MainWindow::offerFiles(const QList<QUrl> &urls)
{
    m_compression->offerFiles(urls);
}

void MainWindow::processURL(const QList<QUrl> &urls)
{
    m_compression->processURL(urls);
}

void MainWindow::stopCompression()
{
    m_compression->stopCompression();
}

void MainWindow::updatePageTarget()
{
    m_compression->setPageTarget(ui->pdfImageView->deviceSize(), devicePixelRatioF());
}

void MainWindow::showAccepted(const HistoryRecordPtr &record)
{
    m_history->appendRecord(record);
    initData();
    m_result->showOriginalSize(record->originalSize);
    ui->emptyImageView->hide();
    ui->emptyTextField->hide();
}

void MainWindow::showFirstPage(const QImage &page, const std::optional<PdfPages::Measure> &measure)
{
    // A document that cannot be measured keeps the last good page size, but never shows the
    // previous document's page.
    if (measure) {
        outputW = measure->height;
        outputL = measure->width;
        pageCount = measure->pageCount;
    }
    ui->pdfImageView->setImage(page);
    if (measure)
        emit pageShown();
}

void MainWindow::showResult(const HistoryRecordPtr &record, const CompressionResult &result)
{
    m_result->hideProgress();
    if (result.outputPath.isEmpty())
        m_result->showFailure(record->failureReason);
    else
        m_result->showSuccess(record->originalSize, record->afterSize);
    m_history->recordChanged(record);
}

void MainWindow::categoryClickEvent(qint64 row)
{
    if (!m_history->chooseRow(row)) {
        // The highlight must keep showing the record that Save and Preview act on; the view is
        // still handling the user's input, so it moves back afterwards.
        QMetaObject::invokeMethod(
            this, [this] { ui->categoryTableView->selectRow(int(m_history->currentRow())); },
            Qt::QueuedConnection);
        return;
    }
    const HistoryRecordPtr record = currentRecord();
    if (!record) {
        m_result->showFailure(QString());
        return;
    }
    m_compression->showFirstPage(record);
    m_result->showOriginalSize(record->originalSize);
    if (record->afterSize > 0)
        m_result->showSuccess(record->originalSize, record->afterSize);
    else
        m_result->showFailure(record->failureReason);
}

void MainWindow::showHistoryList()
{
    ui->splitView->togglePane(ui->middleRightCustomView, 0, 449, 0, false, [this](bool) {
        ui->middleRightCustomView->show();
        initData();
    });
}

void MainWindow::hideHistoryList()
{
    ui->splitView->togglePane(ui->middleLeftCustomView, 0, 200, 0, true,
                              [this](bool) { ui->middleRightCustomView->hide(); });
}

void MainWindow::moreToolkitBtn()
{
    QDesktopServices::openUrl(QUrl(productsPage));
}

void MainWindow::chooseDPIAction()
{
    const QualityChoice choice = qualityChoiceForTag(ui->sortByBtn->currentData().toLongLong());
    m_compression->isAutomatic = choice.isAutomatic;
    if (choice.pdfQuality)
        m_compression->pdfQuality = *choice.pdfQuality;
    if (choice.opensConfigure) {
        openConfigure();
        return;
    }
    if (const HistoryRecordPtr record = currentRecord())
        processURL({record->url});
}

void MainWindow::openConfigure()
{
    raiseDialog(reusedDialog(m_configure, this));
}

void MainWindow::openFile()
{
    FileChooser::Request request;
    request.objectName = QStringLiteral("openFileChooser");
    request.title = QStringLiteral("Open");
    request.folder = m_openFolder;
    request.nameFilter = QStringLiteral("PDF documents (*.pdf *.PDF)");
    FileChooser::open(this, request, [this](const QList<QUrl> &urls) {
        m_openFolder = QFileInfo(urls.first().toLocalFile()).absolutePath();
        processURL(urls);
    });
}

void MainWindow::openAction()
{
    m_save->save();
}

void MainWindow::saveasAction()
{
    m_save->saveAs();
}

void MainWindow::previewAction()
{
    if (!currentRecord())
        return;
    if (!m_previewPanel)
        m_previewPanel = new PreviewPanel(this);
    // The source document, as the user offered it.
    m_previewPanel->showItem(m_history->index(int(m_history->currentRow())), HistoryModel::UrlRole);
}
