#include "base/bytecountformatter.h"
#include "base/fileurl.h"
#include "base/workingfolder.h"
#include "dialogs/sizelimitdialog.h"
#include "dialogs/useroutlets.h"
#include "engine/job/failurereason.h"
#include "history/historymodel.h"
#include "history/historystore.h"
#include "mainwindow/mainwindow.h"
#include "mainwindow/resultdrag.h"
#include "mainwindow/resultpanel.h"
#include "preview/previewpanel.h"
#include "preview/previewwindow.h"
#include "session/compressioncontroller.h"
#include "testsupport.h"
#include "ui/announcer.h"
#include "ui/historytableview.h"
#include "ui/theme.h"
#include "windowfixture.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProgressBar>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

namespace {

// The relative luminance and contrast ratio of two colours, as WCAG defines them.
double luminance(const QColor &color)
{
    // Undoes the display gamma of one channel, given from 0 to 1. Very dark values lie on a
    // straight line, the rest on a power curve: 0.02 becomes 0.02 / 12.92, about 0.0015, while 1.0
    // stays 1.0.
    const auto channel = [](double value) {
        return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    // The three weights add up to 1, so black gives 0 and white gives 1. Green counts most.
    return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF())
        + 0.0722 * channel(color.blueF());
}

// The order of the two colours does not matter. Equal colours give 1, and black against white
// gives (1 + 0.05) / (0 + 0.05) = 21, the largest value possible. The added 0.05 also keeps the
// divisor above zero for pure black.
double contrast(const QColor &a, const QColor &b)
{
    const double lighter = std::max(luminance(a), luminance(b));
    const double darker = std::min(luminance(a), luminance(b));
    return (lighter + 0.05) / (darker + 0.05);
}

} // namespace

// What the window tells its user about many files, while they run and after: the queue's
// controls, the progress, the preview of the copy, honest messages and access for everyone.
class TestWindowFeedback : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test finds these three by name: the first runs once before everything, the other two
    // around each test function and each data row. The remaining private slots are the tests, run
    // in the order declared here, and a slot ending in _data supplies the rows for the test whose
    // name it extends.
    void initTestCase();
    void init();
    void cleanup();

    void cancelStopsTheRunningFileAndTheNextStarts();
    void progressNamesTheFileAndTheStage();
    void previewShowsTheCopyBesideTheOriginal();
    void anotherFilterIsOfferedOnlyWhereItCanHelp_data();
    void anotherFilterIsOfferedOnlyWhereItCanHelp();
    void qualityPopUpShowsTheRecordOnScreen();
    void qualityChosenDuringAJobIsQueuedForThatFile();
    void sizeLimitChosenDuringAJobIsQueuedForThatFile();
    void limitRecordsSayWhatKeptThemOrWhyNothingFits();
    void everyControlHasAnAccessibleName();
    void resultIsOneAccessibleTextAndIsAnnounced();
    void tabFollowsTheEye();
    void historyRowsNameTheirFileQualityAndResult();
    void addedTextMeetsContrast_data();
    void addedTextMeetsContrast();
    void historyStaysReadableUnderADarkPalette();
    void notificationOnlyWhenTheWindowIsInTheBackground();
    void compressedCopyCanBeDraggedOut();

private:
    // The files go into the one folder that all tests share, so two tests using the same name mean
    // the same path.
    QString writePdf(const QString &name, int pages = 3)
    {
        return WindowFixture::writeCompressiblePdf(m_sources.path(), name, pages);
    }
    // Drops the files and waits until `count` requests have ended.
    void dropAndWait(const QStringList &paths, int count);
    // Looked up afresh at each call, because init() replaces the window and a stored pointer would
    // outlive its pop-up.
    QComboBox *popUp() const { return m_window->findChild<QComboBox *>(QStringLiteral("qualityPopUp")); }
    void choose(const QString &item);
    // Chooses "Fit a size…" and accepts `megabytes` in its dialog.
    void fitIn(double megabytes);
    // Reads the label as it stands at the moment of the call, which lets a slot connected to a
    // signal record what the user sees at that point.
    QString progressText() const
    {
        return m_window->findChild<QLabel *>(QStringLiteral("progressLabel"))->text();
    }

    // Lives as long as the test object, unlike the home and the window below, which are made anew
    // for each test.
    QTemporaryDir m_sources;
    // Declared before the window, so that even without cleanup() the window would be destroyed
    // first, while its home still exists.
    std::unique_ptr<TestSupport::TemporaryHome> m_home;
    std::unique_ptr<MainWindow> m_window;
    QStringList m_notifications;
};

void TestWindowFeedback::initTestCase()
{
    // Runs once, before any window is made. If the check of the source folder fails here, Qt Test
    // skips the test functions, none of which could write its PDFs.
    TestSupport::useBuiltBundle();
    QVERIFY(m_sources.isValid());
}

