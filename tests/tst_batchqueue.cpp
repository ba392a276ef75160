/*
 * Drives a real main window through drops, clicks, keys and menus while its queue compresses, and
 * checks what the user sees and what lands on disk. Every test gets a new window and a new
 * temporary home, with outlets that fail on an alert and note revealed paths instead of opening
 * them. Requests run in the event loop, so the tests wait on requestEnded and on the busy flag.
 * Long documents keep the engine occupied while the test acts on other rows. Row numbers follow
 * the order of the drops.
 */
#include "base/fileurl.h"
#include "base/workingfolder.h"
#include "dialogs/useroutlets.h"
#include "history/historymodel.h"
#include "history/historystore.h"
#include "mainwindow/mainwindow.h"
#include "preview/previewpanel.h"
#include "preview/previewwindow.h"
#include "session/compressioncontroller.h"
#include "testsupport.h"
#include "ui/historytableview.h"
#include "windowfixture.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

// A queue of files the user works with while it runs: choosing, saving and taking records out,
// with real drops, the real engine and Ghostscript.
class TestBatchQueue : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls initTestCase() once, but init() and cleanup() around each test and each of its
    // data rows, so a row never meets the records of the one before.
    void initTestCase();
    void init();
    void cleanup();

    void choosingAFinishedRecordDuringAJobShowsItsReport();
    void rowMenuOffersWhatTheRecordAllows_data();
    void rowMenuOffersWhatTheRecordAllows();
    void waitingRecordIsRemovedFromTheQueue();
    void saveAllSavesEveryCopyNextToItsSource_data();
    void saveAllSavesEveryCopyNextToItsSource();

private:
    QString writePdf(const QString &folder, const QString &name, int pages = 3)
    {
        return WindowFixture::writeCompressiblePdf(folder, name, pages);
    }
    HistoryTableView *table() const
    {
        return m_window->findChild<HistoryTableView *>(QStringLiteral("historyView"));
    }
    // The button must exist, since the result of the search is used unchecked. shown() instead
    // answers false for a missing widget.
    bool enabled(const char *name) const
    {
        return m_window->findChild<QAbstractButton *>(QLatin1String(name))->isEnabled();
    }
    bool shown(const char *name) const
    {
        QWidget *widget = m_window->findChild<QWidget *>(QLatin1String(name));
        return widget && widget->isVisible();
    }
    QAction *action(const char *name) const
    {
        return m_window->findChild<QAction *>(QLatin1String(name));
    }
    void clickRow(int row);
    QMenu *openRowMenu(int row);
    // Drops the files one by one and waits until every request has ended.
    void dropAndWait(const QStringList &paths);

    // Shared by the tests of the whole run, unlike the home. A copy left here would change the
    // name the next copy of that source gets.
    QTemporaryDir m_sources;
    // Declared before the window, so that the window is destroyed first in any case.
    std::unique_ptr<TestSupport::TemporaryHome> m_home;
    std::unique_ptr<MainWindow> m_window;
    // What the window asked to reveal since init(), in order.
    QStringList m_revealed;
};

void TestBatchQueue::initTestCase()
{
    TestSupport::useBuiltBundle();
    QVERIFY(m_sources.isValid());
}

void TestBatchQueue::init()
{
    // The home comes first: whatever the settings, the working folder and the window take from the
    // XDG variables must already point into it.
    m_home = std::make_unique<TestSupport::TemporaryHome>();
    WindowFixture::useSettingsIn(m_home->path() + QStringLiteral("/config"));
    QVERIFY(WorkingFolder::ensureExists());
    m_window = std::make_unique<MainWindow>();
    m_revealed.clear();
    UserOutlets outlets;
    // An unexpected alert is recorded as a failure. QFAIL returns from the lambda only, so the
    // window's code goes on.
    outlets.alert = [](const QString &text, const QString &informative) {
        QFAIL(qPrintable(text + QLatin1Char(' ') + informative));
    };
    // Answers at once that the file was shown, so no file manager is needed and nothing is left
    // pending.
    outlets.reveal = [this](const QString &path, QObject *, FileReveal::Done done) {
        m_revealed.append(path);
        done(true);
    };
    m_window->setOutlets(outlets);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    // Active before any job: waiting for it later would let a running job end meanwhile.
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    m_window->showHistoryList();
    // Clicks are aimed at the rows' rectangles, so the list must be on screen before a test
    // begins.
    QTRY_VERIFY(shown("historyView"));
}

void TestBatchQueue::cleanup()
{
    // The window goes while its home is still in place; once the home is reset, the XDG variables
    // have their old values again.
    m_window.reset();
    m_home.reset();
}

