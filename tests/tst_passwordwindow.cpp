#include "base/workingfolder.h"
#include "dialogs/passworddialog.h"
#include "dialogs/sizelimitdialog.h"
#include "dialogs/useroutlets.h"
#include "engine/pdf/pdflock.h"
#include "history/historystore.h"
#include "mainwindow/mainwindow.h"
#include "pdffixture.h"
#include "preview/previewpanel.h"
#include "preview/previewwindow.h"
#include "session/compressioncontroller.h"
#include "testsupport.h"
#include "windowfixture.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QDirIterator>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMutex>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

namespace {

const char rightPassword[] = "correct horse 42!";
const char ownerPassword[] = "owner only 9";

// Every message of the process, debug ones included, for the check that no password is told.
QMutex messagesLock;
QStringList messages;
QtMessageHandler testHandler = nullptr;

void keepMessage(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    {
        const QMutexLocker locked(&messagesLock);
        messages.append(text);
    }
    // Debug lines are many and are only looked through; the rest reach the test's own log.
    if (type != QtDebugMsg && testHandler)
        testHandler(type, context, text);
}

} // namespace

// A protected document dropped on the window: its password is asked for at its turn, retried
// while wrong, kept in memory for the record's later jobs and its preview, and never told.
class TestPasswordWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void dialogTakesOnlyAPasswordAndCancelsWithEscape();
    void theQueueWaitsForThePasswordAtTheFilesTurn();
    void wrongPasswordIsToldAndAskedAgain();
    void cancelLeavesTheRecordProtected();
    void stopWhileAskingStopsTheRecord();
    void documentThatOpensIsNeverAskedFor_data();
    void documentThatOpensIsNeverAskedFor();
    void compressingAgainReusesThePassword();
    void previewOpensTheOriginalWithThePassword();
    void passwordIsNeverStoredNorLogged();
    void passwordGoesWithItsRecord();
    void rightPasswordCompressesAndLocksTheCopyLikeTheSource_data();
    void rightPasswordCompressesAndLocksTheCopyLikeTheSource();

private:
    QString writePlain(const QString &name)
    {
        return WindowFixture::writeCompressiblePdf(m_sources.path(), name);
    }
    // A compressible document locked with `lock`, which `user` opens.
    QString writeLocked(const QString &name, PdfFixture::Lock lock = PdfFixture::Lock::Aes256,
                        const char *user = rightPassword);
    // The password dialog once it is the window's modal one, or null when none is within the
    // time (a job ahead of it may run meanwhile).
    PasswordDialog *passwordDialog(int timeoutMs = 120000) const;
    static QLineEdit *field(PasswordDialog *dialog)
    {
        return dialog->findChild<QLineEdit *>(QStringLiteral("passwordField"));
    }
    // Types `password` into the dialog and clicks OK.
    static void answer(PasswordDialog *dialog, const QString &password);
    QSignalSpy *passwordsNeeded() const { return m_needed.get(); }
    // Waits until `count` requests have ended since init().
    void waitForEnds(int count) { QTRY_COMPARE_WITH_TIMEOUT(m_ended->count(), count, 180000); }
    QList<HistoryRecordPtr> records() const { return m_window->store()->records; }

    QTemporaryDir m_sources;
    std::unique_ptr<TestSupport::TemporaryHome> m_home;
    std::unique_ptr<MainWindow> m_window;
    std::unique_ptr<QSignalSpy> m_ended;
    std::unique_ptr<QSignalSpy> m_needed;
};

void TestPasswordWindow::initTestCase()
{
    TestSupport::useBuiltBundle();
    QVERIFY(m_sources.isValid());
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=true"));
    testHandler = qInstallMessageHandler(keepMessage);
}

void TestPasswordWindow::cleanupTestCase()
{
    qInstallMessageHandler(testHandler);
    QLoggingCategory::setFilterRules(QString());
}

