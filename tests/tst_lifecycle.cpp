/*
 * Starts real copies of the program as child processes, sends them signals and checks what stays
 * on disk, in the process table and on standard error. Tests build a temporary home, usually a
 * copied bundle whose Ghostscript script may be replaced, then start the program and poll for a
 * sign of progress before they act. The fake scripts report through a log file of process ids and
 * paths, which the helpers read back, so program and test share state only through files, signals
 * and a private bus. That polling order matters: a signal sent before the program is ready tests
 * the system's default action and not the program. One test calls the working folder code directly
 * in the test process, and the crash test runs a separate target.
 */
#include "testsupport.h"
#include "base/temporarynames.h"
#include "base/workingfolder.h"

#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

// Where the programs look for a session bus unless a test gives them one: nowhere, so that no test
// ever reaches the user's own session or another test's program.
const QString noBus = QStringLiteral("unix:path=/nonexistent/brimlow-lifecycle/bus");
// The bus name that nameTaken asks for. A program that owns it is the one that later launches hand
// their files to.
const QString serviceName = QStringLiteral("com.brimlow.PDFCompressor");

} // namespace

// Start-up and quit of the real program: its working folder, its clean-up, its refusals of a broken
// bundle, and its crash reports.
class TestLifecycle : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs each private slot as a test. A slot ending in _data is not a test itself: it
    // fills the table whose rows the slot of the same name is run with, one run per row.
    void startCreatesPrivateWorkingFolder();
    void quitRemovesExactlyTheTemporaryOutputs_data();
    void quitRemovesExactlyTheTemporaryOutputs();
    void quitStopsARunningJobFirst();
    void specialFileOnTheCommandLineNeverBlocksTheQuit();
    void movedBundleStillStarts_data();
    void movedBundleStillStarts();
    void brokenPackagingStopsBeforeAnyWindow_data();
    void brokenPackagingStopsBeforeAnyWindow();
    void deeplyNestedThemeFallsBack_data();
    void deeplyNestedThemeFallsBack();
    void crashWritesASymbolizedReport_data();
    void crashWritesASymbolizedReport();
    void quitCleanUpRemovesOnlyFilesItMade_data();
    void quitCleanUpRemovesOnlyFilesItMade();
    void secondLaunchHandsItsFilesToTheRunningProgram_data();
    void secondLaunchHandsItsFilesToTheRunningProgram();
    void withoutABusEachProgramKeepsItsOwnFiles_data();
    void withoutABusEachProgramKeepsItsOwnFiles();
    void ghostscriptDiesWithTheProgram_data();
    void ghostscriptDiesWithTheProgram();
    void deletedWorkingFolderIsMadeAgainForTheNextJob();

private:
    // Copies the built bundle into `parent`/`name`, keeping the script link.
    static QString copyBundle(const QString &parent, const QString &name);
    // An empty `busAddress` selects the unreachable bus. The checks in this and the other void
    // helpers return from the helper alone, so after a failure the calling test carries on with
    // its next statement.
    static void startProgram(QProcess &process, const QString &bundle, const TestSupport::TemporaryHome &home,
                             const QStringList &arguments = {}, const QString &busAddress = QString());
    // Whether the process has a handler installed for `signal`.
    static bool catchesSignal(qint64 pid, int signal);
    // Waits until the program handles `signal`, sends it, and expects a normal exit with code 0
    // within ten seconds.
    static void stopWith(QProcess &process, int signal);
    // Built from the temporary home and not asked from the program, so comparisons with it are an
    // independent check of where the program puts its files.
    static QString workingFolder(const TestSupport::TemporaryHome &home);
    // A copy of the built bundle in `parent` whose Ghostscript script is `body`.
    static QString bundleWithScript(const QString &parent, const QByteArray &body);
    // A copy of the bundle whose stand-in for Ghostscript records who started it and where it
    // writes ("parent pid, own pid, output" in `log`), writes part of its output and never ends.
    static QString bundleWithEndlessScript(const QString &parent, const QString &log);
    // Only declared here, because it holds a ScriptReaper, which is defined after this class.
    struct EndlessRun;
    // Lines of a fake script's log, each split at spaces into at most three fields.
    static QList<QStringList> scriptLog(const QString &path);
    // Starts a private session bus and returns its address.
    static QString startBus(QProcess &daemon);
    // Whether the program's name is taken on the bus at `address`, asked with dbus-send.
    static bool nameTaken(const QString &address);
    // Counts a zombie as gone, since a dead child may wait a while for its new parent to reap it.
    static bool processGone(qint64 pid);
    // Unlike stopWith, this sends SIGTERM without looking for the handler. The caller must first
    // have seen a sign that the program is up, such as a line in the script log, a taken bus name
    // or a finished clean-up.
    static void quitAndCheck(QProcess &process);
};

// Kills the fake scripts' processes named in a log when a test ends, however it ends.
class ScriptReaper
{
public:
    // Only the path is kept. The log is read when the object is destroyed, so runs that start
    // later are covered too, and the log need not exist yet.
    explicit ScriptReaper(QString log) : m_log(std::move(log)) {}
    ~ScriptReaper()
    {
        // No log means that no script got as far as writing one, so there is nothing to kill.
        QFile file(m_log);
        if (!file.open(QIODevice::ReadOnly))
            return;
        for (const QByteArray &line : file.readAll().split('\n')) {
            // The script's own pid is the second field: "120 345 /x/output.pdf" gives 345, while
            // 120 is the program that started it.
            const QList<QByteArray> fields = line.split(' ');
            // toLongLong gives 0 for text that is not a number, and kill treats 0 and negative
            // values as process groups, so only positive pids may pass or the test itself could be
            // hit.
            if (fields.size() > 1 && fields.at(1).toLongLong() > 0)
                ::kill(pid_t(fields.at(1).toLongLong()), SIGKILL);
        }
    }

private:
    QString m_log;
};

