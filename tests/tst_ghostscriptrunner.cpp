/*
 * Tests how Ghostscript is found, given its arguments, run, stopped and judged. Tables check the
 * functions that only compute; the other tests carry out whole runs, either with the installed
 * ps2pdfwr or with small shell scripts that play its part. useFakeScript() writes such a script
 * into a new bundle folder and points Bundle at it, after which runJob() calls
 * GhostscriptRunner::run on a worker thread and gathers progress and outcome. The bundle folder is
 * a setting of the whole process and outlasts a test, so a test must set its own before it runs
 * anything. All tests share one source PDF, which no run may remove.
 */
#include "base/bundle.h"
#include "engine/enginelog.h"
#include "engine/ghostscript/ghostscript.h"
#include "engine/ghostscript/ghostscriptrunner.h"
#include "testsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <QRegularExpression>

#include <atomic>
#include <cmath>
#include <limits>

#include <fcntl.h>
#include <unistd.h>

namespace {

// The tests with the real program link to this path. initTestCase() insists that it is executable,
// so without it no test runs at all.
const QString realScript = QStringLiteral("/usr/bin/ps2pdfwr");

// Creates <parent>/<name>/Contents/Resources and returns the bundle folder.
QString makeBundle(const QString &parent, const QString &name)
{
    // mkpath also succeeds on a folder that exists, so the same name gives the same bundle again,
    // with whatever script it already holds.
    const QString folder = parent + QLatin1Char('/') + name;
    QDir().mkpath(folder + QStringLiteral("/Contents/Resources"));
    return folder;
}

QString scriptIn(const QString &bundle)
{
    // The same path serves for placing a script and for stating where the lookup should find it,
    // so both follow one layout.
    return bundle + QStringLiteral("/Contents/Resources/ps2pdfwr");
}

// A fake script: `body` runs with $in and $out set to the last two arguments.
QByteArray fakeScript(const QByteArray &body)
{
    // Each pass moves the previous argument into $in: with -dBATCH, a.pdf and b.pdf, the loop ends
    // with in=a.pdf and out=b.pdf. The arguments are not consumed, so a body can go through them
    // again.
    return "#!/bin/sh\nfor a; do in=$out; out=$a; done\n" + body + "\n";
}

// One call's parameters. The defaults describe a valid one-page job, so a test sets just the files
// and the values it is about.
struct Job
{
    QString input;
    QString output;
    qint64 outputL = 612;
    qint64 outputW = 792;
    qint64 totalPage = 1;
    // A fixed-size quality is the default on purpose: Automatic ignores the page size, and tests
    // of rejected sizes would then reject nothing.
    CompressionSettings settings{Quality::Ebook};
};

// What is left of an outcome: ok means that its reason was FailureReason::None.
struct Delivery
{
    bool ok = false;
    QString text;
};

// Filled by the worker and read by the test after runJob() has returned, so it needs no lock.
struct JobRun
{
    QList<double> progress;
    // Starts true and stays true when no progress arrives, so it proves something only together
    // with a check that there was progress.
    bool progressOnWorker = true;
    // Tests check for a size of 1 before they call first(), which must not be used on an empty
    // list.
    QList<Delivery> results;
};

// Runs the service on a worker thread while this thread's event loop turns, as the compression
// job does, and collects the progress callbacks and the outcome.
JobRun runJob(const Job &job, const std::function<void()> &onProgress = {},
              const std::atomic<bool> *stopRequested = nullptr)
{
    JobRun run;
    QThread *mainThread = QCoreApplication::instance()->thread();
    QThread *worker = QThread::create([&] {
        const GhostscriptRunner::Outcome outcome = GhostscriptRunner::run(
            job.input, job.output, job.outputL, job.outputW, job.totalPage, job.settings,
            [&](double fraction) {
                run.progress.append(fraction);
                // Once a callback has arrived on the main thread the flag stays false, whatever
                // the later ones do.
                run.progressOnWorker = run.progressOnWorker && QThread::currentThread() != mainThread;
                if (onProgress)
                    onProgress();
            },
            stopRequested);
        run.results.append({outcome.reason == FailureReason::None, outcome.text});
    });
    QEventLoop loop;
    // Connected before the start so that the end of a very short run is not missed. The signal
    // comes from the worker while the loop lives here, so quit is queued and takes effect even if
    // the worker ends before exec() is reached.
    QObject::connect(worker, &QThread::finished, &loop, &QEventLoop::quit);
    worker->start();
    loop.exec();
    // finished is emitted shortly before the thread has really ended, and a QThread must not be
    // deleted while it still runs.
    worker->wait();
    delete worker;
    // Delivers whatever is still queued for this thread, so that nothing from this run arrives
    // during the next one.
    QCoreApplication::sendPostedEvents();
    return run;
}

} // namespace

// Qt Test runs the private slots in the order they are declared, each once per row of the _data
// slot of the same name, with cleanup() after every row.
class TestGhostscriptRunner : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void arguments_data();
    void arguments();
    void presetNames();
    void scriptPath_data();
    void scriptPath();
    void scriptLookup_data();
    void scriptLookup();
    void progressFraction_data();
    void progressFraction();

    void realGhostscript_data();
    void realGhostscript();
    void realGhostscriptRejectsDamagedInput();

    void childReceivesExactArgumentsInItsOwnGroup();
    void firstChunkGivesOneProgress();
    void childExit_data();
    void childExit();
    void failedJobNeverRemovesTheSource();
    void unstartableScript_data();
    void unstartableScript();
    void talkativeChildFinishes();
    void stopEndsTheRun();
    void stopReachesOnlyItsOwnRun();
    void missingScript();
    void errorOutputIsCollected_data();
    void errorOutputIsCollected();
    void raisedStopFlagStartsNothing();
    void rejectedSettingsStartNothing_data();
    void rejectedSettingsStartNothing();

    void childWritesTemporaryFilesInAPrivateJobFolder();
    void jobFolderGoesHoweverTheRunEnds_data();
    void jobFolderGoesHoweverTheRunEnds();
    void realGhostscriptLeavesNoTemporaryFiles();
    void childReadsAnInheritedDescriptor();
    void writeProblemsAreNamed_data();
    void writeProblemsAreNamed();
    void failureIsLoggedWithGhostscriptsLastLines();
    void successIsLoggedOnlyWhenAsked();

private:
    // A fresh bundle whose script is `body` (a fake) and that Bundle points at.
    void useFakeScript(const QByteArray &body, bool executable = true);

    // Bundles, inputs and outputs live under this folder, which goes away together with the test
    // object.
    QTemporaryDir m_dir;
    // The shared source. Its name contains a space, so each run that uses it also shows that the
    // path arrives as one argument.
    QString m_input;
    // Numbers the bundle folders, so that a row never meets the script of an earlier one.
    int m_bundles = 0;
};

// Qt Test skips all test functions if this one fails, so later tests can rely on the folder, the
// real script and the source PDF.
void TestGhostscriptRunner::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(QFileInfo(realScript).isExecutable());
    m_input = m_dir.path() + QStringLiteral("/source document.pdf");
    QVERIFY(TestSupport::writePdf(m_input, 3));
}

// Failed runs remove their output; should one ever take the source with it, the failure shows up
// at the test that caused it and not at a later one.
void TestGhostscriptRunner::cleanup()
{
    QVERIFY(QFile::exists(m_input));
}

