#include "cli/batchcompressor.h"
#include "cli/batchreport.h"
#include "cli/commandlineoptions.h"
#include "engine/compressservice.h"
#include "base/fileurl.h"
#include "testsupport.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using Mode = CommandLineOptions::Mode;

// The command line: its options as data, the compression of files without a window, and the
// built program run as a user would, with no display at all.
class TestCommandLine : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void parse_data();
    void parse();
    void usageErrors_data();
    void usageErrors();
    void filesBecomeAbsoluteUrls();
    void qualityNamesAreTheWindowsPresets();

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
    void programSavesIntoOutputFolder();
    void programReportsEachFailure();
    void programHelpAndVersion_data();
    void programHelpAndVersion();
    void programRejectsBadOptions_data();
    void programRejectsBadOptions();
    void programWithoutGhostscriptSaysSo();
    void programStopsOnSignal_data();
    void programStopsOnSignal();
    void namesThatAreNotUtf8KeepTheirBytes();
    void programNamesWhatItCannotTake();

private:
    struct Run
    {
        int exitCode = -1;
        QStringList out; // standard output, line by line
        QString err;
    };
    // Runs the built program as from a shell with no display: no X, no Wayland, no Qt platform.
    static Run runProgram(const QStringList &arguments, const QString &path = QString());
    QString copyOfSource(const QString &name);

    QTemporaryDir m_dir;
    QString m_source; // a PDF that every quality makes smaller
    int m_copies = 0;
};

void TestCommandLine::initTestCase()
{
    QVERIFY(m_dir.isValid());
    TestSupport::useBuiltBundle();
    m_source = m_dir.filePath(QStringLiteral("source.pdf"));
    QVERIFY(TestSupport::writePdf(m_source, 4));
}

QString TestCommandLine::copyOfSource(const QString &name)
{
    const QString folder = m_dir.filePath(QStringLiteral("case %1").arg(++m_copies));
    QDir().mkpath(folder);
    const QString path = folder + QLatin1Char('/') + name;
    QFile::copy(m_source, path);
    return path;
}

TestCommandLine::Run TestCommandLine::runProgram(const QStringList &arguments, const QString &path)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    if (!path.isNull())
        environment.insert(QStringLiteral("PATH"), path);
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(TEST_APP_EXECUTABLE), arguments);
    Run run;
    if (!program.waitForFinished(240000) || program.exitStatus() != QProcess::NormalExit)
        return run;
    run.exitCode = program.exitCode();
    run.out = QString::fromLocal8Bit(program.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    run.err = QString::fromLocal8Bit(program.readAllStandardError());
    return run;
}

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
    QTest::newRow("Qt's window options pass") << QStringList{QStringLiteral("-platform"), QStringLiteral("offscreen"),
                                                             QStringLiteral("-reverse"), pdf}
                                              << Mode::Window << 1 << Quality::Automatic << 0.3 << QString();
    QTest::newRow("--help") << QStringList{QStringLiteral("--help")} << Mode::Help << 0 << Quality::Automatic << 0.3 << QString();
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
    QTest::newRow("scale alone: the Page size item") << QStringList{QStringLiteral("--compress"), QStringLiteral("--scale=50%"), pdf}
                                                     << Mode::Compress << 1 << Quality::Ebook << 0.5 << QString();
    QTest::newRow("scale at the lower end") << QStringList{QStringLiteral("--compress"), QStringLiteral("--scale"), QStringLiteral("5"), pdf}
                                            << Mode::Compress << 1 << Quality::Ebook << 0.05 << QString();
    QTest::newRow("scale at the upper end") << QStringList{QStringLiteral("--compress"), QStringLiteral("--scale"), QStringLiteral("100"), pdf}
                                            << Mode::Compress << 1 << Quality::Ebook << 1.0 << QString();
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

    const CommandLineOptions options =
        CommandLineOptions::parse(QStringList{QStringLiteral("brimlow-pdf-compressor")} + arguments);

    QCOMPARE(options.mode, mode);
    QCOMPARE(options.error, QString());
    QCOMPARE(options.files.size(), files);
    QCOMPARE(options.settings.quality, quality);
    QCOMPARE(options.settings.pageScale, percent);
    QCOMPARE(options.outputFolder, outputFolder);
}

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
    QTest::newRow("a preset the pop-up never offers") << QStringList{compress, QStringLiteral("--quality=prepress"), pdf}
                                                      << QStringLiteral("Unknown quality");
    QTest::newRow("quality without value") << QStringList{compress, pdf, QStringLiteral("--quality")} << QStringLiteral("quality");
    QTest::newRow("scale too small") << QStringList{compress, QStringLiteral("--scale=4.9"), pdf} << QStringLiteral("from 5 to 100");
    QTest::newRow("scale too large") << QStringList{compress, QStringLiteral("--scale=101"), pdf} << QStringLiteral("from 5 to 100");
    QTest::newRow("scale zero") << QStringList{compress, QStringLiteral("--scale=0"), pdf} << QStringLiteral("from 5 to 100");
    QTest::newRow("scale negative") << QStringList{compress, QStringLiteral("--scale=-30"), pdf} << QStringLiteral("from 5 to 100");
    QTest::newRow("scale not a number") << QStringList{compress, QStringLiteral("--scale=half"), pdf} << QStringLiteral("\"half\"");
    QTest::newRow("scale NaN") << QStringList{compress, QStringLiteral("--scale=nan"), pdf} << QStringLiteral("\"nan\"");
    QTest::newRow("scale with automatic") << QStringList{compress, QStringLiteral("--quality=automatic"), QStringLiteral("--scale=30"), pdf}
                                          << QStringLiteral("not automatic");
    QTest::newRow("empty output folder") << QStringList{compress, QStringLiteral("--output-dir="), pdf} << QStringLiteral("needs a folder");
    QTest::newRow("quality without compress") << QStringList{QStringLiteral("--quality=ebook"), pdf} << QStringLiteral("--quality needs --compress");
    QTest::newRow("output folder without compress") << QStringList{QStringLiteral("--output-dir=/tmp"), pdf}
                                                    << QStringLiteral("--output-dir needs --compress");
    QTest::newRow("window options with compress") << QStringList{compress, QStringLiteral("-platform"), QStringLiteral("xcb"), pdf}
                                                  << QStringLiteral("opens no window");
}

