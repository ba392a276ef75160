#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/types.h>

// Start-up and quit of the real program: its working folder, its clean-up, its refusals of a broken
// bundle, and its crash reports.
class TestLifecycle : public QObject
{
    Q_OBJECT

private slots:
    void startCreatesPrivateWorkingFolder();
    void quitRemovesExactlyTheTemporaryOutputs_data();
    void quitRemovesExactlyTheTemporaryOutputs();
    void quitStopsARunningJobFirst();
    void movedBundleStillStarts_data();
    void movedBundleStillStarts();
    void brokenPackagingStopsBeforeAnyWindow_data();
    void brokenPackagingStopsBeforeAnyWindow();
    void crashWritesASymbolizedReport_data();
    void crashWritesASymbolizedReport();

private:
    // Copies the built bundle into `parent`/`name`, keeping the script link.
    static QString copyBundle(const QString &parent, const QString &name);
    static void startProgram(QProcess &process, const QString &bundle, const TestSupport::TemporaryHome &home,
                             const QStringList &arguments = {});
    static void stopWith(QProcess &process, int signal);
    static QString workingFolder(const TestSupport::TemporaryHome &home);
};

QString TestLifecycle::copyBundle(const QString &parent, const QString &name)
{
    const QString target = parent + QLatin1Char('/') + name;
    QProcess copy;
    copy.start(QStringLiteral("cp"), {QStringLiteral("-a"), QStringLiteral(TEST_BUNDLE_DIR), target});
    if (!copy.waitForFinished() || copy.exitCode() != 0)
        return QString();
    return target;
}

void TestLifecycle::startProgram(QProcess &process, const QString &bundle,
                                 const TestSupport::TemporaryHome &home, const QStringList &arguments)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.dataHome());
    environment.insert(QStringLiteral("XDG_STATE_HOME"), home.stateHome());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(environment);
    process.setProgram(bundle + QStringLiteral("/Contents/brimlow-pdf-compressor"));
    process.setArguments(arguments);
    process.start();
    QVERIFY(process.waitForStarted());
}

void TestLifecycle::stopWith(QProcess &process, int signal)
{
    // Give the program time to install its handlers before asking it to quit.
    QTest::qWait(2500);
    QCOMPARE(process.state(), QProcess::Running);
    ::kill(pid_t(process.processId()), signal);
    QVERIFY(process.waitForFinished(10000));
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
    const QFileInfo folder(workingFolder(home));
    QVERIFY(folder.isDir());
    QCOMPARE(folder.permissions() & 0x0077, QFileDevice::Permissions());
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
    QVERIFY(QDir().mkpath(folder.filePath(QStringLiteral("old"))));
    QVERIFY(QDir().mkpath(folder.filePath(QStringLiteral("output-pdf/inner"))));
    const QStringList removed{QStringLiteral("output.pdf"), QStringLiteral("output7.pdf")};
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

    for (const QString &name : removed)
        QVERIFY2(!folder.exists(name), qPrintable(name));
    QVERIFY(!folder.exists(QStringLiteral("output-pdf")));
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
    QVERIFY(QFile::remove(script));
    const QString pidFile = scratch.path() + QStringLiteral("/child.pid");
    TestSupport::writeScript(script, QByteArray("#!/bin/sh\n"
                                                "for last; do :; done\n"
                                                "echo $$ > '") + QFile::encodeName(pidFile)
                                         + QByteArray("'\nprintf '%%PDF-1.4 partial' > \"$last\"\n"
                                                      "exec sleep 60\n"));
    const QString source = scratch.path() + QStringLiteral("/source.pdf");
    QVERIFY(TestSupport::writePdf(source, 2));

    TestSupport::TemporaryHome home;
    QProcess program;
    startProgram(program, bundle, home, {source});
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(pidFile).size() > 0, 15000);
    const QString partial = workingFolder(home) + QStringLiteral("/output.ghostscript.pdf");
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(partial), 5000);
    QFile pid(pidFile);
    QVERIFY(pid.open(QIODevice::ReadOnly));
    const pid_t child = pid_t(pid.readAll().trimmed().toLongLong());
    QVERIFY(child > 0);

    QElapsedTimer quitTime;
    quitTime.start();
    ::kill(pid_t(program.processId()), SIGTERM);
    QVERIFY(program.waitForFinished(10000));
    QVERIFY2(quitTime.elapsed() < 5000, "the quit waited for the job");
    QCOMPARE(program.exitCode(), 0);
    QVERIFY(!QFileInfo::exists(partial));
    QVERIFY(!QFileInfo::exists(workingFolder(home) + QStringLiteral("/output.pdf")));
    QTRY_VERIFY_WITH_TIMEOUT(::kill(child, 0) != 0, 5000);
}

void TestLifecycle::movedBundleStillStarts_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("spaces") << "My Apps/Brimlow PDF Compressor";
    QTest::newRow("percent signs") << "100% apps/a%20b";
}

void TestLifecycle::movedBundleStillStarts()
{
    QFETCH(QString, name);
    QTemporaryDir scratch;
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
    QTest::newRow("settings resource missing") << "Contents/Resources/BrimlowSetting.plist"
                                               << QByteArray() << "BrimlowSetting.plist";
    QTest::newRow("settings resource unreadable") << "Contents/Resources/BrimlowSetting.plist"
                                                  << QByteArray("<plist><dict>") << "BrimlowSetting.plist";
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
    QVERIFY(QFile::remove(target));
    if (!content.isEmpty()) {
        QFile broken(target);
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write(content);
    }

    TestSupport::TemporaryHome home;
    QProcess program;
    startProgram(program, bundle, home);
    QVERIFY(program.waitForFinished(10000));
    QVERIFY(program.exitCode() != 0);
    const QString errors = QString::fromUtf8(program.readAllStandardError());
    QVERIFY2(errors.contains(QStringLiteral("cannot start")) && errors.contains(message),
             qPrintable(errors));
    QVERIFY(!QFileInfo::exists(workingFolder(home)));
}

void TestLifecycle::crashWritesASymbolizedReport_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("expectedFrame");
    QTest::newRow("segmentation fault") << "segv" << "crashInsideKnownFunction";
    QTest::newRow("abort") << "abort" << "main";
}

void TestLifecycle::crashWritesASymbolizedReport()
{
    QFETCH(QString, mode);
    QFETCH(QString, expectedFrame);
    TestSupport::TemporaryHome home;
    QTemporaryDir workingDirectory;
    QProcess target;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_STATE_HOME"), home.stateHome());
    target.setProcessEnvironment(environment);
    target.setWorkingDirectory(workingDirectory.path());
    target.start(QStringLiteral(TEST_CRASH_TARGET), {mode});
    QVERIFY(target.waitForFinished(30000));
    QCOMPARE(target.exitStatus(), QProcess::CrashExit);

    const QDir reports(home.stateHome() + QStringLiteral("/brimlow-pdf-compressor/crashes"));
    const QStringList files = reports.entryList(QDir::Files);
    QCOMPARE(files.size(), 1);
    const QString report = reports.filePath(files.first());
    QVERIFY(QString::fromUtf8(target.readAllStandardError()).contains(report));
    QFile file(report);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    QVERIFY2(text.contains(expectedFrame), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("crashtarget.cpp")), qPrintable(text));
    QVERIFY(QDir(workingDirectory.path()).isEmpty());
}

QTEST_MAIN(TestLifecycle)
#include "tst_lifecycle.moc"
