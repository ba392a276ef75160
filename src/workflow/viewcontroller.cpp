#include "viewcontroller.h"
#include "ui_viewcontroller.h"

#include "appstate.h"
#include "categoryservice.h"
#include "compressioncontroller.h"
#include "configureviewcontroller.h"
#include "historycatgorydd.h"
#include "mainwindowstyle.h"
#include "previewpanel.h"
#include "qualitysettings.h"
#include "resultdisplay.h"
#include "reusablewindow.h"
#include "saveactions.h"

#include <QDesktopServices>
#include <QKeyEvent>
#include <QShowEvent>

namespace {

const QString productsPage = QStringLiteral("https://www.brimlow.example/products");

// The quality pop-up's items, in the order of the window's form, carry these tags.
const qint64 qualityItemTags[] = {3, 0, 1, 2, 4};

} // namespace

ViewController::ViewController(QWidget *parent)
    : QMainWindow(parent)
    , ui(std::make_unique<Ui::ViewController>())
    , cateService(std::make_unique<CategoryService>())
    , m_compression(std::make_unique<CompressionController>(cateService.get()))
{
    ui->setupUi(this);
    m_result = std::make_unique<ResultDisplay>(*ui);
    m_save = new SaveActions(this, [this] { return currentRecord(); });
    ui->pdfImageView->setFramed(true);
    ui->progressIndicator->setRange(0, 0);
    for (int item = 0; item < ui->sortByBtn->count() && item < int(std::size(qualityItemTags)); ++item)
        ui->sortByBtn->setItemData(item, qualityItemTags[item]);
    connect(ui->sortByBtn, &QComboBox::activated, this, &ViewController::chooseDPIAction);
    // A wheel notch or an arrow key over the closed pop-up would start a compression by accident.
    ui->sortByBtn->installEventFilter(this);
    connect(ui->moreToolkitBtn, &QAbstractButton::clicked, this, &ViewController::moreToolkitBtn);
    connect(ui->saveBtn, &QAbstractButton::clicked, this, &ViewController::openAction);
    connect(ui->saveasBtn, &QAbstractButton::clicked, this, &ViewController::saveasAction);
    connect(ui->previewBtn, &QAbstractButton::clicked, this, &ViewController::previewAction);
    ui->destinationView->canChooseFolder = false;
    ui->destinationView->canChooseFile = false;
    ui->destinationView->canOpenPanel = false;
    ui->destinationView->registerForDraggedTypes(DestinationView::acceptableTypes());
    connect(ui->destinationView, &DestinationView::filesDropped, this, &ViewController::processURL);
    connectCompression();
}

ViewController::~ViewController()
{
    m_compression.reset();
}

void ViewController::connectCompression()
{
    CompressionController *compression = m_compression.get();
    connect(compression, &CompressionController::requestStarted, this, [this] { m_result->reset(); });
    connect(compression, &CompressionController::refused, this, [this] { m_result->hideProgress(); });
    connect(compression, &CompressionController::accepted, this, &ViewController::showAccepted);
    connect(compression, &CompressionController::firstPageRead, this,
            [this](const CategoryInfoPtr &, const QImage &page,
                   const std::optional<PdfPages::Measure> &measure) { showFirstPage(page, measure); });
    connect(compression, &CompressionController::thumbnailChanged, this,
            [this] { ui->categoryTableView->reloadData(); });
    connect(compression, &CompressionController::compressionStarted, this,
            [this] { m_result->showWaiting(); });
    connect(compression, &CompressionController::compressionFinished, this,
            &ViewController::showResult);
    connect(compression, &CompressionController::requestEnded, this, &ViewController::requestEnded);
}

bool ViewController::eventFilter(QObject *watched, QEvent *event)
{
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

void ViewController::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (event->spontaneous())
        return;
    initData();
    MainWindowStyle::apply(*ui, this);
    hideHistoryList();
    ui->progressView->setVisible(AppState::isScanning);
    m_result->showEmpty(!cateService->cates.isEmpty() && !AppState::isScanning);
}

CategoryInfoPtr ViewController::currentRecord() const
{
    if (!categoryDD || current_row < 0 || current_row >= categoryDD->filterFiles.size())
        return nullptr;
    return categoryDD->filterFiles.at(current_row);
}