void TestCommandLine::usageErrors()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, error);

    const CommandLineOptions options =
        CommandLineOptions::parse(QStringList{QStringLiteral("brimlow-pdf-compressor")} + arguments);

    QCOMPARE(options.mode, Mode::UsageError);
    QVERIFY2(options.error.contains(error), qPrintable(options.error));
}

void TestCommandLine::filesBecomeAbsoluteUrls()
{
    const QString relative = QStringLiteral("some folder/report.pdf");
    const QString uri = QStringLiteral("file:///tmp/100%25%20%23two.pdf");
    const CommandLineOptions options =
        CommandLineOptions::parse({QStringLiteral("brimlow-pdf-compressor"), relative, uri});

    QCOMPARE(options.files.size(), 2);
    QCOMPARE(options.files.at(0), QUrl::fromLocalFile(QDir::current().absoluteFilePath(relative)));
    QCOMPARE(options.files.at(1).toLocalFile(), QStringLiteral("/tmp/100% #two.pdf"));
}

void TestCommandLine::qualityNamesAreTheWindowsPresets()
{
    // Each name but automatic is the Ghostscript preset the window's pop-up item uses.
    QCOMPARE(qualityNames(),
             (QStringList{QStringLiteral("automatic"), QStringLiteral("ebook"), QStringLiteral("screen"),
                          QStringLiteral("printer")}));
    for (const QString &name : qualityNames().mid(1)) {
        const CommandLineOptions options = CommandLineOptions::parse(
            {QStringLiteral("x"), QStringLiteral("--compress"), QStringLiteral("--quality"), name, QStringLiteral("a.pdf")});
        QCOMPARE(ghostscriptPreset(options.settings.quality), QLatin1Char('/') + name);
    }
}

