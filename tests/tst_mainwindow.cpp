#include "cateogryservice.h"
#include "destinationview.h"
#include "historycatgorydd.h"
#include "historytableview.h"
#include "imageview.h"
#include "testsupport.h"
#include "viewcontroller.h"
#include "workingfolder.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMimeData>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

// The main window from drop to report, with real drops, the real Ghostscript and real files.
class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void emptyWindow();
    void compressesADroppedFile_data();
    void compressesADroppedFile();
    void outputNotSmallerIsAFailureAndStays();
    void damagedSourcesEndInTheFailureReport_data();
    void damagedSourcesEndInTheFailureReport();
    void refusedNamesAreNotRecorded_data();
    void refusedNamesAreNotRecorded();
    void dropWhileBusyIsIgnored();
    void onlyTheFirstOfSeveralDroppedFilesIsTaken();
    void textDropIsRefused();
    void outputNamesAreReusedWhenFreed();
    void choosingARecordReplaysItsReport();
    void commandLineFilesRunOneAfterAnother();
    void historyPaneShowsAndHides();

private:
    QString writeCompressiblePdf(const QString &name, int pages = 3);
    void drop(const QStringList &paths);
    void dropAndWait(const QStringList &paths);
    QLabel *label(const char *name) const { return m_window->findChild<QLabel *>(QLatin1String(name)); }
    bool shown(const char *name) const
    {
        QWidget *widget = m_window->findChild<QWidget *>(QLatin1String(name));
        return widget && widget->isVisible();
    }
    QString folder() const { return WorkingFolder::path(); }

    QTemporaryDir m_sources;
    std::unique_ptr<TestSupport::TemporaryHome> m_home;
    std::unique_ptr<ViewController> m_window;
};

void TestMainWindow::initTestCase()
{
    TestSupport::useBuiltBundle();
    QVERIFY(m_sources.isValid());
}

