/*
 * Runs CompressionController on real files and checks the order of its signals, the state left in
 * the records and the fate of the child process. record() collects the signals in m_signals and
 * puts queued records into m_store, so it has to be called before enqueue. Tests that need a job
 * caught midway replace Ghostscript with a long-running script and follow it through the pid it
 * writes; init selects the built bundle again before each test. Jobs report back through the event
 * loop, so the tests wait with QTRY macros, which keep that loop turning.
 */
#include "base/bundle.h"
#include "base/workingfolder.h"
#include "history/historystore.h"
#include "session/compressioncontroller.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// The queue and the jobs as the window sees them, without a window.
class TestCompressionController : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void refusesWhatIsNotADocument_data();
    void refusesWhatIsNotADocument();
    void nameThatIsNotUtf8IsRefusedWithItsReason();
    void acceptedFileRunsToItsResult();
    void filesQueuedDuringAJobRunInTurn();
    void cancelStopsOnlyTheRunningFile();
    void cancelWhileReadingTheFirstPage();
    void settingsAreFixedWhenQueued();
    void stopAllEndsTheQueue();
    void destroyedWhileAJobRunsDeliversNothing();
    void destroyedBeforeTheJobStartsDeliversNothing();

private:
    // Every signal of `controller` by name, in the order they came.
    QStringList &record(CompressionController &controller);
    // Returns an empty string if the copy fails.
    QString copyOfTiny(const QString &name);
    // A bundle whose Ghostscript never ends; returns the file where it writes its pid.
    QString useEndlessScript();
    static pid_t childIn(const QString &pidFile);

    // Shared by all tests of the run, so files from an earlier test are still there unless a
    // helper removes them.
    QTemporaryDir m_dir;
    std::unique_ptr<TestSupport::TemporaryHome> m_home;
    // Declared outside the tests because the controllers get a pointer to it; it outlives each of
    // them.
    HistoryStore m_store;
    QStringList m_signals;
};

void TestCompressionController::init()
{
    // Undoes the folder that useEndlessScript may have set in the test before.
    TestSupport::useBuiltBundle();
    m_home = std::make_unique<TestSupport::TemporaryHome>();
    m_store.records.clear();
    m_signals.clear();
}

void TestCompressionController::cleanup()
{
    // Done here so that the old home is gone before the next is built. Assigning in init alone
    // would construct the new one first and destroy the old one afterwards.
    m_home.reset();
}

// Leaves out busyChanged and stageChanged; the tests that need those connect to them directly. The
// returned list is m_signals itself, so it keeps growing after the call.
QStringList &TestCompressionController::record(CompressionController &controller)
{
    connect(&controller, &CompressionController::refused, this,
            [this](const QUrl &, const QString &reason) { m_signals << QStringLiteral("refused: ") + reason; });
    // The test plays the part of the store's owner here: a record enters m_store through this
    // handler. It runs inside enqueue, so tests can look at the records as soon as enqueue
    // returns.
    connect(&controller, &CompressionController::queued, this, [this](const HistoryRecordPtr &record) {
        m_store.records.append(record);
        m_signals << "queued";
    });
    connect(&controller, &CompressionController::started, this, [this] { m_signals << "started"; });
    connect(&controller, &CompressionController::firstPageRead, this,
            [this](const HistoryRecordPtr &, const QImage &page,
                   const std::optional<PdfPages::Measure> &measure) {
                // "page" stands for a reading that gave both an image and a measure; if either is
                // lacking the entry is "no page".
                m_signals << (measure && !page.isNull() ? "page" : "no page");
            });
    connect(&controller, &CompressionController::compressionStarted, this,
            [this] { m_signals << "compressing"; });
    connect(&controller, &CompressionController::compressionFinished, this,
            [this] { m_signals << "finished"; });
    connect(&controller, &CompressionController::requestEnded, this, [this] { m_signals << "ended"; });
    return m_signals;
}