// A scratch folder with a copy of the bundle whose Ghostscript never ends, the log its runs write
// and a two-page source; the runs still going are killed when it goes.
struct TestLifecycle::EndlessRun
{
    // The order of these members matters. Each initializer uses members above it, and destruction
    // runs backwards, so the reaper still finds the log before the scratch folder is deleted with
    // everything in it.
    QTemporaryDir scratch;
    QString log = scratch.filePath(QStringLiteral("runs.log"));
    ScriptReaper reaper{log};
    QString bundle = bundleWithEndlessScript(scratch.path(), log);
    QString source = scratch.filePath(QStringLiteral("source.pdf"));
    // Member initializers cannot use the test macros, so failures of the setup are collected here
    // and a test has to check this flag first. With no bundle, the source is not written at all.
    bool ready = !bundle.isEmpty() && TestSupport::writePdf(source, 2);
};

QString TestLifecycle::copyBundle(const QString &parent, const QString &name)
{
    // cp -a keeps links and permissions, but it makes no parent folders, and it would put the copy
    // inside the target if that were already a folder. The caller therefore has to provide the
    // parent and use a fresh name.
    const QString target = parent + QLatin1Char('/') + name;
    QProcess copy;
    copy.start(QStringLiteral("cp"), {QStringLiteral("-a"), QStringLiteral(TEST_BUNDLE_DIR), target});
    // An empty result stands for any failure, be it a cp that could not start, took too long or
    // returned an error. Callers test for it before they build paths from it.
    if (!copy.waitForFinished() || copy.exitCode() != 0)
        return QString();
    return target;
}

void TestLifecycle::startProgram(QProcess &process, const QString &bundle,
                                 const TestSupport::TemporaryHome &home, const QStringList &arguments,
                                 const QString &busAddress)
{
    // Starts from the test's own environment, so PATH and library settings still hold, and
    // replaces only what could reach the user's files, display or session bus.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.dataHome());
    environment.insert(QStringLiteral("XDG_STATE_HOME"), home.stateHome());
    // The offscreen platform draws into memory, so the windows need no display server.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress.isEmpty() ? noBus : busAddress);
    process.setProcessEnvironment(environment);
    process.setProgram(bundle + QStringLiteral("/Contents/brimlow-pdf-compressor"));
    process.setArguments(arguments);
    process.start();
    // This confirms only that the process exists. Its handlers, bus name and working folder may
    // come later, which is why callers poll for them.
    QVERIFY(process.waitForStarted());
}

// Reads the mask of caught signals that Linux publishes for each process, so a test can see that a
// handler is in place without sending anything.
bool TestLifecycle::catchesSignal(qint64 pid, int signal)
{
    // A process that has already gone has no status file. The answer is then false, and a caller
    // that polls runs into its timeout.
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    // The mask is hexadecimal with signal n at bit n - 1. SIGTERM is 15, so a mask of 4002 shifted
    // right by 14 leaves 1, and SIGINT, which is 2, is found in the same mask at bit 1.
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("SigCgt:"))
            return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (signal - 1)) & 1;
    }
    return false;
}

// Without the wait, an early signal would meet its default action and kill the process, and the
// check for a normal exit below would fail now and then on a slow machine.
void TestLifecycle::stopWith(QProcess &process, int signal)
{
    // The program is asked to quit once its handler for the signal is in place.
    QTRY_VERIFY_WITH_TIMEOUT(catchesSignal(process.processId(), signal), 15000);
    QCOMPARE(process.state(), QProcess::Running);
    ::kill(pid_t(process.processId()), signal);
    QVERIFY(process.waitForFinished(10000));
    // A process ended by the signal itself would show as CrashExit. NormalExit shows that the
    // handler turned the signal into an ordinary quit.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
}

QString TestLifecycle::workingFolder(const TestSupport::TemporaryHome &home)
{
    return home.dataHome() + QStringLiteral("/com.brimlow.PDFCompressor");
}

void TestLifecycle::startCreatesPrivateWorkingFolder()
{
    TestSupport::TemporaryHome home;
    QProcess program;
    startProgram(program, QStringLiteral(TEST_BUNDLE_DIR), home);
    stopWith(program, SIGTERM);
    // Looked at after the program has ended, so this also shows that quitting leaves the folder
    // itself in place.
    const QFileInfo folder(workingFolder(home));
    QVERIFY(folder.isDir());
    // In Qt's permission flags the digit 0x0070 holds the group's rights and 0x0007 those of
    // others. Both must be empty, as with mode 700; the owner's bits are not compared.
    QCOMPARE(folder.permissions() & 0x0077, QFileDevice::Permissions());
    // A data path wrongly taken as relative would make the folder here, in the directory the test
    // runs from.
    QVERIFY(!QFileInfo::exists(QDir::currentPath() + QStringLiteral("/com.brimlow.PDFCompressor")));
}

void TestLifecycle::quitRemovesExactlyTheTemporaryOutputs_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
}