void TestCommandLine::resultLine_data()
{
    QTest::addColumn<FileOutcome>("outcome");
    QTest::addColumn<QString>("line");

    FileOutcome saved{QStringLiteral("/d/a.pdf"), 200000, 50000, QStringLiteral("/d/Brimlow-a.pdf"), QString(), false};
    QTest::newRow("saved") << saved
                           << QStringLiteral("/d/a.pdf: 200 kB -> 50 kB (75.00% saved), saved as /d/Brimlow-a.pdf");
    FileOutcome failed{QStringLiteral("/d/b.pdf"), 1000, -1, QString(), QStringLiteral("The file is damaged and cannot be read."), false};
    QTest::newRow("failed") << failed
                            << QStringLiteral("/d/b.pdf: not compressed: The file is damaged and cannot be read.");
    FileOutcome stopped{QStringLiteral("/d/c.pdf"), 1000, -1, QString(), QString(), true};
    QTest::newRow("stopped") << stopped << QStringLiteral("/d/c.pdf: stopped");
    // One line per file, whatever the names hold.
    FileOutcome newline{QStringLiteral("/d/two\nlines.pdf"), 200000, 50000,
                        QStringLiteral("/d/Brimlow-two\nlines.pdf"), QString(), false};
    QTest::newRow("newline in the names")
        << newline
        << QStringLiteral("/d/two\\nlines.pdf: 200 kB -> 50 kB (75.00% saved), saved as /d/Brimlow-two\\nlines.pdf");
    FileOutcome controls{QStringLiteral("/d/a\tb\rc\x1b[2Jd\x7f\u0085e\u2028.pdf"), 1000, -1, QString(),
                         QStringLiteral("No such file."), false};
    QTest::newRow("other control characters")
        << controls << QStringLiteral("/d/a\\tb\\rc\\x1b[2Jd\\x7f\\x85e\\u2028.pdf: not compressed: No such file.");
    FileOutcome stoppedNewline{QStringLiteral("/d/\n.pdf"), 1000, -1, QString(), QString(), true};
    QTest::newRow("stopped, newline") << stoppedNewline << QStringLiteral("/d/\\n.pdf: stopped");
}

void TestCommandLine::resultLine()
{
    QFETCH(FileOutcome, outcome);
    QFETCH(QString, line);
    QCOMPARE(BatchReport::resultLine(outcome), line);
}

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
    QTest::newRow("a pipe") << QStringLiteral("pipe.pdf") << QByteArray("fifo") << QStringLiteral("Not a regular file.");
    QTest::newRow("damaged") << QStringLiteral("damaged.pdf") << QByteArray("%PDF-1.4\n1 0 obj <<") << QStringLiteral("damaged");
    QTest::newRow("not a PDF inside") << QStringLiteral("text.pdf") << QByteArray("just some words\n") << QStringLiteral("not a PDF");
}

void TestCommandLine::compressorRefusesWhatTheWindowRefuses()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QString, failure);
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
    settings.workingFolder = working.path();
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
    compressor.stop();

    const FileOutcome outcome = compressor.compress(QUrl::fromLocalFile(source));

    QVERIFY(outcome.stopped);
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
    const QString source = copyOfSource(QStringLiteral("report one.pdf"));
    const QByteArray original = TestSupport::readFile(source);
    const QString copy = QFileInfo(source).path() + QStringLiteral("/Brimlow-report one.pdf");
    QUrl url = QUrl::fromLocalFile(source);
    if (localhost)
        url.setHost(QStringLiteral("localhost"));

    const Run run = runProgram(QStringList{QStringLiteral("--compress")} + options + QStringList{url.toString()});

    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out.size(), 1);
    QVERIFY2(run.out.first().startsWith(source + QStringLiteral(": ")), qPrintable(run.out.first()));
    QVERIFY2(run.out.first().endsWith(QStringLiteral(" saved), saved as ") + copy), qPrintable(run.out.first()));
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
    QVERIFY(QFile::link(QStringLiteral("/nonexistent"), folder + QStringLiteral("/Brimlow-0-a.pdf")));

    const Run run = runProgram({QStringLiteral("--compress"), source, source});

    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out.size(), 2);
    QVERIFY(run.out.at(0).endsWith(QStringLiteral("saved as ") + folder + QStringLiteral("/Brimlow-1-a.pdf")));
    QVERIFY(run.out.at(1).endsWith(QStringLiteral("saved as ") + folder + QStringLiteral("/Brimlow-2-a.pdf")));
    QCOMPARE(TestSupport::readFile(folder + QStringLiteral("/Brimlow-a.pdf")), QByteArray("taken"));
    QVERIFY(QFileInfo(folder + QStringLiteral("/Brimlow-0-a.pdf")).isSymLink());
}

void TestCommandLine::programSavesIntoOutputFolder()
{
    const QString source = copyOfSource(QStringLiteral("a.pdf"));
    const QString output = m_dir.filePath(QStringLiteral("output folder %1").arg(m_copies));
    QVERIFY(QDir().mkpath(output));

    const Run run = runProgram({QStringLiteral("--compress"), QStringLiteral("--output-dir"), output, source});

    QCOMPARE(run.exitCode, 0);
    QCOMPARE(QDir(output).entryList(QDir::Files), QStringList{QStringLiteral("Brimlow-a.pdf")});
    QCOMPARE(QDir(QFileInfo(source).path()).entryList(QDir::Files), QStringList{QStringLiteral("a.pdf")});
    QVERIFY(run.out.first().endsWith(QStringLiteral("saved as ") + output + QStringLiteral("/Brimlow-a.pdf")));

    const Run missing = runProgram({QStringLiteral("--compress"), QStringLiteral("--output-dir"),
                                    output + QStringLiteral("/not there"), source});
    QCOMPARE(missing.exitCode, CommandLineOptions::exitUsage);
    QVERIFY(missing.out.isEmpty());
    QVERIFY2(missing.err.contains(QStringLiteral("is not a folder")), qPrintable(missing.err));
}

