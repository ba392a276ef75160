/*
 * Drives a real MainWindow through its widgets and public calls, and compares what the user would
 * see with the history records and the files on disk. Every test starts with a fresh home folder,
 * fresh settings and a new window, while the source documents of the whole run share one temporary
 * folder. A typical test writes a compressible PDF, drops it, waits for requestEnded, then reads
 * labels by object name, the store's records and the working folder. Functions ending in _data()
 * hold the rows for the function of the same name. Dialogs open without blocking, so a test finds
 * them among the window's children and works them itself.
 */
#include "base/bundle.h"
#include "base/bytecountformatter.h"
#include "base/fileurl.h"
#include "dialogs/aboutdialog.h"
#include "dialogs/configuredialog.h"
#include "dialogs/passworddialog.h"
#include "dialogs/saveasdialog.h"
#include "dialogs/sizelimitdialog.h"
#include "dialogs/useroutlets.h"
#include "engine/pdf/pdfpages.h"
#include "history/historymodel.h"
#include "history/historystore.h"
#include "preview/previewpanel.h"
#include "preview/previewwindow.h"
#include "session/compressioncontroller.h"
#include "ui/droparea.h"
#include "ui/historytableview.h"
#include "ui/imageview.h"
#include "testsupport.h"
#include "windowfixture.h"
#include "base/workingfolder.h"
#include "mainwindow/mainwindow.h"
#include "mainwindow/resultpanel.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QElapsedTimer>
#include <QWheelEvent>
#include <QDir>
#include <QFileDialog>
#include <QStandardPaths>
#include <QLineEdit>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QTranslator>
#include <QLayout>
#include <QSlider>
#include <QTest>

#include <sys/stat.h>

// The main window from drop to report, with real drops, the real Ghostscript and real files.
class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls these three by name: initTestCase once before everything, init and cleanup
    // around each row of each test. A table with five rows therefore builds and destroys five
    // windows.
    void initTestCase();
    void init();
    void cleanup();

    // The slots run in the order declared here. No test may count on a record left by an earlier
    // one, but files written to the source folder do remain.
    void emptyWindow();
    void compressesADroppedFile_data();
    void compressesADroppedFile();
    void outputNotSmallerKeepsNothingAndSaysWhy();
    void damagedSourcesEndInTheFailureReport_data();
    void damagedSourcesEndInTheFailureReport();
    void refusedNamesAreNotRecorded_data();
    void refusedNamesAreNotRecorded();
    void specialFilesAreRefusedAtOnce_data();
    void specialFilesAreRefusedAtOnce();
    void dropWhileBusyIsQueued();
    void historyHighlightStaysOnTheChosenRecordWhileTheQueueRuns();
    void filterPopUpStartsNothingByAccident_data();
    void filterPopUpStartsNothingByAccident();
    void everyDroppedFileIsCompressedInTurn();
    void textDropIsRefused();
    void dropOfAnEncodedSlashIsRefused();
    void outputNamesOfRecordsAreNeverReused();
    void saveAfterAFailedJobNeverCopiesAnotherDocument();
    void choosingARecordReplaysItsReport();
    void commandLineFilesRunOneAfterAnother();
    void commandLinePagesFillThePageView();
    void historyPaneShowsAndHides();
    void qualityTagsApplyAndCompressAgain_data();
    void qualityTagsApplyAndCompressAgain();
    void qualityChoiceWithoutRecordOnlyChangesSettings();
    void reportSaysHowAFixedSizeScaledThePages_data();
    void reportSaysHowAFixedSizeScaledThePages();
    void fitASizeCompressesTheRecordOnScreenWithinTheLimit_data();
    void fitASizeCompressesTheRecordOnScreenWithinTheLimit();
    void fitASizeCancelledChangesNothing_data();
    void fitASizeCancelledChangesNothing();
    void fitASizeWithoutRecordSetsTheNextFiles();
    void saveCopiesNextToTheSource();
    void saveKeepsAPrivateDocumentsCopyPrivate();
    void saveRefusesWhileBusyOrWithoutRecord();
    void saveAsAsksForAFolderThenOffersTheDialog();
    void previewShowsTheSelectedSource();
    void fileOpenFeedsTheIntakeAndRemembersTheFolder();
    void emptyDropAreaOffersOpen();
    void aboutNamesTheProgramAndWhatItRunsOn();
    void narrowestWindowCutsNoText_data();
    void narrowestWindowCutsNoText();
    void dialogsCutNoText_data();
    void dialogsCutNoText();

private:
    // The first visible text `top` (the window when null) cuts or pushes out of sight, or nothing.
    QString firstCutText(QWidget *top = nullptr) const;
    // Returns the path of the file written in the shared source folder. The same writer serves
    // accepted names and refused ones such as notes.txt, so a refusal comes down to the name.
    QString writeCompressiblePdf(const QString &name, int pages = 3);
    // Looked up on each call, because init() and the language tests replace the window and a kept
    // pointer would outlive it.
    QComboBox *popUp() const { return m_window->findChild<QComboBox *>(QStringLiteral("qualityPopUp")); }
    // Chooses the pop-up's item as a click would; "Fit" finds the size-limit entry whatever its text.
    void choose(const QString &item);
    // Searches from the dialog downwards: the main window has a saveButton of its own, which a
    // search from the window could return instead.
    static QAbstractButton *button(QWidget *dialog, const char *name)
    {
        return dialog->findChild<QAbstractButton *>(QLatin1String(name));
    }
    // Returns once the drop has been delivered, with the job still ahead. Tests that look at the
    // busy state use this one; the others use dropAndWait().
    void drop(const QStringList &paths);
    void dropAndWait(const QStringList &paths);
    // Callers use the result without a check, so the names passed here must match the object names
    // set in the window.
    QLabel *label(const char *name) const { return m_window->findChild<QLabel *>(QLatin1String(name)); }
    // A widget is visible only if its parents are too, so this also answers for a label inside a
    // hidden pane. A name that matches no widget counts as hidden: when an object is renamed, the
    // strings in the tests have to follow.
    bool shown(const char *name) const
    {
        QWidget *widget = m_window->findChild<QWidget *>(QLatin1String(name));
        return widget && widget->isVisible();
    }
    // The compressed copies land here as output.pdf, output0.pdf, output1.pdf and so on. Tests
    // compare the full listing, which works because each test begins with this folder empty.
    QString folder() const { return WorkingFolder::path(); }
    // Gives an empty string for a record without a copy, as a failed compression leaves it.
    static QString handleOutput(const HistoryRecordPtr &record)
    {
        return record->afterURL ? FileUrl::toPath(*record->afterURL) : QString();
    }

    // Lives as long as the test object, so names are shared between tests. QFile::copy and mkfifo
    // refuse an existing target, which is why several tests remove a file before they make it.
    QTemporaryDir m_sources;
    // Declared before the window so that it is also destroyed after it, should the members ever go
    // without cleanup() having run.
    std::unique_ptr<TestSupport::TemporaryHome> m_home;
    std::unique_ptr<MainWindow> m_window;
};

void TestMainWindow::initTestCase()
{
    TestSupport::useBuiltBundle();
    // A failed QTemporaryDir tells so only through isValid(). Failing here ends the run at once,
    // where otherwise each test would fail for want of a source folder.
    QVERIFY(m_sources.isValid());
}