// Waits for the row to appear, then clicks its middle. visualRect() counts from the viewport, so
// the click goes there and not to the table. A wait that fails returns from this helper only, with
// the failure recorded.
void TestBatchQueue::clickRow(int row)
{
    QTRY_VERIFY(table()->model()->rowCount() > row);
    const QRect rect = table()->visualRect(table()->model()->index(row, 0));
    QTest::mouseClick(table()->viewport(), Qt::LeftButton, {}, rect.center());
}

// Sends the event straight to the viewport, which handles it before sendEvent() returns, so the
// menu can be looked up right after. Null when the window has no such menu.
QMenu *TestBatchQueue::openRowMenu(int row)
{
    const QPoint position = table()->visualRect(table()->model()->index(row, 0)).center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, position,
                            table()->viewport()->mapToGlobal(position));
    QApplication::sendEvent(table()->viewport(), &event);
    return m_window->findChild<QMenu *>(QStringLiteral("recordMenu"));
}

void TestBatchQueue::dropAndWait(const QStringList &paths)
{
    // Listens before the first drop, so that a request that ends at once is counted too. One path
    // per drop makes one request per file, which is why the count must reach the number of paths.
    QSignalSpy ended(m_window.get(), &MainWindow::requestEnded);
    for (const QString &path : paths)
        WindowFixture::drop(m_window.get(), {path});
    QTRY_COMPARE_WITH_TIMEOUT(ended.count(), paths.size(), 120000);
}

void TestBatchQueue::choosingAFinishedRecordDuringAJobShowsItsReport()
{
    const QString earlier = writePdf(m_sources.path(), QStringLiteral("earlier.pdf"));
    dropAndWait({earlier});
    const HistoryRecordPtr finished = m_window->store()->records.at(0);
    // Kept to compare with later: the same label must show this text during the other job and
    // after it.
    const QString reportOfFinished =
        m_window->findChild<QLabel *>(QStringLiteral("reducedPercentLabel"))->text();
    QStringList runningRow;
    // Row 1 is the record of the second drop. Its texts are gathered as they change, because after
    // the job only the last one could still be read.
    connect(m_window->historyModel(), &QAbstractItemModel::dataChanged, this,
            [&](const QModelIndex &from) {
                if (from.row() == 1)
                    runningRow << from.data(HistoryModel::DetailTextRole).toString();
            });
    // A new spy, so that the wait below counts the second request alone. Twenty pages give the job
    // enough work to outlast the clicks and keys.
    QSignalSpy ended(m_window.get(), &MainWindow::requestEnded);
    WindowFixture::drop(m_window.get(), {writePdf(m_sources.path(), QStringLiteral("later.pdf"), 20)});
    QVERIFY(m_window->compression()->isBusy());
    const HistoryRecordPtr running = m_window->compression()->runningRecord();

    clickRow(0);
    QCOMPARE(m_window->currentRecord(), finished);
    QCOMPARE(table()->currentIndex().row(), 0);
    // Asked again after the click: had the job ended by now, the checks that follow would prove
    // nothing about a running queue.
    QVERIFY(m_window->compression()->isBusy());
    // Its report, not the job's progress; its copy can be saved while the job runs.
    QVERIFY(shown("reducedLabel"));
    QCOMPARE(m_window->findChild<QLabel *>(QStringLiteral("reducedPercentLabel"))->text(), reportOfFinished);
    QVERIFY(!shown("progressArea"));
    QVERIFY(enabled("saveButton") && enabled("saveAsButton") && enabled("previewButton"));
    // The row's keys act on it: Ctrl+S saves, Space previews.
    table()->setFocus();
    QTest::keyClick(table(), Qt::Key_S, Qt::ControlModifier);
    QTest::keyClick(table(), Qt::Key_Space);
    auto *preview = m_window->findChild<PreviewWindow *>();
    QVERIFY(preview);
    QCOMPARE(preview->originalPanel()->currentItem(), finished->url);
    preview->close();
    const QString copy = m_sources.filePath(QStringLiteral("Brimlow-earlier.pdf"));
    // One save, one reveal: Space has added nothing to the list.
    QCOMPARE(m_revealed, QStringList{copy});
    QFile saved(copy);
    QFile output(FileUrl::toPath(*finished->afterURL));
    QVERIFY(saved.open(QIODevice::ReadOnly) && output.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), output.readAll());

    QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, 120000);
    // The job's result is its own record's; the chosen record stays on screen.
    QCOMPARE(running->state, HistoryRecord::State::Done);
    QVERIFY(running->afterURL && *running->afterURL != *finished->afterURL);
    QCOMPARE(m_window->currentRecord(), finished);
    QCOMPARE(table()->currentIndex().row(), 0);
    QCOMPARE(m_window->findChild<QLabel *>(QStringLiteral("reducedPercentLabel"))->text(), reportOfFinished);
    // Meanwhile the running row said what its job was doing, pages counted.
    const QRegularExpression counted(QStringLiteral("Checking pages: [0-9]+ of [0-9]+$"));
    QVERIFY2(std::any_of(runningRow.cbegin(), runningRow.cend(),
                         [&](const QString &text) { return counted.match(text).hasMatch(); }),
             qPrintable(runningRow.join(QLatin1String(" | "))));
    // The folder serves the other tests too, so the copy is taken away.
    QVERIFY(QFile::remove(copy));
}