// With executable set to false the script is written without permission to run. Any call replaces
// the bundle in use, so the last one before a run counts.
void TestGhostscriptRunner::useFakeScript(const QByteArray &body, bool executable)
{
    const QString bundle = makeBundle(m_dir.path(), QStringLiteral("fake bundle %1").arg(++m_bundles));
    QVERIFY(!TestSupport::writeScript(scriptIn(bundle), fakeScript(body), executable).isEmpty());
    Bundle::setFolder(bundle);
}

// A fixed size is worked out as side times ten times fraction, with the decimals cut off. An empty
// expected list means that arguments() must refuse the values and return nothing.
void TestGhostscriptRunner::arguments_data()
{
    QTest::addColumn<Quality>("quality");
    QTest::addColumn<qint64>("outputL");
    QTest::addColumn<qint64>("outputW");
    QTest::addColumn<double>("percent");
    QTest::addColumn<QStringList>("expected"); // empty: rejected

    const QString in = QStringLiteral("/tmp/my files/in 'a'.pdf");
    const QString out = QStringLiteral("/tmp/work/output.pdf");
    // The complete list in its exact order: options first, then input and output as the last two,
    // which is also where the fake scripts look for them.
    const QStringList automatic{QStringLiteral("-dCompatibilityLevel=1.4"),
                                QStringLiteral("-dPDFSETTINGS=/default"),
                                QStringLiteral("-dNOPAUSE"), QStringLiteral("-dBATCH"), in, out};
    // Compared with the automatic list this has two more options, the size and the one that fits
    // the page into it.
    const auto fixed = [&](const QString &preset, const QString &size) {
        return QStringList{QStringLiteral("-dCompatibilityLevel=1.4"),
                           QStringLiteral("-dPDFSETTINGS=") + preset,
                           size,
                           QStringLiteral("-dPDFFitPage"),
                           QStringLiteral("-dNOPAUSE"),
                           QStringLiteral("-dBATCH"),
                           in,
                           out};
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const qint64 max = std::numeric_limits<qint64>::max();

    // Automatic mode: always /default, no size, whatever the other settings hold.
    QTest::newRow("automatic") << Quality::Automatic << qint64(612) << qint64(792) << 0.3 << automatic;
    // These values would be refused for a fixed size. That they pass shows that Automatic does not
    // even compute with them.
    QTest::newRow("automatic, absurd size")
        << Quality::Automatic << max << qint64(-1) << nan << automatic;

    const QList<std::pair<Quality, QString>> presets{{Quality::Ebook, QStringLiteral("/ebook")},
                                                     {Quality::Screen, QStringLiteral("/screen")},
                                                     {Quality::Printer, QStringLiteral("/printer")}};
    // 612 x 10 x 0.3 = 1836 and 792 x 10 x 0.3 = 2376, which gives -g1836x2376 for each preset.
    for (const auto &[quality, preset] : presets) {
        QTest::addRow("fixed, %s", qPrintable(preset))
            << quality << qint64(612) << qint64(792) << 0.3 << fixed(preset, QStringLiteral("-g1836x2376"));
    }

    // 6120 x 0.33 = 2019.6 and 7920 x 0.33 = 2613.6; rounding would give 2020 and 2614, cutting
    // off gives 2019 and 2613.
    QTest::newRow("fixed, truncated toward zero")
        << Quality::Printer << qint64(612) << qint64(792) << 0.33
        << fixed(QStringLiteral("/printer"), QStringLiteral("-g2019x2613"));
    // On paper 90 x 0.7 is 63, but as doubles the product falls just short of it, and cutting off
    // leaves 62. The row pins this down, so a change to rounding would show.
    QTest::newRow("fixed, double product 62.999")
        << Quality::Ebook << qint64(9) << qint64(9) << 0.7
        << fixed(QStringLiteral("/ebook"), QStringLiteral("-g62x62"));
    // -90 x 0.7 becomes -62: the cut goes toward zero, where rounding down would give -63.
    QTest::newRow("fixed, negative truncated toward zero")
        << Quality::Ebook << qint64(-9) << qint64(0) << 0.7
        << fixed(QStringLiteral("/ebook"), QStringLiteral("-g-62x0"));
    QTest::newRow("fixed, zero fraction")
        << Quality::Ebook << qint64(612) << qint64(792) << 0.0
        << fixed(QStringLiteral("/ebook"), QStringLiteral("-g0x0"));
    // Ten times the value is -9223372036854775800, which still fits. As a double it becomes the
    // nearest representable number, -9223372036854775808, the lowest 64-bit value, and that is
    // what gets printed.
    QTest::newRow("fixed, lowest 64-bit value fits")
        << Quality::Ebook << qint64(-922337203685477580) << qint64(1) << 1.0
        << fixed(QStringLiteral("/ebook"), QStringLiteral("-g-9223372036854775808x10"));

    // A fifth of the maximum times ten is about twice the maximum. Times 0.3 it would fit again,
    // so the row shows that the tenfold step is checked by itself.
    QTest::newRow("fixed, tenfold overflows")
        << Quality::Ebook << max / 5 << qint64(792) << 0.3 << QStringList();
    // Here the tenfold value 10^18 still fits, and only the fraction of 10.0 takes it to 10^19,
    // past the limit of about 9.22 x 10^18. The next row does the same below zero.
    QTest::newRow("fixed, scaled beyond 64 bits")
        << Quality::Ebook << qint64(612) << qint64(100000000000000000) << 10.0 << QStringList();
    QTest::newRow("fixed, scaled below 64 bits")
        << Quality::Ebook << qint64(100000000000000000) << qint64(792) << -10.0 << QStringList();
    QTest::newRow("fixed, NaN fraction") << Quality::Ebook << qint64(612) << qint64(792) << nan << QStringList();
    QTest::newRow("fixed, infinite fraction") << Quality::Ebook << qint64(612) << qint64(792) << inf << QStringList();
    // Zero times infinity is NaN, not zero, so a side of 0 does not rescue an infinite fraction.
    QTest::newRow("fixed, zero times infinity") << Quality::Ebook << qint64(0) << qint64(792) << inf << QStringList();
}

void TestGhostscriptRunner::arguments()
{
    QFETCH(Quality, quality);
    QFETCH(qint64, outputL);
    QFETCH(qint64, outputW);
    QFETCH(double, percent);
    QFETCH(QStringList, expected);

    // Both paths repeat the literals in arguments_data(); change them in both places, or every
    // accepted row fails.
    const std::optional<QStringList> actual = GhostscriptRunner::arguments(
        QStringLiteral("/tmp/my files/in 'a'.pdf"), QStringLiteral("/tmp/work/output.pdf"), outputL,
        outputW, CompressionSettings{quality, percent});
    // This first check keeps an unexpected refusal and an unexpected acceptance apart from a wrong
    // list, and it guards the dereference below.
    QCOMPARE(actual.has_value(), !expected.isEmpty());
    if (actual)
        QCOMPARE(*actual, expected);
}

void TestGhostscriptRunner::presetNames()
{
    QCOMPARE(ghostscriptPreset(Quality::Automatic), QStringLiteral("/default"));
    QCOMPARE(ghostscriptPreset(Quality::Printer), QStringLiteral("/printer"));
    QCOMPARE(ghostscriptPreset(Quality::Ebook), QStringLiteral("/ebook"));
    QCOMPARE(ghostscriptPreset(Quality::Screen), QStringLiteral("/screen"));
    // Every name the command line offers reads back as its quality.
    for (const QString &name : qualityNames())
        QCOMPARE(qualityName(qualityFromName(name).value()), name);
    // An unknown name gives no quality instead of a default, and names are matched with their
    // case: "Ebook" is not "ebook".
    QCOMPARE(qualityFromName(QStringLiteral("prepress")), std::nullopt);
    QCOMPARE(qualityFromName(QStringLiteral("Ebook")), std::nullopt);
}

// Folder names that change if the path is decoded once too often or not at all: a folder really
// called with %20 must not turn into one with a space, and # or ? must not cut the path short.
void TestGhostscriptRunner::scriptPath_data()
{
    QTest::addColumn<QString>("bundleName");

    QTest::newRow("plain") << QStringLiteral("Brimlow.app");
    QTest::newRow("spaces") << QStringLiteral("Brimlow PDF Compressor");
    QTest::newRow("literal %20") << QStringLiteral("Brimlow%20Compressor");
    QTest::newRow("literal %25") << QStringLiteral("100%25 off");
    QTest::newRow("stray %") << QStringLiteral("100% smaller");
    QTest::newRow("% before non-hex") << QStringLiteral("odd%zzname");
    QTest::newRow("trailing %") << QStringLiteral("ends in %");
    QTest::newRow("URL delimiters") << QStringLiteral("a#b?c;d=e&f+g");
    QTest::newRow("non-ASCII") << QStringLiteral("Kompressör für Dokumente ⁂ 圧縮");
}

void TestGhostscriptRunner::scriptPath()
{
    QFETCH(QString, bundleName);

    const QString bundle = makeBundle(m_dir.path(), bundleName);
    QVERIFY(QFile::link(realScript, scriptIn(bundle)));

    // The folder's URL may come with or without its final slash; both must lead to the same
    // script, with no doubled slash and no lost folder name.
    QCOMPARE(GhostscriptRunner::scriptPath(QUrl::fromLocalFile(bundle + QLatin1Char('/'))), scriptIn(bundle));
    QCOMPARE(GhostscriptRunner::scriptPath(QUrl::fromLocalFile(bundle)), scriptIn(bundle));

    Bundle::setFolder(bundle);
    // The same answer is expected when the folder comes from Bundle and not from a URL passed in.
    QCOMPARE(Ghostscript::scriptPath(), scriptIn(bundle));
}

// Where a row expects the script to be found: behind the bundle's link, on PATH, or in neither
// place.
enum class Found { Bundle, Path, Nothing };

// The order of the lookup: a link in the bundle that leads somewhere comes first, then PATH, then
// an empty result. A link whose target does not exist counts as no link.
void TestGhostscriptRunner::scriptLookup_data()
{
    QTest::addColumn<QString>("bundleLink"); // what the bundle's link points at; empty: no link
    QTest::addColumn<bool>("onPath");
    QTest::addColumn<Found>("found");

    QTest::newRow("bundle link wins") << realScript << true << Found::Bundle;
    QTest::newRow("bundle link only") << realScript << false << Found::Bundle;
    QTest::newRow("no link: PATH") << QString() << true << Found::Path;
    QTest::newRow("dangling link: PATH") << QStringLiteral("/nonexistent/ps2pdfwr") << true << Found::Path;
    QTest::newRow("dangling link, nothing on PATH") << QStringLiteral("/nonexistent/ps2pdfwr") << false
                                                    << Found::Nothing;
    QTest::newRow("nothing anywhere") << QString() << false << Found::Nothing;
}

void TestGhostscriptRunner::scriptLookup()
{
    QFETCH(QString, bundleLink);
    QFETCH(bool, onPath);
    QFETCH(Found, found);
    // PATH cannot hold a ':' of a row name.
    static int lookups = 0;
    const QString bundle = makeBundle(m_dir.path(), QStringLiteral("lookup %1").arg(++lookups));
    // A link can be created although its target is missing, which is how the dangling rows are
    // made.
    if (!bundleLink.isEmpty())
        QVERIFY(QFile::link(bundleLink, scriptIn(bundle)));
    const QString binFolder = bundle + QStringLiteral("/bin");
    QVERIFY(QDir().mkpath(binFolder));
    const QString onPathScript = binFolder + QStringLiteral("/ps2pdfwr");
    if (onPath)
        QVERIFY(!TestSupport::writeScript(onPathScript, fakeScript("exit 0")).isEmpty());
    Bundle::setFolder(bundle);
    // PATH is cut down to this one folder, so a ps2pdfwr installed on the machine cannot answer in
    // the rows that expect nothing.
    const TestSupport::ScopedVariable path("PATH", QFile::encodeName(binFolder));

    // The bundle's result is the path of the link itself, not of the file it points at.
    const QString expected = found == Found::Bundle ? scriptIn(bundle)
        : found == Found::Path                      ? onPathScript
                                                    : QString();
    QCOMPARE(Ghostscript::scriptPath(), expected);
}

// A chunk counts if it is valid UTF-8, contains "Page" and has at least two non-empty pieces
// between colons. The second piece, read as a whole number, is divided by the page count; a piece
// that is no number counts as 0 and is still reported.
void TestGhostscriptRunner::progressFraction_data()
{
    QTest::addColumn<QByteArray>("chunk");
    QTest::addColumn<qint64>("totalPage");
    QTest::addColumn<bool>("reported");
    QTest::addColumn<double>("fraction");

    const double inf = std::numeric_limits<double>::infinity();

    QTest::newRow("Page:4 of 8") << QByteArray("Page:4") << qint64(8) << true << 0.5;
    // The empty piece between the two colons is dropped, so 3 is the second piece, and 3 / 6 =
    // 0.5.
    QTest::newRow("empty piece dropped") << QByteArray("Page::3") << qint64(6) << true << 0.5;
    // The second piece is "7" with its line break attached. That is not read as a number, so the
    // result is a reported 0 and not 7 / 8.
    QTest::newRow("line break does not parse") << QByteArray("word Page:7\n") << qint64(8) << true << 0.0;
    QTest::newRow("later pieces ignored") << QByteArray("Page:4:9:") << qint64(8) << true << 0.5;
    QTest::newRow("leading colon") << QByteArray(":Page:2") << qint64(8) << true << 0.25;
    QTest::newRow("plus sign") << QByteArray("Page:+6") << qint64(8) << true << 0.75;
    // The result is not limited to the range 0 to 1: -2 / 8 gives -0.25 here, and 12 / 8 gives 1.5
    // further down. Whoever shows the value has to expect that.
    QTest::newRow("minus sign") << QByteArray("Page:-2") << qint64(8) << true << -0.25;
    QTest::newRow("leading zeros") << QByteArray("Page:007") << qint64(7) << true << 1.0;
    QTest::newRow("beyond the page count") << QByteArray("Page:12") << qint64(8) << true << 1.5;
    QTest::newRow("leading space") << QByteArray("Page: 4") << qint64(8) << true << 0.0;
    QTest::newRow("trailing space") << QByteArray("Page:4 ") << qint64(8) << true << 0.0;
    QTest::newRow("sign only") << QByteArray("Page:+") << qint64(8) << true << 0.0;
    QTest::newRow("two signs") << QByteArray("Page:+-4") << qint64(8) << true << 0.0;
    QTest::newRow("non-ASCII digit") << QByteArray("Page:\xd9\xa4") << qint64(8) << true << 0.0;
    // The division is done in doubles, so the largest value comes out as the nearest double. One
    // more, as in the "beyond 64 bits" row, no longer parses and counts as 0.
    QTest::newRow("largest 64-bit") << QByteArray("Page:9223372036854775807") << qint64(1) << true
                                    << 9223372036854775807.0;
    QTest::newRow("smallest 64-bit") << QByteArray("Page:-9223372036854775808") << qint64(1) << true
                                     << -9223372036854775808.0;
    QTest::newRow("beyond 64 bits") << QByteArray("Page:9223372036854775808") << qint64(1) << true << 0.0;
    // Just the position matters: the second piece is "Page", which is no number, so the 3 in front
    // of it is not used.
    QTest::newRow("second piece is the word") << QByteArray("3:Page") << qint64(8) << true << 0.0;
    // A page count of zero is not caught. The floating-point division gives infinity with the sign
    // of the page number, and 0 / 0 gives NaN.
    QTest::newRow("zero pages, positive") << QByteArray("Page:5") << qint64(0) << true << inf;
    QTest::newRow("zero pages, negative") << QByteArray("Page:-5") << qint64(0) << true << -inf;
    QTest::newRow("zero pages, zero") << QByteArray("Page:0") << qint64(0) << true << qQNaN();

    // From here on nothing is reported, which differs from a reported 0. This chunk has two pieces
    // and a number but lacks the word.
    QTest::newRow("no Page") << QByteArray("Processing 3:4") << qint64(8) << false << 0.0;
    QTest::newRow("lower-case page") << QByteArray("page:4") << qint64(8) << false << 0.0;
    QTest::newRow("no colon") << QByteArray("Page 5") << qint64(8) << false << 0.0;
    // Without its empty pieces this chunk has a single one left, so there is no second to read.
    QTest::newRow("one piece") << QByteArray(":Page:") << qint64(8) << false << 0.0;
    QTest::newRow("empty") << QByteArray() << qint64(8) << false << 0.0;
    // One byte that is not UTF-8 discards the whole chunk, although "Page:4" in front of it could
    // be read.
    QTest::newRow("invalid UTF-8") << QByteArray("Page:4\xff") << qint64(8) << false << 0.0;
    QTest::newRow("cut UTF-8 sequence") << QByteArray("Page:4\xc3") << qint64(8) << false << 0.0;
}

void TestGhostscriptRunner::progressFraction()
{
    QFETCH(QByteArray, chunk);
    QFETCH(qint64, totalPage);
    QFETCH(bool, reported);
    QFETCH(double, fraction);

    const std::optional<double> actual = GhostscriptRunner::progressFraction(chunk, totalPage);
    QCOMPARE(actual.has_value(), reported);
    if (!actual)
        return;
    // NaN never equals itself, so the row that expects it is checked with isnan instead.
    if (std::isnan(fraction))
        QVERIFY(std::isnan(*actual));
    else
        QCOMPARE(*actual, fraction);
}

void TestGhostscriptRunner::realGhostscript_data()
{
    QTest::addColumn<Quality>("quality");

    QTest::newRow("automatic") << Quality::Automatic;
    QTest::newRow("fixed size, /ebook") << Quality::Ebook;
    QTest::newRow("fixed size, /screen") << Quality::Screen;
}

// A complete run with the installed program, through a bundle folder and an output folder with
// spaces in their names.
void TestGhostscriptRunner::realGhostscript()
{
    QFETCH(Quality, quality);

    const QString bundle = makeBundle(m_dir.path(), QStringLiteral("Brimlow PDF Compressor"));
    // Several tests and rows share this bundle name, and QFile::link fails if the link is already
    // there.
    if (!QFileInfo::exists(scriptIn(bundle)))
        QVERIFY(QFile::link(realScript, scriptIn(bundle)));
    Bundle::setFolder(bundle);

    Job job;
    job.input = m_input;
    job.output = m_dir.path() + QStringLiteral("/work folder/output.pdf");
    job.totalPage = 3;
    job.settings.quality = quality;
    QVERIFY(QDir().mkpath(QFileInfo(job.output).path()));
    // Removes what an earlier row wrote, so that the check for %PDF below can be met only by this
    // run.
    QFile::remove(job.output);

    const JobRun run = runJob(job);

    QCOMPARE(run.results.size(), 1);
    QCOMPARE(run.results.first().ok, true);
    QCOMPARE(run.results.first().text, QString());
    QVERIFY(TestSupport::readFile(job.output).startsWith("%PDF"));
}

void TestGhostscriptRunner::realGhostscriptRejectsDamagedInput()
{
    const QString bundle = makeBundle(m_dir.path(), QStringLiteral("Brimlow PDF Compressor"));
    if (!QFileInfo::exists(scriptIn(bundle)))
        QVERIFY(QFile::link(realScript, scriptIn(bundle)));
    Bundle::setFolder(bundle);

    Job job;
    job.input = m_dir.path() + QStringLiteral("/damaged.pdf");
    job.output = m_dir.path() + QStringLiteral("/damaged-output.pdf");
    QFile damaged(job.input);
    QVERIFY(damaged.open(QIODevice::WriteOnly));
    QByteArray noise(4096, Qt::Uninitialized);
    // A fixed formula makes the same bytes on every run. The first one is 13, so the file does not
    // begin with the %PDF mark.
    for (int i = 0; i < noise.size(); ++i)
        noise[i] = char((i * 7919 + 13) % 251);
    damaged.write(noise);
    damaged.close();

    const JobRun run = runJob(job);

    // Ghostscript leaves a blank page behind; it must not be offered as a result.
    QCOMPARE(run.results.size(), 1);
    // The failure is known from the exit status, so the output is removed even though Ghostscript
    // did write a file.
    QCOMPARE(run.results.first().ok, false);
    QCOMPARE(run.results.first().text, QStringLiteral("Ghostscript exited with status 1"));
    QVERIFY(!QFile::exists(job.output));
    QVERIFY(QFile::exists(job.input));
}

void TestGhostscriptRunner::childReceivesExactArgumentsInItsOwnGroup()
{
    // The script notes its arguments, one per line, and its own process group, the fifth field of
    // /proc/$$/stat. The fields are split at spaces, which works because the command name has
    // none.
    useFakeScript("for a; do printf '%s\\n' \"$a\"; done > \"$out.args\"\n"
                  "read -r pid comm state ppid group rest < /proc/$$/stat\n"
                  "echo \"$$ $group\" > \"$out.group\"\n"
                  "echo '%PDF-1.4' > \"$out\"");
    Job job;
    // Quotes, $HOME, backquotes and * would all be changed if the command passed through a shell
    // on its way. They must reach the child as they stand.
    job.input = m_dir.path() + QStringLiteral("/in 'quoted' $HOME; `x` *.pdf");
    job.output = m_dir.path() + QStringLiteral("/out \"put\".pdf");
    job.settings.quality = Quality::Printer;
    QVERIFY(QFile::copy(m_input, job.input));

    const JobRun run = runJob(job);

    QCOMPARE(run.results.size(), 1);
    QCOMPARE(run.results.first().ok, true);
    const QStringList received = QString::fromUtf8(TestSupport::readFile(job.output + QStringLiteral(".args")))
                                     .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Compares what arrived with what arguments() builds for the same job, so the run can neither
    // add, drop nor reorder anything.
    QCOMPARE(received, *GhostscriptRunner::arguments(job.input, job.output, job.outputL, job.outputW,
                                                   job.settings));
    QCOMPARE(received.at(1), QStringLiteral("-dPDFSETTINGS=/printer"));

    const QStringList group = QString::fromUtf8(TestSupport::readFile(job.output + QStringLiteral(".group")))
                                  .simplified()
                                  .split(QLatin1Char(' '));
    QCOMPARE(group.size(), 2);
    // A group number equal to the process number means the child leads a group of its own. A
    // signal to that group reaches its children too, but not this test program.
    QCOMPARE(group.at(1), group.at(0));
}

void TestGhostscriptRunner::firstChunkGivesOneProgress()
{
    // The later lines are written only once the first report has been seen.
    useFakeScript("printf 'Page:4'\n"
                  "i=0\n"
                  "while [ ! -e \"$out.seen\" ] && [ $i -lt 500 ]; do sleep 0.02; i=$((i+1)); done\n"
                  "printf 'Page:2\\n'\n"
                  "sleep 0.1\n"
                  "printf 'Page:6\\n'\n"
                  "echo '%PDF-1.4' > \"$out\"");
    Job job;
    job.input = m_input;
    job.output = m_dir.path() + QStringLiteral("/progress.pdf");
    job.totalPage = 8;

    // The callback creates the file the script waits for. This keeps the first text apart from the
    // later lines, which could otherwise arrive in the same chunk.
    const JobRun run = runJob(job, [&] {
        QFile seen(job.output + QStringLiteral(".seen"));
        seen.open(QIODevice::WriteOnly);
    });

    // 4 / 8 = 0.5 is the one report. Page:2 and Page:6 come later and are read without being
    // passed on.
    QCOMPARE(run.progress, QList<double>{0.5});
    QVERIFY(run.progressOnWorker);
    QCOMPARE(run.results.size(), 1);
    QCOMPARE(run.results.first().ok, true);
    QVERIFY(QFile::exists(job.output));
}

// Success takes both an exit status of 0 and a written file. In every other row the output must be
// gone afterwards, also when the child had written part of it.
void TestGhostscriptRunner::childExit_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("outputKept");

    QTest::newRow("status 0, file written")
        << QByteArray("echo '%PDF-1.4' > \"$out\"") << true << QString() << true;
    // A run that says it went well but wrote nothing did not.
    QTest::newRow("status 0, no file")
        << QByteArray("exit 0") << false << QStringLiteral("Ghostscript wrote no output") << false;
    QTest::newRow("status 3, file written")
        << QByteArray("echo '%PDF-1.4 partial' > \"$out\"\nexit 3") << false
        << QStringLiteral("Ghostscript exited with status 3") << false;
    QTest::newRow("status 1, no file")
        << QByteArray("exit 1") << false << QStringLiteral("Ghostscript exited with status 1") << false;
    // The script kills itself after writing, so there is no exit status to name and the text
    // speaks of a signal instead.
    QTest::newRow("killed, file written")
        << QByteArray("echo '%PDF-1.4 partial' > \"$out\"\nkill -KILL $$") << false
        << QStringLiteral("Ghostscript was stopped by a signal") << false;
    QTest::newRow("crashed, no file")
        << QByteArray("kill -SEGV $$") << false << QStringLiteral("Ghostscript was stopped by a signal") << false;
}