void TestPasswordWindow::init()
{
    m_home = std::make_unique<TestSupport::TemporaryHome>();
    WindowFixture::useSettingsIn(m_home->path() + QStringLiteral("/config"));
    QVERIFY(WorkingFolder::ensureExists());
    m_window = std::make_unique<MainWindow>();
    UserOutlets outlets;
    outlets.alert = [](const QString &, const QString &) {};
    outlets.reveal = [](const QString &, QObject *, FileReveal::Done done) { done(true); };
    outlets.notify = [](const QString &, const QString &) {};
    m_window->setOutlets(outlets);
    m_ended = std::make_unique<QSignalSpy>(m_window.get(), &MainWindow::requestEnded);
    m_needed = std::make_unique<QSignalSpy>(m_window->compression(), &CompressionController::passwordNeeded);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void TestPasswordWindow::cleanup()
{
    m_needed.reset();
    m_ended.reset();
    m_window.reset();
    m_home.reset();
}

QString TestPasswordWindow::writeLocked(const QString &name, PdfFixture::Lock lock, const char *user)
{
    const QString plain = writePlain(QStringLiteral("unlocked-") + name);
    if (plain.isEmpty())
        return QString();
    const QString path = m_sources.filePath(name);
    QFile::remove(path);
    PdfFixture::writeLocked(plain, path, lock, user, ownerPassword);
    return path;
}

PasswordDialog *TestPasswordWindow::passwordDialog(int timeoutMs) const
{
    const auto shown = [] { return qobject_cast<PasswordDialog *>(qApp->activeModalWidget()); };
    return QTest::qWaitFor([&shown] { return shown() && shown()->isVisible(); }, timeoutMs) ? shown() : nullptr;
}

void TestPasswordWindow::answer(PasswordDialog *dialog, const QString &password)
{
    QLineEdit *typed = field(dialog);
    QVERIFY(typed);
    typed->selectAll();
    QTest::keyClicks(typed, password);
    auto *ok = dialog->findChild<QAbstractButton *>(QStringLiteral("saveButton"));
    QVERIFY(ok && ok->isEnabled());
    QTest::mouseClick(ok, Qt::LeftButton);
}

void TestPasswordWindow::dialogTakesOnlyAPasswordAndCancelsWithEscape()
{
    PasswordDialog dialog(m_window.get());
    QSignalSpy given(&dialog, &PasswordDialog::passwordGiven);
    dialog.ask(QStringLiteral("report.pdf"));
    dialog.open();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QLineEdit *typed = field(&dialog);
    auto *ok = dialog.findChild<QAbstractButton *>(QStringLiteral("saveButton"));
    auto *cancel = dialog.findChild<QAbstractButton *>(QStringLiteral("cancelButton"));
    QVERIFY(typed && ok && cancel);
    QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("promptLabel"))->text(),
             QStringLiteral("“report.pdf” is protected. Enter its password to compress it."));
    QCOMPARE(typed->echoMode(), QLineEdit::Password);
    QCOMPARE(typed->accessibleName(), QStringLiteral("Password"));
    QVERIFY(typed->accessibleDescription().contains(QStringLiteral("report.pdf")));
    QCOMPARE(ok->text(), QStringLiteral("OK"));
    QCOMPARE(cancel->text(), QStringLiteral("Cancel"));
    QTRY_VERIFY(typed->hasFocus());

    // An empty field is no password: OK stays off and Return hands nothing over.
    QVERIFY(!ok->isEnabled());
    QTest::keyClick(typed, Qt::Key_Return);
    QCOMPARE(given.count(), 0);
    QVERIFY(dialog.isVisible());

    // Return hands the typed password over once, and the dialog waits for the verdict.
    QTest::keyClicks(typed, QStringLiteral("abc"));
    QVERIFY(ok->isEnabled());
    QTest::keyClick(typed, Qt::Key_Return);
    QCOMPARE(given.count(), 1);
    QCOMPARE(given.first().first().value<Password>().bytes(), QByteArray("abc"));
    QVERIFY(dialog.isVisible());
    QVERIFY(!ok->isEnabled());
    QTest::keyClick(typed, Qt::Key_Return);
    QCOMPARE(given.count(), 1);

    // Escape cancels, and the field keeps nothing.
    dialog.showWrongPassword();
    QSignalSpy rejected(&dialog, &QDialog::rejected);
    QTest::keyClick(typed, Qt::Key_Escape);
    QCOMPARE(rejected.count(), 1);
    QVERIFY(!dialog.isVisible());
    QVERIFY(typed->text().isEmpty());
    // Asked again, it starts afresh.
    dialog.ask(QStringLiteral("other.pdf"));
    QVERIFY(dialog.message().isEmpty());
    QVERIFY(!typed->accessibleDescription().contains(QStringLiteral("Wrong")));

    // A long name is shortened in its middle to stay within the dialog, and said whole elsewhere.
    const QString longName = QString(150, u'x') + QStringLiteral("-end.pdf");
    dialog.ask(longName);
    auto *prompt = dialog.findChild<QLabel *>(QStringLiteral("promptLabel"));
    QVERIFY(prompt->text().contains(QChar(0x2026)));
    QVERIFY(prompt->text().contains(QStringLiteral("-end.pdf”")));
    // Two lines at most, as the dialog has room for.
    QVERIFY(prompt->heightForWidth(prompt->maximumWidth()) <= 2 * prompt->fontMetrics().lineSpacing() + 2);
    QCOMPARE(prompt->toolTip(), longName);
    QVERIFY(typed->accessibleDescription().contains(longName));
}

