/*
 * Checks the shipped .ts files against the texts lupdate extracts from the source tree, and the
 * built program's output against those files. initTestCase runs lupdate once and keeps its
 * messages in m_code, which the completeness test then looks up by key in each language file. The
 * placeholder and accelerator test compares source and translation inside the shipped files alone.
 * The locale test starts the program through helpIn and searches the printed help. Extracted and
 * shipped files both go through readMessages, so the two sides have the same form.
 */
#include "testsupport.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

#include <algorithm>

namespace {

struct Message
{
    QString context;
    QString source;
    QString comment;
    QString translation;
    QString type; // "unfinished", "vanished", "obsolete" or empty when done
};

// Appends a message when its translation element is reached, so source and comment must come
// before it in the file. Success leaves *error untouched, so callers pass in an empty string and
// test it afterwards. On an XML error the messages read up to that point are still returned.
QList<Message> readMessages(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return {};
    }
    QList<Message> messages;
    QXmlStreamReader xml(&file);
    QString context;
    Message message;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        const QStringView name = xml.name();
        // A context is named once and holds for each message that follows, until the next name
        // element replaces it.
        if (name == QLatin1String("name"))
            context = xml.readElementText();
        else if (name == QLatin1String("message"))
            message = Message{context, {}, {}, {}, {}};
        else if (name == QLatin1String("source"))
            message.source = xml.readElementText();
        else if (name == QLatin1String("comment"))
            message.comment = xml.readElementText();
        else if (name == QLatin1String("translation")) {
            // The attribute has to be read first: readElementText moves the reader on to the end
            // tag, where the attributes are gone.
            message.type = xml.attributes().value(QLatin1String("type")).toString();
            message.translation = xml.readElementText();
            messages.append(message);
        }
    }
    if (xml.hasError())
        *error = xml.errorString();
    return messages;
}

// Each placeholder of a text, %1 to %99, %n and their localized forms, as often as it appears.
QStringList placeholders(const QString &text)
{
    // The second digit is taken when there is one, so %12 is one marker and not %1 followed by a
    // 2. %L1 and %1 are different strings, so swapping one for the other counts as a difference.
    static const QRegularExpression marker(QStringLiteral("%L?(?:[1-9][0-9]?|n)"));
    QStringList found;
    for (auto match = marker.globalMatch(text); match.hasNext();)
        found.append(match.next().captured());
    // Sorting lets a translation reorder its markers: "%2 of %1" equals "%1: %2", but using %1
    // twice does not equal using it once.
    found.sort();
    return found;
}

// Keyboard accelerators: a single '&' before a letter ("&&" is a written ampersand).
int accelerators(const QString &text)
{
    QString plain = text;
    // The pairs go first, or the second '&' of "&&Close" would count as an accelerator. "Save &&
    // &Close" counts 1.
    plain.remove(QStringLiteral("&&"));
    // Without the Unicode option \w knows only ASCII letters, and "&Öffnen" would count 0.
    static const QRegularExpression accelerator(QStringLiteral("&\\w"), QRegularExpression::UseUnicodePropertiesOption);
    return int(plain.count(accelerator));
}

QString key(const Message &message)
{
    // The separator is a control character that XML 1.0 text cannot contain, so two different
    // triples never join to the same key. The comment is part of the key because one source text
    // may need different translations by meaning.
    return message.context + QLatin1Char('\x1f') + message.source + QLatin1Char('\x1f') + message.comment;
}

QStringList shippedLanguages()
{
    QStringList languages;
    const QStringList files = QDir(QStringLiteral(TEST_TRANSLATIONS_DIR)).entryList({QStringLiteral("brimlow_*.ts")});
    // "brimlow_de.ts" loses its 8-character prefix and its 3-character suffix and becomes "de".
    for (const QString &file : files)
        languages.append(file.mid(8).chopped(3));
    return languages;
}

// The program's --help as printed in `language` (a LANG value).
QString helpIn(const QString &language)
{
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // These variables win over LANG, so one inherited from the calling shell would decide the
    // language instead of the parameter.
    for (const char *name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES"})
        environment.remove(QString::fromLatin1(name));
    environment.insert(QStringLiteral("LANG"), language);
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(TEST_APP_EXECUTABLE), {QStringLiteral("--help")});
    // A program that does not start, runs past 30 seconds or exits with an error gives a null
    // string, which the caller tests with isEmpty().
    if (!program.waitForFinished(30000) || program.exitCode() != 0)
        return QString();
    return QString::fromUtf8(program.readAllStandardOutput());
}

} // namespace

// Every shipped language says everything the code says, with every placeholder and
// accelerator, and the program speaks it when the locale asks for it.
class TestTranslations : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void everyTextIsTranslated_data();
    void everyTextIsTranslated();
    void translationsKeepPlaceholdersAndAccelerators_data();
    void translationsKeepPlaceholdersAndAccelerators();
    void programSpeaksTheLocalesLanguage_data();
    void programSpeaksTheLocalesLanguage();

private:
    QList<Message> m_code; // the texts as lupdate finds them in the code today
};