void TestLifecycle::quitRemovesExactlyTheTemporaryOutputs()
{
    QFETCH(int, signal);
    TestSupport::TemporaryHome home;
    const QDir folder(workingFolder(home));
    // Everything is planted before the start, so the program meets a folder that already exists.
    // The test looks again only after the exit and does not tell a removal at the start from one
    // at the quit.
    QVERIFY(QDir().mkpath(folder.filePath(QStringLiteral("old"))));
    QVERIFY(QDir().mkpath(folder.filePath(QStringLiteral("output-pdf/inner"))));
    const QStringList removed{QStringLiteral("output.pdf"), QStringLiteral("output7.pdf")};
    // Each kept name misses in one way: another stem, another extension, a capital letter, a
    // leading dot, or a place in a subfolder.
    const QStringList kept{QStringLiteral("report.pdf"), QStringLiteral("output.txt"),
                           QStringLiteral("Output.pdf"), QStringLiteral(".output.pdf"),
                           QStringLiteral("old/output.pdf")};
    for (const QString &name : removed + kept + QStringList{QStringLiteral("output-pdf/inner/a")}) {
        QFile file(folder.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("x");
    }

    QProcess program;
    startProgram(program, QStringLiteral(TEST_BUNDLE_DIR), home);
    stopWith(program, signal);

    // Both names were removed from the top level only; old/output.pdf among the kept ones has the
    // same file name one level down.
    for (const QString &name : removed)
        QVERIFY2(!folder.exists(name), qPrintable(name));
    // A folder is never the clean-up's to remove, whatever its name.
    QVERIFY(folder.exists(QStringLiteral("output-pdf/inner/a")));
    for (const QString &name : kept)
        QVERIFY2(folder.exists(name), qPrintable(name));
}

void TestLifecycle::quitStopsARunningJobFirst()
{
    // A stand-in for Ghostscript that writes part of its output, records its pid and never ends.
    QTemporaryDir scratch;
    const QString bundle = copyBundle(scratch.path(), QStringLiteral("Slow Bundle"));
    QVERIFY(!bundle.isEmpty());
    const QString script = bundle + QStringLiteral("/Contents/Resources/ps2pdfwr");
    // The entry is removed first so that the new script becomes a file of its own. The copy keeps
    // links, and writing through one would change the file it points at.
    QVERIFY(QFile::remove(script));
    const QString pidFile = scratch.path() + QStringLiteral("/child.pid");
    // The empty loop leaves `last` holding the final argument, which is the output path. The pid
    // is written before the exec, and exec keeps the pid, so the recorded number is also that of
    // the sleep. In printf, two percent signs print one.
    TestSupport::writeScript(script, QByteArray("#!/bin/sh\n"
                                                "for last; do :; done\n"
                                                "echo $$ > '") + QFile::encodeName(pidFile)
                                         + QByteArray("'\nprintf '%%PDF-1.4 partial' > \"$last\"\n"
                                                      "echo piece > \"$TMPDIR/gs_Ab12Cd\"\n"
                                                      "exec sleep 60\n"));
    const QString source = scratch.path() + QStringLiteral("/source.pdf");
    QVERIFY(TestSupport::writePdf(source, 2));

    TestSupport::TemporaryHome home;
    QProcess program;
    startProgram(program, bundle, home, {source});
    // The shell creates the pid file before echo fills it, so the test waits for content and not
    // just for the file.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(pidFile).size() > 0, 15000);
    // The script writes its output after its pid, so this file needs a wait of its own.
    const QString partial = workingFolder(home) + QStringLiteral("/output.ghostscript.pdf");
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(partial), 5000);
    QFile pid(pidFile);
    QVERIFY(pid.open(QIODevice::ReadOnly));
    const pid_t child = pid_t(pid.readAll().trimmed().toLongLong());
    QVERIFY(child > 0);

    // The script sleeps for 60 seconds, so a quit in under 5 shows that the job was stopped and
    // not awaited.
    QElapsedTimer quitTime;
    quitTime.start();
    ::kill(pid_t(program.processId()), SIGTERM);
    QVERIFY(program.waitForFinished(10000));
    QVERIFY2(quitTime.elapsed() < 5000, "the quit waited for the job");
    QCOMPARE(program.exitCode(), 0);
    // Neither the half-written file nor a finished output under its final name may remain.
    QVERIFY(!QFileInfo::exists(partial));
    QVERIFY(!QFileInfo::exists(workingFolder(home) + QStringLiteral("/output.pdf")));
    // Ghostscript's temporary pieces went with its job folder.
    QCOMPARE(QDir(workingFolder(home)).entryList({QStringLiteral("job-*")}, QDir::AllEntries | QDir::System),
             QStringList());
    // Signal 0 delivers nothing and only tests whether the pid exists. The call fails once the
    // child has ended and been reaped, which may come a moment after the program's exit, hence the
    // polling.
    QTRY_VERIFY_WITH_TIMEOUT(::kill(child, 0) != 0, 5000);
}

void TestLifecycle::specialFileOnTheCommandLineNeverBlocksTheQuit()
{
    // Opening a pipe blocks until a writer comes: the program must refuse it, not wait on it.
    QTemporaryDir scratch;
    const QString pipe = scratch.filePath(QStringLiteral("x.pdf"));
    // Nothing in this test opens the other end, so a program that opened the pipe for reading in
    // the ordinary way would hang there, and stopWith would time out.
    QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    TestSupport::TemporaryHome home;
    QProcess program;
    startProgram(program, QStringLiteral(TEST_BUNDLE_DIR), home, {pipe});
    stopWith(program, SIGTERM);
}

void TestLifecycle::movedBundleStillStarts_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("spaces") << "My Apps/Brimlow PDF Compressor";
    // Either part would change if the path were treated as a URL or a format string somewhere:
    // decoded, "a%20b" becomes "a b", which is a folder that does not exist.
    QTest::newRow("percent signs") << "100% apps/a%20b";
}

void TestLifecycle::movedBundleStillStarts()
{
    QFETCH(QString, name);
    QTemporaryDir scratch;
    // Only the part before the first slash is made, "My Apps" or "100% apps", because cp creates
    // the last part itself. Names in the table must therefore have exactly one slash.
    QVERIFY(QDir().mkpath(scratch.path() + QLatin1Char('/') + name.section(QLatin1Char('/'), 0, 0)));
    const QString bundle = copyBundle(scratch.path(), name);
    QVERIFY(!bundle.isEmpty());
    TestSupport::TemporaryHome home;
    QProcess program;
    startProgram(program, bundle, home);
    stopWith(program, SIGTERM);
    QVERIFY(QFileInfo(workingFolder(home)).isDir());
}

void TestLifecycle::brokenPackagingStopsBeforeAnyWindow_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("message");
    // In the rows below + binds tighter than <<, so head, keys and tail join into one value for
    // the content column.
    const QByteArray head("<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>");
    const QByteArray tail("</dict></plist>");
    QTest::newRow("Company missing") << "Contents/Info.plist"
                                     << head + "<key>Name</key><string>X</string>" + tail << "\"Company\"";
    QTest::newRow("Name not a text") << "Contents/Info.plist"
                                     << head + "<key>Company</key><string>Brimlow</string>"
                                               "<key>Name</key><integer>3</integer>" + tail
                                     << "\"Name\"";
    QTest::newRow("information file unreadable") << "Contents/Info.plist" << QByteArray("garbage")
                                                 << "Info.plist";
    // Empty content means that the file is removed and not written again, which is how a row asks
    // for a missing file.
    QTest::newRow("settings resource missing") << "Contents/Resources/BrimlowSetting.plist"
                                               << QByteArray() << "BrimlowSetting.plist";
    QTest::newRow("settings resource unreadable") << "Contents/Resources/BrimlowSetting.plist"
                                                  << QByteArray("<plist><dict>") << "BrimlowSetting.plist";
    // Names that are not one plain path component; this one would make the working folder the
    // temporary home itself.
    QTest::newRow("Name climbs out of the data folder")
        << "Contents/Info.plist"
        << head + "<key>Company</key><string>Brimlow</string><key>Name</key><string>x/../..</string>" + tail
        << "\"Name\"";
    QTest::newRow("Name is ..") << "Contents/Info.plist"
                                << head + "<key>Company</key><string>Brimlow</string>"
                                          "<key>Name</key><string>..</string>" + tail
                                << "\"Name\"";
    QTest::newRow("Company with a slash") << "Contents/Info.plist"
                                          << head + "<key>Company</key><string>Resources/Brimlow</string>"
                                                    "<key>Name</key><string>X</string>" + tail
                                          << "\"Company\"";
    // Nesting deep enough to exhaust the stack is a damaged file, nothing worse.
    QTest::newRow("information file nested too deep")
        << "Contents/Info.plist" << TestSupport::nestedPlist(200000, false) << "Info.plist";
    QTest::newRow("settings resource nested too deep, xml")
        << "Contents/Resources/BrimlowSetting.plist" << TestSupport::nestedPlist(200000, false)
        << "BrimlowSetting.plist";
    QTest::newRow("settings resource nested too deep, binary")
        << "Contents/Resources/BrimlowSetting.plist" << TestSupport::nestedPlist(200000, true)
        << "BrimlowSetting.plist";
}