void TestPasswordWindow::theQueueWaitsForThePasswordAtTheFilesTurn()
{
    const QString first = writePlain(QStringLiteral("first.pdf"));
    const QString locked = writeLocked(QStringLiteral("locked.pdf"));
    const QString second = writeLocked(QStringLiteral("second locked.pdf"));
    const QString last = writePlain(QStringLiteral("last.pdf"));
    QStringList events;
    CompressionController *compression = m_window->compression();
    const auto name = [](const HistoryRecordPtr &record) { return record->url.fileName(); };
    connect(compression, &CompressionController::started, this,
            [&](const HistoryRecordPtr &record) { events << QStringLiteral("start ") + name(record); });
    connect(compression, &CompressionController::passwordNeeded, this,
            [&](const HistoryRecordPtr &record) { events << QStringLiteral("ask ") + name(record); });
    connect(compression, &CompressionController::unlocked, this,
            [&](const HistoryRecordPtr &record) { events << QStringLiteral("unlocked ") + name(record); });
    connect(compression, &CompressionController::compressionFinished, this,
            [&](const HistoryRecordPtr &record) { events << QStringLiteral("end ") + name(record); });

    WindowFixture::drop(m_window.get(), {first, locked, second, last});
    // Nothing is asked at the drop: the protected files wait for their turn like the others.
    QCOMPARE(records().size(), 4);
    QVERIFY(!qApp->activeModalWidget());
    QCOMPARE(passwordsNeeded()->count(), 0);

    PasswordDialog *dialog = passwordDialog();
    QVERIFY(dialog);
    QCOMPARE(dialog->objectName(), QStringLiteral("passwordDialog"));
    QCOMPARE(dialog->windowModality(), Qt::WindowModal);
    QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("promptLabel"))->text(),
             QStringLiteral("“locked.pdf” is protected. Enter its password to compress it."));
    // The batch waits on the dialog: the running record is the protected one, the rest queued.
    QCOMPARE(compression->runningRecord(), records().at(1));
    QCOMPARE(m_window->currentRecord(), records().at(1));
    QCOMPARE(compression->waitingCount(), 2);
    QCOMPARE(records().at(2)->state, HistoryRecord::State::Waiting);
    QCOMPARE(records().at(3)->state, HistoryRecord::State::Waiting);
    QCOMPARE(m_window->findChild<QLabel *>(QStringLiteral("progressLabel"))->text(),
             QStringLiteral("locked.pdf: Waiting for the password"));

    answer(dialog, QString::fromLatin1(rightPassword));
    QTRY_VERIFY(!dialog->isVisible());
    // Its first page is read with the password, for the page view and the history row.
    QTRY_VERIFY_WITH_TIMEOUT(!records().at(1)->images.isNull(), 30000);
    QVERIFY(!records().at(1)->firstPageSize.isEmpty());

    // The next protected file is asked for when its own turn comes, after the first has ended.
    dialog = passwordDialog();
    QVERIFY(dialog);
    QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("promptLabel"))->text(),
             QStringLiteral("“second locked.pdf” is protected. Enter its password to compress it."));
    QCOMPARE(records().at(3)->state, HistoryRecord::State::Waiting);
    QTest::mouseClick(dialog->findChild<QAbstractButton *>(QStringLiteral("cancelButton")), Qt::LeftButton);
    waitForEnds(4);

    QCOMPARE(events, (QStringList{QStringLiteral("start first.pdf"), QStringLiteral("end first.pdf"),
                                  QStringLiteral("start locked.pdf"), QStringLiteral("ask locked.pdf"),
                                  QStringLiteral("unlocked locked.pdf"), QStringLiteral("end locked.pdf"),
                                  QStringLiteral("start second locked.pdf"),
                                  QStringLiteral("ask second locked.pdf"),
                                  QStringLiteral("end second locked.pdf"), QStringLiteral("start last.pdf"),
                                  QStringLiteral("end last.pdf")}));
    QCOMPARE(records().at(0)->state, HistoryRecord::State::Done);
    QCOMPARE(records().at(3)->state, HistoryRecord::State::Done);
}