QString TestCompressionController::copyOfTiny(const QString &name)
{
    const QString path = m_dir.filePath(name);
    // QFile::copy refuses to overwrite, so a copy left by an earlier test has to go first.
    QFile::remove(path);
    if (!QFile::copy(QStringLiteral(TEST_FIXTURES_DIR "/tiny.pdf"), path))
        return QString();
    return path;
}

QString TestCompressionController::useEndlessScript()
{
    const QString bundle = m_dir.filePath(QStringLiteral("endless bundle"));
    const QString pidFile = m_dir.filePath(QStringLiteral("child.pid"));
    // Without this, childIn could return the pid of an earlier test's child before the new one has
    // started.
    QFile::remove(pidFile);
    QDir().mkpath(bundle + QStringLiteral("/Contents/Resources"));
    // `exec` lets sleep take over the shell's process, so the pid written by `$$` is the one that
    // keeps running, and ending it leaves no second process behind. `>>` adds one line per job,
    // which lets a test tell the second child from the first. The 60 seconds outlast the 30-second
    // wait for the child and the 5-second wait after a cancel.
    TestSupport::writeScript(bundle + QStringLiteral("/Contents/Resources/ps2pdfwr"),
                             "#!/bin/sh\necho $$ >> '" + QFile::encodeName(pidFile)
                                 + "'\nexec sleep 60\n");
    Bundle::setFolder(bundle);
    return pidFile;
}

pid_t TestCompressionController::childIn(const QString &pidFile)
{
    QFile pid(pidFile);
    if (!pid.open(QIODevice::ReadOnly))
        return 0;
    // Splitting an empty array still gives one empty element, so last() is valid and converts to
    // 0.
    const QList<QByteArray> lines = pid.readAll().trimmed().split('\n');
    return pid_t(lines.last().toLongLong());
}

void TestCompressionController::refusesWhatIsNotADocument_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("not a PDF name") << "text" << "The name does not end in .pdf.";
    QTest::newRow("missing file") << "missing" << "No such file.";
    QTest::newRow("folder named .pdf") << "folder" << "Not a regular file.";
    QTest::newRow("pipe named .pdf") << "pipe" << "Not a regular file.";
}

void TestCompressionController::refusesWhatIsNotADocument()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    // For the "missing" row nothing is created at this path.
    QString path = m_dir.filePath(kind + QStringLiteral(".pdf"));
    if (kind == QLatin1String("text"))
        path = copyOfTiny(QStringLiteral("document.txt"));
    else if (kind == QLatin1String("folder"))
        QVERIFY(QDir().mkpath(path));
    else if (kind == QLatin1String("pipe"))
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);

    // The pipe has no writer, so a controller that opened it for reading in the ordinary blocking
    // way would hang here instead of refusing it.
    CompressionController controller(&m_store);
    record(controller);
    QSignalSpy busy(&controller, &CompressionController::busyChanged);
    controller.enqueue({QUrl::fromLocalFile(path)});
    // Checked without a wait: a refusal is complete, with its closing "ended", by the time enqueue
    // returns.
    QCOMPARE(m_signals, (QStringList{QStringLiteral("refused: ") + reason, "ended"}));
    QVERIFY(!controller.isBusy());
    // A request with nothing to run does not even switch busy on and off again.
    QVERIFY(busy.isEmpty());
    QVERIFY(m_store.records.isEmpty());
}

void TestCompressionController::nameThatIsNotUtf8IsRefusedWithItsReason()
{
    // A Latin-1 name, as a file manager hands it over: its byte percent-escaped.
    const QByteArray path = QFile::encodeName(m_dir.path()) + "/caf\xe9.pdf";
    const QByteArray pdf = TestSupport::readFile(copyOfTiny(QStringLiteral("tiny.pdf")));
    QVERIFY(!pdf.isEmpty());
    // The file is made with POSIX calls because QFile takes a QString, which cannot carry the lone
    // byte 0xE9 through a UTF-8 file name encoding unchanged.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    QVERIFY(fd >= 0);
    QCOMPARE(::write(fd, pdf.constData(), size_t(pdf.size())), ssize_t(pdf.size()));
    ::close(fd);

    CompressionController controller(&m_store);
    record(controller);
    // Slashes are exempt from the escaping, so the path keeps its structure and the name arrives
    // as caf%E9.pdf.
    controller.enqueue({QUrl::fromEncoded("file://" + path.toPercentEncoding("/"))});

    QCOMPARE(m_signals,
             (QStringList{"refused: The file name is not valid UTF-8; rename the file to compress it.",
                          "ended"}));
    QVERIFY(!controller.isBusy());
    QVERIFY(m_store.records.isEmpty());
    struct stat left = {};
    // The refused file must still be there at its full size.
    QCOMPARE(::stat(path.constData(), &left), 0);
    QCOMPARE(qint64(left.st_size), qint64(pdf.size()));
    ::unlink(path.constData());
}