void TestWindowFeedback::init()
{
    // The order matters: home, settings path and working folder are in place before the window's
    // constructor runs, so it starts from this test's own empty surroundings and not from those of
    // the test before.
    m_home = std::make_unique<TestSupport::TemporaryHome>();
    WindowFixture::useSettingsIn(m_home->path() + QStringLiteral("/config"));
    QVERIFY(WorkingFolder::ensureExists());
    m_window = std::make_unique<MainWindow>();
    m_notifications.clear();
    // An alert is swallowed, so no box can hold up a run. A reveal reports success at once through
    // its callback. A notification leaves only its summary in the list, which was emptied just
    // above.
    UserOutlets outlets;
    outlets.alert = [](const QString &, const QString &) {};
    outlets.reveal = [](const QString &, QObject *, FileReveal::Done done) { done(true); };
    outlets.notify = [this](const QString &summary, const QString &) { m_notifications << summary; };
    m_window->setOutlets(outlets);
    m_window->show();
    // Several tests check visibility, send clicks or grab pixels, all of which need a window that
    // is really on screen.
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void TestWindowFeedback::cleanup()
{
    // The window goes first, since it works on files in the home. A test may already have reset
    // the window itself; resetting an empty pointer does nothing.
    m_window.reset();
    m_home.reset();
}

void TestWindowFeedback::dropAndWait(const QStringList &paths, int count)
{
    // The spy exists before the drop, so a request that ends quickly is counted too. It starts at
    // zero on each call: `count` means the requests ended since this drop, not since the window
    // opened.
    QSignalSpy ended(m_window.get(), &MainWindow::requestEnded);
    WindowFixture::drop(m_window.get(), paths);
    // Waits for exactly `count`, with three minutes for the whole batch, not for each file. The
    // event loop runs meanwhile, which is what lets the jobs proceed.
    QTRY_COMPARE_WITH_TIMEOUT(ended.count(), count, 180000);
}

void TestWindowFeedback::choose(const QString &item)
{
    // Matches by beginning, because an item's text can go on after the quality's name: "Smallest
    // (screen)" finds "Smallest (screen), pages at 30 %". The result is -1 when nothing matches.
    const int index = popUp()->findText(item, Qt::MatchStartsWith);
    QVERIFY2(index >= 0, qPrintable(item));
    popUp()->setCurrentIndex(index);
    // Setting the index from code does not emit activated(), which Qt keeps for a choice made by
    // the user. Without this line the pop-up would change but the window would not be told of a
    // choice.
    emit popUp()->activated(index);
}

void TestWindowFeedback::fitIn(double megabytes)
{
    // The size limit is the last item. Its text varies with the record on screen, "Fit a size…" or
    // for instance "Fit in 10 MB…", so only the shared beginning is checked.
    const int index = popUp()->count() - 1;
    QVERIFY(popUp()->itemText(index).startsWith(QStringLiteral("Fit ")));
    popUp()->setCurrentIndex(index);
    emit popUp()->activated(index);
    // This is reached only after the signal's handler has returned, so the dialog has to be open
    // without blocking; one that ran its own event loop would hold the test at the line above.
    SizeLimitDialog *dialog = WindowFixture::sizeLimitDialog(m_window.get());
    QVERIFY(dialog);
    // The number is written in the current locale's form, with its own decimal sign, as a user
    // would type it.
    WindowFixture::limitField(dialog)->setText(QLocale().toString(megabytes));
    dialog->accept();
}

void TestWindowFeedback::cancelStopsTheRunningFileAndTheNextStarts()
{
    // With nothing running, the action must be disabled and already carry Escape as a shortcut.
    // Both are checked before the drop, since the drop enables the action.
    auto *stop = m_window->findChild<QAction *>(QStringLiteral("stopAction"));
    auto *cancel = m_window->findChild<QAbstractButton *>(QStringLiteral("cancelButton"));
    QVERIFY(stop && cancel);
    QVERIFY(!stop->isEnabled());
    QVERIFY(stop->shortcuts().contains(QKeySequence(Qt::Key_Escape)));

    // The two files to be stopped have 20 pages, so that they are still running when the key or
    // the click arrives. The middle one has the default 3 pages and is left to finish.
    const QStringList files{writePdf(QStringLiteral("first.pdf"), 20), writePdf(QStringLiteral("second.pdf")),
                            writePdf(QStringLiteral("third.pdf"), 20)};
    QSignalSpy ended(m_window.get(), &MainWindow::requestEnded);
    WindowFixture::drop(m_window.get(), files);
    QVERIFY(stop->isEnabled());
    QVERIFY(cancel->isVisible());
    // A reference to the store's own list, so the states read below are the current ones and not
    // those at the time of the drop.
    const QList<HistoryRecordPtr> &records = m_window->store()->records;

    // Escape stops the running file at once; the next one starts.
    m_window->activateWindow();
    // Qt passes a window's shortcuts on only while that window is active. Without this wait the
    // key press could go nowhere.
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    QTest::keyClick(m_window.get(), Qt::Key_Escape);
    // Five seconds is much less than the minute allowed for a complete job below, so a stop that
    // merely let the file finish would probably be caught here by its state.
    QTRY_COMPARE_WITH_TIMEOUT(records.at(0)->state, HistoryRecord::State::Stopped, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(records.at(1)->state, HistoryRecord::State::Done, 60000);

    // The Cancel button beside the progress does the same for the third.
    QTRY_COMPARE_WITH_TIMEOUT(m_window->currentRecord(), records.at(2), 10000);
    // The click comes only once the third record is the current one. Sent earlier, it could fall
    // while the second file was still on screen or between two jobs.
    QTest::mouseClick(cancel, Qt::LeftButton);
    // Stopped requests emit requestEnded as well, so all three files count: two stopped and one
    // done.
    QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 3, 10000);
    QCOMPARE(records.at(2)->state, HistoryRecord::State::Stopped);
    QVERIFY(!m_window->compression()->isBusy());
    QVERIFY(!stop->isEnabled());
    // The record on screen says so, and nothing of the stopped jobs is left.
    QCOMPARE(m_window->findChild<QLabel *>(QStringLiteral("failureLabel"))->text(),
             QStringLiteral("The compression was stopped."));
    // The detail text is made of parts joined by " · ", and section -1 takes the last one: a text
    // ending in "automatic · stopped" gives "stopped". The size in front need not be known.
    QCOMPARE(m_window->historyModel()->index(2).data(HistoryModel::DetailTextRole).toString().section(
                 QStringLiteral(" · "), -1),
             QStringLiteral("stopped"));
    const QStringList outputs = QDir(WorkingFolder::path()).entryList({QStringLiteral("output*")});
    QCOMPARE(outputs.size(), 1);
    // The single output left must be the second file's copy, the only one of the three that was
    // finished. Its afterURL is set because its state is Done.
    QCOMPARE(FileUrl::toPath(*records.at(1)->afterURL), QDir(WorkingFolder::path()).filePath(outputs.first()));
}

void TestWindowFeedback::progressNamesTheFileAndTheStage()
{
    QStringList shown;
    // Connected after the window's own handler: the label already says what the user reads.
    connect(m_window->compression(), &CompressionController::stageChanged, this,
            [this, &shown] { shown << progressText(); });
    const QString source = writePdf(QStringLiteral("named report.pdf"));
    WindowFixture::drop(m_window.get(), {source});
    // Read straight after the drop, without waiting: the label must already name the file and its
    // first stage when the drop returns.
    QCOMPARE(progressText(), QStringLiteral("named report.pdf: Reading"));
    QSignalSpy ended(m_window.get(), &MainWindow::requestEnded);
    QVERIFY(ended.wait(60000));
    QVERIFY2(shown.contains(QStringLiteral("named report.pdf: Rewriting with Ghostscript")),
             qPrintable(shown.join(QLatin1String(" | "))));
    // Finds the first text of the checking stage, such as "named report.pdf: Checking pages: 2 of
    // 3". The iterator points into `shown`, so the list must not grow while it is in use; no event
    // loop runs between here and the last check.
    const auto checking = std::find_if(shown.cbegin(), shown.cend(), [](const QString &text) {
        return text.startsWith(QStringLiteral("named report.pdf: Checking pages: "));
    });
    QVERIFY2(checking != shown.cend(), qPrintable(shown.join(QLatin1String(" | "))));
    // The pages are counted: "2 of 3".
    QVERIFY2(QRegularExpression(QStringLiteral(": [0-9]+ of [0-9]+$")).match(*checking).hasMatch(),
             qPrintable(*checking));
}

void TestWindowFeedback::previewShowsTheCopyBesideTheOriginal()
{
    // Six pages in a window 500 pixels high leave something to scroll, which the checks of the two
    // scroll bars need.
    const QString source = writePdf(QStringLiteral("pages.pdf"), 6);
    dropAndWait({source}, 1);
    const HistoryRecordPtr record = m_window->currentRecord();
    QCOMPARE(record->state, HistoryRecord::State::Done);
    m_window->showPreview();
    auto *preview = m_window->findChild<PreviewWindow *>();
    QVERIFY(preview);
    QTRY_VERIFY(preview->isVisible());
    preview->resize(900, 500);
    QCOMPARE(preview->windowTitle(), QStringLiteral("Preview: pages.pdf"));
    QCOMPARE(preview->originalPanel()->currentItem(), QUrl::fromLocalFile(source));
    QCOMPARE(preview->compressedPanel()->currentItem(), *record->afterURL);
    // The page counts are waited for, not compared at once, so the panels may load their documents
    // after the window has appeared. The copy must have as many pages as the original.
    QTRY_COMPARE(preview->originalPanel()->pageCount(), 6);
    QTRY_COMPARE(preview->compressedPanel()->pageCount(), 6);
    // Each says which it is and its size.
    QCOMPARE(preview->findChild<QLabel *>(QStringLiteral("originalTitle"))->text(),
             QStringLiteral("Original: ") + ByteCountFormatter::stringFromByteCount(record->originalSize));
    QCOMPARE(preview->findChild<QLabel *>(QStringLiteral("compressedTitle"))->text(),
             QStringLiteral("Compressed copy: ") + ByteCountFormatter::stringFromByteCount(record->afterSize));

    // Side by side at the same width, scrolling together.
    QVERIFY(preview->originalPanel()->isVisible() && preview->compressedPanel()->isVisible());
    QCOMPARE(preview->originalPanel()->viewport()->width(), preview->compressedPanel()->viewport()->width());
    QScrollBar *original = preview->originalPanel()->verticalScrollBar();
    QScrollBar *copy = preview->compressedPanel()->verticalScrollBar();
    // Both ranges must be known before anything is scrolled: with a maximum of 0 a bar cannot
    // move, and the comparisons below would prove nothing.
    QTRY_VERIFY(original->maximum() > 0 && copy->maximum() > 0);
    original->setValue(original->maximum() / 2);
    // One step of difference is allowed for rounding. With a maximum of 1001 on both sides, the
    // original is set to 500 and the copy may stand at 499, 500 or 501.
    QVERIFY(qAbs(copy->value() - copy->maximum() / 2) <= 1);
    // The other direction: moving the copy must move the original too. At the end no rounding is
    // allowed, so both bars have to reach their own maximum.
    copy->setValue(copy->maximum());
    QCOMPARE(original->value(), original->maximum());

    // Or one of them alone.
    preview->setView(PreviewWindow::View::Compressed);
    QVERIFY(!preview->originalPanel()->isVisible());
    QVERIFY(preview->compressedPanel()->isVisible());
    preview->setView(PreviewWindow::View::Original);
    QVERIFY(preview->originalPanel()->isVisible());
    QVERIFY(!preview->compressedPanel()->isVisible());
    preview->close();
}

void TestWindowFeedback::anotherFilterIsOfferedOnlyWhereItCanHelp_data()
{
    QTest::addColumn<QByteArray>("content"); // empty: the compact fixture
    QTest::addColumn<QString>("headline");
    QTest::addColumn<QString>("reason");
    // Only this row's headline suggests another filter. The damaged file below gets the plain
    // headline, because no choice of filter would make it readable.
    QTest::newRow("already compact") << QByteArray()
                                     << "Could not reduce file size using this filter. Please try another filter."
                                     << "Nothing could make this file smaller: it is already compact.";
    // A PDF header followed by 4096 bytes of filler: the file begins like a PDF but has no objects
    // or page structure behind it.
    QTest::newRow("damaged") << QByteArray("%PDF-1.4\n" + QByteArray(4096, 'x')) << "Could not reduce file size."
                             << "The file is damaged and cannot be read.";
}

void TestWindowFeedback::anotherFilterIsOfferedOnlyWhereItCanHelp()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, headline);
    QFETCH(QString, reason);
    const QString path = m_sources.filePath(QStringLiteral("refused.pdf"));
    // Both rows use the same path in the shared folder, and QFile::copy refuses to replace an
    // existing file. On the first row there may be nothing to remove, which does no harm.
    QFile::remove(path);
    if (content.isEmpty())
        QVERIFY(QFile::copy(QStringLiteral(TEST_FIXTURES_DIR "/tiny.pdf"), path));
    else
        QVERIFY(TestSupport::writeFile(path, content));
    // A refused file ends its request as well, so waiting for one ended request works here just as
    // it does for a success.
    dropAndWait({path}, 1);
    QCOMPARE(m_window->findChild<QLabel *>(QStringLiteral("failureLabel"))->text(), headline);
    QCOMPARE(m_window->findChild<QLabel *>(QStringLiteral("reasonLabel"))->text(), reason);
}

