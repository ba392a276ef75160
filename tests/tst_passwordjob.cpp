#include "testsupport.h"
#include "pdffixture.h"

#include "engine/job/compressionjob.h"
#include "engine/job/failurereason.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>

#include <poppler-document.h>
#include <poppler-page.h>

#include <memory>

Q_DECLARE_METATYPE(PdfFixture::Lock)
Q_DECLARE_METATYPE(FailureReason)

namespace {

const char userPassword[] = "user-Kx7#pass";
const char ownerPassword[] = "owner-Qw9%pass";

// Three pages of text whose content streams Ghostscript left uncompressed: any way of compressing
// makes it smaller.
bool writeCompressible(const QString &path)
{
    QByteArray ps("%!PS\n");
    for (int page = 1; page <= 3; ++page) {
        for (int line = 0; line < 50; ++line)
            ps += "/Helvetica findfont 10 scalefont setfont 60 " + QByteArray::number(760 - line * 13)
                + " moveto (Page " + QByteArray::number(page) + " line " + QByteArray::number(line)
                + ": the quick brown fox jumps over the lazy dog) show\n";
        ps += "showpage\n";
    }
    const QString psPath = path + QStringLiteral(".ps");
    if (!TestSupport::writeFile(psPath, ps))
        return false;
    QProcess gs;
    gs.start(QStringLiteral("gs"), {QStringLiteral("-q"), QStringLiteral("-dNOPAUSE"), QStringLiteral("-dBATCH"),
                                    QStringLiteral("-sDEVICE=pdfwrite"), QStringLiteral("-dCompressPages=false"),
                                    QStringLiteral("-sOutputFile=") + path, psPath});
    const bool made = gs.waitForFinished(120000) && gs.exitStatus() == QProcess::NormalExit && gs.exitCode() == 0;
    QFile::remove(psPath);
    return made;
}

// The document at `path` opened with `password`, or null when that does not open it.
std::unique_ptr<QPDF> openedWith(const QString &path, const char *password)
{
    auto pdf = std::make_unique<QPDF>();
    pdf->setSuppressWarnings(true);
    try {
        pdf->processFile(QFile::encodeName(path).constData(), password);
    } catch (const QPDFExc &) {
        return nullptr;
    }
    return pdf;
}

// What the lock of a document is made of: its encryption dictionary, which holds the method, the
// key length, the permissions and the password checks, and the first half of its /ID, from which
// RC4 and AES-128 derive the key.
QByteArray lockOf(QPDF &pdf)
{
    return QByteArray::fromStdString(pdf.getTrailer().getKey("/Encrypt").unparseResolved()) + '\n'
        + QByteArray::fromStdString(pdf.getTrailer().getKey("/ID").getArrayItem(0).unparse());
}

QString textOf(const QString &path, const std::string &password)
{
    const std::unique_ptr<poppler::document> document(
        poppler::document::load_from_file(QFile::encodeName(path).toStdString(), password, password));
    if (!document || document->is_locked())
        return QString();
    QString text;
    for (int i = 0; i < document->pages(); ++i) {
        const std::unique_ptr<poppler::page> page(document->create_page(i));
        const std::vector<char> utf8 = page->text().to_utf8();
        text += QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
    }
    return text;
}

QList<CandidateKind> kindsOf(const CompressionResult &result)
{
    QList<CandidateKind> kinds;
    for (const CandidateReport &report : result.candidates)
        kinds.append(report.kind);
    return kinds;
}

// Every message of the process while it lives, debug lines included.
struct EveryMessage
{
    EveryMessage()
    {
        s_lines = &lines;
        QLoggingCategory::setFilterRules(QStringLiteral("*.debug=true"));
        s_previous = qInstallMessageHandler(collect);
    }
    ~EveryMessage()
    {
        qInstallMessageHandler(s_previous);
        QLoggingCategory::setFilterRules(QString());
        s_lines = nullptr;
    }
    EveryMessage(const EveryMessage &) = delete;
    EveryMessage &operator=(const EveryMessage &) = delete;

    QStringList lines;

private:
    static void collect(QtMsgType, const QMessageLogContext &, const QString &text)
    {
        if (s_lines)
            s_lines->append(text);
    }
    static inline QStringList *s_lines = nullptr;
    static inline QtMessageHandler s_previous = nullptr;
};

} // namespace

// Documents that need a password, compressed with the real Ghostscript and libqpdf: the copy is
// locked as the source is, and nothing unlocked is left behind.
class TestPasswordJob : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void lockedCopyOpensAsTheSourceDid_data();
    void lockedCopyOpensAsTheSourceDid();
    void passwordThatDoesNotOpenIt_data();
    void passwordThatDoesNotOpenIt();
    void passwordForADocumentThatNeedsNone_data();
    void passwordForADocumentThatNeedsNone();
    void stoppedJobLeavesNoUnlockedCopy();
    void sizeLimitHoldsForTheLockedCopy_data();
    void sizeLimitHoldsForTheLockedCopy();
    void passwordIsNeverLogged();