void TestPasswordWindow::wrongPasswordIsToldAndAskedAgain()
{
    WindowFixture::drop(m_window.get(), {writeLocked(QStringLiteral("guarded.pdf"), PdfFixture::Lock::Rc4_128)});
    PasswordDialog *dialog = passwordDialog();
    QVERIFY(dialog);
    QLineEdit *typed = field(dialog);
    auto *message = dialog->findChild<QLabel *>(QStringLiteral("messageLabel"));
    QVERIFY(message);
    QVERIFY(message->text().isEmpty());

    const QString wrongLine = QStringLiteral("Wrong password — try again.");
    for (const QString &wrong : {QStringLiteral("guess"), QStringLiteral("correct horse 42")}) {
        const int asked = passwordsNeeded()->count();
        answer(dialog, wrong);
        // While it is tried, the last verdict is gone.
        QVERIFY(dialog->message().isEmpty());
        QTRY_COMPARE(passwordsNeeded()->count(), asked + 1);
        QCOMPARE(dialog->message(), wrongLine);
        QVERIFY(dialog->isVisible());
        QCOMPARE(message->text(), wrongLine);
        // The field holds the wrong one, selected, so that typing replaces it.
        QCOMPARE(typed->text(), wrong);
        QCOMPARE(typed->selectionLength(), int(wrong.size()));
        QTRY_VERIFY(typed->hasFocus());
        QVERIFY(!typed->isReadOnly());
        // A screen reader is told: the field's description and the line's name change.
        QCOMPARE(typed->accessibleDescription(), wrongLine);
        QCOMPARE(message->accessibleName(), wrongLine);
        QAccessibleInterface *spoken = QAccessible::queryAccessibleInterface(typed);
        QVERIFY(spoken);
        QCOMPARE(spoken->text(QAccessible::Description), wrongLine);
        // Nothing has started meanwhile.
        QCOMPARE(records().size(), 1);
        QCOMPARE(records().at(0)->state, HistoryRecord::State::Compressing);
        QVERIFY(!records().at(0)->afterURL);
    }
    QCOMPARE(passwordsNeeded()->count(), 3);

    answer(dialog, QString::fromLatin1(rightPassword));
    QTRY_VERIFY(!dialog->isVisible());
    QVERIFY(typed->text().isEmpty());
    QCOMPARE(records().at(0)->password.bytes(), QByteArray(rightPassword));
    waitForEnds(1);
}