void TestWindowFeedback::qualityPopUpShowsTheRecordOnScreen()
{
    dropAndWait({writePdf(QStringLiteral("replayed.pdf"))}, 1);
    QCOMPARE(popUp()->currentText(), QStringLiteral("Automatic"));
    // Made after the first compression has ended, so this spy sees only the request that the new
    // choice starts.
    QSignalSpy ended(m_window.get(), &MainWindow::requestEnded);
    choose(QStringLiteral("Smallest (screen)"));
    QVERIFY(ended.wait(60000));
    // Choosing another quality compresses the same file again and adds a record; the first one is
    // kept, with its own settings.
    QCOMPARE(m_window->store()->records.size(), 2);
    QCOMPARE(popUp()->currentText(), QStringLiteral("Smallest (screen), pages at 30 %"));

    // Replaying the older record brings its quality back to the pop-up, and the other way round.
    m_window->showRecordAt(0);
    QCOMPARE(popUp()->currentText(), QStringLiteral("Automatic"));
    m_window->showRecordAt(1);
    QCOMPARE(popUp()->currentText(), QStringLiteral("Smallest (screen), pages at 30 %"));
}

void TestWindowFeedback::qualityChosenDuringAJobIsQueuedForThatFile()
{
    // Twenty pages keep the job running long enough for the choice below to be made during it, and
    // the check of isBusy() confirms that it was.
    const QString source = writePdf(QStringLiteral("long.pdf"), 20);
    QSignalSpy ended(m_window.get(), &MainWindow::requestEnded);
    WindowFixture::drop(m_window.get(), {source});
    QVERIFY(m_window->compression()->isBusy());
    choose(QStringLiteral("High quality (printer)"));
    // The pop-up goes on showing how the running file is made; the choice waits for its turn.
    QCOMPARE(popUp()->currentText(), QStringLiteral("Automatic"));
    QVERIFY2(m_window->notice().contains(QStringLiteral("High quality (printer)")), qPrintable(m_window->notice()));
    const QList<HistoryRecordPtr> &records = m_window->store()->records;
    // The choice adds its record at once, in the Waiting state, with the new quality and the same
    // file. The running record stays untouched at index 0.
    QCOMPARE(records.size(), 2);
    QCOMPARE(records.at(1)->state, HistoryRecord::State::Waiting);
    QCOMPARE(records.at(1)->settings.quality, Quality::Printer);
    QCOMPARE(records.at(1)->url, QUrl::fromLocalFile(source));

    // Both the running job and the queued one must end. Afterwards the window shows the second
    // record, and so the pop-up changes to the quality that record was made with.
    QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 2, 120000);
    QCOMPARE(records.at(0)->settings.quality, Quality::Automatic);
    QCOMPARE(m_window->currentRecord(), records.at(1));
    QCOMPARE(popUp()->currentText(), QStringLiteral("High quality (printer), pages at 30 %"));
    // Files dropped from now on keep the quality the pop-up had before.
    QCOMPARE(m_window->compression()->settings().quality, Quality::Automatic);
}