// The order matters: home and settings path are switched first, then the working folder is made,
// and the window comes last, so that nothing it reads or writes belongs to the user running the
// tests.
void TestMainWindow::init()
{
    m_home = std::make_unique<TestSupport::TemporaryHome>();
    WindowFixture::useSettingsIn(m_home->path() + QStringLiteral("/config"));
    QVERIFY(WorkingFolder::ensureExists());
    m_window = std::make_unique<MainWindow>();
    m_window->show();
    // Clicks, focus, visibility and grabbed pixels are dependable only once the window is on
    // screen. If this check fails, Qt Test skips the body of the test.
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

// The window goes first, while the home folder with its working files still exists.
void TestMainWindow::cleanup()
{
    m_window.reset();
    m_home.reset();
}

QString TestMainWindow::writeCompressiblePdf(const QString &name, int pages)
{
    return WindowFixture::writeCompressiblePdf(m_sources.path(), name, pages);
}

// The check macros return from the function they stand in. A failure here marks the test as
// failed, but the calling test carries on with its next line.
void TestMainWindow::choose(const QString &item)
{
    // Matches the start of the text, since the fixed entries carry a changing tail: "Balanced
    // (ebook)" has to find "Balanced (ebook), pages at 30 %".
    int index = popUp()->findText(item, Qt::MatchStartsWith);
    if (item == QLatin1String("Fit")) {
        // Found by position, as the last entry, then confirmed by its first word: it reads "Fit a
        // size…" without a limit and, for example, "Fit in 10 MB…" with one.
        index = popUp()->count() - 1;
        QVERIFY2(popUp()->itemText(index).startsWith(QStringLiteral("Fit ")), qPrintable(popUp()->itemText(index)));
    }
    QVERIFY2(index >= 0, qPrintable(item));
    // Setting the index in code does not emit activated(), which Qt keeps for choices made by the
    // user. The signal is therefore emitted by hand, after the index, so that its handler finds
    // the pop-up already on the new entry.
    popUp()->setCurrentIndex(index);
    emit popUp()->activated(index);
}

void TestMainWindow::drop(const QStringList &paths)
{
    WindowFixture::drop(m_window.get(), paths);
}

// For a drop of one file only: requestEnded comes once per file, refused ones included, and the
// last check wants exactly one.
void TestMainWindow::dropAndWait(const QStringList &paths)
{
    // The spy has to exist before the drop, because a refused file may be finished with before
    // drop() returns.
    QSignalSpy ended(m_window.get(), &MainWindow::requestEnded);
    drop(paths);
    // The count is looked at first, since wait() waits for a further signal: after a request that
    // ended within the drop it would sit out the whole minute and fail.
    QVERIFY(ended.count() == 1 || ended.wait(60000));
    QCOMPARE(ended.count(), 1);
}

void TestMainWindow::emptyWindow()
{
    // The dashes stand where a size is not known. The after size goes back to them when a
    // compression yields nothing.
    QCOMPARE(label("originalSizeLabel")->text(), QStringLiteral("Original Size : -- --"));
    QCOMPARE(label("afterSizeLabel")->text(), QStringLiteral("After Size : -- --"));
    QCOMPARE(label("emptyLabel")->text(), QStringLiteral("Drop your files here"));
    // These belong to a result, a failure, a running job or the open history, none of which exists
    // before the first file.
    for (const char *hidden : {"reducedLabel", "reducedPercentLabel", "failureLabel",
                               "moreToolsButton", "progressArea", "historyPane"})
        QVERIFY2(!shown(hidden), hidden);
    QVERIFY(shown("emptyLabel"));
    QVERIFY(shown("emptyImage"));
}

// Data functions run before init(), when there is neither window nor home, so rows can hold plain
// values only.
void TestMainWindow::compressesADroppedFile_data()
{
    QTest::addColumn<QString>("name");
    // The title is the last part of the source's URL in its percent-encoded form, not the name as
    // the file system has it.
    QTest::addColumn<QString>("title");
    QTest::newRow("plain") << "scan.pdf" << "scan.pdf";
    // Left as they are, # would start a fragment and ? a query, and the name would be cut there.
    // They have to arrive as %23 and %3F.
    QTest::newRow("spaces, hash, percent, question mark") << "My File #1 100% why?.pdf"
                                                          << "My%20File%20%231%20100%25%20why%3F.pdf";
    // The percent sign is itself encoded as %25, so "%20" in the name becomes "%2520". Decoding
    // once too often would turn it into a space and miss the file.
    QTest::newRow("literal %20 in the name") << "a%20b.pdf" << "a%2520b.pdf";
    // Encoded byte by byte from UTF-8: Ü is the two bytes C3 9C.
    QTest::newRow("non-ASCII letters") << "Überblick.pdf" << "%C3%9Cberblick.pdf";
    // The extension is accepted in either case, and the title keeps the case it was given.
    QTest::newRow("upper-case extension") << "Report.PDF" << "Report.PDF";
}

void TestMainWindow::compressesADroppedFile()
{
    QFETCH(QString, name);
    QFETCH(QString, title);
    const QString source = writeCompressiblePdf(name);
    QVERIFY(!source.isEmpty());
    // Taken before the drop, as the reference for the record's size, for the percentage and for
    // the last look at the source.
    const qint64 sourceSize = QFileInfo(source).size();

    QSignalSpy ended(m_window.get(), &MainWindow::requestEnded);
    drop({source});
    // Busy at once, before the job has even started.
    QVERIFY(m_window->compression()->isBusy());
    QVERIFY(shown("progressArea"));
    QVERIFY(!shown("emptyLabel"));
    QVERIFY(label("originalSizeLabel")->text().startsWith(QStringLiteral("Original Size : ")));
    // Plain wait() is enough here: the job was seen busy above and no event has been handled
    // since, so its end cannot have been missed.
    QVERIFY(ended.wait(60000));

    QVERIFY(!m_window->compression()->isBusy());
    QVERIFY(!shown("progressArea"));
    // value(0) yields a null pointer for an empty history, which the next line reports as a
    // failure; at(0) would run past the end.
    const HistoryRecordPtr record = m_window->store()->records.value(0);
    QVERIFY(record);
    QCOMPARE(record->title, title);
    QCOMPARE(record->originalSize, sourceSize);
    // The first copy in an empty working folder takes the name without a number.
    const QString output = folder() + QStringLiteral("/output.pdf");
    // The expected URL is wrapped in an optional because QCOMPARE needs both sides to be of one
    // type. It also fails cleanly if the record has no copy.
    QCOMPARE(record->afterURL, std::optional<QUrl>(QUrl::fromLocalFile(output)));
    QCOMPARE(record->afterSize, QFileInfo(output).size());
    QVERIFY(record->afterSize > 0 && record->afterSize < sourceSize);

    QVERIFY(shown("reducedLabel"));
    QVERIFY(shown("reducedPercentLabel"));
    QVERIFY(shown("moreToolsButton"));
    QVERIFY(!shown("failureLabel"));
    QCOMPARE(label("reducedLabel")->text(), QStringLiteral("Size reduced by "));
    // The share saved, not the share left: 200000 bytes reduced to 50000 give 150000 / 200000 *
    // 100, shown as "75.00%".
    const double saved = double(sourceSize - record->afterSize) / double(sourceSize) * 100;
    QCOMPARE(label("reducedPercentLabel")->text(), QString::asprintf("%.2f%%", saved));
    QVERIFY(label("afterSizeLabel")->text().startsWith(QStringLiteral("After Size : ")));
    QVERIFY(!label("afterSizeLabel")->text().contains(QStringLiteral("--")));
    // The source is never touched.
    QCOMPARE(QFileInfo(source).size(), sourceSize);
    // The first page is shown once it has been decoded off the main thread.
    auto *page = m_window->findChild<ImageView *>(QStringLiteral("pageView"));
    QTRY_VERIFY(!page->image().isNull());
    // The thumbnail also arrives later than the report. It is held to 128 pixels on either side.
    QTRY_VERIFY(!record->images.isNull());
    QVERIFY(record->images.width() <= 128 && record->images.height() <= 128);
}

void TestMainWindow::outputNotSmallerKeepsNothingAndSaysWhy()
{
    const QString source = m_sources.filePath(QStringLiteral("tiny.pdf"));
    // QFile::copy does not overwrite, and another test puts a tiny.pdf in the same folder.
    QFile::remove(source);
    QVERIFY(QFile::copy(QStringLiteral(TEST_FIXTURES_DIR "/tiny.pdf"), source));
    dropAndWait({source});
    const HistoryRecordPtr record = m_window->store()->records.value(0);
    // -1 marks a record without a result, so a size of 0 is never confused with it.
    QCOMPARE(record->afterSize, -1);
    QVERIFY(shown("failureLabel"));
    QCOMPARE(label("failureLabel")->text(),
             QStringLiteral("Could not reduce file size using this filter. Please try another filter."));
    const QString why = QStringLiteral("Nothing could make this file smaller: it is already compact.");
    QVERIFY(shown("reasonLabel"));
    QCOMPARE(label("reasonLabel")->text(), why);
    QVERIFY(!shown("reducedLabel"));
    QVERIFY(!shown("reducedPercentLabel"));
    // The text is emptied as well as hidden, so no percentage of an earlier file can come back
    // with the label.
    QCOMPARE(label("reducedPercentLabel")->text(), QString());
    QVERIFY(shown("moreToolsButton"));
    QCOMPARE(label("afterSizeLabel")->text(), QStringLiteral("After Size : -- --"));

    // A result no smaller than the source is no result: nothing to save but the reason.
    QVERIFY(!record->afterURL);
    // The copy that came out too large is gone from the working folder, not merely left out of the
    // record.
    QCOMPARE(QDir(folder()).entryList(QDir::Files), QStringList());
    QStringList alerts;
    UserOutlets outlets;
    // Collects both texts of each alert in place of a message box, which would need someone to
    // close it.
    outlets.alert = [&](const QString &text, const QString &informative) { alerts << text << informative; };
    m_window->setOutlets(outlets);
    m_window->saveCopy();
    m_window->saveCopyAs();
    // Two strings for each command: Save and Save As both refuse, and both give the record's own
    // reason in place of a general one.
    QCOMPARE(alerts, (QStringList{QStringLiteral("Cann't save compress pdf"), why,
                                  QStringLiteral("Cann't save compress pdf"), why}));
    QVERIFY(!QFileInfo::exists(m_sources.filePath(QStringLiteral("Brimlow-tiny.pdf"))));
}

void TestMainWindow::damagedSourcesEndInTheFailureReport_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("why");
    const QString notPdf = QStringLiteral("The file is not a PDF document.");
    QTest::newRow("random bytes") << QByteArray(4096, '\x5a') << notPdf;
    QTest::newRow("empty file") << QByteArray() << notPdf;
    // Its first 200 bytes still begin as a real PDF does. The file therefore counts as a PDF and
    // fails at reading, which calls for the other message.
    QFile good(QStringLiteral(TEST_FIXTURES_DIR "/tiny.pdf"));
    good.open(QIODevice::ReadOnly);
    QTest::newRow("truncated") << good.readAll().left(200)
                               << QStringLiteral("The file is damaged and cannot be read.");
}

void TestMainWindow::damagedSourcesEndInTheFailureReport()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, why);
    // A good document first, so its page would be at hand to show by mistake.
    dropAndWait({writeCompressiblePdf(QStringLiteral("good.pdf"))});
    const QString damaged = m_sources.filePath(QStringLiteral("damaged.pdf"));
    QFile file(damaged);
    // Truncate lets the rows share one name: nothing of the previous row's content stays behind a
    // shorter one.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
    // Closed before the drop, since bytes still in the buffer would not be seen by the job.
    file.close();

    dropAndWait({damaged});
    QCOMPARE(m_window->store()->records.size(), 2);
    // New records are appended, so the damaged file is at 1, after the good one.
    const HistoryRecordPtr record = m_window->store()->records.at(1);
    // Unlike a refused name, a damaged file was accepted by its name: it keeps a record, which
    // carries the reason for the failure.
    QCOMPARE(record->afterSize, -1);
    QVERIFY(shown("failureLabel"));
    QCOMPARE(label("reasonLabel")->text(), why);
    QCOMPARE(record->failureReason, why);
    QVERIFY(!record->afterURL);
    QVERIFY(!shown("reducedLabel"));
    QVERIFY(!shown("progressArea"));
    // No blank page made from a damaged source is left to be saved.
    QStringList outputs = QDir(folder()).entryList({QStringLiteral("output*.pdf")});
    // The single output.pdf is that of the good document dropped first.
    QCOMPARE(outputs, QStringList{QStringLiteral("output.pdf")});
    // The page view is emptied, so the good document's page is not shown above the failure of
    // another.
    QVERIFY(m_window->findChild<ImageView *>(QStringLiteral("pageView"))->image().isNull());
}

void TestMainWindow::refusedNamesAreNotRecorded_data()
{
    QTest::addColumn<QString>("name");
    // The name has to end in the extension with its dot; ending in the letters is not enough.
    QTest::newRow("extension merely containing pdf") << "a.xpdf";
    // Nothing stands before the dot, so this is a hidden file without an extension rather than a
    // PDF.
    QTest::newRow("pdf as the whole name") << ".pdf";
    QTest::newRow("no extension") << "report";
    QTest::newRow("text file") << "notes.txt";
}

