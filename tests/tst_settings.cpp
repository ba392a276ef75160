#include "bundle.h"
#include "fileurl.h"
#include "plistreader.h"
#include "settinginfo.h"
#include "testsupport.h"
#include "workingfolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Packaged configuration, property-list reading, file-URL conversion and the working folder's names.
class TestSettings : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void plistForms_data();
    void plistForms();
    void plistRejectsWhatIsNotAPropertyList_data();
    void plistRejectsWhatIsNotAPropertyList();

    void settingsTable_data();
    void settingsTable();
    void settingsAreReadAnewAtEveryAccess();
    void infoTextsAreReadOnce();

    void fileUrlToPath_data();
    void fileUrlToPath();
    void percentDecodingFailures_data();
    void percentDecodingFailures();

    void temporaryOutputNames_data();
    void temporaryOutputNames();
    void workingFolderIsPrivate();

private:
    QString resourcesPath() const { return m_bundle.path() + QStringLiteral("/Contents/Resources"); }
    void writeSettings(const QVariantMap &table, bool binary);

    QTemporaryDir m_bundle;
};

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
    QCOMPARE(read.value(QStringLiteral("whole")).typeId(), int(QMetaType::LongLong));
    QCOMPARE(read.value(QStringLiteral("whole")).toLongLong(), 200);
    QCOMPARE(read.value(QStringLiteral("negative")).toLongLong(), -3);
    QCOMPARE(read.value(QStringLiteral("real")).typeId(), int(QMetaType::Double));
    QCOMPARE(read.value(QStringLiteral("flag")).toBool(), true);
    const QVariantList list = read.value(QStringLiteral("list")).toList();
    QCOMPARE(list.size(), 3);
    QCOMPARE(list.at(1).toString(), QStringLiteral("two"));
    QCOMPARE(list.at(2).typeId(), int(QMetaType::QVariantMap));
    QCOMPARE(read.value(QStringLiteral("nested")).toMap().value(QStringLiteral("red")).toLongLong(), 255);
}

void TestSettings::plistRejectsWhatIsNotAPropertyList_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("empty file") << QByteArray();
    QTest::newRow("random bytes") << QByteArray("\x00\x01\xfe garbage \xff", 16);
    QTest::newRow("truncated xml") << QByteArray("<?xml version=\"1.0\"?><plist><dict><key>a</key>");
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
    bool ok = true;
    QVERIFY(PlistReader::readDictionary(path, &ok).isEmpty());
    QVERIFY(!ok);
    QVERIFY(!PlistReader::readDictionary(m_bundle.path() + QStringLiteral("/missing.plist"), &ok).size());
    QVERIFY(!ok);
}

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
    QCOMPARE(SettingInfo::AllSettings().size(), 1);
}

void TestSettings::settingsAreReadAnewAtEveryAccess()
{
    writeSettings({{QStringLiteral("home_link"), QStringLiteral("https://a.example")}}, false);
    QCOMPARE(SettingInfo::valueOf(QStringLiteral("home_link")), QStringLiteral("https://a.example"));
    writeSettings({{QStringLiteral("home_link"), QStringLiteral("https://b.example")}}, true);
    QCOMPARE(SettingInfo::valueOf(QStringLiteral("home_link")), QStringLiteral("https://b.example"));
    QVERIFY(QFile::remove(resourcesPath() + QStringLiteral("/AcmeSetting.plist")));
    QCOMPARE(SettingInfo::valueOf(QStringLiteral("home_link")), QStringLiteral("home_link"));
}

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

void TestSettings::fileUrlToPath()
{
    QFETCH(QString, path);
    QCOMPARE(FileUrl::toPath(QUrl::fromLocalFile(path)), path);
}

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

void TestSettings::temporaryOutputNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("temporary");
    QTest::newRow("output.pdf") << "output.pdf" << true;
    QTest::newRow("output7.pdf") << "output7.pdf" << true;
    QTest::newRow("either order") << "pdf-output" << true;
    QTest::newRow("report.pdf") << "report.pdf" << false;
    QTest::newRow("output.txt") << "output.txt" << false;
    QTest::newRow("case matters") << "Output.pdf" << false;
    QTest::newRow("upper-case extension") << "output.PDF" << false;
}

void TestSettings::temporaryOutputNames()
{
    QFETCH(QString, name);
    QFETCH(bool, temporary);
    QCOMPARE(WorkingFolder::isTemporaryOutput(name), temporary);
}

void TestSettings::workingFolderIsPrivate()
{
    TestSupport::TemporaryHome home;
    QVERIFY(WorkingFolder::ensureExists());
    const QString folder = home.dataHome() + QStringLiteral("/com.brimlow.Shrinker");
    QCOMPARE(WorkingFolder::path(), folder);
    QCOMPARE(QFileInfo(folder).permissions() & 0x0077, QFileDevice::Permissions());
    // A file where the folder should be is not a working folder.
    QVERIFY(QDir(folder).removeRecursively());
    QFile blocker(folder);
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QVERIFY(!WorkingFolder::ensureExists());
}

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