void TestWindowFeedback::sizeLimitChosenDuringAJobIsQueuedForThatFile()
{
    const QString source = writePdf(QStringLiteral("long.pdf"), 20);
    QSignalSpy ended(m_window.get(), &MainWindow::requestEnded);
    WindowFixture::drop(m_window.get(), {source});
    QVERIFY(m_window->compression()->isBusy());
    // The pop-up's last item is chosen and the dialog accepted while the first job runs. The check
    // that follows makes sure that neither step stopped that job.
    fitIn(5.0);
    QVERIFY(m_window->compression()->isBusy());
    // As any other choice: the pop-up goes on showing how the running file is made, the notice
    // says what waits, and files dropped later are not limited.
    QCOMPARE(popUp()->currentText(), QStringLiteral("Automatic"));
    QCOMPARE(m_window->notice(), QStringLiteral("“long.pdf” will be compressed again to fit in 5 MB after this file."));
    const QList<HistoryRecordPtr> &records = m_window->store()->records;
    QCOMPARE(records.size(), 2);
    QCOMPARE(records.at(1)->state, HistoryRecord::State::Waiting);
    QCOMPARE(records.at(1)->url, QUrl::fromLocalFile(source));
    // A size limit does not replace the quality: the queued record stays on Automatic and carries
    // the limit beside it.
    QCOMPARE(records.at(1)->settings.quality, Quality::Automatic);
    // A megabyte is a million bytes here, so 5 MB becomes 5,000,000. A maxSize of 0, as the
    // controller's own settings still have, means no limit.
    QCOMPARE(records.at(1)->settings.maxSize, qint64(5'000'000));
    QCOMPARE(m_window->compression()->settings().maxSize, qint64(0));
    QVERIFY(m_window->historyModel()->index(1).data(HistoryModel::DetailTextRole).toString().endsWith(
        QStringLiteral(" · fit 5 MB · waiting")));

    QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 2, 120000);
    QCOMPARE(records.at(0)->settings.maxSize, qint64(0));
    QCOMPARE(m_window->currentRecord(), records.at(1));
    // Once the limited record is on screen, the last item no longer reads "Fit a size…" but names
    // that record's limit.
    QCOMPARE(popUp()->currentText(), QStringLiteral("Fit in 5 MB…"));
}