void TestMainWindow::refusedNamesAreNotRecorded()
{
    QFETCH(QString, name);
    // Leaves a report on screen, so the test can tell a refusal that keeps it from one that clears
    // it.
    dropAndWait({writeCompressiblePdf(QStringLiteral("first.pdf"))});
    QVERIFY(shown("reducedLabel"));
    const QString after = label("afterSizeLabel")->text();
    const QString refused = writeCompressiblePdf(name);
    // A refusal also ends its request, so the same wait serves for it.
    dropAndWait({refused});
    QCOMPARE(m_window->store()->records.size(), 1);
    // The previous result stays; a short line says why the file was not taken.
    QCOMPARE(label("afterSizeLabel")->text(), after);
    QVERIFY(shown("reducedLabel"));
    QVERIFY(!shown("progressArea"));
    QVERIFY(!m_window->compression()->isBusy());
    // The notice has to name the file and the extension that would have been taken.
    QVERIFY2(m_window->notice().contains(name) && m_window->notice().contains(QStringLiteral(".pdf")),
             qPrintable(m_window->notice()));
}

void TestMainWindow::specialFilesAreRefusedAtOnce_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("pipe") << QStringLiteral("pipe");
    QTest::newRow("link to a pipe") << QStringLiteral("link");
    QTest::newRow("folder") << QStringLiteral("folder");
}

void TestMainWindow::specialFilesAreRefusedAtOnce()
{
    QFETCH(QString, kind);
    // Opening a pipe blocks until a writer comes: the window must never try.
    const QString pipe = m_sources.filePath(QStringLiteral("x.pdf"));
    // mkfifo fails if the name exists, and every row makes this pipe again.
    QFile::remove(pipe);
    QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    // All three names end in .pdf, so they pass the check of the name and only the kind of file is
    // left to refuse them.
    QString offered = pipe;
    if (kind == QStringLiteral("link")) {
        offered = m_sources.filePath(QStringLiteral("link to pipe.pdf"));
        QFile::remove(offered);
        // The link has an ordinary name of its own; the refusal has to come from what it leads to.
        QVERIFY(QFile::link(pipe, offered));
    } else if (kind == QStringLiteral("folder")) {
        offered = m_sources.filePath(QStringLiteral("folder.pdf"));
        QVERIFY(QDir().mkpath(offered));
    }

    QElapsedTimer timer;
    timer.start();
    dropAndWait({offered});
    // Without a writer the opening would never return. Five seconds leave room for a slow machine
    // and still show that nothing was waited for.
    QVERIFY(timer.elapsed() < 5000);
    QVERIFY(m_window->store()->records.isEmpty());
    QVERIFY(!m_window->compression()->isBusy());
    QVERIFY(!shown("progressArea"));
    QVERIFY2(m_window->notice().contains(QStringLiteral("Not a regular file.")), qPrintable(m_window->notice()));
    QFile::remove(pipe);
}

void TestMainWindow::dropWhileBusyIsQueued()
{
    // Twenty pages keep the first job running long enough for the second drop to find it busy.
    const QString first = writeCompressiblePdf(QStringLiteral("first.pdf"), 20);
    const QString second = writeCompressiblePdf(QStringLiteral("second.pdf"));
    QSignalSpy ended(m_window.get(), &MainWindow::requestEnded);
    drop({first});
    drop({second});
    // Both are in the history at once; the second waits for its turn.
    QCOMPARE(m_window->store()->records.size(), 2);
    QCOMPARE(m_window->store()->records.at(1)->state, HistoryRecord::State::Waiting);
    // The waiting file does not take the screen from the one being compressed.
    QCOMPARE(m_window->currentRecord(), m_window->store()->records.at(0));
    // Both spies' signals may come at any moment from here on, so the count is polled; two minutes
    // cover two whole jobs.
    QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 2, 120000);
    QVERIFY(!m_window->compression()->isBusy());
    QCOMPARE(m_window->store()->records.at(0)->url, QUrl::fromLocalFile(first));
    QCOMPARE(m_window->store()->records.at(1)->state, HistoryRecord::State::Done);
    // The last one compressed is on screen, with its report.
    QCOMPARE(m_window->currentRecord(), m_window->store()->records.at(1));
    QVERIFY(shown("reducedLabel"));
}

void TestMainWindow::historyHighlightStaysOnTheChosenRecordWhileTheQueueRuns()
{
    dropAndWait({writeCompressiblePdf(QStringLiteral("earlier.pdf"))});
    m_window->showHistoryList();
    auto *table = m_window->findChild<HistoryTableView *>(QStringLiteral("historyView"));
    QSignalSpy ended(m_window.get(), &MainWindow::requestEnded);
    // Counts starts as well as ends, because the moment when the next job begins is the one most
    // likely to move the highlight.
    QSignalSpy started(m_window->compression(), &CompressionController::started);
    // A long job first, so that the click below falls within it, and a short one queued behind it.
    drop({writeCompressiblePdf(QStringLiteral("later.pdf"), 20)});
    drop({writeCompressiblePdf(QStringLiteral("last.pdf"))});
    QVERIFY(m_window->compression()->isBusy());

    // A click on the earlier record during the job is the user's choice: neither the running
    // job nor the next one to start takes the highlight or the screen away from it.
    QTRY_COMPARE(table->model()->rowCount(), 3);
    // visualRect() speaks in coordinates of the viewport, so the click has to be sent to the
    // viewport too, not to the table.
    const QRect firstRow = table->visualRect(table->model()->index(0, 0));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, firstRow.center());
    QCOMPARE(table->currentIndex().row(), 0);
    QCOMPARE(m_window->currentRecord(), m_window->store()->records.at(0));
    // The spy began counting after the earlier file, so 2 means that later.pdf and last.pdf have
    // both started.
    QTRY_COMPARE_WITH_TIMEOUT(started.count(), 2, 120000);
    QCOMPARE(table->currentIndex().row(), 0);
    QCOMPARE(m_window->currentRecord(), m_window->store()->records.at(0));
    QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 2, 120000);
    QCOMPARE(table->currentIndex().row(), 0);
    QCOMPARE(m_window->currentRecord(), m_window->store()->records.at(0));
    QVERIFY(shown("reducedLabel"));

    // With the queue idle, the next file dropped comes on screen again.
    dropAndWait({writeCompressiblePdf(QStringLiteral("after.pdf"))});
    // Index 3 is after.pdf, behind earlier, later and last.
    QCOMPARE(m_window->currentRecord(), m_window->store()->records.at(3));
    QCOMPARE(table->currentIndex().row(), 3);
}

void TestMainWindow::filterPopUpStartsNothingByAccident_data()
{
    QTest::addColumn<QString>("gesture");
    QTest::newRow("wheel notch") << QStringLiteral("wheel");
    QTest::newRow("arrow down") << QStringLiteral("down");
    QTest::newRow("arrow up") << QStringLiteral("up");
}

void TestMainWindow::filterPopUpStartsNothingByAccident()
{
    QFETCH(QString, gesture);
    dropAndWait({writeCompressiblePdf(QStringLiteral("chosen.pdf"))});
    auto *popUp = m_window->findChild<QComboBox *>(QStringLiteral("qualityPopUp"));
    // The second entry has neighbours on both sides, so a step up and a step down would each be
    // noticed. Setting it in code starts no job.
    popUp->setCurrentIndex(1);
    const int before = popUp->currentIndex();
    // This signal is what makes the window apply a choice, so its absence is the first sign that
    // the gesture did nothing.
    QSignalSpy activated(popUp, &QComboBox::activated);

    if (gesture == QStringLiteral("wheel")) {
        const QPointF centre = QRectF(popUp->rect()).center();
        // An angle of -120 is one notch of an ordinary wheel, turned towards the user, which by
        // default moves a combo box to its next entry.
        QWheelEvent wheel(centre, popUp->mapToGlobal(centre), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(popUp, &wheel);
    } else {
        // Key events need the focus, as they would have it when a user tabs to the pop-up.
        popUp->setFocus();
        QTest::keyClick(popUp, gesture == QStringLiteral("down") ? Qt::Key_Down : Qt::Key_Up);
    }
    // Lets queued events take effect before the checks, which would otherwise pass simply by
    // coming too early.
    QCoreApplication::processEvents();

    QCOMPARE(activated.count(), 0);
    QCOMPARE(popUp->currentIndex(), before);
    QCOMPARE(m_window->store()->records.size(), 1);
    QVERIFY(!m_window->compression()->isBusy());
    // The keys open the list instead, where a choice is made on purpose.
    if (gesture != QStringLiteral("wheel")) {
        QTRY_VERIFY(popUp->view()->isVisible());
        // Closes the list again, so it does not stay open over the window while that is torn down.
        popUp->hidePopup();
    }
}

void TestMainWindow::everyDroppedFileIsCompressedInTurn()
{
    // The refused file stands between good ones, to show that it neither stops the queue nor takes
    // a place in the history.
    const QStringList files{writeCompressiblePdf(QStringLiteral("a.pdf")),
                            writeCompressiblePdf(QStringLiteral("notes.txt")),
                            writeCompressiblePdf(QStringLiteral("b.pdf")),
                            writeCompressiblePdf(QStringLiteral("c.pdf"))};
    QSignalSpy ended(m_window.get(), &MainWindow::requestEnded);
    drop(files);
    // Four ends for three records: the refused text file counts as an ended request too.
    QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 4, 180000);
    QVERIFY(!m_window->compression()->isBusy());
    const QList<HistoryRecordPtr> &records = m_window->store()->records;
    QCOMPARE(records.size(), 3);
    for (int i = 0; i < 3; ++i) {
        // Steps over notes.txt at index 1: records 0, 1 and 2 belong to files 0, 2 and 3.
        QCOMPARE(records.at(i)->url, QUrl::fromLocalFile(files.at(i == 0 ? 0 : i + 1)));
        QCOMPARE(records.at(i)->state, HistoryRecord::State::Done);
        // Each row says how it was made and what it came to.
        const QString detail = m_window->historyModel()->index(i).data(HistoryModel::DetailTextRole).toString();
        QVERIFY2(detail.contains(QStringLiteral("automatic")) && detail.contains(QStringLiteral("→")),
                 qPrintable(detail));
    }
    // The notice about the refused file is still there after the jobs that followed it.
    QVERIFY2(m_window->notice().contains(QStringLiteral("notes.txt")), qPrintable(m_window->notice()));
}

void TestMainWindow::textDropIsRefused()
{
    auto *target = m_window->findChild<DropArea *>(QStringLiteral("dropArea"));
    // A drag event does not own its data, so this object has to outlive both events sent below.
    QMimeData data;
    data.setText(QStringLiteral("just some words"));
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    // Even plain text is let in at first. The refusal comes with the drop, where the window can
    // say why; a drag turned away at the edge would leave the user without a word.
    QVERIFY(target->isReceivingDrag());
    QDropEvent dropEvent(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &dropEvent);
    // The drop ends the highlighted state even though nothing was taken.
    QVERIFY(!target->isReceivingDrag());
    QVERIFY(m_window->store()->records.isEmpty());
    QVERIFY(!m_window->compression()->isBusy());
    QCOMPARE(m_window->notice(), QStringLiteral("Only PDF files can be compressed."));
}

