/*
 * Tests the command line at three depths: the parser, with argument lists and the options they
 * give; the classes behind it, called directly; and the built program, started as a child process
 * without a display. Most program tests put a copy of one generated PDF into a numbered folder of
 * its own, run the program and compare the exit code, the printed lines and the files then in the
 * folder. Tests that need a run to wait, hang or fail copy the application bundle and put a shell
 * script in the place of its Ghostscript.
 */
#include "base/fileurl.h"
#include "base/sizelimit.h"
#include "base/sourcefile.h"
#include "base/temporarynames.h"
#include "cli/batchcompressor.h"
#include "cli/batchreport.h"
#include "cli/batchrun.h"
#include "cli/commandlineoptions.h"
#include "engine/ghostscript/ghostscriptrunner.h"
#include "engine/job/failurereason.h"
#include "pdffixture.h"
#include "testsupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QFont>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <limits>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using Mode = CommandLineOptions::Mode;

namespace {

// Pages that each show a large photograph (smooth waves with grain, as a camera gives): 1500 pixels
// over 400 points, so that a size limit can lower both quality and resolution.
bool writePhotoPdf(const QString &path, int pages)
{
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QSizeF(400, 400), QPageSize::Point));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    // One unit is one point, so the 400 by 400 rectangle below covers the page.
    writer.setResolution(72);
    QPainter painter;
    if (!painter.begin(&writer))
        return false;
    // A fixed seed gives the same grain, and so the same pixels, in every run.
    quint32 seed = 12345;
    for (int page = 0; page < pages; ++page) {
        QImage photo(1500, 1500, QImage::Format_RGB32);
        for (int y = 0; y < photo.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(photo.scanLine(y));
            for (int x = 0; x < photo.width(); ++x) {
                // A linear congruential generator that relies on unsigned arithmetic wrapping
                // round. Its low bits repeat soon, so the value is taken from bit 16 upwards;
                // modulo 25 less 12 gives a grain from -12 to 12, the same for all three channels
                // of a pixel.
                seed = seed * 1103515245u + 12345u;
                const int grain = int((seed >> 16) % 25) - 12;
                int channel[3];
                for (int c = 0; c < 3; ++c) {
                    // Each channel and page has its own wave length. The divisors for y are 31, 26
                    // and 21, so none becomes zero.
                    const double wave = std::sin(x / (23.0 + 7 * c + page)) * std::cos(y / (31.0 - 5 * c));
                    // Wave, slope and grain can add up to 128 + 90 + 29 + 12 = 259, which is more
                    // than a channel holds, hence the clamp.
                    channel[c] = std::clamp(int(128 + 90 * wave + 30.0 * x / photo.width()) + grain, 0, 255);
                }
                line[x] = qRgb(channel[0], channel[1], channel[2]);
            }
        }
        // The first page is there once the painter has begun; newPage() is for the ones after it.
        if (page > 0)
            writer.newPage();
        painter.drawImage(QRectF(0, 0, 400, 400), photo);
    }
    return painter.end();
}

// A screenshot: flat panels in a few colours, a soft title bar and antialiased text, as a manual
// shows a window. More than 256 colours, so the palette it gets is libimagequant's.
Pixels screenshot(int width, int height, int variant)
{
    // Three bytes per pixel, the layout that is copied into Pixels at the end.
    QImage image(width, height, QImage::Format_RGB888);
    image.fill(QColor(0xf4, 0xf4, 0xf2));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    QLinearGradient title(0, 0, 0, 48);
    title.setColorAt(0, QColor(0x3b, 0x6e, 0xa5));
    title.setColorAt(1, QColor(0x2a, 0x4f, 0x7c));
    painter.fillRect(0, 0, width, 48, title);
    painter.fillRect(0, 48, width / 4, height - 48, QColor(0xe1, 0xe6, 0xec));
    const QColor accents[] = {QColor(0xd9, 0x53, 0x4f), QColor(0x5c, 0xb8, 0x5c), QColor(0xf0, 0xad, 0x4e)};
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(15);
    painter.setFont(font);
    // Rows are 26 pixels apart from 70 down. A height of 800 gives 29 rows, the last at 28 * 26 +
    // 70 = 798.
    for (int row = 0; row * 26 + 70 < height; ++row) {
        const int y = row * 26 + 70;
        painter.setPen(QColor(0x22, 0x22, 0x22));
        // The variant goes into the texts and, below, into the choice of accent colour, so that
        // the pages of one document have different pixels.
        painter.drawText(width / 4 + 16, y, QStringLiteral("Setting %1 of page %2: value %3").arg(row).arg(variant).arg(row * 37 % 101));
        painter.setPen(QColor(0x44, 0x55, 0x66));
        painter.drawText(12, y, QStringLiteral("Item %1").arg(row + variant));
        painter.setBrush(accents[(row + variant) % 3]);
        painter.setPen(Qt::NoPen);
        painter.drawRoundedRect(QRectF(width - 90, y - 14, 70, 18), 6, 6);
    }
    // The painter must be done with the image before its bytes are read.
    painter.end();
    Pixels pixels{width, height, 3, std::vector<uint8_t>(size_t(width) * size_t(height) * 3)};
    // Copied line by line, because QImage pads its lines to a multiple of four bytes: 1001 pixels
    // take 3003 bytes but a line of 3004. Pixels has no such gap.
    for (int y = 0; y < height; ++y)
        std::copy_n(image.constScanLine(y), size_t(width) * 3, pixels.data.begin() + qsizetype(size_t(y) * size_t(width) * 3));
    return pixels;
}

// A file's bytes with the second half of its /ID, which libqpdf makes from the time of writing,
// blanked out.
QByteArray withoutWriteId(QByteArray bytes)
{
    static const QRegularExpression id(QStringLiteral(R"(/ID\s*\[\s*<[0-9A-Fa-f]*>\s*<([0-9A-Fa-f]*)>)"));
    // Latin-1 turns each byte into one character, so a position in the text is the same position
    // in the bytes.
    const QString text = QString::fromLatin1(bytes);
    QRegularExpressionMatchIterator matches = id.globalMatch(text);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        // The replacement is as long as what it replaces, so the positions of later matches stay
        // right. The first half of the /ID is left alone and is still compared.
        bytes.replace(match.capturedStart(1), match.capturedLength(1), QByteArray(match.capturedLength(1), '0'));
    }
    return bytes;
}

} // namespace

// The command line: its options as data, the compression of files without a window, and the
// built program run as a user would, with no display at all.
class TestCommandLine : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this before any data function, which matters because one of those reads the
    // size of m_source.
    void initTestCase();

    void parse_data();
    void parse();
    void usageErrors_data();
    void usageErrors();
    void maxSize_data();
    void maxSize();
    void filesBecomeAbsoluteUrls();
    void qualityNamesAreTheWindowsPresets();
    void jobs_data();
    void jobs();
    void jobCountAndMemory_data();
    void jobCountAndMemory();

    void resultLine_data();
    void resultLine();
    void barLine_data();
    void barLine();

    void compressorRefusesWhatTheWindowRefuses_data();
    void compressorRefusesWhatTheWindowRefuses();
    void compressorStoppedLeavesNothing();

    void programCompressesWithoutDisplay_data();
    void programCompressesWithoutDisplay();
    void programNeverReplacesAFile();
    void programPrintsResultsInTheOrderOfTheFiles();
    void programGivesEveryCopyOfOneFileItsOwnName();
    void programSavesIntoOutputFolder();
    void programSaysWhyAFolderTakesNoCopy();
    void programReportsEachFailure();
    void programKeepsToASizeLimit_data();
    void programKeepsToASizeLimit();
    void programNamesTheQualityALimitNeeded();
    void programOutputIsTheSameOnAnyThreadCount();
    void programHelpAndVersion_data();
    void programHelpAndVersion();
    void programRejectsBadOptions_data();
    void programRejectsBadOptions();
    void programWithoutGhostscriptSaysSo();
    void programStopsOnSignal_data();
    void programStopsOnSignal();
    void namesThatAreNotUtf8KeepTheirBytes();
    void programNamesWhatItCannotTake();
    void fileUrlsAreDecodedOnce_data();
    void fileUrlsAreDecodedOnce();
    void programSavesNextToTheFileItReads_data();
    void programSavesNextToTheFileItReads();
    void programEscapesNamesOnStandardError_data();
    void programEscapesNamesOnStandardError();
    void programCopiesKeepTheSourcesPermissions_data();
    void programCopiesKeepTheSourcesPermissions();
    void programRemovesWhatAKilledRunLeft();

private:
    struct Run
    {
        // Stays -1 when the program crashed or ran out of time, so that no comparison with a real
        // exit code can pass.
        int exitCode = -1;
        QStringList out; // standard output, line by line
        QString err;
    };
    // Runs the built program as from a shell with no display: no X, no Wayland, no Qt platform.
    // `variables` are set in its environment besides.
    static Run runProgram(const QStringList &arguments, const QString &path = QString(),
                          const QProcessEnvironment &variables = QProcessEnvironment());
    QString copyOfSource(const QString &name);
    // A copy of the built bundle in `scratch` whose Ghostscript is `script`: its program's path.
    static QString bundleWithGhostscript(const QTemporaryDir &scratch, const QByteArray &script);
    // The environment runProgram() gives, with `variables` set besides.

    QTemporaryDir m_dir;
    QString m_source; // a PDF that every quality makes smaller
    // Numbers the folders in m_dir. It is raised for each new case, so two cases never share a
    // folder, not even two rows of one test.
    int m_copies = 0;
};

void TestCommandLine::initTestCase()
{
    QVERIFY(m_dir.isValid());
    TestSupport::useBuiltBundle();
    // Four pages of text and a coloured rectangle. Tests copy this file and leave it unchanged.
    m_source = m_dir.filePath(QStringLiteral("source.pdf"));
    QVERIFY(TestSupport::writePdf(m_source, 4));
}

// Gives the copy a new folder to itself, so a test can list that folder and see exactly what the
// program added. The folder's name holds a space, which sends a path that needs quoting or
// escaping through each test that uses it.
QString TestCommandLine::copyOfSource(const QString &name)
{
    const QString folder = m_dir.filePath(QStringLiteral("case %1").arg(++m_copies));
    QDir().mkpath(folder);
    const QString path = folder + QLatin1Char('/') + name;
    QFile::copy(m_source, path);
    return path;
}

QString TestCommandLine::bundleWithGhostscript(const QTemporaryDir &scratch, const QByteArray &script)
{
    QProcess copy;
    // The "/." at the end copies what is in the bundle, not the bundle folder itself, so Contents
    // lies directly in the scratch folder. With -a links stay links.
    copy.start(QStringLiteral("cp"), {QStringLiteral("-a"), QStringLiteral(TEST_BUNDLE_DIR "/."), scratch.path()});
    if (!copy.waitForFinished() || copy.exitCode() != 0)
        return QString();
    const QString ghostscript = scratch.filePath(QStringLiteral("Contents/Resources/ps2pdfwr"));
    // Removed first, because writing to a link would write to the file it leads to.
    QFile::remove(ghostscript);
    // An empty path tells the caller that the bundle could not be made; each caller checks for it
    // before starting anything.
    if (TestSupport::writeScript(ghostscript, script).isEmpty())
        return QString();
    return scratch.filePath(QStringLiteral("Contents/brimlow-pdf-compressor"));
}

TestCommandLine::Run TestCommandLine::runProgram(const QStringList &arguments, const QString &path,
                                                const QProcessEnvironment &variables)
{
    QProcessEnvironment environment = TestSupport::headlessEnvironment();
    // Null means that PATH is inherited. An empty string that is not null would set an empty PATH.
    if (!path.isNull())
        environment.insert(QStringLiteral("PATH"), path);
    // Inserted last, so a PATH given here wins over `path`.
    environment.insert(variables);
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(TEST_APP_EXECUTABLE), arguments);
    Run run;
    // A run that takes longer than four minutes or ends by a signal gives the untouched Run with
    // its -1. The child does not live on: QProcess kills it when it is destroyed.
    if (!program.waitForFinished(240000) || program.exitStatus() != QProcess::NormalExit)
        return run;
    run.exitCode = program.exitCode();
    // Splitting without empty parts drops what follows the last newline, so the number of entries
    // is the number of lines printed. Standard error is kept whole, for the tests that compare it
    // exactly.
    run.out = QString::fromLocal8Bit(program.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    run.err = QString::fromLocal8Bit(program.readAllStandardError());
    return run;
}