void TestGhostscriptRunner::childExit()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, ok);
    QFETCH(QString, text);
    QFETCH(bool, outputKept);

    useFakeScript(body);
    Job job;
    job.input = m_input;
    job.output = m_dir.path() + QStringLiteral("/exit.pdf");
    // All rows use the same output path. A file left by the first row would hide that a later one
    // wrote nothing.
    QFile::remove(job.output);

    const JobRun run = runJob(job);

    QVERIFY(run.progress.isEmpty());
    QCOMPARE(run.results.size(), 1);
    QCOMPARE(run.results.first().ok, ok);
    QCOMPARE(run.results.first().text, text);
    QCOMPARE(QFile::exists(job.output), outputKept);
}

void TestGhostscriptRunner::failedJobNeverRemovesTheSource()
{
    useFakeScript("exit 2");
    Job job;
    job.input = m_dir.path() + QStringLiteral("/source kept.pdf");
    // The same file as the input, spelled differently. A failed run removes its output, so
    // comparing the two paths as plain text would not be enough to spare the source.
    job.output = m_dir.path() + QStringLiteral("/./source kept.pdf");
    QVERIFY(QFile::copy(m_input, job.input));

    const JobRun run = runJob(job);

    QCOMPARE(run.results.size(), 1);
    QCOMPARE(run.results.first().ok, false);
    QVERIFY(QFile::exists(job.input));
}