void TestMainWindow::init()
{
    m_home = std::make_unique<TestSupport::TemporaryHome>();
    QVERIFY(WorkingFolder::ensureExists());
    m_window = std::make_unique<ViewController>();
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void TestMainWindow::cleanup()
{
    m_window.reset();
    ViewController::isScanning = false;
    m_home.reset();
}

QString TestMainWindow::writeCompressiblePdf(const QString &name, int pages)
{
    // Uncompressed page content: Ghostscript's rewrite is much smaller.
    QByteArray postScript("%!PS\n/Helvetica findfont 12 scalefont setfont\n");
    for (int page = 0; page < pages; ++page) {
        for (int line = 0; line < 50; ++line)
            postScript += QByteArray("72 ") + QByteArray::number(760 - line * 14)
                + " moveto (Line of text that repeats itself on every page of the document.) show\n";
        postScript += "showpage\n";
    }
    const QString psPath = m_sources.filePath(QStringLiteral("source.ps"));
    QFile ps(psPath);
    if (!ps.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QString();
    ps.write(postScript);
    ps.close();
    // Ghostscript reads "%" in an output name as a page-number template: write, then rename.
    const QString written = m_sources.filePath(QStringLiteral("written.pdf"));
    QProcess gs;
    gs.start(QStringLiteral("gs"), {QStringLiteral("-q"), QStringLiteral("-sDEVICE=pdfwrite"),
                                    QStringLiteral("-dCompressPages=false"),
                                    QStringLiteral("-o"), written, psPath});
    if (!gs.waitForFinished(60000) || gs.exitCode() != 0)
        return QString();
    const QString path = m_sources.filePath(name);
    QFile::remove(path);
    return QFile::rename(written, path) ? path : QString();
}

void TestMainWindow::drop(const QStringList &paths)
{
    auto *target = m_window->findChild<DestinationView *>(QStringLiteral("destinationView"));
    QVERIFY(target);
    QMimeData data;
    QList<QUrl> urls;
    for (const QString &path : paths)
        urls.append(QUrl::fromLocalFile(path));
    data.setUrls(urls);
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent dropEvent(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &dropEvent);
}

void TestMainWindow::dropAndWait(const QStringList &paths)
{
    QSignalSpy ended(m_window.get(), &ViewController::requestEnded);
    drop(paths);
    QVERIFY(ended.count() == 1 || ended.wait(60000));
    QCOMPARE(ended.count(), 1);
}

void TestMainWindow::emptyWindow()
{
    QCOMPARE(label("originalTextField")->text(), QStringLiteral("Original Size : -- --"));
    QCOMPARE(label("afterSizeTextField")->text(), QStringLiteral("After Size : -- --"));
    QCOMPARE(label("emptyTextField")->text(), QStringLiteral("Drop your files here"));
    for (const char *hidden : {"reduceTextField", "reducePercentTextField", "reduceFailTextField",
                               "moreToolkitBtn", "progressView", "middleRightCustomView"})
        QVERIFY2(!shown(hidden), hidden);
    QVERIFY(shown("emptyTextField"));
    QVERIFY(shown("emptyImageView"));
}

void TestMainWindow::compressesADroppedFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("title");
    QTest::newRow("plain") << "scan.pdf" << "scan.pdf";
    QTest::newRow("spaces, hash, percent, question mark") << "My File #1 100% why?.pdf"
                                                          << "My%20File%20%231%20100%25%20why%3F.pdf";
    QTest::newRow("literal %20 in the name") << "a%20b.pdf" << "a%2520b.pdf";
    QTest::newRow("non-ASCII letters") << "Überblick.pdf" << "%C3%9Cberblick.pdf";
    QTest::newRow("extension merely containing pdf") << "a.xpdf" << "a.xpdf";
}

void TestMainWindow::compressesADroppedFile()
{
    QFETCH(QString, name);
    QFETCH(QString, title);
    const QString source = writeCompressiblePdf(name);
    QVERIFY(!source.isEmpty());
    const qint64 sourceSize = QFileInfo(source).size();

    QSignalSpy ended(m_window.get(), &ViewController::requestEnded);
    drop({source});
    // Busy at once, before the job has even started.
    QVERIFY(ViewController::isScanning);
    QVERIFY(shown("progressView"));
    QVERIFY(!shown("emptyTextField"));
    QVERIFY(label("originalTextField")->text().startsWith(QStringLiteral("Original Size : ")));
    QVERIFY(ended.wait(60000));

    QVERIFY(!ViewController::isScanning);
    QVERIFY(!shown("progressView"));
    const CategoryInfoPtr record = m_window->store()->cates.value(0);
    QVERIFY(record);
    QCOMPARE(record->title, title);
    QCOMPARE(record->originalSize, sourceSize);
    const QString output = folder() + QStringLiteral("/output.pdf");
    QCOMPARE(record->afterURL, std::optional<QUrl>(QUrl::fromLocalFile(output)));
    QCOMPARE(record->afterSize, QFileInfo(output).size());
    QVERIFY(record->afterSize > 0 && record->afterSize < sourceSize);

    QVERIFY(shown("reduceTextField"));
    QVERIFY(shown("reducePercentTextField"));
    QVERIFY(shown("moreToolkitBtn"));
    QVERIFY(!shown("reduceFailTextField"));
    QCOMPARE(label("reduceTextField")->text(), QStringLiteral("Size reduced by "));
    const double saved = double(sourceSize - record->afterSize) / double(sourceSize) * 100;
    QCOMPARE(label("reducePercentTextField")->text(), QString::asprintf("%.2f%%", saved));
    QVERIFY(label("afterSizeTextField")->text().startsWith(QStringLiteral("After Size : ")));
    QVERIFY(!label("afterSizeTextField")->text().contains(QStringLiteral("--")));
    // The source is never touched.
    QCOMPARE(QFileInfo(source).size(), sourceSize);
    // The first page is shown once it has been decoded off the main thread.
    auto *page = m_window->findChild<ImageView *>(QStringLiteral("pdfImageView"));
    QTRY_VERIFY(!page->image().isNull());
    QTRY_VERIFY(!record->images.isNull());
    QVERIFY(record->images.width() <= 128 && record->images.height() <= 128);
}

void TestMainWindow::outputNotSmallerIsAFailureAndStays()
{
    const QString source = m_sources.filePath(QStringLiteral("tiny.pdf"));
    QFile::remove(source);
    QVERIFY(QFile::copy(QStringLiteral(TEST_FIXTURES_DIR "/tiny.pdf"), source));
    dropAndWait({source});
    const CategoryInfoPtr record = m_window->store()->cates.value(0);
    QCOMPARE(record->afterSize, -1);
    QVERIFY(shown("reduceFailTextField"));
    QCOMPARE(label("reduceFailTextField")->text(),
             QStringLiteral("Could not reduce file size using this filter. Please try another filter."));
    QVERIFY(!shown("reduceTextField"));
    QVERIFY(!shown("reducePercentTextField"));
    QCOMPARE(label("reducePercentTextField")->text(), QString());
    QVERIFY(shown("moreToolkitBtn"));
    QCOMPARE(label("afterSizeTextField")->text(), QStringLiteral("After Size : -- --"));
    // A valid output that is merely not smaller stays, so it can still be saved.
    QVERIFY(QFileInfo::exists(folder() + QStringLiteral("/output.pdf")));
}

void TestMainWindow::damagedSourcesEndInTheFailureReport_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("random bytes") << QByteArray(4096, '\x5a');
    QTest::newRow("empty file") << QByteArray();
    QFile good(QStringLiteral(TEST_FIXTURES_DIR "/tiny.pdf"));
    good.open(QIODevice::ReadOnly);
    QTest::newRow("truncated") << good.readAll().left(200);
}

