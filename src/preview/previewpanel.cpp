#include "preview/previewpanel.h"

#include "engine/job/failurereason.h"
#include "engine/pdf/pdffile.h"
#include "preview/previewlog.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QKeyEvent>
#include <QScrollBar>
#include <QThreadPool>
#include <QTimer>
#include <QWindow>

namespace {

constexpr QSize kDefaultSize(520, 720);
constexpr int kRenderThreads = 2;
constexpr int kResizeSettleMs = 150;

// The title while no document gives its file name.
QString untitled()
{
    return PreviewPanel::tr("Preview");
}

} // namespace

PreviewPanel::PreviewPanel(QWidget *parent)
    : QAbstractScrollArea(parent)
{
    setWindowFlags(Qt::Tool);
    // A helper window: closing the main window quits even while the panel is open.
    setAttribute(Qt::WA_QuitOnClose, false);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    setWindowTitle(untitled());
    setMinimumSize(160, 160);
    resize(kDefaultSize);

    // Reading a huge or damaged document's page tree can take a while; one reading at a time.
    m_loadPool = new QThreadPool(this);
    m_loadPool->setMaxThreadCount(1);
    m_renderPool = new QThreadPool(this);
    m_renderPool->setMaxThreadCount(kRenderThreads);

    // A resize drag changes the width many times a second; render once it settles.
    m_resizeTimer = new QTimer(this);
    m_resizeTimer->setSingleShot(true);
    m_resizeTimer->setInterval(kResizeSettleMs);
    connect(m_resizeTimer, &QTimer::timeout, this, &PreviewPanel::scheduleRenders);

    // A panel without an owner may outlive the event loop; no job may still run while the
    // process ends.
    connect(qApp, &QCoreApplication::aboutToQuit, this, &PreviewPanel::stopJobs);
}

PreviewPanel::~PreviewPanel()
{
    // Jobs post their results to `this`: none may run once it is gone.
    stopJobs();
}

void PreviewPanel::stopJobs()
{
    m_loadPool->clear();
    m_renderPool->clear();
    m_loadPool->waitForDone();
    m_renderPool->waitForDone();
}

void PreviewPanel::showItem(const QPersistentModelIndex &index, int urlRole, const Password &password)
{
    m_index = index;
    m_urlRole = urlRole;
    m_password = password;
    reloadData();
    show();
    raise();
    activateWindow();
    setFocus(Qt::ActiveWindowFocusReason);
}

void PreviewPanel::reloadData()
{
    loadItem(m_index.isValid() ? m_index.data(m_urlRole).toUrl() : QUrl());
}

QUrl PreviewPanel::currentItem() const
{
    return m_item;
}

QString PreviewPanel::statusText() const
{
    return m_reason.isEmpty() ? QString() : unavailableTitle() + u'\n' + m_reason;
}

int PreviewPanel::pageCount() const
{
    return m_layout.pageCount();
}

QRect PreviewPanel::pageRect(int index) const
{
    return m_layout.pageRect(index).translated(0, -verticalScrollBar()->value());
}

void PreviewPanel::loadItem(const QUrl &url)
{
    const QString path = url.isLocalFile() ? url.toLocalFile() : QString();
    const QFileInfo info(path);

    // Asking again for the unchanged document keeps the reader's place.
    if (url == m_item && m_reason.isEmpty() && m_layout.pageCount() > 0 && info.isFile()
        && info.size() == m_fileSize
        && info.lastModified().toMSecsSinceEpoch() == m_fileModified) {
        emit itemLoaded();
        return;
    }

    discardDocument();
    m_item = url;
    m_path = path;
    setWindowTitle(info.fileName().isEmpty() ? untitled() : info.fileName());

    if (url.isEmpty() || (url.isLocalFile() && path.isEmpty()))
        return showUnavailable(tr("There is no document to show."));
    if (!url.isLocalFile())
        return showUnavailable(tr("The item is not a file on this computer."));
    if (!info.exists())
        return showUnavailable(tr("The file no longer exists."));
    if (info.isDir())
        return showUnavailable(tr("The item is a folder, not a PDF document."));
    // Pipes and devices are never opened: reading one could block for good.
    if (!info.isFile())
        return showUnavailable(tr("The file is not a readable PDF."));
    if (!info.isReadable())
        return showUnavailable(tr("The file cannot be read."));
    if (info.size() == 0)
        return showUnavailable(tr("The file is empty."));

    m_fileSize = info.size();
    m_fileModified = info.lastModified().toMSecsSinceEpoch();
    const quint64 load = m_load;
    const Password password = m_password;
    // The destructor waits for the pool, so `this` outlives the job.
    m_loadPool->start([this, path, load, password] {
        const PdfPages::PageSizes pages = PdfPages::pageSizes(path, password);
        // Told apart as the compression tells them, so that both say the same of one file.
        const bool pdfHeader = pages.status == PdfPages::PageSizes::NotPdf && PdfFile::looksLikePdf(path);
        QMetaObject::invokeMethod(
            this, [this, load, pages, pdfHeader] { pagesRead(load, pages, pdfHeader); },
            Qt::QueuedConnection);
    });
}