private:
    QString locked(PdfFixture::Lock lock, const char *user = userPassword);
    CompressionRequest request(const QString &source, const QByteArray &password, bool automatic = true) const;
    QStringList folderEntries() const;

    QTemporaryDir m_dir;
    QString m_plain;
    QString m_folder;
};

void TestPasswordJob::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_plain = m_dir.filePath(QStringLiteral("plain.pdf"));
    QVERIFY(writeCompressible(m_plain));
}

void TestPasswordJob::init()
{
    TestSupport::useBuiltBundle();
    m_folder = m_dir.filePath(QStringLiteral("work %1").arg(QTest::currentDataTag()));
    QDir(m_folder).removeRecursively();
    QVERIFY(QDir().mkpath(m_folder));
}

QString TestPasswordJob::locked(PdfFixture::Lock lock, const char *user)
{
    const QString path = m_dir.filePath(QStringLiteral("locked %1 %2.pdf").arg(int(lock)).arg(QLatin1String(user)));
    if (!QFile::exists(path))
        PdfFixture::writeLocked(m_plain, path, lock, user, ownerPassword);
    return path;
}

CompressionRequest TestPasswordJob::request(const QString &source, const QByteArray &password, bool automatic) const
{
    CompressionRequest request;
    request.source = source;
    request.workingFolder = m_folder;
    request.pageWidth = 612;
    request.pageHeight = 792;
    request.settings = {automatic ? Quality::Automatic : Quality::Ebook, 0.5};
    request.password = Password(password);
    return request;
}