void TestCompressionController::acceptedFileRunsToItsResult()
{
    const QString source = copyOfTiny(QStringLiteral("my tiny.pdf"));
    CompressionController controller(&m_store);
    record(controller);
    QSignalSpy busy(&controller, &CompressionController::busyChanged);
    QStringList stages;
    connect(&controller, &CompressionController::stageChanged, this,
            [&stages](const HistoryRecordPtr &, const QString &stage) { stages << stage; });
    controller.enqueue({QUrl::fromLocalFile(source)});
    // These two arrive within enqueue itself; the later ones need the event loop, which has not
    // run yet.
    QCOMPARE(m_signals, (QStringList{"queued", "started"}));
    // Busy from its turn on, before the job has even started.
    QVERIFY(controller.isBusy());
    QCOMPARE(controller.runningRecord(), m_store.records.value(0));
    QCOMPARE(m_store.records.value(0)->state, HistoryRecord::State::Compressing);
    QTRY_VERIFY_WITH_TIMEOUT(m_signals.contains("ended"), 60000);

    QStringList expected{"queued", "started", "page", "compressing", "finished", "ended"};
    QCOMPARE(m_signals, expected);
    QVERIFY(!controller.isBusy());
    // One change to true and one to false for the whole request, with no flicker between its
    // stages.
    QCOMPARE(busy.size(), 2);
    QCOMPARE(busy.at(0).at(0).toBool(), true);
    QCOMPARE(busy.at(1).at(0).toBool(), false);
    const HistoryRecordPtr done = m_store.records.constFirst();
    // The title is the percent-encoded file name, so the space shows up as %20.
    QCOMPARE(done->title, QStringLiteral("my%20tiny.pdf"));
    QCOMPARE(done->originalSize, QFileInfo(source).size());
    QVERIFY(!done->images.isNull());
    // Either a smaller copy or a reason, never both and never neither.
    QCOMPARE(done->afterURL.has_value(), done->failureReason.isEmpty());
    // Both outcomes pass, since the test does not demand that so small a file shrinks; the state
    // only has to agree with the presence of a result.
    QCOMPARE(done->state, done->afterURL ? HistoryRecord::State::Done : HistoryRecord::State::Failed);
    // The reader is told what the job is doing, in order.
    QVERIFY2(stages.size() >= 3, qPrintable(stages.join(QLatin1String(" | "))));
    QCOMPARE(stages.first(), QStringLiteral("Optimising"));
    QVERIFY(stages.contains(QStringLiteral("Rewriting with Ghostscript")));
    // Only the beginning is compared, as the text may go on after these words.
    QVERIFY(stages.last().startsWith(QStringLiteral("Checking pages")));
}

