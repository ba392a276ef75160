/*
 * Checks how the program reads its configuration and how it forms, recognises and parses names,
 * file URLs and typed sizes. The tests share one temporary bundle folder: initTestCase fills its
 * Info.plist and hands the folder to Bundle, and the later tests write their property lists below
 * it before calling the readers. Qt Test runs the slots in the order they are declared and calls a
 * slot once for each row of the function that has its name plus "_data". Info.plist texts are kept
 * after the first read while the settings table is read again each time, so a test that rewrites
 * Info.plist has to allow for names already held.
 */
#include "base/bundle.h"
#include "base/fileurl.h"
#include "base/plistreader.h"
#include "base/settinginfo.h"
#include "base/sizelimit.h"
#include "base/temporarynames.h"
#include "testsupport.h"
#include "base/workingfolder.h"
#include "base/writefailure.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdlib>

namespace {

// Depth of the deepest container in a converted value: the root container is level 1.
int nesting(const QVariant &value)
{
    // A value that is no container counts 0 and each container adds 1 to its deepest element, so
    // an empty list gives 1 and a list holding a list of one text gives 2. This matches the way
    // the "levels" column counts.
    int deepest = 0;
    if (value.typeId() == QMetaType::QVariantList) {
        for (const QVariant &element : value.toList())
            deepest = std::max(deepest, nesting(element));
        return deepest + 1;
    }
    if (value.typeId() == QMetaType::QVariantMap) {
        // Iterating a QVariantMap yields its values, so keys add nothing to the depth.
        const QVariantMap map = value.toMap();
        for (const QVariant &element : map)
            deepest = std::max(deepest, nesting(element));
        return deepest + 1;
    }
    return 0;
}

} // namespace

// Packaged configuration, property-list reading, file-URL conversion, size limits as typed and the
// working folder's names.
class TestSettings : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void plistForms_data();
    void plistForms();
    void plistRejectsWhatIsNotAPropertyList_data();
    void plistRejectsWhatIsNotAPropertyList();
    void plistNestingIsBounded_data();
    void plistNestingIsBounded();

    void settingsTable_data();
    void settingsTable();
    // Together with infoTextsAreReadOnce this fixes two opposite rules: a changed settings table
    // shows at the next access, a changed Info.plist does not alter the names already in use.
    void settingsAreReadAnewAtEveryAccess();
    void infoTextsAreReadOnce();
    void infoNamesMustBePlain_data();
    void infoNamesMustBePlain();
    void plainNamesHaveNoNul();

    void fileUrlToPath_data();
    void fileUrlToPath();
    void percentDecodingFailures_data();
    void percentDecodingFailures();
    void fileUrlsNamingNoPathHere_data();
    void fileUrlsNamingNoPathHere();

    void sizeLimits_data();
    void sizeLimits();

    void writeFailureSentence_data();
    void writeFailureSentence();

    void temporaryOutputNames_data();
    void temporaryOutputNames();
    void temporaryFolderNames_data();
    void temporaryFolderNames();
    void workingFolderIsPrivate();

private:
    // Needs a valid m_bundle. The settings table is looked up here, while Info.plist lies one
    // level higher, directly in Contents.
    QString resourcesPath() const { return m_bundle.path() + QStringLiteral("/Contents/Resources"); }
    void writeSettings(const QVariantMap &table, bool binary);

    // Shared by all the tests, so a file written by one is still there for the next. QTemporaryDir
    // deletes the whole tree when the test object is destroyed.
    QTemporaryDir m_bundle;
};

// Creating Contents/Resources also creates Contents, which the Info.plist written next needs. The
// folder is handed to Bundle last, so both names are already in place whenever they are first
// read. Later tests count on "Acme" and "Shrinker".
void TestSettings::initTestCase()
{
    QVERIFY(m_bundle.isValid());
    QVERIFY(QDir().mkpath(resourcesPath()));
    QVERIFY(TestSupport::writePlist(m_bundle.path() + QStringLiteral("/Contents/Info.plist"),
                                    {{QStringLiteral("Company"), QStringLiteral("Acme")},
                                     {QStringLiteral("Name"), QStringLiteral("Shrinker")}},
                                    true));
    Bundle::setFolder(m_bundle.path());
}