void TestTranslations::initTestCase()
{
    // Without a language file the tests that run per language would have no row to check.
    QVERIFY(!shippedLanguages().isEmpty());
    QTemporaryDir temporary;
    QVERIFY(temporary.isValid());
    const QString extracted = temporary.filePath(QStringLiteral("code.ts"));
    QProcess lupdate;
    lupdate.start(QStringLiteral(TEST_LUPDATE), {QStringLiteral("-silent"), QStringLiteral("-locations"),
                                                 QStringLiteral("none"), QStringLiteral(TEST_SOURCE_DIR),
                                                 QStringLiteral("-ts"), extracted});
    QVERIFY(lupdate.waitForFinished(120000));
    QCOMPARE(lupdate.exitCode(), 0);
    QString error;
    m_code = readMessages(extracted, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // lupdate can succeed and still find next to nothing. With an empty m_code the completeness
    // test would pass without comparing anything.
    QVERIFY(m_code.size() > 100);
}

void TestTranslations::everyTextIsTranslated_data()
{
    QTest::addColumn<QString>("language");
    for (const QString &language : shippedLanguages())
        QTest::newRow(qPrintable(language)) << language;
}

// Looks from the code towards the language file, so an entry the code no longer uses is not
// reported here.
void TestTranslations::everyTextIsTranslated()
{
    QFETCH(QString, language);
    QString error;
    const QList<Message> shipped =
        readMessages(QStringLiteral(TEST_TRANSLATIONS_DIR "/brimlow_%1.ts").arg(language), &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QHash<QString, Message> byKey;
    for (const Message &message : shipped)
        byKey.insert(key(message), message);
    // A text added to the code without `update_translations` and a translation, or left
    // unfinished, is English in that language.
    QStringList missing;
    for (const Message &message : std::as_const(m_code)) {
        const auto found = byKey.constFind(key(message));
        // Any type counts as missing, so a vanished or obsolete entry that still has its words
        // does not cover a text the code uses.
        if (found == byKey.constEnd() || !found->type.isEmpty() || found->translation.isEmpty())
            missing.append(message.context + QStringLiteral(": ") + message.source);
    }
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QLatin1Char('\n'))));
}

void TestTranslations::translationsKeepPlaceholdersAndAccelerators_data()
{
    everyTextIsTranslated_data();
}

void TestTranslations::translationsKeepPlaceholdersAndAccelerators()
{
    QFETCH(QString, language);
    QString error;
    const QList<Message> shipped =
        readMessages(QStringLiteral(TEST_TRANSLATIONS_DIR "/brimlow_%1.ts").arg(language), &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QStringList wrong;
    for (const Message &message : shipped) {
        // An empty translation would lack each marker of its source and be reported here a second
        // time, after everyTextIsTranslated.
        if (message.translation.isEmpty())
            continue;
        // The two-argument arg() fills both markers in one pass, so a %1 inside the source text is
        // printed as it is and not replaced by the translation.
        if (placeholders(message.translation) != placeholders(message.source))
            wrong.append(QStringLiteral("placeholders: %1 -> %2").arg(message.source, message.translation));
        if (accelerators(message.translation) != accelerators(message.source))
            wrong.append(QStringLiteral("accelerator: %1 -> %2").arg(message.source, message.translation));
    }
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char('\n'))));
}

void TestTranslations::programSpeaksTheLocalesLanguage_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("showHelp"); // "Show this help." as that language says it

    QTest::newRow("English") << QStringLiteral("C.UTF-8") << QStringLiteral("Show this help.");
    // An empty text makes the test look the line up in the language's .ts file, so a reworded
    // translation needs no change here.
    QTest::newRow("German") << QStringLiteral("de_DE.UTF-8") << QString();
    QTest::newRow("French") << QStringLiteral("fr_FR.UTF-8") << QString();
    // A language we do not ship falls back to English.
    QTest::newRow("Finnish") << QStringLiteral("fi_FI.UTF-8") << QStringLiteral("Show this help.");
}

void TestTranslations::programSpeaksTheLocalesLanguage()
{
    QFETCH(QString, locale);
    QFETCH(QString, showHelp);
    const QString help = helpIn(locale);
    QVERIFY(!help.isEmpty());
    if (showHelp.isEmpty()) {
        // The shipped translation of the line, whatever its words.
        QString error;
        // "de_DE.UTF-8" gives "de", the name the .ts file carries. This works for two-letter
        // language codes only.
        const QString language = locale.left(2);
        const QList<Message> shipped =
            readMessages(QStringLiteral(TEST_TRANSLATIONS_DIR "/brimlow_%1.ts").arg(language), &error);
        const auto line = std::find_if(shipped.cbegin(), shipped.cend(), [](const Message &message) {
            return message.source == QLatin1String("Show this help.");
        });
        QVERIFY(line != shipped.cend() && !line->translation.isEmpty());
        showHelp = line->translation;
        // Finding the translation is not enough: the English line must also be gone.
        QVERIFY(!help.contains(QStringLiteral("Show this help.")));
    }
    QVERIFY2(help.contains(showHelp), qPrintable(help));
    // The option names stay as they are in every language.
    QVERIFY(help.contains(QStringLiteral("--compress")));
    QVERIFY(help.contains(QStringLiteral("--password-file")));
}

QTEST_GUILESS_MAIN(TestTranslations)
#include "tst_translations.moc"
