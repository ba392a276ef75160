#pragma once

#include "dialogs/useroutlets.h"
#include "engine/compressionsettings.h"
#include "engine/pdfpages.h"
#include "history/historyrecord.h"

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
class SaveActions;

namespace Ui {
class MainWindow;
}

// The main window: shows what the compression controller reports, keeps the run's history list
// and replays a chosen record's report. Intake and compression are the controller's; saving is
// SaveActions'; the result area is ResultPanel's.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    CompressionController *compression() const { return m_compression.get(); }
    const HistoryStore *store() const;
    HistoryModel *historyModel() const { return m_history; }
    // The record on screen, which Save, Save As, Preview and the quality pop-up act on, or null.
    HistoryRecordPtr currentRecord() const { return m_current; }

    // Where failures are told and saved copies are shown.
    void setOutlets(const UserOutlets &outlets);

public slots:
    // Intake of a list of file URLs; only the first is used.
    void processURL(const QList<QUrl> &urls);
    // Files named on the command line: offered one after another, each once the previous has ended.
    void offerFiles(const QList<QUrl> &urls);
    // Ends the running compression, if any, without a report. For the quit.
    void stopCompression();

    // The user chose a row of the history list: shows that record's page and report.
    void showRecordAt(int row);
    void showHistoryList();
    void hideHistoryList();
    // File > Open: a chooser of PDF files, whose choice goes where a drop goes.
    void openFile();
    // Save: a copy next to the source, shown in the file manager.
    void saveCopy();
    // Save As: a folder first, then the Save As dialog.
    void saveCopyAs();
    void showPreview();
    // The quality pop-up: applies the chosen item and compresses the current record again.
    void chooseQuality(int item);
    // The Configure dialog, made once and brought forward.
    void openConfigure();
    // Opens the maker's products page.
    void openProductsPage();

signals:
    // A request has ended: refused, dropped, reported or ended silently.
    void requestEnded();
    // The first page of the current record is on screen.
    void pageShown();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void createActions();
    // The bands, titles, buttons, the quality pop-up and the empty drop area, from the theme.
    void applyTheme();
    void connectCompression();
    void selectCurrentRecord();
    void showAccepted(const HistoryRecordPtr &record);
    void showFirstPage(const QImage &page, const std::optional<PdfPages::Measure> &measure);
    void showResult(const HistoryRecordPtr &record, const CompressionResult &result);
    void updatePageTarget();
    void setPageScale(double fraction);

    std::unique_ptr<Ui::MainWindow> ui;
    HistoryModel *m_history;
    HistoryRecordPtr m_current;
    SaveActions *m_save = nullptr;
    QPointer<ConfigureDialog> m_configure;
    // The preset "Page size…" uses: the last one chosen.
    Quality m_lastPreset = CompressionSettings::defaultPreset;
    // Where File > Open starts: the folder of the last file opened there.
    QString m_openFolder;
    // Made on first use; a child window, so it goes with this one.
    PreviewPanel *m_previewPanel = nullptr;
    // Declared last, so it stops and waits for its workers before anything else goes.
    std::unique_ptr<CompressionController> m_compression;
};
