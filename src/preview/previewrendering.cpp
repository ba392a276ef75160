// PreviewPanel's page renders: which pages to render at what size, the jobs on the render pool,
// and the bounded set of pages kept rendered.

#include "preview/previewpanel.h"

#include "preview/previewlog.h"

#include <QScrollBar>
#include <QThreadPool>
#include <QTimer>

namespace {

constexpr int kCachedPages = 30;

} // namespace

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

void PreviewPanel::resetRendering()
{
    // Results of jobs still running come back with the old generation and are dropped.
    ++m_generation;
    m_renderPool->clear();
    m_inFlight.clear();
    m_rendered.clear();
    m_failed.clear();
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
    const Password password = m_password;
    const quint64 generation = m_generation;
    // The destructor waits for the pool, so `this` outlives every job.
    m_renderPool->start([this, path, password, index, deviceSize, generation] {
        const QImage image = PdfPages::renderPage(path, index, deviceSize, password);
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
        qCWarning(lcPreview).noquote() << QStringLiteral("page %1 of %2 did not render").arg(index + 1).arg(m_path);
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