void TestLifecycle::brokenPackagingStopsBeforeAnyWindow()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, content);
    QFETCH(QString, message);
    QTemporaryDir scratch;
    const QString bundle = copyBundle(scratch.path(), QStringLiteral("Broken"));
    QVERIFY(!bundle.isEmpty());
    const QString target = bundle + QLatin1Char('/') + file;
    // This also fails when the path does not exist in the bundle, so a mistyped row cannot pass as
    // a missing file.
    QVERIFY(QFile::remove(target));
    if (!content.isEmpty()) {
        // The file is closed at the end of this block, so its content is on disk before the
        // program starts.
        QFile broken(target);
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write(content);
    }

    TestSupport::TemporaryHome home;
    QProcess program;
    startProgram(program, bundle, home);
    // No signal is sent: the program has to give up and exit by itself.
    QVERIFY(program.waitForFinished(10000));
    QVERIFY(program.exitCode() != 0);
    const QString errors = QString::fromUtf8(program.readAllStandardError());
    // Checked before the exact exit code, so that when the program fails for another reason the
    // test prints its error text and not merely a wrong number.
    QVERIFY2(errors.contains(QStringLiteral("cannot start")) && errors.contains(message),
             qPrintable(errors));
    QCOMPARE(program.exitCode(), 2);
    // The refusal has to come before the working folder is made, or a broken bundle could leave a
    // folder under a wrong name.
    QVERIFY(!QFileInfo::exists(workingFolder(home)));
}

void TestLifecycle::deeplyNestedThemeFallsBack_data()
{
    QTest::addColumn<bool>("binary");
    QTest::newRow("xml") << false;
    QTest::newRow("binary") << true;
}

void TestLifecycle::deeplyNestedThemeFallsBack()
{
    QFETCH(bool, binary);
    QTemporaryDir scratch;
    const QString bundle = copyBundle(scratch.path(), QStringLiteral("Deep Theme"));
    QVERIFY(!bundle.isEmpty());
    QFile theme(bundle + QStringLiteral("/Contents/Resources/BrimlowUI.plist"));
    QVERIFY(theme.open(QIODevice::WriteOnly | QIODevice::Truncate));
    const QByteArray content = TestSupport::nestedPlist(200000, binary);
    QCOMPARE(theme.write(content), content.size());
    // The file object lives until the end of the test, so it is closed here by hand; otherwise
    // buffered content might not be on disk when the program reads it.
    theme.close();

    // The theme is damaged, so its defaults apply: the program runs and quits as usual.
    TestSupport::TemporaryHome home;
    QProcess program;
    startProgram(program, bundle, home);
    stopWith(program, SIGTERM);
    // A folder that does not exist lists as empty too, so this holds whether or not the program
    // creates it at start.
    QVERIFY(QDir(home.stateHome() + QStringLiteral("/brimlow-pdf-compressor/crashes"))
                .entryList(QDir::Files)
                .isEmpty());
}

void TestLifecycle::crashWritesASymbolizedReport_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("header");
    QTest::addColumn<QString>("expectedFrame"); // empty: the trace may be cut short
    // The header texts stop inside the bracket because the report is only compared by its
    // beginning. Whatever follows the signal's name is left open.
    QTest::newRow("segmentation fault")
        << "segv" << "crashed: signal 11 (SIGSEGV" << "crashInsideKnownFunction";
    QTest::newRow("abort") << "abort" << "crashed: signal 6 (SIGABRT" << "main";
    // Symbolizing needs the allocator, whose lock the crash left taken: the report keeps its
    // header and the process still ends.
    QTest::newRow("abort inside the allocator") << "allocator" << "crashed: signal 6 (SIGABRT"
                                                << QString();
}

void TestLifecycle::crashWritesASymbolizedReport()
{
    QFETCH(QString, mode);
    QFETCH(QString, header);
    QFETCH(QString, expectedFrame);
    TestSupport::TemporaryHome home;
    QTemporaryDir workingDirectory;
    QProcess target;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_STATE_HOME"), home.stateHome());
    target.setProcessEnvironment(environment);
    // An empty directory of its own makes any stray file visible: the last check requires that it
    // is still empty.
    target.setWorkingDirectory(workingDirectory.path());
    target.start(QStringLiteral(TEST_CRASH_TARGET), {mode});
    QVERIFY(target.waitForFinished(30000));
    // CrashExit means that the process died of a signal, so writing the report must not turn the
    // crash into an ordinary exit.
    QCOMPARE(target.exitStatus(), QProcess::CrashExit);

    const QDir reports(home.stateHome() + QStringLiteral("/brimlow-pdf-compressor/crashes"));
    const QStringList files = reports.entryList(QDir::Files);
    // One crash gives one file. A second one would mean that the report was started twice.
    QCOMPARE(files.size(), 1);
    const QString report = reports.filePath(files.first());
    // The target must print the full path of its report, so that a user can find it.
    QVERIFY(QString::fromUtf8(target.readAllStandardError()).contains(report));
    QFile file(report);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    QVERIFY2(text.startsWith(QStringLiteral("Brimlow PDF Compressor ") + header), qPrintable(text));
    // With no expected frame, neither the function nor the source file is looked for; the header
    // checked above is then all that is required of the report.
    if (!expectedFrame.isEmpty()) {
        QVERIFY2(text.contains(expectedFrame), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("crashtarget.cpp")), qPrintable(text));
    }
    QVERIFY(QDir(workingDirectory.path()).isEmpty());
}