// Replaces the whole table rather than adding to it. The name "AcmeSetting.plist" starts with the
// Company text of Info.plist, so the two must change together. A failing QVERIFY returns from this
// helper only: the calling test is marked as failed but runs on.
void TestSettings::writeSettings(const QVariantMap &table, bool binary)
{
    QVERIFY(TestSupport::writePlist(resourcesPath() + QStringLiteral("/AcmeSetting.plist"), table, binary));
}

void TestSettings::plistForms_data()
{
    QTest::addColumn<bool>("binary");
    QTest::newRow("xml") << false;
    QTest::newRow("binary") << true;
}

// Writes one map in either form and reads it back, so both forms must give the same values and,
// where it matters, the same types.
void TestSettings::plistForms()
{
    QFETCH(bool, binary);
    const QVariantMap written{
        {QStringLiteral("text"), QStringLiteral("héllo")},
        {QStringLiteral("whole"), qint64(200)},
        {QStringLiteral("negative"), qint64(-3)},
        {QStringLiteral("real"), 0.5},
        {QStringLiteral("flag"), true},
        {QStringLiteral("list"), QVariantList{qint64(1), QStringLiteral("two"), QVariantMap{}}},
        {QStringLiteral("nested"), QVariantMap{{QStringLiteral("red"), qint64(255)}}},
    };
    const QString path = m_bundle.path() + QStringLiteral("/forms.plist");
    QVERIFY(TestSupport::writePlist(path, written, binary));

    bool ok = false;
    const QVariantMap read = PlistReader::readDictionary(path, &ok);
    QVERIFY(ok);
    QCOMPARE(read.value(QStringLiteral("text")).toString(), QStringLiteral("héllo"));
    // The type is checked apart from the number, because toLongLong would also convert a double or
    // a text of digits and hide a value that came back as the wrong kind.
    QCOMPARE(read.value(QStringLiteral("whole")).typeId(), int(QMetaType::LongLong));
    QCOMPARE(read.value(QStringLiteral("whole")).toLongLong(), 200);
    QCOMPARE(read.value(QStringLiteral("negative")).toLongLong(), -3);
    QCOMPARE(read.value(QStringLiteral("real")).typeId(), int(QMetaType::Double));
    QCOMPARE(read.value(QStringLiteral("flag")).toBool(), true);
    const QVariantList list = read.value(QStringLiteral("list")).toList();
    QCOMPARE(list.size(), 3);
    QCOMPARE(list.at(1).toString(), QStringLiteral("two"));
    // The empty dictionary must stay a map. Turned into an invalid value, it would still leave the
    // list with three elements.
    QCOMPARE(list.at(2).typeId(), int(QMetaType::QVariantMap));
    QCOMPARE(read.value(QStringLiteral("nested")).toMap().value(QStringLiteral("red")).toLongLong(), 255);
}

void TestSettings::plistRejectsWhatIsNotAPropertyList_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("empty file") << QByteArray();
    QTest::newRow("random bytes") << QByteArray("\x00\x01\xfe garbage \xff", 16);
    QTest::newRow("truncated xml") << QByteArray("<?xml version=\"1.0\"?><plist><dict><key>a</key>");
    // This one is a well-formed property list. It is refused because readDictionary accepts only a
    // dictionary as the root.
    QTest::newRow("array root")
        << QByteArray("<?xml version=\"1.0\"?><plist version=\"1.0\"><array><string>a</string></array></plist>");
}

void TestSettings::plistRejectsWhatIsNotAPropertyList()
{
    QFETCH(QByteArray, content);
    const QString path = m_bundle.path() + QStringLiteral("/bad.plist");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
    file.close();
    // Starts as true, so the check below passes only if the reader itself reports the failure. An
    // empty map alone could also come from a valid file with an empty dictionary.
    bool ok = true;
    QVERIFY(PlistReader::readDictionary(path, &ok).isEmpty());
    QVERIFY(!ok);
    QVERIFY(!PlistReader::readDictionary(m_bundle.path() + QStringLiteral("/missing.plist"), &ok).size());
    QVERIFY(!ok);
}

