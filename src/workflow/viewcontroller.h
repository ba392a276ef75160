#pragma once

#include "categoryinfo.h"
#include "destinationview.h"
#include "pdfpages.h"
#include "previewpanel.h"

#include <QImage>
#include <QList>
#include <QMainWindow>
#include <QThreadPool>
#include <QUrl>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class CategoryService;
class CompressionJob;
struct CompressionResult;
class HistoryModel;
class QAbstractButton;

namespace Ui {
class ViewController;
}

// The main window: takes a dropped PDF, shows it, compresses it in the background and reports
// the result; keeps the run's history list and replays a chosen record's report.
class ViewController : public QMainWindow,
                       public DestinationViewDelegate,
                       public PreviewPanelDataSource,
                       public PreviewPanelDelegate
{
    Q_OBJECT

public:
    explicit ViewController(QWidget *parent = nullptr);
    ~ViewController() override;

    // The first main window; menu commands reach it through here.
    static ViewController *mainController;

    // Quality preset key and automatic mode, read by the compression worker.
    std::atomic<qint64> pdfQuality{3};
    std::atomic<bool> isAutomatic{true};

    // Intake of a list of file URLs; only the first is used.
    void processURL(const QList<QUrl> &urls) override;
    // Files named on the command line: offered one after another, each once the previous has ended.
    void offerFiles(const QList<QUrl> &urls);
    // Ends the running compression, if any, without a report; returns at once. For the quit.
    void stopCompression();

    // File URL to path: "file://" removed, "%20" made a space, percent-decoded once.
    static QString handleURL(const QUrl &url);

    // Makes the history model on the first call, then selects its current row.
    void initData();
    // The user chose a history row: it becomes the current record and its report is replayed.
    void categoryClickEvent(qint64 row);
    void showHistoryList();
    void hideHistoryList();

    // The preview panel's items: always one, the selected record's source document.
    qint64 numberOfPreviewItems(PreviewPanel *panel) override;
    QUrl previewPanel(PreviewPanel *panel, qint64 index) override;

public slots:
    // Opens the maker's products page.
    void moreToolkitBtn();
    // The quality pop-up: applies the chosen item's tag and compresses the selected record again.
    void chooseDPIAction();
    // Save: a copy next to the source, shown in the file manager.
    void openAction();
    // Save As: a folder first, then the Save As dialog.
    void saveasAction();
    void previewAction();

public:
    // The history model and its store; exist once the window has been shown.
    HistoryModel *historyModel() const { return m_history; }
    const CategoryService *store() const;
    // The history's current record, or null.
    CategoryInfoPtr currentRecord() const;

    std::optional<qint64> outputL;
    std::optional<qint64> outputW;
    std::optional<qint64> pageCount;

signals:
    // A request has ended: refused, dropped, reported or ended silently.
    void requestEnded();
    // The first page of the current record is on screen.
    void pageShown();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setWindowWithoutTitle();
    void setView();
    void setBtn(QAbstractButton *btn, double radius);
    void styleText(class QLabel *label, const QString &text, const char *themeKey, int alignment);

    using Measured = std::function<void(const std::optional<PdfPages::Measure> &)>;
    void handleURL(const Measured &then = {});
    void getPDFImage(const Measured &then = {});
    void resetResultArea();
    void startCompression(const CategoryInfoPtr &record, const QUrl &url,
                          const std::optional<PdfPages::Measure> &measure);
    void startJob(const CategoryInfoPtr &record, const QString &output);
    void reportResult(const CategoryInfoPtr &record, const CompressionResult &result);
    void showSuccess(const CategoryInfoPtr &record, qint64 size);
    void showFailure(const QString &reason);
    void endRequest();
    void offerNextFile();

    std::unique_ptr<Ui::ViewController> ui;
    HistoryModel *m_history = nullptr;
    // The compression under way; its worker holds it too.
    std::shared_ptr<CompressionJob> m_job;
    QList<QUrl> m_pendingFiles;
    quint64 m_pageRequest = 0;
    // First pages are decoded here, one at a time, never on the main thread.
    QThreadPool m_renderPool;
};