void TestPasswordWindow::cancelLeavesTheRecordProtected()
{
    const QString next = writePlain(QStringLiteral("next.pdf"));
    WindowFixture::drop(m_window.get(), {writeLocked(QStringLiteral("kept shut.pdf")), next});
    PasswordDialog *dialog = passwordDialog();
    QVERIFY(dialog);
    // A wrong try first: Cancel still leaves it as a file without a password.
    answer(dialog, QStringLiteral("nope"));
    QTRY_VERIFY(!dialog->message().isEmpty());
    QTest::mouseClick(dialog->findChild<QAbstractButton *>(QStringLiteral("cancelButton")), Qt::LeftButton);
    QVERIFY(!dialog->isVisible());
    QTRY_COMPARE(m_ended->count(), 1);
    const HistoryRecordPtr record = records().at(0);
    QCOMPARE(record->state, HistoryRecord::State::Failed);
    QCOMPARE(record->failureReason, QStringLiteral("The file is protected by a password."));
    QVERIFY(record->password.isEmpty());
    QVERIFY(!record->afterURL);
    QCOMPARE(m_window->findChild<QLabel *>(QStringLiteral("reasonLabel"))->text(),
             QStringLiteral("The file is protected by a password."));
    // The queue goes on.
    waitForEnds(2);
    QCOMPARE(records().at(1)->state, HistoryRecord::State::Done);
    QCOMPARE(passwordsNeeded()->count(), 2);
}

void TestPasswordWindow::stopWhileAskingStopsTheRecord()
{
    WindowFixture::drop(m_window.get(), {writeLocked(QStringLiteral("stopped.pdf"))});
    PasswordDialog *dialog = passwordDialog();
    QVERIFY(dialog);
    // As Stop does, or the quit.
    m_window->cancelCompression();
    QTRY_VERIFY(!dialog->isVisible());
    QCOMPARE(m_ended->count(), 1);
    QCOMPARE(records().at(0)->state, HistoryRecord::State::Stopped);
    QVERIFY(!m_window->compression()->isBusy());
    QVERIFY(!m_window->compression()->awaitsPassword());
}

void TestPasswordWindow::documentThatOpensIsNeverAskedFor_data()
{
    QTest::addColumn<bool>("locked");
    QTest::newRow("plain") << false;
    // Only an owner password, for its restrictions: anyone may open it.
    QTest::newRow("owner password only") << true;
}

void TestPasswordWindow::documentThatOpensIsNeverAskedFor()
{
    QFETCH(bool, locked);
    const QString path = locked ? writeLocked(QStringLiteral("open to all.pdf"), PdfFixture::Lock::Aes128, "")
                                : writePlain(QStringLiteral("plain.pdf"));
    WindowFixture::drop(m_window.get(), {path});
    waitForEnds(1);
    QCOMPARE(passwordsNeeded()->count(), 0);
    QVERIFY(!m_window->findChild<PasswordDialog *>());
    QVERIFY(records().at(0)->password.isEmpty());
    QVERIFY(!records().at(0)->images.isNull());
}