void TestSettings::plistNestingIsBounded_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("levels"); // 0: the file is damaged

    // Taken from the reader, so the rows at the limit and one past it follow when the limit is
    // changed. The rows with fixed depths do not: they need a limit of at least 451 and below 551.
    const int limit = PlistReader::maximumNesting;
    for (const bool binary : {false, true}) {
        const char *form = binary ? "binary" : "xml";
        QTest::addRow("%s: at the limit", form) << TestSupport::nestedPlist(limit, binary) << limit;
        QTest::addRow("%s: one past the limit", form) << TestSupport::nestedPlist(limit + 1, binary) << 0;
        // Far past any depth that recursion could follow on an ordinary stack, so the reader has
        // to stop at its limit instead of descending to the end first.
        QTest::addRow("%s: 200000 levels", form) << TestSupport::nestedPlist(200000, binary) << 0;
    }
    QTest::newRow("xml: dictionaries one past the limit") << TestSupport::nestedPlist(limit + 1, false, true) << 0;
    QTest::newRow("xml: dictionaries at the limit") << TestSupport::nestedPlist(limit, false, true) << limit;
    // Nesting hidden from the parser does not count.
    const QByteArray quiet = "<?xml version=\"1.0\"?><!DOCTYPE plist [<!-- <array> -->]><plist>"
                             "<!--" + QByteArray("<array>").repeated(600) + "--><array><string><![CDATA["
        + QByteArray("<dict>").repeated(600) + "]]></string><array/></array></plist>";
    // Only the outer array and the empty one inside it are real, hence 2. Counting the 600 tags in
    // the comment or the 600 in the CDATA text would push the file past the limit.
    QTest::newRow("xml: tags in comments and CDATA") << quiet << 2;

    // Shared objects: the root holds a short chain and a long one that both end in the same
    // deep chain. Reached through the short one first, the shared part is already known when
    // the long one gets there.
    const auto sharedTail = [](int shortChain, int longChain, int tail) {
        // Each inner list holds the object numbers an array refers to. Object 0 is the root, the
        // short chain starts at 1, the long chain at 1 + shortChain and the tail behind both. With
        // (10, 300, 250) the root refers to 1 and 11, and the tail starts at 311.
        QList<QList<int>> arrays{{1, 1 + shortChain}};
        const int tailStart = 1 + shortChain + longChain;
        // Each array refers to the next of its chain, and the last one to the start of the tail.
        // Both chains must have at least one array, or the root's reference would miss its chain.
        for (int i = 0; i < shortChain; ++i)
            arrays.append(QList<int>{i + 1 < shortChain ? 1 + i + 1 : tailStart});
        for (int i = 0; i < longChain; ++i)
            arrays.append(QList<int>{i + 1 < longChain ? 1 + shortChain + i + 1 : tailStart});
        // The last array of the tail is empty, which ends the nesting.
        for (int i = 0; i < tail; ++i)
            arrays.append(i + 1 < tail ? QList<int>{tailStart + i + 1} : QList<int>{});
        return TestSupport::binaryArrayPlist(arrays);
    };
    // Through the short chain the depth is 1 + 10 + 250 = 261, which is allowed, but through the
    // long one it is 1 + 300 + 250 = 551. A reader that checks the tail only on its first visit
    // would accept the file.
    QTest::newRow("binary: shared tail too deep through its second parent")
        << sharedTail(10, 300, 250) << 0;
    // The longer way decides the depth: 1 for the root, 200 for the long chain and 250 for the
    // tail make 451.
    QTest::newRow("binary: shared tail within the limit through both parents")
        << sharedTail(10, 200, 250) << 451;
    // Object 1 refers to 2 and 2 back to 1, so following the references never reaches an end. The
    // file must be refused as damaged, not followed forever.
    QTest::newRow("binary: reference loop") << TestSupport::binaryArrayPlist({{1}, {2}, {1}}) << 0;
}

void TestSettings::plistNestingIsBounded()
{
    QFETCH(QByteArray, content);
    QFETCH(int, levels);
    const QString path = m_bundle.path() + QStringLiteral("/nested.plist");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // A write cut short would leave a damaged file, and the rows that expect a refusal would then
    // pass for the wrong reason.
    QCOMPARE(file.write(content), content.size());
    file.close();

    QElapsedTimer clock;
    clock.start();
    const QVariant root = PlistReader::readFile(path);
    // Bounds the time as well as the result: a reader that walks shared or very deep objects again
    // and again may give the right answer far too late.
    QVERIFY2(clock.elapsed() < 5000, qPrintable(QStringLiteral("%1 ms").arg(clock.elapsed())));
    // A refusal has to show in both entry points: readFile gives an invalid value, readDictionary
    // an empty map with ok set to false.
    if (levels == 0) {
        QVERIFY(!root.isValid());
        bool ok = true;
        QVERIFY(PlistReader::readDictionary(path, &ok).isEmpty());
        QVERIFY(!ok);
    } else {
        QCOMPARE(nesting(root), levels);
    }
}