QString TestLifecycle::bundleWithScript(const QString &parent, const QByteArray &body)
{
    // The name is fixed, so call this once for each parent folder. A second call would find the
    // folder there, and cp would put its copy inside the first.
    const QString bundle = copyBundle(parent, QStringLiteral("Fake Bundle"));
    if (bundle.isEmpty())
        return QString();
    const QString script = bundle + QStringLiteral("/Contents/Resources/ps2pdfwr");
    if (!QFile::remove(script) || TestSupport::writeScript(script, body).isEmpty())
        return QString();
    return bundle;
}

QString TestLifecycle::bundleWithEndlessScript(const QString &folder, const QString &log)
{
    // The log line comes last, so a test that sees it knows that the partial output and the
    // temporary piece already exist. It is appended, which lets several programs share one log,
    // and exec keeps the logged pid for the sleep.
    return bundleWithScript(folder, QByteArray("#!/bin/sh\nfor last; do :; done\n"
                                               "printf '%%PDF-1.4 partial' > \"$last\"\n"
                                               "echo piece > \"$TMPDIR/gs_Ab12Cd\"\n"
                                               "echo \"$PPID $$ $last\" >> '")
                                + QFile::encodeName(log) + QByteArray("'\nexec sleep 60\n"));
}

QList<QStringList> TestLifecycle::scriptLog(const QString &path)
{
    QList<QStringList> lines;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return lines;
    // The newline at the end of the log leaves an empty last piece, which is skipped so that the
    // number of lines equals the number of runs.
    for (const QString &line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        if (line.isEmpty())
            continue;
        QStringList fields = line.split(QLatin1Char(' '));
        // A path may hold spaces, so surplus pieces are joined again: "120 345 /a b/output.pdf"
        // splits into four fields, and the fourth goes back onto the third to give "/a
        // b/output.pdf". Shorter lines stay as they are, so callers check the size or use value().
        while (fields.size() > 3)
            fields[2] += QLatin1Char(' ') + fields.takeAt(3);
        lines.append(fields);
    }
    return lines;
}