// `offered` is the menu from top to bottom without separators, `allowed` the part of it that is
// enabled. The row number picks the record: 0 has finished, 1 runs, 2 waits.
void TestBatchQueue::rowMenuOffersWhatTheRecordAllows_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QStringList>("offered");
    QTest::addColumn<QStringList>("allowed");
    const QStringList common{"saveRecordAction", "saveRecordAsAction", "previewRecordAction",
                             "showInFolderAction"};
    QTest::newRow("finished") << 0 << common
                              << QStringList{"saveRecordAction", "saveRecordAsAction",
                                             "previewRecordAction", "showInFolderAction"};
    // Neither this record nor the waiting one has a copy yet, so both save actions are shown but
    // disabled.
    QTest::newRow("running") << 1 << common + QStringList{"stopAction"}
                             << QStringList{"previewRecordAction", "showInFolderAction", "stopAction"};
    QTest::newRow("waiting") << 2 << common + QStringList{"removeFromQueueAction"}
                             << QStringList{"previewRecordAction", "showInFolderAction",
                                            "removeFromQueueAction"};
}

void TestBatchQueue::rowMenuOffersWhatTheRecordAllows()
{
    QFETCH(int, row);
    QFETCH(QStringList, offered);
    QFETCH(QStringList, allowed);
    // The first file is waited for, the next two are not. The long one takes the engine and so
    // keeps the last one waiting, which gives the three states at once.
    dropAndWait({writePdf(m_sources.path(), QStringLiteral("done.pdf"))});
    WindowFixture::drop(m_window.get(), {writePdf(m_sources.path(), QStringLiteral("running.pdf"), 20)});
    WindowFixture::drop(m_window.get(), {writePdf(m_sources.path(), QStringLiteral("waiting.pdf"))});
    QVERIFY(m_window->compression()->isBusy());

    QMenu *menu = openRowMenu(row);
    QVERIFY(menu);
    QTRY_VERIFY(menu->isVisible());
    // The menu acts on the row it was opened on.
    QCOMPARE(m_window->currentRecord(), m_window->store()->records.at(row));
    QCOMPARE(table()->currentIndex().row(), row);
    QStringList names;
    QStringList enabledNames;
    for (QAction *item : menu->actions()) {
        if (item->isSeparator())
            continue;
        names << item->objectName();
        if (item->isEnabled())
            enabledNames << item->objectName();
    }
    // Lists compare in order, so a moved item fails as well as a missing one.
    QCOMPARE(names, offered);
    QCOMPARE(enabledNames, allowed);
    menu->close();
    // Show in Folder shows the source.
    action("showInFolderAction")->trigger();
    QCOMPARE(m_revealed, QStringList{FileUrl::toPath(m_window->store()->records.at(row)->url)});
    // Ends the running and the waiting job, so that the window is not torn down in the middle of
    // them.
    m_window->stopAll();
}

