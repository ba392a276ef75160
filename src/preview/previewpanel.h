#pragma once

#include "engine/pdf/pdfpages.h"
#include "preview/pagelayout.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QImage>
#include <QPersistentModelIndex>
#include <QSet>
#include <QSize>
#include <QUrl>

class QThreadPool;
class QTimer;

// A floating tool window that shows a PDF document's pages, stacked and fit to its width. Its item
// is the file URL a model index holds. The pages' sizes are read off the main thread; pages are
// rendered on worker threads only as they come near the view, and a bounded number of them is kept.
class PreviewPanel : public QAbstractScrollArea
{
    Q_OBJECT

public:
    // With a parent window the panel stays above it and goes with it. It never keeps the
    // application running.
    explicit PreviewPanel(QWidget *parent = nullptr);
    ~PreviewPanel() override;

    // Shows the document whose file URL `index` holds under `urlRole`, opened with `password`
    // where it needs one, and brings the panel to the front, active.
    void showItem(const QPersistentModelIndex &index, int urlRole, const Password &password = {});
    // Reads the item's URL again and shows what it names now, with the same password. An index
    // that went with its row or its model names no document.
    void reloadData();

    QUrl currentItem() const;
    // Empty while the item is shown or still being read, else the message the panel shows instead.
    QString statusText() const;
    // 0 until the item's pages have been read.
    int pageCount() const;
    // Pages held rendered at their current size.
    int renderedPageCount() const;
    bool isPageRendered(int index) const;
    // Where page `index` is drawn, in the viewport's coordinates at the current scroll position.
    QRect pageRect(int index) const;
    // Pages drawn at their true size relative to `points` (PageLayout::setReferenceWidth).
    void setReferenceWidth(qreal points);
    // The widest page read, in points; 0 until the pages are read.
    qreal widestPage() const;

signals:
    // The item asked for is laid out, or the reason it cannot be shown is there to see.
    void itemLoaded();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    struct RenderedPage
    {
        QImage image;
        QSize deviceSize; // the size it was asked for
    };

    void stopJobs();
    void loadItem(const QUrl &url);
    // `pdfHeader`: the file starts as a PDF does, so one Poppler refuses is damaged.
    void pagesRead(quint64 load, const PdfPages::PageSizes &pages, bool pdfHeader);
    // Above the reason why an item cannot be shown.
    static QString unavailableTitle();
    void showUnavailable(const QString &reason);
    void discardDocument();
    void resetRendering();
    void relayout();
    QSize deviceSizeFor(int index) const;
    void scheduleRenders();
    void startRender(int index, const QSize &deviceSize);
    void pageRendered(quint64 generation, int index, const QSize &deviceSize, const QImage &image);
    void evictFarPages();
    void paintMessage(QPainter &painter);

    QPersistentModelIndex m_index;
    int m_urlRole = Qt::DisplayRole;

    QUrl m_item;
    QString m_path;
    // In memory only, as the record it came from keeps it.
    Password m_password;
    QString m_reason; // why the item cannot be shown; empty while it is
    qint64 m_fileSize = -1;
    qint64 m_fileModified = 0;
    quint64 m_load = 0; // tells the current reading of page sizes from stale ones

    PageLayout m_layout;

    QHash<int, RenderedPage> m_rendered;
    QHash<int, QSize> m_inFlight;
    QSet<int> m_failed;
    quint64 m_generation = 0; // tells the current renders' results from stale ones

    QThreadPool *m_loadPool = nullptr;
    QThreadPool *m_renderPool = nullptr;
    QTimer *m_resizeTimer = nullptr;
};