void TestGhostscriptRunner::unstartableScript_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("executable");

    // Two ways in which starting the script fails: the file may not be executed, or it may but its
    // first line names an interpreter that does not exist.
    QTest::newRow("not executable") << QByteArray("#!/bin/sh\nexit 0\n") << false;
    QTest::newRow("missing interpreter") << QByteArray("#!/nonexistent/interpreter\n") << true;
}

void TestGhostscriptRunner::unstartableScript()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, executable);

    const QString bundle = makeBundle(m_dir.path(), QStringLiteral("unstartable %1").arg(++m_bundles));
    QVERIFY(!TestSupport::writeScript(scriptIn(bundle), content, executable).isEmpty());
    Bundle::setFolder(bundle);

    Job job;
    job.input = m_input;
    job.output = m_dir.path() + QStringLiteral("/earlier output.pdf");
    // An output from before the run. After a failed run of the child it would be removed; here no
    // child ran, so it has to stay.
    QFile earlier(job.output);
    QVERIFY(earlier.open(QIODevice::WriteOnly));
    earlier.write("%PDF-1.4 from an earlier job");
    earlier.close();

    const JobRun run = runJob(job);

    QCOMPARE(run.results.size(), 1);
    QCOMPARE(run.results.first().ok, false);
    // Only the start of the message is fixed, as the rest gives the cause, which differs between
    // the rows.
    const QString expectedStart = QStringLiteral("Cannot start %1: ").arg(scriptIn(bundle));
    QVERIFY2(run.results.first().text.startsWith(expectedStart), qPrintable(run.results.first().text));
    // The child never ran, so nothing it could have damaged is removed.
    QVERIFY(QFile::exists(job.output));
}