// Builds three rows: one made with Automatic, one kept under a 10 MB limit, and one failure put
// together by hand. Each row is then clicked in turn, and the pop-up, the result panel and the
// model's texts are compared with its record.
void TestWindowFeedback::limitRecordsSayWhatKeptThemOrWhyNothingFits()
{
    const QString source = writePdf(QStringLiteral("fitted.pdf"));
    dropAndWait({source}, 1);
    QSignalSpy ended(m_window.get(), &MainWindow::requestEnded);
    fitIn(10.0);
    QVERIFY(ended.wait(60000));
    // Shares the record with the store, so the quality text set on it below is what the table and
    // the panel find when the row is chosen.
    const HistoryRecordPtr fitted = m_window->store()->records.at(1);
    QCOMPARE(fitted->state, HistoryRecord::State::Done);
    // What the engine reports for a copy it brought within the limit.
    fitted->qualityUsed = QStringLiteral("images at 150 ppi, JPEG quality 70");

    // The same document under a limit that no faithful copy fits, recorded as the controller
    // records that failure.
    auto tooLarge = HistoryRecordPtr::create(*fitted);
    // The copied record keeps the file, its original size and the 10 MB limit. Everything that
    // describes a finished copy is taken out: no URL, no quality used, and -1 as the size after.
    tooLarge->state = HistoryRecord::State::Failed;
    tooLarge->afterURL.reset();
    tooLarge->afterSize = -1;
    tooLarge->qualityUsed.clear();
    tooLarge->failureReason = failureReasonText(FailureReason::NoCopyFits, QStringLiteral("12.4 MB"));
    tooLarge->anotherQualityMayHelp = anotherQualityMayHelp(FailureReason::NoCopyFits);
    // Added through the model and not directly to the store's list, so that the view learns of the
    // new row, which becomes row 2.
    m_window->historyModel()->appendRecord(tooLarge);

    m_window->showHistoryList();
    auto *table = m_window->findChild<HistoryTableView *>(QStringLiteral("historyView"));
    // The clicks below are aimed using the rows' rectangles, which mean something only when the
    // table is visible and has been given its width.
    QTRY_VERIFY(table->isVisible() && table->viewport()->width() > 100);
    // Chooses a row by a real click in its middle. It is scrolled into view first, since a
    // rectangle outside the viewport could not be hit.
    const auto chooseRow = [table](int row) {
        table->scrollTo(table->model()->index(row, 0));
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                          table->visualRect(table->model()->index(row, 0)).center());
    };
    auto *panel = m_window->findChild<ResultPanel *>(QStringLiteral("resultPanel"));
    auto *usedLine = m_window->findChild<QLabel *>(QStringLiteral("qualityUsedLabel"));
    const auto label = [this](const char *name) {
        return m_window->findChild<QLabel *>(QLatin1String(name))->text();
    };
    const QString kept = QStringLiteral("Fit in 10 MB with images at 150 ppi, JPEG quality 70");

    // A record without a limit shows no line about the quality used, and the last item of the
    // pop-up returns to its general wording.
    chooseRow(0);
    QCOMPARE(m_window->currentRecord(), m_window->store()->records.at(0));
    QVERIFY(!usedLine->isVisible());
    QCOMPARE(popUp()->currentText(), QStringLiteral("Automatic"));
    QCOMPARE(popUp()->itemText(popUp()->count() - 1), QStringLiteral("Fit a size…"));

    // The kept copy: its sizes, then what kept it within the limit, on screen and in words.
    chooseRow(1);
    QCOMPARE(m_window->currentRecord(), fitted);
    QCOMPARE(popUp()->currentText(), QStringLiteral("Fit in 10 MB…"));
    QVERIFY(usedLine->isVisible());
    QCOMPARE(usedLine->text(), kept);
    // Only the ending is compared; the two sizes come before it. The sentence about the limit
    // follows the saved percentage, in the same words as the visible line.
    QVERIFY2(panel->accessibleDescription().endsWith(QStringLiteral("Size reduced by %1. %2")
                                                         .arg(ByteCountFormatter::savedPercentText(
                                                                  fitted->originalSize, fitted->afterSize),
                                                              kept)),
             qPrintable(panel->accessibleDescription()));
    const QModelIndex fittedRow = m_window->historyModel()->index(1);
    // The minus is the typographic sign "−", not a hyphen, and the comparison is exact. All three
    // values go into one arg() call, so a percent sign inside one of them is not taken for a
    // placeholder.
    const QString detail = QStringLiteral("%1 → %2 (−%3) · fit 10 MB")
                               .arg(ByteCountFormatter::stringFromByteCount(fitted->originalSize),
                                    ByteCountFormatter::stringFromByteCount(fitted->afterSize),
                                    ByteCountFormatter::savedPercentText(fitted->originalSize, fitted->afterSize));
    QCOMPARE(fittedRow.data(HistoryModel::DetailTextRole).toString(), detail);
    // The tooltip has three lines here: the full path, the detail and what kept the copy within
    // the limit. Without a quality used there is no third line, as the test of the history rows
    // shows.
    QCOMPARE(fittedRow.data(Qt::ToolTipRole).toString(), source + QLatin1Char('\n') + detail + QLatin1Char('\n') + kept);
    // The spoken text starts from the file's name and uses words where the visible one has an
    // arrow and a minus sign: "smaller" instead of "−".
    const QString spoken = fittedRow.data(Qt::AccessibleTextRole).toString();
    QVERIFY2(spoken.startsWith(QStringLiteral("fitted.pdf, fit 10 MB, "))
                 && spoken.endsWith(QStringLiteral(" smaller, with images at 150 ppi, JPEG quality 70")),
             qPrintable(spoken));

    // Nothing fits: the failure, its reason with the smallest size, and no other filter offered.
    chooseRow(2);
    QCOMPARE(m_window->currentRecord(), tooLarge);
    QCOMPARE(popUp()->currentText(), QStringLiteral("Fit in 10 MB…"));
    QCOMPARE(label("failureLabel"), QStringLiteral("Could not reduce file size."));
    QCOMPARE(label("reasonLabel"),
             QStringLiteral("No faithful copy fits the size limit. The smallest faithful copy is 12.4 MB."));
    QVERIFY(m_window->findChild<QLabel *>(QStringLiteral("reasonLabel"))->isVisible());
    QVERIFY(!usedLine->isVisible());
    // After row 1 showed a reduction, this makes sure that nothing of it stays on screen beside
    // the failure.
    QVERIFY(!m_window->findChild<QLabel *>(QStringLiteral("reducedLabel"))->isVisible());
    const QModelIndex failedRow = m_window->historyModel()->index(2);
    // There is no copy, so the detail holds only the original size, without arrow or percentage,
    // followed by the limit and the outcome.
    QCOMPARE(failedRow.data(HistoryModel::DetailTextRole).toString(),
             ByteCountFormatter::stringFromByteCount(tooLarge->originalSize) + QStringLiteral(" · fit 10 MB · not compressed"));
    QVERIFY(failedRow.data(Qt::ToolTipRole).toString().endsWith(QLatin1Char('\n') + tooLarge->failureReason));

    // A copy the limit did not touch says nothing more.
    fitted->qualityUsed.clear();
    // Row 2 was the chosen one until now, so this click changes the record on screen and the panel
    // is filled again, this time from the emptied text.
    chooseRow(1);
    QVERIFY(!usedLine->isVisible());
    QVERIFY(!panel->accessibleDescription().contains(QStringLiteral("Fit in")));
}