void TestCommandLine::programReportsEachFailure()
{
    const QString good = copyOfSource(QStringLiteral("good.pdf"));
    const QString folder = QFileInfo(good).path();
    const QString damaged = folder + QStringLiteral("/damaged.pdf");
    QByteArray bytes = TestSupport::readFile(m_source);
    QVERIFY(TestSupport::writeFile(damaged, bytes.left(bytes.size() / 3)));

    const Run run = runProgram({QStringLiteral("--compress"), damaged, good});

    // A failed file does not stop the others, but the exit says that one failed.
    QCOMPARE(run.exitCode, CommandLineOptions::exitFailure);
    QCOMPARE(run.out.size(), 2);
    QCOMPARE(run.out.at(0), damaged + QStringLiteral(": not compressed: The file is damaged and cannot be read."));
    QVERIFY(run.out.at(1).endsWith(QStringLiteral("saved as ") + folder + QStringLiteral("/Brimlow-good.pdf")));
    QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/Brimlow-damaged.pdf")));
}

void TestCommandLine::programHelpAndVersion_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("--help") << QStringLiteral("--help")
                            << QStringList{QStringLiteral("Usage: brimlow-pdf-compressor"), QStringLiteral("--compress"),
                                           QStringLiteral("--quality <QUALITY>"), QStringLiteral("--scale <PERCENT>"),
                                           QStringLiteral("--output-dir <DIR>"), QStringLiteral("automatic, ebook, screen, printer")};
    QTest::newRow("--version") << QStringLiteral("--version") << QStringList{QStringLiteral("Brimlow PDF Compressor " BRIMLOW_VERSION)};
    QTest::newRow("-v") << QStringLiteral("-v") << QStringList{QStringLiteral("Brimlow PDF Compressor " BRIMLOW_VERSION)};
}

void TestCommandLine::programHelpAndVersion()
{
    QFETCH(QString, option);
    QFETCH(QStringList, expected);

    const Run run = runProgram({option});

    QCOMPARE(run.exitCode, 0);
    const QString out = run.out.join(QLatin1Char('\n'));
    for (const QString &part : expected)
        QVERIFY2(out.contains(part), qPrintable(part));
    QCOMPARE(run.err, QString());
}

void TestCommandLine::programRejectsBadOptions_data()
{
    QTest::addColumn<QStringList>("arguments");

    QTest::newRow("unknown quality") << QStringList{QStringLiteral("--compress"), QStringLiteral("--quality=best"), QStringLiteral("a.pdf")};
    QTest::newRow("scale out of range") << QStringList{QStringLiteral("--compress"), QStringLiteral("--scale=500"), QStringLiteral("a.pdf")};
    QTest::newRow("unknown option") << QStringList{QStringLiteral("--shrink"), QStringLiteral("a.pdf")};
}

void TestCommandLine::programRejectsBadOptions()
{
    QFETCH(QStringList, arguments);
    const Run run = runProgram(arguments);
    QCOMPARE(run.exitCode, CommandLineOptions::exitUsage);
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
    QVERIFY(QFile::link(QStringLiteral("/nonexistent/ps2pdfwr"), link));
    const QString source = copyOfSource(QStringLiteral("a.pdf"));

    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.insert(QStringLiteral("PATH"), scratch.path());
    program.setProcessEnvironment(environment);
    program.start(scratch.filePath(QStringLiteral("Contents/brimlow-pdf-compressor")), {QStringLiteral("--compress"), source});
    QVERIFY(program.waitForFinished(60000));

    QCOMPARE(program.exitCode(), CommandLineOptions::exitFailure);
    const QString err = QString::fromLocal8Bit(program.readAllStandardError());
    QVERIFY2(err.contains(QStringLiteral("Ghostscript is missing: install the ghostscript package.")), qPrintable(err));
    QVERIFY2(err.contains(QStringLiteral("apt install ghostscript")), qPrintable(err));
    QCOMPARE(QDir(QFileInfo(source).path()).entryList(QDir::Files), QStringList{QStringLiteral("a.pdf")});
}