// `files` is how many arguments count as documents, and `percent` the page scale as a fraction.
// Rows that give no scale expect 0.3, and rows that give neither quality nor scale expect
// Automatic.
void TestCommandLine::parse_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<Mode>("mode");
    QTest::addColumn<int>("files");
    QTest::addColumn<Quality>("quality");
    QTest::addColumn<double>("percent");
    QTest::addColumn<QString>("outputFolder");

    const QString pdf = QStringLiteral("a.pdf");
    QTest::newRow("nothing: the window") << QStringList{} << Mode::Window << 0 << Quality::Automatic << 0.3 << QString();
    QTest::newRow("files: the window") << QStringList{pdf, QStringLiteral("file:///tmp/b%20c.pdf")}
                                       << Mode::Window << 2 << Quality::Automatic << 0.3 << QString();
    // "-platform" takes the next argument as its value, so of four arguments one is a file. The
    // same option with --compress is a usage error, tested below.
    QTest::newRow("Qt's window options pass") << QStringList{QStringLiteral("-platform"), QStringLiteral("offscreen"),
                                                             QStringLiteral("-reverse"), pdf}
                                              << Mode::Window << 1 << Quality::Automatic << 0.3 << QString();
    QTest::newRow("--help") << QStringList{QStringLiteral("--help")} << Mode::Help << 0 << Quality::Automatic << 0.3 << QString();
    // There is no file either, which alone would be an error with --compress: help is answered
    // before that is looked at.
    QTest::newRow("-h wins over --compress") << QStringList{QStringLiteral("--compress"), QStringLiteral("-h")}
                                             << Mode::Help << 0 << Quality::Automatic << 0.3 << QString();
    QTest::newRow("--version") << QStringList{QStringLiteral("--version")} << Mode::Version << 0 << Quality::Automatic << 0.3 << QString();
    QTest::newRow("-v") << QStringList{QStringLiteral("-v")} << Mode::Version << 0 << Quality::Automatic << 0.3 << QString();
    QTest::newRow("compress: automatic by default") << QStringList{QStringLiteral("--compress"), pdf}
                                                    << Mode::Compress << 1 << Quality::Automatic << 0.3 << QString();
    QTest::newRow("ebook") << QStringList{QStringLiteral("--compress"), QStringLiteral("--quality"), QStringLiteral("ebook"), pdf}
                           << Mode::Compress << 1 << Quality::Ebook << 0.3 << QString();
    QTest::newRow("screen") << QStringList{QStringLiteral("--compress"), QStringLiteral("--quality=screen"), pdf}
                            << Mode::Compress << 1 << Quality::Screen << 0.3 << QString();
    QTest::newRow("printer, scaled") << QStringList{QStringLiteral("--compress"), QStringLiteral("--quality"), QStringLiteral("printer"),
                                                    QStringLiteral("--scale"), QStringLiteral("45"), pdf}
                                     << Mode::Compress << 1 << Quality::Printer << 0.45 << QString();
    // A scale without a quality moves the choice from Automatic to Ebook. The percent sign is
    // optional, as the next two rows show.
    QTest::newRow("scale alone: the Page size item") << QStringList{QStringLiteral("--compress"), QStringLiteral("--scale=50%"), pdf}
                                                     << Mode::Compress << 1 << Quality::Ebook << 0.5 << QString();
    QTest::newRow("scale at the lower end") << QStringList{QStringLiteral("--compress"), QStringLiteral("--scale"), QStringLiteral("5"), pdf}
                                            << Mode::Compress << 1 << Quality::Ebook << 0.05 << QString();
    QTest::newRow("scale at the upper end") << QStringList{QStringLiteral("--compress"), QStringLiteral("--scale"), QStringLiteral("100"), pdf}
                                            << Mode::Compress << 1 << Quality::Ebook << 1.0 << QString();
    // After "--" nothing is an option any more, so "-odd.pdf" counts as a file and the total is
    // two.
    QTest::newRow("output folder, files after --") << QStringList{QStringLiteral("--compress"), QStringLiteral("--output-dir"), QStringLiteral("/tmp/out"),
                                                                  QStringLiteral("--"), QStringLiteral("-odd.pdf"), pdf}
                                                   << Mode::Compress << 2 << Quality::Automatic << 0.3 << QStringLiteral("/tmp/out");
}

void TestCommandLine::parse()
{
    QFETCH(QStringList, arguments);
    QFETCH(Mode, mode);
    QFETCH(int, files);
    QFETCH(Quality, quality);
    QFETCH(double, percent);
    QFETCH(QString, outputFolder);

    // The parser is given the program's name first, as argv has it, and must not count it as a
    // file.
    const CommandLineOptions options =
        CommandLineOptions::parse(QStringList{QStringLiteral("brimlow-pdf-compressor")} + arguments);

    QCOMPARE(options.mode, mode);
    QCOMPARE(options.error, QString());
    QCOMPARE(options.files.size(), files);
    QCOMPARE(options.settings.quality, quality);
    // QCOMPARE allows doubles a small relative difference, so 45 divided by 100 need not equal
    // 0.45 to the last bit.
    QCOMPARE(options.settings.pageScale, percent);
    QCOMPARE(options.outputFolder, outputFolder);
}

// `error` is a piece of the expected message, long enough to tell which check refused the
// arguments.
void TestCommandLine::usageErrors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("error");

    const QString pdf = QStringLiteral("a.pdf");
    const QString compress = QStringLiteral("--compress");
    QTest::newRow("unknown option") << QStringList{QStringLiteral("--frobnicate"), pdf} << QStringLiteral("frobnicate");
    QTest::newRow("compress without files") << QStringList{compress} << QStringLiteral("at least one FILE");
    QTest::newRow("unknown quality") << QStringList{compress, QStringLiteral("--quality"), QStringLiteral("best"), pdf}
                                     << QStringLiteral("Unknown quality \"best\"");
    // Ghostscript knows this preset, but the program's list of qualities does not have it, and
    // that list decides.
    QTest::newRow("a preset the pop-up never offers") << QStringList{compress, QStringLiteral("--quality=prepress"), pdf}
                                                      << QStringLiteral("Unknown quality");
    QTest::newRow("quality without value") << QStringList{compress, pdf, QStringLiteral("--quality")} << QStringLiteral("quality");
    // Just outside the range; 5 and 100 themselves are accepted in parse_data().
    QTest::newRow("scale too small") << QStringList{compress, QStringLiteral("--scale=4.9"), pdf} << QStringLiteral("from 5 to 100");
    QTest::newRow("scale too large") << QStringList{compress, QStringLiteral("--scale=101"), pdf} << QStringLiteral("from 5 to 100");
    QTest::newRow("scale zero") << QStringList{compress, QStringLiteral("--scale=0"), pdf} << QStringLiteral("from 5 to 100");
    // Written with "=", so that the value is not taken for an option because of its minus sign.
    QTest::newRow("scale negative") << QStringList{compress, QStringLiteral("--scale=-30"), pdf} << QStringLiteral("from 5 to 100");
    QTest::newRow("no jobs") << QStringList{compress, QStringLiteral("--jobs=0"), pdf} << QStringLiteral("--jobs takes how many files");
    QTest::newRow("negative jobs") << QStringList{compress, QStringLiteral("--jobs"), QStringLiteral("-2"), pdf}
                                   << QStringLiteral("not \"-2\"");
    QTest::newRow("jobs as a word") << QStringList{compress, QStringLiteral("--jobs=many"), pdf} << QStringLiteral("not \"many\"");
    QTest::newRow("jobs as a fraction") << QStringList{compress, QStringLiteral("--jobs=1.5"), pdf} << QStringLiteral("a whole number");
    QTest::newRow("jobs without --compress") << QStringList{QStringLiteral("--jobs=2"), pdf} << QStringLiteral("--jobs needs --compress");
    QTest::newRow("scale not a number") << QStringList{compress, QStringLiteral("--scale=half"), pdf} << QStringLiteral("\"half\"");
    // Text to number conversion may accept "nan", and a comparison with NaN is always false. A
    // check that only asks whether the value is below 5 or above 100 would let it through.
    QTest::newRow("scale NaN") << QStringList{compress, QStringLiteral("--scale=nan"), pdf} << QStringLiteral("\"nan\"");
    QTest::newRow("scale with automatic") << QStringList{compress, QStringLiteral("--quality=automatic"), QStringLiteral("--scale=30"), pdf}
                                          << QStringLiteral("not automatic");
    QTest::newRow("empty output folder") << QStringList{compress, QStringLiteral("--output-dir="), pdf} << QStringLiteral("needs a folder");
    QTest::newRow("quality without compress") << QStringList{QStringLiteral("--quality=ebook"), pdf} << QStringLiteral("--quality needs --compress");
    QTest::newRow("output folder without compress") << QStringList{QStringLiteral("--output-dir=/tmp"), pdf}
                                                    << QStringLiteral("--output-dir needs --compress");
    QTest::newRow("size without unit") << QStringList{compress, QStringLiteral("--max-size=10"), pdf}
                                       << QStringLiteral("--max-size takes a size with its unit, such as 10MB, 800kB or 2.5M, not \"10\".");
    QTest::newRow("size not a size") << QStringList{compress, QStringLiteral("--max-size"), QStringLiteral("small"), pdf}
                                     << QStringLiteral("not \"small\"");
    QTest::newRow("size zero") << QStringList{compress, QStringLiteral("--max-size=0MB"), pdf} << QStringLiteral("not \"0MB\"");
    QTest::newRow("size empty") << QStringList{compress, QStringLiteral("--max-size="), pdf} << QStringLiteral("not \"\"");
    QTest::newRow("size without value") << QStringList{compress, pdf, QStringLiteral("--max-size")} << QStringLiteral("max-size");
    QTest::newRow("size with screen") << QStringList{compress, QStringLiteral("--quality=screen"), QStringLiteral("--max-size=10MB"), pdf}
                                      << QStringLiteral("--max-size applies to automatic, not screen.");
    // The limit comes before the quality here and after it in the row above: the conflict must be
    // found in either order.
    QTest::newRow("size with printer, given first") << QStringList{compress, QStringLiteral("--max-size=10MB"), QStringLiteral("--quality"),
                                                                   QStringLiteral("printer"), pdf}
                                                    << QStringLiteral("--max-size applies to automatic, not printer.");
    QTest::newRow("size with scale") << QStringList{compress, QStringLiteral("--max-size=10MB"), QStringLiteral("--scale=50"), pdf}
                                     << QStringLiteral("does not mix with --scale");
    // Naming automatic as well changes nothing: the scale is still what the limit cannot be
    // combined with.
    QTest::newRow("size with automatic and scale") << QStringList{compress, QStringLiteral("--quality=automatic"),
                                                                  QStringLiteral("--scale=50"), QStringLiteral("--max-size=10MB"), pdf}
                                                   << QStringLiteral("does not mix with --scale");
    QTest::newRow("size without compress") << QStringList{QStringLiteral("--max-size=10MB"), pdf}
                                           << QStringLiteral("--max-size needs --compress");
    QTest::newRow("window options with compress") << QStringList{compress, QStringLiteral("-platform"), QStringLiteral("xcb"), pdf}
                                                  << QStringLiteral("opens no window");
}

void TestCommandLine::usageErrors()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, error);

    const CommandLineOptions options =
        CommandLineOptions::parse(QStringList{QStringLiteral("brimlow-pdf-compressor")} + arguments);

    // The mode itself is the error, so a caller that acts on the mode cannot start compressing
    // with half-read options.
    QCOMPARE(options.mode, Mode::UsageError);
    QVERIFY2(options.error.contains(error), qPrintable(options.error));
}