void TestCompressionController::filesQueuedDuringAJobRunInTurn()
{
    CompressionController controller(&m_store);
    record(controller);
    controller.enqueue({QUrl::fromLocalFile(copyOfTiny(QStringLiteral("one.pdf")))});
    // Offered while the first one runs: the missing one is refused at once, the others wait.
    controller.enqueue({QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("gone.pdf"))),
                        QUrl::fromLocalFile(copyOfTiny(QStringLiteral("two.pdf"))),
                        QUrl::fromLocalFile(copyOfTiny(QStringLiteral("three.pdf")))});
    // The refused file gets no record, so there are three for the four files offered.
    QCOMPARE(m_store.records.size(), 3);
    // The running file is not counted as waiting.
    QCOMPARE(controller.waitingCount(), 2);
    QCOMPARE(m_store.records.at(1)->state, HistoryRecord::State::Waiting);
    QVERIFY(m_signals.contains("refused: No such file."));

    // Three jobs and the refusal each end with "ended", which makes four, but only the jobs report
    // "finished".
    QTRY_VERIFY_WITH_TIMEOUT(m_signals.count("ended") == 4, 120000);
    QCOMPARE(m_signals.count("finished"), 3);
    // Each job ends before the next one starts.
    qsizetype from = 0;
    // Takes one started/finished pair per round and moves `from` past it. With "started" at 1 and
    // "finished" at 8, the next "started" must come at 9 or later, and the next search begins at
    // 9. For the last job there is no further "started", so indexOf gives -1.
    for (int job = 0; job < 3; ++job) {
        const qsizetype started = m_signals.indexOf("started", from);
        const qsizetype finished = m_signals.indexOf("finished", from);
        QVERIFY(started >= 0 && finished > started);
        QVERIFY(m_signals.indexOf("started", started + 1) == -1
                || m_signals.indexOf("started", started + 1) > finished);
        from = finished + 1;
    }
    for (const HistoryRecordPtr &record : std::as_const(m_store.records))
        QVERIFY(record->state == HistoryRecord::State::Done || record->state == HistoryRecord::State::Failed);
    // Records keep the order in which the files were offered.
    QCOMPARE(m_store.records.at(2)->title, QStringLiteral("three.pdf"));
}

void TestCompressionController::cancelStopsOnlyTheRunningFile()
{
    const QString pidFile = useEndlessScript();
    CompressionController controller(&m_store);
    record(controller);
    controller.enqueue({QUrl::fromLocalFile(copyOfTiny(QStringLiteral("a.pdf"))),
                        QUrl::fromLocalFile(copyOfTiny(QStringLiteral("b.pdf")))});
    // Waits for the script's pid so that the cancel meets a running process, not a job still being
    // prepared.
    QTRY_VERIFY_WITH_TIMEOUT(childIn(pidFile) > 0, 30000);
    const pid_t first = childIn(pidFile);

    controller.cancel();
    QTRY_VERIFY_WITH_TIMEOUT(m_store.records.at(0)->state == HistoryRecord::State::Stopped, 5000);
    // Signal 0 delivers nothing and only asks whether the process exists. A child that has ended
    // but was not yet waited for still counts as existing, so this also requires that it was
    // reaped.
    QVERIFY(::kill(first, 0) != 0);
    QVERIFY(!m_store.records.at(0)->afterURL);
    QCOMPARE(m_store.records.at(0)->failureReason, QStringLiteral("The compression was stopped."));
    // The next one starts by itself.
    QTRY_VERIFY_WITH_TIMEOUT(childIn(pidFile) != first && childIn(pidFile) > 0, 30000);
    QCOMPARE(controller.runningRecord(), m_store.records.at(1));
    controller.cancel();
    QTRY_VERIFY_WITH_TIMEOUT(m_signals.count("ended") == 2, 5000);
    QVERIFY(!controller.isBusy());
    QCOMPARE(m_store.records.at(1)->state, HistoryRecord::State::Stopped);
    // Nothing of the stopped jobs is left in the working folder.
    QCOMPARE(QDir(WorkingFolder::path()).entryList({QStringLiteral("output*")}, QDir::AllEntries),
             QStringList());
}

void TestCompressionController::cancelWhileReadingTheFirstPage()
{
    CompressionController controller(&m_store);
    record(controller);
    controller.enqueue({QUrl::fromLocalFile(copyOfTiny(QStringLiteral("early.pdf")))});
    // No job yet: the first page is still being read.
    controller.cancel();
    QTRY_VERIFY_WITH_TIMEOUT(m_signals.contains("ended"), 10000);
    // The cancel has to be remembered until the page is read, so that the compression itself does
    // not begin.
    QVERIFY(!m_signals.contains("compressing"));
    QCOMPARE(m_store.records.at(0)->state, HistoryRecord::State::Stopped);
    QVERIFY(!controller.isBusy());
}