QString TestLifecycle::startBus(QProcess &daemon)
{
    // With --nofork the daemon stays the very process that `daemon` controls, so killing that
    // object ends the bus. The caller has to do this; nothing here stops it.
    daemon.start(QStringLiteral("dbus-daemon"),
                 {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address")});
    if (!daemon.waitForStarted())
        return QString();
    // The address may arrive in pieces, so this reads on until a whole line is there. A daemon
    // that exits or stays silent for ten seconds gives an empty address.
    while (!daemon.canReadLine()) {
        if (!daemon.waitForReadyRead(10000))
            return QString();
    }
    return QString::fromUtf8(daemon.readLine()).trimmed();
}

bool TestLifecycle::nameTaken(const QString &address)
{
    QProcess ask;
    // The question goes to the bus itself and not to the program, so it can be asked before the
    // program owns its name. A failed or late answer counts as not taken, which suits a caller
    // that polls.
    ask.start(QStringLiteral("dbus-send"),
              {QStringLiteral("--bus=") + address, QStringLiteral("--print-reply"),
               QStringLiteral("--dest=org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
               QStringLiteral("org.freedesktop.DBus.NameHasOwner"), QStringLiteral("string:") + serviceName});
    return ask.waitForFinished(10000) && ask.exitCode() == 0
        && ask.readAllStandardOutput().contains("boolean true");
}

bool TestLifecycle::processGone(qint64 pid)
{
    if (::kill(pid_t(pid), 0) != 0)
        return true;
    // An orphan that died stays a zombie until whoever adopted it reaps it.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    // The process may vanish between the two looks, and then its stat file is gone too.
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray fields = stat.readAll();
    // The process name stands in brackets and may itself hold spaces or brackets, so the search
    // starts from the last one. In "345 (sleep) S 1" that is index 10, and the state letter is at
    // 12: S is alive, Z a zombie, X dead.
    const qsizetype state = fields.lastIndexOf(')') + 2;
    return state < fields.size() && (fields.at(state) == 'Z' || fields.at(state) == 'X');
}

void TestLifecycle::quitAndCheck(QProcess &process)
{
    QCOMPARE(process.state(), QProcess::Running);
    ::kill(pid_t(process.processId()), SIGTERM);
    QVERIFY(process.waitForFinished(10000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
}

void TestLifecycle::quitCleanUpRemovesOnlyFilesItMade_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("removed");
    const QString file = QStringLiteral("file");
    // Every output the program names, as each job numbers it and while it is being written.
    for (const QString &suffix : TemporaryNames::outputSuffixes()) {
        // A name with no number, with zero and with two digits, each combined with every suffix
        // the program uses.
        for (const QString &stem : {QStringLiteral("output"), QStringLiteral("output0"), QStringLiteral("output12")}) {
            const QString name = stem + suffix + QStringLiteral(".pdf");
            QTest::newRow(qPrintable(name)) << name << file << true;
            // The name as it is while being written: six more characters follow the partial
            // suffix. Of the names to keep below, output.pdf.partial-abc ends in only three.
            const QString partial = name + TemporaryNames::partialSuffix() + QStringLiteral("Zz9yX8");
            QTest::newRow(qPrintable(partial)) << partial << file << true;
        }
    }
    // Near misses, each of which a pattern that is slightly too wide would delete: a changed case,
    // text before or after the name, a hyphen before the number, or a suffix the program does not
    // use.
    for (const char *name : {"notes.pdf", "pdf-output", "output.txt", "Output.pdf", ".output.pdf",
                             "output.PDF", "myoutput.pdf", "output.pdf.bak", "output-1.pdf",
                             "output.pdf.partial-abc", "output.final.pdf"})
        QTest::newRow(name) << QString::fromLatin1(name) << file << false;
    // Folders, links and pipes may carry a name that would be removed as a plain file. What the
    // entry is counts as well as its name.
    QTest::newRow("folder output-pdf/") << "output-pdf" << "folder" << false;
    QTest::newRow("folder output.pdf/") << "output.pdf" << "folder" << false;
    QTest::newRow("file in a folder") << "old/output.pdf" << file << false;
    QTest::newRow("link to a file outside") << "output9.pdf" << "link to file" << false;
    QTest::newRow("link to a folder outside") << "output2.pdf" << "link to folder" << false;
    QTest::newRow("dangling link") << "output7.pdf" << "dangling link" << false;
    QTest::newRow("named pipe") << "output6.pdf" << "pipe" << false;
}

void TestLifecycle::quitCleanUpRemovesOnlyFilesItMade()
{
    QFETCH(QString, entry);
    QFETCH(QString, kind);
    QFETCH(bool, removed);
    // This test uses the working folder code inside the test process. The bundle and the temporary
    // home are set up first, as the path depends on them.
    TestSupport::useBuiltBundle();
    TestSupport::TemporaryHome home;
    QVERIFY(WorkingFolder::ensureExists());
    const QDir folder(workingFolder(home));
    // Releasing deletes files, so the test first makes sure that the folder in use is the
    // temporary one.
    QCOMPARE(WorkingFolder::path(), folder.path());

    // Things outside the folder that a link may point at; they must survive whatever happens.
    QTemporaryDir outside;
    const QString outsideFile = outside.filePath(QStringLiteral("target.pdf"));
    const QString outsideFolder = outside.filePath(QStringLiteral("folder"));
    QVERIFY(QDir().mkpath(outsideFolder));
    for (const QString &name : {outsideFile, outsideFolder + QStringLiteral("/output.pdf")}) {
        QFile made(name);
        QVERIFY(made.open(QIODevice::WriteOnly));
        made.write("x");
    }

    const QString target = folder.filePath(entry);
    const QByteArray native = QFile::encodeName(target);
    if (kind == QLatin1String("file")) {
        // Needed for old/output.pdf, whose folder does not exist yet. For the other names the
        // folder is already there and mkpath simply succeeds.
        QVERIFY(QDir().mkpath(QFileInfo(target).absolutePath()));
        QFile made(target);
        QVERIFY(made.open(QIODevice::WriteOnly));
        made.write("x");
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(target + QStringLiteral("/inner")));
        QFile inner(target + QStringLiteral("/inner/output.pdf"));
        QVERIFY(inner.open(QIODevice::WriteOnly));
    } else if (kind == QLatin1String("link to file")) {
        QVERIFY(QFile::link(outsideFile, target));
    } else if (kind == QLatin1String("link to folder")) {
        QVERIFY(QFile::link(outsideFolder, target));
    } else if (kind == QLatin1String("dangling link")) {
        QVERIFY(QFile::link(outside.filePath(QStringLiteral("gone.pdf")), target));
    } else {
        // The last branch takes every kind not named above, which in the table is only the pipe.
        QCOMPARE(::mkfifo(native.constData(), 0600), 0);
    }

    // This is the clean-up being tested. The planted files were closed at the end of their blocks,
    // so they are complete by now.
    WorkingFolder::release();

    // lstat looks at the entry itself. An ordinary existence check follows links, so the dangling
    // link would seem removed although it is still there.
    struct stat left = {};
    QCOMPARE(::lstat(native.constData(), &left) != 0, removed);
    // The folder must keep its content as well, even though the file inside has a name that is
    // removed at the top level.
    if (kind == QLatin1String("folder"))
        QVERIFY(QFileInfo::exists(target + QStringLiteral("/inner/output.pdf")));
    QVERIFY(QFileInfo(outsideFile).isFile());
    QVERIFY(QFileInfo::exists(outsideFolder + QStringLiteral("/output.pdf")));
    QVERIFY(folder.exists());
}

void TestLifecycle::secondLaunchHandsItsFilesToTheRunningProgram_data()
{
    QTest::addColumn<bool>("withFiles");
    QTest::newRow("two files") << true;
    QTest::newRow("no files") << false;
}

void TestLifecycle::secondLaunchHandsItsFilesToTheRunningProgram()
{
    QFETCH(bool, withFiles);
    QTemporaryDir scratch;
    const QString log = scratch.filePath(QStringLiteral("runs.log"));
    // A stand-in for Ghostscript that records which program started it and fails at once.
    const QString bundle = bundleWithScript(
        scratch.path(), QByteArray("#!/bin/sh\necho \"$PPID $$\" >> '") + QFile::encodeName(log)
                            + QByteArray("'\nexit 1\n"));
    QVERIFY(!bundle.isEmpty());
    // Its size serves again below as the expected number of script runs: 2 with files, 0 without.
    QStringList arguments;
    if (withFiles) {
        // One relative to the second launch's own folder, one a file URL with characters URLs escape.
        QVERIFY(TestSupport::writePdf(scratch.filePath(QStringLiteral("first one.pdf")), 1));
        QVERIFY(TestSupport::writePdf(scratch.filePath(QStringLiteral("100% #2.pdf")), 2));
        // The relative name makes sense only in the second launch's directory, so it has to be
        // resolved before it is handed over. The URL form of "100% #2.pdf" ends in
        // "100%25%20%232.pdf", which must be decoded exactly once.
        arguments << QStringLiteral("first one.pdf")
                  << QUrl::fromLocalFile(scratch.filePath(QStringLiteral("100% #2.pdf")))
                         .toString(QUrl::FullyEncoded);
    }

    QProcess daemon;
    const QString address = startBus(daemon);
    QVERIFY2(!address.isEmpty(), "no private session bus");
    // The guard is created before the programs, so it runs after their objects are destroyed, and
    // it stops the daemon even when a check returns early.
    const auto stopBus = qScopeGuard([&daemon] {
        daemon.kill();
        daemon.waitForFinished();
    });

    TestSupport::TemporaryHome home;
    QProcess first;
    startProgram(first, bundle, home, {}, address);
    // The first program must own the name before the second starts, or the two could race and the
    // second become the one that stays.
    QTRY_VERIFY_WITH_TIMEOUT(nameTaken(address), 15000);

    QProcess second;
    second.setWorkingDirectory(scratch.path());
    startProgram(second, bundle, home, arguments, address);
    QVERIFY2(second.waitForFinished(15000), "the second launch kept running");
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);

    // The running program compresses the handed files one after the other.
    QTRY_COMPARE_WITH_TIMEOUT(scriptLog(log).size(), arguments.size(), 30000);
    // The parent pid of each script shows who ran it. Both jobs must belong to the first program,
    // although the second was given the files.
    for (const QStringList &run : scriptLog(log))
        QCOMPARE(run.value(0).toLongLong(), first.processId());
    // The last job removes its private folder just after its Ghostscript has written the log.
    QTRY_COMPARE_WITH_TIMEOUT(
        QDir(workingFolder(home)).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList(), 10000);
    quitAndCheck(first);
}

void TestLifecycle::withoutABusEachProgramKeepsItsOwnFiles_data()
{
    QTest::addColumn<QString>("ending");
    QTest::newRow("second quits first") << "second quits";
    QTest::newRow("first quits first") << "first quits";
    QTest::newRow("second killed, a third starts") << "second killed";
}

void TestLifecycle::withoutABusEachProgramKeepsItsOwnFiles()
{
    QFETCH(QString, ending);
    // Declared before the programs so that it is destroyed after them, and its scripts and scratch
    // folder outlast everything that uses them.
    const EndlessRun endless;
    QVERIFY(endless.ready);
    const QString &log = endless.log;
    const QString &bundle = endless.bundle;
    const QString &source = endless.source;

    TestSupport::TemporaryHome home;
    // Finds the first log line whose parent pid is that of the given program and returns the whole
    // line, of which field 2 is the output path. The list is empty until that program's script has
    // written, so it can be polled.
    const auto outputOf = [&log](const QProcess &program) {
        for (const QStringList &run : scriptLog(log)) {
            if (run.size() == 3 && run.at(0).toLongLong() == program.processId())
                return run;
        }
        return QStringList();
    };
    // With no bus address both programs get the unreachable one, so neither can find the other and
    // both run the same source with the same home.
    QProcess first;
    startProgram(first, bundle, home, {source});
    QTRY_VERIFY_WITH_TIMEOUT(!outputOf(first).isEmpty(), 15000);
    QProcess second;
    startProgram(second, bundle, home, {source});
    QTRY_VERIFY_WITH_TIMEOUT(!outputOf(second).isEmpty(), 15000);

    const QString firstOutput = outputOf(first).at(2);
    const QString secondOutput = outputOf(second).at(2);
    const QString secondFolder = QFileInfo(secondOutput).absolutePath();
    // Compared by folder, because both programs may use the same file name. The second one's
    // folder must also lie below the shared working folder and be closed to group and others.
    QVERIFY2(QFileInfo(firstOutput).absolutePath() != secondFolder, qPrintable(secondFolder));
    QVERIFY(secondFolder.startsWith(workingFolder(home) + QLatin1Char('/')));
    QCOMPARE(QFileInfo(secondFolder).permissions() & 0x0077, QFileDevice::Permissions());
    QVERIFY(QFileInfo::exists(firstOutput) && QFileInfo::exists(secondOutput));

    // The first program's quit may remove only its own output. The second one's file must survive
    // it and go, together with its folder, when the second quits.
    if (ending == QLatin1String("first quits")) {
        quitAndCheck(first);
        QVERIFY(!QFileInfo::exists(firstOutput));
        QVERIFY(QFileInfo::exists(secondOutput));
        quitAndCheck(second);
        QVERIFY(!QFileInfo::exists(secondOutput));
        QVERIFY(!QFileInfo::exists(secondFolder));
        return;
    }
    if (ending == QLatin1String("second quits")) {
        quitAndCheck(second);
    } else {
        ::kill(pid_t(second.processId()), SIGKILL);
        // SIGKILL cannot be handled, so the program gets no chance to clean up. The next check
        // confirms that the leftover exists; without it the removal by the third program would
        // prove nothing.
        QVERIFY(second.waitForFinished(10000));
        QVERIFY(QFileInfo::exists(secondOutput));
        // The next start clears what the dead program left, and only that.
        QProcess third;
        startProgram(third, bundle, home);
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(secondOutput), 15000);
        quitAndCheck(third);
    }
    // These checks serve both remaining endings: the second program's files are gone, removed by
    // itself or by the third, while the first one's output is untouched because it is still
    // running.
    QVERIFY(QFileInfo::exists(firstOutput));
    QVERIFY(!QFileInfo::exists(secondOutput));
    QVERIFY(!QFileInfo::exists(secondFolder));
    quitAndCheck(first);
    QVERIFY(!QFileInfo::exists(firstOutput));
}

void TestLifecycle::ghostscriptDiesWithTheProgram_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("killed") << int(SIGKILL);
    // Sent from outside, SIGSEGV takes the program through its crash path without needing a real
    // fault.
    QTest::newRow("crashed") << int(SIGSEGV);
}

