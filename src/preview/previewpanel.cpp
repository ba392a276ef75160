#include "preview/previewpanel.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QThreadPool>
#include <QTimer>
#include <QWindow>

namespace {

constexpr QSize kDefaultSize(520, 720);
constexpr int kCachedPages = 30;
constexpr int kRenderThreads = 2;
constexpr int kResizeSettleMs = 150;

const QColor kBackground(96, 96, 96);
const QColor kPageEdge(0, 0, 0, 90);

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
    setWindowTitle(tr("Preview"));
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

void PreviewPanel::showItem(const QPersistentModelIndex &index, int urlRole)
{
    m_index = index;
    m_urlRole = urlRole;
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
    return m_reason.isEmpty() ? QString() : tr("This document cannot be shown.") + u'\n' + m_reason;
}

int PreviewPanel::pageCount() const
{
    return m_layout.pageCount();
}

int PreviewPanel::renderedPageCount() const
{
    int count = 0;
    for (auto it = m_rendered.cbegin(); it != m_rendered.cend(); ++it) {
        if (it->deviceSize == deviceSizeFor(it.key()))
            ++count;
    }
    return count;
}

bool PreviewPanel::isPageRendered(int index) const
{
    const auto it = m_rendered.constFind(index);
    return it != m_rendered.cend() && it->deviceSize == deviceSizeFor(index);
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
    setWindowTitle(info.fileName().isEmpty() ? tr("Preview") : info.fileName());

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
    // The destructor waits for the pool, so `this` outlives the job.
    m_loadPool->start([this, path, load] {
        const PdfPages::PageSizes pages = PdfPages::pageSizes(path);
        QMetaObject::invokeMethod(
            this, [this, load, pages] { pagesRead(load, pages); }, Qt::QueuedConnection);
    });
}

void PreviewPanel::pagesRead(quint64 load, const PdfPages::PageSizes &pages)
{
    if (load != m_load)
        return;
    switch (pages.status) {
    case PdfPages::PageSizes::NotPdf:
        return showUnavailable(tr("The file is not a readable PDF."));
    case PdfPages::PageSizes::Locked:
        return showUnavailable(tr("The document is locked with a password."));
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

void PreviewPanel::resetRendering()
{
    // Results of jobs still running come back with the old generation and are dropped.
    ++m_generation;
    m_renderPool->clear();
    m_inFlight.clear();
    m_rendered.clear();
    m_failed.clear();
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

QSize PreviewPanel::deviceSizeFor(int index) const
{
    const QRect page = m_layout.pageRect(index);
    if (page.isNull())
        return QSize();
    const qreal ratio = devicePixelRatioF();
    return QSize(qRound(page.width() * ratio), qRound(page.height() * ratio));
}

void PreviewPanel::scheduleRenders()
{
    if (m_layout.pageCount() == 0 || !isVisible() || m_resizeTimer->isActive())
        return;

    const int height = viewport()->height();
    const QList<int> wanted = m_layout.pagesToRender(verticalScrollBar()->value(), height, height / 2);
    // Only as many jobs as threads: pages scrolled past before their turn are never rendered.
    for (const int index : wanted) {
        if (m_inFlight.size() >= m_renderPool->maxThreadCount())
            break;
        if (m_inFlight.contains(index) || m_failed.contains(index) || isPageRendered(index))
            continue;
        startRender(index, deviceSizeFor(index));
    }
}

void PreviewPanel::startRender(int index, const QSize &deviceSize)
{
    m_inFlight.insert(index, deviceSize);
    const QString path = m_path;
    const quint64 generation = m_generation;
    // The destructor waits for the pool, so `this` outlives every job.
    m_renderPool->start([this, path, index, deviceSize, generation] {
        const QImage image = PdfPages::renderPage(path, index, deviceSize);
        QMetaObject::invokeMethod(
            this, [this, generation, index, deviceSize, image] {
                pageRendered(generation, index, deviceSize, image);
            },
            Qt::QueuedConnection);
    });
}

void PreviewPanel::pageRendered(quint64 generation, int index, const QSize &deviceSize,
                                const QImage &image)
{
    if (generation != m_generation)
        return;
    m_inFlight.remove(index);
    if (image.isNull()) {
        m_failed.insert(index);
    } else {
        m_rendered.insert(index, RenderedPage{image, deviceSize});
        evictFarPages();
    }
    viewport()->update(pageRect(index).adjusted(-1, -1, 1, 1));
    scheduleRenders();
}

void PreviewPanel::evictFarPages()
{
    const int height = viewport()->height();
    const QList<int> far = m_layout.pagesToEvict(m_rendered.keys(), verticalScrollBar()->value(),
                                                 height, height / 2, kCachedPages);
    for (const int index : far)
        m_rendered.remove(index);
}

void PreviewPanel::paintEvent(QPaintEvent *event)
{
    QPainter painter(viewport());
    const QRect dirty = event->rect();
    painter.fillRect(dirty, kBackground);
    if (!m_reason.isEmpty()) {
        paintMessage(painter);
        return;
    }
    if (m_layout.pageCount() == 0)
        return;

    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    for (int index = m_layout.pageAt(verticalScrollBar()->value() + dirty.top());
         index < m_layout.pageCount(); ++index) {
        const QRect page = pageRect(index);
        if (page.top() > dirty.bottom())
            break;
        if (!page.adjusted(-1, -1, 1, 1).intersects(dirty))
            continue;
        painter.fillRect(page.adjusted(-1, -1, 1, 1), kPageEdge);
        painter.fillRect(page, Qt::white);
        const auto rendered = m_rendered.constFind(index);
        if (rendered != m_rendered.cend()) {
            // Until a re-render at a new width arrives, the old image is stretched to fit.
            const QSizeF size = QSizeF(rendered->image.size()).scaled(page.size(), Qt::KeepAspectRatio);
            const QPointF origin(page.x() + (page.width() - size.width()) / 2,
                                 page.y() + (page.height() - size.height()) / 2);
            painter.drawImage(QRectF(origin, size), rendered->image);
        } else if (m_failed.contains(index)) {
            painter.setPen(Qt::darkGray);
            painter.drawText(page, Qt::AlignCenter | Qt::TextWordWrap,
                             tr("This page cannot be shown."));
        }
    }
}

void PreviewPanel::paintMessage(QPainter &painter)
{
    const QString title = tr("This document cannot be shown.");
    QFont titleFont = font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.25);
    const int flags = Qt::AlignHCenter | Qt::TextWordWrap;
    const QRect area = viewport()->rect().adjusted(3 * PageLayout::Gap, 0, -3 * PageLayout::Gap, 0);
    const QRect titleBounds = QFontMetrics(titleFont).boundingRect(area, flags, title);
    const QRect reasonBounds = fontMetrics().boundingRect(area, flags, m_reason);
    const int spacing = PageLayout::Gap / 2;
    const int top = (area.height() - titleBounds.height() - spacing - reasonBounds.height()) / 2;

    painter.setPen(QColor(245, 245, 245));
    painter.setFont(titleFont);
    painter.drawText(QRect(area.left(), top, area.width(), titleBounds.height()), flags, title);
    painter.setPen(QColor(215, 215, 215));
    painter.setFont(font());
    painter.drawText(QRect(area.left(), top + titleBounds.height() + spacing, area.width(),
                           reasonBounds.height()),
                     flags, m_reason);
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
        QAbstractScrollArea::keyPressEvent(event);
    }
}