void TestMainWindow::damagedSourcesEndInTheFailureReport()
{
    QFETCH(QByteArray, content);
    // A good document first, so stale page sizes would be at hand.
    dropAndWait({writeCompressiblePdf(QStringLiteral("good.pdf"))});
    const qint64 goodWidth = m_window->outputL.value_or(-1);
    const QString damaged = m_sources.filePath(QStringLiteral("damaged.pdf"));
    QFile file(damaged);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
    file.close();

    dropAndWait({damaged});
    QCOMPARE(m_window->store()->cates.size(), 2);
    const CategoryInfoPtr record = m_window->store()->cates.at(1);
    QCOMPARE(record->afterSize, -1);
    QVERIFY(shown("reduceFailTextField"));
    QVERIFY(!shown("reduceTextField"));
    QVERIFY(!shown("progressView"));
    QCOMPARE(m_window->outputL.value_or(-1), goodWidth);
    // No blank page made from a damaged source is left to be saved.
    QStringList outputs = QDir(folder()).entryList({QStringLiteral("output*.pdf")});
    QCOMPARE(outputs, QStringList{QStringLiteral("output.pdf")});
    QVERIFY(m_window->findChild<ImageView *>(QStringLiteral("pdfImageView"))->image().isNull());
}

void TestMainWindow::refusedNamesAreNotRecorded_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("upper-case extension") << "Report.PDF";
    QTest::newRow("no extension") << "report";
    QTest::newRow("text file") << "notes.txt";
}

void TestMainWindow::refusedNamesAreNotRecorded()
{
    QFETCH(QString, name);
    dropAndWait({writeCompressiblePdf(QStringLiteral("first.pdf"))});
    QVERIFY(shown("reduceTextField"));
    const QString refused = writeCompressiblePdf(name);
    dropAndWait({refused});
    QCOMPARE(m_window->store()->cates.size(), 1);
    // The previous result is cleared all the same.
    QCOMPARE(label("afterSizeTextField")->text(), QStringLiteral("After Size : -- --"));
    QVERIFY(!shown("reduceTextField"));
    QVERIFY(!shown("reducePercentTextField"));
    QVERIFY(!shown("progressView"));
    QVERIFY(!ViewController::isScanning);
}

void TestMainWindow::dropWhileBusyIsIgnored()
{
    const QString first = writeCompressiblePdf(QStringLiteral("first.pdf"), 20);
    const QString second = writeCompressiblePdf(QStringLiteral("second.pdf"));
    QSignalSpy ended(m_window.get(), &ViewController::requestEnded);
    drop({first});
    drop({second});
    QVERIFY(ended.wait(60000));
    QTest::qWait(500);
    QCOMPARE(ended.count(), 1);
    QCOMPARE(m_window->store()->cates.size(), 1);
    QCOMPARE(m_window->store()->cates.first()->url, QUrl::fromLocalFile(first));
    // After the report a new file is accepted again.
    dropAndWait({second});
    QCOMPARE(m_window->store()->cates.size(), 2);
}

void TestMainWindow::onlyTheFirstOfSeveralDroppedFilesIsTaken()
{
    const QStringList files{writeCompressiblePdf(QStringLiteral("a.pdf")),
                            writeCompressiblePdf(QStringLiteral("b.pdf")),
                            writeCompressiblePdf(QStringLiteral("c.pdf"))};
    dropAndWait(files);
    QTest::qWait(300);
    QCOMPARE(m_window->store()->cates.size(), 1);
    QCOMPARE(m_window->store()->cates.first()->url, QUrl::fromLocalFile(files.first()));
}