void TestMainWindow::dropOfAnEncodedSlashIsRefused()
{
    // A file at a/c/d/y.pdf; the URL names "c/d/y.pdf" in a/, which no file can be called.
    const QString folder = m_sources.filePath(QStringLiteral("slashes/a"));
    QVERIFY(QDir().mkpath(folder + QStringLiteral("/c/d")));
    // The file really exists at the decoded path. Turning %2F into a slash would therefore find
    // and compress it, and the test would notice.
    QVERIFY(QFile::rename(writeCompressiblePdf(QStringLiteral("y.pdf")), folder + QStringLiteral("/c/d/y.pdf")));
    auto *target = m_window->findChild<DropArea *>(QStringLiteral("dropArea"));
    QMimeData data;
    // Written as raw text, so that %2F reaches the window exactly as typed. Entries of a URI list
    // end in a carriage return and a line feed.
    data.setData(QStringLiteral("text/uri-list"),
                 QUrl::fromLocalFile(folder).toEncoded() + "/c%2Fd%2Fy.pdf\r\n");
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    QDropEvent dropEvent(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &dropEvent);

    QVERIFY(m_window->store()->records.isEmpty());
    QVERIFY(!m_window->compression()->isBusy());
    // The name is quoted in its encoded form, since the decoded one would read like a path.
    QCOMPARE(m_window->notice(), QStringLiteral("“c%2Fd%2Fy.pdf” was not taken: The address holds an encoded slash "
                                                "(%2F), which no file name can hold."));
}

void TestMainWindow::outputNamesOfRecordsAreNeverReused()
{
    const QString source = writeCompressiblePdf(QStringLiteral("doc.pdf"));
    // The same source each time: every run makes its own record and its own copy, named
    // output.pdf, output0.pdf and output1.pdf in turn.
    for (int i = 0; i < 3; ++i)
        dropAndWait({source});
    const QDir work(folder());
    QCOMPARE(work.entryList(QDir::Files, QDir::Name),
             (QStringList{QStringLiteral("output.pdf"), QStringLiteral("output0.pdf"),
                          QStringLiteral("output1.pdf")}));
    // The second record still points at output0.pdf: its name must never carry another document.
    QVERIFY(QFile::remove(work.filePath(QStringLiteral("output0.pdf"))));
    // output0.pdf is now free on disk, yet the next copy has to be output2.pdf: a name is taken as
    // long as a record points at it, whether the file exists or not.
    dropAndWait({source});
    QCOMPARE(m_window->store()->records.last()->afterURL,
             std::optional<QUrl>(QUrl::fromLocalFile(work.filePath(QStringLiteral("output2.pdf")))));
    // The record keeps its address after the file is gone.
    QCOMPARE(m_window->store()->records.at(1)->afterURL,
             std::optional<QUrl>(QUrl::fromLocalFile(work.filePath(QStringLiteral("output0.pdf")))));
    QCOMPARE(m_window->currentRecord(), m_window->store()->records.last());
}

void TestMainWindow::saveAfterAFailedJobNeverCopiesAnotherDocument()
{
    const QString damaged = m_sources.filePath(QStringLiteral("failed.pdf"));
    QFile file(damaged);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Begins with a PDF header line followed by filler, so the file is taken for a PDF and fails
    // only when it is read.
    file.write("%PDF-1.4\n" + QByteArray(4096, 'x'));
    file.close();
    dropAndWait({damaged});
    // Puts a valid copy into the working folder, which Save could pick up by mistake.
    dropAndWait({writeCompressiblePdf(QStringLiteral("good.pdf"))});
    QVERIFY(m_window->store()->records.at(1)->afterURL);

    // The failed record points at nothing, so Save cannot write the good document under its name.
    m_window->showRecordAt(0);
    QStringList alerts;
    UserOutlets outlets;
    outlets.alert = [&](const QString &text, const QString &informative) { alerts << text << informative; };
    // Reports success at once without starting a file manager.
    outlets.reveal = [](const QString &, QObject *, FileReveal::Done done) { done(true); };
    m_window->setOutlets(outlets);
    m_window->saveCopy();
    QCOMPARE(alerts, (QStringList{QStringLiteral("Cann't save compress pdf"),
                                  QStringLiteral("The file is damaged and cannot be read.")}));
    // No copy was written beside the failed source either.
    QVERIFY(!QFileInfo::exists(m_sources.filePath(QStringLiteral("Brimlow-failed.pdf"))));
}

void TestMainWindow::choosingARecordReplaysItsReport()
{
    dropAndWait({writeCompressiblePdf(QStringLiteral("big.pdf"))});
    const QString tiny = m_sources.filePath(QStringLiteral("tiny.pdf"));
    QFile::remove(tiny);
    QVERIFY(QFile::copy(QStringLiteral(TEST_FIXTURES_DIR "/tiny.pdf"), tiny));
    dropAndWait({tiny});
    QVERIFY(shown("failureLabel"));
    // Held as a shared record rather than an index, to be compared with the current record after
    // the click.
    const HistoryRecordPtr reduced = m_window->store()->records.at(0);

    m_window->showHistoryList();
    QVERIFY(shown("historyPane"));
    auto *table = m_window->findChild<HistoryTableView *>(QStringLiteral("historyView"));
    const QRect firstRow = table->visualRect(table->model()->index(0, 0));
    QVERIFY(firstRow.isValid());
    // The row shows its title and thumbnail, not just its background.
    const QImage rows = table->viewport()->grab().toImage();
    // Taken two pixels from the right edge at mid-height, where the row shows plain background, so
    // the comparison also works for a highlighted row or a dark theme.
    const QRgb background = rows.pixel(firstRow.right() - 2, firstRow.center().y());
    int drawn = 0;
    // Looks at every column and every second line and counts the pixels that differ. The limit of
    // 200 separates a drawn title and picture from a stray edge.
    for (int x = firstRow.left(); x < firstRow.right(); ++x) {
        for (int y = firstRow.top(); y < firstRow.bottom(); y += 2)
            drawn += rows.pixel(x, y) != background;
    }
    QVERIFY2(drawn > 200, qPrintable(QString::number(drawn)));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, firstRow.center());
    QCOMPARE(m_window->currentRecord(), reduced);
    QCOMPARE(table->currentIndex().row(), 0);
    QVERIFY(shown("reducedLabel"));
    QVERIFY(shown("reducedPercentLabel"));
    QVERIFY(!shown("failureLabel"));
    QVERIFY(!shown("reasonLabel"));
    // Worked out from the record, since the report on screen has to be rebuilt from it: nothing is
    // compressed again by choosing a row.
    const double saved = double(reduced->originalSize - reduced->afterSize) / double(reduced->originalSize) * 100;
    QCOMPARE(label("reducedPercentLabel")->text(), QString::asprintf("%.2f%%", saved));

    const QRect secondRow = table->visualRect(table->model()->index(1, 0));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, secondRow.center());
    QCOMPARE(m_window->currentRecord(), m_window->store()->records.at(1));
    QVERIFY(!shown("reducedLabel"));
    QVERIFY(shown("failureLabel"));
    QVERIFY(shown("reasonLabel"));
    QCOMPARE(label("reasonLabel")->text(),
             QStringLiteral("Nothing could make this file smaller: it is already compact."));
    QCOMPARE(label("afterSizeLabel")->text(), QStringLiteral("After Size : -- --"));
}

void TestMainWindow::commandLineFilesRunOneAfterAnother()
{
    const QString first = writeCompressiblePdf(QStringLiteral("one.pdf"));
    const QString refused = writeCompressiblePdf(QStringLiteral("two.txt"));
    const QString third = writeCompressiblePdf(QStringLiteral("three.pdf"));
    QSignalSpy ended(m_window.get(), &MainWindow::requestEnded);
    // Hands the files over as the command line does, without a drop event, and still has to refuse
    // the text file in the middle.
    m_window->addFiles({QUrl::fromLocalFile(first), QUrl::fromLocalFile(refused),
                          QUrl::fromLocalFile(third)});
    // Three ends, the refused file's among them, for the two records checked next.
    QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 3, 120000);
    QCOMPARE(m_window->store()->records.size(), 2);
    QCOMPARE(m_window->store()->records.at(1)->url, QUrl::fromLocalFile(third));
    QVERIFY(m_window->store()->records.at(1)->afterSize > 0);
    // The second accepted file gets the second name. The refusal in between used none up.
    QCOMPARE(m_window->store()->records.at(1)->afterURL,
             std::optional<QUrl>(QUrl::fromLocalFile(folder() + QStringLiteral("/output0.pdf"))));
}

void TestMainWindow::commandLinePagesFillThePageView()
{
    // Large enough that a page drawn for some smaller default size would be clearly too small.
    m_window->resize(1400, 1100);
    auto *view = m_window->findChild<ImageView *>(QStringLiteral("pageView"));
    // The resize reaches the view only with the next layout, and the page must not be asked for
    // before the view has its new size.
    QTRY_VERIFY(view->deviceSize().width() > 400);
    const QString landscape = m_sources.filePath(QStringLiteral("landscape.pdf"));
    // A4 turned on its side, in points, so that the page's shape differs from that of an upright
    // view.
    QVERIFY(TestSupport::writePdf(landscape, 1, QSizeF(842, 595)));
    QSignalSpy shownPage(m_window.get(), &MainWindow::pageShown);
    m_window->addFiles({QUrl::fromLocalFile(landscape)});
    QVERIFY(shownPage.wait(60000));
    // Drawn for the view as it is, not for a default size and then stretched.
    const QImage page = view->image();
    const QSize target = view->deviceSize();
    // The page keeps its proportions, so it fills the view in one direction only: either the width
    // or the height has to match, within a pixel of rounding.
    QVERIFY2(qAbs(page.width() - target.width()) <= 1 || qAbs(page.height() - target.height()) <= 1,
             qPrintable(QStringLiteral("page %1x%2, view %3x%4")
                            .arg(page.width()).arg(page.height())
                            .arg(target.width()).arg(target.height())));
    // The page appears while the job is still running, so the end is still to come when this spy
    // is made. Waiting for it keeps the job from running into cleanup().
    QSignalSpy ended(m_window.get(), &MainWindow::requestEnded);
    QVERIFY(ended.wait(60000));
}

