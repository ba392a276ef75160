/*
 * Exercises the saving of a compressed copy, from the choice of a free name through the copy that
 * never replaces a file to the Save As dialog and the reveal in a file manager. Tests of SavedCopy
 * work on plain files in a temporary folder made anew by init(). Dialog tests go through
 * makeFixture(), openDialog() and pressSave(), then read m_alerts, m_reasons and m_saved. The
 * dialog is reused, so openDialog() hands everything in again. A private D-Bus session bus is set
 * up before the first test, so that a reveal does not reach the desktop's own file manager.
 */
#include "base/fileurl.h"
#include "base/savedcopy.h"
#include "dialogs/filereveal.h"
#include "dialogs/reusablewindow.h"
#include "dialogs/saveasdialog.h"
#include "dialogs/useroutlets.h"
#include "history/historyrecord.h"
#include "ui/pointingbutton.h"
#include "testsupport.h"
#include "ui/theme.h"

#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// Bytes that differ all through, so a copy that skips or repeats a chunk is caught.
QByteArray patternBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    // The seed is fixed, so runs use the same bytes, and it must not be 0: xorshift would then
    // stay at 0 and yield nothing but zeros. From any other start it passes through all non-zero
    // 32-bit values before it repeats, far more than the 3 MiB asked for here.
    quint32 state = 2463534242u;
    for (qsizetype i = 0; i < size; ++i) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        bytes[i] = char(state);
    }
    return bytes;
}

QStringList entriesOf(const QString &folder)
{
    // Hidden and System make the listing complete: left-over dot files count, and so do links that
    // point nowhere, which QDir leaves out without System. The names come sorted, so they can be
    // compared with a plain list.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                  | QDir::NoDotAndDotDot);
}

// Lowers the largest file this process may write, so a copy fails half way as on a full disk.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        // Writing past the limit raises SIGXFSZ, which would end the process. With the signal
        // ignored, the write fails with an error instead and the copy can react. It stays ignored
        // after the object is gone.
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit limit = m_old;
        // Lowers the soft limit and keeps the hard one, so the destructor may raise it again
        // without privileges. The limit holds for whatever file the process writes, so the object
        // should live no longer than the call under test.
        limit.rlim_cur = bytes;
        m_active = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &m_old); }
    bool active() const { return m_active; }

private:
    rlimit m_old{};
    bool m_active = false;
};

// A file manager on the test's own bus: remembers what it was asked to show.
class FakeFileManager : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    QList<QStringList> shown;

public slots:
    // Name and parameters are what callers use over the bus, through ExportAllSlots and the
    // interface name above, so they must stay as they are although the startup id is not used.
    void ShowItems(const QStringList &uris, const QString &startupId)
    {
        Q_UNUSED(startupId);
        shown.append(uris);
    }
};

} // namespace

class TestSaving : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void chooseTarget_data();
    void chooseTarget();
    void longNamesAreCutToFit_data();
    void longNamesAreCutToFit();

    void copyExclusiveCopiesBytes_data();
    void copyExclusiveCopiesBytes();
    void copyExclusiveNeverReplaces();
    void copyExclusiveFailsWithoutLeavingFiles_data();
    void copyExclusiveFailsWithoutLeavingFiles();
    void copyExclusiveRemovesPartialCopy();
    void copyExclusiveIntoReadOnlyFolder();
    void saveCopyIntoReadOnlyFolderSaysWhy();
    void copiesKeepToTheOriginalsPermissions_data();
    void copiesKeepToTheOriginalsPermissions();

    void dialogProposesPath();
    void dialogWithoutHandOverShowsUnknown_data();
    void dialogWithoutHandOverShowsUnknown();
    void emptyPathIsRefused();
    void takenPathIsRefused_data();
    void takenPathIsRefused();
    void relativePathIsRefused();
    void doubledLeadingSlashIsThisMachinesPath();
    void nothingToSaveKeepsDialogOpen_data();
    void nothingToSaveKeepsDialogOpen();
    void failedCopySaysWhy_data();
    void failedCopySaysWhy();
    void missingExtensionIsAdded_data();
    void missingExtensionIsAdded();
    void saveCopiesAndHandsItOver_data();
    void saveCopiesAndHandsItOver();
    void savePassesOverLinkToNowhere();
    void saveWaitsWhileCompressing();
    void dialogIsReusedWithNewHandOver();
    void shownDialogFollowsNewHandOver();

    void revealShowsFileInFileManager();
    void revealWithoutFileManagerAnswersLater();

    void cleanupTestCase();

private:
    struct Fixture
    {
        QString source;
        QString output;
        QString folder;
        HistoryRecordPtr record;
    };

    // A source document, its compressed output in a work folder, and an empty chosen folder.
    Fixture makeFixture(const QString &folderName = QStringLiteral("chosen"));
    // Opens the dialog as the main window does: the record and the chosen folder handed in first.
    SaveAsDialog *openDialog(const HistoryRecordPtr &record, const QUrl &folder);
    QLineEdit *pathField() const;
    void pressSave();

    // A private session bus without service activation, so no real file manager is ever started.
    void startPrivateBus();

    QWidget m_main;
    // The main window's slot for the dialog.
    QPointer<SaveAsDialog> m_dialog;
    // What the dialog's busy check answers: whether a compression runs.
    bool m_compressing = false;
    QTemporaryDir m_busDir;
    // Declared after m_busDir and so destroyed before it: the daemon is gone when the folder with
    // its socket is removed.
    QProcess m_bus;
    std::unique_ptr<QTemporaryDir> m_dir;
    QStringList m_alerts;
    // The informative text of each alert: the reason.
    QStringList m_reasons;
    // What the dialog handed over as saved.
    QStringList m_saved;
    // The alert the dialog is handed: it records what the user would be told.
    UserOutlets m_outlets;
};

void TestSaving::initTestCase()
{
    TestSupport::useBuiltBundle();
    // Comes before anything is revealed, because Qt opens its session bus connection once and
    // keeps it; an address set later would go unseen.
    startPrivateBus();
    m_main.resize(800, 600);
    m_main.show();
}