void TestCommandLine::programStopsOnSignal_data()
{
    QTest::addColumn<int>("signal");

    QTest::newRow("Ctrl+C") << SIGINT;
    QTest::newRow("session end") << SIGTERM;
}

void TestCommandLine::programStopsOnSignal()
{
    QFETCH(int, signal);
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
                                              "echo \"$TMPDIR\" > '" + QFile::encodeName(running)
                                                  + "'\nsleep 300 &\nwait\n").isEmpty());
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
    program.start(scratch.filePath(QStringLiteral("Contents/brimlow-pdf-compressor")),
                  {QStringLiteral("--compress"), QStringLiteral("--quality=screen"), first, second});
    QVERIFY(program.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(running).size() > 0, 60000);
    const QString jobFolder = QString::fromLocal8Bit(TestSupport::readFile(running).trimmed());
    QVERIFY2(jobFolder.startsWith(temporary + QLatin1Char('/')), qPrintable(jobFolder));
    QVERIFY(QFileInfo::exists(jobFolder + QStringLiteral("/gs_Ab12Cd")));
    ::kill(pid_t(program.processId()), signal);
    QVERIFY(program.waitForFinished(60000));

    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), CommandLineOptions::exitFailure);
    // The running file is reported stopped; the next one never starts.
    QCOMPARE(QString::fromLocal8Bit(program.readAllStandardOutput()), first + QStringLiteral(": stopped\n"));
    QCOMPARE(QDir(QFileInfo(first).path()).entryList(QDir::Files),
             (QStringList{QStringLiteral("first.pdf"), QStringLiteral("second.pdf")}));
    QVERIFY(QDir(temporary).isEmpty());
}

void TestCommandLine::namesThatAreNotUtf8KeepTheirBytes()
{
    QByteArrayList raw{"brimlow-pdf-compressor", "--compress", "/srv/caf\xe9.pdf", "rel\xff\xfe.pdf",
                       "file:///srv/x%FF.pdf", "/srv/r\xc3\xa9sum\xc3\xa9.pdf"};
    QList<char *> argv;
    for (QByteArray &argument : raw)
        argv.append(argument.data());

    const CommandLineOptions options =
        CommandLineOptions::parse(CommandLineOptions::decodeArguments(int(argv.size()), argv.data()));

    QCOMPARE(options.mode, Mode::Compress);
    QCOMPARE(options.files.size(), 4);
    QCOMPARE(options.files.at(0).toString(QUrl::FullyEncoded), QStringLiteral("file:///srv/caf%E9.pdf"));
    QVERIFY(FileUrl::hasUndecodableName(options.files.at(0)));
    QCOMPARE(FileUrl::displayPath(options.files.at(0)), QStringLiteral("/srv/caf\\xe9.pdf"));
    // A relative name is made absolute, its bytes kept.
    QCOMPARE(FileUrl::displayPath(options.files.at(1)), QDir::currentPath() + QStringLiteral("/rel\\xff\\xfe.pdf"));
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
    const QByteArray pdf = TestSupport::readFile(m_source);
    {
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
    program.start(launcher, {folder, QStringLiteral(TEST_APP_EXECUTABLE), good});
    QVERIFY(program.waitForFinished(240000));

    QCOMPARE(program.exitCode(), CommandLineOptions::exitFailure);
    const QStringList out = QString::fromUtf8(program.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const QString reason = QStringLiteral("not compressed: The file name is not valid UTF-8; rename the file to compress it.");
    QCOMPARE(out.size(), 3);
    QCOMPARE(out.at(0), folder + QStringLiteral("/caf\\xe9.pdf: ") + reason);
    QCOMPARE(out.at(1), folder + QStringLiteral("/caf\\xe9.pdf: ") + reason);
    QVERIFY2(out.at(2).startsWith(folder + QStringLiteral("/two\\nlines.pdf: ")), qPrintable(out.at(2)));
    QVERIFY(out.at(2).endsWith(QStringLiteral("saved as ") + folder + QStringLiteral("/Brimlow-two\\nlines.pdf")));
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
    std::sort(entries.begin(), entries.end());
    QCOMPARE(entries, (QByteArrayList{"Brimlow-two\nlines.pdf", "caf\xe9.pdf", "two\nlines.pdf"}));
}

QTEST_MAIN(TestCommandLine)
#include "tst_commandline.moc"
