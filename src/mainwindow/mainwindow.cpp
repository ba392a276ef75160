#include "mainwindow/mainwindow.h"
#include "ui_mainwindow.h"

#include "base/settinginfo.h"
#include "dialogs/configuredialog.h"
#include "dialogs/reusablewindow.h"
#include "history/historymodel.h"
#include "mainwindow/resultpanel.h"
#include "mainwindow/saveactions.h"
#include "preview/previewpanel.h"
#include "session/compressioncontroller.h"
#include "ui/appimages.h"
#include "ui/filechooser.h"
#include "ui/theme.h"
#include "ui/themestyle.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QKeyEvent>
#include <QShowEvent>

namespace {

const QString productsPage = QStringLiteral("https://www.brimlow.example/products");

// The quality pop-up's items, in the order of the window's form; the last, "Page size…", has none.
const Quality qualityItems[] = {Quality::Automatic, Quality::Ebook, Quality::Screen, Quality::Printer};

// Opens the address that the settings table gives `key`. A key without an address names no page:
// only a web address with a host is opened.
void openLink(const QString &key)
{
    const QUrl url(SettingInfo::valueOf(key), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()
        || (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http")))
        return;
    QDesktopServices::openUrl(url);
}

// The desktop's keys for a standard command, or `fallback` where the desktop has none.
QList<QKeySequence> standardKeys(QKeySequence::StandardKey key, const QKeySequence &fallback)
{
    const QList<QKeySequence> keys = QKeySequence::keyBindings(key);
    return keys.isEmpty() ? QList<QKeySequence>{fallback} : keys;
}

} // namespace

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
    , ui(std::make_unique<Ui::MainWindow>())
    , m_history(new HistoryModel(this))
    , m_compression(std::make_unique<CompressionController>(&m_history->store()))
{
    ui->setupUi(this);
    ui->historyView->setModel(m_history);
    connect(ui->historyView, &HistoryTableView::rowChosen, this, &MainWindow::showRecordAt);
    m_save = new SaveActions(this, [this] { return currentRecord(); });
    ui->pageView->setFramed(true);
    for (int item = 0; item < ui->qualityPopUp->count() && item < int(std::size(qualityItems)); ++item)
        ui->qualityPopUp->setItemData(item, QVariant::fromValue(qualityItems[item]));
    connect(ui->qualityPopUp, &QComboBox::activated, this, &MainWindow::chooseQuality);
    // A wheel notch or an arrow key over the closed pop-up would start a compression by accident.
    ui->qualityPopUp->installEventFilter(this);
    // First pages are drawn for the page view's size, whoever asks for them.
    ui->pageView->installEventFilter(this);
    connect(ui->resultPanel, &ResultPanel::moreToolsClicked, this, &MainWindow::openProductsPage);
    connect(ui->saveButton, &QAbstractButton::clicked, this, &MainWindow::saveCopy);
    connect(ui->saveAsButton, &QAbstractButton::clicked, this, &MainWindow::saveCopyAs);
    connect(ui->previewButton, &QAbstractButton::clicked, this, &MainWindow::showPreview);
    ui->dropArea->registerForDraggedTypes(DropArea::acceptableTypes());
    connect(ui->dropArea, &DropArea::filesDropped, this, &MainWindow::processURL);
    createActions();
    connectCompression();
}

MainWindow::~MainWindow() = default;

void MainWindow::createActions()
{
    ui->openFileAction->setShortcuts(standardKeys(QKeySequence::Open, Qt::CTRL | Qt::Key_O));
    connect(ui->openFileAction, &QAction::triggered, this, &MainWindow::openFile);
    ui->openConfigureAction->setShortcuts(
        standardKeys(QKeySequence::Preferences, Qt::CTRL | Qt::Key_Comma));
    connect(ui->openConfigureAction, &QAction::triggered, this, &MainWindow::openConfigure);
    ui->quitAction->setShortcuts(standardKeys(QKeySequence::Quit, Qt::CTRL | Qt::Key_Q));
    // Queued, so the quit never runs inside the menu's own event handling.
    connect(ui->quitAction, &QAction::triggered, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    connect(ui->showHistoryListAction, &QAction::triggered, this, &MainWindow::showHistoryList);
    connect(ui->hideHistoryListAction, &QAction::triggered, this, &MainWindow::hideHistoryList);
    ui->helpAction->setShortcuts(standardKeys(QKeySequence::HelpContents, Qt::Key_F1));

    // Each page's address comes from the settings table.
    const std::pair<QAction *, const char *> links[] = {
        {ui->helpAction, "help_link"},       {ui->supportAction, "support_link"},
        {ui->feedbackAction, "feedback_link"}, {ui->productAction, "product_link"},
        {ui->homeAction, "home_link"},       {ui->facebookAction, "fackbook_link"},
    };
    for (const auto &[action, key] : links)
        connect(action, &QAction::triggered, this, [key] { openLink(QLatin1String(key)); });
}

void MainWindow::connectCompression()
{
    CompressionController *compression = m_compression.get();
    connect(compression, &CompressionController::busyChanged, m_save, &SaveActions::setBusy);
    connect(compression, &CompressionController::requestStarted, this, [this] { ui->resultPanel->reset(); });
    connect(compression, &CompressionController::refused, this, [this](const QString &reason) {
        ui->resultPanel->setProgressVisible(false);
        if (!reason.isEmpty())
            ui->resultPanel->showFailure(reason);
    });
    connect(compression, &CompressionController::accepted, this, &MainWindow::showAccepted);
    connect(compression, &CompressionController::firstPageRead, this,
            [this](const HistoryRecordPtr &, const QImage &page,
                   const std::optional<PdfPages::Measure> &measure) { showFirstPage(page, measure); });
    connect(compression, &CompressionController::thumbnailChanged, m_history,
            &HistoryModel::recordChanged);
    connect(compression, &CompressionController::compressionStarted, this,
            [this] { ui->resultPanel->showWaiting(); });
    connect(compression, &CompressionController::compressionFinished, this,
            &MainWindow::showResult);
    connect(compression, &CompressionController::requestEnded, this, &MainWindow::requestEnded);
}

void MainWindow::setOutlets(const UserOutlets &outlets)
{
    m_save->setOutlets(outlets);
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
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
    if (event->spontaneous())
        return;
    selectCurrentRecord();
    applyTheme();
    hideHistoryList();
    ui->resultPanel->setProgressVisible(m_compression->isBusy());
    ui->resultPanel->showEmpty(!store()->records.isEmpty() && !m_compression->isBusy());
}

void MainWindow::applyTheme()
{
    // The window manager's title bar stays: without it the window cannot be moved or closed.
    setWindowIcon(AppImages::icon(QStringLiteral("AppIcon")));

    const QList<QColor> bands = Theme::nsGradualColor(QStringLiteral("bg_gradual"));
    ui->topBand->setGradient(bands, QPointF(0, 0), QPointF(0, 1));
    ui->middleBand->setBackgroundColor(Theme::nsColor(QStringLiteral("middle_band_color")));
    ui->bottomBand->setGradient(bands, QPointF(0, 0), QPointF(0, 1));

    ThemeStyle::styleText(ui->titleLabel, QStringLiteral("Brimlow PDF Compressor"), "top_title_font",
                          ThemeStyle::Center);
    ThemeStyle::styleText(ui->qualityLabel, QStringLiteral("Filter:"), "filter_title_font",
                          ThemeStyle::Right);
    ThemeStyle::styleText(ui->emptyLabel, QStringLiteral("Drop your files here"),
                          "top_empty_title_font", ThemeStyle::Center);
    ThemeStyle::setPopup(ui->qualityPopUp);

    const ThemeEntry buttonFont = Theme::nsMyUI(QStringLiteral("preview_font"));
    const QColor border = Theme::nsColor(QStringLiteral("sortby_border_color"));
    const std::pair<QAbstractButton *, QString> buttons[] = {
        {ui->previewButton, QStringLiteral("Preview")},
        {ui->saveAsButton, QStringLiteral("Save As")},
        {ui->saveButton, QStringLiteral("Save")},
    };
    for (const auto &[button, title] : buttons) {
        ThemeStyle::setBtnAttribute(button, title, buttonFont, false);
        ThemeStyle::setBtnBorder(button, 1, border, 5);
    }

    const qreal ratio = devicePixelRatioF();
    ui->dropImage->setImage(
        AppImages::pixmap(QStringLiteral("Drop"), ui->dropImage->size(), ratio).toImage());
    ui->emptyImage->setImage(
        AppImages::pixmap(QStringLiteral("TransferBtn"), QSize(96, 96), ratio).toImage());
    ui->resultPanel->applyTheme();
}

const HistoryStore *MainWindow::store() const
{
    return &m_history->store();
}

void MainWindow::selectCurrentRecord()
{
    ui->historyView->selectRow(m_history->rowOf(m_current));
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
    m_compression->setPageTarget(ui->pageView->deviceSize(), devicePixelRatioF());
}

void MainWindow::showAccepted(const HistoryRecordPtr &record)
{
    m_history->appendRecord(record);
    m_current = record;
    selectCurrentRecord();
    ui->resultPanel->showOriginalSize(record->originalSize);
    ui->emptyImage->hide();
    ui->emptyLabel->hide();
}

void MainWindow::showFirstPage(const QImage &page, const std::optional<PdfPages::Measure> &measure)
{
    // A document that cannot be measured never shows the previous document's page.
    ui->pageView->setImage(page);
    if (measure)
        emit pageShown();
}

void MainWindow::showResult(const HistoryRecordPtr &record, const CompressionResult &result)
{
    ui->resultPanel->setProgressVisible(false);
    if (result.outputPath.isEmpty())
        ui->resultPanel->showFailure(record->failureReason);
    else
        ui->resultPanel->showSuccess(record->originalSize, record->afterSize);
    m_history->recordChanged(record);
}

void MainWindow::showRecordAt(int row)
{
    // While a compression runs the record it reports on stays on screen. The highlight must keep
    // showing it; the view is still handling the user's input, so it moves back afterwards.
    if (m_compression->isBusy()) {
        QMetaObject::invokeMethod(this, &MainWindow::selectCurrentRecord, Qt::QueuedConnection);
        return;
    }
    const HistoryRecordPtr record = m_history->recordAt(row);
    if (!record)
        return;
    m_current = record;
    m_compression->showFirstPage(record);
    ui->resultPanel->showOriginalSize(record->originalSize);
    if (record->afterSize > 0)
        ui->resultPanel->showSuccess(record->originalSize, record->afterSize);
    else
        ui->resultPanel->showFailure(record->failureReason);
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
    ui->splitView->togglePane(ui->documentPane, 0, 200, 0, true,
                              [this](bool) { ui->historyPane->hide(); });
}

void MainWindow::openProductsPage()
{
    QDesktopServices::openUrl(QUrl(productsPage));
}

void MainWindow::chooseQuality(int item)
{
    CompressionSettings settings = m_compression->settings();
    const QVariant quality = ui->qualityPopUp->itemData(item);
    if (!quality.isValid()) {
        // "Page size…": a fixed size with the last preset; the size is set in the dialog.
        if (settings.isAutomatic())
            settings.quality = m_lastPreset;
        m_compression->setSettings(settings);
        openConfigure();
        return;
    }
    settings.quality = quality.value<Quality>();
    if (!settings.isAutomatic())
        m_lastPreset = settings.quality;
    m_compression->setSettings(settings);
    if (m_current)
        processURL({m_current->url});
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
}

void MainWindow::openFile()
{
    FileChooser::Request request;
    request.objectName = QStringLiteral("openFileChooser");
    request.title = QStringLiteral("Open");
    request.folder = m_openFolder;
    // Any case: "report.PDF" is taken as "report.pdf" is.
    request.nameFilter = QStringLiteral("PDF documents (*.[pP][dD][fF])");
    FileChooser::open(this, request, [this](const QList<QUrl> &urls) {
        m_openFolder = QFileInfo(urls.first().toLocalFile()).absolutePath();
        processURL(urls);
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
    const int row = m_history->rowOf(m_current);
    if (row < 0)
        return;
    if (!m_previewPanel)
        m_previewPanel = new PreviewPanel(this);
    // The source document, as the user offered it.
    m_previewPanel->showItem(m_history->index(row), HistoryModel::UrlRole);
}