void TestSaving::startPrivateBus()
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    const QString config = m_busDir.filePath(QStringLiteral("bus.conf"));
    const QString socket = m_busDir.filePath(QStringLiteral("bus"));
    // The configuration is written only when the daemon is found. It lists no service folders, so
    // the bus has nothing it could start by itself.
    if (program.isEmpty()
        || !TestSupport::writeFile(config,
                      QStringLiteral("<busconfig><type>session</type><listen>unix:path=%1</listen>"
                                     "<auth>EXTERNAL</auth><policy context=\"default\">"
                                     "<allow send_destination=\"*\" eavesdrop=\"true\"/>"
                                     "<allow eavesdrop=\"true\"/><allow own=\"*\"/>"
                                     "</policy></busconfig>")
                          .arg(socket)
                          .toUtf8())) {
        // Without a bus the reveal goes straight to its fallback.
        qputenv("DBUS_SESSION_BUS_ADDRESS",
                QFile::encodeName(QStringLiteral("unix:path=") + socket));
        // m_bus is never started on this way out, and revealShowsFileInFileManager() skips itself
        // when it sees that state.
        return;
    }
    // The bus ends with the test, also when the test dies.
    m_bus.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
    // The modifier above runs in the child before the daemon is executed, so it has to be set
    // before start(). --nofork keeps the daemon as this process's own child, which the death
    // signal, state() and terminate() depend on; --print-address makes it write its address to
    // standard output.
    m_bus.start(program,
                {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                 QStringLiteral("--print-address")});
    QVERIFY(m_bus.waitForStarted());
    // Output may come in pieces, so wait for a whole line. A daemon that prints nothing fails the
    // check when waitForReadyRead() times out, rather than hanging the test.
    while (!m_bus.canReadLine())
        QVERIFY(m_bus.waitForReadyRead());
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_bus.readLine().trimmed());
}

void TestSaving::cleanupTestCase()
{
    // waitForFinished() lets the daemon end before its QProcess is destroyed. If none was started
    // there is nothing to wait for.
    m_bus.terminate();
    m_bus.waitForFinished();
}

void TestSaving::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_alerts.clear();
    m_reasons.clear();
    m_saved.clear();
    // Both lists grow together: the entry at an index in m_reasons belongs to the alert at the
    // same index in m_alerts.
    m_outlets.alert = [this](const QString &message, const QString &reason) {
        m_alerts.append(message);
        m_reasons.append(reason);
    };
}

void TestSaving::cleanup()
{
    // Null until a test has opened the dialog. Closing it here lets tests end with it on screen;
    // the next openDialog() fills it again.
    if (m_dialog)
        m_dialog->close();
    m_dir.reset();
}

TestSaving::Fixture TestSaving::makeFixture(const QString &folderName)
{
    // May be called twice in a test with different folder names: mkpath() accepts folders that
    // exist, and both fixtures then share the same source and output files while folder and record
    // are separate.
    Fixture fixture;
    const QString root = m_dir->path();
    QDir(root).mkpath(QStringLiteral("docs"));
    QDir(root).mkpath(QStringLiteral("work"));
    QDir(root).mkpath(folderName);
    fixture.source = root + QStringLiteral("/docs/report.pdf");
    fixture.output = root + QStringLiteral("/work/output.pdf");
    fixture.folder = root + QLatin1Char('/') + folderName;
    // Three pages against one, so a copy of the output cannot be mistaken for the source. QVERIFY
    // returns without a value and cannot stand in this function, hence qFatal.
    if (!TestSupport::writePdf(fixture.source, 3) || !TestSupport::writePdf(fixture.output, 1))
        qFatal("cannot write the fixture documents");
    fixture.record = HistoryRecordPtr::create();
    fixture.record->url = QUrl::fromLocalFile(fixture.source);
    fixture.record->afterURL = QUrl::fromLocalFile(fixture.output);
    return fixture;
}

SaveAsDialog *TestSaving::openDialog(const HistoryRecordPtr &record,
                                                      const QUrl &folder)
{
    // Asked before reusedDialog() fills m_dialog. Only a new dialog is connected; connecting a
    // reused one again would put each saved path into m_saved twice.
    const bool made = !m_dialog;
    SaveAsDialog *dialog = reusedDialog(m_dialog, &m_main);
    if (made)
        connect(dialog, &SaveAsDialog::saved, this, [this](const QString &path) { m_saved.append(path); });
    dialog->setOutlets(m_outlets);
    // Reads m_compressing at the moment the dialog asks, so a test can switch it while the dialog
    // is open.
    dialog->setBusyCheck([this] { return m_compressing; });
    dialog->setRecord(record);
    dialog->setFolder(folder);
    raiseDialog(dialog);
    return dialog;
}

QLineEdit *TestSaving::pathField() const
{
    return m_dialog->findChild<QLineEdit *>(
        QStringLiteral("pathField"));
}

void TestSaving::pressSave()
{
    auto *button = m_dialog->findChild<PointingButton *>(QStringLiteral("saveButton"));
    QVERIFY(button);
    // The click is handled before mouseClick() returns. Tests look at files and lists right
    // afterwards, so they count on the save being finished within the click.
    QTest::mouseClick(button, Qt::LeftButton);
}

// The rule behind the rows: the prefixed name if it is free, otherwise the same with 0, 1, 2 and
// so on after the prefix, up to the first free one.
void TestSaving::chooseTarget_data()
{
    QTest::addColumn<QString>("folderName");
    // A trailing "/" makes a folder; "name -> target" a symbolic link to target.
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QString>("sourceName");
    QTest::addColumn<QString>("expected");

    const QString report = QStringLiteral("report.pdf");
    QTest::newRow("free folder") << "chosen" << QStringList() << report << "Brimlow-report.pdf";
    QTest::newRow("first and 0 taken")
        << "chosen" << QStringList{"Brimlow-report.pdf", "Brimlow-0-report.pdf"} << report
        << "Brimlow-1-report.pdf";
    // The search counts up from 0 and stops at the gap, although 1 is taken.
    QTest::newRow("lower number found first")
        << "chosen" << QStringList{"Brimlow-report.pdf", "Brimlow-1-report.pdf"} << report
        << "Brimlow-0-report.pdf";
    QTest::newRow("only 0 taken") << "chosen" << QStringList{"Brimlow-0-report.pdf"} << report
                                  << "Brimlow-report.pdf";
    QTest::newRow("a folder takes the name")
        << "chosen" << QStringList{"Brimlow-report.pdf/"} << report << "Brimlow-0-report.pdf";
    // None of these is the exact name: one lacks the prefix, one differs in case, and one has a
    // number that is not reached.
    QTest::newRow("other files ignored")
        << "chosen" << QStringList{"report.pdf", "Brimlow-report.PDF", "Brimlow-2-report.pdf"}
        << report << "Brimlow-report.pdf";
    QTest::newRow("space in folder")
        << "My Files" << QStringList() << report << "Brimlow-report.pdf";
    QTest::newRow("percent") << "100% done" << QStringList() << "50% off.pdf"
                             << "Brimlow-50% off.pdf";
    // The name travels as a URL. Decoded once too often, a%20b would turn into a name with a
    // space.
    QTest::newRow("escape-like name") << "chosen" << QStringList() << "a%20b.pdf"
                                      << "Brimlow-a%20b.pdf";
    // Read as a URL, the # would begin a fragment and cut the name short; the taken file would
    // then go unnoticed.
    QTest::newRow("hash") << "chosen" << QStringList{"Brimlow-a#b.pdf"} << "a#b.pdf"
                          << "Brimlow-0-a#b.pdf";
    QTest::newRow("non-ASCII") << "Dokumente für Ämter" << QStringList() << "résumé 履歴書.pdf"
                               << "Brimlow-résumé 履歴書.pdf";
    QTest::newRow("link to nowhere takes the name")
        << "chosen" << QStringList{"Brimlow-report.pdf -> gone.pdf"} << report
        << "Brimlow-0-report.pdf";
    // The plain name is a file, 0 a relative link and 1 an absolute one, both without a target, so
    // 2 is the first free name.
    QTest::newRow("links to nowhere at numbered names")
        << "chosen"
        << QStringList{"Brimlow-report.pdf", "Brimlow-0-report.pdf -> gone.pdf",
                       "Brimlow-1-report.pdf -> /nonexistent/folder/x.pdf"}
        << report << "Brimlow-2-report.pdf";
    // Resolving this link fails with a loop error and not with a missing file, another way for an
    // existence check to say no.
    QTest::newRow("link to itself takes the name")
        << "chosen" << QStringList{"Brimlow-report.pdf -> Brimlow-report.pdf"} << report
        << "Brimlow-0-report.pdf";
    QTest::newRow("link to a file takes the name")
        << "chosen" << QStringList{"report.pdf", "Brimlow-report.pdf -> report.pdf"} << report
        << "Brimlow-0-report.pdf";
}