// Units with B alone or no B count in thousands, units with "i" in 1024s: 2.5M is 2,500,000 bytes
// and 3MiB is 3 * 1024 * 1024 = 3,145,728. Without a limit the size is 0.
void TestCommandLine::maxSize_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<qint64>("bytes");

    const QString pdf = QStringLiteral("a.pdf");
    const QString compress = QStringLiteral("--compress");
    QTest::newRow("no limit") << QStringList{compress, pdf} << qint64(0);
    QTest::newRow("megabytes") << QStringList{compress, QStringLiteral("--max-size"), QStringLiteral("10MB"), pdf} << qint64(10'000'000);
    QTest::newRow("with =, decimals") << QStringList{compress, QStringLiteral("--max-size=2.5M"), pdf} << qint64(2'500'000);
    // The space is inside one argument, as when the user quotes the size.
    QTest::newRow("a space before the unit") << QStringList{compress, QStringLiteral("--max-size"), QStringLiteral("800 kB"), pdf}
                                             << qint64(800'000);
    QTest::newRow("binary unit") << QStringList{compress, QStringLiteral("--max-size=3MiB"), pdf} << qint64(3 * 1024 * 1024);
    QTest::newRow("automatic named") << QStringList{compress, QStringLiteral("--quality=automatic"), QStringLiteral("--max-size=1GB"), pdf}
                                     << qint64(1'000'000'000);
    QTest::newRow("with an output folder, several files")
        << QStringList{compress, QStringLiteral("--output-dir=/tmp"), QStringLiteral("--max-size=900000B"), pdf, QStringLiteral("b.pdf")}
        << qint64(900'000);
}

void TestCommandLine::maxSize()
{
    QFETCH(QStringList, arguments);
    QFETCH(qint64, bytes);

    const CommandLineOptions options =
        CommandLineOptions::parse(QStringList{QStringLiteral("brimlow-pdf-compressor")} + arguments);

    QCOMPARE(options.mode, Mode::Compress);
    QCOMPARE(options.error, QString());
    QCOMPARE(options.settings.quality, Quality::Automatic);
    QCOMPARE(options.settings.maxSize, bytes);
    // A limit of 0 must read as no limit, so this answer has to follow the number in each row.
    QCOMPARE(options.settings.fitsASize(), bytes > 0);
    QVERIFY(!options.files.isEmpty());
}

void TestCommandLine::filesBecomeAbsoluteUrls()
{
    const QString relative = QStringLiteral("some folder/report.pdf");
    // Decodes to "100% #two.pdf". The percent sign, the space and the hash each mean something in
    // a URL, so a name passed on without proper decoding would come out changed or cut off.
    const QString uri = QStringLiteral("file:///tmp/100%25%20%23two.pdf");
    const CommandLineOptions options =
        CommandLineOptions::parse({QStringLiteral("brimlow-pdf-compressor"), relative, uri});

    QCOMPARE(options.files.size(), 2);
    // A relative name is joined to the folder the test runs in. The file need not exist, since
    // parsing only makes the address.
    QCOMPARE(options.files.at(0), QUrl::fromLocalFile(QDir::current().absoluteFilePath(relative)));
    QCOMPARE(options.files.at(1).toLocalFile(), QStringLiteral("/tmp/100% #two.pdf"));
}

void TestCommandLine::qualityNamesAreTheWindowsPresets()
{
    // Each name but automatic is the Ghostscript preset the window's pop-up item uses.
    QCOMPARE(qualityNames(),
             (QStringList{QStringLiteral("automatic"), QStringLiteral("ebook"), QStringLiteral("screen"),
                          QStringLiteral("printer")}));
    // mid(1) leaves out "automatic", the first name, which has no preset of the same name.
    for (const QString &name : qualityNames().mid(1)) {
        const CommandLineOptions options = CommandLineOptions::parse(
            {QStringLiteral("x"), QStringLiteral("--compress"), QStringLiteral("--quality"), name, QStringLiteral("a.pdf")});
        QCOMPARE(ghostscriptPreset(options.settings.quality), QLatin1Char('/') + name);
    }
}

void TestCommandLine::jobs_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("jobs");

    // 0 stands for "not given" and leaves the number to BatchRun::jobCount(). A user cannot ask
    // for it, since --jobs=0 is a usage error.
    QTest::newRow("not given: as many as fit") << QStringList{} << 0;
    QTest::newRow("one at a time") << QStringList{QStringLiteral("--jobs=1")} << 1;
    // The parser passes a large number on as it is. Cutting it down to the number of files is left
    // to jobCount().
    QTest::newRow("more than the processors") << QStringList{QStringLiteral("--jobs"), QStringLiteral("64")} << 64;
}

void TestCommandLine::jobs()
{
    QFETCH(QStringList, options);
    QFETCH(int, jobs);
    const CommandLineOptions parsed = CommandLineOptions::parse(
        QStringList{QStringLiteral("brimlow-pdf-compressor"), QStringLiteral("--compress")} + options
        + QStringList{QStringLiteral("a.pdf")});
    QCOMPARE(parsed.mode, Mode::Compress);
    QCOMPARE(parsed.jobs, jobs);
}

// Without a request the count is one per processor. In both cases it is held to the number of
// files: 8 asked for with 2 files gives 2. The expected default is computed, because it depends on
// the machine that runs the test.
void TestCommandLine::jobCountAndMemory_data()
{
    QTest::addColumn<int>("requested");
    QTest::addColumn<int>("files");
    QTest::addColumn<int>("count");

    const int processors = QThread::idealThreadCount();
    QTest::newRow("default: a file per processor") << 0 << processors + 5 << processors;
    QTest::newRow("default, fewer files") << 0 << 1 << 1;
    QTest::newRow("asked for") << 3 << 10 << 3;
    QTest::newRow("asked for more than the files") << 8 << 2 << 2;
}

void TestCommandLine::jobCountAndMemory()
{
    QFETCH(int, requested);
    QFETCH(int, files);
    QFETCH(int, count);
    QCOMPARE(BatchRun::jobCount(requested, files), count);

    // 40 bytes of memory per byte of source: a budget of 4000 takes sources of 100 bytes together.
    QVERIFY(BatchRun::fitsInMemory(0, 1'000'000, 4000, 0)); // one always runs, however large
    // Exactly at the budget: (60 + 40) * 40 = 4000. One byte more, in the next line, makes 4040
    // and has to wait.
    QVERIFY(BatchRun::fitsInMemory(60, 40, 4000, 1));
    QVERIFY(!BatchRun::fitsInMemory(60, 41, 4000, 1));
    // A source this large would overflow a plain sum or product and could come out small or
    // negative. The answer must still be no.
    QVERIFY(!BatchRun::fitsInMemory(0, std::numeric_limits<qint64>::max(), 4000, 1));
}

void TestCommandLine::resultLine_data()
{
    QTest::addColumn<FileOutcome>("outcome");
    QTest::addColumn<QString>("line");

    // The fields in order: source, its size, the copy's size, the copy's path, the failure,
    // whether it was stopped, the quality a limit led to, and what was left out. 50,000 of 200,000
    // bytes is a saving of 75.00%.
    FileOutcome saved{QStringLiteral("/d/a.pdf"), 200000, 50000, QStringLiteral("/d/Brimlow-a.pdf"), QString(), false, QString(), QString()};
    QTest::newRow("saved") << saved
                           << QStringLiteral("/d/a.pdf: 200 kB -> 50 kB (75.00% saved), saved as /d/Brimlow-a.pdf");
    // Without a copy its size is -1 and its path empty, and the failure text ends the line.
    FileOutcome failed{QStringLiteral("/d/b.pdf"), 1000, -1, QString(), QStringLiteral("The file is damaged and cannot be read."), false, QString(), QString()};
    QTest::newRow("failed") << failed
                            << QStringLiteral("/d/b.pdf: not compressed: The file is damaged and cannot be read.");
    // Stopped with no failure text: the line gives no reason, so a stop by the user does not read
    // as a fault of the file.
    FileOutcome stopped{QStringLiteral("/d/c.pdf"), 1000, -1, QString(), QString(), true, QString(), QString()};
    QTest::newRow("stopped") << stopped << QStringLiteral("/d/c.pdf: stopped");
    // One line per file, whatever the names hold.
    FileOutcome newline{QStringLiteral("/d/two\nlines.pdf"), 200000, 50000,
                        QStringLiteral("/d/Brimlow-two\nlines.pdf"), QString(), false, QString(), QString()};
    QTest::newRow("newline in the names")
        << newline
        << QStringLiteral("/d/two\\nlines.pdf: 200 kB -> 50 kB (75.00% saved), saved as /d/Brimlow-two\\nlines.pdf");
    // Tab and carriage return have short escapes, the other controls up to U+0085 two hex digits,
    // and the line separator U+2028 four. Printed raw, the escape character would start a terminal
    // command.
    FileOutcome controls{QStringLiteral("/d/a\tb\rc\x1b[2Jd\x7f\u0085e\u2028.pdf"), 1000, -1, QString(),
                         QStringLiteral("No such file."), false, QString(), QString()};
    QTest::newRow("other control characters")
        << controls << QStringLiteral("/d/a\\tb\\rc\\x1b[2Jd\\x7f\\x85e\\u2028.pdf: not compressed: No such file.");
    // A byte kept from a name that is not UTF-8 is shown as its escape; a lone surrogate as its
    // code; a character beyond 16 bits is left as it is.
    FileOutcome keptByte{QStringLiteral("/d/caf") + QChar(char16_t(0xDCE9)) + QStringLiteral("-") + QChar(char16_t(0xD800))
                             + QStringLiteral("-\U0001F600.pdf"),
                         1000, -1, QString(), QStringLiteral("No such file."), false, QString(), QString()};
    // The kept byte E9 travels as 0xDCE9, that is 0xDC00 plus the byte, and comes out as \xe9. The
    // last character is also two surrogates in UTF-16, but they form a pair and must not be
    // escaped.
    QTest::newRow("kept bytes and surrogates")
        << keptByte << QStringLiteral("/d/caf\\xe9-\\ud800-\U0001F600.pdf: not compressed: No such file.");
    FileOutcome stoppedNewline{QStringLiteral("/d/\n.pdf"), 1000, -1, QString(), QString(), true, QString(), QString()};
    QTest::newRow("stopped, newline") << stoppedNewline << QStringLiteral("/d/\\n.pdf: stopped");
    // Under a size limit the line says how the kept copy was made.
    FileOutcome limited{QStringLiteral("report.pdf"), 25'100'000, 9'600'000, QStringLiteral("/x/Brimlow-report.pdf"),
                        QString(), false, QStringLiteral("images at 150 ppi, JPEG quality 70"), QString()};
    // Sizes are shown in units of a thousand, and the percentage has two decimals: 1 - 9.6 / 25.1
    // = 0.6175. The quality goes inside the brackets, after the saving.
    QTest::newRow("saved under a limit")
        << limited
        << QStringLiteral("report.pdf: 25.1 MB -> 9.6 MB (61.75% saved, images at 150 ppi, JPEG quality 70), "
                          "saved as /x/Brimlow-report.pdf");
    FileOutcome fitAsIs{QStringLiteral("/d/a.pdf"), 200000, 50000, QStringLiteral("/d/Brimlow-a.pdf"), QString(), false,
                        QStringLiteral("Automatic quality"), QString()};
    QTest::newRow("limit met by Automatic")
        << fitAsIs << QStringLiteral("/d/a.pdf: 200 kB -> 50 kB (75.00% saved, Automatic quality), saved as /d/Brimlow-a.pdf");
    // What the copy is without comes last, after the quality a limit needed.
    FileOutcome withoutPieces{QStringLiteral("/d/a.pdf"), 200000, 50000, QStringLiteral("/d/Brimlow-a.pdf"), QString(), false,
                              QString(), QStringLiteral("other applications' private data")};
    QTest::newRow("without private data")
        << withoutPieces
        << QStringLiteral("/d/a.pdf: 200 kB -> 50 kB (75.00% saved, without other applications' private data), saved as /d/Brimlow-a.pdf");
    // The limited outcome with one more field, which fixes the order of the two remarks when both
    // are there.
    FileOutcome limitedWithout = limited;
    limitedWithout.leftOut = QStringLiteral("other applications' private data");
    QTest::newRow("under a limit, without private data")
        << limitedWithout
        << QStringLiteral("report.pdf: 25.1 MB -> 9.6 MB (61.75% saved, images at 150 ppi, JPEG quality 70, without other "
                          "applications' private data), saved as /x/Brimlow-report.pdf");
    // The text is made by the engine's own function with the smallest size filled in, so this row
    // covers that wording together with the line around it.
    FileOutcome noFit{QStringLiteral("/d/big.pdf"), 25'100'000, -1, QString(),
                      failureReasonText(FailureReason::NoCopyFits, QStringLiteral("12.4 MB")), false, QString(), QString()};
    QTest::newRow("no copy fits")
        << noFit
        << QStringLiteral("/d/big.pdf: not compressed: No faithful copy fits the size limit. The smallest faithful copy is 12.4 MB.");
}

void TestCommandLine::resultLine()
{
    QFETCH(FileOutcome, outcome);
    QFETCH(QString, line);
    QCOMPARE(BatchReport::resultLine(outcome), line);
}

// The bar has 24 cells, filled by the files before the current one: index 2 of 4 fills 2 * 24 / 4
// = 12, index 1 of 3 fills 8. The index counts from zero but is printed from one. The spinner has
// four signs, so frame 7 shows the sign of frame 3.
void TestCommandLine::barLine_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("frame");
    QTest::addColumn<QString>("line");

    QTest::newRow("first of one") << 0 << 1 << 0 << QStringLiteral("[------------------------] 1/1 a.pdf |");
    QTest::newRow("third of four") << 2 << 4 << 1 << QStringLiteral("[############------------] 3/4 a.pdf /");
    QTest::newRow("spinner wraps") << 1 << 3 << 7 << QStringLiteral("[########----------------] 2/3 a.pdf \\");
}