void TestWindowFeedback::everyControlHasAnAccessibleName()
{
    QList<QWidget *> controls;
    for (QWidget *widget : m_window->findChildren<QWidget *>()) {
        // Picks the kinds of control a user operates, plus two plain widgets known by their object
        // names. Comparing window() leaves out children that are windows of their own, such as
        // menus.
        if (qobject_cast<QAbstractButton *>(widget) || qobject_cast<QComboBox *>(widget)
            || qobject_cast<QAbstractItemView *>(widget) || qobject_cast<QProgressBar *>(widget)
            || widget->objectName() == QLatin1String("dropArea") || widget->objectName() == QLatin1String("pageView"))
            // Qt's own hidden helpers (the menu bar's overflow button) are not ours to name.
            if (widget->window() == m_window.get() && !widget->objectName().startsWith(QLatin1String("qt_")))
                controls.append(widget);
    }
    // Guards the loop below, which would pass without checking anything if the search found no
    // controls.
    QVERIFY(controls.size() >= 9);
    for (QWidget *control : std::as_const(controls)) {
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(control);
        QVERIFY(accessible);
        // A name made only of spaces counts as missing. The message gives object name and class,
        // since a control without a name is otherwise hard to find.
        QVERIFY2(!accessible->text(QAccessible::Name).trimmed().isEmpty(),
                 qPrintable(control->objectName() + QLatin1Char(' ') + QLatin1String(control->metaObject()->className())));
    }
    // The pop-up is named by its label too, and its description says what choosing does.
    QCOMPARE(m_window->findChild<QLabel *>(QStringLiteral("qualityLabel"))->buddy(), popUp());
    QVERIFY(!popUp()->accessibleDescription().isEmpty());
    // Its value is what a screen reader hears first, as it changes: the label names the pop-up.
    QVERIFY2(popUp()->accessibleDescription().startsWith(QStringLiteral("Automatic. How documents")),
             qPrintable(popUp()->accessibleDescription()));
    // Here activated() is deliberately not needed: the description has to follow the shown value
    // itself, whether or not a choice has been confirmed.
    popUp()->setCurrentIndex(popUp()->findText(QStringLiteral("Smallest (screen)"), Qt::MatchStartsWith));
    QVERIFY2(popUp()->accessibleDescription().startsWith(QStringLiteral("Smallest (screen), pages at 30 %. How")),
             qPrintable(popUp()->accessibleDescription()));
    popUp()->setCurrentIndex(0);
    // Every themed button shows where the keyboard is.
    for (const char *name : {"previewButton", "saveAsButton", "saveButton", "cancelButton", "moreToolsButton"}) {
        auto *button = m_window->findChild<QAbstractButton *>(QLatin1String(name));
        QVERIFY2(button->styleSheet().contains(QStringLiteral(":focus")), name);
        // Tests one bit, so a policy that also accepts clicks or the wheel passes, as long as the
        // Tab key reaches the button.
        QVERIFY(button->focusPolicy() & Qt::TabFocus);
    }
    QVERIFY(popUp()->styleSheet().contains(QStringLiteral(":focus")));
}