void TestGhostscriptRunner::talkativeChildFinishes()
{
    // 16 million bytes are far more than a pipe holds. If the runner stopped reading after the
    // first chunk, the child would block while writing and the run would never end.
    useFakeScript("head -c 16000000 /dev/zero\necho '%PDF-1.4' > \"$out\"");
    Job job;
    job.input = m_input;
    job.output = m_dir.path() + QStringLiteral("/talkative.pdf");

    const JobRun run = runJob(job);

    // The zero bytes contain no "Page", so a long output alone must not count as progress.
    QVERIFY(run.progress.isEmpty());
    QCOMPARE(run.results.size(), 1);
    QCOMPARE(run.results.first().ok, true);
    QVERIFY(QFile::exists(job.output));
}

void TestGhostscriptRunner::stopEndsTheRun()
{
    // Reports a page once it is under way, then waits far longer than a stop should take.
    useFakeScript("echo '%PDF-1.4 partial' > \"$out\"\n"
                  "printf 'Page:1'\n"
                  "sleep 120 &\n"
                  "wait");
    Job job;
    job.input = m_input;
    job.output = m_dir.path() + QStringLiteral("/stopped.pdf");
    std::atomic<bool> stop{false};

    QElapsedTimer timer;
    timer.start();
    // The progress callback raises the flag, so the stop comes when the child is known to be
    // running and has already written part of its output.
    const JobRun run = runJob(job, [&] { stop = true; }, &stop);

    // The sleep is a child of the script and holds the same output pipe for 120 seconds. Ending
    // the script alone and waiting for the pipe to close would go far past this limit.
    QVERIFY(timer.elapsed() < 5000);
    QCOMPARE(run.progress.size(), 1);
    QCOMPARE(run.results.size(), 1);
    QCOMPARE(run.results.first().ok, false);
    // The child ends by a signal here too, but the outcome must name the stop, not the signal as
    // in childExit().
    QCOMPARE(run.results.first().text, QStringLiteral("The compression was stopped"));
    QVERIFY(!QFile::exists(job.output));
}