void TestCommandLine::barLine()
{
    QFETCH(int, index);
    QFETCH(int, count);
    QFETCH(int, frame);
    QFETCH(QString, line);
    QCOMPARE(BatchReport::barLine(index, count, QStringLiteral("a.pdf"), frame), line);
}

void TestCommandLine::compressorRefusesWhatTheWindowRefuses_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content"); // empty: a folder; "fifo": a named pipe; "none": nothing
    QTest::addColumn<QString>("failure");

    QTest::newRow("not named .pdf") << QStringLiteral("report.txt") << QByteArray("%PDF-1.4") << QStringLiteral("does not end in .pdf");
    QTest::newRow("missing") << QStringLiteral("gone.pdf") << QByteArray("none") << QStringLiteral("No such file.");
    QTest::newRow("a folder") << QStringLiteral("folder.pdf") << QByteArray() << QStringLiteral("Not a regular file.");
    // Opening a pipe that nobody writes to would block for good, so a pipe has to be recognised by
    // its type and not by reading it.
    QTest::newRow("a pipe") << QStringLiteral("pipe.pdf") << QByteArray("fifo") << QStringLiteral("Not a regular file.");
    // The header is right but the object is cut off, which must be told apart from a file that was
    // never a PDF, as in the next row.
    QTest::newRow("damaged") << QStringLiteral("damaged.pdf") << QByteArray("%PDF-1.4\n1 0 obj <<") << QStringLiteral("damaged");
    QTest::newRow("not a PDF inside") << QStringLiteral("text.pdf") << QByteArray("just some words\n") << QStringLiteral("not a PDF");
}

void TestCommandLine::compressorRefusesWhatTheWindowRefuses()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QString, failure);
    // A folder of its own per row, so the listing holds at most the one entry made here.
    const QString folder = m_dir.filePath(QStringLiteral("refused %1").arg(++m_copies));
    QVERIFY(QDir().mkpath(folder));
    const QString path = folder + QLatin1Char('/') + name;
    if (content.isEmpty())
        QVERIFY(QDir().mkpath(path));
    else if (content == "fifo")
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    else if (content != "none")
        QVERIFY(TestSupport::writeFile(path, content));
    QTemporaryDir working;
    BatchSettings settings;
    // The compressor works in a folder the test can look into, so anything left behind shows in
    // the last check.
    settings.workingFolder = working.path();
    // Listed before the call and compared after it, which works for the row with a file as well as
    // for the one with nothing there.
    const QStringList before = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

    const FileOutcome outcome = BatchCompressor(settings).compress(QUrl::fromLocalFile(path));

    QVERIFY(!outcome.succeeded());
    QVERIFY2(outcome.failure.contains(failure), qPrintable(outcome.failure));
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
    QVERIFY(QDir(working.path()).isEmpty());
}

void TestCommandLine::compressorStoppedLeavesNothing()
{
    const QString source = copyOfSource(QStringLiteral("stopped.pdf"));
    QTemporaryDir working;
    BatchSettings settings;
    settings.workingFolder = working.path();
    BatchCompressor compressor(settings);
    // Stopped before it is given a file. The stop must be remembered, so that a signal that comes
    // between two files is not lost.
    compressor.stop();

    const FileOutcome outcome = compressor.compress(QUrl::fromLocalFile(source));

    QVERIFY(outcome.stopped);
    // Stopped is a third outcome: not a success, yet without a reason as a failure has.
    QVERIFY(!outcome.succeeded());
    QCOMPARE(QDir(QFileInfo(source).path()).entryList(QDir::Files), QStringList{QStringLiteral("stopped.pdf")});
    QVERIFY(QDir(working.path()).isEmpty());
}

void TestCommandLine::programCompressesWithoutDisplay_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<bool>("localhost");

    QTest::newRow("automatic") << QStringList{} << false;
    QTest::newRow("screen") << QStringList{QStringLiteral("--quality"), QStringLiteral("screen")} << false;
    QTest::newRow("ebook, scaled") << QStringList{QStringLiteral("--quality=ebook"), QStringLiteral("--scale=50")}
                                   << false;
    // file://localhost/… names the same file as file:///….
    QTest::newRow("named file://localhost/") << QStringList{} << true;
}

void TestCommandLine::programCompressesWithoutDisplay()
{
    QFETCH(QStringList, options);
    QFETCH(bool, localhost);
    // The name holds a space, to go through the URL, the printed line and the copy's name.
    const QString source = copyOfSource(QStringLiteral("report one.pdf"));
    const QByteArray original = TestSupport::readFile(source);
    const QString copy = QFileInfo(source).path() + QStringLiteral("/Brimlow-report one.pdf");
    QUrl url = QUrl::fromLocalFile(source);
    if (localhost)
        url.setHost(QStringLiteral("localhost"));

    // The file is passed as a URL, while the printed line is expected to name it by its plain
    // path.
    const Run run = runProgram(QStringList{QStringLiteral("--compress")} + options + QStringList{url.toString()});

    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out.size(), 1);
    QVERIFY2(run.out.first().startsWith(source + QStringLiteral(": ")), qPrintable(run.out.first()));
    QVERIFY2(run.out.first().endsWith(QStringLiteral(" saved), saved as ") + copy), qPrintable(run.out.first()));
    // Only a smaller copy is worth keeping, and the source must still have the bytes read before
    // the run.
    QVERIFY(QFileInfo(copy).size() < original.size());
    QCOMPARE(TestSupport::readFile(source), original);
    // Progress is a line per file on standard error when standard output is no terminal.
    QCOMPARE(run.err, QStringLiteral("[1/1] Compressing %1\n").arg(source));
}

void TestCommandLine::programNeverReplacesAFile()
{
    const QString source = copyOfSource(QStringLiteral("a.pdf"));
    const QString folder = QFileInfo(source).path();
    QVERIFY(TestSupport::writeFile(folder + QStringLiteral("/Brimlow-a.pdf"), "taken"));
    // A link that leads nowhere: a plain test for existence says there is no such file, yet the
    // name is taken. The program must go past it to "Brimlow-1-".
    QVERIFY(QFile::link(QStringLiteral("/nonexistent"), folder + QStringLiteral("/Brimlow-0-a.pdf")));

    // The same source twice, so the second copy also has to avoid the name the first one has just
    // taken.
    const Run run = runProgram({QStringLiteral("--compress"), source, source});

    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out.size(), 2);
    QVERIFY(run.out.at(0).endsWith(QStringLiteral("saved as ") + folder + QStringLiteral("/Brimlow-1-a.pdf")));
    QVERIFY(run.out.at(1).endsWith(QStringLiteral("saved as ") + folder + QStringLiteral("/Brimlow-2-a.pdf")));
    QCOMPARE(TestSupport::readFile(folder + QStringLiteral("/Brimlow-a.pdf")), QByteArray("taken"));
    QVERIFY(QFileInfo(folder + QStringLiteral("/Brimlow-0-a.pdf")).isSymLink());
}