void TestLifecycle::ghostscriptDiesWithTheProgram()
{
    QFETCH(int, signal);
    const EndlessRun endless;
    QVERIFY(endless.ready);
    const QString &log = endless.log;
    const QString &bundle = endless.bundle;
    const QString &source = endless.source;

    TestSupport::TemporaryHome home;
    QProcess program;
    startProgram(program, bundle, home, {source});
    // One source gives one script run, and its log line is written after its files, so the output
    // checked below must already exist.
    QTRY_COMPARE_WITH_TIMEOUT(scriptLog(log).size(), 1, 15000);
    const QStringList run = scriptLog(log).first();
    QCOMPARE(run.size(), 3);
    const qint64 child = run.at(1).toLongLong();
    const QString partial = run.at(2);
    // A program alone in its home writes straight into the working folder and not into a subfolder
    // of it.
    QCOMPARE(QFileInfo(partial).absolutePath(), workingFolder(home));
    QVERIFY(QFileInfo::exists(partial));
    // Makes sure that the child is alive before the kill, since otherwise its absence afterwards
    // would say nothing about the program.
    QVERIFY2(!processGone(child), "Ghostscript ended while the program lived");

    ::kill(pid_t(program.processId()), signal);
    QVERIFY(program.waitForFinished(30000));
    // Both rows end by signal, so the ordinary clean-up at quit does not account for what is
    // checked from here on.
    QCOMPARE(program.exitStatus(), QProcess::CrashExit);
    QTRY_VERIFY2_WITH_TIMEOUT(processGone(child), "Ghostscript outlived the program", 3000);

    // Leftovers of a dead run go at the next start; other files stay.
    const QDir folder(workingFolder(home));
    // Every output the program names, as a killed job of any number may leave it.
    QStringList planted;
    for (const QString &suffix : TemporaryNames::outputSuffixes())
        planted << QStringLiteral("output3") + suffix + QStringLiteral(".pdf")
                << QStringLiteral("output4") + suffix + QStringLiteral(".pdf") + TemporaryNames::partialSuffix()
                       + QStringLiteral("Ab12Cd");
    // An unrelated file among the leftovers, to show that the next start does not simply empty the
    // folder.
    const QString kept = QStringLiteral("keep.txt");
    for (const QString &name : planted + QStringList{kept}) {
        QFile file(folder.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    // A drag out of the killed window: a link to its output in a folder of its own.
    const QString dragFolder = folder.filePath(TemporaryNames::dragFolderTemplate().chopped(6) + QStringLiteral("AbCdEf"));
    QVERIFY(QDir().mkpath(dragFolder + QStringLiteral("/0")));
    QVERIFY(TestSupport::writeFile(dragFolder + QStringLiteral("/0/Brimlow-report.pdf"), "a copy"));
    // The killed run's job folder still holds Ghostscript's pieces of the document.
    const QStringList jobs = folder.entryList({QStringLiteral("job-*")}, QDir::Dirs | QDir::NoSymLinks);
    // The check for exactly one job folder matters because the links below are planted in the
    // first one found.
    QCOMPARE(jobs.size(), 1);
    const QString killedJob = folder.filePath(jobs.first());
    QVERIFY(QFileInfo::exists(killedJob + QStringLiteral("/gs_Ab12Cd")));
    // Inside a job folder links are removed, never followed; links and other names outside are kept.
    QTemporaryDir outside;
    const QString outsideFile = outside.filePath(QStringLiteral("kept.pdf"));
    QVERIFY(TestSupport::writeFile(outsideFile, "x"));
    QVERIFY(QFile::link(outsideFile, killedJob + QStringLiteral("/gs_link")));
    QVERIFY(QDir().mkpath(killedJob + QStringLiteral("/inner")));
    // Following this link would delete the content of `outside`, including the file that is
    // checked at the end.
    QVERIFY(QFile::link(outside.path(), killedJob + QStringLiteral("/inner/gs_folder_link")));
    // A link whose name looks like a job folder, and below it a real folder that merely begins
    // with job-. The next start has to leave both.
    const QString linkedJob = folder.filePath(QStringLiteral("job-Zz99Yy"));
    QVERIFY(QFile::link(outside.path(), linkedJob));
    const QString otherFolder = folder.filePath(QStringLiteral("job-notes"));
    QVERIFY(QDir().mkpath(otherFolder));

    QProcess next;
    startProgram(next, bundle, home);
    QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(partial) && !folder.exists(planted.constLast()), 15000);
    // A link whose target is gone also counts as not existing, so the second half makes sure that
    // nothing at all is left under that name.
    QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(killedJob) && !QFileInfo(killedJob).isSymLink(), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(dragFolder), 15000);
    for (const QString &name : std::as_const(planted))
        QVERIFY2(!folder.exists(name), qPrintable(name));
    QVERIFY(folder.exists(kept));
    // Tested as a link, because an existence check would look at the folder it points to.
    QVERIFY(QFileInfo(linkedJob).isSymLink());
    QVERIFY(QFileInfo(otherFolder).isDir());
    QVERIFY(QFileInfo(outsideFile).isFile());
    quitAndCheck(next);
}