void TestSaving::chooseTarget()
{
    QFETCH(QString, folderName);
    QFETCH(QStringList, present);
    QFETCH(QString, sourceName);
    QFETCH(QString, expected);

    QDir root(m_dir->path());
    QVERIFY(root.mkpath(folderName));
    const QString folder = root.filePath(folderName);
    for (const QString &name : present) {
        // The notation is told apart in this order: two parts around the arrow make a link, a
        // final slash makes a folder, and the rest become files.
        const QStringList link = name.split(QStringLiteral(" -> "));
        if (link.size() == 2)
            QVERIFY(QFile::link(link[1], folder + QLatin1Char('/') + link[0]));
        else if (name.endsWith(QLatin1Char('/')))
            QVERIFY(QDir(folder).mkdir(name.chopped(1)));
        else
            QVERIFY(TestSupport::writeFile(folder + QLatin1Char('/') + name, "taken"));
    }

    // The test creates no such file: the choice rests on the source's name alone.
    const QUrl source = QUrl::fromLocalFile(QStringLiteral("/elsewhere/") + sourceName);
    const QUrl target = SavedCopy::chooseTarget(QUrl::fromLocalFile(folder), source);
    const QString path = FileUrl::toPath(target);
    QCOMPARE(path, folder + QLatin1Char('/') + expected);
    // exists() follows links and is false for one that points nowhere, so isSymLink() is asked
    // too.
    QVERIFY(!QFileInfo::exists(path) && !QFileInfo(path).isSymLink());
    // Choosing writes nothing.
    QCOMPARE(entriesOf(folder).size(), present.size());
}

void TestSaving::longNamesAreCutToFit_data()
{
    QTest::addColumn<QString>("sourceName"); // at most 255 bytes: a name the disk took
    QTest::addColumn<QString>("extension");

    // 251 + 4 bytes fill the limit. With the 8-byte prefix, 255 - 8 - 4 = 243 letters can stay;
    // with the 10-byte numbered one, 241.
    QTest::newRow("ASCII, 255 bytes") << QString(251, QLatin1Char('a')) + QStringLiteral(".pdf")
                                      << QStringLiteral(".pdf");
    // Two-byte characters: the cut would fall inside one.
    QTest::newRow("two-byte letters") << QString(125, QChar(0x00E9)) + QStringLiteral(".pdf")
                                      << QStringLiteral(".pdf");
    // 83 × 3 + 4 = 253 bytes. The upper-case extension has to survive the cut as it is.
    QTest::newRow("three-byte letters") << QString(83, QChar(0x5C65)) + QStringLiteral(".PDF")
                                        << QStringLiteral(".PDF");
    // Each of these characters is two QChars and four UTF-8 bytes, 62 × 4 + 4 = 252 in all, so a
    // cut by QChar could leave half a pair.
    QString emoji;
    for (int i = 0; i < 62; ++i)
        emoji += QString::fromUcs4(U"\U0001F4C4", 1);
    QTest::newRow("four-byte characters") << emoji + QStringLiteral(".pdf") << QStringLiteral(".pdf");
    // 254 bytes, 252 of them after the dot: keeping that as the extension would leave no room for
    // the prefix, so the name is cut and .pdf put at the end.
    QTest::newRow("extension too long to keep")
        << QStringLiteral("x.") + QString(249, QLatin1Char('p')) + QStringLiteral("pdf")
        << QStringLiteral(".pdf");
}

void TestSaving::longNamesAreCutToFit()
{
    QFETCH(QString, sourceName);
    QFETCH(QString, extension);
    // 255 bytes is the usual limit for one file name on Linux; a longer source could not be
    // written below.
    QVERIFY(sourceName.toUtf8().size() <= 255);
    const QString folder = m_dir->path() + QStringLiteral("/long names");
    QVERIFY(QDir().mkpath(folder));
    const QString source = folder + QLatin1Char('/') + sourceName;
    QVERIFY(TestSupport::writeFile(source, "%PDF-1.4 the document"));

    // The plain name first, then the numbered one once it is taken: both are written.
    QStringList written;
    // Both passes ask for the same thing. The copy made in the first takes the plain name, which
    // is what leads the second to number 0.
    for (const QString &lead : {QStringLiteral("Brimlow-"), QStringLiteral("Brimlow-0-")}) {
        const QString target = FileUrl::toPath(
            SavedCopy::chooseTarget(QUrl::fromLocalFile(folder), QUrl::fromLocalFile(source)));
        const QString name = QFileInfo(target).fileName();
        QVERIFY2(name.toUtf8().size() <= 255, qPrintable(name));
        // The lower bound catches a cut that takes away far more than needed. Of the four-byte
        // characters at most 60 fit beside the plain prefix: 8 + 240 + 4 = 252.
        QVERIFY(name.toUtf8().size() > 240);
        // Half a surrogate pair has no UTF-8 form, so a name cut inside a character would not come
        // back the same.
        QCOMPARE(QString::fromUtf8(name.toUtf8()), name); // whole characters only
        QVERIFY2(name.startsWith(lead), qPrintable(name));
        QVERIFY(name.endsWith(extension));
        QVERIFY(sourceName.startsWith(name.mid(lead.size()).chopped(extension.size())));
        QVERIFY(SavedCopy::copyExclusive(source, target, source));
        QCOMPARE(TestSupport::readFile(target), QByteArray("%PDF-1.4 the document"));
        written.append(target);
    }
    QVERIFY(written.at(0) != written.at(1));
    QDir(folder).removeRecursively();
}