void TestCommandLine::programPrintsResultsInTheOrderOfTheFiles()
{
    // Ghostscript as it is, except that a large document's run waits until the small ones' are over.
    QTemporaryDir scratch;
    QProcess copy;
    copy.start(QStringLiteral("cp"), {QStringLiteral("-a"), QStringLiteral(TEST_BUNDLE_DIR "/."), scratch.path()});
    QVERIFY(copy.waitForFinished() && copy.exitCode() == 0);
    const QString script = scratch.filePath(QStringLiteral("Contents/Resources/ps2pdfwr"));
    // Found before the script is removed: the wrapper calls the Ghostscript script by this path,
    // and once the entry is gone nothing leads to it.
    const QString real = QFileInfo(script).canonicalFilePath();
    QVERIFY(QFile::remove(script));
    const QByteArray over = QFile::encodeName(scratch.filePath(QStringLiteral("over")));
    QVERIFY(QDir().mkpath(QString::fromLocal8Bit(over)));
    // The loop ends with the last two arguments in `input` and `output`. A run with a large input
    // waits until two marker files lie in the folder; a run with a small one leaves a marker named
    // after its process id when it is done. The real exit status is passed on.
    QVERIFY(!TestSupport::writeScript(script, "#!/bin/sh\nfor a; do input=$output; output=$a; done\n"
                                              "size=$(stat -L -c %s \"$input\")\n"
                                              "if [ \"$size\" -gt 200000 ]; then\n"
                                              "  while [ $(ls '" + over + "' | wc -l) -lt 2 ]; do sleep 0.05; done\n"
                                              "fi\n'" + QFile::encodeName(real) + "' \"$@\"; status=$?\n"
                                              "[ \"$size\" -gt 200000 ] || touch '" + over + "'/$$\n"
                                              "exit $status\n").isEmpty());
    const QString folder = m_dir.filePath(QStringLiteral("order %1").arg(++m_copies));
    QVERIFY(QDir().mkpath(folder));
    const QString large = folder + QStringLiteral("/large.pdf");
    QVERIFY(writePhotoPdf(large, 2));
    // The wrapper tells large from small at 200,000 bytes, so both sides of that line are checked
    // here. Were they not, the large run might not wait, or the small ones might wait for ever.
    QVERIFY(QFileInfo(large).size() > 200000);
    QVERIFY(QFileInfo(m_source).size() < 200000);
    const QStringList small{folder + QStringLiteral("/small one.pdf"), folder + QStringLiteral("/small two.pdf")};
    for (const QString &path : small)
        QVERIFY(QFile::copy(m_source, path));

    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    program.setProcessEnvironment(environment);
    // The large file comes first and finishes last. Three jobs are needed: with fewer than two
    // small files able to run beside it, the large run could wait for markers that come late or
    // never.
    program.start(scratch.filePath(QStringLiteral("Contents/brimlow-pdf-compressor")),
                  {QStringLiteral("--compress"), QStringLiteral("--jobs"), QStringLiteral("3"), large, small.at(0), small.at(1)});
    QVERIFY(program.waitForFinished(240000));

    QCOMPARE(program.exitCode(), CommandLineOptions::exitSuccess);
    const QStringList out = QString::fromLocal8Bit(program.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(out.size(), 3);
    const QStringList sources{large, small.at(0), small.at(1)};
    // The lines must follow the arguments although the results came in another order.
    for (int i = 0; i < 3; ++i) {
        const QString copy = folder + QStringLiteral("/Brimlow-") + QFileInfo(sources.at(i)).fileName();
        QVERIFY2(out.at(i).startsWith(sources.at(i) + QStringLiteral(": ")), qPrintable(out.at(i)));
        QVERIFY2(out.at(i).endsWith(QStringLiteral("saved as ") + copy), qPrintable(out.at(i)));
        QVERIFY(QFileInfo(copy).size() > 0);
    }
    // The three ran at once: the large one's Ghostscript waited for both small ones.
    QCOMPARE(QDir(QString::fromLocal8Bit(over)).entryList(QDir::Files).size(), 2);
}

void TestCommandLine::programGivesEveryCopyOfOneFileItsOwnName()
{
    const QString source = copyOfSource(QStringLiteral("same.pdf"));
    const QString folder = QFileInfo(source).path();

    // Three jobs on one source compete for the same name at nearly the same time.
    const Run run = runProgram({QStringLiteral("--compress"), QStringLiteral("--jobs=3"), source, source, source});

    QCOMPARE(run.exitCode, CommandLineOptions::exitSuccess);
    // Named in the order of the arguments, whichever finished first.
    const QStringList names{QStringLiteral("Brimlow-same.pdf"), QStringLiteral("Brimlow-0-same.pdf"),
                            QStringLiteral("Brimlow-1-same.pdf")};
    QCOMPARE(run.out.size(), 3);
    for (int i = 0; i < 3; ++i)
        QVERIFY2(run.out.at(i).endsWith(QStringLiteral("saved as ") + folder + QLatin1Char('/') + names.at(i)),
                 qPrintable(run.out.at(i)));
    const QByteArray first = TestSupport::readFile(folder + QLatin1Char('/') + names.at(0));
    QVERIFY(!first.isEmpty());
    // Sizes are compared and not bytes, since the file's /ID and dates can differ from one run to
    // the next.
    for (const QString &name : names)
        QCOMPARE(TestSupport::readFile(folder + QLatin1Char('/') + name).size(), first.size());
    // The source and three copies, with no temporary file beside them.
    QCOMPARE(QDir(folder).entryList(QDir::Files).size(), 4);
}

void TestCommandLine::programSavesIntoOutputFolder()
{
    const QString source = copyOfSource(QStringLiteral("a.pdf"));
    // copyOfSource() has just raised the counter, so its number is free to name this folder too.
    const QString output = m_dir.filePath(QStringLiteral("output folder %1").arg(m_copies));
    QVERIFY(QDir().mkpath(output));

    const Run run = runProgram({QStringLiteral("--compress"), QStringLiteral("--output-dir"), output, source});

    QCOMPARE(run.exitCode, 0);
    QCOMPARE(QDir(output).entryList(QDir::Files), QStringList{QStringLiteral("Brimlow-a.pdf")});
    QCOMPARE(QDir(QFileInfo(source).path()).entryList(QDir::Files), QStringList{QStringLiteral("a.pdf")});
    QVERIFY(run.out.first().endsWith(QStringLiteral("saved as ") + output + QStringLiteral("/Brimlow-a.pdf")));

    // A folder that does not exist is the user's mistake: it is reported as wrong usage, before
    // any file is worked on, and the folder is not created.
    const Run missing = runProgram({QStringLiteral("--compress"), QStringLiteral("--output-dir"),
                                    output + QStringLiteral("/not there"), source});
    QCOMPARE(missing.exitCode, CommandLineOptions::exitUsage);
    QVERIFY(missing.out.isEmpty());
    QVERIFY2(missing.err.contains(QStringLiteral("is not a folder")), qPrintable(missing.err));
}

void TestCommandLine::programSaysWhyAFolderTakesNoCopy()
{
    const QString source = copyOfSource(QStringLiteral("a.pdf"));
    const QString output = m_dir.filePath(QStringLiteral("locked %1").arg(m_copies));
    QVERIFY(QDir().mkpath(output));
    // Declared outside the block, so that the result outlives the read-only state. The folder is
    // writable again before the checks, and the temporary directory can be removed later.
    Run run;
    {
        const TestSupport::ReadOnlyFolder readOnly(output);
        if (!readOnly.isValid())
            QSKIP(qPrintable(readOnly.limitation()));
        // The source is readable and can be compressed; only saving fails. That makes it a failure
        // of the file and not a usage error.
        run = runProgram({QStringLiteral("--compress"), QStringLiteral("--output-dir"), output, source});
    }

    QCOMPARE(run.exitCode, CommandLineOptions::exitFailure);
    QVERIFY(QDir(output).entryList(QDir::Files).isEmpty());
    // The folder, and the system's reason after it.
    const QString line = source + QStringLiteral(": not compressed: The folder ") + output
        + QStringLiteral(" cannot be written: ");
    QCOMPARE(run.out.size(), 1);
    // The reason is the system's own text and differs between systems, so the test asks only that
    // something follows the colon.
    QVERIFY2(run.out.first().startsWith(line) && run.out.first().size() > line.size() + 1,
             qPrintable(run.out.first()));
}

void TestCommandLine::programReportsEachFailure()
{
    const QString good = copyOfSource(QStringLiteral("good.pdf"));
    const QString folder = QFileInfo(good).path();
    const QString damaged = folder + QStringLiteral("/damaged.pdf");
    QByteArray bytes = TestSupport::readFile(m_source);
    // The first third of a real document: it has the right header but lacks its end, where the
    // cross-reference table is.
    QVERIFY(TestSupport::writeFile(damaged, bytes.left(bytes.size() / 3)));

    // The damaged file comes first, so the good one shows that the run went on after a failure.
    const Run run = runProgram({QStringLiteral("--compress"), damaged, good});

    // A failed file does not stop the others, but the exit says that one failed.
    QCOMPARE(run.exitCode, CommandLineOptions::exitFailure);
    QCOMPARE(run.out.size(), 2);
    QCOMPARE(run.out.at(0), damaged + QStringLiteral(": not compressed: The file is damaged and cannot be read."));
    QVERIFY(run.out.at(1).endsWith(QStringLiteral("saved as ") + folder + QStringLiteral("/Brimlow-good.pdf")));
    QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/Brimlow-damaged.pdf")));
}

void TestCommandLine::programKeepsToASizeLimit_data()
{
    QTest::addColumn<QString>("limit");
    QTest::addColumn<bool>("fits");

    // The limit is made from the size of the real source, and any copy worth keeping is smaller
    // than that. 1 kB is out of reach for four pages, so the two rows take opposite branches of
    // the test.
    QTest::newRow("more than the source") << QStringLiteral("%1 B").arg(QFileInfo(m_source).size() + 1000) << true;
    QTest::newRow("less than any copy of four pages") << QStringLiteral("1kB") << false;
}

void TestCommandLine::programKeepsToASizeLimit()
{
    QFETCH(QString, limit);
    QFETCH(bool, fits);
    const QString source = copyOfSource(QStringLiteral("limited.pdf"));
    const QString folder = QFileInfo(source).path();
    const QByteArray original = TestSupport::readFile(source);
    const QString copy = folder + QStringLiteral("/Brimlow-limited.pdf");

    const Run run = runProgram({QStringLiteral("--compress"), QStringLiteral("--max-size"), limit, source});

    QCOMPARE(run.out.size(), 1);
    const QString line = run.out.first();
    QCOMPARE(TestSupport::readFile(source), original);
    if (fits) {
        QCOMPARE(run.exitCode, CommandLineOptions::exitSuccess);
        QVERIFY2(line.startsWith(source + QStringLiteral(": ")), qPrintable(line));
        QVERIFY2(line.endsWith(QStringLiteral("), saved as ") + copy), qPrintable(line));
        QVERIFY(QFileInfo::exists(copy));
        // The same parser the program uses gives the number to compare with. The rows' limits are
        // valid, so the result can be used unchecked.
        QVERIFY(QFileInfo(copy).size() <= *SizeLimit::parse(limit));
        QVERIFY(QFileInfo(copy).size() < original.size());
    } else {
        QCOMPARE(run.exitCode, CommandLineOptions::exitFailure);
        // The line gives the size that could be reached, so that the user can ask for that.
        static const QRegularExpression reason(QStringLiteral(
            R"(: not compressed: No faithful copy fits the size limit\. The smallest faithful copy is \d[\d.]* (bytes|kB|MB|GB)\.$)"));
        QVERIFY2(line.startsWith(source + QStringLiteral(": not compressed: ")), qPrintable(line));
        QVERIFY2(reason.match(line).hasMatch(), qPrintable(line));
        // Neither a copy that is too large nor a temporary file stays beside the source.
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{QStringLiteral("limited.pdf")});
    }
}

void TestCommandLine::programNamesTheQualityALimitNeeded()
{
    const QString folder = m_dir.filePath(QStringLiteral("photos %1").arg(++m_copies));
    const QString automaticFolder = folder + QStringLiteral("/automatic");
    QVERIFY(QDir().mkpath(automaticFolder));
    const QString source = folder + QStringLiteral("/photos.pdf");
    QVERIFY(writePhotoPdf(source, 2));
    // A first run without a limit measures what Automatic makes of the photographs. It saves into
    // another folder, so that the copy with the limit gets the plain name.
    const Run automatic = runProgram({QStringLiteral("--compress"), QStringLiteral("--output-dir"), automaticFolder, source});
    QCOMPARE(automatic.exitCode, CommandLineOptions::exitSuccess);
    const qint64 automaticSize = QFileInfo(automaticFolder + QStringLiteral("/Brimlow-photos.pdf")).size();
    QVERIFY(automaticSize > 0);

    // Well under what Automatic makes: only lowered images fit.
    const qint64 limit = automaticSize * 4 / 10;
    // The limit is given in bytes, so no rounding to a larger unit moves it.
    const Run run = runProgram({QStringLiteral("--compress"), QStringLiteral("--max-size"),
                                QStringLiteral("%1 B").arg(limit), source});

    QCOMPARE(run.exitCode, CommandLineOptions::exitSuccess);
    QCOMPARE(run.out.size(), 1);
    const QString copy = folder + QStringLiteral("/Brimlow-photos.pdf");
    // Both paths are escaped, since their dots would match any character. They are filled in by
    // one arg() call, so a "%2" inside the first path could not be replaced by the second.
    const QRegularExpression line(QStringLiteral("^%1: \\S+ \\S+ -> \\S+ \\S+ \\(\\d+\\.\\d\\d% saved, images at \\d+ ppi, "
                                                 "JPEG quality \\d+\\), saved as %2$")
                                      .arg(QRegularExpression::escape(source), QRegularExpression::escape(copy)));
    QVERIFY2(line.match(run.out.first()).hasMatch(), qPrintable(run.out.first()));
    QVERIFY(QFileInfo(copy).size() <= limit);
}

