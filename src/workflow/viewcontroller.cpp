/*
 * Runs the main window: it accepts one PDF at a time, shows its first page, compresses it on a
 * worker thread and offers the outcome for saving. processURL appends a record and sets
 * AppState::isScanning, getPDFImage measures and renders the document, startCompression launches
 * the job, and reportResult clears the flag and lets the next waiting file in. Workers post their
 * results back as queued calls, so widgets are touched on the main thread. The save, preview and
 * quality actions work on the current record of m_history, which is created when the window is
 * first shown; processURL refuses files before that.
 */
#include "viewcontroller.h"
#include "ui_viewcontroller.h"

#include "alert.h"
#include "appimages.h"
#include "appstate.h"
#include "bytecountformatter.h"
#include "compressionjob.h"
#include "failurereason.h"
#include "configuresaveasviewcontroller.h"
#include "configuresaveaswindow.h"
#include "configurewindow.h"
#include "configureviewcontroller.h"
#include "filereveal.h"
#include "fileurl.h"
#include "historymodel.h"
#include "pdfpages.h"
#include "qualitysettings.h"
#include "savedcopy.h"
#include "uiinfo.h"
#include "uiutil.h"
#include "workingfolder.h"

#include <QDesktopServices>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPointer>
#include <QShowEvent>
#include <QStandardPaths>
#include <QThreadPool>

namespace {

const QString afterSizeUnknown = QStringLiteral("After Size : -- --");
const QString failureText =
    QStringLiteral("Could not reduce file size using this filter. Please try another filter.");
const QString productsPage = QStringLiteral("https://www.brimlow.example/products");
const QString cannotSave = QStringLiteral("Cann't save compress pdf");
const QString cannotOpen = QStringLiteral("Cann't open compress pdf");

// The quality pop-up's items, in the order of the window's form, carry these tags.
const qint64 qualityItemTags[] = {3, 0, 1, 2, 4};

// The thumbnail a record keeps for its history cell (device pixels).
const QSize thumbnailSize(96, 128);

// Takes the text after the last dot of the last path component, so "a.b/report.final.pdf" gives
// "pdf". A name whose only dot comes first, such as ".pdf", has no extension.
QString pathExtension(const QString &urlText)
{
    const QString lastComponent = urlText.section(QLatin1Char('/'), -1);
    const qsizetype dot = lastComponent.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? lastComponent.mid(dot + 1) : QString();
}

// Only regular files (links resolved) are documents: a pipe or a device would block the reading
// or never end.
std::optional<qint64> fileSize(const QString &path)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isFile())
        return std::nullopt;
    // An empty file gives 0, which stays distinct from the nullopt of a missing one.
    return info.size();
}

} // namespace

// The first controller constructed claims this pointer, and only that one clears it on
// destruction; a later controller leaves it alone.
ViewController *ViewController::mainController = nullptr;

ViewController::ViewController(QWidget *parent)
    : QMainWindow(parent)
    , ui(std::make_unique<Ui::ViewController>())
{
    ui->setupUi(this);
    // With a single thread, page requests run one after another, in the order they were made.
    m_renderPool.setMaxThreadCount(1);
    ui->pdfImageView->setFramed(true);
    // Equal bounds make a QProgressBar show a busy indicator instead of a percentage.
    ui->progressIndicator->setRange(0, 0);
    // Stores each tag as item data, which chooseDPIAction reads back: the first item gets 3, the
    // second 0. The double bound keeps the loop inside both the pop-up and the table, so a new
    // item needs a tag of its own.
    for (int item = 0; item < ui->sortByBtn->count() && item < int(std::size(qualityItemTags)); ++item)
        ui->sortByBtn->setItemData(item, qualityItemTags[item]);
    // The activated signal comes from a user's choice, even of the item already selected, and not
    // from changes made in code. Choosing the same filter again therefore compresses again.
    connect(ui->sortByBtn, &QComboBox::activated, this, &ViewController::chooseDPIAction);
    // A wheel notch or an arrow key over the closed pop-up would start a compression by accident.
    ui->sortByBtn->installEventFilter(this);
    connect(ui->moreToolkitBtn, &QAbstractButton::clicked, this, &ViewController::moreToolkitBtn);
    connect(ui->saveBtn, &QAbstractButton::clicked, this, &ViewController::openAction);
    connect(ui->saveasBtn, &QAbstractButton::clicked, this, &ViewController::saveasAction);
    connect(ui->previewBtn, &QAbstractButton::clicked, this, &ViewController::previewAction);
    connect(ui->categoryTableView, &HistoryTableView::rowChosen, this,
            &ViewController::categoryClickEvent);
    if (!mainController)
        mainController = this;
}