// From the drop area and the report down to the bottom bar, whatever order the controls were
// made in (the Open… button is added after the form).
void TestWindowFeedback::tabFollowsTheEye()
{
    const QStringList expected{QStringLiteral("openButton"),    QStringLiteral("moreToolsButton"),
                               QStringLiteral("cancelButton"),  QStringLiteral("historyView"),
                               QStringLiteral("qualityPopUp"),  QStringLiteral("previewButton"),
                               QStringLiteral("saveAsButton"),  QStringLiteral("saveButton")};
    QWidget *start = m_window->findChild<QWidget *>(expected.first());
    QVERIFY(start);
    QStringList seen{expected.first()};
    // The focus chain is a ring, so the walk ends when it comes back to the start. It also passes
    // hidden and disabled widgets, which is why the Cancel button is found with no job running.
    // Names that are not expected are skipped; only the order of the eight listed ones counts.
    for (QWidget *next = start->nextInFocusChain(); next && next != start; next = next->nextInFocusChain()) {
        if (expected.contains(next->objectName()) && !seen.contains(next->objectName()))
            seen.append(next->objectName());
    }
    QCOMPARE(seen, expected);
}

void TestWindowFeedback::resultIsOneAccessibleTextAndIsAnnounced()
{
    auto *panel = m_window->findChild<ResultPanel *>(QStringLiteral("resultPanel"));
    // Connected before the drop, because the first announcement comes as the job starts.
    QSignalSpy announced(panel, &ResultPanel::announced);
    dropAndWait({writePdf(QStringLiteral("spoken.pdf"))}, 1);
    const HistoryRecordPtr record = m_window->currentRecord();
    const QString text = QStringLiteral("Original Size: %1. After Size: %2. Size reduced by %3")
                             .arg(ByteCountFormatter::stringFromByteCount(record->originalSize),
                                  ByteCountFormatter::stringFromByteCount(record->afterSize),
                                  ByteCountFormatter::savedPercentText(record->originalSize, record->afterSize));
    QCOMPARE(panel->accessibleName(), QStringLiteral("Result"));
    QCOMPARE(panel->accessibleDescription(), text);
    // As the job started, once as the pages were first checked (not at each page or
    // candidate), and once when it ended.
    QStringList said;
    // Each entry of the spy holds one signal's arguments, and the first of them is the text to be
    // spoken.
    for (const QList<QVariant> &arguments : std::as_const(announced))
        said.append(arguments.first().toString());
    // The whole list is compared, so one announcement too many fails just as a missing one does.
    // The last is the same text as the panel's description.
    QCOMPARE(said, (QStringList{QStringLiteral("Compressing spoken.pdf"), QStringLiteral("Checking pages"), text}));
    // Said through a notification, which screen readers speak wherever the focus is.
    auto *announcer = panel->findChild<Announcer *>();
    QVERIFY(announcer && announcer->isVisible());
    QAccessibleInterface *spoken = QAccessible::queryAccessibleInterface(announcer);
    QVERIFY(spoken);
    QCOMPARE(spoken->role(), QAccessible::Notification);
    QCOMPARE(spoken->text(QAccessible::Name), text);
    QVERIFY(!announcer->hasFocus());
}

void TestWindowFeedback::historyRowsNameTheirFileQualityAndResult()
{
    const QString done = writePdf(QStringLiteral("annual report 2026.pdf"));
    const QString waiting = writePdf(QStringLiteral("second.pdf"));
    QSignalSpy ended(m_window.get(), &MainWindow::requestEnded);
    WindowFixture::drop(m_window.get(), {done, waiting});
    // While the first file runs, the second already has its row, with the quality it will be made
    // with and its state.
    const QModelIndex second = m_window->historyModel()->index(1);
    QVERIFY(second.data(HistoryModel::DetailTextRole).toString().endsWith(QStringLiteral(" · automatic · waiting")));
    QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 2, 120000);

    // Fetched after both jobs have ended: a plain QModelIndex is meant for immediate use and not
    // for keeping while the model changes.
    const QModelIndex first = m_window->historyModel()->index(0);
    // The row shows a shortened name; the whole one is its tooltip and what a screen reader says.
    QCOMPARE(first.data(Qt::DisplayRole).toString(), QStringLiteral("annual r..."));
    const HistoryRecordPtr record = m_window->store()->records.at(0);
    const QString size = ByteCountFormatter::stringFromByteCount(record->originalSize);
    const QString after = ByteCountFormatter::stringFromByteCount(record->afterSize);
    const QString saved = ByteCountFormatter::savedPercentText(record->originalSize, record->afterSize);
    const QString detail = QStringLiteral("%1 → %2 (−%3) · automatic").arg(size, after, saved);
    QCOMPARE(first.data(HistoryModel::DetailTextRole).toString(), detail);
    QCOMPARE(first.data(Qt::ToolTipRole).toString(), done + QLatin1Char('\n') + detail);
    QCOMPARE(first.data(Qt::AccessibleTextRole).toString(),
             QStringLiteral("annual report 2026.pdf, automatic, %1, compressed to %2, %3 smaller").arg(size, after, saved));
}

void TestWindowFeedback::addedTextMeetsContrast_data()
{
    // The values in each row must have exactly these types. Qt Test turns the string literals into
    // QString, but the ratios have to be written as doubles: 3 instead of 3.0 would be an int and
    // not fit the column.
    QTest::addColumn<QString>("key");
    QTest::addColumn<double>("needed"); // 4.5 for text, 3 for marks
    QTest::newRow("reason line") << "middle_reduced_reason_font" << 4.5;
    QTest::newRow("notice line") << "middle_notice_font" << 4.5;
    QTest::newRow("progress line") << "middle_progress_desc_font" << 4.5;
    QTest::newRow("failure and stop headline") << "middle_reduced_fail_font" << 4.5;
    QTest::newRow("saved percentage") << "middle_reduced_percent_font" << 4.5;
    QTest::newRow("size reduced by") << "middle_reduced_font" << 4.5;
    QTest::newRow("sizes") << "middle_info_font" << 4.5;
    QTest::newRow("More Tools") << "more_toolkit_font" << 4.5;
    QTest::newRow("Cancel beside the progress") << "preview_font" << 4.5;
    QTest::newRow("empty drop area") << "top_empty_title_font" << 4.5;
    QTest::newRow("focus mark") << "focus_mark_color" << 3.0;
}