void TestMainWindow::textDropIsRefused()
{
    auto *target = m_window->findChild<DestinationView *>(QStringLiteral("destinationView"));
    QMimeData data;
    data.setText(QStringLiteral("just some words"));
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    QVERIFY(target->isReceivingDrag);
    QDropEvent dropEvent(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &dropEvent);
    QVERIFY(!target->isReceivingDrag);
    QVERIFY(m_window->store()->cates.isEmpty());
    QVERIFY(!ViewController::isScanning);
}

void TestMainWindow::outputNamesAreReusedWhenFreed()
{
    const QString source = writeCompressiblePdf(QStringLiteral("doc.pdf"));
    for (int i = 0; i < 3; ++i)
        dropAndWait({source});
    const QDir work(folder());
    QCOMPARE(work.entryList({QStringLiteral("output*.pdf")}, QDir::Files, QDir::Name),
             (QStringList{QStringLiteral("output.pdf"), QStringLiteral("output0.pdf"),
                          QStringLiteral("output1.pdf")}));
    QVERIFY(QFile::remove(work.filePath(QStringLiteral("output0.pdf"))));
    dropAndWait({source});
    QCOMPARE(m_window->store()->cates.last()->afterURL,
             std::optional<QUrl>(QUrl::fromLocalFile(work.filePath(QStringLiteral("output0.pdf")))));
    QCOMPARE(m_window->store()->cates.last()->finder, 3);
    QCOMPARE(m_window->current_row, 3);
}

void TestMainWindow::choosingARecordReplaysItsReport()
{
    dropAndWait({writeCompressiblePdf(QStringLiteral("big.pdf"))});
    const QString tiny = m_sources.filePath(QStringLiteral("tiny.pdf"));
    QFile::remove(tiny);
    QVERIFY(QFile::copy(QStringLiteral(TEST_FIXTURES_DIR "/tiny.pdf"), tiny));
    dropAndWait({tiny});
    QVERIFY(shown("reduceFailTextField"));
    const CategoryInfoPtr reduced = m_window->store()->cates.at(0);

    m_window->showHistoryList();
    QVERIFY(shown("middleRightCustomView"));
    auto *table = m_window->findChild<HistoryTableView *>(QStringLiteral("categoryTableView"));
    const QRect firstRow = table->visualRect(table->model()->index(0, 0));
    QVERIFY(firstRow.isValid());
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, firstRow.center());
    QCOMPARE(m_window->current_row, 0);
    QVERIFY(shown("reduceTextField"));
    QVERIFY(shown("reducePercentTextField"));
    QVERIFY(!shown("reduceFailTextField"));
    const double saved = double(reduced->originalSize - reduced->afterSize) / double(reduced->originalSize) * 100;
    QCOMPARE(label("reducePercentTextField")->text(), QString::asprintf("%.2f%%", saved));

    const QRect secondRow = table->visualRect(table->model()->index(1, 0));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, secondRow.center());
    QCOMPARE(m_window->current_row, 1);
    QVERIFY(!shown("reduceTextField"));
    QVERIFY(shown("reduceFailTextField"));
    QCOMPARE(label("afterSizeTextField")->text(), QStringLiteral("After Size : -- --"));
}

void TestMainWindow::commandLineFilesRunOneAfterAnother()
{
    const QString first = writeCompressiblePdf(QStringLiteral("one.pdf"));
    const QString refused = writeCompressiblePdf(QStringLiteral("two.PDF"));
    const QString third = writeCompressiblePdf(QStringLiteral("three.pdf"));
    QSignalSpy ended(m_window.get(), &ViewController::requestEnded);
    m_window->offerFiles({QUrl::fromLocalFile(first), QUrl::fromLocalFile(refused),
                          QUrl::fromLocalFile(third)});
    QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 3, 120000);
    QCOMPARE(m_window->store()->cates.size(), 2);
    QCOMPARE(m_window->store()->cates.at(1)->url, QUrl::fromLocalFile(third));
    QVERIFY(m_window->store()->cates.at(1)->afterSize > 0);
    QCOMPARE(m_window->store()->cates.at(1)->afterURL,
             std::optional<QUrl>(QUrl::fromLocalFile(folder() + QStringLiteral("/output0.pdf"))));
}

void TestMainWindow::historyPaneShowsAndHides()
{
    QVERIFY(!shown("middleRightCustomView"));
    m_window->showHistoryList();
    QVERIFY(shown("middleRightCustomView"));
    QVERIFY(m_window->findChild<QWidget *>(QStringLiteral("middleRightCustomView"))->width() > 100);
    m_window->hideHistoryList();
    QVERIFY(!shown("middleRightCustomView"));
    QVERIFY(shown("middleLeftCustomView"));
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