ViewController::~ViewController()
{
    // Both waits come before the members go away, since the tasks may still be running. Calls the
    // workers have already posted to this object are dropped with it, so reportResult will not run
    // and the shared flag has to be cleared here.
    m_renderPool.waitForDone();
    if (m_job) {
        stopCompression();
        QThreadPool::globalInstance()->waitForDone();
        AppState::isScanning = false;
    }
    if (PreviewPanel::sharedPreviewPanelExists())
        PreviewPanel::sharedPreviewPanel()->setDataSource(nullptr);
    if (mainController == this)
        mainController = nullptr;
}

// Converts a URL to a local path. The overload that takes a callback does something else: it shows
// the current record and has it measured.
QString ViewController::handleURL(const QUrl &url)
{
    return FileUrl::toPath(url);
}

bool ViewController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != ui->sortByBtn)
        return QMainWindow::eventFilter(watched, event);
    // Returning true ends the event here, so the combo box never sees the wheel turn.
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
            // A navigation key opens the list instead of changing the value, so the user still has
            // to confirm an item before chooseDPIAction runs.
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
    // Spontaneous events come from the window system, for example when a minimized window is
    // restored, and must not reset the view. A show made by the program runs the set-up again, so
    // everything below has to bear repetition.
    if (event->spontaneous())
        return;
    // Must precede setView, which looks at m_history to decide which result labels to show.
    initData();
    setWindowWithoutTitle();
    setView();
}

void ViewController::setWindowWithoutTitle()
{
    // The window manager's title bar stays: without it the window cannot be moved or closed.
    setWindowIcon(AppImages::icon(QStringLiteral("AppIcon")));
}

void ViewController::styleText(QLabel *label, const QString &text, const char *themeKey, int alignment)
{
    label->setText(text);
    UIUtil::setTextAttribute(label, UIInfo::nsMyUI(QLatin1String(themeKey)), alignment);
}

void ViewController::setBtn(QAbstractButton *btn, double radius)
{
    UIUtil::setBtnBorder(btn, 1, UIInfo::nsColor(QStringLiteral("sortby_border_color")), radius);
}

