/*
 * Drives the size limit dialog as a user would: it types into the field and presses Enter, then
 * looks at the message, the button, the limit in bytes and the stored setting. Each row sets the
 * default locale before it builds the dialog, because the locale decides which decimal sign is
 * read and written. The dialog and the tests meet in the setting "MaxSizeMB", kept in a temporary
 * folder. The limit is typed and stored in megabytes of 1,000,000 bytes, while limitBytes gives
 * bytes.
 */
#include "dialogs/sizelimitdialog.h"
#include "testsupport.h"

#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

class TestSizeLimitDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void typedLimitIsCheckedInPlace_data();
    void typedLimitIsCheckedInPlace();
    void offersTheRememberedLimitInTheLocalesWriting_data();
    void offersTheRememberedLimitInTheLocalesWriting();

private:
    QTemporaryDir m_settings;
};

void TestSizeLimitDialog::initTestCase()
{
    TestSupport::useBuiltBundle();
    QVERIFY(m_settings.isValid());
    // Has to come before the first QSettings object, so that the tests neither read nor change the
    // settings of the user running them.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_settings.path());
}

// Runs after each row, not only after each test function. A limit accepted in one row would
// otherwise be offered in the next and break the checks for a setting that is not there.
void TestSizeLimitDialog::cleanup()
{
    QLocale::setDefault(QLocale::c());
    QSettings().remove(QStringLiteral("MaxSizeMB"));
}

void TestSizeLimitDialog::typedLimitIsCheckedInPlace_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<qint64>("bytes"); // 0: no limit, OK stays off
    QTest::addColumn<QString>("message");

    const QString notANumberDe = QStringLiteral("Type the limit in megabytes, such as 2,5.");
    const QString notANumberEn = QStringLiteral("Type the limit in megabytes, such as 2.5.");
    const QString notPositive = QStringLiteral("The limit must be more than 0 MB.");
    const QString tooSmall = QStringLiteral("The limit must be at least 10 kB.");
    QTest::newRow("de: decimal comma") << "de_DE" << "2,5" << qint64(2'500'000) << "";
    QTest::newRow("de: a point is no decimal") << "de_DE" << "2.5" << qint64(0) << notANumberDe;
    QTest::newRow("de: whole megabytes") << "de_DE" << "12" << qint64(12'000'000) << "";
    QTest::newRow("de: hundredths") << "de_DE" << "0,75" << qint64(750'000) << "";
    QTest::newRow("de: zero") << "de_DE" << "0" << qint64(0) << notPositive;
    QTest::newRow("de: negative") << "de_DE" << "-3" << qint64(0) << notPositive;
    // Equals 9 kB, just below the smallest limit. The next row, 0,01 MB or 10,000 bytes, is
    // accepted, so the lower bound is inclusive.
    QTest::newRow("de: under 10 kB") << "de_DE" << "0,009" << qint64(0) << tooSmall;
    QTest::newRow("de: 10 kB") << "de_DE" << "0,01" << qint64(10'000) << "";
    QTest::newRow("de: words") << "de_DE" << "zehn" << qint64(0) << notANumberDe;
    QTest::newRow("en: decimal point") << "en_US" << "2.5" << qint64(2'500'000) << "";
    QTest::newRow("en: a comma is no decimal") << "en_US" << "2,5" << qint64(0) << notANumberEn;
    QTest::newRow("en: spaces around") << "en_US" << " 7.5 " << qint64(7'500'000) << "";
    QTest::newRow("en: empty") << "en_US" << "" << qint64(0) << notANumberEn;
    QTest::newRow("en: zero point zero") << "en_US" << "0.0" << qint64(0) << notPositive;
    QTest::newRow("en: under 10 kB") << "en_US" << "0.001" << qint64(0) << tooSmall;
    // The field takes a bare number, unlike SizeLimit::parse, which refuses a size without a unit.
    QTest::newRow("en: a unit typed") << "en_US" << "5 MB" << qint64(0) << notANumberEn;
    QTest::newRow("en: too large") << "en_US" << "200000" << qint64(0)
                                   << "The limit can be at most 100 GB.";
    // A valid number, but far more bytes than a qint64 holds. The upper bound has to be checked on
    // the double, before the conversion.
    QTest::newRow("en: beyond any byte count") << "en_US" << "1e300" << qint64(0)
                                               << "The limit can be at most 100 GB.";
}

void TestSizeLimitDialog::typedLimitIsCheckedInPlace()
{
    QFETCH(QString, locale);
    QFETCH(QString, typed);
    QFETCH(qint64, bytes);
    QFETCH(QString, message);
    QLocale::setDefault(QLocale(locale));
    SizeLimitDialog dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto *field = dialog.findChild<QLineEdit *>(QStringLiteral("limitField"));
    auto *ok = dialog.findChild<QPushButton *>(QStringLiteral("saveButton"));
    auto *shown = dialog.findChild<QLabel *>(QStringLiteral("messageLabel"));
    QVERIFY(field && ok && shown);
    // Offered valid, the limit can be taken as it is.
    QVERIFY(ok->isEnabled());
    QCOMPARE(shown->text(), QString());

    // Empties the field first. In the row with no text keyClicks sends nothing, so the message has
    // to come from this deletion alone.
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Delete);
    QTest::keyClicks(field, typed);
    QCOMPARE(shown->text(), message);
    QCOMPARE(ok->isEnabled(), bytes > 0);
    QCOMPARE(dialog.limitBytes(), bytes);

    // Enter takes only a limit; what is no limit is never remembered.
    QTest::keyClick(field, Qt::Key_Return);
    QCOMPARE(dialog.isVisible(), bytes == 0);
    QCOMPARE(dialog.result() == QDialog::Accepted, bytes > 0);
    const QVariant stored = QSettings().value(QStringLiteral("MaxSizeMB"));
    // The setting holds megabytes, so 2,500,000 bytes are stored as 2.5. For a refused text the
    // key must be missing altogether.
    if (bytes > 0)
        QCOMPARE(stored.toDouble(), double(bytes) / 1e6);
    else
        QVERIFY(!stored.isValid());
}

