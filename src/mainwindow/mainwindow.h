#pragma once

#include "history/historyrecord.h"
#include "engine/pdfpages.h"

#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QUrl>

#include <memory>
#include <optional>

class HistoryStore;
class CompressionController;
class ConfigureDialog;
struct CompressionResult;
class HistoryModel;
class PreviewPanel;
class ResultDisplay;
class SaveActions;

namespace Ui {
class MainWindow;
}

// The main window: shows what the compression controller reports, keeps the run's history list
// and replays a chosen record's report. Intake and compression are the controller's; saving is
// SaveActions'; the looks are MainWindowStyle's and ResultDisplay's.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    // Intake of a list of file URLs; only the first is used.
    void processURL(const QList<QUrl> &urls);
    // Files named on the command line: offered one after another, each once the previous has ended.
    void offerFiles(const QList<QUrl> &urls);
    // Ends the running compression, if any, without a report. For the quit.
    void stopCompression();

    // Selects the history's current row in the list.
    void initData();
    // The user chose a row of the history list: shows that record's page and report.
    void categoryClickEvent(qint64 row);
    void showHistoryList();
    void hideHistoryList();

public slots:
    // Opens the maker's products page.
    void moreToolkitBtn();
    // The quality pop-up: applies the chosen item's tag and compresses the selected record again.
    void chooseDPIAction();
    // The Configure dialog, made once and brought forward.
    void openConfigure();
    // File > Open: a chooser of PDF files, whose choice goes where a drop goes.
    void openFile();
    // Save: a copy next to the source, shown in the file manager.
    void openAction();
    // Save As: a folder first, then the Save As dialog.
    void saveasAction();
    void previewAction();

public:
    CompressionController *compression() const { return m_compression.get(); }
    // The history store and list model.
    const HistoryStore *store() const;
    HistoryModel *historyModel() const { return m_history; }
    // The history's current record, or null.
    HistoryRecordPtr currentRecord() const;

    // The newest document's first page size (points) and page count, once measured.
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
    void connectCompression();
    void showAccepted(const HistoryRecordPtr &record);
    void showFirstPage(const QImage &page, const std::optional<PdfPages::Measure> &measure);
    void showResult(const HistoryRecordPtr &record, const CompressionResult &result);
    void updatePageTarget();

    std::unique_ptr<Ui::MainWindow> ui;
    HistoryModel *m_history;
    std::unique_ptr<ResultDisplay> m_result;
    SaveActions *m_save = nullptr;
    QPointer<ConfigureDialog> m_configure;
    // Where File > Open starts: the folder of the last file opened there.
    QString m_openFolder;
    // Made on first use; a child window, so it goes with this one.
    PreviewPanel *m_previewPanel = nullptr;
    // Declared last, so it stops and waits for its workers before anything else goes.
    std::unique_ptr<CompressionController> m_compression;
};