void ViewController::setView()
{
    ui->destinationView->canChooseFolder = false;
    ui->destinationView->canChooseFile = false;
    ui->destinationView->canOpenPanel = false;
    // Makes this controller the drop area's delegate.
    ui->destinationView->delegate = this;
    ui->destinationView->registerForDraggedTypes(DestinationView::acceptableTypes());

    const QList<QColor> bands = UIInfo::nsGradualColor(QStringLiteral("bg_gradual"));
    ui->topCustomView->setGradient(bands, QPointF(0, 0), QPointF(0, 1));
    ui->middleCustomView->setBackgroundColor(QColor(82, 120, 150));
    ui->bottomCustomView->setGradient(bands, QPointF(0, 0), QPointF(0, 1));

    styleText(ui->topTitle, QStringLiteral("Brimlow PDF Compressor"), "top_title_font", UIUtil::Center);
    styleText(ui->filterTextField, QStringLiteral("Filter:"), "filter_title_font", UIUtil::Right);
    styleText(ui->emptyTextField, QStringLiteral("Drop your files here"), "top_empty_title_font",
              UIUtil::Center);
    UIUtil::setPopup(ui->sortByBtn);

    const MyUI buttonFont = UIInfo::nsMyUI(QStringLiteral("preview_font"));
    UIUtil::setBtnAttribute(ui->previewBtn, QStringLiteral("Preview"), buttonFont, false);
    setBtn(ui->previewBtn, 5);
    UIUtil::setBtnAttribute(ui->saveasBtn, QStringLiteral("Save As"), buttonFont, false);
    setBtn(ui->saveasBtn, 5);
    UIUtil::setBtnAttribute(ui->saveBtn, QStringLiteral("Save"), buttonFont, false);
    setBtn(ui->saveBtn, 5);

    styleText(ui->originalTextField, QStringLiteral("Original Size : -- --"), "middle_info_font",
              UIUtil::Center);
    styleText(ui->afterSizeTextField, afterSizeUnknown, "middle_info_font", UIUtil::Center);

    ui->imageViews->setImage(AppImages::pixmap(QStringLiteral("Drop"), ui->imageViews->size(),
                                               devicePixelRatioF())
                                 .toImage());
    ui->emptyImageView->setImage(AppImages::pixmap(QStringLiteral("TransferBtn"),
                                                   QSize(96, 96), devicePixelRatioF())
                                     .toImage());
    hideHistoryList();
    // The window may be shown again during a compression, so the progress area follows the flag
    // instead of starting hidden.
    ui->progressView->setVisible(AppState::isScanning);

    ui->moreToolkitBtn->setIcon(AppImages::icon(QStringLiteral("BrimlowLogo")));
    UIUtil::setBtnAttribute(ui->moreToolkitBtn, QStringLiteral("More Tools"),
                            UIInfo::nsMyUI(QStringLiteral("more_toolkit_font")), false);
    setBtn(ui->moreToolkitBtn, 5);

    // With records in the history and no job running, the result labels are shown and the two
    // failure labels are left as they are. Otherwise all of them are hidden, along with the tools
    // button.
    if (m_history && !m_history->store().cates.isEmpty() && !AppState::isScanning) {
        ui->reduceTextField->show();
        ui->reducePercentTextField->show();
        ui->moreToolkitBtn->show();
    } else {
        ui->reduceFailTextField->hide();
        ui->reduceReasonTextField->hide();
        ui->reduceTextField->hide();
        ui->reducePercentTextField->hide();
        ui->moreToolkitBtn->hide();
    }
}

// Null until the window has first been shown, so callers must check the pointer.
const CategoryService *ViewController::store() const
{
    return m_history ? &m_history->store() : nullptr;
}

// Null both before the history model exists and when the model itself has no current record.
CategoryInfoPtr ViewController::currentRecord() const
{
    return m_history ? m_history->currentRecord() : nullptr;
}

// Creates the model once; later calls only bring the table's selection back in line with it. If
// the model names no row, the selection is left untouched.
void ViewController::initData()
{
    if (!m_history) {
        m_history = new HistoryModel(this);
        ui->categoryTableView->setModel(m_history);
    }
    if (const std::optional<int> row = m_history->rowToSelect())
        ui->categoryTableView->selectRow(*row);
}

// Queues the files and tries to start the first. If a compression is running they simply wait, and
// endRequest picks them up.
void ViewController::offerFiles(const QList<QUrl> &urls)
{
    m_pendingFiles.append(urls);
    offerNextFile();
}

void ViewController::offerNextFile()
{
    if (AppState::isScanning || m_pendingFiles.isEmpty())
        return;
    // The file leaves the queue before it is processed, so a refused file is dropped and not
    // offered again.
    processURL({m_pendingFiles.takeFirst()});
}

void ViewController::endRequest()
{
    // Listeners hear of the end before the next file is started. With files A and B offered and A
    // refused, A's call returns completely, and B starts from the event loop.
    emit requestEnded();
    // The next command-line file waits for the event loop, so a refusal never recurses.
    if (!m_pendingFiles.isEmpty())
        QMetaObject::invokeMethod(this, &ViewController::offerNextFile, Qt::QueuedConnection);
}