void TestPasswordWindow::compressingAgainReusesThePassword()
{
    WindowFixture::drop(m_window.get(), {writeLocked(QStringLiteral("again.pdf"), PdfFixture::Lock::Aes128)});
    PasswordDialog *dialog = passwordDialog();
    QVERIFY(dialog);
    answer(dialog, QString::fromLatin1(rightPassword));
    waitForEnds(1);

    // Another quality from the Filter pop-up: a new record of the same file, with its password.
    auto *popUp = m_window->findChild<QComboBox *>(QStringLiteral("qualityPopUp"));
    const int screen = popUp->findText(QStringLiteral("Smallest (screen)"), Qt::MatchStartsWith);
    QVERIFY(screen >= 0);
    popUp->setCurrentIndex(screen);
    emit popUp->activated(screen);
    QCOMPARE(records().size(), 2);
    const HistoryRecordPtr again = records().at(1);
    QCOMPARE(again->settings.quality, Quality::Screen);
    QCOMPARE(again->password.bytes(), QByteArray(rightPassword));
    waitForEnds(2);
    // Not asked again.
    QCOMPARE(passwordsNeeded()->count(), 1);
    QVERIFY(!m_window->findChild<PasswordDialog *>()->isVisible());
    QVERIFY(!again->images.isNull());
    // A file compressed as another record, dropped anew, is asked for again: the password
    // belongs to the records it was given for.
    WindowFixture::drop(m_window.get(), {again->url.toLocalFile()});
    dialog = passwordDialog();
    QVERIFY(dialog);
    QTest::mouseClick(dialog->findChild<QAbstractButton *>(QStringLiteral("cancelButton")), Qt::LeftButton);
    waitForEnds(3);
    QCOMPARE(passwordsNeeded()->count(), 2);
}

void TestPasswordWindow::previewOpensTheOriginalWithThePassword()
{
    WindowFixture::drop(m_window.get(), {writeLocked(QStringLiteral("shown.pdf"))});
    PasswordDialog *dialog = passwordDialog();
    QVERIFY(dialog);
    answer(dialog, QString::fromLatin1(rightPassword));
    waitForEnds(1);
    m_window->showPreview();
    auto *preview = m_window->findChild<PreviewWindow *>();
    QVERIFY(preview);
    QTRY_COMPARE(preview->originalPanel()->pageCount(), 3);
    QVERIFY(preview->originalPanel()->statusText().isEmpty());
    QTRY_VERIFY(preview->originalPanel()->renderedPageCount() > 0);
    preview->close();
}