void TestCommandLine::programOutputIsTheSameOnAnyThreadCount()
{
    const QString folder = m_dir.filePath(QStringLiteral("screenshots %1").arg(++m_copies));
    QVERIFY(QDir().mkpath(folder));
    const QString source = folder + QStringLiteral("/screenshots.pdf");
    {
        // The block ends the document's life once it is written, before the program reads the
        // file.
        const std::unique_ptr<QPDF> pdf = PdfFixture::emptyDocument();
        for (int page = 0; page < 3; ++page)
            PdfFixture::addPage(*pdf, PdfFixture::flateImage(*pdf, screenshot(1000, 800, page)), PdfFixture::fullPage);
        PdfFixture::write(*pdf, source);
    }

    // Unset is every processor; the others are what a machine with fewer would take.
    const QList<QByteArray> threadCounts{QByteArray(), "1", "2", "7"};
    QByteArray first;
    // The first pass, without a thread count, sets the result that the others must equal. Each
    // count saves into a folder of its own, so the copies have the same name.
    for (const QByteArray &threads : threadCounts) {
        const QString output = folder + QStringLiteral("/threads %1").arg(QString::fromLatin1(threads));
        QVERIFY(QDir().mkpath(output));
        QProcessEnvironment variables;
        // Ghostscript's dates then stay the same from run to run.
        variables.insert(QStringLiteral("SOURCE_DATE_EPOCH"), QStringLiteral("1700000000"));
        if (!threads.isEmpty())
            variables.insert(QStringLiteral("OMP_NUM_THREADS"), QString::fromLatin1(threads));
        const Run run = runProgram({QStringLiteral("--compress"), QStringLiteral("--output-dir"), output, source},
                                   QString(), variables);
        // Checked before the copy is read: a failed run leaves no file, and an empty result would
        // be taken as the first one.
        QCOMPARE(run.exitCode, CommandLineOptions::exitSuccess);
        const QByteArray copy = TestSupport::readFile(output + QStringLiteral("/Brimlow-screenshots.pdf"));
        // The copy kept is the one with palette images, which libimagequant made.
        QVERIFY(copy.contains("/Indexed"));
        // The whole file is compared, apart from the half of the /ID that depends on the time of
        // writing.
        if (first.isEmpty())
            first = withoutWriteId(copy);
        else
            QVERIFY2(withoutWriteId(copy) == first, "OMP_NUM_THREADS=" + threads);
    }
}

void TestCommandLine::programHelpAndVersion_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<QStringList>("expected");

    // Pieces of the help, not its full text, so that other wording may change. They cover the
    // options, the quality names and the examples of sizes.
    QTest::newRow("--help") << QStringLiteral("--help")
                            << QStringList{QStringLiteral("Usage: brimlow-pdf-compressor"), QStringLiteral("--compress"),
                                           QStringLiteral("--quality <QUALITY>"), QStringLiteral("--scale <PERCENT>"),
                                           QStringLiteral("--output-dir <DIR>"), QStringLiteral("automatic, ebook, screen, printer"),
                                           QStringLiteral("--max-size <SIZE>"), QStringLiteral("10MB, 800kB, 2.5M"),
                                           QStringLiteral("--jobs <N>"), QStringLiteral("--password-file <PATH>"),
                                           QStringLiteral("- reads it from standard input")};
    // The version comes from the build as a string literal and is joined to the name when
    // compiled, so the test need not change with a release.
    QTest::newRow("--version") << QStringLiteral("--version") << QStringList{QStringLiteral("Brimlow PDF Compressor " BRIMLOW_VERSION)};
    QTest::newRow("-v") << QStringLiteral("-v") << QStringList{QStringLiteral("Brimlow PDF Compressor " BRIMLOW_VERSION)};
}

void TestCommandLine::programHelpAndVersion()
{
    QFETCH(QString, option);
    QFETCH(QStringList, expected);

    const Run run = runProgram({option});

    QCOMPARE(run.exitCode, 0);
    // As one line: the help wraps its texts at the width its longest option leaves.
    const QString out = run.out.join(QLatin1Char('\n')).simplified();
    for (const QString &part : expected)
        QVERIFY2(out.contains(part), qPrintable(part));
    // Help that was asked for is the program's output; standard error stays empty.
    QCOMPARE(run.err, QString());
}

// One case for each kind of mistake; the parser's own tests go through the messages in detail. No
// a.pdf is created here: the options must be refused before a file is looked for.
void TestCommandLine::programRejectsBadOptions_data()
{
    QTest::addColumn<QStringList>("arguments");

    QTest::newRow("unknown quality") << QStringList{QStringLiteral("--compress"), QStringLiteral("--quality=best"), QStringLiteral("a.pdf")};
    QTest::newRow("scale out of range") << QStringList{QStringLiteral("--compress"), QStringLiteral("--scale=500"), QStringLiteral("a.pdf")};
    QTest::newRow("unknown option") << QStringList{QStringLiteral("--shrink"), QStringLiteral("a.pdf")};
    QTest::newRow("size without unit") << QStringList{QStringLiteral("--compress"), QStringLiteral("--max-size=10"), QStringLiteral("a.pdf")};
    QTest::newRow("size with screen")
        << QStringList{QStringLiteral("--compress"), QStringLiteral("--max-size=10MB"), QStringLiteral("--quality=screen"), QStringLiteral("a.pdf")};
    QTest::newRow("no jobs") << QStringList{QStringLiteral("--compress"), QStringLiteral("--jobs=0"), QStringLiteral("a.pdf")};
}

void TestCommandLine::programRejectsBadOptions()
{
    QFETCH(QStringList, arguments);
    const Run run = runProgram(arguments);
    QCOMPARE(run.exitCode, CommandLineOptions::exitUsage);
    // Nothing on standard output, so a script that reads the results never takes an error for one.
    QVERIFY(run.out.isEmpty());
    QVERIFY2(run.err.contains(QStringLiteral("--help")), qPrintable(run.err));
}

void TestCommandLine::programWithoutGhostscriptSaysSo()
{
    // A bundle whose link leads nowhere, and nothing on PATH: the same words as the window's.
    QTemporaryDir scratch;
    QProcess copy;
    copy.start(QStringLiteral("cp"), {QStringLiteral("-a"), QStringLiteral(TEST_BUNDLE_DIR "/."), scratch.path()});
    QVERIFY(copy.waitForFinished() && copy.exitCode() == 0);
    const QString link = scratch.filePath(QStringLiteral("Contents/Resources/ps2pdfwr"));
    QFile::remove(link);
    // The link exists but its target does not, so looking at the link alone is not enough to find
    // Ghostscript.
    QVERIFY(QFile::link(QStringLiteral("/nonexistent/ps2pdfwr"), link));
    const QString source = copyOfSource(QStringLiteral("a.pdf"));

    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    // PATH names a folder without a Ghostscript in it, so the search of the system finds none,
    // even where the machine has one installed.
    environment.insert(QStringLiteral("PATH"), scratch.path());
    program.setProcessEnvironment(environment);
    program.start(scratch.filePath(QStringLiteral("Contents/brimlow-pdf-compressor")), {QStringLiteral("--compress"), source});
    QVERIFY(program.waitForFinished(60000));

    QCOMPARE(program.exitCode(), CommandLineOptions::exitFailure);
    const QString err = QString::fromLocal8Bit(program.readAllStandardError());
    QVERIFY2(err.contains(QStringLiteral("Ghostscript is missing: install the ghostscript package.")), qPrintable(err));
    QVERIFY2(err.contains(QStringLiteral("apt install ghostscript")), qPrintable(err));
    // The failure leaves the source alone and makes no copy.
    QCOMPARE(QDir(QFileInfo(source).path()).entryList(QDir::Files), QStringList{QStringLiteral("a.pdf")});
}

void TestCommandLine::programStopsOnSignal_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<int>("jobs");

    // One at a time, the second file never starts; side by side, both stop.
    QTest::newRow("Ctrl+C") << SIGINT << 1;
    QTest::newRow("session end") << SIGTERM << 1;
    QTest::newRow("Ctrl+C, two at once") << SIGINT << 2;
    QTest::newRow("session end, two at once") << SIGTERM << 2;
}

void TestCommandLine::programStopsOnSignal()
{
    QFETCH(int, signal);
    QFETCH(int, jobs);
    // A Ghostscript stand-in that says when it runs, then never ends.
    QTemporaryDir scratch;
    QProcess copy;
    copy.start(QStringLiteral("cp"), {QStringLiteral("-a"), QStringLiteral(TEST_BUNDLE_DIR "/."), scratch.path()});
    QVERIFY(copy.waitForFinished() && copy.exitCode() == 0);
    const QString running = scratch.filePath(QStringLiteral("running"));
    const QString script = scratch.filePath(QStringLiteral("Contents/Resources/ps2pdfwr"));
    QFile::remove(script);
    // Its temporary pieces are what Ghostscript leaves when it is stopped.
    QVERIFY(!TestSupport::writeScript(script, "#!/bin/sh\necho piece > \"$TMPDIR/gs_Ab12Cd\"\n"
                                              "echo \"$TMPDIR\" >> '" + QFile::encodeName(running)
                                                  + "'\nsleep 300 &\nwait\n").isEmpty());
    // An empty folder as the program's TMPDIR: whatever the program and its Ghostscript leave
    // behind shows in the check at the end.
    const QString temporary = scratch.filePath(QStringLiteral("tmp"));
    QVERIFY(QDir().mkpath(temporary));
    const QString first = copyOfSource(QStringLiteral("first.pdf"));
    const QString second = QFileInfo(first).path() + QStringLiteral("/second.pdf");
    QVERIFY(QFile::copy(first, second));

    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.insert(QStringLiteral("TMPDIR"), temporary);
    program.setProcessEnvironment(environment);
    // --quality=screen names one preset, and the number of jobs decides whether the second file is
    // started before the signal comes.
    program.start(scratch.filePath(QStringLiteral("Contents/brimlow-pdf-compressor")),
                  {QStringLiteral("--compress"), QStringLiteral("--quality=screen"),
                   QStringLiteral("--jobs=%1").arg(jobs), first, second});
    QVERIFY(program.waitForStarted());
    const auto jobFolders = [&running] {
        return QString::fromLocal8Bit(TestSupport::readFile(running)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    };
    // The signal may only be sent once all the expected runs are going. Sent earlier, it could
    // reach a program that has not yet started anything to stop.
    QTRY_COMPARE_WITH_TIMEOUT(jobFolders().size(), jobs, 60000);
    // Makes sure that there is something to clean: each job works inside the TMPDIR given and has
    // a piece lying there.
    for (const QString &jobFolder : jobFolders()) {
        QVERIFY2(jobFolder.startsWith(temporary + QLatin1Char('/')), qPrintable(jobFolder));
        QVERIFY(QFileInfo::exists(jobFolder + QStringLiteral("/gs_Ab12Cd")));
    }
    ::kill(pid_t(program.processId()), signal);
    QVERIFY(program.waitForFinished(60000));

    // A normal exit shows that the program handled the signal and ended itself. Had the signal
    // killed it, the status would be CrashExit and nothing would have been cleaned.
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), CommandLineOptions::exitFailure);
    // Every running file is reported stopped, in the order of the files; one not started never is.
    const QString stoppedLines = jobs == 1 ? first + QStringLiteral(": stopped\n")
                                           : first + QStringLiteral(": stopped\n") + second + QStringLiteral(": stopped\n");
    QCOMPARE(QString::fromLocal8Bit(program.readAllStandardOutput()), stoppedLines);
    // As many starts as before the signal: stopping the first file did not let the next one begin.
    QCOMPARE(jobFolders().size(), jobs);
    QCOMPARE(QDir(QFileInfo(first).path()).entryList(QDir::Files),
             (QStringList{QStringLiteral("first.pdf"), QStringLiteral("second.pdf")}));
    QVERIFY(QDir(temporary).isEmpty());
}

void TestCommandLine::namesThatAreNotUtf8KeepTheirBytes()
{
    // The byte E9 is "é" in Latin-1 but not valid alone in UTF-8, and FF and FE never occur in
    // UTF-8. The fifth argument brings such a byte in through a URL, and the last is proper UTF-8.
    QByteArrayList raw{"brimlow-pdf-compressor", "--compress", "/srv/caf\xe9.pdf", "rel\xff\xfe.pdf",
                       "file:///srv/x%FF.pdf", "/srv/r\xc3\xa9sum\xc3\xa9.pdf"};
    // Built as main() gets it. The pointers lead into the byte arrays of `raw`, which must
    // therefore stay alive and unchanged until the arguments are decoded.
    QList<char *> argv;
    for (QByteArray &argument : raw)
        argv.append(argument.data());

    const CommandLineOptions options =
        CommandLineOptions::parse(CommandLineOptions::decodeArguments(int(argv.size()), argv.data()));

    QCOMPARE(options.mode, Mode::Compress);
    QCOMPARE(options.files.size(), 4);
    // Encoded again, the address gives back the one byte E9. Had the name been replaced or read as
    // Latin-1, this would be other bytes.
    QCOMPARE(options.files.at(0).toString(QUrl::FullyEncoded), QStringLiteral("file:///srv/caf%E9.pdf"));
    QVERIFY(FileUrl::hasUndecodableName(options.files.at(0)));
    QCOMPARE(FileUrl::displayPath(options.files.at(0)), QStringLiteral("/srv/caf\\xe9.pdf"));
    // A relative name is made absolute, its bytes kept.
    QCOMPARE(FileUrl::displayPath(options.files.at(1)), QDir::currentPath() + QStringLiteral("/rel\\xff\\xfe.pdf"));
    // The refusal must not depend on how the name came in: escaped in a URL or as a raw byte.
    QVERIFY(FileUrl::hasUndecodableName(options.files.at(2)));
    // Valid UTF-8 is untouched.
    QVERIFY(!FileUrl::hasUndecodableName(options.files.at(3)));
    QCOMPARE(FileUrl::toPath(options.files.at(3)), QStringLiteral("/srv/résumé.pdf"));
}