// Runs before a file is checked, so the previous result disappears even when the new file is
// refused. It also shows the progress area, which each refusal in processURL has to hide again.
void ViewController::resetResultArea()
{
    ui->reduceTextField->hide();
    ui->reducePercentTextField->hide();
    ui->moreToolkitBtn->hide();
    ui->progressView->show();
    ui->reduceFailTextField->hide();
    ui->reduceReasonTextField->hide();
    styleText(ui->afterSizeTextField, afterSizeUnknown, "middle_info_font", UIUtil::Center);
}

// Handles only the first URL of the list. Once past the busy check, a refused file still goes
// through endRequest, because waiting files depend on that call to move on.
void ViewController::processURL(const QList<QUrl> &urls)
{
    if (AppState::isScanning || urls.isEmpty())
        return;
    const QUrl url = urls.first();
    resetResultArea();

    const QString urlText = FileUrl::absoluteText(url);
    if (!pathExtension(urlText).contains(QStringLiteral("pdf"))) {
        ui->progressView->hide();
        endRequest();
        return;
    }
    const std::optional<qint64> size = fileSize(handleURL(url));
    // There is no model to hold the record until the window has been shown, so a file offered
    // earlier is refused like an unreadable one.
    if (!m_history || !size) {
        ui->progressView->hide();
        endRequest();
        return;
    }

    auto record = CategoryInfoPtr::create();
    record->title = urlText.section(QLatin1Char('/'), -1);
    record->size = *size;
    record->url = url;
    record->originalSize = *size;
    // Marks a record without a result; categoryClickEvent treats only sizes above 0 as a success.
    record->afterSize = -1;
    m_history->appendRecord(record);
    // Busy from acceptance on: a second drop or a command-line file can never start a second job.
    AppState::isScanning = true;

    // The job starts from this callback, after measuring, because it needs the page size. A
    // document that could not be measured arrives as nullopt and is still compressed, with a page
    // size of 0 by 0.
    handleURL([this, record, url](const std::optional<PdfPages::Measure> &measure) {
        startCompression(record, url, measure);
    });
}

void ViewController::handleURL(const Measured &then)
{
    initData();
    const CategoryInfoPtr record = currentRecord();
    if (!record)
        return;
    styleText(ui->originalTextField,
              QStringLiteral("Original Size : ")
                  + ByteCountFormatter::stringFromByteCount(record->originalSize),
              "middle_info_font", UIUtil::Center);
    ui->emptyImageView->hide();
    ui->emptyTextField->hide();
    getPDFImage(then);
}