void TestMainWindow::historyPaneShowsAndHides()
{
    QVERIFY(!shown("historyPane"));
    m_window->showHistoryList();
    QVERIFY(shown("historyPane"));
    // Visible is not enough: a pane in a splitter can be shown and still be squeezed to almost
    // nothing.
    QVERIFY(m_window->findChild<QWidget *>(QStringLiteral("historyPane"))->width() > 100);
    m_window->hideHistoryList();
    QVERIFY(!shown("historyPane"));
    QVERIFY(shown("documentPane"));
}

void TestMainWindow::qualityTagsApplyAndCompressAgain_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<Quality>("quality");
    QTest::addColumn<bool>("compressesAgain");
    // False for the entry that opens the Configure dialog and leaves the compressing to a later
    // step.
    QTest::newRow("ebook") << "Balanced (ebook)" << Quality::Ebook << true;
    QTest::newRow("screen") << "Smallest (screen)" << Quality::Screen << true;
    QTest::newRow("printer") << "High quality (printer)" << Quality::Printer << true;
    QTest::newRow("automatic") << "Automatic" << Quality::Automatic << true;
    // A fixed size with the default preset; the size is chosen in the Configure dialog.
    QTest::newRow("page size") << "Page size…" << Quality::Ebook << false;
}

void TestMainWindow::qualityTagsApplyAndCompressAgain()
{
    QFETCH(QString, item);
    QFETCH(Quality, quality);
    QFETCH(bool, compressesAgain);
    const bool automatic = quality == Quality::Automatic;
    // At launch the program compresses in automatic mode: the output keeps the page size.
    const QString source = writeCompressiblePdf(QStringLiteral("quality.pdf"));
    dropAndWait({source});
    const std::optional<PdfPages::Measure> original = PdfPages::measure(source);
    QVERIFY(original);
    // The width is unchanged, so the size checked further down can only come from the entry chosen
    // next.
    QCOMPARE(PdfPages::measure(folder() + QStringLiteral("/output.pdf"))->width, original->width);

    auto *popUp = m_window->findChild<QComboBox *>(QStringLiteral("qualityPopUp"));
    const int index = popUp->findText(item, Qt::MatchStartsWith);
    QVERIFY(index >= 0);
    QSignalSpy ended(m_window.get(), &MainWindow::requestEnded);
    popUp->setCurrentIndex(index);
    emit popUp->activated(index);
    // The settings change with the choice itself, before the new job has ended.
    QCOMPARE(m_window->compression()->settings().quality, quality);
    if (!compressesAgain) {
        auto *configure = m_window->findChild<ConfigureDialog *>();
        QVERIFY(configure);
        QTRY_VERIFY(configure->isVisible());
        configure->close();
        QCoreApplication::processEvents();
        QVERIFY(!m_window->compression()->isBusy());
        QCOMPARE(m_window->store()->records.size(), 1);
        // No second copy was made, so there is nothing to measure.
        return;
    }
    QVERIFY(ended.wait(60000));
    // Compressing again adds a record and leaves the first one as it is.
    QCOMPARE(m_window->store()->records.size(), 2);
    const HistoryRecordPtr again = m_window->store()->records.at(1);
    QCOMPARE(again->url, QUrl::fromLocalFile(source));
    // Fixed-size modes fit every page to 0.3 of the first page's size.
    const std::optional<PdfPages::Measure> output = PdfPages::measure(handleOutput(again));
    QVERIFY(output);
    // Follows integer tenths: a width of 595 becomes 5950, times 0.3 about 1785, and divided by 10
    // it gives 178. The check below allows one unit either way, as the copy may round differently.
    const qint64 expectedWidth = automatic ? original->width : qint64(double(original->width * 10) * 0.3) / 10;
    QVERIFY2(qAbs(output->width - expectedWidth) <= 1,
             qPrintable(QStringLiteral("%1 vs %2").arg(output->width).arg(expectedWidth)));
}

void TestMainWindow::reportSaysHowAFixedSizeScaledThePages_data()
{
    QTest::addColumn<QString>("item");
    // False for automatic mode, which keeps the page size and therefore has nothing to say about
    // scaling.
    QTest::addColumn<bool>("scaled");
    QTest::newRow("balanced") << "Balanced (ebook)" << true;
    QTest::newRow("high quality") << "High quality (printer)" << true;
    QTest::newRow("automatic") << "Automatic" << false;
}

void TestMainWindow::reportSaysHowAFixedSizeScaledThePages()
{
    QFETCH(QString, item);
    QFETCH(bool, scaled);
    // Chosen before any file: the settings for the files dropped next.
    choose(item);
    const QString source = writeCompressiblePdf(QStringLiteral("scaled.pdf"));
    dropAndWait({source});
    const HistoryRecordPtr record = m_window->store()->records.value(0);
    QVERIFY(record);
    QCOMPARE(record->state, HistoryRecord::State::Done);
    // The line is shown for a scaled copy and hidden otherwise, not left standing with a scale of
    // 100 %.
    QCOMPARE(shown("pageScaleLabel"), scaled);
    const QString detail = m_window->historyModel()->index(0).data(HistoryModel::DetailTextRole).toString();
    if (!scaled) {
        QVERIFY2(!detail.contains(QStringLiteral("scaled")), qPrintable(detail));
        QVERIFY(!m_window->findChild<ResultPanel *>()->summary().contains(QStringLiteral("scaled")));
        return;
    }
    // The scale used and the first page's new size, as the copy has it.
    const std::optional<PdfPages::Measure> original = PdfPages::measure(source);
    const std::optional<PdfPages::Measure> copy = PdfPages::measure(handleOutput(record));
    QVERIFY(original && copy);
    // A point is 1/72 inch and an inch 25.4 mm. A4's 595 points are 210 mm, and 0.3 of them, 178.5
    // points, are 63 mm.
    const auto millimetres = [](double points) { return qRound(points * 25.4 / 72.0); };
    QCOMPARE(millimetres(copy->width), millimetres(original->width * 0.3));
    const QString line = QStringLiteral("Pages scaled to 30 % (%1 × %2 mm)")
                             .arg(millimetres(original->width * 0.3))
                             .arg(millimetres(original->height * 0.3));
    QCOMPARE(label("pageScaleLabel")->text(), line);
    // The history row ends with the same words as the label, so both places have to be changed
    // together.
    QVERIFY2(detail.endsWith(line), qPrintable(detail));
    QVERIFY(m_window->findChild<ResultPanel *>()->summary().contains(line));
}

void TestMainWindow::qualityChoiceWithoutRecordOnlyChangesSettings()
{
    auto *popUp = m_window->findChild<QComboBox *>(QStringLiteral("qualityPopUp"));
    // Hides the member function of the same name within this test. It uses the pop-up found above
    // and has no special case for the last entry.
    const auto choose = [popUp](const QString &text) {
        const int index = popUp->findText(text, Qt::MatchStartsWith);
        QVERIFY(index >= 0);
        popUp->setCurrentIndex(index);
        emit popUp->activated(index);
    };
    choose(QStringLiteral("Smallest (screen)"));
    // With no record on screen there is nothing to compress again, so the choice only takes effect
    // on the settings.
    QCOMPARE(m_window->compression()->settings().quality, Quality::Screen);
    QVERIFY(!m_window->compression()->isBusy());
    QVERIFY(m_window->store()->records.isEmpty());

    // "Page size…" after Automatic keeps the preset chosen last.
    choose(QStringLiteral("Automatic"));
    // Automatic is no preset for a fixed size, so the window has to remember Screen on its own for
    // the entry chosen next.
    QCOMPARE(m_window->compression()->settings().quality, Quality::Automatic);
    choose(QStringLiteral("Page size…"));
    QCOMPARE(m_window->compression()->settings().quality, Quality::Screen);

    // The fraction saved in the dialog is what the next compression uses.
    auto *configure = m_window->findChild<ConfigureDialog *>();
    QVERIFY(configure);
    QTRY_VERIFY(configure->isVisible());
    // The slider counts thousandths: 450 becomes a scale of 0.45. Until save() is called the
    // entries still read 30 %.
    configure->findChild<QSlider *>(QStringLiteral("pageScaleSlider"))->setValue(450);
    // The fixed entries say how far they scale pages before the value is saved, and follow it.
    QCOMPARE(popUp->itemText(popUp->findText(QStringLiteral("Balanced (ebook)"), Qt::MatchStartsWith)),
             QStringLiteral("Balanced (ebook), pages at 30 %"));
    configure->save();
    QCOMPARE(m_window->compression()->settings().pageScale, 0.45);
    QVERIFY(m_window->store()->records.isEmpty());
    // One scale serves all three presets, so each of their texts has to change, while Automatic
    // stays without a number.
    const QStringList entries{QStringLiteral("Automatic"), QStringLiteral("Balanced (ebook), pages at 45 %"),
                              QStringLiteral("Smallest (screen), pages at 45 %"),
                              QStringLiteral("High quality (printer), pages at 45 %")};
    for (int item = 0; item < entries.size(); ++item)
        QCOMPARE(popUp->itemText(item), entries.at(item));
}

