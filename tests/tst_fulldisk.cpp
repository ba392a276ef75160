#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

// The command line on a full disk, made with a small memory file system mounted in a mount
// namespace of the program's own (unshare): where that is not allowed, the tests are skipped.
class TestFullDisk : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void aFullFolderIsNamed_data();
    void aFullFolderIsNamed();

private:
    struct Run
    {
        int exitCode = -1;
        QStringList out;
        QString left; // what the small file system held once the program had ended
    };
    // Runs the program with `small`, a new file system of `kilobytes`, mounted over `folder`.
    Run runOnSmallDisk(const QString &folder, int kilobytes, const QStringList &arguments,
                       const QProcessEnvironment &variables) const;

    QTemporaryDir m_dir;
    QString m_source;
};

void TestFullDisk::initTestCase()
{
    QVERIFY(m_dir.isValid());
    TestSupport::useBuiltBundle();
    if (QStandardPaths::findExecutable(QStringLiteral("unshare")).isEmpty())
        QSKIP("unshare is not installed");
    const QString probe = m_dir.filePath(QStringLiteral("probe"));
    QDir().mkpath(probe);
    QProcess mount;
    mount.start(QStringLiteral("unshare"), {QStringLiteral("-rm"), QStringLiteral("sh"), QStringLiteral("-c"),
                                            QStringLiteral("mount -t tmpfs -o size=64k tmpfs \"$1\""), QStringLiteral("sh"), probe});
    if (!mount.waitForFinished(30000) || mount.exitCode() != 0)
        QSKIP("a small file system cannot be mounted here (no user or mount namespaces)");
    m_source = m_dir.filePath(QStringLiteral("report.pdf"));
    QVERIFY(TestSupport::writePdf(m_source, 12));
}

TestFullDisk::Run TestFullDisk::runOnSmallDisk(const QString &folder, int kilobytes, const QStringList &arguments,
                                               const QProcessEnvironment &variables) const
{
    QDir().mkpath(folder);
    QProcess program;
    program.setProcessEnvironment(TestSupport::headlessEnvironment(variables));
    const QString script = QStringLiteral(
        "mount -t tmpfs -o size=%1k tmpfs \"$1\" || exit 99\n"
        "folder=$1; shift\n"
        "\"$@\"; status=$?\n"
        "ls -A \"$folder\" >&2\n"
        "exit $status").arg(kilobytes);
    program.start(QStringLiteral("unshare"), QStringList{QStringLiteral("-rm"), QStringLiteral("sh"), QStringLiteral("-c"),
                                                        script, QStringLiteral("sh"), folder,
                                                        QStringLiteral(TEST_APP_EXECUTABLE)}
                                               + arguments);
    Run run;
    if (!program.waitForFinished(240000) || program.exitStatus() != QProcess::NormalExit)
        return run;
    run.exitCode = program.exitCode();
    run.out = QString::fromLocal8Bit(program.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The program's own lines come first; ls lists the folder's entries last, one per line.
    const QStringList errors = QString::fromLocal8Bit(program.readAllStandardError()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &line : errors) {
        if (!line.contains(QLatin1Char(' ')) && !line.contains(QLatin1Char(':')))
            run.left += line + QLatin1Char(' ');
    }
    return run;
}

void TestFullDisk::aFullFolderIsNamed_data()
{
    QTest::addColumn<QString>("full"); // "temporary" (TMPDIR) or "output" (--output-dir)
    QTest::addColumn<QString>("quality");
    // The job's own files: the lossless copy and Ghostscript's both fail to fit.
    QTest::newRow("temporary folder, automatic") << QStringLiteral("temporary") << QStringLiteral("automatic");
    QTest::newRow("temporary folder, fixed size") << QStringLiteral("temporary") << QStringLiteral("ebook");
    // The copy saved at the end.
    QTest::newRow("output folder") << QStringLiteral("output") << QStringLiteral("automatic");
}

void TestFullDisk::aFullFolderIsNamed()
{
    QFETCH(QString, full);
    QFETCH(QString, quality);
    const QString folder = m_dir.filePath(QStringLiteral("small %1 %2").arg(full, quality));
    const QByteArray sourceBytes = TestSupport::readFile(m_source);
    QProcessEnvironment variables;
    variables.insert(QStringLiteral("XDG_DATA_HOME"), m_dir.filePath(QStringLiteral("data")));
    QStringList arguments{QStringLiteral("--compress"), QStringLiteral("--quality"), quality};
    if (full == QLatin1String("temporary"))
        variables.insert(QStringLiteral("TMPDIR"), folder);
    else
        arguments << QStringLiteral("--output-dir") << folder;
    arguments << m_source;

    const Run run = runOnSmallDisk(folder, 8, arguments, variables);

    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.out.size(), 1);
    const QString said = run.out.first();
    QVERIFY2(said.startsWith(m_source + QStringLiteral(": not compressed: There is not enough space in the folder ")
                             + QDir::toNativeSeparators(folder)),
             qPrintable(said));
    QVERIFY2(run.left.isEmpty(), qPrintable(run.left));
    QCOMPARE(TestSupport::readFile(m_source), sourceBytes);
}

QTEST_MAIN(TestFullDisk)
#include "tst_fulldisk.moc"
