/*
 * Shows a PDF as one scrolling column of pages, drawn from images that worker threads produce.
 * loadItem reads the page sizes, relayout turns them into positions, and scheduleRenders starts
 * jobs for the pages in or near the view. Each result returns to the GUI thread through
 * pageRendered, which stores it, repaints the page and schedules again. Members are changed on the
 * GUI thread only; a generation number separates current results from those of an earlier document
 * or an earlier showing. A document that cannot be shown leaves no pages and a reason text, which
 * is painted instead.
 */
#include "previewpanel.h"

#include "pdfpages.h"

#include <poppler-document.h>
#include <poppler-page.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QThreadPool>
#include <QTimer>
#include <QWheelEvent>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

constexpr QSize kDefaultSize(520, 720);
constexpr int kGap = 12;            // between pages and around them
// Beyond this many images, those farthest from the middle of the view are dropped first.
constexpr int kCachedPages = 30;
constexpr int kRenderThreads = 2;
constexpr int kResizeSettleMs = 150;
constexpr qreal kTallestAspect = 20; // height over width; keeps absurd pages from swallowing the layout
// Stands in for the leading pages of a document until one with a usable size is found.
const QSizeF kFallbackPageSize(612, 792);

const QColor kBackground(96, 96, 96);
const QColor kPageEdge(0, 0, 0, 90);

} // namespace

PreviewPanel *PreviewPanel::s_shared = nullptr;

// Made on the first call. The destructor resets s_shared, so a call after the panel was deleted,
// for instance along with its parent window, makes a new one.
PreviewPanel *PreviewPanel::sharedPreviewPanel()
{
    if (!s_shared)
        s_shared = new PreviewPanel;
    return s_shared;
}

bool PreviewPanel::sharedPreviewPanelExists()
{
    return s_shared != nullptr;
}

PreviewPanel::PreviewPanel(QWidget *parent)
    : QWidget(parent, Qt::Tool)
{
    // A helper window: closing the main window quits even while the panel is open.
    setAttribute(Qt::WA_QuitOnClose, false);
    // Holds because paintEvent fills the whole exposed area first. Without that fill, old pixels
    // would stay between the pages.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    setWindowTitle(tr("Preview"));
    setMinimumSize(160, 160);
    resize(kDefaultSize);

    m_scrollBar = new QScrollBar(Qt::Vertical, this);
    m_scrollBar->hide();
    connect(m_scrollBar, &QScrollBar::valueChanged, this, [this] {
        update();
        scheduleRenders();
    });

    m_renderPool = new QThreadPool(this);
    m_renderPool->setMaxThreadCount(kRenderThreads);

    // A resize drag changes the width many times a second; render once it settles.
    m_resizeTimer = new QTimer(this);
    m_resizeTimer->setSingleShot(true);
    m_resizeTimer->setInterval(kResizeSettleMs);
    connect(m_resizeTimer, &QTimer::timeout, this, &PreviewPanel::scheduleRenders);

    // The shared panel may outlive the event loop; no render may still run while the process ends.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] {
        m_renderPool->clear();
        m_renderPool->waitForDone();
    });
}

PreviewPanel::~PreviewPanel()
{
    // Queued jobs are dropped and running ones finish before the members go away. Results already
    // posted to this object are discarded by Qt with it.
    m_renderPool->clear();
    m_renderPool->waitForDone();
    if (s_shared == this)
        s_shared = nullptr;
}

void PreviewPanel::setParentWindow(QWidget *window)
{
    if (parentWidget() == window)
        return;
    // setParent() hides the widget, so a visible panel has to be shown again. The hide also drops
    // its images, and showEvent has them rendered anew.
    const bool wasVisible = isVisible();
    setParent(window, windowFlags() | Qt::Tool);
    if (wasVisible)
        show();
}

void PreviewPanel::setDelegate(PreviewPanelDelegate *delegate)
{
    m_delegate = delegate;
}

void PreviewPanel::setDataSource(PreviewPanelDataSource *dataSource)
{
    m_dataSource = dataSource;
}

void PreviewPanel::makeKeyAndOrderFront()
{
    // Loading first means the layout is ready when the window appears. On a hidden panel loadItem
    // starts no renders; showEvent does.
    reloadData();
    show();
    raise();
    activateWindow();
    setFocus(Qt::ActiveWindowFocusReason);
}