void TestGhostscriptRunner::stopReachesOnlyItsOwnRun()
{
    // Two runs at once: the one stopped ends, the other finishes its work.
    useFakeScript("printf 'Page:1'\n"
                  "sleep 1\n"
                  "echo '%PDF-1.4' > \"$out\"");
    Job stopped;
    stopped.input = m_input;
    stopped.output = m_dir.path() + QStringLiteral("/stopped.pdf");
    // Same input and same script, so the two runs differ just in output and flag.
    Job other = stopped;
    other.output = m_dir.path() + QStringLiteral("/other.pdf");
    std::atomic<bool> stopFirst{false};
    std::atomic<bool> neverStop{false};

    GhostscriptRunner::Outcome otherOutcome;
    // runJob() waits until its run is over, so the second run needs a thread of its own to overlap
    // with it.
    QThread *otherWorker = QThread::create([&] {
        otherOutcome = GhostscriptRunner::run(other.input, other.output, other.outputL, other.outputW,
                                            other.totalPage, other.settings,
                                            {}, &neverStop);
    });
    otherWorker->start();
    const JobRun run = runJob(stopped, [&] { stopFirst = true; }, &stopFirst);
    // otherOutcome is written by that thread, so it may be read only after this wait.
    otherWorker->wait();
    delete otherWorker;

    QCOMPARE(run.results.size(), 1);
    QCOMPARE(run.results.first().text, QStringLiteral("The compression was stopped"));
    QVERIFY(!QFile::exists(stopped.output));
    QCOMPARE(otherOutcome.reason, FailureReason::None);
    QVERIFY(QFile::exists(other.output));
}

void TestGhostscriptRunner::missingScript()
{
    const QString bundle = makeBundle(m_dir.path(), QStringLiteral("bundle without script"));
    Bundle::setFolder(bundle);
    // PATH points at a folder that has no ps2pdfwr directly inside, so the fallback of the lookup
    // fails as well.
    const TestSupport::ScopedVariable path("PATH", QFile::encodeName(m_dir.path()));
    Job job;
    job.input = m_input;
    job.output = m_dir.path() + QStringLiteral("/never.pdf");

    const JobRun run = runJob(job);

    QVERIFY(run.progress.isEmpty());
    QCOMPARE(run.results.size(), 1);
    QCOMPARE(run.results.first().ok, false);
    // With no script there is nothing to start, and the text is this fixed one, not the "Cannot
    // start" message of a script that exists.
    QCOMPARE(run.results.first().text, QStringLiteral("error 1"));
    QVERIFY(!QFile::exists(job.output));
}

void TestGhostscriptRunner::errorOutputIsCollected_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("expectedStart");
    QTest::addColumn<QByteArray>("expectedEnd");
    QTest::addColumn<int>("expectedSize");

    // The warning has 35 characters and a line break, 36 bytes in all. Error output is kept even
    // though the run succeeds.
    QTest::newRow("a warning, then success")
        << QByteArray("echo '**** Error: ignoring a damaged xref' >&2\necho '%PDF-1.4' > \"$out\"")
        << QByteArray("**** Error") << QByteArray("damaged xref\n") << 36;
    // Only the end is kept: a runaway child cannot fill the memory.
    QTest::newRow("a flood, then the last words")
        << QByteArray("head -c 3000000 /dev/zero | tr '\\0' 'x' >&2\necho 'last words' >&2\nexit 1")
        << QByteArray("xxxx") << QByteArray("last words\n") << 64 * 1024;
}

void TestGhostscriptRunner::errorOutputIsCollected()
{
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, expectedStart);
    QFETCH(QByteArray, expectedEnd);
    QFETCH(int, expectedSize);

    useFakeScript(body);
    // Called directly on this thread and without a progress callback: run() needs neither a worker
    // nor a listener.
    const GhostscriptRunner::Outcome outcome = GhostscriptRunner::run(
        m_input, m_dir.path() + QStringLiteral("/logged.pdf"), 612, 792, 1, CompressionSettings{}, {});

    QVERIFY(outcome.childRan);
    QVERIFY(outcome.errorOutput.startsWith(expectedStart));
    QVERIFY(outcome.errorOutput.endsWith(expectedEnd));
    // In the flood row the last 65536 bytes remain: the 11 bytes of "last words" with its line
    // break, and 65525 of the x characters before them.
    QCOMPARE(outcome.errorOutput.size(), expectedSize);
}

void TestGhostscriptRunner::raisedStopFlagStartsNothing()
{
    // The script leaves a .ran file behind as soon as it runs, so the missing file proves that it
    // was not started.
    useFakeScript("touch \"$out.ran\"");
    const QString output = m_dir.path() + QStringLiteral("/never started.pdf");
    const std::atomic<bool> stop(true);

    const GhostscriptRunner::Outcome outcome =
        GhostscriptRunner::run(m_input, output, 612, 792, 1, CompressionSettings{}, {}, &stop);

    // Stopped is the reason even though nothing had begun; childRan tells the two cases apart.
    QCOMPARE(outcome.reason, FailureReason::Stopped);
    QVERIFY(!outcome.childRan);
    QVERIFY(!QFile::exists(output + QStringLiteral(".ran")));
}

void TestGhostscriptRunner::rejectedSettingsStartNothing_data()
{
    QTest::addColumn<qint64>("outputL");
    QTest::addColumn<double>("percent");
    QTest::addColumn<QString>("text");

    // The largest value times ten cannot be held in 64 bits, so the size is refused before the
    // fraction matters.
    QTest::newRow("size overflows") << std::numeric_limits<qint64>::max() << 0.3
                                    << QStringLiteral("The target page size is out of range");
    QTest::newRow("size not finite") << qint64(612) << qQNaN()
                                     << QStringLiteral("The target page size is out of range");
}

