#pragma once

#include <QHash>
#include <QImage>
#include <QRect>
#include <QSet>
#include <QSize>
#include <QSizeF>
#include <QUrl>
#include <QVector>
#include <QWidget>

class PreviewPanel;
class QScrollBar;
class QThreadPool;
class QTimer;

// The panel's source of items; the main window controller implements it.
class PreviewPanelDataSource
{
public:
    virtual ~PreviewPanelDataSource() = default;
    virtual qint64 numberOfPreviewItems(PreviewPanel *panel) = 0;
    virtual QUrl previewPanel(PreviewPanel *panel, qint64 index) = 0; // a file URL
};

class PreviewPanelDelegate
{
public:
    virtual ~PreviewPanelDelegate() = default;
};

// The shared floating panel that shows a PDF document's pages, stacked and fit to its width.
// Page sizes are measured up front; pages are rendered on worker threads only as they come
// near the view, and a bounded number of them is kept.
// The panel does not own its data source or delegate: whoever sets them clears them before
// going away.
class PreviewPanel : public QWidget
{
    Q_OBJECT

public:
    static PreviewPanel *sharedPreviewPanel();
    static bool sharedPreviewPanelExists();

    ~PreviewPanel() override;

    // Transient parent: the panel stays above `window` and never keeps the application running.
    void setParentWindow(QWidget *window);
    void setDelegate(PreviewPanelDelegate *delegate);
    void setDataSource(PreviewPanelDataSource *dataSource);

    // Asks the data source for its item, loads it, shows, raises and activates the panel.
    void makeKeyAndOrderFront();
    // Asks the data source again and shows what it gives now.
    void reloadData();

    QUrl currentItem() const;
    // Empty while the item is shown, else the message the panel shows instead.
    QString statusText() const;
    int pageCount() const;
    // Pages held rendered at their current size.
    int renderedPageCount() const;
    bool isPageRendered(int index) const;
    // Where page `index` is drawn, in the panel's coordinates at the current scroll position.
    QRect pageRect(int index) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    struct RenderedPage
    {
        QImage image;
        QSize deviceSize; // the size it was asked for
    };

    explicit PreviewPanel(QWidget *parent = nullptr);

    void loadItem(const QUrl &url);
    void showUnavailable(const QString &reason);
    void discardDocument();
    void resetRendering();
    void relayout();
    int pageIndexAt(int y) const;
    QSize deviceSizeFor(int index) const;
    void scheduleRenders();
    void startRender(int index, const QSize &deviceSize);
    void pageRendered(quint64 generation, int index, const QSize &deviceSize, const QImage &image);
    void evictFarPages();
    void paintMessage(QPainter &painter);

    static PreviewPanel *s_shared;

    PreviewPanelDelegate *m_delegate = nullptr;
    PreviewPanelDataSource *m_dataSource = nullptr;

    QUrl m_item;
    QString m_path;
    QString m_reason; // why the item cannot be shown; empty while it is
    qint64 m_fileSize = -1;
    qint64 m_fileModified = 0;

    QVector<QSizeF> m_pageSizes; // points, as shown: crop box with the page's rotation
    QVector<int> m_pageTops;     // content coordinates
    QVector<int> m_pageHeights;
    int m_pageWidth = 0;

    QHash<int, RenderedPage> m_rendered;
    QHash<int, QSize> m_inFlight;
    QSet<int> m_failed;
    quint64 m_generation = 0; // tells the current document's results from stale ones

    QScrollBar *m_scrollBar = nullptr;
    QThreadPool *m_renderPool = nullptr;
    QTimer *m_resizeTimer = nullptr;
};