// Only a text counts as a setting. For anything else, be it a number, an array or a key that is
// not there, the lookup answers with the key itself, which is why those rows expect their own key.
void TestSettings::settingsTable_data()
{
    QTest::addColumn<bool>("binary");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");
    for (bool binary : {false, true}) {
        const char *form = binary ? "binary" : "xml";
        QTest::addRow("%s: text value", form) << binary << "support_link" << "https://example.org/support";
        QTest::addRow("%s: number value is left out", form) << binary << "help_link" << "help_link";
        QTest::addRow("%s: missing key gives the key", form) << binary << "home_link" << "home_link";
        QTest::addRow("%s: keys are case-sensitive", form) << binary << "Support_link" << "Support_link";
        QTest::addRow("%s: array value is left out", form) << binary << "feedback_link" << "feedback_link";
    }
}

void TestSettings::settingsTable()
{
    QFETCH(bool, binary);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    writeSettings({{QStringLiteral("support_link"), QStringLiteral("https://example.org/support")},
                   {QStringLiteral("help_link"), qint64(7)},
                   {QStringLiteral("feedback_link"), QVariantList{QStringLiteral("x")}}},
                  binary);
    QCOMPARE(SettingInfo::valueOf(key), expected);
    // Of the three entries written only "support_link" is a text. The number and the array are
    // dropped from the table as a whole, not just hidden by valueOf.
    QCOMPARE(SettingInfo::AllSettings().size(), 1);
}

// The second table is written in the other form on purpose: neither the value nor the form found
// at the last access may be remembered. Once the file is gone the lookup falls back to the key
// instead of repeating the last value.
void TestSettings::settingsAreReadAnewAtEveryAccess()
{
    writeSettings({{QStringLiteral("home_link"), QStringLiteral("https://a.example")}}, false);
    QCOMPARE(SettingInfo::valueOf(QStringLiteral("home_link")), QStringLiteral("https://a.example"));
    writeSettings({{QStringLiteral("home_link"), QStringLiteral("https://b.example")}}, true);
    QCOMPARE(SettingInfo::valueOf(QStringLiteral("home_link")), QStringLiteral("https://b.example"));
    QVERIFY(QFile::remove(resourcesPath() + QStringLiteral("/AcmeSetting.plist")));
    QCOMPARE(SettingInfo::valueOf(QStringLiteral("home_link")), QStringLiteral("home_link"));
}

// Both names are asked for before Info.plist is overwritten, so by then they have been read. Texts
// that changed during a run would move the settings table and the working folder under the running
// program, so the old names must hold for all three calls at the end.
void TestSettings::infoTextsAreReadOnce()
{
    QCOMPARE(SettingInfo::fileName(), QStringLiteral("Acme"));
    QCOMPARE(SettingInfo::appName(), QStringLiteral("Shrinker"));
    QVERIFY(TestSupport::writePlist(m_bundle.path() + QStringLiteral("/Contents/Info.plist"),
                                    {{QStringLiteral("Company"), QStringLiteral("Other")},
                                     {QStringLiteral("Name"), QStringLiteral("Changed")}},
                                    false));
    QCOMPARE(SettingInfo::fileName(), QStringLiteral("Acme"));
    QCOMPARE(SettingInfo::appName(), QStringLiteral("Shrinker"));
    QCOMPARE(WorkingFolder::name(), QStringLiteral("com.brimlow.Shrinker"));
}

// The names become parts of file paths, so a slash anywhere, "." and ".." are refused: as a folder
// name, "x/../.." would lead out of its parent. Dots as such are allowed, as in "..Acme", because
// only the two whole names have a meaning in a path.
void TestSettings::infoNamesMustBePlain_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("plain");

    QTest::newRow("Name climbing to the root") << "Name" << "/../../.." << false;
    QTest::newRow("Name climbing out of the data folder") << "Name" << "x/../.." << false;
    QTest::newRow("Name is ..") << "Name" << ".." << false;
    QTest::newRow("Name is .") << "Name" << "." << false;
    QTest::newRow("Name with a trailing slash") << "Name" << "Shrinker/" << false;
    QTest::newRow("Company with a slash") << "Company" << "Acme/Other" << false;
    QTest::newRow("Company is ..") << "Company" << ".." << false;
    QTest::newRow("Company is an absolute path") << "Company" << "/etc/passwd" << false;
    QTest::newRow("Name with dots and spaces") << "Name" << "PDF Compressor 2.0..." << true;
    QTest::newRow("Company starting with dots") << "Company" << "..Acme" << true;
}