void TestMainWindow::fitASizeCompressesTheRecordOnScreenWithinTheLimit_data()
{
    QTest::addColumn<QVariant>("stored"); // what the settings hold before; invalid: nothing
    QTest::addColumn<QString>("offered"); // what the dialog opens with
    QTest::addColumn<QString>("typed");   // empty: the offered value is taken
    // In bytes, with a megabyte of 1,000,000 bytes: 10 in the field is a limit of 10,000,000.
    QTest::addColumn<qint64>("limit");
    QTest::addColumn<QString>("entry");
    QTest::newRow("first time: the default") << QVariant() << "10" << "" << qint64(10'000'000)
                                             << "Fit in 10 MB…";
    // The offered 7.5 has to vanish under what is typed, not be added to.
    QTest::newRow("remembered, then typed") << QVariant(7.5) << "7.5" << "12.3" << qint64(12'300'000)
                                            << "Fit in 12.3 MB…";
    // 0.7 has no exact binary form, yet the limit has to be 700,000 bytes and not one less. Below
    // one megabyte the entry changes to kB.
    QTest::newRow("typed tenths are exact") << QVariant(7.5) << "7.5" << "0.7" << qint64(700'000)
                                            << "Fit in 700 kB…";
    // A stored text that is not a number is treated like no value at all.
    QTest::newRow("stored garbage: the default") << QVariant(QStringLiteral("lots")) << "10" << ""
                                                 << qint64(10'000'000) << "Fit in 10 MB…";
    // 0.001 lies under the smallest limit and is raised to 0.01, which is 10,000 bytes.
    QTest::newRow("stored below the range") << QVariant(0.001) << "0.01" << "" << qint64(10'000)
                                            << "Fit in 10 kB…";
}

void TestMainWindow::fitASizeCompressesTheRecordOnScreenWithinTheLimit()
{
    QFETCH(QVariant, stored);
    QFETCH(QString, offered);
    QFETCH(QString, typed);
    QFETCH(qint64, limit);
    QFETCH(QString, entry);
    // An invalid value means that the key stays absent, as on a first start. Writing it would test
    // something else.
    if (stored.isValid())
        QSettings().setValue(QStringLiteral("MaxSizeMB"), stored);
    const QString source = writeCompressiblePdf(QStringLiteral("limit.pdf"));
    dropAndWait({source});
    QCOMPARE(m_window->store()->records.size(), 1);

    choose(QStringLiteral("Fit"));
    // Asking queues nothing yet.
    QCOMPARE(m_window->store()->records.size(), 1);
    // The dialog is open and control is back here, so the test can fill it in while events go on.
    SizeLimitDialog *dialog = WindowFixture::sizeLimitDialog(m_window.get());
    QVERIFY(dialog);
    // Over this window only, and without blocking the jobs' reports.
    QCOMPARE(dialog->windowModality(), Qt::WindowModal);
    QLineEdit *field = WindowFixture::limitField(dialog);
    QVERIFY(field);
    QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("unitLabel"))->text(), QStringLiteral("MB"));
    QCOMPARE(field->text(), offered);
    QCOMPARE(button(dialog, "saveButton")->text(), QStringLiteral("Compress"));
    if (!typed.isEmpty()) {
        // Typing goes into the field, over the whole number; the button takes what is typed
        // without Enter committing it first.
        QCOMPARE(dialog->focusWidget(), field);
        // The whole number is selected, so the first key replaces it: typing 12.3 over 7.5 gives
        // 12.3 and not 7.512.3.
        QCOMPARE(field->selectedText(), field->text());
        QTest::keyClicks(field, typed);
    }

    // An empty quality is a proper answer, so the start value is a text that shows when no report
    // came at all.
    QString qualityUsed = QStringLiteral("not reported");
    connect(m_window->compression(), &CompressionController::compressionFinished, this,
            [&qualityUsed](const HistoryRecordPtr &, const CompressionResult &result) {
                qualityUsed = result.qualityUsed;
            });
    // Made after the first job, so it counts only the one started by the button.
    QSignalSpy ended(m_window.get(), &MainWindow::requestEnded);
    QTest::mouseClick(button(dialog, "saveButton"), Qt::LeftButton);
    QVERIFY(!dialog->isVisible());
    // Stored in megabytes while the record holds bytes: 12,300,000 is kept as 12.3.
    QCOMPARE(QSettings().value(QStringLiteral("MaxSizeMB")).toDouble(), double(limit) / 1e6);
    QCOMPARE(m_window->store()->records.size(), 2);
    const HistoryRecordPtr fitted = m_window->store()->records.at(1);
    QCOMPARE(fitted->url, QUrl::fromLocalFile(source));
    // A limit goes together with automatic mode, whatever the pop-up said before.
    QCOMPARE(fitted->settings.quality, Quality::Automatic);
    QCOMPARE(fitted->settings.maxSize, limit);
    QVERIFY(ended.wait(60000));

    QCOMPARE(fitted->state, HistoryRecord::State::Done);
    // A copy exactly as large as the limit still fits.
    QVERIFY2(fitted->afterSize <= limit, qPrintable(QString::number(fitted->afterSize)));
    QCOMPARE(fitted->qualityUsed, qualityUsed);
    // The label appears only when the job names a quality. A copy that fits without one leaves it
    // hidden.
    QCOMPARE(m_window->currentRecord(), fitted);
    // What the job says kept the copy within the limit stands under the sizes.
    QCOMPARE(shown("qualityUsedLabel"), !qualityUsed.isEmpty());
    if (!qualityUsed.isEmpty())
        QCOMPARE(label("qualityUsedLabel")->text(),
                 QStringLiteral("Fit in %1 with %2").arg(ByteCountFormatter::stringFromByteCount(limit), qualityUsed));
    QCOMPARE(popUp()->currentText(), entry);
    // The first record keeps its own way: no limit.
    QCOMPARE(m_window->store()->records.at(0)->settings.maxSize, qint64(0));
}

void TestMainWindow::fitASizeCancelledChangesNothing_data()
{
    QTest::addColumn<bool>("withRecord");
    QTest::addColumn<bool>("escape"); // the Escape key, else the Cancel button
    QTest::newRow("record on screen, Cancel") << true << false;
    QTest::newRow("record on screen, Escape") << true << true;
    QTest::newRow("no record, Cancel") << false << false;
}

void TestMainWindow::fitASizeCancelledChangesNothing()
{
    QFETCH(bool, withRecord);
    QFETCH(bool, escape);
    QSettings().setValue(QStringLiteral("MaxSizeMB"), 4.0);
    // A starting point other than automatic, which is what a limit sets. A cancelled dialog that
    // had already changed something would show.
    choose(QStringLiteral("Smallest (screen)"));
    if (withRecord)
        dropAndWait({writeCompressiblePdf(QStringLiteral("kept.pdf"))});
    // Counted here, 0 or 1 by row, so the loop can check both cases alike.
    const qsizetype records = m_window->store()->records.size();
    QCOMPARE(popUp()->currentText(), QStringLiteral("Smallest (screen), pages at 30 %"));

    // The second round would reveal anything that the first, though cancelled, had left behind.
    for (int round = 0; round < 2; ++round) {
        choose(QStringLiteral("Fit"));
        SizeLimitDialog *dialog = WindowFixture::sizeLimitDialog(m_window.get());
        QVERIFY(dialog);
        QLineEdit *field = WindowFixture::limitField(dialog);
        // What was typed and cancelled the first time is not offered again.
        QCOMPARE(field->text(), QStringLiteral("4"));
        // With a record on screen the button starts a job and says so; without one it only sets
        // the limit.
        QCOMPARE(button(dialog, "saveButton")->text(),
                 withRecord ? QStringLiteral("Compress") : QStringLiteral("OK"));
        // Replaces the selected 4, so there is a changed value to be thrown away.
        QTest::keyClicks(field, QStringLiteral("9"));
        if (escape)
            QTest::keyClick(dialog, Qt::Key_Escape);
        else
            QTest::mouseClick(button(dialog, "cancelButton"), Qt::LeftButton);
        QTRY_VERIFY(!dialog->isVisible());

        QCOMPARE(m_window->store()->records.size(), records);
        QVERIFY(!m_window->compression()->isBusy());
        QCOMPARE(m_window->compression()->settings().quality, Quality::Screen);
        QCOMPARE(m_window->compression()->settings().maxSize, qint64(0));
        // choose() had moved the pop-up to its last entry, so cancelling has to put the earlier
        // one back.
        QCOMPARE(popUp()->currentText(), QStringLiteral("Smallest (screen), pages at 30 %"));
        QCOMPARE(popUp()->itemText(popUp()->count() - 1), QStringLiteral("Fit a size…"));
        // The stored limit is written on accepting only.
        QCOMPARE(QSettings().value(QStringLiteral("MaxSizeMB")).toDouble(), 4.0);
    }
}

void TestMainWindow::fitASizeWithoutRecordSetsTheNextFiles()
{
    choose(QStringLiteral("Fit"));
    SizeLimitDialog *dialog = WindowFixture::sizeLimitDialog(m_window.get());
    QVERIFY(dialog);
    QCOMPARE(button(dialog, "saveButton")->text(), QStringLiteral("OK"));
    // 2.5 megabytes are 2,500,000 bytes, the limit expected in the settings and later in the next
    // file's record.
    QTest::keyClicks(WindowFixture::limitField(dialog), QStringLiteral("2.5"));
    // Enter takes the dialog's default button.
    QTest::keyClick(WindowFixture::limitField(dialog), Qt::Key_Return);
    QTRY_VERIFY(!dialog->isVisible());
    QCOMPARE(m_window->compression()->settings().quality, Quality::Automatic);
    QCOMPARE(m_window->compression()->settings().maxSize, qint64(2'500'000));
    QVERIFY(m_window->store()->records.isEmpty());
    QVERIFY(!m_window->compression()->isBusy());
    // No record is on screen: the entry names the limit kept for the files to come.
    QCOMPARE(popUp()->currentText(), QStringLiteral("Fit in 2.5 MB…"));

    // The limit was set before there was any file; the record made now has to take it along.
    dropAndWait({writeCompressiblePdf(QStringLiteral("next.pdf"))});
    const HistoryRecordPtr first = m_window->store()->records.value(0);
    QVERIFY(first);
    QCOMPARE(first->settings.maxSize, qint64(2'500'000));
    QCOMPARE(first->settings.quality, Quality::Automatic);
    QCOMPARE(popUp()->currentText(), QStringLiteral("Fit in 2.5 MB…"));

    // Any other entry drops the limit, for the record on screen and the files after it.
    QSignalSpy ended(m_window.get(), &MainWindow::requestEnded);
    choose(QStringLiteral("Automatic"));
    QVERIFY(ended.wait(60000));
    QCOMPARE(m_window->store()->records.size(), 2);
    // 0 means no limit. It is checked in the new record and in the settings, since the one governs
    // this job and the other the files to come.
    QCOMPARE(m_window->store()->records.at(1)->settings.maxSize, qint64(0));
    QCOMPARE(m_window->compression()->settings().maxSize, qint64(0));
    QCOMPARE(popUp()->currentText(), QStringLiteral("Automatic"));
    QCOMPARE(popUp()->itemText(popUp()->count() - 1), QStringLiteral("Fit a size…"));
}