void TestSaving::copyExclusiveCopiesBytes_data()
{
    QTest::addColumn<qsizetype>("size");

    QTest::newRow("empty") << qsizetype(0);
    QTest::newRow("small") << qsizetype(1000);
    // An odd size, so the last piece is a short one for any even chunk size.
    QTest::newRow("several chunks") << qsizetype(3 * 1024 * 1024 + 17);
}

void TestSaving::copyExclusiveCopiesBytes()
{
    QFETCH(qsizetype, size);

    const QByteArray bytes = patternBytes(size);
    const QString from = m_dir->filePath(QStringLiteral("output.pdf"));
    const QString to = m_dir->filePath(QStringLiteral("Brimlow-report.pdf"));
    QVERIFY(TestSupport::writeFile(from, bytes));

    QVERIFY(SavedCopy::copyExclusive(from, to, from));
    QCOMPARE(TestSupport::readFile(to), bytes);
    QCOMPARE(TestSupport::readFile(from), bytes);
}

void TestSaving::copyExclusiveNeverReplaces()
{
    const QString from = m_dir->filePath(QStringLiteral("output.pdf"));
    const QString to = m_dir->filePath(QStringLiteral("Brimlow-report.pdf"));
    QVERIFY(TestSupport::writeFile(from, "compressed"));
    QVERIFY(TestSupport::writeFile(to, "the user's own file"));

    // The refusal has to come from the copy itself, since a file may take the name after
    // chooseTarget() found it free.
    QVERIFY(!SavedCopy::copyExclusive(from, to, from));
    QCOMPARE(TestSupport::readFile(to), QByteArray("the user's own file"));
    QCOMPARE(TestSupport::readFile(from), QByteArray("compressed"));

    // A link that points nowhere still holds the name: nothing is created through it.
    const QString link = m_dir->filePath(QStringLiteral("link.pdf"));
    const QString pointee = m_dir->filePath(QStringLiteral("pointee.pdf"));
    QVERIFY(QFile::link(pointee, link));
    // An ordinary open for writing would follow the link and create the file it names.
    QVERIFY(!SavedCopy::copyExclusive(from, link, from));
    QVERIFY(!QFileInfo::exists(pointee));
}

void TestSaving::copyExclusiveFailsWithoutLeavingFiles_data()
{
    QTest::addColumn<QString>("from"); // relative to the temporary folder
    QTest::addColumn<QString>("to");

    QTest::newRow("source missing") << "gone.pdf"
                                    << "target/Brimlow-gone.pdf";
    // Linux lets a folder be opened for reading and fails at the first read, which may be after a
    // target was created.
    QTest::newRow("source is a folder") << "target"
                                        << "target/Brimlow-target.pdf";
    QTest::newRow("target folder missing") << "output.pdf"
                                           << "target/missing/Brimlow-report.pdf";
    QTest::newRow("target parent is a file") << "output.pdf"
                                             << "output.pdf/Brimlow-report.pdf";
    QTest::newRow("empty target") << "output.pdf"
                                  << "";
}

void TestSaving::copyExclusiveFailsWithoutLeavingFiles()
{
    QFETCH(QString, from);
    QFETCH(QString, to);

    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("target")));
    QVERIFY(TestSupport::writeFile(m_dir->filePath(QStringLiteral("output.pdf")), "compressed"));
    const QStringList before = entriesOf(m_dir->path());

    // An empty name is passed on as an empty path; filePath() would turn it into the temporary
    // folder.
    QVERIFY(!SavedCopy::copyExclusive(m_dir->filePath(from), to.isEmpty() ? QString() : m_dir->filePath(to),
                                      m_dir->filePath(from)));
    QCOMPARE(entriesOf(m_dir->path()), before);
    // entriesOf() does not go into subfolders, so the target folder is looked at separately.
    QVERIFY(entriesOf(m_dir->filePath(QStringLiteral("target"))).isEmpty());
    QCOMPARE(TestSupport::readFile(m_dir->filePath(QStringLiteral("output.pdf"))), QByteArray("compressed"));
}

void TestSaving::copyExclusiveRemovesPartialCopy()
{
    const QByteArray bytes = patternBytes(2 * 1024 * 1024);
    const QString from = m_dir->filePath(QStringLiteral("output.pdf"));
    QVERIFY(TestSupport::writeFile(from, bytes));
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("target")));
    const QString to = m_dir->filePath(QStringLiteral("target/Brimlow-report.pdf"));

    // Starts as true, so the check after the block can pass only through a refusal by
    // copyExclusive().
    bool copied = true;
    {
        // Writing stops after 300 KiB, as it would on a full disk.
        FileSizeLimit limit(300 * 1024);
        // The 2 MiB source had to be written before the limit took hold. The end of the block
        // lifts the limit again, so the checks and the test log are not subject to it.
        if (!limit.active())
            QSKIP("the file size limit cannot be lowered here");
        copied = SavedCopy::copyExclusive(from, to, from);
    }
    QVERIFY(!copied);
    QVERIFY(entriesOf(m_dir->filePath(QStringLiteral("target"))).isEmpty());
    QCOMPARE(TestSupport::readFile(from), bytes);
}

void TestSaving::copyExclusiveIntoReadOnlyFolder()
{
    const QString from = m_dir->filePath(QStringLiteral("output.pdf"));
    QVERIFY(TestSupport::writeFile(from, "compressed"));
    const QString folder = m_dir->filePath(QStringLiteral("locked"));
    QVERIFY(QDir().mkdir(folder));
    bool copied = false;
    {
        const TestSupport::ReadOnlyFolder readOnly(folder);
        // Where the folder cannot be made read-only the copy would succeed and prove nothing, so
        // the test is skipped with the helper's reason.
        if (!readOnly.isValid())
            QSKIP(qPrintable(readOnly.limitation()));
        copied = SavedCopy::copyExclusive(from, folder + QStringLiteral("/Brimlow-report.pdf"), from);
        QVERIFY(entriesOf(folder).isEmpty());
    }
    QVERIFY(!copied);
    QVERIFY(entriesOf(folder).isEmpty());
}