// Refused settings have to end the run before any child starts. The outcome then carries the text
// about the page size, and the .ran file must be missing.
void TestGhostscriptRunner::rejectedSettingsStartNothing()
{
    QFETCH(qint64, outputL);
    QFETCH(double, percent);
    QFETCH(QString, text);

    useFakeScript("touch \"$out.ran\"");
    Job job;
    job.input = m_input;
    job.output = m_dir.path() + QStringLiteral("/rejected.pdf");
    job.outputL = outputL;
    job.settings.pageScale = percent;

    const JobRun run = runJob(job);

    QCOMPARE(run.results.size(), 1);
    QCOMPARE(run.results.first().ok, false);
    QCOMPARE(run.results.first().text, text);
    QVERIFY(!QFile::exists(job.output + QStringLiteral(".ran")));
}

// Entries of `folder` named like a job's temporary folder.
static QStringList jobFolders(const QString &folder)
{
    // Hidden and System widen the listing to hidden entries and to links that lead nowhere, so
    // that remains of an unusual kind are not overlooked.
    return QDir(folder).entryList({QStringLiteral("job-*")}, QDir::AllEntries | QDir::Hidden | QDir::System);
}

void TestGhostscriptRunner::childWritesTemporaryFilesInAPrivateJobFolder()
{
    // The script records the three variables that programs consult for their temporary folder, one
    // per line, and then the folder's permissions.
    useFakeScript("echo \"$TMPDIR\" > \"$out.tmpdir\"\n"
                  "echo \"$TEMP\" >> \"$out.tmpdir\"\n"
                  "echo \"$TMP\" >> \"$out.tmpdir\"\n"
                  "stat -c %a \"$TMPDIR\" > \"$out.mode\"\n"
                  "echo '%PDF-1.4' > \"$out\"");
    const QString folder = m_dir.path() + QStringLiteral("/private temp");
    QVERIFY(QDir().mkpath(folder));
    Job job;
    job.input = m_input;
    job.output = folder + QStringLiteral("/output.pdf");

    const JobRun run = runJob(job);

    QCOMPARE(run.results.size(), 1);
    QCOMPARE(run.results.first().ok, true);
    const QStringList seen = QString::fromUtf8(TestSupport::readFile(job.output + QStringLiteral(".tmpdir")))
                                 .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(seen.size(), 3);
    QCOMPARE(seen.at(1), seen.at(0));
    QCOMPARE(seen.at(2), seen.at(0));
    // The job folder lies beside the output, not in the system's temporary folder, so pieces of
    // the document stay in the place chosen for the job.
    QCOMPARE(QFileInfo(seen.at(0)).absolutePath(), folder);
    QVERIFY2(QRegularExpression(QStringLiteral("^job-[A-Za-z0-9]{6}$")).match(QFileInfo(seen.at(0)).fileName()).hasMatch(),
             qPrintable(seen.at(0)));
    // Mode 700: the owner alone can list the folder or open what is in it.
    QCOMPARE(TestSupport::readFile(job.output + QStringLiteral(".mode")).trimmed(), QByteArray("700"));
    // The path was valid while the script ran, as stat could read it; after the run the folder has
    // to be gone.
    QVERIFY(!QFileInfo::exists(seen.at(0)));
}

// How the child ends varies, and the job folder has to go each time. A killed or crashed child
// cannot tidy up by itself, so the runner must.
void TestGhostscriptRunner::jobFolderGoesHoweverTheRunEnds_data()
{
    QTest::addColumn<QByteArray>("ending");
    QTest::addColumn<bool>("stop");

    QTest::newRow("success") << QByteArray("echo '%PDF-1.4' > \"$out\"") << false;
    QTest::newRow("failure") << QByteArray("exit 1") << false;
    QTest::newRow("crash") << QByteArray("kill -SEGV $$") << false;
    QTest::newRow("killed") << QByteArray("kill -KILL $$") << false;
    QTest::newRow("stopped") << QByteArray("printf 'Page:1'\nsleep 120 &\nwait") << true;
}

void TestGhostscriptRunner::jobFolderGoesHoweverTheRunEnds()
{
    QFETCH(QByteArray, ending);
    QFETCH(bool, stop);

    // Pieces of the document, as Ghostscript leaves them, also one level down and behind a link.
    useFakeScript("echo piece > \"$TMPDIR/gs_Ab12Cd\"\n"
                  "mkdir \"$TMPDIR/inner\" && echo piece > \"$TMPDIR/inner/gs_Ef34Gh\"\n"
                  "ln -s \"$in\" \"$TMPDIR/gs_link\"\n"
                  + ending);
    // A folder for each row, so that a job folder left by one row cannot make another one fail.
    const QString folder = m_dir.path() + QStringLiteral("/ending %1").arg(QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY(QDir().mkpath(folder));
    Job job;
    job.input = m_input;
    job.output = folder + QStringLiteral("/output.pdf");
    const QByteArray sourceBytes = TestSupport::readFile(m_input);

    std::atomic<bool> stopRequested{false};
    // Only the "stopped" row prints a page, so the callback, and with it the stop, takes effect
    // there alone.
    const JobRun run = runJob(job, [&] { stopRequested = stop; }, &stopRequested);

    QCOMPARE(run.results.size(), 1);
    QCOMPARE(jobFolders(folder), QStringList());
    // The link inside was removed, never followed.
    QCOMPARE(TestSupport::readFile(m_input), sourceBytes);
}

void TestGhostscriptRunner::realGhostscriptLeavesNoTemporaryFiles()
{
    const QString bundle = makeBundle(m_dir.path(), QStringLiteral("Brimlow PDF Compressor"));
    if (!QFileInfo::exists(scriptIn(bundle)))
        QVERIFY(QFile::link(realScript, scriptIn(bundle)));
    Bundle::setFolder(bundle);
    // Whatever Ghostscript might still put in the usual place shows up here.
    QTemporaryDir usual;
    // TMPDIR is set to an empty folder that this test can inspect. If the runner did not replace
    // it for the child, Ghostscript's temporary files would land there.
    const TestSupport::ScopedVariable tmpdir("TMPDIR", QFile::encodeName(usual.path()));
    const QString folder = m_dir.path() + QStringLiteral("/real run");
    QVERIFY(QDir().mkpath(folder));
    Job job;
    job.input = m_input;
    job.output = folder + QStringLiteral("/output.pdf");
    job.totalPage = 3;
    job.settings.quality = Quality::Automatic;

    const JobRun run = runJob(job);

    QCOMPARE(run.results.size(), 1);
    QCOMPARE(run.results.first().ok, true);
    // Besides the output nothing may remain, neither the job folder nor a hidden file.
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList{QStringLiteral("output.pdf")});
    QCOMPARE(QDir(usual.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
}

void TestGhostscriptRunner::childReadsAnInheritedDescriptor()
{
    useFakeScript("cat \"$in\" > \"$out\"");
    const QString source = m_dir.path() + QStringLiteral("/held.pdf");
    QVERIFY(QFile::copy(m_input, source));
    // The descriptor is opened to close on exec, so the child gets it only if run() passes it on
    // deliberately, as its last argument asks.
    const int fd = ::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC);
    QVERIFY(fd >= 0);
    const auto closeSource = qScopeGuard([fd] { ::close(fd); });
    // The name goes; the descriptor still holds the file.
    QVERIFY(QFile::remove(source));
    const QString output = m_dir.path() + QStringLiteral("/from descriptor.pdf");

    // The input path names the descriptor by its number, so it must keep the same number in the
    // child.
    const GhostscriptRunner::Outcome outcome = GhostscriptRunner::run(
        QStringLiteral("/dev/fd/%1").arg(fd), output, 612, 792, 1, CompressionSettings{}, {}, nullptr, fd);

    QCOMPARE(outcome.reason, FailureReason::None);
    QCOMPARE(TestSupport::readFile(output), TestSupport::readFile(m_input));
    // Inherited by the child only: here the descriptor is still closed on exec.
    QCOMPARE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
}

// A failed run is searched for signs that the disk or a folder was the cause; the outcome then
// names that folder and the problem. Rows with an empty pattern expect no such detail.
void TestGhostscriptRunner::writeProblemsAreNamed_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("outputUnderAFile");
    QTest::addColumn<FailureReason>("reason");
    QTest::addColumn<QString>("problem"); // a pattern; %1 is the output's folder

    // Nothing starts: the job folder cannot be made.
    QTest::newRow("output folder under a file")
        << QByteArray("touch \"$out.ran\"") << true << FailureReason::CannotWrite
        << QStringLiteral("The folder %1 cannot be written: Not a directory\\.");
    QTest::newRow("Ghostscript reports a full disk")
        << QByteArray("echo 'write error: No space left on device' >&2\nexit 1") << false << FailureReason::CannotWrite
        << QStringLiteral("There is not enough space in the folder %1\\.");
    QTest::newRow("Ghostscript reports a read-only disk")
        << QByteArray("echo 'cannot write: Read-only file system' >&2\nexit 1") << false << FailureReason::CannotWrite
        << QStringLiteral("The folder %1 cannot be written: Read-only file system\\.");
    // The script deletes its own job folder and then complains about a file in it. The folder to
    // name is therefore the job folder, whose last six characters differ from run to run.
    QTest::newRow("temporary folder gone")
        << QByteArray("rm -rf \"$TMPDIR\"\n"
                      "echo \"GPL Ghostscript 10.00.0: **** Could not open temporary file $TMPDIR/gs_XXXXXX\" >&2\n"
                      "exit 1")
        << false << FailureReason::CannotWrite
        << QStringLiteral("The folder %1/job-\\w{6} cannot be written: No such file or directory\\.");
    // Here the output's own folder is deleted, and the job folder inside it with it. The message
    // names the output file, so its folder is the one reported.
    QTest::newRow("output folder gone")
        << QByteArray("rm -rf \"$(dirname \"$out\")\"\n"
                      "echo \"GPL Ghostscript 10.00.0: **** Could not open the file $out .\" >&2\nexit 1")
        << false << FailureReason::CannotWrite
        << QStringLiteral("The folder %1 cannot be written: No such file or directory\\.");
    QTest::newRow("an ordinary failure") << QByteArray("echo '**** Error: damaged xref' >&2\nexit 1")
                                         << false << FailureReason::GhostscriptFailed << QString();
    // Only a failed exit is judged by what it says about the disk.
    QTest::newRow("success, but no file") << QByteArray("echo 'No space left on device' >&2\nexit 0")
                                          << false << FailureReason::GhostscriptFailed << QString();
    QTest::newRow("success") << QByteArray("echo '%PDF-1.4' > \"$out\"") << false << FailureReason::None
                             << QString();
}