QStringList TestPasswordJob::folderEntries() const
{
    return QDir(m_folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

void TestPasswordJob::lockedCopyOpensAsTheSourceDid_data()
{
    QTest::addColumn<PdfFixture::Lock>("lock");
    QTest::addColumn<QByteArray>("password");
    QTest::addColumn<bool>("automatic");

    const std::pair<const char *, PdfFixture::Lock> locks[] = {
        {"RC4 128", PdfFixture::Lock::Rc4_128}, {"AES-128", PdfFixture::Lock::Aes128}, {"AES-256", PdfFixture::Lock::Aes256}};
    for (const auto &[name, lock] : locks) {
        QTest::addRow("%s, user's password", name) << lock << QByteArray(userPassword) << true;
        QTest::addRow("%s, owner's password", name) << lock << QByteArray(ownerPassword) << true;
        // Ghostscript's copy is the product: it read the unlocked copy.
        QTest::addRow("%s, fixed size", name) << lock << QByteArray(userPassword) << false;
    }
}

void TestPasswordJob::lockedCopyOpensAsTheSourceDid()
{
    QFETCH(PdfFixture::Lock, lock);
    QFETCH(QByteArray, password);
    QFETCH(bool, automatic);
    const QString source = locked(lock);
    const QByteArray sourceBytes = TestSupport::readFile(source);

    const CompressionResult result = CompressionJob(request(source, password, automatic)).run();

    QCOMPARE(result.reason, FailureReason::None);
    QVERIFY(result.outputSize > 0 && result.outputSize < sourceBytes.size());
    // Compressed as the document is when it is not locked: the same candidates, the same choice.
    const CompressionResult plain = CompressionJob(request(m_plain, {}, automatic)).run();
    QCOMPARE(kindsOf(result), kindsOf(plain));
    QCOMPARE(result.winner, plain.winner);
    QVERIFY(QFile::remove(plain.outputPath));
    QCOMPARE(QFileInfo(result.outputPath).size(), result.outputSize);
    QCOMPARE(TestSupport::readFile(source), sourceBytes);
    QCOMPARE(folderEntries(), QStringList{QFileInfo(result.outputPath).fileName()});

    // Locked: nothing opens it without a password, each password as before.
    QVERIFY(!openedWith(result.outputPath, ""));
    const std::unique_ptr<QPDF> copyAsUser = openedWith(result.outputPath, userPassword);
    const std::unique_ptr<QPDF> copyAsOwner = openedWith(result.outputPath, ownerPassword);
    const std::unique_ptr<QPDF> sourceAsUser = openedWith(source, userPassword);
    QVERIFY(copyAsUser && copyAsOwner && sourceAsUser);
    QCOMPARE(lockOf(*copyAsUser), lockOf(*sourceAsUser));
    QVERIFY(!copyAsUser->allowPrintLowRes() && !copyAsUser->allowModifyOther() && copyAsUser->allowExtractAll());
    QVERIFY(copyAsOwner->ownerPasswordMatched());
    QCOMPARE(textOf(result.outputPath, userPassword).simplified(), textOf(m_plain, {}).simplified());
}

void TestPasswordJob::passwordThatDoesNotOpenIt_data()
{
    QTest::addColumn<PdfFixture::Lock>("lock");
    QTest::addColumn<QByteArray>("password");
    QTest::addColumn<FailureReason>("reason");

    QTest::newRow("AES-256, wrong") << PdfFixture::Lock::Aes256 << QByteArray("guess") << FailureReason::WrongPassword;
    QTest::newRow("AES-128, wrong") << PdfFixture::Lock::Aes128 << QByteArray("guess") << FailureReason::WrongPassword;
    QTest::newRow("RC4, wrong") << PdfFixture::Lock::Rc4_128 << QByteArray("guess") << FailureReason::WrongPassword;
    // Almost the user's: a password is compared whole.
    QTest::newRow("AES-256, cut short") << PdfFixture::Lock::Aes256 << QByteArray(userPassword).chopped(1)
                                        << FailureReason::WrongPassword;
    QTest::newRow("none given") << PdfFixture::Lock::Aes256 << QByteArray() << FailureReason::Protected;
}

void TestPasswordJob::passwordThatDoesNotOpenIt()
{
    QFETCH(PdfFixture::Lock, lock);
    QFETCH(QByteArray, password);
    QFETCH(FailureReason, reason);
    const QString source = locked(lock);
    const QByteArray sourceBytes = TestSupport::readFile(source);

    const CompressionResult result = CompressionJob(request(source, password)).run();

    QCOMPARE(result.reason, reason);
    QVERIFY(result.outputPath.isEmpty());
    QCOMPARE(folderEntries(), QStringList());
    QCOMPARE(TestSupport::readFile(source), sourceBytes);
    if (reason == FailureReason::WrongPassword)
        QCOMPARE(failureReasonText(result.reason, result.reasonDetail), QStringLiteral("The password is wrong."));
}

void TestPasswordJob::passwordForADocumentThatNeedsNone_data()
{
    QTest::addColumn<bool>("restricted");
    QTest::newRow("not encrypted") << false;
    QTest::newRow("owner's restrictions only") << true;
}

void TestPasswordJob::passwordForADocumentThatNeedsNone()
{
    QFETCH(bool, restricted);
    const QString source = restricted ? locked(PdfFixture::Lock::Aes256, "") : m_plain;

    const CompressionResult result = CompressionJob(request(source, "anything")).run();

    QCOMPARE(result.reason, FailureReason::None);
    const std::unique_ptr<QPDF> copy = openedWith(result.outputPath, "");
    QVERIFY(copy);
    QCOMPARE(copy->isEncrypted(), restricted);
    if (restricted) {
        QVERIFY(!copy->allowModifyOther());
        QCOMPARE(lockOf(*copy), lockOf(*openedWith(source, "")));
    }
}

void TestPasswordJob::stoppedJobLeavesNoUnlockedCopy()
{
    const QString source = locked(PdfFixture::Lock::Aes256);
    CompressionJob job(request(source, userPassword));
    bool unlockedSeen = false;
    // Stopped once the pages are being checked: the unlocked copy exists by then.
    job.stageChanged = [&](CompressionJob::Stage stage, int, int) {
        if (stage != CompressionJob::Stage::Checking)
            return;
        unlockedSeen = unlockedSeen || folderEntries().contains(QStringLiteral("output.unlocked.pdf"));
        job.stop();
    };

    const CompressionResult result = job.run();

    QVERIFY(unlockedSeen);
    QCOMPARE(result.reason, FailureReason::Stopped);
    QCOMPARE(folderEntries(), QStringList());
}

void TestPasswordJob::sizeLimitHoldsForTheLockedCopy_data()
{
    QTest::addColumn<qint64>("limit");
    QTest::addColumn<FailureReason>("reason");
    QTest::newRow("room to spare") << qint64(10'000'000) << FailureReason::None;
    // Smaller than any copy can be: the locked copy is never kept over the limit.
    QTest::newRow("too small") << qint64(1'000) << FailureReason::NoCopyFits;
}

void TestPasswordJob::sizeLimitHoldsForTheLockedCopy()
{
    QFETCH(qint64, limit);
    QFETCH(FailureReason, reason);
    CompressionRequest fitted = request(locked(PdfFixture::Lock::Aes128), userPassword);
    fitted.settings.maxSize = limit;

    const CompressionResult result = CompressionJob(fitted).run();

    QCOMPARE(result.reason, reason);
    if (reason != FailureReason::None) {
        QCOMPARE(folderEntries(), QStringList());
        return;
    }
    QVERIFY(result.outputSize <= limit);
    QVERIFY(!openedWith(result.outputPath, ""));
    QVERIFY(openedWith(result.outputPath, userPassword));
}

void TestPasswordJob::passwordIsNeverLogged()
{
    const QByteArray password = "Zq-unlikely-secret-8841";
    const QString source = m_dir.filePath(QStringLiteral("logged.pdf"));
    PdfFixture::writeLocked(m_plain, source, PdfFixture::Lock::Aes256, password.constData(), ownerPassword);
    QStringList lines;
    {
        EveryMessage messages;
        QCOMPARE(CompressionJob(request(source, password)).run().reason, FailureReason::None);
        QDir(m_folder).removeRecursively();
        QVERIFY(QDir().mkpath(m_folder));
        QCOMPARE(CompressionJob(request(source, password + "x")).run().reason, FailureReason::WrongPassword);
        lines = messages.lines;
    }
    QVERIFY(!lines.isEmpty());
    for (const QString &line : std::as_const(lines))
        QVERIFY2(!line.contains(QLatin1String("unlikely-secret")), qPrintable(line));
}

QTEST_GUILESS_MAIN(TestPasswordJob)
#include "tst_passwordjob.moc"