void PreviewPanel::reloadData()
{
    // Only item 0 is ever asked for. With no data source or no items the URL stays empty, and
    // loadItem reports that there is no document to show.
    QUrl item;
    if (m_dataSource && m_dataSource->numberOfPreviewItems(this) > 0)
        item = m_dataSource->previewPanel(this, 0);
    loadItem(item);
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
    return int(m_pageSizes.size());
}

int PreviewPanel::renderedPageCount() const
{
    int count = 0;
    for (auto it = m_rendered.cbegin(); it != m_rendered.cend(); ++it) {
        // An image left from another width or pixel ratio does not count, although paintEvent
        // still draws it stretched.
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
    if (index < 0 || index >= m_pageTops.size())
        return QRect();
    // Widget coordinates: a page whose top is at 12 in the document has y = -88 once the view is
    // scrolled down by 100.
    return QRect(kGap, m_pageTops.at(index) - m_scrollBar->value(), m_pageWidth,
                 m_pageHeights.at(index));
}

void PreviewPanel::loadItem(const QUrl &url)
{
    const QString path = url.isLocalFile() ? url.toLocalFile() : QString();
    const QFileInfo info(path);

    // Asking again for the unchanged document keeps the reader's place.
    if (url == m_item && m_reason.isEmpty() && !m_pageSizes.isEmpty() && info.isFile()
        && info.size() == m_fileSize
        && info.lastModified().toMSecsSinceEpoch() == m_fileModified) {
        return;
    }

    // Clears the old state before the checks, so each early return below leaves an empty page list
    // beside its reason.
    discardDocument();
    m_item = url;
    m_path = path;
    setWindowTitle(info.fileName().isEmpty() ? tr("Preview") : info.fileName());

    // Has to come before the next check: an empty URL is not a local file either and would get the
    // wrong message.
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

    // Used for the page sizes only and closed on return. Render jobs are given the path, not this
    // object.
    const std::unique_ptr<poppler::document> document(
        poppler::document::load_from_file(QFile::encodeName(path).toStdString()));
    if (!document)
        return showUnavailable(tr("The file is not a readable PDF."));
    if (document->is_locked())
        return showUnavailable(tr("The document is locked with a password."));
    const int count = document->pages();
    if (count <= 0)
        return showUnavailable(tr("The document has no pages."));

    // Only the page tree is read here, so even a long document lays out at once.
    m_pageSizes.reserve(count);
    // A page that cannot be read or has an unusable size takes the size of the last good page. If
    // pages 0 and 2 are bad and page 1 is 595 by 842, the sizes are 612 by 792, 595 by 842 and 595
    // by 842.
    QSizeF previous = kFallbackPageSize;
    for (int index = 0; index < count; ++index) {
        const std::unique_ptr<poppler::page> page(document->create_page(index));
        if (page) {
            const poppler::rectf box = page->page_rect(poppler::crop_box);
            QSizeF size(std::abs(box.width()), std::abs(box.height()));
            const poppler::page::orientation_enum orientation = page->orientation();
            // The crop box is given before rotation, so a 612 by 792 page turned by a quarter is
            // laid out as 792 by 612.
            if (orientation == poppler::page::landscape || orientation == poppler::page::seascape)
                size.transpose();
            if (std::isfinite(size.width()) && std::isfinite(size.height()) && size.width() > 0
                && size.height() > 0) {
                previous = size;
            }
        }
        m_pageSizes.append(previous);
    }
    // Stored only after a successful load, for the unchanged-document check at the top. After a
    // failure m_reason is set, so asking for the same item tries again.
    m_fileSize = info.size();
    m_fileModified = info.lastModified().toMSecsSinceEpoch();
    relayout();
    scheduleRenders();
}

void PreviewPanel::showUnavailable(const QString &reason)
{
    m_reason = reason;
    // The page list is already empty here, so this only resets the layout and hides the scroll
    // bar.
    relayout();
    update();
}

void PreviewPanel::discardDocument()
{
    resetRendering();
    m_reason.clear();
    m_pageSizes.clear();
    m_pageTops.clear();
    m_pageHeights.clear();
    m_fileSize = -1;
    m_fileModified = 0;
    // Comes after the lists are cleared: a changed value runs the scroll slot, and scheduleRenders
    // must find no pages of the old document.
    m_scrollBar->setValue(0);
    update();
}

void PreviewPanel::resetRendering()
{
    // Results of jobs still running come back with the old generation and are dropped.
    ++m_generation;
    // Removes jobs that have not started. They will report nothing, so their m_inFlight entries
    // have to go too, or those pages would count as busy for good.
    m_renderPool->clear();
    m_inFlight.clear();
    m_rendered.clear();
    // Gives pages that failed another try after a reload or after the panel was hidden.
    m_failed.clear();
}

void PreviewPanel::relayout()
{
    if (m_pageSizes.isEmpty()) {
        m_pageTops.clear();
        m_pageHeights.clear();
        m_pageWidth = 0;
        m_scrollBar->hide();
        return;
    }

    // Keep the page at the top of the view, and how far into it, across the change.
    int anchor = -1;
    qreal anchorFraction = 0;
    if (!m_pageTops.isEmpty()) {
        anchor = pageIndexAt(m_scrollBar->value());
        // The gap below a page counts as part of it, so a position inside the gap is kept as well.
        // With a page height of 500, being 256 below its top gives 256 / 512 = 0.5; at a new
        // height of 1000 that becomes 506 below the new top.
        anchorFraction = qreal(m_scrollBar->value() - m_pageTops.at(anchor))
            / (m_pageHeights.at(anchor) + kGap);
    }

    const int count = int(m_pageSizes.size());
    m_pageTops.resize(count);
    m_pageHeights.resize(count);
    // Fills positions for a given width and returns the total height with the outer gaps. At width
    // 520 the pages are 496 wide, a 612 by 792 page becomes 642 high, and the page after it starts
    // at 12 + 642 + 12 = 666.
    const auto layOut = [this, count](int availableWidth) {
        m_pageWidth = qMax(1, availableWidth - 2 * kGap);
        int y = kGap;
        for (int index = 0; index < count; ++index) {
            const QSizeF &size = m_pageSizes.at(index);
            const qreal aspect = qMin(size.height() / size.width(), kTallestAspect);
            m_pageTops[index] = y;
            m_pageHeights[index] = qMax(1, qRound(m_pageWidth * aspect));
            y += m_pageHeights.at(index) + kGap;
        }
        return y;
    };

    const int barWidth = m_scrollBar->sizeHint().width();
    int contentHeight = layOut(width());
    // Decided from the full-width pass and not revisited. Narrower pages are shorter, so the
    // second pass might fit without a bar; deciding again could switch the bar on and off without
    // end.
    const bool needsBar = contentHeight > height();
    if (needsBar)
        contentHeight = layOut(width() - barWidth);

    // The bar's slot would start renders at once, before resizeEvent has started the settle timer.
    // Callers schedule renders themselves.
    const QSignalBlocker blocker(m_scrollBar);
    m_scrollBar->setGeometry(width() - barWidth, 0, barWidth, height());
    m_scrollBar->setRange(0, qMax(0, contentHeight - height()));
    m_scrollBar->setPageStep(height());
    m_scrollBar->setSingleStep(qMax(20, height() / 20));
    m_scrollBar->setVisible(needsBar);
    if (anchor >= 0 && anchor < count) {
        // Must follow setRange(), since the bar limits the value to its current range.
        m_scrollBar->setValue(m_pageTops.at(anchor)
                              + qRound(anchorFraction * (m_pageHeights.at(anchor) + kGap)));
    }
    update();
}

int PreviewPanel::pageIndexAt(int y) const
{
    // Finds the last page starting at or above y, in document coordinates. With tops 12, 666 and
    // 1320, y = 700 gives page 1, and y = 5, above the first page, is raised to page 0. The list
    // must not be empty, which callers make sure of.
    const auto after = std::upper_bound(m_pageTops.cbegin(), m_pageTops.cend(), y);
    return qBound(0, int(after - m_pageTops.cbegin()) - 1, int(m_pageTops.size()) - 1);
}

QSize PreviewPanel::deviceSizeFor(int index) const
{
    if (index < 0 || index >= m_pageHeights.size())
        return QSize();
    const qreal ratio = devicePixelRatioF();
    // Device pixels: a page of 496 by 642 on a screen with ratio 2 is rendered at 992 by 1284. The
    // result also serves as the test of whether a stored image is still current.
    return QSize(qRound(m_pageWidth * ratio), qRound(m_pageHeights.at(index) * ratio));
}

void PreviewPanel::scheduleRenders()
{
    // Nothing is lost by returning here: showEvent and the timer's timeout both call this again.
    if (m_pageTops.isEmpty() || !isVisible() || m_resizeTimer->isActive())
        return;

    // The pages in view, top to bottom, then those within half a view of it, nearest first.
    const int top = m_scrollBar->value();
    const int bottom = top + height();
    const int reach = height() / 2;
    const int first = pageIndexAt(top);
    const int last = pageIndexAt(bottom);
    QVector<int> wanted;
    for (int index = first; index <= last; ++index)
        wanted.append(index);
    // Takes one page from each side per round. With pages 3 and 4 in view and enough near
    // neighbours, the order is 3, 4, 5, 2, 6, 1.
    for (int below = last + 1, above = first - 1;;) {
        const bool belowNear = below < m_pageTops.size() && m_pageTops.at(below) < bottom + reach;
        const bool aboveNear = above >= 0 && m_pageTops.at(above) + m_pageHeights.at(above) > top - reach;
        if (!belowNear && !aboveNear)
            break;
        if (belowNear)
            wanted.append(below++);
        if (aboveNear)
            wanted.append(above--);
    }

    // Only as many jobs as threads: pages scrolled past before their turn are never rendered.
    for (const int index : std::as_const(wanted)) {
        if (m_inFlight.size() >= m_renderPool->maxThreadCount())
            break;
        // A job in flight blocks its page even if it was started for another size. When it
        // finishes, isPageRendered is false for that image and the page is queued again at the
        // current size.
        if (m_inFlight.contains(index) || m_failed.contains(index) || isPageRendered(index))
            continue;
        startRender(index, deviceSizeFor(index));
    }
}

void PreviewPanel::startRender(int index, const QSize &deviceSize)
{
    m_inFlight.insert(index, deviceSize);
    // The job works on copies, because these members may change on the GUI thread while it runs.
    const QString path = m_path;
    const quint64 generation = m_generation;
    // The destructor waits for the pool, so `this` outlives every job.
    m_renderPool->start([this, path, index, deviceSize, generation] {
        const QImage image = PdfPages::renderPage(path, index, deviceSize);
        // The queued call moves the result to the GUI thread, so the maps need no lock.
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
    // Has to come before the removal below: the same index may already be in flight again for the
    // new generation, and its entry must stay.
    if (generation != m_generation)
        return;
    m_inFlight.remove(index);
    if (image.isNull()) {
        // The page is not tried again until resetRendering clears the set; otherwise the
        // scheduleRenders call below would start it over and over.
        m_failed.insert(index);
    } else {
        m_rendered.insert(index, RenderedPage{image, deviceSize});
        evictFarPages();
    }
    // One pixel wider on each side, to cover the edge that paintEvent draws around the page.
    update(pageRect(index).adjusted(-1, -1, 1, 1));
    // Fills the freed slot from the scroll position of this moment, which may differ from the one
    // the job was started for.
    scheduleRenders();
}

void PreviewPanel::evictFarPages()
{
    if (m_rendered.size() <= kCachedPages)
        return;
    const int centre = pageIndexAt(m_scrollBar->value() + height() / 2);
    QList<int> indexes = m_rendered.keys();
    // Farthest first. With images for pages 0 to 30 and page 28 in the middle, there is one too
    // many and page 0 goes.
    std::sort(indexes.begin(), indexes.end(), [centre](int a, int b) {
        return std::abs(a - centre) > std::abs(b - centre);
    });
    for (qsizetype i = 0, excess = m_rendered.size() - kCachedPages; i < excess; ++i)
        m_rendered.remove(indexes.at(i));
}

void PreviewPanel::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.fillRect(event->rect(), kBackground);
    if (!m_reason.isEmpty()) {
        paintMessage(painter);
        return;
    }
    if (m_pageTops.isEmpty())
        return;

    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRect dirty = event->rect();
    // The dirty area is in widget coordinates, so the scroll value is added to find the first page
    // it can touch. Pages are in order, so the loop ends at the first one below the area.
    for (int index = pageIndexAt(m_scrollBar->value() + dirty.top()); index < m_pageTops.size();
         ++index) {
        const QRect page = pageRect(index);
        if (page.top() > dirty.bottom())
            break;
        if (!page.adjusted(-1, -1, 1, 1).intersects(dirty))
            continue;
        // The white page painted on top leaves one pixel of this visible all round as the outline.
        painter.fillRect(page.adjusted(-1, -1, 1, 1), kPageEdge);
        painter.fillRect(page, Qt::white);
        const auto rendered = m_rendered.constFind(index);
        // Checked before m_failed, so a page whose render at a new size failed keeps showing its
        // older image.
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
    const QRect area = rect().adjusted(3 * kGap, 0, -3 * kGap, 0);
    // Measured with the same width, font and flags as the drawing below, so the heights allow for
    // wrapped lines.
    const QRect titleBounds = QFontMetrics(titleFont).boundingRect(area, flags, title);
    const QRect reasonBounds = fontMetrics().boundingRect(area, flags, m_reason);
    const int spacing = kGap / 2;
    // Centres both texts as one block: heights 20 and 16 with spacing 6 in a panel 720 high give
    // (720 - 20 - 6 - 16) / 2 = 339.
    const int top = (height() - titleBounds.height() - spacing - reasonBounds.height()) / 2;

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
    QWidget::resizeEvent(event);
    const int oldWidth = m_pageWidth;
    relayout();
    // A new page width makes the stored images outdated, so renders wait for the timer, which each
    // further change restarts. If only the height changed, the images still match and newly
    // exposed pages can start at once.
    if (m_pageWidth != oldWidth && isVisible())
        m_resizeTimer->start();
    else
        scheduleRenders();
}

void PreviewPanel::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The native window may not exist before the first show, hence the connection here. Another
    // screen can have another pixel ratio, which changes the wanted image sizes. The unique
    // connection keeps repeated shows from adding duplicates.
    if (QWindow *window = windowHandle()) {
        connect(window, &QWindow::screenChanged, this, &PreviewPanel::scheduleRenders,
                Qt::UniqueConnection);
    }
    scheduleRenders();
}

// Page sizes, layout and scroll position are kept, so the reader's place is still there at the
// next show.
void PreviewPanel::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // A hidden panel holds no images; showing it again renders what is in view.
    resetRendering();
}

void PreviewPanel::keyPressEvent(QKeyEvent *event)
{
    QAbstractSlider::SliderAction action = QAbstractSlider::SliderNoAction;
    switch (event->key()) {
    case Qt::Key_Escape:
        close();
        return;
    case Qt::Key_Up:
        action = QAbstractSlider::SliderSingleStepSub;
        break;
    case Qt::Key_Down:
        action = QAbstractSlider::SliderSingleStepAdd;
        break;
    case Qt::Key_PageUp:
        action = QAbstractSlider::SliderPageStepSub;
        break;
    case Qt::Key_PageDown:
        action = QAbstractSlider::SliderPageStepAdd;
        break;
    case Qt::Key_Space:
        action = event->modifiers() & Qt::ShiftModifier ? QAbstractSlider::SliderPageStepSub
                                                        : QAbstractSlider::SliderPageStepAdd;
        break;
    case Qt::Key_Home:
        action = QAbstractSlider::SliderToMinimum;
        break;
    case Qt::Key_End:
        action = QAbstractSlider::SliderToMaximum;
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    // The bar keeps the value within its range and, if it changes, signals the slot that repaints
    // and schedules renders.
    m_scrollBar->triggerAction(action);
}

void PreviewPanel::wheelEvent(QWheelEvent *event)
{
    // The bar is hidden when the pages fit or there are none. Ignoring the event leaves it to the
    // parent.
    if (m_scrollBar->isHidden()) {
        event->ignore();
        return;
    }
    QCoreApplication::sendEvent(m_scrollBar, event);
}