QString PreviewPanel::unavailableTitle()
{
    return tr("This document cannot be shown.");
}

void PreviewPanel::pagesRead(quint64 load, const PdfPages::PageSizes &pages, bool pdfHeader)
{
    if (load != m_load)
        return;
    switch (pages.status) {
    case PdfPages::PageSizes::NotPdf:
        return showUnavailable(failureReasonText(pdfHeader ? FailureReason::Damaged : FailureReason::NotPdf));
    case PdfPages::PageSizes::Locked:
        return showUnavailable(failureReasonText(m_password.isEmpty() ? FailureReason::Protected
                                                                      : FailureReason::WrongPassword));
    case PdfPages::PageSizes::NoPages:
        return showUnavailable(tr("The document has no pages."));
    case PdfPages::PageSizes::Readable:
        break;
    }
    m_layout.setPageSizes(pages.sizes);
    relayout();
    scheduleRenders();
    emit itemLoaded();
}

void PreviewPanel::showUnavailable(const QString &reason)
{
    // An empty item is no document that failed.
    if (!m_item.isEmpty())
        qCInfo(lcPreview).noquote() << QStringLiteral("cannot show %1: %2").arg(m_item.toDisplayString(), reason);
    m_reason = reason;
    relayout();
    emit itemLoaded();
}

void PreviewPanel::discardDocument()
{
    resetRendering();
    // A reading still running comes back with the old number and is dropped.
    ++m_load;
    m_loadPool->clear();
    m_reason.clear();
    m_layout.setPageSizes({});
    m_fileSize = -1;
    m_fileModified = 0;
    relayout();
}

void PreviewPanel::setReferenceWidth(qreal points)
{
    m_layout.setReferenceWidth(points);
    relayout();
    scheduleRenders();
}

qreal PreviewPanel::widestPage() const
{
    return m_layout.widestPage();
}

void PreviewPanel::relayout()
{
    QScrollBar *bar = verticalScrollBar();
    // Keep the place at the top of the view, within its page, across the change.
    const PageLayout::Anchor anchor = m_layout.anchorAt(bar->value());

    // The bar takes its width from the pages only when they do not fit without it.
    const QSize available = maximumViewportSize();
    m_layout.setWidth(available.width());
    if (m_layout.contentHeight() > available.height())
        m_layout.setWidth(available.width() - bar->sizeHint().width());

    bar->setRange(0, qMax(0, m_layout.contentHeight() - available.height()));
    bar->setPageStep(available.height());
    bar->setSingleStep(qMax(20, available.height() / 20));
    bar->setValue(m_layout.positionOf(anchor));
    viewport()->update();
}

void PreviewPanel::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    const int oldWidth = m_layout.width();
    relayout();
    if (m_layout.width() != oldWidth && isVisible())
        m_resizeTimer->start();
    else
        scheduleRenders();
}

void PreviewPanel::scrollContentsBy(int dx, int dy)
{
    viewport()->scroll(dx, dy);
    scheduleRenders();
}

void PreviewPanel::showEvent(QShowEvent *event)
{
    QAbstractScrollArea::showEvent(event);
    if (QWindow *window = windowHandle()) {
        connect(window, &QWindow::screenChanged, this, &PreviewPanel::scheduleRenders,
                Qt::UniqueConnection);
    }
    scheduleRenders();
}

void PreviewPanel::hideEvent(QHideEvent *event)
{
    QAbstractScrollArea::hideEvent(event);
    // A hidden panel holds no images; showing it again renders what is in view.
    resetRendering();
}

void PreviewPanel::keyPressEvent(QKeyEvent *event)
{
    // The framework scrolls by line and page with the arrows and page keys; these are the rest.
    QScrollBar *bar = verticalScrollBar();
    switch (event->key()) {
    case Qt::Key_Escape:
        // Inside another window the key is that window's: a pane never hides itself.
        if (!isWindow())
            break;
        close();
        return;
    case Qt::Key_Space:
        bar->triggerAction(event->modifiers() & Qt::ShiftModifier ? QAbstractSlider::SliderPageStepSub
                                                                  : QAbstractSlider::SliderPageStepAdd);
        return;
    case Qt::Key_Home:
        bar->triggerAction(QAbstractSlider::SliderToMinimum);
        return;
    case Qt::Key_End:
        bar->triggerAction(QAbstractSlider::SliderToMaximum);
        return;
    default:
        break;
    }
    QAbstractScrollArea::keyPressEvent(event);
}
