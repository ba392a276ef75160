#include "base/bundle.h"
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

// The intake and the job as the window sees them, without a window.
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
    void busyIntakeIgnoresASecondFile();
    void commandLineFilesRunOneAfterAnother();
    void destroyedWhileAJobRunsDeliversNothing();
    void destroyedBeforeTheJobStartsFreesTheIntake();

private:
    // Every signal of `controller` by name, in the order they came.
    QStringList &record(CompressionController &controller);
    QString copyOfTiny(const QString &name);
    // A bundle whose Ghostscript never ends; returns the file where it writes its pid.
    QString useEndlessScript();

    QTemporaryDir m_dir;
    std::unique_ptr<TestSupport::TemporaryHome> m_home;
    HistoryStore m_store;
    QStringList m_signals;
};

void TestCompressionController::init()
{
    TestSupport::useBuiltBundle();
    m_home = std::make_unique<TestSupport::TemporaryHome>();
    m_store.records.clear();
    m_signals.clear();
}

void TestCompressionController::cleanup()
{
    m_home.reset();
}

QStringList &TestCompressionController::record(CompressionController &controller)
{
    connect(&controller, &CompressionController::requestStarted, this, [this] { m_signals << "started"; });
    connect(&controller, &CompressionController::refused, this, [this](const QString &reason) {
        m_signals << (reason.isEmpty() ? QStringLiteral("refused") : QStringLiteral("refused: ") + reason);
    });
    connect(&controller, &CompressionController::accepted, this, [this](const HistoryRecordPtr &record) {
        m_store.records.append(record);
        m_signals << "accepted";
    });
    connect(&controller, &CompressionController::firstPageRead, this,
            [this](const HistoryRecordPtr &, const QImage &page,
                   const std::optional<PdfPages::Measure> &measure) {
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
    QFile::remove(path);
    if (!QFile::copy(QStringLiteral(TEST_FIXTURES_DIR "/tiny.pdf"), path))
        return QString();
    return path;
}

QString TestCompressionController::useEndlessScript()
{
    const QString bundle = m_dir.filePath(QStringLiteral("endless bundle"));
    const QString pidFile = m_dir.filePath(QStringLiteral("child.pid"));
    QFile::remove(pidFile);
    QDir().mkpath(bundle + QStringLiteral("/Contents/Resources"));
    TestSupport::writeScript(bundle + QStringLiteral("/Contents/Resources/ps2pdfwr"),
                             "#!/bin/sh\necho $$ > '" + QFile::encodeName(pidFile)
                                 + "'\nexec sleep 60\n");
    Bundle::setFolder(bundle);
    return pidFile;
}

void TestCompressionController::refusesWhatIsNotADocument_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("not a PDF name") << "text";
    QTest::newRow("missing file") << "missing";
    QTest::newRow("folder named .pdf") << "folder";
    QTest::newRow("pipe named .pdf") << "pipe";
}

void TestCompressionController::refusesWhatIsNotADocument()
{
    QFETCH(QString, kind);
    QString path = m_dir.filePath(kind + QStringLiteral(".pdf"));
    if (kind == QLatin1String("text"))
        path = copyOfTiny(QStringLiteral("document.txt"));
    else if (kind == QLatin1String("folder"))
        QVERIFY(QDir().mkpath(path));
    else if (kind == QLatin1String("pipe"))
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);

    CompressionController controller(&m_store);
    record(controller);
    QSignalSpy busy(&controller, &CompressionController::busyChanged);
    controller.processURL({QUrl::fromLocalFile(path)});
    QCOMPARE(m_signals, (QStringList{"started", "refused", "ended"}));
    QVERIFY(!controller.isBusy());
    QVERIFY(busy.isEmpty());
    QVERIFY(m_store.records.isEmpty());
}