void TestSaving::saveCopyIntoReadOnlyFolderSaysWhy()
{
    const QString from = m_dir->filePath(QStringLiteral("output.pdf"));
    QVERIFY(TestSupport::writeFile(from, "compressed"));
    const QString folder = m_dir->filePath(QStringLiteral("locked"));
    QVERIFY(QDir().mkdir(folder));
    QString saved;
    QString error;
    {
        const TestSupport::ReadOnlyFolder readOnly(folder);
        if (!readOnly.isValid())
            QSKIP(qPrintable(readOnly.limitation()));
        // The output can be read, so the failure comes from the folder; the path returned is then
        // empty and the reason arrives through error.
        saved = SavedCopy::saveCopy(from, QUrl::fromLocalFile(folder + QLatin1Char('/')),
                                    QUrl::fromLocalFile(m_dir->filePath(QStringLiteral("report.pdf"))), &error);
    }
    QVERIFY(saved.isEmpty());
    // The system's words, for the sentence that names the folder.
    QVERIFY2(!error.isEmpty() && !error.contains(folder), qPrintable(error));
    QVERIFY(entriesOf(folder).isEmpty());
}

void TestSaving::copiesKeepToTheOriginalsPermissions_data()
{
    QTest::addColumn<int>("mode"); // the original's; -1: it is gone
    QTest::addColumn<int>("umask");
    QTest::addColumn<int>("copyMode");

    // The rows follow one sum: the original's mode without execute bits, less what the umask
    // takes. 0666 with umask 022 gives 0644, 0644 with 077 gives 0600, and 0755 loses its execute
    // bits and ends at 0644.
    QTest::newRow("private") << 0600 << 022 << 0600;
    QTest::newRow("readable by the group") << 0640 << 022 << 0640;
    QTest::newRow("readable by all") << 0644 << 022 << 0644;
    // The copy has to be filled although its final mode allows no writing.
    QTest::newRow("read-only") << 0400 << 022 << 0400;
    QTest::newRow("writable by all: the umask holds") << 0666 << 022 << 0644;
    QTest::newRow("readable by all, a stricter umask") << 0644 << 077 << 0600;
    QTest::newRow("executable: a document is not") << 0755 << 022 << 0644;
    // A umask of 0 takes nothing away, so 0600 here can come only from the rule for a missing
    // original.
    QTest::newRow("original gone: private") << -1 << 0 << 0600;
}

void TestSaving::copiesKeepToTheOriginalsPermissions()
{
    QFETCH(int, mode);
    QFETCH(int, umask);
    QFETCH(int, copyMode);
    const Fixture fixture = makeFixture();
    // The compressed output is the job's file, made as any file is: it says nothing of the original.
    QVERIFY(::chmod(QFile::encodeName(fixture.output).constData(), 0644) == 0);
    if (mode < 0)
        QVERIFY(QFile::remove(fixture.source));
    else
        QVERIFY(::chmod(QFile::encodeName(fixture.source).constData(), mode_t(mode)) == 0);
    // The umask belongs to the whole process. The guard puts it back on every way out, a failed
    // check included; the :: is needed because the local variable hides the function.
    const mode_t previous = ::umask(mode_t(umask));
    const auto restore = qScopeGuard([previous] { ::umask(previous); });

    // Save (and the command line) put the copy next to the original; Save As where it is told.
    const QString saved = SavedCopy::saveCopy(fixture.output, QUrl::fromLocalFile(fixture.folder + QLatin1Char('/')),
                                              fixture.record->url);
    // Opened after the first copy is written, so the dialog proposes another name in the same
    // folder and both copies exist for the loop below.
    openDialog(fixture.record, QUrl::fromLocalFile(fixture.folder));
    const QString savedAs = pathField()->text();
    pressSave();

    QCOMPARE(m_saved, QStringList{savedAs});
    for (const QString &copy : {saved, savedAs}) {
        struct stat made = {};
        QCOMPARE(::stat(QFile::encodeName(copy).constData(), &made), 0);
        // 07777 masks out the file type, which st_mode holds as well.
        QCOMPARE(int(made.st_mode & 07777), copyMode);
        QCOMPARE(QFileInfo(copy).size(), QFileInfo(fixture.output).size());
    }
}

void TestSaving::dialogProposesPath()
{
    const Fixture fixture = makeFixture();
    // Takes the plain name, so the proposal below has to carry number 0.
    QVERIFY(TestSupport::writeFile(fixture.folder + QStringLiteral("/Brimlow-report.pdf"), "older copy"));

    SaveAsDialog *dialog = openDialog(fixture.record, QUrl::fromLocalFile(fixture.folder));
    QVERIFY(dialog->isVisible());
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Save As"));
    QVERIFY(!dialog->isModal());
    QCOMPARE(dialog->parentWidget(), &m_main);
    QCOMPARE(pathField()->text(), fixture.folder + QStringLiteral("/Brimlow-0-report.pdf"));
    QVERIFY(!pathField()->isReadOnly());
    QVERIFY(pathField()->alignment().testFlag(Qt::AlignHCenter));

    auto *caption = dialog->findChild<QLabel *>(QStringLiteral("captionLabel"));
    QCOMPARE(pathField()->palette().color(QPalette::Text),
             Theme::color(QStringLiteral("output_path_title_font")));
    QCOMPARE(caption->text(), QStringLiteral("Save as path:"));
    QCOMPARE(caption->palette().color(QPalette::WindowText),
             Theme::color(QStringLiteral("configure_info_font")));
    QCOMPARE(dialog->findChild<PointingButton *>(QStringLiteral("saveButton"))->text(),
             QStringLiteral("Save"));
    // Opening writes nothing.
    QCOMPARE(entriesOf(fixture.folder), QStringList{QStringLiteral("Brimlow-report.pdf")});
}

void TestSaving::dialogWithoutHandOverShowsUnknown_data()
{
    QTest::addColumn<bool>("withRecord");
    QTest::addColumn<bool>("withFolder");

    QTest::newRow("no record") << false << true;
    QTest::newRow("no folder") << true << false;
    QTest::newRow("neither") << false << false;
}