void TestSizeLimitDialog::offersTheRememberedLimitInTheLocalesWriting_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QString>("offered");
    QTest::newRow("de: remembered tenths") << "de_DE" << QVariant(2.5) << "2,5";
    QTest::newRow("en: remembered tenths") << "en_US" << QVariant(2.5) << "2.5";
    // German writing would group this as "1.500", and the field has to offer a text in the form it
    // accepts.
    QTest::newRow("de: thousands without a separator") << "de_DE" << QVariant(1500.0) << "1500";
    // An invalid QVariant means that nothing is stored before the dialog opens.
    QTest::newRow("en: first time, the default") << "en_US" << QVariant() << "10";
    // 0.001 MB is 1 kB, below the smallest limit, so the dialog raises it to 0.01. Offered as
    // stored, it would open with a value that cannot be confirmed.
    QTest::newRow("en: stored below 10 kB") << "en_US" << QVariant(0.001) << "0.01";
}

void TestSizeLimitDialog::offersTheRememberedLimitInTheLocalesWriting()
{
    QFETCH(QString, locale);
    QFETCH(QVariant, stored);
    QFETCH(QString, offered);
    QLocale::setDefault(QLocale(locale));
    if (stored.isValid())
        QSettings().setValue(QStringLiteral("MaxSizeMB"), stored);
    SizeLimitDialog dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto *field = dialog.findChild<QLineEdit *>(QStringLiteral("limitField"));
    QVERIFY(field);
    QCOMPARE(field->text(), offered);
    // The whole number is selected, so typing replaces it.
    QCOMPARE(field->selectedText(), offered);
    QVERIFY(dialog.findChild<QPushButton *>(QStringLiteral("saveButton"))->isEnabled());
}

// The dialog is a widget and is really shown, so this needs a full QApplication and a platform
// that can expose windows.
QTEST_MAIN(TestSizeLimitDialog)
#include "tst_sizelimitdialog.moc"