void TestGhostscriptRunner::writeProblemsAreNamed()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, outputUnderAFile);
    QFETCH(FailureReason, reason);
    QFETCH(QString, problem);

    useFakeScript(body);
    const QString folder = m_dir.path() + QStringLiteral("/problem %1").arg(QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY(QDir().mkpath(folder));
    QString output = folder + QStringLiteral("/output.pdf");
    if (outputUnderAFile) {
        // A plain file takes the place of a folder in the output path, so nothing can be created
        // below it.
        QVERIFY(TestSupport::writeFile(folder + QStringLiteral("/a file"), "x"));
        output = folder + QStringLiteral("/a file/output.pdf");
    }

    const GhostscriptRunner::Outcome outcome =
        GhostscriptRunner::run(m_input, output, 612, 792, 1, CompressionSettings{}, {});

    QCOMPARE(outcome.reason, reason);
    // The folder's path is put into a regular expression, so characters with a meaning there have
    // to be escaped first.
    const QString outputFolder = QRegularExpression::escape(QFileInfo(output).absolutePath());
    // The anchors make the pattern cover the whole detail, so an empty pattern matches nothing but
    // an empty detail.
    QVERIFY2(QRegularExpression(QRegularExpression::anchoredPattern(problem.arg(outputFolder)))
                 .match(outcome.reasonDetail)
                 .hasMatch(),
             qPrintable(outcome.reasonDetail));
    // The child runs in every row except the one where its job folder cannot be made.
    QCOMPARE(outcome.childRan, !outputUnderAFile);
    QVERIFY(!QFile::exists(output + QStringLiteral(".ran")));
    QCOMPARE(jobFolders(QFileInfo(output).path()), QStringList());
}

void TestGhostscriptRunner::failureIsLoggedWithGhostscriptsLastLines()
{
    // Thirty numbered lines, so that the log shows exactly where its excerpt starts.
    QByteArray body;
    for (int line = 1; line <= 30; ++line)
        body += "echo 'line " + QByteArray::number(line) + "' >&2\n";
    useFakeScript(body + "exit 1");

    // The last ten lines, not the early ones.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("^Ghostscript exited with status 1; its last words:\n"
                                                           "line 21\n.*\nline 30$"),
                                            QRegularExpression::DotMatchesEverythingOption));
    const GhostscriptRunner::Outcome outcome = GhostscriptRunner::run(
        m_input, m_dir.path() + QStringLiteral("/logged failure.pdf"), 612, 792, 1, CompressionSettings{}, {});

    QCOMPARE(outcome.reason, FailureReason::GhostscriptFailed);
    // The log is shortened, the outcome is not: its error output still has the first line.
    QVERIFY(outcome.errorOutput.contains("line 1\n"));
}

void TestGhostscriptRunner::successIsLoggedOnlyWhenAsked()
{
    useFakeScript("echo 'first word' >&2\necho 'last word' >&2\necho '%PDF-1.4' > \"$out\"");
    const QString output = m_dir.path() + QStringLiteral("/logged success.pdf");

    // A run that went well says nothing unless its debug lines are asked for.
    QVERIFY(!lcEngine().isDebugEnabled());
    // Put in place before the rules change, so that they are reset even if a check below ends the
    // test early. Otherwise the debug lines would stay on for the rest of the program.
    const auto restore = qScopeGuard([] { QLoggingCategory::setFilterRules(QString()); });
    QLoggingCategory::setFilterRules(QStringLiteral("brimlow.engine.debug=true"));
    // On success the heading differs and the level is debug; the text follows without its final
    // line break.
    QTest::ignoreMessage(QtDebugMsg, "Ghostscript's output:\nfirst word\nlast word");
    const GhostscriptRunner::Outcome outcome =
        GhostscriptRunner::run(m_input, output, 612, 792, 1, CompressionSettings{}, {});

    QCOMPARE(outcome.reason, FailureReason::None);
}

// The main made here creates the application object that runJob() relies on, for the main thread
// it compares with and for its event loop.
QTEST_MAIN(TestGhostscriptRunner)
#include "tst_ghostscriptrunner.moc"