void TestWindowFeedback::addedTextMeetsContrast()
{
    QFETCH(QString, key);
    QFETCH(double, needed);
    // Each colour is measured against this one band colour, whichever part of the window the key
    // belongs to. A ratio equal to the one needed passes.
    const QColor band = Theme::color(QStringLiteral("middle_band_color"));
    const double ratio = contrast(Theme::color(key), band);
    QVERIFY2(ratio >= needed, qPrintable(QString::number(ratio)));
}

void TestWindowFeedback::historyStaysReadableUnderADarkPalette()
{
    const QPalette light = QApplication::palette();
    // Puts the application's palette back on every way out, including the early return of a failed
    // check, so later tests do not run dark. Declared before the window, it acts after the window
    // is gone.
    const auto restore = qScopeGuard([light] { QApplication::setPalette(light); });
    QPalette dark = light;
    dark.setColor(QPalette::Window, QColor(32, 32, 32));
    dark.setColor(QPalette::Base, QColor(24, 24, 24));
    dark.setColor(QPalette::Text, QColor(230, 230, 230));
    dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
    QApplication::setPalette(dark);
    // A window of its own, because init() built m_window under the light palette. This one is
    // constructed when the dark palette is already set.
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QSignalSpy ended(&window, &MainWindow::requestEnded);
    // Two files, so that after both have ended the first row is one that is not chosen and shows
    // the plain list background.
    WindowFixture::drop(&window, {writePdf(QStringLiteral("one.pdf")), writePdf(QStringLiteral("two.pdf"))});
    QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 2, 120000);
    window.showHistoryList();
    auto *view = window.findChild<HistoryTableView *>(QStringLiteral("historyView"));
    QTRY_VERIFY(view->isVisible() && view->viewport()->width() > 200);

    // The first row is not the chosen one: its text stands on the list's own background.
    const QRect row = view->visualRect(view->model()->index(0, 0));
    // The background is taken from the pixels really painted and not from the palette, so whatever
    // the view draws behind its rows is what the text colours are measured against.
    const QImage shot = view->viewport()->grab().toImage();
    // Between the thumbnail and the text.
    const QColor background = shot.pixelColor(row.left() + 62, row.top() + 2);
    for (const char *key : {"category_title_unselect_font", "category_size_text_unselect_font"}) {
        const double ratio = contrast(Theme::color(QLatin1String(key)), background);
        QVERIFY2(ratio >= 4.5, qPrintable(QStringLiteral("%1: %2 on %3").arg(QLatin1String(key)).arg(ratio).arg(background.name())));
    }
}

void TestWindowFeedback::notificationOnlyWhenTheWindowIsInTheBackground()
{
    // The window has to be active for the whole first job; otherwise the empty list checked below
    // would not show that a watched result stays silent.
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    dropAndWait({writePdf(QStringLiteral("watched.pdf"))}, 1);
    QVERIFY(m_notifications.isEmpty());

    // Another top-level widget of the same application is enough to take the active state away.
    // The check before the second drop confirms that it did.
    QWidget elsewhere;
    elsewhere.show();
    elsewhere.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&elsewhere));
    QVERIFY(!m_window->isActiveWindow());
    dropAndWait({writePdf(QStringLiteral("unwatched.pdf"))}, 1);
    // Compares the whole list: exactly one notification, and it is about the second file. One from
    // the first file would show up here too.
    QCOMPARE(m_notifications, QStringList{QStringLiteral("unwatched.pdf is compressed")});
}

void TestWindowFeedback::compressedCopyCanBeDraggedOut()
{
    const QString source = writePdf(QStringLiteral("report.pdf"));
    dropAndWait({source}, 1);
    const HistoryRecordPtr record = m_window->currentRecord();
    const QString dragged = m_window->resultDrag()->fileFor(record);
    // Named as a saved copy is, holding the compressed copy's bytes.
    QCOMPARE(QFileInfo(dragged).fileName(), QStringLiteral("Brimlow-report.pdf"));
    QCOMPARE(TestSupport::readFile(dragged), TestSupport::readFile(FileUrl::toPath(*record->afterURL)));
    // Dragged again, under the same name, without touching the first.
    const QString again = m_window->resultDrag()->fileFor(record);
    // The file name is the same but the path differs, so each call puts its copy in a different
    // folder. The first file stays, as an earlier drag may still be using it.
    QVERIFY(again != dragged);
    QCOMPARE(QFileInfo(again).fileName(), QStringLiteral("Brimlow-report.pdf"));
    QVERIFY(QFileInfo::exists(dragged));
    // A record without a copy gives nothing to drag.
    auto failed = HistoryRecordPtr::create(*record);
    failed->state = HistoryRecord::State::Failed;
    QVERIFY(m_window->resultDrag()->fileFor(failed).isEmpty());
    // The drag folder goes with the window.
    m_window.reset();
    QVERIFY(!QFileInfo::exists(dragged));
}

// Supplies main() with the application object that widgets need. The include below it brings in
// the moc code for the class, required because Q_OBJECT is used in a source file and not in a
// header.
QTEST_MAIN(TestWindowFeedback)
#include "tst_windowfeedback.moc"