void TestCommandLine::programNamesWhatItCannotTake()
{
    const QString good = copyOfSource(QStringLiteral("two\nlines.pdf"));
    const QString folder = QFileInfo(good).path();
    const QByteArray latin1Name = QFile::encodeName(folder) + "/caf\xe9.pdf";
    // QTemporaryDir skips a name it cannot decode, and would leave its folder behind.
    const auto removeLatin1 = qScopeGuard([&latin1Name] { ::unlink(latin1Name.constData()); });
    const QByteArray pdf = TestSupport::readFile(m_source);
    {
        // Made with system calls because the name is a string of bytes, and a QString is encoded
        // on its way to the system. O_EXCL makes sure that the file is new.
        const int fd = ::open(latin1Name.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        QVERIFY(fd >= 0);
        QCOMPARE(::write(fd, pdf.constData(), size_t(pdf.size())), ssize_t(pdf.size()));
        ::close(fd);
    }
    // Arguments as a shell passes them: bytes, not text.
    const QString launcher = TestSupport::writeScript(
        m_dir.filePath(QStringLiteral("launch %1.sh").arg(++m_copies)),
        "#!/bin/sh\ncd \"$1\" || exit 9\nexec \"$2\" --compress \"$(printf 'caf\\351.pdf')\" "
        "\"file://$1/caf%E9.pdf\" \"$3\"\n");
    QVERIFY(!launcher.isEmpty());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    QProcess program;
    program.setProcessEnvironment(environment);
    // $1 is the folder, $2 the program and $3 the good file. The script changes into the folder
    // and names the same bad file twice, by a relative name whose octal 351 is the byte E9, and by
    // a URL with %E9.
    program.start(launcher, {folder, QStringLiteral(TEST_APP_EXECUTABLE), good});
    QVERIFY(program.waitForFinished(240000));

    // One file was saved, two were refused: a single refusal is enough for the failing exit code.
    QCOMPARE(program.exitCode(), CommandLineOptions::exitFailure);
    const QStringList out = QString::fromUtf8(program.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const QString reason = QStringLiteral("not compressed: The file name is not valid UTF-8; rename the file to compress it.");
    QCOMPARE(out.size(), 3);
    // The relative name and the URL lead to the same line, with the byte shown as an escape and
    // not as a replacement character.
    QCOMPARE(out.at(0), folder + QStringLiteral("/caf\\xe9.pdf: ") + reason);
    QCOMPARE(out.at(1), folder + QStringLiteral("/caf\\xe9.pdf: ") + reason);
    QVERIFY2(out.at(2).startsWith(folder + QStringLiteral("/two\\nlines.pdf: ")), qPrintable(out.at(2)));
    QVERIFY(out.at(2).endsWith(QStringLiteral("saved as ") + folder + QStringLiteral("/Brimlow-two\\nlines.pdf")));
    // Only the printed line is escaped. The copy on disk has the real newline in its name.
    QVERIFY(QFileInfo::exists(folder + QStringLiteral("/Brimlow-two\nlines.pdf")));
    // The file that was refused is untouched and has no copy.
    struct stat refused = {};
    QCOMPARE(::stat(latin1Name.constData(), &refused), 0);
    QCOMPARE(qint64(refused.st_size), qint64(pdf.size()));
    // Listed as bytes: QDir skips a name it cannot decode.
    QByteArrayList entries;
    if (DIR *listing = ::opendir(QFile::encodeName(folder).constData())) {
        while (const dirent *entry = ::readdir(listing)) {
            if (qstrcmp(entry->d_name, ".") != 0 && qstrcmp(entry->d_name, "..") != 0)
                entries.append(entry->d_name);
        }
        ::closedir(listing);
    }
    // readdir() gives no fixed order. Sorted by bytes, the capital B comes before the small
    // letters.
    std::sort(entries.begin(), entries.end());
    QCOMPARE(entries, (QByteArrayList{"Brimlow-two\nlines.pdf", "caf\xe9.pdf", "two\nlines.pdf"}));
}

// A row either has a path, and the address must lead to exactly that file, or has an empty path
// and says why the address is refused and how it is shown.
void TestCommandLine::fileUrlsAreDecodedOnce_data()
{
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QString>("path");                 // what is read; empty when refused
    QTest::addColumn<SourceFile::Refusal>("refusal"); // for the refused ones
    QTest::addColumn<QString>("shown");                // how the refused ones are named

    const auto none = SourceFile::Refusal::None;
    const auto slash = SourceFile::Refusal::EncodedSlash;
    // No file name holds a "/": decoded, the name would be read as folders.
    QTest::newRow("encoded slash") << "file:///tmp/a/c%2Fd%2Fy.pdf" << QString() << slash << "/tmp/a/c%2Fd%2Fy.pdf";
    // The escape is shown in capitals whichever way it was typed.
    QTest::newRow("encoded slash in lower case") << "file:///tmp/c%2fy.pdf" << QString() << slash << "/tmp/c%2Fy.pdf";
    QTest::newRow("encoded slash on localhost") << "file://localhost/tmp/c%2Fy.pdf" << QString() << slash << "/tmp/c%2Fy.pdf";
    // "localhost" is this machine, any other host is not: its path must not be looked up here.
    QTest::newRow("another machine") << "file://server/tmp/x.pdf" << QString() << SourceFile::Refusal::NotLocal
                                     << "file://server/tmp/x.pdf";
    // Once, not twice: "%252F" is a name's own "%2F".
    QTest::newRow("a name holding %2F") << "file:///tmp/c%252Fy.pdf" << "/tmp/c%2Fy.pdf" << none << QString();
    QTest::newRow("localhost, spaces") << "file://localhost/tmp/x%20y.pdf" << "/tmp/x y.pdf" << none << QString();
    QTest::newRow("escaped letters") << "file:///tmp/r%C3%A9sum%C3%A9.pdf" << "/tmp/résumé.pdf" << none << QString();
}

void TestCommandLine::fileUrlsAreDecodedOnce()
{
    QFETCH(QString, argument);
    QFETCH(QString, path);
    QFETCH(SourceFile::Refusal, refusal);
    QFETCH(QString, shown);

    const CommandLineOptions options =
        CommandLineOptions::parse({QStringLiteral("brimlow-pdf-compressor"), QStringLiteral("--compress"), argument});

    QCOMPARE(options.mode, Mode::Compress);
    QCOMPARE(options.files.size(), 1);
    const QUrl url = options.files.first();
    if (path.isEmpty()) {
        // The refusal has to come from the address alone, as none of these files exists. No path
        // may be given for it, so no caller can open a file by mistake.
        QCOMPARE(SourceFile::check(url).refusal, refusal);
        QCOMPARE(FileUrl::toPath(url), QString());
        QCOMPARE(FileUrl::displayPath(url), shown);
    } else {
        // The copy's folder and name come from this URL: it must name exactly the file read.
        QCOMPARE(url, QUrl::fromLocalFile(path));
        QCOMPARE(FileUrl::toPath(url), path);
    }
}

void TestCommandLine::programSavesNextToTheFileItReads_data()
{
    QTest::addColumn<QString>("existing"); // the file there is, from the case's folder
    QTest::addColumn<QString>("argument"); // the URL's path from the case's folder, escaped
    QTest::addColumn<QString>("copy");     // the copy saved, from the case's folder; empty: none

    // The file exists at the place the address would lead to with its slashes decoded. A program
    // that decoded them would find it and succeed, so the refusal is a real one.
    QTest::newRow("encoded slashes") << "a/c/d/y.pdf" << "a/c%2Fd%2Fy.pdf" << QString();
    // The name holds the three characters %2F. Decoded twice, it would turn into a folder "c" with
    // a file "y.pdf".
    QTest::newRow("a name holding %2F") << "a/c%2Fy.pdf" << "a/c%252Fy.pdf" << "a/Brimlow-c%2Fy.pdf";
    QTest::newRow("a name holding a space") << "a/b c.pdf" << "a/b%20c.pdf" << "a/Brimlow-b c.pdf";
}

void TestCommandLine::programSavesNextToTheFileItReads()
{
    QFETCH(QString, existing);
    QFETCH(QString, argument);
    QFETCH(QString, copy);
    const QDir folder(m_dir.filePath(QStringLiteral("decoded %1").arg(++m_copies)));
    QVERIFY(QDir().mkpath(QFileInfo(folder.filePath(existing)).path()));
    QVERIFY(QFile::copy(m_source, folder.filePath(existing)));
    // The folder is encoded, while the argument is appended as written, so that its escapes reach
    // the program unchanged.
    const QString url = QUrl::fromLocalFile(folder.path()).toString(QUrl::FullyEncoded) + QLatin1Char('/') + argument;

    const Run run = runProgram({QStringLiteral("--compress"), url});

    QCOMPARE(run.out.size(), 1);
    QStringList files;
    // Goes through all subfolders and includes hidden files, so a copy saved in the wrong place or
    // a leftover would be found.
    QDirIterator everything(folder.path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (everything.hasNext())
        files.append(folder.relativeFilePath(everything.next()));
    files.sort();
    if (copy.isEmpty()) {
        QCOMPARE(run.exitCode, CommandLineOptions::exitFailure);
        // The address is printed with its %2F kept, which shows the user what is meant by the
        // encoded slash.
        QCOMPARE(run.out.first(), folder.path() + QLatin1Char('/') + argument
                     + QStringLiteral(": not compressed: The address holds an encoded slash (%2F), which no file name "
                                      "can hold."));
        QCOMPARE(files, QStringList{existing});
    } else {
        QCOMPARE(run.exitCode, CommandLineOptions::exitSuccess);
        QVERIFY2(run.out.first().startsWith(folder.filePath(existing) + QStringLiteral(": ")), qPrintable(run.out.first()));
        QVERIFY2(run.out.first().endsWith(QStringLiteral("saved as ") + folder.filePath(copy)), qPrintable(run.out.first()));
        // Both are in folder "a", and the capital B of the copy sorts before the small letter of
        // the source, so the order is the same in each row.
        QCOMPARE(files, (QStringList{copy, existing}));
    }
}

void TestCommandLine::programEscapesNamesOnStandardError_data()
{
    QTest::addColumn<QString>("how");
    // What a line of standard error starts with; %1 is the case's folder.
    QTest::addColumn<QString>("line");

    // How the name must look when printed: the escape character and the newline written out as
    // text. Its use in the rows below covers the engine's messages and those about saving.
    const QString name = QStringLiteral("bad\\x1b[31m\\nname.pdf");
    QTest::newRow("kept nothing") << "damaged"
                                  << QStringLiteral("brimlow.engine.job: %1/") + name
            + QStringLiteral(" kept nothing: The file is damaged and cannot be read.");
    QTest::newRow("cannot create") << "read-only output folder"
                                   << QStringLiteral("brimlow.base: Cannot create %1/out/Brimlow-") + name + QStringLiteral(" : ");
    QTest::newRow("stopped") << "stopped" << QStringLiteral("brimlow.engine.job: stopped: %1/") + name;
    // Here the folder's name holds the control character, and in the next row the value of an
    // option does. Both are text from the user that goes back to the terminal.
    QTest::newRow("no such output folder") << "missing output folder"
                                           << "brimlow-pdf-compressor: --output-dir: %1/out\\x1b[2J is not a folder.";
    QTest::newRow("usage error") << "usage error" << "brimlow-pdf-compressor: Unknown quality \"\\x1b[2J\"";
}

void TestCommandLine::programEscapesNamesOnStandardError()
{
    QFETCH(QString, how);
    QFETCH(QString, line);
    const QString folder = m_dir.filePath(QStringLiteral("escaped %1").arg(++m_copies));
    QVERIFY(QDir().mkpath(folder + QStringLiteral("/out")));
    const QString source = folder + QStringLiteral("/bad\x1b[31m\nname.pdf");
    // 300 bytes are the beginning of a real document, too little to be read as one.
    if (how == QLatin1String("damaged"))
        QVERIFY(TestSupport::writeFile(source, TestSupport::readFile(m_source).left(300)));
    else
        QVERIFY(QFile::copy(m_source, source));
    QStringList arguments{QStringLiteral("--compress")};
    if (how == QLatin1String("read-only output folder"))
        arguments << QStringLiteral("--output-dir") << folder + QStringLiteral("/out");
    else if (how == QLatin1String("missing output folder"))
        arguments << QStringLiteral("--output-dir") << folder + QStringLiteral("/out\x1b[2J");
    else if (how == QLatin1String("usage error"))
        arguments << QStringLiteral("--quality=\x1b[2J");
    arguments << source;
    // Stopped while its Ghostscript runs, which then never ends.
    QTemporaryDir scratch;
    const QString running = scratch.filePath(QStringLiteral("running"));
    const bool stopped = how == QLatin1String("stopped");
    // Only the stopped case needs its own Ghostscript, one that touches a file when it starts and
    // then sleeps. The others run the program as built.
    const QString program = stopped
        ? bundleWithGhostscript(scratch, "#!/bin/sh\ntouch '" + QFile::encodeName(running) + "'\nexec sleep 300\n")
        : QStringLiteral(TEST_APP_EXECUTABLE);
    QVERIFY(!program.isEmpty());

    QProcess process;
    process.setProcessEnvironment(TestSupport::headlessEnvironment());
    std::unique_ptr<TestSupport::ReadOnlyFolder> readOnly;
    if (how == QLatin1String("read-only output folder")) {
        // Made read-only just before the start, and kept by pointer so that the other cases leave
        // the folder as it is.
        readOnly = std::make_unique<TestSupport::ReadOnlyFolder>(folder + QStringLiteral("/out"));
        if (!readOnly->isValid())
            QSKIP(qPrintable(readOnly->limitation()));
    }
    process.start(program, arguments);
    if (stopped) {
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(running), 60000);
        ::kill(pid_t(process.processId()), SIGTERM);
    }
    QVERIFY(process.waitForFinished(240000));
    // The folder is made writable again before the first check, since a failed check returns at
    // once.
    readOnly.reset();

    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QVERIFY(process.exitCode() != CommandLineOptions::exitSuccess);
    const QString err = QString::fromLocal8Bit(process.readAllStandardError());
    // Nothing of a name reaches the terminal as a command, nor breaks a line.
    QVERIFY2(!err.contains(QChar(0x1b)), qPrintable(err));
    const QStringList lines = err.split(QLatin1Char('\n'));
    // The folder is filled in by a plain replacement of "%1". It holds no control character
    // itself, so it is printed as it is.
    const QString expected = QString(line).replace(QLatin1String("%1"), folder);
    // Any line may be the one, as progress and other messages share standard error. Comparing the
    // beginning leaves the rest free, such as the system's reason.
    QVERIFY2(std::any_of(lines.cbegin(), lines.cend(), [&](const QString &printed) { return printed.startsWith(expected); }),
             qPrintable(expected + QStringLiteral(" in:\n") + err));
}

void TestCommandLine::programCopiesKeepTheSourcesPermissions_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("copyMode");

    // Under the umask 022, as most users have it.
    QTest::newRow("private") << 0600 << 0600;
    QTest::newRow("readable by the group") << 0640 << 0640;
    QTest::newRow("readable by all") << 0644 << 0644;
    // 0666 without the bits of 022 is 0644: the copy takes the source's permissions, but never
    // more than the umask allows.
    QTest::newRow("writable by all: the umask holds") << 0666 << 0644;
}

void TestCommandLine::programCopiesKeepTheSourcesPermissions()
{
    QFETCH(int, mode);
    QFETCH(int, copyMode);
    const QString source = copyOfSource(QStringLiteral("private.pdf"));
    // Set on the copy of the source, after copying, so the result does not depend on how
    // QFile::copy() treats permissions.
    QVERIFY(::chmod(QFile::encodeName(source).constData(), mode_t(mode)) == 0);
    const QString output = QFileInfo(source).path() + QStringLiteral("/elsewhere");
    QVERIFY(QDir().mkpath(output));
    // The umask belongs to the whole process and is inherited by the programs started from it. The
    // call returns the old value, which the guard puts back even when a check ends the test early.
    const mode_t umask = ::umask(022);
    const auto restore = qScopeGuard([umask] { ::umask(umask); });

    // Next to the source and in another folder alike.
    const Run beside = runProgram({QStringLiteral("--compress"), source});
    const Run elsewhere = runProgram({QStringLiteral("--compress"), QStringLiteral("--output-dir"), output, source});

    QCOMPARE(beside.exitCode, CommandLineOptions::exitSuccess);
    QCOMPARE(elsewhere.exitCode, CommandLineOptions::exitSuccess);
    for (const QString &copy : {QFileInfo(source).path() + QStringLiteral("/Brimlow-private.pdf"),
                                output + QStringLiteral("/Brimlow-private.pdf")}) {
        struct stat saved = {};
        QCOMPARE(::stat(QFile::encodeName(copy).constData(), &saved), 0);
        // The mask keeps the permission bits and drops the file type that st_mode also holds.
        QCOMPARE(int(saved.st_mode & 07777), copyMode);
    }
}

void TestCommandLine::programRemovesWhatAKilledRunLeft()
{
    // A Ghostscript that writes a piece of the document, says where, and never ends.
    QTemporaryDir scratch;
    const QString running = scratch.filePath(QStringLiteral("running"));
    // The script leaves a file in its TMPDIR and writes the path of that folder down, which is how
    // the test learns where the program works.
    const QString program = bundleWithGhostscript(
        scratch, "#!/bin/sh\necho piece > \"$TMPDIR/gs_Ab12Cd\"\necho \"$TMPDIR\" >> '" + QFile::encodeName(running)
                     + "'\nexec sleep 300\n");
    QVERIFY(!program.isEmpty());
    const QString temporary = scratch.filePath(QStringLiteral("tmp"));
    QVERIFY(QDir().mkpath(temporary));
    QProcessEnvironment variables;
    variables.insert(QStringLiteral("TMPDIR"), temporary);
    const QString source = copyOfSource(QStringLiteral("killed.pdf"));

    QProcess killed;
    killed.setProcessEnvironment(TestSupport::headlessEnvironment(variables));
    killed.start(program, {QStringLiteral("--compress"), QStringLiteral("--quality=screen"), source});
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(running), 60000);
    // The line names the folder of one job. Its parent is the folder of the whole run, and that
    // one must lie directly in the TMPDIR given.
    const QString jobFolder = QString::fromLocal8Bit(TestSupport::readFile(running)).trimmed();
    const QString killedFolder = QFileInfo(jobFolder).path();
    QCOMPARE(QFileInfo(killedFolder).path(), temporary);
    // The lossless copies are written while Ghostscript runs.
    QTRY_VERIFY_WITH_TIMEOUT(!QDir(killedFolder).entryList(QDir::Files).isEmpty(), 60000);
    ::kill(pid_t(killed.processId()), SIGKILL);
    // SIGKILL cannot be caught, so the program has no chance to clean up after itself, and Qt
    // reports the end as a crash.
    QVERIFY(killed.waitForFinished(10000));
    QCOMPARE(killed.exitStatus(), QProcess::CrashExit);
    // What it left: the document's pieces and copies.
    QVERIFY(QFileInfo::exists(jobFolder + QStringLiteral("/gs_Ab12Cd")));
    // Both kinds of leftover must be there, or their absence after the next run would prove
    // nothing.
    QVERIFY(!QDir(killedFolder).entryList(QDir::Files).isEmpty());

    // What a later run must leave: a live run's folder (its lock held here), a link and a file
    // named as run folders are, and a folder named otherwise.
    const QString prefix = temporary + QLatin1Char('/') + TemporaryNames::runFolderTemplate().chopped(6);
    const QString live = prefix + QStringLiteral("Live01");
    QVERIFY(QDir().mkpath(live));
    QVERIFY(TestSupport::writeFile(live + QStringLiteral("/output.pdf"), "a live run's copy"));
    // flock() belongs to the open descriptor, so the folder stays locked as long as this one is
    // open. To the program that is the sign of a run still going.
    int liveLock = ::open(QFile::encodeName(live).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Holds the variable by reference, so that it sees the -1 set below and does not close the
    // descriptor a second time.
    const auto unlock = qScopeGuard([&liveLock] {
        if (liveLock >= 0)
            ::close(liveLock);
    });
    QVERIFY(liveLock >= 0 && ::flock(liveLock, LOCK_EX) == 0);
    const QString outside = scratch.filePath(QStringLiteral("outside"));
    QVERIFY(QDir().mkpath(outside));
    QVERIFY(TestSupport::writeFile(outside + QStringLiteral("/output.pdf"), "not the program's"));
    // The link leads to a folder with a file in it. Cleaning that followed links would delete that
    // file, which the check after the run would notice.
    QVERIFY(QFile::link(outside, prefix + QStringLiteral("Link01")));
    QVERIFY(TestSupport::writeFile(prefix + QStringLiteral("File01"), "x"));
    QVERIFY(QDir().mkpath(prefix + QStringLiteral("my-notes")));
    QStringList kept{QFileInfo(live).fileName(), QFileInfo(prefix).fileName() + QStringLiteral("Link01"),
                     QFileInfo(prefix).fileName() + QStringLiteral("File01"),
                     QFileInfo(prefix).fileName() + QStringLiteral("my-notes")};
    kept.sort();
    // Lists hidden and special entries too, so that nothing left in the folder goes unseen.
    const auto entries = [&temporary] {
        return QDir(temporary).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    };

    // An ordinary run with the same TMPDIR. The cleaning is part of its work, and it must still
    // succeed and remove its own folder.
    const Run next = runProgram({QStringLiteral("--compress"), copyOfSource(QStringLiteral("next.pdf"))}, QString(), variables);

    QCOMPARE(next.exitCode, CommandLineOptions::exitSuccess);
    QVERIFY(!QFileInfo::exists(killedFolder));
    // One comparison for both sides: the dead run's folder and the new run's own are gone, and the
    // four others are still there.
    QCOMPARE(entries(), kept);
    QCOMPARE(TestSupport::readFile(live + QStringLiteral("/output.pdf")), QByteArray("a live run's copy"));
    QCOMPARE(TestSupport::readFile(outside + QStringLiteral("/output.pdf")), QByteArray("not the program's"));

    // Once its lock is let go, the folder is a dead run's.
    ::close(liveLock);
    // The number may be given to another file once closed, so the guard must not use it again.
    liveLock = -1;
    QCOMPARE(runProgram({QStringLiteral("--compress"), copyOfSource(QStringLiteral("last.pdf"))}, QString(), variables).exitCode,
             CommandLineOptions::exitSuccess);
    // Just the folder whose lock was released has gone. The link, the file and the notes are no
    // run folders and survive the second cleaning as well.
    kept.removeOne(QFileInfo(live).fileName());
    QCOMPARE(entries(), kept);
}

// Makes main(), which runs the slots in the order they are declared. The class is in this source
// file, so its moc code is included after it.
QTEST_MAIN(TestCommandLine)
#include "tst_commandline.moc"