void TestSaving::dialogWithoutHandOverShowsUnknown()
{
    QFETCH(bool, withRecord);
    QFETCH(bool, withFolder);

    const Fixture fixture = makeFixture();
    // A null record and an empty URL stand for what was not handed over; either one is enough for
    // the fallback text.
    openDialog(withRecord ? fixture.record : HistoryRecordPtr(),
               withFolder ? QUrl::fromLocalFile(fixture.folder) : QUrl());
    QCOMPARE(pathField()->text(), QStringLiteral("Unkown"));
}

void TestSaving::emptyPathIsRefused()
{
    const Fixture fixture = makeFixture();
    SaveAsDialog *dialog = openDialog(fixture.record, QUrl::fromLocalFile(fixture.folder));
    pathField()->clear();
    pressSave();

    QCOMPARE(m_alerts, QStringList{QStringLiteral("Save path cann't empty")});
    QVERIFY(dialog->isVisible());
    QVERIFY(entriesOf(fixture.folder).isEmpty());
    QVERIFY(m_saved.isEmpty());
}

void TestSaving::takenPathIsRefused_data()
{
    QTest::addColumn<bool>("folder");

    QTest::newRow("a file") << false;
    QTest::newRow("a folder") << true;
}

// A typed path is taken at its word: a name that is in use leads to a refusal, not to the next
// free number that a proposal would get.
void TestSaving::takenPathIsRefused()
{
    QFETCH(bool, folder);

    const Fixture fixture = makeFixture();
    const QString taken = fixture.folder + QStringLiteral("/mine.pdf");
    if (folder)
        QVERIFY(QDir().mkdir(taken));
    else
        QVERIFY(TestSupport::writeFile(taken, "the user's own file"));

    SaveAsDialog *dialog = openDialog(fixture.record, QUrl::fromLocalFile(fixture.folder));
    pathField()->setText(taken);
    pressSave();

    QCOMPARE(m_alerts, QStringList{QStringLiteral("Cann't save compress pdf")});
    QCOMPARE(m_reasons, QStringList{QStringLiteral("“mine.pdf” already exists in %1.").arg(fixture.folder)});
    QVERIFY(dialog->isVisible());
    // A folder has no content to compare; the listing below shows that it is still there.
    if (!folder)
        QCOMPARE(TestSupport::readFile(taken), QByteArray("the user's own file"));
    QCOMPARE(entriesOf(fixture.folder), QStringList{QStringLiteral("mine.pdf")});
    QVERIFY(m_saved.isEmpty());
}

void TestSaving::relativePathIsRefused()
{
    const Fixture fixture = makeFixture();
    const QString oldCurrent = QDir::currentPath();
    // The current folder is the chosen one, so a relative path accepted by mistake would leave its
    // file where the listing looks.
    QVERIFY(QDir::setCurrent(fixture.folder));

    SaveAsDialog *dialog = openDialog(fixture.record, QUrl::fromLocalFile(fixture.folder));
    pathField()->setText(QStringLiteral("Brimlow-report.pdf"));
    pressSave();
    // Put back ahead of the checks, since a failing one returns at once.
    QDir::setCurrent(oldCurrent);

    QCOMPARE(m_alerts, QStringList{QStringLiteral("Cann't save compress pdf")});
    QCOMPARE(m_reasons, QStringList{QStringLiteral("Type the whole path, starting with “/”.")});
    QVERIFY(dialog->isVisible());
    QVERIFY(entriesOf(fixture.folder).isEmpty());
}

void TestSaving::doubledLeadingSlashIsThisMachinesPath()
{
    const Fixture fixture = makeFixture();
    // Were it taken for another machine's path, the copy would land in the current folder.
    const QString oldCurrent = QDir::currentPath();
    QVERIFY(QDir::setCurrent(m_dir->path()));
    const auto restore = qScopeGuard([&oldCurrent] { QDir::setCurrent(oldCurrent); });
    openDialog(fixture.record, QUrl::fromLocalFile(fixture.folder));
    // Turns /x/chosen into //x/chosen/typed.pdf. QUrl::fromLocalFile() reads such a beginning as a
    // host name, while on Linux the doubled slash leads to the same file.
    const QString typed = QLatin1Char('/') + fixture.folder + QStringLiteral("/typed.pdf");
    pathField()->setText(typed);
    pressSave();

    QVERIFY2(m_alerts.isEmpty(), qPrintable(m_reasons.join(QLatin1Char('\n'))));
    QCOMPARE(m_saved, QStringList{typed});
    QCOMPARE(TestSupport::readFile(fixture.folder + QStringLiteral("/typed.pdf")), TestSupport::readFile(fixture.output));
    QCOMPARE(entriesOf(m_dir->path()), (QStringList{QStringLiteral("chosen"), QStringLiteral("docs"), QStringLiteral("work")}));
}

void TestSaving::nothingToSaveKeepsDialogOpen_data()
{
    QTest::addColumn<bool>("withRecord");

    QTest::newRow("no record") << false;
    QTest::newRow("compression never started") << true;
}

void TestSaving::nothingToSaveKeepsDialogOpen()
{
    QFETCH(bool, withRecord);

    Fixture fixture = makeFixture();
    // A record without afterURL has no output to copy. The path is still proposed, since the
    // proposal needs only the original's name and the folder.
    fixture.record->afterURL.reset();
    SaveAsDialog *dialog = openDialog(fixture.record, QUrl::fromLocalFile(fixture.folder));
    const QString proposed = pathField()->text();
    QCOMPARE(proposed, fixture.folder + QStringLiteral("/Brimlow-report.pdf"));
    if (!withRecord) {
        // The record went away after the dialog was filled; the path in the field stays.
        dialog->setRecord(nullptr);
        // Without a record the field shows the fallback text, which would be refused as a relative
        // path with an alert. With the proposal put back, the press reaches the case under test.
        pathField()->setText(proposed);
    }
    pressSave();

    QVERIFY(m_alerts.isEmpty());
    QVERIFY(dialog->isVisible());
    QVERIFY(!QFileInfo::exists(proposed));
    QVERIFY(m_saved.isEmpty());
}

void TestSaving::failedCopySaysWhy_data()
{
    QTest::addColumn<QString>("problem");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<bool>("staysOpen"); // the user can put the path right

    QTest::newRow("folder does not exist") << "missing folder" << "The folder %1/not here does not exist." << true;
    QTest::newRow("folder cannot be written") << "read-only folder" << "The folder %1/locked cannot be written." << true;
    // No other path would help here, so the dialog closes. The reason stops at the bracket because
    // more detail follows it.
    QTest::newRow("output gone") << "output gone"
                                 << "The folder %1 cannot be written: the compressed copy cannot be read (" << false;
}