void TestCompressionController::nameThatIsNotUtf8IsRefusedWithItsReason()
{
    // A Latin-1 name, as a file manager hands it over: its byte percent-escaped.
    const QByteArray path = QFile::encodeName(m_dir.path()) + "/caf\xe9.pdf";
    const QByteArray pdf = TestSupport::readFile(copyOfTiny(QStringLiteral("tiny.pdf")));
    QVERIFY(!pdf.isEmpty());
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    QVERIFY(fd >= 0);
    QCOMPARE(::write(fd, pdf.constData(), size_t(pdf.size())), ssize_t(pdf.size()));
    ::close(fd);

    CompressionController controller(&m_store);
    record(controller);
    controller.processURL({QUrl::fromEncoded("file://" + path.toPercentEncoding("/"))});

    QCOMPARE(m_signals,
             (QStringList{"started",
                          "refused: The file name is not valid UTF-8; rename the file to compress it.",
                          "ended"}));
    QVERIFY(!controller.isBusy());
    QVERIFY(m_store.records.isEmpty());
    struct stat left = {};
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
    controller.processURL({QUrl::fromLocalFile(source)});
    QCOMPARE(m_signals, (QStringList{"started", "accepted"}));
    // Busy from acceptance on, before the job has even started.
    QVERIFY(controller.isBusy());
    QCOMPARE(busy.size(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(m_signals.contains("ended"), 60000);

    QStringList expected{"started", "accepted", "page", "compressing", "finished", "ended"};
    QCOMPARE(m_signals, expected);
    QVERIFY(!controller.isBusy());
    QCOMPARE(busy.size(), 2);
    QCOMPARE(busy.at(0).at(0).toBool(), true);
    QCOMPARE(busy.at(1).at(0).toBool(), false);
    const HistoryRecordPtr done = m_store.records.constFirst();
    QCOMPARE(done->title, QStringLiteral("my%20tiny.pdf"));
    QCOMPARE(done->originalSize, QFileInfo(source).size());
    QVERIFY(!done->images.isNull());
    // Either a smaller copy or a reason, never both and never neither.
    QCOMPARE(done->afterURL.has_value(), done->failureReason.isEmpty());
}

void TestCompressionController::busyIntakeIgnoresASecondFile()
{
    const QString pidFile = useEndlessScript();
    const QString source = copyOfTiny(QStringLiteral("a.pdf"));
    CompressionController controller(&m_store);
    record(controller);
    controller.processURL({QUrl::fromLocalFile(source)});
    QTRY_VERIFY_WITH_TIMEOUT(m_signals.contains("compressing"), 30000);
    const int before = m_signals.size();
    controller.processURL({QUrl::fromLocalFile(copyOfTiny(QStringLiteral("b.pdf")))});
    QCOMPARE(m_signals.size(), before);
    QCOMPARE(m_store.records.size(), 1);
    controller.stopCompression();
    QTRY_VERIFY(m_signals.contains("ended"));
    // A stopped job ends its request without a result.
    QVERIFY(!m_signals.contains("finished"));
    QVERIFY(!controller.isBusy());
}

void TestCompressionController::commandLineFilesRunOneAfterAnother()
{
    CompressionController controller(&m_store);
    record(controller);
    controller.offerFiles({QUrl::fromLocalFile(copyOfTiny(QStringLiteral("one.pdf"))),
                           QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("gone.pdf"))),
                           QUrl::fromLocalFile(copyOfTiny(QStringLiteral("two.pdf")))});
    QTRY_VERIFY_WITH_TIMEOUT(m_signals.count("ended") == 3, 120000);
    QCOMPARE(m_signals.count("accepted"), 2);
    QCOMPARE(m_signals.count("refused"), 1);
    // Each request ends before the next one starts.
    QCOMPARE(m_signals.indexOf("started", 1), m_signals.indexOf("ended") + 1);
    QCOMPARE(m_store.records.size(), 2);
    QCOMPARE(m_store.records.at(1)->title, QStringLiteral("two.pdf"));
}

void TestCompressionController::destroyedWhileAJobRunsDeliversNothing()
{
    const QString pidFile = useEndlessScript();
    auto controller = std::make_unique<CompressionController>(&m_store);
    record(*controller);
    controller->processURL({QUrl::fromLocalFile(copyOfTiny(QStringLiteral("c.pdf")))});
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(pidFile).size() > 0, 30000);
    QFile pid(pidFile);
    QVERIFY(pid.open(QIODevice::ReadOnly));
    const pid_t child = pid_t(pid.readAll().trimmed().toLongLong());

    const int before = m_signals.size();
    controller.reset();
    QTRY_VERIFY_WITH_TIMEOUT(::kill(child, 0) != 0, 5000);
    // Whatever the workers queued went with the controller.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QCOMPARE(m_signals.size(), before);
}

void TestCompressionController::destroyedBeforeTheJobStartsFreesTheIntake()
{
    auto controller = std::make_unique<CompressionController>(&m_store);
    record(*controller);
    controller->processURL({QUrl::fromLocalFile(copyOfTiny(QStringLiteral("d.pdf")))});
    QVERIFY(controller->isBusy());
    // Still reading the first page: no job yet.
    controller.reset();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QCOMPARE(m_signals, (QStringList{"started", "accepted"}));
}

QTEST_GUILESS_MAIN(TestCompressionController)
#include "tst_compressioncontroller.moc"