// Measures the current record's document and renders its first page on the worker, then finishes
// on the main thread. An empty `then` means display only, as when a history row is clicked.
void ViewController::getPDFImage(const Measured &then)
{
    const CategoryInfoPtr record = currentRecord();
    if (!record) {
        if (then)
            then(std::nullopt);
        return;
    }
    const QString path = handleURL(record->url);
    // Numbers the requests so that only the newest one changes the page view. If row A is clicked
    // as request 1 and row B as request 2, A's result no longer matches and its page is not
    // displayed, though its thumbnail is still kept and its callback still called.
    const quint64 request = ++m_pageRequest;
    // Raises each dimension separately to at least 300 by 400: a 250 by 600 view gives a 300 by
    // 600 target.
    const QSize target = ui->pdfImageView->deviceSize().expandedTo(QSize(300, 400));
    const qreal ratio = devicePixelRatioF();
    const bool needsThumbnail = record->images.isNull();
    QPointer<ViewController> self(this);
    // Measuring is off the main thread too: a huge or damaged file must never freeze the window.
    m_renderPool.start([self, record, path, target, ratio, request, needsThumbnail, then] {
        const std::optional<PdfPages::Measure> measure = PdfPages::measure(path);
        QImage page;
        QImage thumbnail;
        if (measure) {
            page = PdfPages::renderPage(path, 0, target);
            // The pixels are device pixels; the ratio tells Qt their logical size, so 600 pixels
            // at ratio 2 cover 300 units.
            page.setDevicePixelRatio(ratio);
            if (needsThumbnail && !page.isNull())
                thumbnail = page.scaled(thumbnailSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        }
        if (!self)
            return;
        QMetaObject::invokeMethod(
            self.data(),
            [self, record, measure, page, thumbnail, request, then] {
                // Checked again because the window may have gone between posting and running this
                // call.
                if (!self)
                    return;
                // Another request for the same record may have stored a thumbnail since
                // needsThumbnail was read.
                if (!thumbnail.isNull() && record->images.isNull()) {
                    record->images = thumbnail;
                    self->m_history->recordChanged(record);
                }
                if (request == self->m_pageRequest) {
                    // A document that cannot be measured keeps the last good page size, but never
                    // shows the previous document's page.
                    if (measure) {
                        self->outputW = measure->height;
                        self->outputL = measure->width;
                        self->pageCount = measure->pageCount;
                    }
                    self->ui->pdfImageView->setImage(page);
                    if (measure)
                        emit self->pageShown();
                }
                // Called even for an outdated request: clicking another row while a new document
                // is being measured must not cancel its compression.
                if (then)
                    then(measure);
            },
            Qt::QueuedConnection);
    });
}

// Copies all the job needs into the request on the main thread, so changing the filter during the
// run affects only later jobs.
void ViewController::startCompression(const CategoryInfoPtr &record, const QUrl &url,
                                      const std::optional<PdfPages::Measure> &measure)
{
    // The folder may have been deleted while the program runs.
    WorkingFolder::ensureExists();
    CompressionRequest request;
    request.source = handleURL(url);
    request.workingFolder = handleURL(WorkingFolder::url());
    for (const CategoryInfoPtr &earlier : std::as_const(m_history->store().cates)) {
        // Gathers the files that history records already point to, so the job knows which outputs
        // are taken.
        if (earlier->afterURL)
            request.outputsInUse.insert(handleURL(*earlier->afterURL));
    }
    // The page size travels with the job: later selections cannot change it.
    request.pageWidth = measure ? measure->width : 0;
    request.pageHeight = measure ? measure->height : 0;
    request.percent = AppState::pdfPercent;
    request.quality = pdfQuality.load();
    request.isAutomatic = isAutomatic.load();

    auto job = std::make_shared<CompressionJob>(std::move(request));
    // The worker's lambda shares ownership, so the job outlives a reset of m_job while run() is
    // still going.
    m_job = job;
    QPointer<ViewController> self(this);
    // The window may be gone by the time the worker reports: it is only reached through `self`.
    job->outputChosen = [self, record](const QString &output) {
        if (!self)
            return;
        // Calls queued to one object run in posting order, so a path announced during run()
        // reaches startJob before the result reaches reportResult.
        QMetaObject::invokeMethod(
            self.data(), [self, record, output] { if (self) self->startJob(record, output); },
            Qt::QueuedConnection);
    };
    QThreadPool::globalInstance()->start([self, job, record] {
        const CompressionResult result = job->run();
        if (!self)
            return;
        QMetaObject::invokeMethod(
            self.data(),
            [self, job, record, result] {
                // Only the job still held in m_job may report; a result from any other is ignored.
                if (self && self->m_job == job)
                    self->reportResult(record, result);
            },
            Qt::QueuedConnection);
    });
}

// Only asks the job to stop. m_job and the busy flag stay set until the result comes back through
// reportResult.
void ViewController::stopCompression()
{
    if (m_job)
        m_job->stop();
}

void ViewController::startJob(const CategoryInfoPtr &record, const QString &output)
{
    // The record points to the output while it is still being written, which is why the save
    // actions first check isScanning. reportResult later confirms the path or clears it on
    // failure.
    record->afterURL = QUrl::fromLocalFile(output);
    ui->progressView->show();
    ui->progressIndicator->setRange(0, 0);
    styleText(ui->progressDescLabel, QStringLiteral("Please Wait..."), "middle_progress_desc_font",
              UIUtil::Center);
}

void ViewController::reportResult(const CategoryInfoPtr &record, const CompressionResult &result)
{
    // The job and flag are cleared before endRequest, or the next file would find the window still
    // busy.
    m_job.reset();
    AppState::isScanning = false;
    ui->progressView->hide();
    // A stopped run shows neither success nor failure.
    if (result.reason == FailureReason::Stopped) {
        endRequest();
        return;
    }
    // An empty output path is the sign that nothing was kept; the reason then goes into the
    // record, so that choosing its row later shows the same message.
    if (result.outputPath.isEmpty()) {
        // A record only ever points at its own result.
        record->afterURL.reset();
        record->failureReason = failureReasonText(result.reason);
        showFailure(record->failureReason);
    } else {
        record->afterURL = QUrl::fromLocalFile(result.outputPath);
        record->afterSize = result.outputSize;
        showSuccess(record, result.outputSize);
    }
    m_history->recordChanged(record);
    endRequest();
}

// Serves both a finished job and a chosen history row, so it sets every result label and relies on
// nothing left from before.
void ViewController::showSuccess(const CategoryInfoPtr &record, qint64 size)
{
    styleText(ui->afterSizeTextField,
              QStringLiteral("After Size : ") + ByteCountFormatter::stringFromByteCount(size),
              "middle_info_font", UIUtil::Center);
    ui->reduceTextField->show();
    ui->reducePercentTextField->show();
    ui->reduceFailTextField->hide();
    ui->reduceReasonTextField->hide();
    ui->moreToolkitBtn->show();
    styleText(ui->reduceTextField, QStringLiteral("Size reduced by "), "middle_reduced_font",
              UIUtil::Right);
    // Share saved, in doubles so the fraction survives: from 2,000,000 to 500,000 bytes gives
    // 1,500,000 / 2,000,000 * 100, shown as "75.00%". An output larger than the original gives a
    // negative figure.
    const double saved = double(record->originalSize - size) / double(record->originalSize) * 100;
    styleText(ui->reducePercentTextField, QString::asprintf("%.2f%%", saved),
              "middle_reduced_percent_font", UIUtil::Left);
}

void ViewController::showFailure(const QString &reason)
{
    ui->reduceTextField->hide();
    ui->reducePercentTextField->hide();
    styleText(ui->afterSizeTextField, afterSizeUnknown, "middle_info_font", UIUtil::Center);
    ui->reduceFailTextField->show();
    ui->moreToolkitBtn->show();
    styleText(ui->reduceFailTextField, failureText, "middle_reduced_fail_font", UIUtil::Center);
    styleText(ui->reduceReasonTextField, reason, "middle_reduced_reason_font", UIUtil::Center);
    // An empty reason hides its line and leaves only the general failure text.
    ui->reduceReasonTextField->setVisible(!reason.isEmpty());
    styleText(ui->reducePercentTextField, QString(), "middle_reduced_percent_font", UIUtil::Left);
}

void ViewController::categoryClickEvent(qint64 row)
{
    if (m_history && !m_history->chooseRow(row)) {
        // The highlight must keep showing the record that Save and Preview act on; the view is
        // still handling the user's input, so it moves back afterwards.
        QMetaObject::invokeMethod(
            this, [this] { ui->categoryTableView->selectRow(int(m_history->currentRow())); },
            Qt::QueuedConnection);
        return;
    }
    // No callback is passed, so choosing a row shows its page without starting a compression.
    getPDFImage();
    const CategoryInfoPtr record = currentRecord();
    if (!record) {
        showFailure(QString());
        return;
    }
    styleText(ui->originalTextField,
              QStringLiteral("Original Size : ")
                  + ByteCountFormatter::stringFromByteCount(record->originalSize),
              "middle_info_font", UIUtil::Center);
    if (record->afterSize > 0)
        showSuccess(record, record->afterSize);
    else
        showFailure(record->failureReason);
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
    const QUrl page(productsPage);
    if (page.isValid())
        QDesktopServices::openUrl(page);
}

void ViewController::chooseDPIAction()
{
    const QualityChoice choice = qualityChoiceForTag(ui->sortByBtn->currentData().toLongLong());
    isAutomatic = choice.isAutomatic;
    // Quality is overwritten only when the choice carries a value; otherwise the earlier one
    // stays.
    if (choice.pdfQuality)
        pdfQuality = *choice.pdfQuality;
    if (choice.opensConfigure) {
        // This choice only opens the dialog; nothing is compressed yet.
        ConfigureWindow::open(this);
        return;
    }
    if (const CategoryInfoPtr record = currentRecord())
        processURL({record->url});
}

void ViewController::openAction()
{
    if (AppState::isScanning)
        return;
    const CategoryInfoPtr record = currentRecord();
    if (!record)
        return;
    if (!record->afterURL) {
        Alert::show(cannotSave, record->failureReason);
        return;
    }
    const QUrl folder = record->url.adjusted(QUrl::RemoveFilename);
    const QString target = handleURL(SavedCopy::chooseTarget(folder, record->url));
    if (!SavedCopy::copyExclusive(handleURL(*record->afterURL), target)) {
        Alert::show(cannotSave);
        return;
    }
    FileReveal::reveal(target, this, [](bool revealed) {
        if (!revealed)
            Alert::show(cannotOpen);
    });
}

void ViewController::saveasAction()
{
    // The output may still be half written while a compression runs.
    if (AppState::isScanning)
        return;
    // A record whose compression kept nothing has nothing to save: say why before any folder.
    if (const CategoryInfoPtr record = currentRecord(); record && !record->afterURL
                                                        && !record->failureReason.isEmpty()) {
        Alert::show(cannotSave, record->failureReason);
        return;
    }
    QString start = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (start.isEmpty() || !QFileInfo(start).isDir())
        start = QDir::homePath();
    auto *chooser = new QFileDialog(this, QStringLiteral("Choose a Folder"), start);
    chooser->setObjectName(QStringLiteral("saveAsFolderChooser"));
    chooser->setFileMode(QFileDialog::Directory);
    chooser->setOption(QFileDialog::ShowDirsOnly, true);
    // open() returns immediately, so the chooser lives on the heap and deletes itself once closed.
    chooser->setAttribute(Qt::WA_DeleteOnClose);
    chooser->setWindowModality(Qt::WindowModal);
    connect(chooser, &QDialog::accepted, this, [this, chooser] {
        const QList<QUrl> urls = chooser->selectedUrls();
        if (urls.isEmpty())
            return;
        const QUrl folder = urls.first();
        // The rest waits for the chooser to be gone.
        QMetaObject::invokeMethod(
            this,
            [this, folder] {
                // Read afresh, because the selection or the busy state may have changed since the
                // chooser was opened.
                const CategoryInfoPtr record = currentRecord();
                if (AppState::isScanning || !record)
                    return;
                // The window gets its input through these static members, so both are set before
                // it opens.
                ConfigureSaveAsViewController::openURL = folder;
                ConfigureSaveAsViewController::pdfInfo = record;
                ConfigureSaveAsWindow::open(this);
            },
            Qt::QueuedConnection);
    });
    chooser->open();
}

void ViewController::previewAction()
{
    if (!currentRecord())
        return;
    PreviewPanel *panel = PreviewPanel::sharedPreviewPanel();
    if (!panel)
        return;
    panel->setParentWindow(this);
    panel->setDelegate(this);
    panel->setDataSource(this);
    // Comes last because the panel asks its data source for the item during this call.
    panel->makeKeyAndOrderFront();
}

qint64 ViewController::numberOfPreviewItems(PreviewPanel *)
{
    // The panel previews just the current record, so previewPanel can ignore the index.
    return 1;
}

QUrl ViewController::previewPanel(PreviewPanel *, qint64)
{
    const CategoryInfoPtr record = currentRecord();
    // Gives the source document, not the compressed output; without a record the URL has an empty
    // path.
    return record ? record->url : QUrl::fromLocalFile(QString());
}