void TestSaving::failedCopySaysWhy()
{
    QFETCH(QString, problem);
    QFETCH(QString, reason);
    QFETCH(bool, staysOpen);

    const Fixture fixture = makeFixture();
    SaveAsDialog *dialog = openDialog(fixture.record, QUrl::fromLocalFile(fixture.folder));
    // Declared outside the branches, so the folder stays locked through the press.
    std::unique_ptr<TestSupport::ReadOnlyFolder> readOnly;
    if (problem == QLatin1String("missing folder")) {
        pathField()->setText(fixture.folder + QStringLiteral("/not here/Brimlow-report.pdf"));
    } else if (problem == QLatin1String("read-only folder")) {
        QVERIFY(QDir(fixture.folder).mkdir(QStringLiteral("locked")));
        readOnly = std::make_unique<TestSupport::ReadOnlyFolder>(fixture.folder + QStringLiteral("/locked"));
        if (!readOnly->isValid())
            QSKIP(qPrintable(readOnly->limitation()));
        pathField()->setText(fixture.folder + QStringLiteral("/locked/Brimlow-report.pdf"));
    } else {
        // Removed after the dialog was opened, so the loss shows up at the save and not at the
        // hand-over.
        QVERIFY(QFile::remove(fixture.output));
    }
    pressSave();

    QCOMPARE(m_alerts, QStringList{QStringLiteral("Cann't save compress pdf")});
    QCOMPARE(m_reasons.size(), 1);
    // startsWith() leaves room for the detail that follows the fixed words. %1 in a row stands for
    // the chosen folder, whose path is known only now.
    QVERIFY2(m_reasons.first().startsWith(reason.contains(QLatin1String("%1")) ? reason.arg(fixture.folder) : reason),
             qPrintable(m_reasons.first()));
    QCOMPARE(dialog->isVisible(), staysOpen);
    QVERIFY(m_saved.isEmpty());
    readOnly.reset();
    QCOMPARE(entriesOf(fixture.folder), problem == QLatin1String("read-only folder")
                                            ? QStringList{QStringLiteral("locked")}
                                            : QStringList());
    if (dialog->isVisible())
        dialog->close();
}

void TestSaving::missingExtensionIsAdded_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("saved");
    QTest::newRow("no extension") << "smaller" << "smaller.pdf";
    // The typed ending is kept and .pdf added behind it, so the result is not smaller.pdf.
    QTest::newRow("another extension") << "smaller.txt" << "smaller.txt.pdf";
    QTest::newRow("upper-case extension kept") << "SMALLER.PDF" << "SMALLER.PDF";
}

void TestSaving::missingExtensionIsAdded()
{
    QFETCH(QString, typed);
    QFETCH(QString, saved);
    const Fixture fixture = makeFixture();
    openDialog(fixture.record, QUrl::fromLocalFile(fixture.folder));
    pathField()->setText(fixture.folder + QLatin1Char('/') + typed);
    pressSave();
    QVERIFY(m_alerts.isEmpty());
    // The path handed over is the one written, not the one typed.
    QCOMPARE(m_saved, QStringList{fixture.folder + QLatin1Char('/') + saved});
    QCOMPARE(entriesOf(fixture.folder), QStringList{saved});
}

void TestSaving::saveCopiesAndHandsItOver_data()
{
    QTest::addColumn<QString>("folderName");
    QTest::addColumn<QString>("typedName"); // empty: keep the proposed path
    QTest::addColumn<bool>("byEnter");

    QTest::newRow("proposed path") << "chosen" << QString() << false;
    QTest::newRow("space in folder") << "My Files" << QString() << false;
    // A field read as a URL would cut this name at the #.
    QTest::newRow("edited by the user") << "chosen"
                                        << "smaller #1 100%.pdf" << false;
    QTest::newRow("Enter in the field") << "chosen"
                                        << "typed.pdf" << true;
}

void TestSaving::saveCopiesAndHandsItOver()
{
    QFETCH(QString, folderName);
    QFETCH(QString, typedName);
    QFETCH(bool, byEnter);

    const Fixture fixture = makeFixture(folderName);
    const QByteArray output = TestSupport::readFile(fixture.output);
    const QByteArray source = TestSupport::readFile(fixture.source);
    SaveAsDialog *dialog = openDialog(fixture.record, QUrl::fromLocalFile(fixture.folder));
    QString expected = fixture.folder + QStringLiteral("/Brimlow-report.pdf");
    QCOMPARE(pathField()->text(), expected);
    if (!typedName.isEmpty()) {
        expected = fixture.folder + QLatin1Char('/') + typedName;
        // Selected first, so the keys replace the proposal and are not added to it.
        pathField()->selectAll();
        QTest::keyClicks(pathField(), expected);
    }
    if (byEnter)
        QTest::keyClick(pathField(), Qt::Key_Return);
    else
        pressSave();

    QVERIFY(m_alerts.isEmpty());
    QCOMPARE(TestSupport::readFile(expected), output);
    QCOMPARE(m_saved, QStringList{expected});
    QVERIFY(!dialog->isVisible());
    // Output and source were read before the save, to show that neither is moved or changed.
    QCOMPARE(TestSupport::readFile(fixture.output), output);
    QCOMPARE(TestSupport::readFile(fixture.source), source);
    QCOMPARE(entriesOf(fixture.folder).size(), 1);
}

void TestSaving::savePassesOverLinkToNowhere()
{
    const Fixture fixture = makeFixture();
    const QString link = fixture.folder + QStringLiteral("/Brimlow-report.pdf");
    const QString pointee = m_dir->filePath(QStringLiteral("elsewhere.pdf"));
    QVERIFY(QFile::link(pointee, link));

    SaveAsDialog *dialog = openDialog(fixture.record, QUrl::fromLocalFile(fixture.folder));
    const QString expected = fixture.folder + QStringLiteral("/Brimlow-0-report.pdf");
    QCOMPARE(pathField()->text(), expected);
    pressSave();

    QVERIFY2(m_alerts.isEmpty(), qPrintable(m_alerts.join(QLatin1Char('\n'))));
    QCOMPARE(TestSupport::readFile(expected), TestSupport::readFile(fixture.output));
    QCOMPARE(m_saved, QStringList{expected});
    QVERIFY(!dialog->isVisible());
    // The link is left as it was and nothing was written through it.
    QCOMPARE(QFileInfo(link).symLinkTarget(), pointee);
    QVERIFY(!QFileInfo::exists(pointee));
}