void TestSettings::infoNamesMustBePlain()
{
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(bool, plain);

    const QString infoPath = m_bundle.path() + QStringLiteral("/Contents/Info.plist");
    // Runs on every way out, including the early return of a failed QVERIFY, so no later test
    // finds the odd name in Info.plist. It refers to infoPath, which is declared first and
    // therefore outlives it.
    const auto restore = qScopeGuard([&] {
        TestSupport::writePlist(infoPath,
                                {{QStringLiteral("Company"), QStringLiteral("Acme")},
                                 {QStringLiteral("Name"), QStringLiteral("Shrinker")}},
                                true);
    });
    QVariantMap info{{QStringLiteral("Company"), QStringLiteral("Acme")},
                     {QStringLiteral("Name"), QStringLiteral("Shrinker")}};
    // Replaces one of the two good names, so a complaint can only concern the key of this row.
    info.insert(key, value);
    QVERIFY(TestSupport::writePlist(infoPath, info, false));

    // The check has to look at the file as it is now, even though fileName and appName still give
    // the texts read earlier.
    const QString error = SettingInfo::packagingError();
    if (plain) {
        // An accepted name does not make the message empty: it may still report something else
        // about this sparse bundle. So only the complaint about names is ruled out.
        QVERIFY2(!error.contains(QStringLiteral("plain name")), qPrintable(error));
    } else {
        QVERIFY2(error.contains(QLatin1Char('"') + key + QLatin1Char('"'))
                     && error.contains(QStringLiteral("not a plain name")),
                 qPrintable(error));
    }
}

// C file functions end a path at the first NUL, so this name would reach them as "Shr" and stand
// for another folder than the one checked.
void TestSettings::plainNamesHaveNoNul()
{
    // A property list cannot carry one through libplist, but the rule does not depend on that.
    QVERIFY(SettingInfo::isPlainName(QStringLiteral("Shrinker")));
    QVERIFY(!SettingInfo::isPlainName(QStringLiteral("Shr") + QChar(u'\0') + QStringLiteral("inker")));
}

void TestSettings::fileUrlToPath_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("plain") << "/data/docs/report.pdf";
    QTest::newRow("spaces") << "/data/My Files/My File.pdf";
    QTest::newRow("percent sign") << "/data/100% sure.pdf";
    QTest::newRow("literal %20 in a name") << "/data/a%20b.pdf";
    QTest::newRow("hash and question mark") << "/data/#1 why?.pdf";
    QTest::newRow("non-ASCII letters") << "/data/Überblick déjà 日本.pdf";
    QTest::newRow("stray percent") << "/data/50%off.pdf";
}

// A round trip: fromLocalFile escapes the path and toPath must decode it exactly once. The name
// "a%20b.pdf" is escaped as "a%2520b.pdf", and decoding that twice would give "a b.pdf", another
// file.
void TestSettings::fileUrlToPath()
{
    QFETCH(QString, path);
    QCOMPARE(FileUrl::toPath(QUrl::fromLocalFile(path)), path);
}

void TestSettings::fileUrlsNamingNoPathHere_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("keptAs"); // what every way in passes on, for the intake to refuse
    QTest::newRow("encoded slash") << "file:///data/a%2Fb.pdf" << "/data/a%2Fb.pdf" << "file:///data/a%2Fb.pdf";
    // Decoded, the path would be /data/x/a/../b.pdf, which leads to /data/x/b.pdf. So the escapes
    // stay both in the shown text and in the URL passed on, and only the host "localhost" is
    // dropped, as it means this machine.
    QTest::newRow("encoded slash on localhost") << "file://localhost/data/x/a%2F..%2Fb.pdf" << "/data/x/a%2F..%2Fb.pdf"
                                                << "file:///data/x/a%2F..%2Fb.pdf";
    QTest::newRow("another machine") << "file://server/data/a.pdf" << "file://server/data/a.pdf"
                                     << "file://server/data/a.pdf";
}