void TestMainWindow::saveCopiesNextToTheSource()
{
    QStringList alerts;
    QStringList revealed;
    UserOutlets outlets;
    outlets.alert = [&](const QString &text, const QString &) { alerts.append(text); };
    outlets.reveal = [&](const QString &path, QObject *, FileReveal::Done done) {
        revealed.append(path);
        // True for the first save and false for the second, so one test covers a file manager that
        // works and one that does not.
        done(revealed.size() == 1);
    };
    m_window->setOutlets(outlets);
    // A folder of its own, because the copies are written beside the source, and another test
    // wants none of them in the shared folder. The space in the name tests the path on its way
    // through URLs.
    QTemporaryDir folderWithSpace;
    const QString sourceFolder = folderWithSpace.filePath(QStringLiteral("My Files"));
    QVERIFY(QDir().mkpath(sourceFolder));
    const QString source = sourceFolder + QStringLiteral("/report.pdf");
    QVERIFY(QFile::copy(writeCompressiblePdf(QStringLiteral("report.pdf")), source));
    dropAndWait({source});

    m_window->saveCopy();
    const QString first = sourceFolder + QStringLiteral("/Brimlow-report.pdf");
    // The first copy already holds the plain name, so the second gets a number instead of
    // overwriting it.
    const QString second = sourceFolder + QStringLiteral("/Brimlow-0-report.pdf");
    QCOMPARE(m_window->notice(), QStringLiteral("Saved as %1.").arg(first));
    m_window->saveCopy();
    QCOMPARE(revealed, (QStringList{first, second}));
    QFile output(folder() + QStringLiteral("/output.pdf"));
    QVERIFY(output.open(QIODevice::ReadOnly));
    const QByteArray bytes = output.readAll();
    // Both copies have to equal the file in the working folder byte for byte: saving copies it and
    // does not compress again.
    for (const QString &copy : {first, second}) {
        QFile saved(copy);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), bytes);
    }
    // The second reveal failed: the copy was written all the same, which is no error; the
    // window says where it is.
    QVERIFY(alerts.isEmpty());
    QCOMPARE(m_window->notice(), QStringLiteral("Saved as %1. No file manager could show it.").arg(second));
}

void TestMainWindow::saveKeepsAPrivateDocumentsCopyPrivate()
{
    UserOutlets outlets;
    outlets.reveal = [](const QString &, QObject *, FileReveal::Done done) { done(true); };
    m_window->setOutlets(outlets);
    const QString source = writeCompressiblePdf(QStringLiteral("private.pdf"));
    // Readable and writable by the owner alone, set before the drop.
    QVERIFY(::chmod(QFile::encodeName(source).constData(), 0600) == 0);
    // Under a mask of 022 a new file usually comes out as 0644, open to all readers. A copy with
    // 0600 then has to owe it to the source and not to a strict mask. The call returns the
    // previous mask, kept for the restore.
    const mode_t umask = ::umask(022);
    // The mask belongs to the whole process, so it has to be put back even when a check below
    // leaves the function early.
    const auto restore = qScopeGuard([umask] { ::umask(umask); });
    dropAndWait({source});

    m_window->saveCopy();

    const QString copy = m_sources.filePath(QStringLiteral("Brimlow-private.pdf"));
    QCOMPARE(m_window->notice(), QStringLiteral("Saved as %1.").arg(copy));
    struct stat saved = {};
    QCOMPARE(::stat(QFile::encodeName(copy).constData(), &saved), 0);
    // The mask 07777 keeps the permission bits, the special ones included, and drops the file type
    // that st_mode also holds.
    QCOMPARE(int(saved.st_mode & 07777), 0600);
    // A later test expects no saved copy in the shared source folder, so this one must not stay.
    QVERIFY(QFile::remove(copy));
}

void TestMainWindow::saveRefusesWhileBusyOrWithoutRecord()
{
    QStringList alerts;
    UserOutlets outlets;
    outlets.alert = [&](const QString &text, const QString &) { alerts.append(text); };
    outlets.reveal = [](const QString &, QObject *, FileReveal::Done done) { done(true); };
    m_window->setOutlets(outlets);
    const auto enabled = [this](const char *name) {
        return m_window->findChild<QAbstractButton *>(QLatin1String(name))->isEnabled();
    };
    // Nothing to act on: the buttons say so, and the commands do nothing.
    QVERIFY(!enabled("saveButton") && !enabled("saveAsButton") && !enabled("previewButton"));
    m_window->saveCopy();
    // Long enough for the checks below to find the job still running.
    const QString source = writeCompressiblePdf(QStringLiteral("busy.pdf"), 20);
    QSignalSpy ended(m_window.get(), &MainWindow::requestEnded);
    drop({source});
    QVERIFY(!enabled("saveButton") && !enabled("saveAsButton"));
    // The source can be looked at while it is compressed.
    QVERIFY(enabled("previewButton"));
    m_window->saveCopy();
    m_window->saveCopyAs();
    // Save As does not even open its folder chooser during a job.
    QVERIFY(!m_window->findChild<QFileDialog *>());
    QVERIFY(ended.wait(60000));
    QVERIFY(enabled("saveButton") && enabled("saveAsButton") && enabled("previewButton"));
    // These refusals are silent because the disabled buttons already tell. A record whose
    // compression failed is different and does raise an alert.
    QVERIFY(alerts.isEmpty());
    // Looks at the whole shared folder, so tests that save there have to remove their copies.
    QCOMPARE(QDir(m_sources.path()).entryList({QStringLiteral("Brimlow-*")}), QStringList());
}

void TestMainWindow::saveAsAsksForAFolderThenOffersTheDialog()
{
    dropAndWait({writeCompressiblePdf(QStringLiteral("chosen.pdf"))});
    QTemporaryDir target;
    m_window->saveCopyAs();
    auto *chooser = m_window->findChild<QFileDialog *>();
    QVERIFY(chooser);
    QCOMPARE(chooser->windowModality(), Qt::WindowModal);
    QCOMPARE(chooser->fileMode(), QFileDialog::Directory);
    chooser->setDirectory(target.path());
    chooser->selectUrl(QUrl::fromLocalFile(target.path()));
    // accept() is protected in QFileDialog but public in its base class. The call is virtual, so
    // the file dialog's own version still runs.
    static_cast<QDialog *>(chooser)->accept();
    // The second dialog opens in answer to the first and may need the event loop, hence the
    // polling.
    QTRY_VERIFY(m_window->findChild<SaveAsDialog *>());
    auto *dialog = m_window->findChild<SaveAsDialog *>();
    QTRY_VERIFY(dialog->isVisible());
    auto *field = dialog->findChild<QLineEdit *>(QStringLiteral("pathField"));
    QVERIFY(field);
    // The field offers the chosen folder joined with the name that a plain Save would use.
    QCOMPARE(field->text(), target.path() + QStringLiteral("/Brimlow-chosen.pdf"));
    dialog->close();
}

void TestMainWindow::fileOpenFeedsTheIntakeAndRemembersTheFolder()
{
    auto *open = m_window->findChild<QAction *>(QStringLiteral("openFileAction"));
    QVERIFY(open);
    QCOMPARE(open->shortcut(), QKeySequence(QStringLiteral("Ctrl+O")));
    // Searched for on each use, because the chooser is deleted after it closes and a kept pointer
    // would dangle.
    const auto chooser = [this] {
        return m_window->findChild<QFileDialog *>(QStringLiteral("openFileChooser"));
    };

    open->trigger();
    QVERIFY(chooser());
    // Several at once: they are compressed in turn.
    QCOMPARE(chooser()->fileMode(), QFileDialog::ExistingFiles);
    // The extension in any case, as every other way in takes it.
    QVERIFY(chooser()->nameFilters().join(QLatin1Char(' ')).contains(QStringLiteral("*.[pP][dD][fF]")));
    // Read before any file has been opened, when no folder is remembered yet.
    const QString start = chooser()->directory().absolutePath();
    QVERIFY2(start == QDir::homePath()
                 || start == QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation),
             qPrintable(start));

    const QString source = writeCompressiblePdf(QStringLiteral("opened.pdf"));
    QSignalSpy ended(m_window.get(), &MainWindow::requestEnded);
    // The folder is set before the file is selected, as the selection is made within the folder
    // shown.
    chooser()->setDirectory(QFileInfo(source).absolutePath());
    chooser()->selectFile(source);
    static_cast<QDialog *>(chooser())->accept();
    // Accepting may already have run the request to its end, so the count is checked before
    // waiting.
    QVERIFY(ended.count() == 1 || ended.wait(60000));
    QCOMPARE(m_window->store()->records.size(), 1);
    QCOMPARE(m_window->store()->records.first()->url, QUrl::fromLocalFile(source));

    // The next chooser starts where the last file came from.
    QTRY_VERIFY(!chooser());
    open->trigger();
    QVERIFY(chooser());
    QCOMPARE(chooser()->directory().absolutePath(), QFileInfo(source).absolutePath());
    chooser()->reject();
}

void TestMainWindow::previewShowsTheSelectedSource()
{
    // Without a record there is nothing to show, and no window is made either.
    m_window->showPreview();
    QVERIFY(!m_window->findChild<PreviewWindow *>());
    const QString tiny = m_sources.filePath(QStringLiteral("shown.pdf"));
    QFile::remove(tiny);
    QVERIFY(QFile::copy(QStringLiteral(TEST_FIXTURES_DIR "/tiny.pdf"), tiny));
    dropAndWait({tiny});
    QVERIFY(shown("failureLabel"));
    m_window->showPreview();
    // A QPointer turns null if the window is deleted on closing, so the later checks would fail
    // instead of reading freed memory.
    QPointer<PreviewWindow> preview = m_window->findChild<PreviewWindow *>();
    QVERIFY(preview);
    QTRY_VERIFY(preview->isVisible());
    // A tool window of the main window's own.
    QVERIFY(preview->isWindow());
    QCOMPARE(preview->parentWidget(), m_window.get());
    // The source document; a failed compression has no copy to show beside it.
    QCOMPARE(preview->originalPanel()->currentItem(), QUrl::fromLocalFile(tiny));
    // The document is loaded after the window appears, so the page count is polled.
    QTRY_COMPARE(preview->originalPanel()->pageCount(), 1);
    QVERIFY(!preview->compressedPanel()->isVisible());
    QCOMPARE(preview->findChild<QLabel *>(QStringLiteral("compressedTitle"))->text(),
             QStringLiteral("No compressed copy"));
    preview->close();

    // Pressed again, the same window comes back.
    m_window->showPreview();
    // Counted over all children, so a second window made beside the hidden first one would be
    // found.
    QCOMPARE(m_window->findChildren<PreviewWindow *>().size(), 1);
    QVERIFY(preview->isVisible());
    QCOMPARE(preview->originalPanel()->currentItem(), QUrl::fromLocalFile(tiny));
    preview->close();
}