void TestBatchQueue::waitingRecordIsRemovedFromTheQueue()
{
    QSignalSpy ended(m_window.get(), &MainWindow::requestEnded);
    const QString kept = writePdf(m_sources.path(), QStringLiteral("kept.pdf"), 20);
    const QString removed = writePdf(m_sources.path(), QStringLiteral("removed.pdf"));
    const QString last = writePdf(m_sources.path(), QStringLiteral("last.pdf"));
    for (const QString &path : {kept, removed, last})
        WindowFixture::drop(m_window.get(), {path});
    // A record is there as soon as its file is dropped, before its job starts.
    QCOMPARE(m_window->store()->records.size(), 3);
    const HistoryRecordPtr waiting = m_window->store()->records.at(1);

    // The running record cannot be taken out: its key does nothing.
    table()->setFocus();
    QTest::keyClick(table(), Qt::Key_Delete);
    QCOMPARE(m_window->store()->records.size(), 3);

    clickRow(1);
    QCOMPARE(m_window->currentRecord(), waiting);
    QVERIFY(!enabled("saveButton"));
    QVERIFY(action("removeFromQueueAction")->isEnabled());
    QTest::keyClick(table(), Qt::Key_Delete);
    QCOMPARE(m_window->store()->records.size(), 2);
    QVERIFY(!m_window->store()->records.contains(waiting));
    QCOMPARE(table()->model()->rowCount(), 2);
    // Its request has ended; the running record is on screen again.
    QCOMPARE(ended.count(), 1);
    QCOMPARE(m_window->currentRecord(), m_window->compression()->runningRecord());
    QCOMPARE(table()->currentIndex().row(), 0);
    QCOMPARE(m_window->compression()->waitingCount(), 1);

    // Three ends in all: the removed record's, already counted, and one for each of the two that
    // were compressed.
    QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 3, 120000);
    // The test still holds the removed record; its state shows that the queue never took it up.
    QCOMPARE(waiting->state, HistoryRecord::State::Waiting);
    QVERIFY(!waiting->afterURL);
    for (const HistoryRecordPtr &record : m_window->store()->records)
        QCOMPARE(record->state, HistoryRecord::State::Done);
    QCOMPARE(m_window->store()->records.at(1)->url, QUrl::fromLocalFile(last));
}

void TestBatchQueue::saveAllSavesEveryCopyNextToItsSource_data()
{
    QTest::addColumn<bool>("twoFolders");
    QTest::addColumn<QString>("notice");
    QTest::newRow("one folder") << false << "Saved 2 copies in %1.";
    QTest::newRow("two folders") << true << "Saved 2 copies next to their sources, in 2 folders.";
}

void TestBatchQueue::saveAllSavesEveryCopyNextToItsSource()
{
    QFETCH(bool, twoFolders);
    QFETCH(QString, notice);
    // Folders of this row alone, so the copies' names do not depend on earlier rows.
    QTemporaryDir first;
    QTemporaryDir second;
    const QString a = writePdf(first.path(), QStringLiteral("a.pdf"));
    const QString b = writePdf(twoFolders ? second.path() : first.path(), QStringLiteral("b.pdf"));
    const QString tiny = first.filePath(QStringLiteral("tiny.pdf"));
    QVERIFY(QFile::copy(QStringLiteral(TEST_FIXTURES_DIR "/tiny.pdf"), tiny));
    QAction *saveAll = action("saveAllAction");
    QVERIFY(!saveAll->isEnabled());
    // The dropping order fixes the records: tiny is 0, a is 1 and b is 2.
    dropAndWait({tiny, a, b});
    // The tiny file kept no copy: it is passed over.
    QCOMPARE(m_window->store()->records.at(0)->state, HistoryRecord::State::Failed);
    QVERIFY(saveAll->isEnabled());

    saveAll->trigger();
    const QString firstCopy = first.filePath(QStringLiteral("Brimlow-a.pdf"));
    // Taken from b itself, so it is right for one folder and for two.
    const QString secondCopy = QFileInfo(b).absolutePath() + QStringLiteral("/Brimlow-b.pdf");
    QCOMPARE(m_window->notice(), notice.contains(QLatin1String("%1")) ? notice.arg(first.path()) : notice);
    QVERIFY(QFileInfo::exists(firstCopy) && QFileInfo::exists(secondCopy));
    QVERIFY(!QFileInfo::exists(first.filePath(QStringLiteral("Brimlow-tiny.pdf"))));
    QFile copy(firstCopy);
    QFile output(FileUrl::toPath(*m_window->store()->records.at(1)->afterURL));
    QVERIFY(copy.open(QIODevice::ReadOnly) && output.open(QIODevice::ReadOnly));
    QCOMPARE(copy.readAll(), output.readAll());
    // Nothing is replaced: again, every copy gets a new name.
    saveAll->trigger();
    QVERIFY(QFileInfo::exists(first.filePath(QStringLiteral("Brimlow-0-a.pdf"))));
    QVERIFY(QFileInfo::exists(QFileInfo(b).absolutePath() + QStringLiteral("/Brimlow-0-b.pdf")));
    QVERIFY(m_revealed.isEmpty());
}

// Makes main(). The class is declared in this source file, so the code moc generates for it has to
// be included below.
QTEST_MAIN(TestBatchQueue)
#include "tst_batchqueue.moc"