void TestPasswordWindow::passwordIsNeverStoredNorLogged()
{
    const QByteArray wrong("Wrong-Zq7-unusual");
    {
        const QMutexLocker locked(&messagesLock);
        messages.clear();
    }
    WindowFixture::drop(m_window.get(), {writeLocked(QStringLiteral("secret.pdf"))});
    PasswordDialog *dialog = passwordDialog();
    QVERIFY(dialog);
    answer(dialog, QString::fromLatin1(wrong));
    QTRY_VERIFY(!dialog->message().isEmpty());
    answer(dialog, QString::fromLatin1(rightPassword));
    waitForEnds(1);
    // Compressed again with the kept password within a size limit, which the settings remember,
    // and previewed.
    auto *popUp = m_window->findChild<QComboBox *>(QStringLiteral("qualityPopUp"));
    const int fitSize = popUp->count() - 1;
    popUp->setCurrentIndex(fitSize);
    emit popUp->activated(fitSize);
    SizeLimitDialog *limit = WindowFixture::sizeLimitDialog(m_window.get());
    QVERIFY(limit);
    WindowFixture::limitField(limit)->setText(QStringLiteral("1"));
    limit->accept();
    waitForEnds(2);
    QCOMPARE(records().at(1)->settings.maxSize, 1'000'000);
    m_window->showPreview();
    QTRY_COMPARE(m_window->findChild<PreviewWindow *>()->originalPanel()->pageCount(), 3);
    QSettings().sync();
    m_window.reset();

    // Debug lines were on: something was logged, but never a password.
    const QMutexLocker locked(&messagesLock);
    QVERIFY(messages.size() > 5);
    QVERIFY(std::any_of(messages.cbegin(), messages.cend(),
                        [](const QString &line) { return line.contains(QStringLiteral("secret.pdf")); }));
    for (const QString &line : std::as_const(messages)) {
        QVERIFY2(!line.contains(QString::fromLatin1(rightPassword)), qPrintable(line));
        QVERIFY2(!line.contains(QString::fromLatin1(wrong)), qPrintable(line));
    }
    // Nor written: not in the settings, the working folder or anything else of the home.
    int files = 0;
    QDirIterator found(m_home->path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (found.hasNext()) {
        const QString path = found.next();
        const QByteArray bytes = TestSupport::readFile(path);
        ++files;
        QVERIFY2(!bytes.contains(rightPassword), qPrintable(path));
        QVERIFY2(!bytes.contains(wrong), qPrintable(path));
        QVERIFY2(!bytes.contains(QString::fromLatin1(rightPassword).toUtf8().toBase64()), qPrintable(path));
    }
    QVERIFY(files > 0);
}

void TestPasswordWindow::passwordGoesWithItsRecord()
{
    WindowFixture::drop(m_window.get(), {writeLocked(QStringLiteral("gone.pdf"))});
    PasswordDialog *dialog = passwordDialog();
    QVERIFY(dialog);
    answer(dialog, QString::fromLatin1(rightPassword));
    waitForEnds(1);
    m_window->showPreview();
    QTRY_COMPARE(m_window->findChild<PreviewWindow *>()->originalPanel()->pageCount(), 3);
    const QWeakPointer<HistoryRecord> record = records().at(0).toWeakRef();
    QVERIFY(!record.toStrongRef()->password.isEmpty());
    m_needed->clear();
    // No worker, preview or dialog holds the record, and so its password, past the window.
    m_window.reset();
    QVERIFY(record.isNull());
}

void TestPasswordWindow::rightPasswordCompressesAndLocksTheCopyLikeTheSource_data()
{
    QTest::addColumn<PdfFixture::Lock>("lock");
    QTest::newRow("AES-256") << PdfFixture::Lock::Aes256;
    QTest::newRow("AES-128") << PdfFixture::Lock::Aes128;
    QTest::newRow("RC4 128-bit") << PdfFixture::Lock::Rc4_128;
}

void TestPasswordWindow::rightPasswordCompressesAndLocksTheCopyLikeTheSource()
{
    QFETCH(PdfFixture::Lock, lock);
    WindowFixture::drop(m_window.get(), {writeLocked(QStringLiteral("compressed.pdf"), lock)});
    PasswordDialog *dialog = passwordDialog();
    QVERIFY(dialog);
    answer(dialog, QString::fromLatin1(rightPassword));
    waitForEnds(1);
    const HistoryRecordPtr record = records().at(0);
    QCOMPARE(record->state, HistoryRecord::State::Done);
    QVERIFY(record->afterSize < record->originalSize);
    const QString copy = record->afterURL->toLocalFile();
    QCOMPARE(PdfLock::access(copy), PdfLock::Access::Locked);
    QCOMPARE(PdfLock::access(copy, Password(QByteArray(rightPassword))), PdfLock::Access::Open);

    // The preview opens both with the record's password.
    m_window->showPreview();
    auto *preview = m_window->findChild<PreviewWindow *>();
    QVERIFY(preview);
    QTRY_COMPARE(preview->originalPanel()->pageCount(), 3);
    QTRY_COMPARE(preview->compressedPanel()->pageCount(), 3);
    QVERIFY(preview->compressedPanel()->statusText().isEmpty());
    QTRY_VERIFY(preview->compressedPanel()->renderedPageCount() > 0);
    preview->close();

    // Compressed again without asking, into a copy locked the same way.
    auto *popUp = m_window->findChild<QComboBox *>(QStringLiteral("qualityPopUp"));
    const int screen = popUp->findText(QStringLiteral("Smallest (screen)"), Qt::MatchStartsWith);
    popUp->setCurrentIndex(screen);
    emit popUp->activated(screen);
    waitForEnds(2);
    QCOMPARE(passwordsNeeded()->count(), 1);
    const HistoryRecordPtr again = records().at(1);
    QCOMPARE(again->state, HistoryRecord::State::Done);
    QCOMPARE(PdfLock::access(again->afterURL->toLocalFile()), PdfLock::Access::Locked);
    QCOMPARE(PdfLock::access(again->afterURL->toLocalFile(), Password(QByteArray(rightPassword))),
             PdfLock::Access::Open);
}

QTEST_MAIN(TestPasswordWindow)
#include "tst_passwordwindow.moc"
