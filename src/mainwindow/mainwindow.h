#pragma once

#include "base/compressionsettings.h"
#include "dialogs/useroutlets.h"
#include "history/historyrecord.h"

#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QUrl>

#include <memory>

class HistoryStore;
class CompressionController;
class ConfigureDialog;
class HistoryModel;
class PasswordDialog;
class PreviewWindow;
class ResultDrag;
class SaveActions;
class SizeLimitDialog;

namespace Ui {
class MainWindow;
}

// The main window: shows what the compression controller reports, keeps the run's history list
// and replays a chosen record's report. The queue and the jobs are the controller's; saving is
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
    // The line shown for what the user should know without an alert, or empty.
    QString notice() const;
    ResultDrag *resultDrag() const { return m_drag; }

    // Where failures are told, saved copies are shown and notifications go.
    void setOutlets(const UserOutlets &outlets);

public slots:
    // Dropped, opened or handed over: every PDF is queued and compressed in turn.
    void addFiles(const QList<QUrl> &urls);
    // Stops the running compression; the next file in the queue starts.
    void cancelCompression();
    // Stops everything without a report. For the quit.
    void stopAll();

    // The user chose a row of the history list: shows that record's page and report, or its
    // progress while it is compressed. A running job goes on meanwhile.
    void showRecordAt(int row);
    void showHistoryList();
    void hideHistoryList();
    // File > Open: a chooser of PDF files, whose choice goes where a drop goes.
    void openFile();
    // Save: a copy next to the source, shown in the file manager.
    void saveCopy();
    // Save As: a folder first, then the Save As dialog.
    void saveCopyAs();
    // The source beside its compressed copy.
    void showPreview();
    // File > Save All: every compressed copy next to its source.
    void saveAll();
    // The current record's source in the file manager.
    void showInFolder();
    // Takes the current record out of the queue while it waits.
    void removeFromQueue();
    // The quality pop-up: applies the chosen item and compresses the current record again.
    void chooseQuality(int item);
    // "Fit a size…": asks for a limit, then compresses the current record again with Automatic
    // quality within it. Cancelled, nothing changes.
    void askForSizeLimit();
    // The Configure dialog, made once and brought forward.
    void openConfigure();
    // Opens the maker's products page.
    void openProductsPage();

signals:
    // A file's request has ended: refused, stopped or reported.
    void requestEnded();
    // The first page of the current record is on screen.
    void pageShown();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void createActions();
    // Save, Save As, Preview, Show in Folder, Remove from Queue and Stop for the history rows:
    // their keys and the rows' context menu (mainwindowrecords.cpp).
    void createRecordActions();
    void showRecordMenu(const QPoint &position);
    void dropRecord(const HistoryRecordPtr &record);
    void showRecord(const HistoryRecordPtr &record);
    // Gives the pop-up's items their qualities and connects it (mainwindowquality.cpp).
    void setUpQualityPopUp();
    // The bands, titles, buttons, the quality pop-up and the empty drop area, from the theme.
    void applyTheme();
    void connectCompression();
    // A protected document's turn has come: asks for its password, or says the one given is
    // wrong (mainwindowpassword.cpp).
    void askForPassword(const HistoryRecordPtr &record, bool wrongOne);
    // The question is over: the password opened the document, or its record ended meanwhile.
    void endPasswordQuestion(bool opened);
    void selectCurrentRecord();
    void showStarted(const HistoryRecordPtr &record);
    void showRefused(const QUrl &url, const QString &reason);
    void showResult(const HistoryRecordPtr &record);
    void showFinished(const HistoryRecordPtr &record);
    void showQualityOf(const HistoryRecordPtr &record);
    // Compresses the record on screen again with `settings`, or during a job queues it for that
    // record; without a record, files dropped from now on get them. `how` ends the notice of a
    // queued choice ("as “Smallest (screen)”", "to fit in 10 MB").
    void compressWith(const CompressionSettings &settings, const QString &how);
    void fitSize(qint64 maxSize);
    // Save, Save As and Preview can act only on a record with what they need.
    void updateActions();
    void updatePageTarget();
    void setPageScale(double fraction);

    std::unique_ptr<Ui::MainWindow> ui;
    HistoryModel *m_history;
    HistoryRecordPtr m_current;
    // Whether the next record to start comes on screen: not while the user looks at another.
    bool m_followQueue = true;
    QAction *m_saveAction = nullptr;
    QAction *m_saveAsAction = nullptr;
    QAction *m_previewAction = nullptr;
    QAction *m_showInFolderAction = nullptr;
    QAction *m_removeAction = nullptr;
    SaveActions *m_save = nullptr;
    ResultDrag *m_drag = nullptr;
    UserOutlets m_outlets;
    QPointer<ConfigureDialog> m_configure;
    QPointer<SizeLimitDialog> m_sizeLimit;
    QPointer<PasswordDialog> m_passwordDialog;
    // The preset "Page size…" uses: the last one chosen.
    Quality m_lastPreset = CompressionSettings::defaultPreset;
    // Where File > Open starts: the folder of the last file opened there.
    QString m_openFolder;
    // Made on first use; a child window, so it goes with this one.
    PreviewWindow *m_preview = nullptr;
    // Declared last, so it stops and waits for its workers before anything else goes.
    std::unique_ptr<CompressionController> m_compression;
};