void TestMainWindow::emptyDropAreaOffersOpen()
{
    auto *open = m_window->findChild<QAbstractButton *>(QStringLiteral("openButton"));
    QVERIFY(open);
    QVERIFY(open->isVisible());
    QCOMPARE(open->text(), QStringLiteral("Open…"));
    // It does what File > Open does.
    QTest::mouseClick(open, Qt::LeftButton);
    auto *chooser = m_window->findChild<QFileDialog *>(QStringLiteral("openFileChooser"));
    QVERIFY(chooser);
    QCOMPARE(chooser->fileMode(), QFileDialog::ExistingFiles);
    // Closes the chooser without a file, so the empty prompt is still there for the drop that
    // follows.
    chooser->reject();

    // It goes with the empty prompt once a file is in.
    dropAndWait({writeCompressiblePdf(QStringLiteral("in.pdf"))});
    QVERIFY(!shown("emptyLabel"));
    // The button is hidden and not deleted, which is why the pointer from above still serves.
    QVERIFY(!open->isVisible());
}

void TestMainWindow::aboutNamesTheProgramAndWhatItRunsOn()
{
    // Under test the program's own main() does not run, so the version is set here, before the
    // dialog is opened and reads it.
    QCoreApplication::setApplicationVersion(QStringLiteral("1.0.0"));
    auto *about = m_window->findChild<QAction *>(QStringLiteral("aboutAction"));
    QVERIFY(about);
    QVERIFY(m_window->findChild<QMenu *>(QStringLiteral("helpMenu"))->actions().contains(about));
    about->trigger();
    QLabel *text = nullptr;
    // The label may appear only after the command, so the search stands inside the polled
    // condition and is repeated until it is found and visible.
    QTRY_VERIFY((text = m_window->findChild<QLabel *>(QStringLiteral("aboutText"))) && text->isVisible());

    QProcess ghostscript;
    // Asks the installed Ghostscript itself, so the expected version follows the machine. The test
    // needs gs in the search path.
    ghostscript.start(QStringLiteral("gs"), {QStringLiteral("--version")});
    QVERIFY(ghostscript.waitForFinished(30000));
    const QString gsVersion = QString::fromLocal8Bit(ghostscript.readAllStandardOutput()).trimmed();
    QVERIFY(!gsVersion.isEmpty());
    // Asked without waiting: the line fills in.
    QTRY_VERIFY2(text->text().contains(QStringLiteral("Ghostscript ") + gsVersion), qPrintable(text->text()));

    // Split only after the Ghostscript line has filled in, since the text changes until then.
    const QStringList lines = text->text().split(u'\n');
    QVERIFY(lines.contains(QStringLiteral("Brimlow PDF Compressor")));
    QVERIFY(lines.contains(QStringLiteral("Version 1.0.0")));
    QVERIFY(lines.contains(QStringLiteral("Released under the MIT License.")));
    QVERIFY(lines.contains(QStringLiteral("Qt ") + QString::fromLatin1(qVersion())));
    for (const char *library : {"libqpdf", "Poppler", "HarfBuzz", "FreeType", "OpenJPEG"}) {
        // The line has to consist of the name and a version of two or three numbers, such as 1.2
        // or 1.2.3. Which version it is depends on the machine and is not checked.
        const QRegularExpression line(QStringLiteral("^%1 [0-9]+\\.[0-9]+(\\.[0-9]+)?$").arg(QLatin1String(library)));
        QVERIFY2(std::any_of(lines.cbegin(), lines.cend(), [&line](const QString &l) { return line.match(l).hasMatch(); }),
                 library);
    }
}

void TestMainWindow::narrowestWindowCutsNoText_data()
{
    QTest::addColumn<bool>("report");
    QTest::addColumn<bool>("history");
    QTest::addColumn<QString>("language"); // empty: the texts as written
    // Three languages with four states each make twelve rows.
    for (const QString &language : {QString(), QStringLiteral("de"), QStringLiteral("fr")}) {
        // A tail for the row's name, so the German report row is called "report, de" and the
        // untranslated one plainly "report".
        const QByteArray in = language.isEmpty() ? QByteArray() : ", " + language.toLatin1();
        QTest::addRow("empty%s", in.constData()) << false << false << language;
        QTest::addRow("report%s", in.constData()) << true << false << language;
        QTest::addRow("empty, history shown%s", in.constData()) << false << true << language;
        QTest::addRow("report, history shown%s", in.constData()) << true << true << language;
    }
}

void TestMainWindow::narrowestWindowCutsNoText()
{
    QFETCH(bool, report);
    QFETCH(bool, history);
    QFETCH(QString, language);
    // The window made anew in that language, as the program makes it at start.
    QTranslator translator;
    const QLocale locale(language);
    if (!language.isEmpty()) {
        QVERIFY(translator.load(locale, QStringLiteral("brimlow"), QStringLiteral("_"),
                                Bundle::resourcesPath() + QStringLiteral("/translations")));
        QCoreApplication::installTranslator(&translator);
        QLocale::setDefault(locale);
        // init() made its window before the translator was installed, with texts already set, so
        // it is replaced by a new one.
        m_window = std::make_unique<MainWindow>();
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }
    // Translator and default locale belong to the whole process, and the tests that follow compare
    // English texts.
    const auto restore = qScopeGuard([&] {
        QCoreApplication::removeTranslator(&translator);
        QLocale::setDefault(QLocale::c());
    });
    // Half a small screen in English; other languages may need a little more.
    QVERIFY2(m_window->minimumWidth() <= (language.isEmpty() ? 640 : 700),
             qPrintable(QString::number(m_window->minimumWidth())));
    // Set before the history and the report appear, since what they add must still find room at
    // this size.
    m_window->resize(m_window->minimumWidth(), m_window->minimumHeight());
    if (history)
        m_window->showHistoryList();
    if (report)
        dropAndWait({writeCompressiblePdf(QStringLiteral("narrow.pdf"))});
    // Showing the pane or the report may raise the minimum, and the window follows only with a
    // later layout pass.
    QTRY_COMPARE(m_window->width(), m_window->minimumWidth());
    // The panes settle on their sizes once the report's words are laid out.
    QTRY_COMPARE(firstCutText(), QString());
    // Nothing squeezed under its minimum either, where widgets would overlap.
    QVERIFY2(m_window->layout()->minimumSize().width() <= m_window->width(),
             qPrintable(QString::number(m_window->layout()->minimumSize().width())));
}

void TestMainWindow::dialogsCutNoText_data()
{
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<QString>("language"); // empty: the texts as written
    for (const QString &language : {QString(), QStringLiteral("de"), QStringLiteral("fr")}) {
        // Five dialogs in three languages make fifteen rows. The names are only keys for the
        // choice in the test.
        for (const char *dialog : {"password", "size limit", "save as", "configure", "about"}) {
            QTest::addRow("%s%s", dialog, language.isEmpty() ? "" : qPrintable(QStringLiteral(", ") + language))
                << QString::fromLatin1(dialog) << language;
        }
    }
}

void TestMainWindow::dialogsCutNoText()
{
    QFETCH(QString, dialog);
    QFETCH(QString, language);
    // Installed before any dialog is made, because texts are translated while a dialog is being
    // built. Here the main window keeps its English ones, as only the dialog is measured.
    QTranslator translator;
    if (!language.isEmpty()) {
        QVERIFY(translator.load(QLocale(language), QStringLiteral("brimlow"), QStringLiteral("_"),
                                Bundle::resourcesPath() + QStringLiteral("/translations")));
        QCoreApplication::installTranslator(&translator);
        QLocale::setDefault(QLocale(language));
    }
    const auto restore = qScopeGuard([&] {
        QCoreApplication::removeTranslator(&translator);
        QLocale::setDefault(QLocale::c());
    });
    // Hides the member function of the same name. As the last local it is destroyed first, so the
    // dialog goes before the translator and before the window that is its parent.
    std::unique_ptr<QDialog> shown;
    if (dialog == QLatin1String("password")) {
        auto *password = new PasswordDialog(m_window.get());
        // A long file name makes the question longer than usual and so puts the layout to the
        // test.
        password->ask(QStringLiteral("Quarterly statement of the joint account.pdf"));
        shown.reset(password);
    } else if (dialog == QLatin1String("size limit")) {
        shown = std::make_unique<SizeLimitDialog>(m_window.get());
    } else if (dialog == QLatin1String("save as")) {
        shown = std::make_unique<SaveAsDialog>(m_window.get());
    } else if (dialog == QLatin1String("configure")) {
        shown = std::make_unique<ConfigureDialog>(m_window.get());
    } else {
        shown = std::make_unique<AboutDialog>(m_window.get());
    }
    shown->show();
    QVERIFY(QTest::qWaitForWindowExposed(shown.get()));
    // Polled, as wrapped labels get their final height only after the layout has settled.
    QTRY_COMPARE(firstCutText(shown.get()), QString());
}

QString TestMainWindow::firstCutText(QWidget *top) const
{
    if (!top)
        top = m_window.get();
    // In the widget's own coordinates, starting at 0, 0, to match the mapped positions below.
    const QRect window = top->rect();
    for (QWidget *widget : top->findChildren<QWidget *>()) {
        auto *label = qobject_cast<QLabel *>(widget);
        auto *button = qobject_cast<QAbstractButton *>(widget);
        const QString text = label ? label->text() : button ? button->text() : QString();
        // findChildren() also goes into dialogs that belong to the window. Their widgets have
        // another window() and are left out, as are hidden ones and those without text.
        if (text.isEmpty() || !widget->isVisible() || widget->window() != top)
            continue;
        // Put together beforehand, as either check may return it. It appears in the failed
        // comparison and names the widget, its text and its width.
        const QString what = QStringLiteral("%1 (%2): %3 wide").arg(widget->objectName(), text).arg(widget->width());
        // Catches text that is laid out at full size but pushed partly or wholly beyond the edge.
        if (!window.contains(QRect(widget->mapTo(top, QPoint()), widget->size())))
            return what;
        // Whole: as wide as its words, or for wrapped words as tall as they need.
        const bool whole = label && label->wordWrap() ? widget->height() >= label->heightForWidth(widget->width())
                                                      : widget->width() >= widget->sizeHint().width();
        // A wrapped label is judged by the height its words need at the present width, since its
        // width hint says little. Anything else is judged by the width it asks for.
        if (!whole)
            return what;
    }
    // Empty means that nothing is cut, which lets callers compare with QString() and see the
    // offending text when the check fails.
    return QString();
}

// Supplies main() with a QApplication and runs the slots above. The include after it is needed
// because a class with Q_OBJECT defined in a .cpp file has its generated code compiled along with
// it.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