// The script logs what it finds before it deletes anything, so the second log line shows the
// folder as the program prepared it for the second job. Its exit code 1 makes each job fail, and
// the program has to go on to the next file all the same.
void TestLifecycle::deletedWorkingFolderIsMadeAgainForTheNextJob()
{
    QTemporaryDir scratch;
    const QString log = scratch.filePath(QStringLiteral("runs.log"));
    // Exists once the first run has deleted the folder. Later runs see it and delete nothing.
    const QString marker = scratch.filePath(QStringLiteral("deleted"));
    // The first run deletes the working folder; every run records the mode of the folder it was
    // given to write into ("none" when it is missing).
    const QString bundle = bundleWithScript(
        scratch.path(),
        QByteArray("#!/bin/sh\nfor last; do :; done\ndir=$(dirname \"$last\")\n"
                   "mode=$(stat -c %a \"$dir\" 2>/dev/null || echo none)\n"
                   "echo \"$PPID $mode $dir\" >> '")
            + QFile::encodeName(log) + QByteArray("'\nif [ ! -e '") + QFile::encodeName(marker)
            + QByteArray("' ]; then touch '") + QFile::encodeName(marker)
            + QByteArray("'; rm -rf \"$dir\"; fi\nexit 1\n"));
    QVERIFY(!bundle.isEmpty());
    const QString first = scratch.filePath(QStringLiteral("first.pdf"));
    const QString second = scratch.filePath(QStringLiteral("second.pdf"));
    QVERIFY(TestSupport::writePdf(first, 1));
    QVERIFY(TestSupport::writePdf(second, 2));

    TestSupport::TemporaryHome home;
    QProcess program;
    startProgram(program, bundle, home, {first, second});
    QTRY_COMPARE_WITH_TIMEOUT(scriptLog(log).size(), 2, 30000);
    QVERIFY(QFileInfo::exists(marker));
    // The two jobs append to the log in turn, so index 1 is the run after the deletion.
    const QStringList again = scriptLog(log).at(1);
    // Here the second field is the folder's octal mode and not a pid. "none" would mean that the
    // folder was not made again, and any mode other than 700 that it came back with different
    // rights.
    QCOMPARE(again.value(1), QStringLiteral("700"));
    QCOMPARE(again.value(2), workingFolder(home));
    quitAndCheck(program);
}

// Supplies main with an application object and runs the slots. The class has Q_OBJECT and is
// defined in a source file, so its generated moc code has to be included after it.
QTEST_MAIN(TestLifecycle)
#include "tst_lifecycle.moc"