void ViewController::reloadCategoryTableView()
{
    if (!categoryDD) {
        categoryDD = new HistoryCatgoryDD({}, [this](qint64 row) { categoryClickEvent(row); }, this);
        categoryDD->selectRow = this;
        ui->categoryTableView->setModel(categoryDD);
    }
    categoryDD->categories = cateService->cates;
    categoryDD->searchFiles(categoryDD->keywords);
    ui->categoryTableView->reloadData();
}

void ViewController::initData()
{
    reloadCategoryTableView();
    if (cateService->cates.isEmpty())
        return;
    if (current_row >= cateService->cates.size())
        current_row = 0;
    ui->categoryTableView->selectRow(int(current_row));
}

void ViewController::offerFiles(const QList<QUrl> &urls)
{
    m_compression->offerFiles(urls);
}

void ViewController::processURL(const QList<QUrl> &urls)
{
    updatePageTarget();
    m_compression->processURL(urls);
}

void ViewController::stopCompression()
{
    m_compression->stopCompression();
}

void ViewController::updatePageTarget()
{
    m_compression->setPageTarget(ui->pdfImageView->deviceSize(), devicePixelRatioF());
}

void ViewController::showAccepted(const CategoryInfoPtr &record)
{
    cateService->cates.append(record);
    current_row = cateService->cates.size() - 1;
    if (categoryDD && !categoryDD->keywords.isEmpty())
        categoryDD->keywords.clear(); // the new record must be the one shown and measured
    initData();
    m_result->showOriginalSize(record->originalSize);
    ui->emptyImageView->hide();
    ui->emptyTextField->hide();
}

void ViewController::showFirstPage(const QImage &page, const std::optional<PdfPages::Measure> &measure)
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

void ViewController::showResult(const CategoryInfoPtr &record, const CompressionResult &result)
{
    m_result->hideProgress();
    if (result.outputPath.isEmpty())
        m_result->showFailure(record->failureReason);
    else
        m_result->showSuccess(record->originalSize, record->afterSize);
    ui->categoryTableView->reloadData();
}

void ViewController::categoryClickEvent(qint64 row)
{
    if (AppState::isScanning) {
        // The highlight must keep showing the record that Save and Preview act on.
        QMetaObject::invokeMethod(
            this, [this] { ui->categoryTableView->selectRow(int(current_row)); },
            Qt::QueuedConnection);
        return;
    }
    current_row = row;
    if (categoryDD) {
        categoryDD->categories = cateService->cates;
        categoryDD->searchFiles(categoryDD->keywords);
    }
    ui->categoryTableView->reloadData();
    const CategoryInfoPtr record = currentRecord();
    if (!record) {
        m_result->showFailure(QString());
        return;
    }
    updatePageTarget();
    m_compression->showFirstPage(record);
    m_result->showOriginalSize(record->originalSize);
    if (record->afterSize > 0)
        m_result->showSuccess(record->originalSize, record->afterSize);
    else
        m_result->showFailure(record->failureReason);
}

void ViewController::showHistoryList()
{
    ui->splitView->togglePane(ui->middleRightCustomView, 0, 449, 0, false, [this](bool) {
        ui->middleRightCustomView->show();
        initData();
    });
}

void ViewController::hideHistoryList()
{
    ui->splitView->togglePane(ui->middleLeftCustomView, 0, 200, 0, true,
                              [this](bool) { ui->middleRightCustomView->hide(); });
}

void ViewController::moreToolkitBtn()
{
    QDesktopServices::openUrl(QUrl(productsPage));
}

void ViewController::chooseDPIAction()
{
    const QualityChoice choice = qualityChoiceForTag(ui->sortByBtn->currentData().toLongLong());
    m_compression->isAutomatic = choice.isAutomatic;
    if (choice.pdfQuality)
        m_compression->pdfQuality = *choice.pdfQuality;
    if (choice.opensConfigure) {
        openConfigure();
        return;
    }
    if (const CategoryInfoPtr record = currentRecord())
        processURL({record->url});
}

void ViewController::openConfigure()
{
    raiseDialog(reusedDialog(m_configure, this));
}

void ViewController::openAction()
{
    m_save->save();
}

void ViewController::saveasAction()
{
    m_save->saveAs();
}

void ViewController::previewAction()
{
    if (!currentRecord())
        return;
    if (!m_previewPanel)
        m_previewPanel = new PreviewPanel(this);
    // The source document, as the user offered it.
    m_previewPanel->showItem(categoryDD->index(int(current_row)), HistoryCatgoryDD::UrlRole);
}