void TestSaving::saveWaitsWhileCompressing()
{
    const Fixture fixture = makeFixture();
    SaveAsDialog *dialog = openDialog(fixture.record, QUrl::fromLocalFile(fixture.folder));
    const QString target = pathField()->text();

    // Switched on with the dialog already open, so the check has to be asked at the press and not
    // at opening.
    m_compressing = true;
    pressSave();
    QVERIFY(m_alerts.isEmpty());
    QVERIFY(dialog->isVisible());
    QVERIFY(entriesOf(fixture.folder).isEmpty());
    QVERIFY(m_saved.isEmpty());

    // Once the compression has ended the same press saves.
    m_compressing = false;
    pressSave();
    QCOMPARE(TestSupport::readFile(target), TestSupport::readFile(fixture.output));
    QVERIFY(!dialog->isVisible());
}

void TestSaving::dialogIsReusedWithNewHandOver()
{
    const Fixture first = makeFixture(QStringLiteral("first"));
    SaveAsDialog *dialog = openDialog(first.record, QUrl::fromLocalFile(first.folder));
    // Saving closes the dialog but does not destroy it, as the same pointer below shows.
    pressSave();
    QVERIFY(QFileInfo::exists(first.folder + QStringLiteral("/Brimlow-report.pdf")));

    // The same record saved again gets the next free name.
    QCOMPARE(openDialog(first.record, QUrl::fromLocalFile(first.folder)), dialog);
    QCOMPARE(pathField()->text(), first.folder + QStringLiteral("/Brimlow-0-report.pdf"));
    dialog->close();

    // Another record and folder: the field shows the new hand-over, not the old text.
    Fixture second = makeFixture(QStringLiteral("second"));
    // No invoice.pdf is written: the proposal needs the name alone.
    second.record->url = QUrl::fromLocalFile(m_dir->filePath(QStringLiteral("docs/invoice.pdf")));
    QCOMPARE(openDialog(second.record, QUrl::fromLocalFile(second.folder)), dialog);
    QCOMPARE(pathField()->text(), second.folder + QStringLiteral("/Brimlow-invoice.pdf"));
    QCOMPARE(m_main.findChildren<SaveAsDialog *>().size(), 1);
}

void TestSaving::shownDialogFollowsNewHandOver()
{
    const Fixture first = makeFixture(QStringLiteral("first"));
    SaveAsDialog *dialog
        = openDialog(first.record, QUrl::fromLocalFile(first.folder));
    QCOMPARE(pathField()->text(), first.folder + QStringLiteral("/Brimlow-report.pdf"));

    // Save As again while the dialog is still on screen: it proposes the new folder at once.
    Fixture second = makeFixture(QStringLiteral("second"));
    second.record->url = QUrl::fromLocalFile(m_dir->filePath(QStringLiteral("docs/invoice.pdf")));
    QCOMPARE(openDialog(second.record, QUrl::fromLocalFile(second.folder)), dialog);
    QCOMPARE(pathField()->text(), second.folder + QStringLiteral("/Brimlow-invoice.pdf"));
    pressSave();
    QCOMPARE(TestSupport::readFile(second.folder + QStringLiteral("/Brimlow-invoice.pdf")),
             TestSupport::readFile(second.output));
    QVERIFY(entriesOf(first.folder).isEmpty());
}

void TestSaving::revealShowsFileInFileManager()
{
    if (m_bus.state() != QProcess::Running)
        QSKIP("dbus-daemon is not installed");
    // A named connection of its own lets the fake meet the caller over the bus as another program
    // would.
    QDBusConnection connection
        = QDBusConnection::connectToBus(QString::fromLocal8Bit(qgetenv("DBUS_SESSION_BUS_ADDRESS")),
                                        QStringLiteral("file-manager"));
    QVERIFY(connection.isConnected());
    FakeFileManager fileManager;
    QVERIFY(connection.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &fileManager,
                                      QDBusConnection::ExportAllSlots));
    // The object is registered before the name is claimed, so a call sent as soon as the name
    // appears finds it.
    QVERIFY(connection.registerService(QStringLiteral("org.freedesktop.FileManager1")));

    // The space, the é and the # all need care in a URI; an unescaped # would cut the path there.
    const QString path = m_dir->filePath(QStringLiteral("My Files/Brimlow-résumé #1.pdf"));
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QVERIFY(TestSupport::writeFile(path, "copy"));
    QList<bool> answers;
    QObject context;
    FileReveal::reveal(path, &context, [&answers](bool revealed) { answers.append(revealed); });
    // QTRY_COMPARE runs the event loop, which the fake needs as well: it takes its call in this
    // same thread, and a blocking wait would keep its slot from running.
    QTRY_COMPARE(answers, QList<bool>{true});
    // One item, as a proper URI that names the copy.
    QCOMPARE(fileManager.shown.size(), 1);
    QCOMPARE(fileManager.shown.first().size(), 1);
    const QString uri = fileManager.shown.first().first();
    QVERIFY2(!uri.contains(QLatin1Char(' ')), qPrintable(uri));
    // StrictMode rejects a URI with forbidden characters, and the way back to a path shows that
    // the escaping lost nothing.
    QCOMPARE(QUrl(uri, QUrl::StrictMode).toLocalFile(), path);

    // The name is given up before the fake is destroyed, and the next test finds no file manager
    // on the bus.
    connection.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
    connection.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
    QDBusConnection::disconnectFromBus(QStringLiteral("file-manager"));
}

void TestSaving::revealWithoutFileManagerAnswersLater()
{
    // Offscreen no folder can be opened either, so the real reveal must end in failure; on another
    // platform it would open a real window.
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        QSKIP("needs the offscreen platform");
    const QString path = m_dir->filePath(QStringLiteral("Brimlow-report.pdf"));
    QVERIFY(TestSupport::writeFile(path, "copy"));

    // The warning is expected: it comes from the attempt to open the folder. A message announced
    // here that does not come fails the test.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("does not support.*openDocument")));
    QList<bool> answers;
    QObject context;
    FileReveal::reveal(path, &context, [&answers](bool revealed) { answers.append(revealed); });
    // The window is never kept waiting: the answer comes from the event loop.
    QVERIFY(answers.isEmpty());
    QTRY_COMPARE(answers, QList<bool>{false});

    // Nobody is told once the asker is gone.
    answers.clear();
    {
        // Destroyed at the end of the block, before the event loop has run, so an answer still on
        // its way has lost its context.
        QObject shortLived;
        FileReveal::reveal(path, &shortLived,
                           [&answers](bool revealed) { answers.append(revealed); });
    }
    // Delivers what is queued now, so an answer that was not dropped would be in the list before
    // the check.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QVERIFY(answers.isEmpty());
}

QTEST_MAIN(TestSaving)
#include "tst_saving.moc"