void TestCompressionController::settingsAreFixedWhenQueued()
{
    const QString pidFile = useEndlessScript();
    CompressionController controller(&m_store);
    record(controller);
    // The first file takes the controller's settings at the time of the call, the second gets its
    // own as an argument; both have to be kept in the record.
    controller.setSettings({Quality::Screen, 0.5});
    controller.enqueue({QUrl::fromLocalFile(copyOfTiny(QStringLiteral("a.pdf")))});
    controller.enqueue({QUrl::fromLocalFile(copyOfTiny(QStringLiteral("b.pdf")))},
                       CompressionSettings{Quality::Printer, 0.7});
    // Changing the settings later changes neither record.
    controller.setSettings({Quality::Automatic});
    QCOMPARE(m_store.records.at(0)->settings.quality, Quality::Screen);
    QCOMPARE(m_store.records.at(0)->settings.pageScale, 0.5);
    QCOMPARE(m_store.records.at(1)->settings.quality, Quality::Printer);
    QCOMPARE(m_store.records.at(1)->settings.pageScale, 0.7);
    QTRY_VERIFY_WITH_TIMEOUT(childIn(pidFile) > 0, 30000);
    controller.stopAll();
}

void TestCompressionController::stopAllEndsTheQueue()
{
    const QString pidFile = useEndlessScript();
    CompressionController controller(&m_store);
    record(controller);
    controller.enqueue({QUrl::fromLocalFile(copyOfTiny(QStringLiteral("a.pdf"))),
                        QUrl::fromLocalFile(copyOfTiny(QStringLiteral("b.pdf")))});
    QTRY_VERIFY_WITH_TIMEOUT(childIn(pidFile) > 0, 30000);
    const pid_t child = childIn(pidFile);
    // Unlike cancel, this blocks, which is why the checks below use plain QVERIFY and QCOMPARE
    // without waiting.
    controller.stopAll();
    // It returns once the job's worker has: the child is gone and nothing else starts.
    QVERIFY(::kill(child, 0) != 0);
    QCOMPARE(controller.waitingCount(), 0);
    QCOMPARE(m_store.records.at(1)->state, HistoryRecord::State::Stopped);
    // Gives any start that is still queued its chance to run; an unchanged last pid then shows
    // that the second file did not start.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QCOMPARE(childIn(pidFile), child);
}

void TestCompressionController::destroyedWhileAJobRunsDeliversNothing()
{
    const QString pidFile = useEndlessScript();
    auto controller = std::make_unique<CompressionController>(&m_store);
    record(*controller);
    controller->enqueue({QUrl::fromLocalFile(copyOfTiny(QStringLiteral("c.pdf")))});
    QTRY_VERIFY_WITH_TIMEOUT(childIn(pidFile) > 0, 30000);
    const pid_t child = childIn(pidFile);

    // Taken while the child runs, so anything that arrives during or after the destruction shows
    // up as a larger count.
    const int before = m_signals.size();
    // Neither cancel nor stopAll is called first: the destructor alone has to end the child.
    controller.reset();
    QTRY_VERIFY_WITH_TIMEOUT(::kill(child, 0) != 0, 5000);
    // Whatever the workers queued went with the controller.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QCOMPARE(m_signals.size(), before);
}

void TestCompressionController::destroyedBeforeTheJobStartsDeliversNothing()
{
    auto controller = std::make_unique<CompressionController>(&m_store);
    record(*controller);
    controller->enqueue({QUrl::fromLocalFile(copyOfTiny(QStringLiteral("d.pdf")))});
    QVERIFY(controller->isBusy());
    // Still reading the first page: no job yet.
    controller.reset();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    // Both entries date from enqueue. Destruction adds neither "finished" nor "ended", so a
    // listener must not count on a closing signal in this case.
    QCOMPARE(m_signals, (QStringList{"queued", "started"}));
}

// Creates a QCoreApplication only, so the code under test has to do without widgets; QImage works
// without a GUI application.
QTEST_GUILESS_MAIN(TestCompressionController)
#include "tst_compressioncontroller.moc"
