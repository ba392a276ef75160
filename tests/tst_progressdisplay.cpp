/*
 * Drops a PDF on a real main window and follows the progress area until the job ends. Each test
 * gets its own temporary home, settings and window; the folder of source files is shared. One test
 * records the bar at each stage signal and compares the records after the job. The other looks at
 * the stage label while the file is being read, so its checks have to run before the job moves on.
 */
#include "base/workingfolder.h"
#include "mainwindow/mainwindow.h"
#include "session/compressioncontroller.h"
#include "testsupport.h"
#include "windowfixture.h"

#include <QAbstractButton>
#include <QLabel>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTest>

// What the progress area shows while a real job runs: a bar that counts where the job counts,
// and one stage line whatever the file's name.
class TestProgressDisplay : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void barCountsCountedStagesAndIsBusyOtherwise();
    void stageLineStaysOneLine_data();
    void stageLineStaysOneLine();

private:
    // Looked up by object name at each call, since init() builds a new window for every test and a
    // kept pointer would dangle.
    QProgressBar *bar() const { return m_window->findChild<QProgressBar *>(QStringLiteral("progressBar")); }
    QLabel *stageLabel() const { return m_window->findChild<QLabel *>(QStringLiteral("progressLabel")); }
    QWidget *cancelButton() const { return m_window->findChild<QAbstractButton *>(QStringLiteral("cancelButton")); }

    QTemporaryDir m_sources;
    std::unique_ptr<TestSupport::TemporaryHome> m_home;
    std::unique_ptr<MainWindow> m_window;
};

void TestProgressDisplay::initTestCase()
{
    TestSupport::useBuiltBundle();
    QVERIFY(m_sources.isValid());
}

void TestProgressDisplay::init()
{
    // Home, settings and working folder are set up before the window is constructed, so it starts
    // from the temporary ones.
    m_home = std::make_unique<TestSupport::TemporaryHome>();
    WindowFixture::useSettingsIn(m_home->path() + QStringLiteral("/config"));
    QVERIFY(WorkingFolder::ensureExists());
    m_window = std::make_unique<MainWindow>();
    m_window->resize(960, 620);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void TestProgressDisplay::cleanup()
{
    // The window goes first, while the home folder it works in still exists.
    m_window.reset();
    m_home.reset();
}

void TestProgressDisplay::barCountsCountedStagesAndIsBusyOtherwise()
{
    // What a stage signal announced, next to what the bar showed at that moment. QProgressBar
    // shows a busy state when its minimum and maximum are both 0.
    struct Seen
    {
        QString stage;
        int done;
        int total;
        int value;
        int maximum;
    };
    QList<Seen> seen;
    // Connected after the window's own handler: the bar already shows what the user sees.
    connect(m_window->compression(), &CompressionController::stageChanged, this,
            [&](const HistoryRecordPtr &, const QString &stage, int done, int total) {
                seen.append({stage, done, total, bar()->value(), bar()->maximum()});
            });
    const QString source = WindowFixture::writeCompressiblePdf(m_sources.path(), QStringLiteral("counted.pdf"), 6);
    QSignalSpy ended(m_window.get(), &MainWindow::requestEnded);
    WindowFixture::drop(m_window.get(), {source});
    // Nothing is counted while the file is read.
    QCOMPARE(bar()->maximum(), 0);
    QVERIFY(ended.wait(60000));

    // Both kinds of stage must turn up; otherwise one of the branches below would pass without
    // being tried.
    bool counted = false;
    bool busy = false;
    for (const Seen &step : std::as_const(seen)) {
        const QByteArray what = step.stage.toUtf8();
        // A counted stage must match exactly: at 2 of 6 the bar stands at value 2 with maximum 6.
        if (step.total > 0) {
            counted = true;
            QVERIFY2(step.maximum == step.total && step.value == step.done, what.constData());
        } else {
            busy = true;
            QVERIFY2(step.maximum == 0, what.constData());
        }
    }
    QVERIFY(counted && busy);
}

void TestProgressDisplay::stageLineStaysOneLine_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("cut");
    QTest::newRow("short name") << "short.pdf" << false;
    QTest::newRow("long name")
        << "the quarterly financial report of the northern region for the year 2026, final "
           "version as approved by the board of directors after its long meeting.pdf"
        << true;
}

void TestProgressDisplay::stageLineStaysOneLine()
{
    QFETCH(QString, name);
    QFETCH(bool, cut);
    const QString source = WindowFixture::writeCompressiblePdf(m_sources.path(), name);
    const int windowWidth = m_window->width();
    QSignalSpy ended(m_window.get(), &MainWindow::requestEnded);
    WindowFixture::drop(m_window.get(), {source});
    const QString whole = name + QStringLiteral(": Reading");
    QTRY_VERIFY(stageLabel()->isVisible());
    QCOMPARE(stageLabel()->toolTip(), whole);
    // The short name must appear whole and the long one must not; the tool tip carries the whole
    // text in both cases.
    QCOMPARE(stageLabel()->text() != whole, cut);
    if (cut)
        QVERIFY2(stageLabel()->text().contains(QChar(0x2026)), qPrintable(stageLabel()->text()));
    // One line high, no wider than the window was, and Cancel right under it.
    QVERIFY2(stageLabel()->height() < 2 * stageLabel()->fontMetrics().height(),
             qPrintable(QString::number(stageLabel()->height())));
    QVERIFY(stageLabel()->fontMetrics().horizontalAdvance(stageLabel()->text())
            <= stageLabel()->contentsRect().width());
    QCOMPARE(m_window->width(), windowWidth);
    // bottom() of a QRect is its last row, so touching widgets give a gap of 1. geometry() counts
    // from the parent, so the difference has a meaning while label and button share one.
    const int gap = cancelButton()->geometry().top() - stageLabel()->geometry().bottom();
    QVERIFY2(gap < stageLabel()->fontMetrics().height(), qPrintable(QString::number(gap)));
    // The job is let run to its end, so cleanup() does not take the window away beneath it.
    QVERIFY(ended.wait(60000));
}

QTEST_MAIN(TestProgressDisplay)
#include "tst_progressdisplay.moc"