void TestSettings::fileUrlsNamingNoPathHere()
{
    QFETCH(QString, url);
    QFETCH(QString, shown);
    QFETCH(QString, keptAs);
    const QUrl given(url);
    // Decoded, these would name another file than the URL does; they are named, never read.
    QCOMPARE(FileUrl::toPath(given), QString());
    QCOMPARE(FileUrl::displayPath(given), shown);
    QCOMPARE(FileUrl::localFileUrl(given), QUrl(keptAs));
}

// Decoding gives no value at all instead of a partly decoded text. An escape needs two hexadecimal
// digits, and the byte FF cannot occur in UTF-8.
void TestSettings::percentDecodingFailures_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("escape cut short") << "abc%2";
    QTest::newRow("not hexadecimal") << "a%zzb";
    QTest::newRow("not UTF-8") << "a%FFb";
}

void TestSettings::percentDecodingFailures()
{
    QFETCH(QString, text);
    QVERIFY(!FileUrl::percentDecoded(text).has_value());
}

void TestSettings::sizeLimits_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("bytes"); // `refused`: not a size

    // Free to serve as the mark, since an accepted size is at least 1 byte.
    constexpr qint64 refused = -1;
    QTest::newRow("megabytes") << "10MB" << qint64(10'000'000);
    QTest::newRow("kilobytes") << "800kB" << qint64(800'000);
    QTest::newRow("one letter, decimals") << "2.5M" << qint64(2'500'000);
    QTest::newRow("gigabytes, space") << "1.2 GB" << qint64(1'200'000'000);
    QTest::newRow("bytes") << "900000 B" << qint64(900'000);
    QTest::newRow("one byte") << "1B" << qint64(1);
    QTest::newRow("decimal comma") << "2,5 MB" << qint64(2'500'000);
    // Could mean 1000 MB or 1 MB, so it is refused rather than guessed. "2,5 MB" can only be a
    // fraction, because thousands are written in groups of three digits.
    QTest::newRow("comma before three digits: thousands or a fraction") << "1,000 MB" << refused;
    QTest::newRow("any case, spaces around") << "  10 mb\t" << qint64(10'000'000);
    QTest::newRow("upper-case K") << "64 KB" << qint64(64'000);
    QTest::newRow("lower-case k alone") << "64k" << qint64(64'000);
    QTest::newRow("g alone") << "3g" << qint64(3'000'000'000);
    // The "i" in the unit selects steps of 1024 instead of 1000, so 1.5 KiB is 1536 bytes.
    QTest::newRow("mebibytes") << "3MiB" << qint64(3 * 1024 * 1024);
    QTest::newRow("kibibytes, decimals") << "1.5 KiB" << qint64(1536);
    QTest::newRow("gibibytes, past 32 bits") << "2gib" << qint64(2) * 1024 * 1024 * 1024;
    // Decimals a double holds only approximately must still give the bytes written.
    QTest::newRow("2.01kB") << "2.01kB" << qint64(2010);
    QTest::newRow("4.02 kB") << "4.02 kB" << qint64(4020);
    QTest::newRow("1.001 kB") << "1.001 kB" << qint64(1001);
    QTest::newRow("16.38 KB") << "16.38 KB" << qint64(16'380);
    QTest::newRow("a fraction of a byte is dropped") << "1.5 B" << qint64(1);
    QTest::newRow("the largest") << "1000000 GB" << qint64(1'000'000'000'000'000);

    QTest::newRow("empty") << "" << refused;
    QTest::newRow("spaces only") << "   " << refused;
    QTest::newRow("no unit") << "10" << refused;
    QTest::newRow("no number") << "MB" << refused;
    QTest::newRow("negative") << "-1MB" << refused;
    QTest::newRow("plus sign") << "+1MB" << refused;
    QTest::newRow("zero") << "0MB" << refused;
    // This is 0.1 byte, which leaves 0 once the fraction is dropped, and 0 is no limit.
    QTest::newRow("less than a byte") << "0.0001 kB" << refused;
    QTest::newRow("two decimal points") << "1.2.3MB" << refused;
    QTest::newRow("unknown unit") << "10 XB" << refused;
    QTest::newRow("terabytes") << "1 TB" << refused;
    QTest::newRow("exponent") << "1e3 MB" << refused;
    QTest::newRow("words") << "ten MB" << refused;
    QTest::newRow("trailing text") << "10MB please" << refused;
    QTest::newRow("two sizes") << "10MB 5MB" << refused;
    QTest::newRow("past the largest") << "1000001 GB" << refused;
    QTest::newRow("absurdly large") << "99999999999999999999999999 GB" << refused;
    // 400 digits exceed the range of a double, which ends near 1.8e308, so the text must be
    // refused before any conversion to an integer.
    QTest::newRow("more digits than a double") << QString(400, QLatin1Char('9')) + QStringLiteral(" B") << refused;
}

void TestSettings::sizeLimits()
{
    QFETCH(QString, text);
    QFETCH(qint64, bytes);
    const std::optional<qint64> parsed = SizeLimit::parse(text);
    // A refusal is an empty optional, not a special number. For the accepted sizes value_or(-1)
    // makes a wrong refusal show up as -1 in the failure message.
    if (bytes < 0)
        QVERIFY2(!parsed, qPrintable(QString::number(parsed.value_or(0))));
    else
        QCOMPARE(parsed.value_or(-1), bytes);
}

void TestSettings::writeFailureSentence_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("sentence");
    QTest::newRow("folder and reason") << "/home/ann/Documents" << "Permission denied"
                                       << "The folder /home/ann/Documents cannot be written: Permission denied.";
    // A full disk and a used-up quota are named as what they are, wherever the system's words stand.
    QTest::newRow("disk full") << "/home/ann/Documents" << "No space left on device"
                               << "There is not enough space in the folder /home/ann/Documents.";
    // The system's words follow a prefix here, so they have to be found inside the reason;
    // comparing the whole reason would miss them.
    QTest::newRow("quota used up, in a longer reason") << "/srv/share" << "write: Disk quota exceeded"
                                                       << "There is not enough space in the folder /srv/share.";
    QTest::newRow("disk full, no folder") << QString() << "No space left on device"
                                          << "There is not enough space to write the file.";
    QTest::newRow("folder alone") << "/media/ann/stick" << QString()
                                  << "The folder /media/ann/stick cannot be written.";
    // Without a data home the job has no folder to name; a sentence with a gap in it says nothing.
    QTest::newRow("reason alone") << QString() << "Read-only file system"
                                  << "The file could not be written: Read-only file system.";
    QTest::newRow("neither") << QString() << QString() << "The file could not be written.";
    // A name with a percent sign or "%1" in it is shown as it is, not filled in.
    QTest::newRow("folder with a placeholder") << "/tmp/100% %1" << "Permission denied"
                                               << "The folder /tmp/100% %1 cannot be written: Permission denied.";
}

void TestSettings::writeFailureSentence()
{
    QFETCH(QString, folder);
    QFETCH(QString, reason);
    QFETCH(QString, sentence);
    QCOMPARE(WriteFailure::text(folder, reason), sentence);
}

void TestSettings::temporaryOutputNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("temporary");
    QTest::newRow("output.pdf") << "output.pdf" << true;
    QTest::newRow("output7.pdf") << "output7.pdf" << true;
    QTest::newRow("other order") << "pdf-output" << false;
    QTest::newRow("report.pdf") << "report.pdf" << false;
    QTest::newRow("output.txt") << "output.txt" << false;
    QTest::newRow("case matters") << "Output.pdf" << false;
    QTest::newRow("upper-case extension") << "output.PDF" << false;
    // Every name of the list, as each job numbers it and while it is being written; and what only
    // looks like one.
    for (const QString &suffix : TemporaryNames::outputSuffixes()) {
        // A job's name is "output", an optional number, a suffix from the list and ".pdf". While
        // it is being written, the partial suffix and six more characters follow.
        for (const QString &stem : {QStringLiteral("output"), QStringLiteral("output0"), QStringLiteral("output12")}) {
            const QString name = stem + suffix + QStringLiteral(".pdf");
            QTest::newRow(qPrintable(name)) << name << true;
            const QString partial = name + TemporaryNames::partialSuffix() + QStringLiteral("a1B2c3");
            QTest::newRow(qPrintable(partial)) << partial << true;
        }
        // Each name breaks one rule: a number with a leading zero, an upper-case extension, text
        // in front, text behind, and three characters after the partial suffix where six belong.
        for (const QString &name : {QStringLiteral("output01") + suffix + QStringLiteral(".pdf"),
                                    QStringLiteral("output") + suffix + QStringLiteral(".PDF"),
                                    QStringLiteral("myoutput") + suffix + QStringLiteral(".pdf"),
                                    QStringLiteral("output") + suffix + QStringLiteral(".pdf.bak"),
                                    QStringLiteral("output") + suffix + QStringLiteral(".pdf") + TemporaryNames::partialSuffix()
                                        + QStringLiteral("abc")})
            QTest::newRow(qPrintable(name)) << name << false;
    }
    QTest::newRow("a suffix of no job") << "output.final.pdf" << false;
}

void TestSettings::temporaryOutputNames()
{
    QFETCH(QString, name);
    QFETCH(bool, temporary);
    QCOMPARE(TemporaryNames::isOutput(name), temporary);
}

void TestSettings::temporaryFolderNames_data()
{
    QTest::addColumn<QString>("folderTemplate");
    QTest::addColumn<QString>("kind");
    QTest::newRow("job folder") << TemporaryNames::jobFolderTemplate() << "job";
    QTest::newRow("drag folder") << TemporaryNames::dragFolderTemplate() << "drag";
    QTest::newRow("run folder") << TemporaryNames::runFolderTemplate() << "run";
}

void TestSettings::temporaryFolderNames()
{
    QFETCH(QString, folderTemplate);
    QFETCH(QString, kind);
    // Collects every kind a name matches, so the comparison also fails when two patterns overlap,
    // for example when a drag folder would pass as a job folder as well.
    const auto kinds = [](const QString &name) {
        QStringList matched;
        if (TemporaryNames::isJobFolder(name))
            matched << QStringLiteral("job");
        if (TemporaryNames::isDragFolder(name))
            matched << QStringLiteral("drag");
        if (TemporaryNames::isRunFolder(name))
            matched << QStringLiteral("run");
        if (TemporaryNames::isOutput(name))
            matched << QStringLiteral("output");
        return matched;
    };
    // Names as the program's makers fill the template in: mkdtemp and QTemporaryDir.
    QTemporaryDir parent;
    // The characters filled in are random, so one round could miss a character that the pattern
    // does not accept. Repeating both makers covers more of them.
    for (int i = 0; i < 20; ++i) {
        QByteArray made = QFile::encodeName(parent.filePath(folderTemplate));
        // mkdtemp replaces the six X at the end in the buffer itself, so afterwards "made" holds
        // the path of the new folder. The folder goes away with "parent".
        QVERIFY(::mkdtemp(made.data()));
        const QTemporaryDir byQt(parent.filePath(folderTemplate));
        QVERIFY(byQt.isValid());
        for (const QString &path : {QFile::decodeName(made), byQt.path()})
            QCOMPARE(kinds(QFileInfo(path).fileName()), QStringList{kind});
    }
    // Drops the six placeholder characters. The names built from the rest have none, three or
    // seven characters in their place, an underscore among six, the prefix in upper case, or a dot
    // in front, and none may match any kind.
    const QString prefix = folderTemplate.chopped(6);
    for (const QString &other : {prefix, prefix + QStringLiteral("abc"), prefix + QStringLiteral("abcdefg"),
                                 prefix + QStringLiteral("ab_cde"), prefix.toUpper() + QStringLiteral("abcdef"),
                                 QLatin1Char('.') + prefix + QStringLiteral("abcdef")})
        QVERIFY2(kinds(other).isEmpty(), qPrintable(other));
}

void TestSettings::workingFolderIsPrivate()
{
    TestSupport::TemporaryHome home;
    QVERIFY(WorkingFolder::ensureExists());
    const QString folder = home.dataHome() + QStringLiteral("/com.brimlow.Shrinker");
    QCOMPARE(WorkingFolder::path(), folder);
    // In Qt's permission flags the two low hexadecimal digits stand for group and others, so the
    // mask leaves out the owner's bits and the result must be empty.
    QCOMPARE(QFileInfo(folder).permissions() & 0x0077, QFileDevice::Permissions());
    // A file where the folder should be is not a working folder.
    QVERIFY(QDir(folder).removeRecursively());
    QFile blocker(folder);
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QVERIFY(!WorkingFolder::ensureExists());
}

// No test here opens a window, so the variant with only a QCoreApplication is enough and runs
// without a display. The class is declared in a .cpp file, so its moc output has to be included
// below.
QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
