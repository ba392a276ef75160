/*
 * Checks how theme lookups turn a property list into fonts, colours and gradients, and when a
 * changed file takes effect. init() points Bundle at a temporary folder without a theme file; a
 * typical test then writes one as XML or binary, lets the event loop run to end the styling pass,
 * and compares what Theme returns with values built by hand. On the main thread that order
 * matters, because a lookup made before the pass ends can still answer from the earlier table.
 * Functions ending in _data supply the rows for the test of the same base name. The last two tests
 * switch to the built bundle and check its theme file against keyTable() and the installed fonts.
 */
#include "base/bundle.h"
#include "base/plistreader.h"
#include "ui/themeentry.h"
#include "testsupport.h"
#include "ui/theme.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <QScopeGuard>

#include <atomic>
#include <limits>
#include <cstdio>
#include <memory>
#include <vector>

using Stop = std::array<double, 4>;
// Lets a ThemeEntry travel through QVariant, which the test data columns and QFETCH rely on.
Q_DECLARE_METATYPE(ThemeEntry)

char *toString(const ThemeEntry &entry)
{
    // QCOMPARE picks up this overload to print both sides when two entries differ. The stops are
    // joined first so that a gradient of unknown length fits the single marker %11.
    QStringList stops;
    for (const Stop &stop : entry.gradual)
        stops << QStringLiteral("(%1,%2,%3,%4)").arg(stop[0]).arg(stop[1]).arg(stop[2]).arg(stop[3]);
    // Qt Test frees the returned text with delete[], so it has to come from qstrdup and cannot
    // point into the temporary QByteArray.
    return qstrdup(QStringLiteral("ThemeEntry(name %1, size %2, rgba %3/%4/%5/%6, "
                                  "background %7/%8/%9/%10, stops [%11])")
                       .arg(entry.name)
                       .arg(entry.size)
                       .arg(entry.red)
                       .arg(entry.green)
                       .arg(entry.blue)
                       .arg(entry.alpha)
                       .arg(entry.backgroundRed)
                       .arg(entry.backgroundGreen)
                       .arg(entry.backgroundBlue)
                       .arg(entry.backgroundAlpha)
                       .arg(stops.join(QLatin1Char(' ')))
                       .toUtf8()
                       .constData());
}

namespace {

// What a font key is expected to yield when its dictionary holds no usable field: a plain
// ThemeEntry apart from the name. Tests start from this and change just the fields their input
// sets.
ThemeEntry fontDefaults()
{
    ThemeEntry entry;
    entry.name = QStringLiteral("Times-Roman");
    return entry;
}

// Builds a property list dictionary from literal pairs. A key given twice keeps its last value,
// since QMap::insert replaces.
QVariantMap fields(std::initializer_list<std::pair<const char *, QVariant>> values)
{
    QVariantMap map;
    for (const auto &[key, value] : values)
        map.insert(QLatin1String(key), value);
    return map;
}

// Every theme key the program asks for, with the groups its entry must carry:
// C colour, F font, B background, G gradient.
const QList<std::pair<QString, QString>> &keyTable()
{
    // Built on the first call and kept for the life of the process, so returning a reference is
    // fine for the callers' loops.
    static const QList<std::pair<QString, QString>> table = {
        {QStringLiteral("top_title_font"), QStringLiteral("CF")},
        {QStringLiteral("filter_title_font"), QStringLiteral("CF")},
        {QStringLiteral("top_empty_title_font"), QStringLiteral("CF")},
        {QStringLiteral("preview_font"), QStringLiteral("CF")},
        {QStringLiteral("more_toolkit_font"), QStringLiteral("CF")},
        {QStringLiteral("sortby_button_font"), QStringLiteral("CFB")},
        {QStringLiteral("sortby_button_color"), QStringLiteral("CB")},
        {QStringLiteral("sortby_border_color"), QStringLiteral("C")},
        {QStringLiteral("bg_gradual"), QStringLiteral("G")},
        {QStringLiteral("middle_info_font"), QStringLiteral("CF")},
        {QStringLiteral("middle_reduced_font"), QStringLiteral("CF")},
        {QStringLiteral("middle_reduced_percent_font"), QStringLiteral("CF")},
        {QStringLiteral("middle_reduced_fail_font"), QStringLiteral("CF")},
        {QStringLiteral("middle_progress_desc_font"), QStringLiteral("CF")},
        {QStringLiteral("category_select_font"), QStringLiteral("CF")},
        {QStringLiteral("category_title_select_font"), QStringLiteral("CF")},
        {QStringLiteral("category_title_unselect_font"), QStringLiteral("CF")},
        {QStringLiteral("category_size_text_select_font"), QStringLiteral("CF")},
        {QStringLiteral("category_size_text_unselect_font"), QStringLiteral("CF")},
        {QStringLiteral("configure_info_font"), QStringLiteral("CF")},
        {QStringLiteral("output_path_title_font"), QStringLiteral("CF")},
        {QStringLiteral("configure_info_ok_font"), QStringLiteral("CF")},
        {QStringLiteral("configure_save_btn_border_color"), QStringLiteral("C")},
        {QStringLiteral("configure_top_view_gradual"), QStringLiteral("G")},
        {QStringLiteral("configure_bg_view_color"), QStringLiteral("C")},
    };
    return table;
}

// Tests the stored kind, not whether the value could be converted. Text, reals, truth values and
// the invalid QVariant of an absent field are refused, and so is a plain int.
bool isInteger(const QVariant &value)
{
    return value.typeId() == QMetaType::LongLong;
}

// Both ends are included. This is stricter than the lookup itself: readingRules accepts the real
// 200.0 as a whole number, but here it fails because its kind is Double.
bool isWhole(const QVariant &value, double low, double high)
{
    return isInteger(value) && value.toDouble() >= low && value.toDouble() <= high;
}

// Like isWhole() but reals pass too, so an alpha may be written as 1 or as 0.5. NaN fails because
// both comparisons with it are false.
bool isNumber(const QVariant &value, double low, double high)
{
    return (isInteger(value) || value.typeId() == QMetaType::Double) && value.toDouble() >= low
        && value.toDouble() <= high;
}

// QColor does not keep the doubles it is given exactly, so equality would be too strict. The
// tolerance of 0.002 is about half of one step of 1/255 (0.0039): rounding passes, while a
// component that is off by one, such as 121 for 120, fails.
void compareColor(const QColor &actual, double red, double green, double blue, double alpha)
{
    QVERIFY2(qAbs(actual.redF() - red) < 0.002 && qAbs(actual.greenF() - green) < 0.002
                 && qAbs(actual.blueF() - blue) < 0.002 && qAbs(actual.alphaF() - alpha) < 0.002,
             qPrintable(QStringLiteral("got %1/%2/%3/%4, expected %5/%6/%7/%8")
                            .arg(actual.redF())
                            .arg(actual.greenF())
                            .arg(actual.blueF())
                            .arg(actual.alphaF())
                            .arg(red)
                            .arg(green)
                            .arg(blue)
                            .arg(alpha)));
}

} // namespace

// The theme table: the reading rules, the fallbacks for damaged resources, the freshness of the
// cached table, and the theme resource that ships with the program.
class TestTheme : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls initTestCase() once before the first test and init() before each test function
    // and data row, so a row starts without the theme file of the row before.
    void initTestCase();
    void init();

    void readingRules_data();
    void readingRules();
    void wrongKindsFallBack_data();
    void wrongKindsFallBack();
    void fontSizesStayReadable_data();
    void fontSizesStayReadable();
    void tableFromParsedRoot();

    void colorLookup_data();
    void colorLookup();
    void gradualColorLookup_data();
    void gradualColorLookup();

    void unusableResource_data();
    void unusableResource();
    void missingResource();

    void rewrittenResourceIsSeen_data();
    void rewrittenResourceIsSeen();
    void restoredTimesStillSeen();
    void replacedAndRemovedResource();
    void concurrentLookupsSeeWholeTables();
    void stylingPassKeepsOneTable();

    void shippedThemeHasEveryKey_data();
    void shippedThemeHasEveryKey();
    void shippedFontsExist();

private:
    // The start of the file name is the Company value that initTestCase() writes to Info.plist;
    // the two have to change together.
    QString themePath() const
    {
        return m_bundle.path() + QStringLiteral("/Contents/Resources/BrimlowUI.plist");
    }
    // Each of these ends the current styling pass, so the next lookup reads the file again.
    void writeTheme(const QVariantMap &root, bool binary);
    // For contents that writePlist cannot produce, such as broken or truncated files.
    void writeRaw(const QByteArray &bytes);
    static void nextStylingPass();

    QTemporaryDir m_bundle;
};

void TestTheme::initTestCase()
{
    // The folders have to exist before Info.plist is written. The temporary directory is removed
    // together with the test object.
    QVERIFY(m_bundle.isValid());
    QVERIFY(QDir().mkpath(m_bundle.path() + QStringLiteral("/Contents/Resources")));
    // The company name is read once per process, so every bundle of this test says "Brimlow".
    QVERIFY(TestSupport::writePlist(m_bundle.path() + QStringLiteral("/Contents/Info.plist"),
                                    {{QStringLiteral("Company"), QStringLiteral("Brimlow")},
                                     {QStringLiteral("Name"), QStringLiteral("PDFCompressor")}},
                                    false));
}

// Resets the folder because missingResource() and stylingPassKeepsOneTable() leave Bundle pointing
// elsewhere. The pass is ended last, after the folder and file have changed, so that the table of
// the previous row is not carried over. Removing a file that is not there just returns false,
// which is ignored.
void TestTheme::init()
{
    Bundle::setFolder(m_bundle.path());
    QFile::remove(themePath());
    nextStylingPass();
}

// A styling pass lasts until control returns to the event loop.
void TestTheme::nextStylingPass()
{
    // Has to come after a change to the file. Until it runs, lookups on this thread may keep the
    // table they already have, which stylingPassKeepsOneTable() checks.
    QCoreApplication::processEvents();
}

// Takes the whole root dictionary and replaces the previous file, so keys from an earlier call do
// not linger.
void TestTheme::writeTheme(const QVariantMap &root, bool binary)
{
    QVERIFY(TestSupport::writePlist(themePath(), root, binary));
    nextStylingPass();
}

void TestTheme::writeRaw(const QByteArray &bytes)
{
    {
        // The inner block closes the file, and so flushes its bytes, before the pass ends and a
        // lookup can read it. Truncate drops what is left of a longer earlier file.
        QFile file(themePath());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(bytes), bytes.size());
    }
    nextStylingPass();
}

void TestTheme::readingRules_data()
{
    QTest::addColumn<bool>("binary");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<ThemeEntry>("expected");

    // Rows are collected first and added to the test afterwards, so that one list serves both file
    // formats.
    struct Row
    {
        const char *name;
        QString key;
        QVariant value;
        ThemeEntry expected;
    };
    QList<Row> rows;

    // An empty dictionary still counts as an entry: the key's groups apply and fill in their
    // defaults. Compare the text root value in wrongKindsFallBack_data(), which gives a plain
    // ThemeEntry.
    rows.append({"empty font entry takes the group defaults", QStringLiteral("middle_info_font"),
                 QVariantMap(), fontDefaults()});

    // The input also carries a weight, for which the expected entry sets nothing: its presence
    // must not disturb the other fields.
    ThemeEntry full;
    full.name = QStringLiteral("DejaVu Sans");
    full.size = 14.5;
    full.red = 200;
    full.green = 10;
    full.blue = 1;
    full.alpha = 0.25;
    rows.append({"font entry with every field", QStringLiteral("top_title_font"),
                 fields({{"name", QStringLiteral("DejaVu Sans")},
                         {"size", 14.5},
                         {"weight", qint64(9)},
                         {"red", qint64(200)},
                         {"green", qint64(10)},
                         {"blue", qint64(1)},
                         {"alpha", 0.25}}),
                 full});

    // Kinds are crossed on purpose: red is the real 200.0, while size and alpha are the integers
    // 14 and 1. Each has to arrive as if written the usual way.
    ThemeEntry wholeReals = fontDefaults();
    wholeReals.red = 200;
    wholeReals.size = 14;
    wholeReals.alpha = 1;
    rows.append({"reals without fraction are whole numbers, integers are numbers",
                 QStringLiteral("preview_font"),
                 fields({{"red", 200.0}, {"size", qint64(14)}, {"alpha", qint64(1)}}),
                 wholeReals});

    // The key contains neither "font" nor "color", so red and name are ignored although both are
    // well formed.
    rows.append({"gradient key does not read colour fields", QStringLiteral("bg_gradual"),
                 fields({{"red", qint64(255)}, {"name", QStringLiteral("DejaVu Sans")}}), ThemeEntry()});

    // Matching is case-sensitive. The dictionary offers a field from each of the four groups, so a
    // single group switched on by mistake would show as a difference.
    rows.append({"Color is not color: no group at all", QStringLiteral("tableSelectColor"),
                 fields({{"red", qint64(255)},
                         {"name", QStringLiteral("DejaVu Sans")},
                         {"bred", qint64(9)},
                         {"colors", QVariantList{QVariantMap()}}}),
                 ThemeEntry()});

    // The name is there to be ignored, because this key has no font group. red and bred differ so
    // that mixing up the two groups would be noticed.
    ThemeEntry both;
    both.red = 10;
    both.backgroundRed = 20;
    rows.append({"colour and background groups together", QStringLiteral("sortby_button_color"),
                 fields({{"red", qint64(10)}, {"bred", qint64(20)}, {"name", QStringLiteral("DejaVu Sans")}}),
                 both});

    // One field or more per group is set and the rest left out, which shows that the groups fill
    // in their defaults independently.
    ThemeEntry three = fontDefaults();
    three.name = QStringLiteral("DejaVu Sans Mono");
    three.green = 5;
    three.backgroundBlue = 250;
    three.backgroundAlpha = 0.5;
    rows.append({"font, colour and background groups together", QStringLiteral("sortby_button_font"),
                 fields({{"name", QStringLiteral("DejaVu Sans Mono")},
                         {"green", qint64(5)},
                         {"bblue", qint64(250)},
                         {"balpha", 0.5}}),
                 three});

    // An absent alpha means 0 in a stop, whereas in an entry's own colour it means opaque, as a
    // row of colorLookup_data() shows.
    ThemeEntry redStop;
    redStop.gradual = {Stop{255, 0, 0, 0}};
    rows.append({"stop without alpha is transparent", QStringLiteral("bg_gradual"),
                 fields({{"colors", QVariantList{fields({{"red", qint64(255)}})}}}), redStop});

    // Three array items give two stops: the text is dropped without leaving a gap or an empty
    // stop. The last item has only blue, so its other components, alpha included, become 0.
    ThemeEntry mixed;
    mixed.gradual = {Stop{1, 2, 3, 1}, Stop{0, 0, 9, 0}};
    rows.append({"stops that are not dictionaries are skipped", QStringLiteral("bg_gradual"),
                 fields({{"colors",
                          QVariantList{fields({{"red", qint64(1)},
                                               {"green", qint64(2)},
                                               {"blue", qint64(3)},
                                               {"alpha", qint64(1)}}),
                                       QStringLiteral("text"), fields({{"blue", qint64(9)}})}}}),
                 mixed});

    // The dictionary under "colors" looks like a stop itself, but it must not be taken as an array
    // of one.
    rows.append({"colors that is not an array gives no stops", QStringLiteral("bg_gradual"),
                 fields({{"colors", fields({{"red", qint64(1)}})}}), ThemeEntry()});

    // red is 3 in the entry and 4 in the stop, so reading one in place of the other would fail.
    ThemeEntry fontAndStops = fontDefaults();
    fontAndStops.red = 3;
    fontAndStops.gradual = {Stop{4, 5, 6, 1}};
    rows.append({"a key may switch on the gradient with the font",
                 QStringLiteral("title_font_gradual"),
                 fields({{"red", qint64(3)},
                         {"colors", QVariantList{fields({{"red", qint64(4)},
                                                         {"green", qint64(5)},
                                                         {"blue", qint64(6)},
                                                         {"alpha", qint64(1)}})}}}),
                 fontAndStops});

    // The format becomes part of the row name, which keeps names distinct and shows at once
    // whether a failure concerns XML or binary.
    for (const bool binary : {false, true}) {
        for (const Row &row : rows) {
            QTest::addRow("%s: %s", binary ? "binary" : "xml", row.name)
                << binary << row.key << row.value << row.expected;
        }
    }
}

void TestTheme::readingRules()
{
    QFETCH(bool, binary);
    QFETCH(QString, key);
    QFETCH(QVariant, value);
    QFETCH(ThemeEntry, expected);

    writeTheme({{key, value}, {QStringLiteral("other_font"), QVariantMap()}}, binary);
    QCOMPARE(Theme::entry(key), expected);
    // Counts the second key too. The size stays 2 even for a row whose key matches no group, so
    // such a key still gets an entry in the table.
    QCOMPARE(Theme::table().size(), 2);
}

void TestTheme::wrongKindsFallBack_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<ThemeEntry>("expected");

    // Text is not parsed as a number, so "255" leaves red at its default. The fallback works field
    // by field: green sits in the same dictionary and keeps its 7.
    ThemeEntry keepsGood = fontDefaults();
    keepsGood.green = 7;
    QTest::newRow("text for numbers")
        << QStringLiteral("middle_info_font")
        << QVariant(fields({{"size", QStringLiteral("big")},
                            {"red", QStringLiteral("255")},
                            {"alpha", QStringLiteral("0.5")},
                            {"green", qint64(7)}}))
        << keepsGood;

    // The same 12.5 is refused for red, which needs a whole number, and accepted for size, which
    // may have a fraction.
    ThemeEntry fractional = fontDefaults();
    fractional.size = 12.5;
    QTest::newRow("fractional whole numbers")
        << QStringLiteral("middle_info_font")
        << QVariant(fields({{"red", 12.5}, {"size", 12.5}})) << fractional;

    // The name has to be text; 42 must not turn into the font name "42".
    QTest::newRow("number for name")
        << QStringLiteral("middle_info_font") << QVariant(fields({{"name", qint64(42)}}))
        << fontDefaults();

    // QVariant would readily convert true to 1 and false to 0, so these catch a reader that
    // converts without checking the kind.
    QTest::newRow("truth values for numbers")
        << QStringLiteral("middle_info_font")
        << QVariant(fields({{"size", true}, {"red", true}, {"alpha", false}})) << fontDefaults();

    ThemeEntry background;
    QTest::newRow("wrong kinds in the background group")
        << QStringLiteral("sortby_button_color")
        << QVariant(fields({{"bred", 0.5}, {"balpha", QStringLiteral("1")}, {"bgreen", QVariantList()}}))
        << background;

    // In the first stop the text for red becomes 0, and so does the alpha of 0.5, because a stop's
    // alpha has to be whole. In the second, 2.0 counts as the whole number 2 and the dictionary
    // for blue becomes 0. A bad field does not drop its stop.
    ThemeEntry stops;
    stops.gradual = {Stop{0, 0, 0, 0}, Stop{0, 2, 0, 0}};
    QTest::newRow("wrong kinds in a stop")
        << QStringLiteral("bg_gradual")
        << QVariant(fields({{"colors",
                             QVariantList{fields({{"red", QStringLiteral("x")}, {"alpha", 0.5}}),
                                          fields({{"green", 2.0}, {"blue", QVariantMap()}})}}}))
        << stops;

    // When the value is not a dictionary the groups are not applied at all, so even a font key
    // gives a plain ThemeEntry instead of fontDefaults(). The same holds for the array and the
    // number below.
    QTest::newRow("root value is text") << QStringLiteral("middle_info_font")
                                        << QVariant(QStringLiteral("text")) << ThemeEntry();
    QTest::newRow("root value is an array")
        << QStringLiteral("sortby_button_font") << QVariant(QVariantList{qint64(1)}) << ThemeEntry();
    QTest::newRow("root value is a number") << QStringLiteral("bg_gradual") << QVariant(qint64(3))
                                            << ThemeEntry();
}

void TestTheme::wrongKindsFallBack()
{
    QFETCH(QString, key);
    QFETCH(QVariant, value);
    QFETCH(ThemeEntry, expected);

    // Written beside the damaged entry in both formats and expected to come back with its red of
    // 1.
    ThemeEntry neighbour = fontDefaults();
    neighbour.red = 1;
    for (const bool binary : {false, true}) {
        writeTheme({{key, value}, {QStringLiteral("neighbour_font"), fields({{"red", qint64(1)}})}},
                   binary);
        QCOMPARE(Theme::entry(key), expected);
        // A damaged entry never spoils the others.
        QCOMPARE(Theme::entry(QStringLiteral("neighbour_font")), neighbour);
    }
}

// Finite sizes are limited to 4 to 144: 144.5 becomes 144 and 3.5 becomes 4, while 14.5 passes
// unchanged. Infinities and NaN are not moved to the nearest limit but replaced by the default of
// 12.
void TestTheme::fontSizesStayReadable_data()
{
    QTest::addColumn<QVariant>("size");
    QTest::addColumn<double>("expected");

    const double infinity = std::numeric_limits<double>::infinity();
    QTest::newRow("a billion points") << QVariant(1e9) << 144.0;
    QTest::newRow("just past the largest") << QVariant(144.5) << 144.0;
    QTest::newRow("largest") << QVariant(qint64(144)) << 144.0;
    // The largest 64-bit integer guards against a conversion that overflows to a small or negative
    // size before the limit is applied.
    QTest::newRow("huge integer") << QVariant(std::numeric_limits<qint64>::max()) << 144.0;
    QTest::newRow("ordinary") << QVariant(14.5) << 14.5;
    QTest::newRow("smallest") << QVariant(qint64(4)) << 4.0;
    QTest::newRow("just below the smallest") << QVariant(3.5) << 4.0;
    QTest::newRow("zero") << QVariant(qint64(0)) << 4.0;
    QTest::newRow("negative") << QVariant(-30.0) << 4.0;
    QTest::newRow("infinite") << QVariant(infinity) << 12.0;
    QTest::newRow("negative infinite") << QVariant(-infinity) << 12.0;
    QTest::newRow("not a number") << QVariant(std::numeric_limits<double>::quiet_NaN()) << 12.0;
}

void TestTheme::fontSizesStayReadable()
{
    QFETCH(QVariant, size);
    QFETCH(double, expected);

    // Binary keeps every double exactly, infinities and NaN included.
    writeTheme({{QStringLiteral("middle_info_font"), fields({{"size", size}, {"red", qint64(9)}})}},
               true);
    const ThemeEntry entry = Theme::entry(QStringLiteral("middle_info_font"));
    QCOMPARE(entry.size, expected);
    // Correcting the size must not make the reader discard the rest of the entry.
    QCOMPARE(entry.red, 9.0);
}

void TestTheme::tableFromParsedRoot()
{
    // The program's own reader gives qint64 for integers; values built in code may be int.
    const QHash<QString, ThemeEntry> table = Theme::tableFrom(
        {{QStringLiteral("a_font"), fields({{"red", 5}, {"size", 9}})},
         {QStringLiteral("b_color"), QStringLiteral("not a dictionary")}});
    // The text value is not skipped: its key stays in the table with a plain ThemeEntry.
    QCOMPARE(table.size(), 2);
    ThemeEntry font = fontDefaults();
    font.red = 5;
    font.size = 9;
    QCOMPARE(table.value(QStringLiteral("a_font")), font);
    QCOMPARE(table.value(QStringLiteral("b_color")), ThemeEntry());
    // An empty root gives an empty table, not one filled with default entries.
    QVERIFY(Theme::tableFrom(QVariantMap()).isEmpty());
}

void TestTheme::colorLookup_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QList<double>>("rgba");

    // 51 / 255 is 0.2. Alpha is already a fraction and is not divided.
    QTest::newRow("components divided by 255, alpha as is")
        << QStringLiteral("sortby_border_color")
        << QVariant(fields({{"red", qint64(255)}, {"green", qint64(51)}, {"blue", qint64(0)}, {"alpha", 0.5}}))
        << QList<double>{1.0, 0.2, 0.0, 0.5};
    QTest::newRow("entry without alpha is opaque")
        << QStringLiteral("configure_bg_view_color")
        << QVariant(fields({{"red", qint64(82)}, {"green", qint64(120)}, {"blue", qint64(150)}}))
        << QList<double>{82 / 255.0, 120 / 255.0, 150 / 255.0, 1.0};
    // The red of 255 is not read because a gradient key has no colour group; what remains is the
    // default colour.
    QTest::newRow("gradient entry is opaque black")
        << QStringLiteral("bg_gradual") << QVariant(fields({{"red", qint64(255)}}))
        << QList<double>{0, 0, 0, 1};
    // An invalid QVariant tells colorLookup() to leave the key out of the file altogether.
    QTest::newRow("key the table lacks is opaque black")
        << QStringLiteral("absent_color") << QVariant() << QList<double>{0, 0, 0, 1};
    // 300 would give about 1.18 and becomes 1, -4 becomes 0, and an alpha of 2 becomes 1. Blue is
    // absent and counts as 0.
    QTest::newRow("out of range components are clamped")
        << QStringLiteral("x_color")
        << QVariant(fields({{"red", qint64(300)}, {"green", qint64(-4)}, {"alpha", qint64(2)}}))
        << QList<double>{1, 0, 0, 1};
}

void TestTheme::colorLookup()
{
    QFETCH(QString, key);
    QFETCH(QVariant, value);
    QFETCH(QList<double>, rgba);

    // The unrelated entry keeps the table from being empty, so the absent key is looked up in a
    // table that was really read.
    QVariantMap root{{QStringLiteral("unrelated_color"), fields({{"red", qint64(9)}})}};
    if (value.isValid())
        root.insert(key, value);
    writeTheme(root, true);
    compareColor(Theme::color(key), rgba[0], rgba[1], rgba[2], rgba[3]);
}

void TestTheme::gradualColorLookup_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QList<QList<double>>>("colors");

    // 51 / 255 is 0.2 and 102 / 255 is 0.4. The three stops use different components, so a changed
    // order would show; the last has no alpha and is transparent.
    QTest::newRow("three stops in order")
        << QStringLiteral("bg_gradual")
        << QVariant(fields({{"colors",
                             QVariantList{fields({{"red", qint64(255)}, {"alpha", qint64(1)}}),
                                          fields({{"green", qint64(51)}, {"alpha", qint64(1)}}),
                                          fields({{"blue", qint64(102)}})}}}))
        << QList<QList<double>>{{1, 0, 0, 1}, {0, 0.2, 0, 1}, {0, 0, 0.4, 0}};
    QTest::newRow("stop with only red is transparent red")
        << QStringLiteral("bg_gradual")
        << QVariant(fields({{"colors", QVariantList{fields({{"red", qint64(255)}})}}}))
        << QList<QList<double>>{{1, 0, 0, 0}};
    QTest::newRow("entry without stops") << QStringLiteral("configure_top_view_gradual")
                                         << QVariant(QVariantMap()) << QList<QList<double>>();
    QTest::newRow("key the table lacks") << QStringLiteral("absent_gradual") << QVariant()
                                         << QList<QList<double>>();
    // Valid stops under a key without "gradual" must not leak into the result, so the list is
    // empty.
    QTest::newRow("stops on a key without gradual are not read")
        << QStringLiteral("middle_info_font")
        << QVariant(fields({{"colors", QVariantList{fields({{"red", qint64(255)}})}}}))
        << QList<QList<double>>();
}

void TestTheme::gradualColorLookup()
{
    QFETCH(QString, key);
    QFETCH(QVariant, value);
    QFETCH(QList<QList<double>>, colors);

    QVariantMap root{{QStringLiteral("unrelated_font"), QVariantMap()}};
    if (value.isValid())
        root.insert(key, value);
    writeTheme(root, false);
    const QList<QColor> actual = Theme::gradientColors(key);
    // Has to come before the loop: a mismatch ends the test here, before at(i) could reach past
    // the shorter list.
    QCOMPARE(actual.size(), colors.size());
    for (qsizetype i = 0; i < colors.size(); ++i)
        compareColor(actual.at(i), colors[i][0], colors[i][1], colors[i][2], colors[i][3]);
}

void TestTheme::unusableResource_data()
{
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("empty file") << QByteArray();
    QTest::newRow("not a property list") << QByteArray("middle_info_font = { red = 255 }\n");
    // The array holds a well-formed dictionary, which must not be dug out and used as the root.
    QTest::newRow("root is an array")
        << QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<plist version=\"1.0\"><array><dict><key>red</key><integer>255</integer>"
                      "</dict></array></plist>\n");
    QTest::newRow("root is text")
        << QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<plist version=\"1.0\"><string>middle_info_font</string></plist>\n");
    QTest::newRow("truncated XML")
        << QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<plist version=\"1.0\"><dict><key>middle_info_font</key><dict><key>red");
    // The length is given explicitly so that exactly these 11 bytes are written. The file starts
    // like a binary property list but is too short for the 32-byte trailer that such a file ends
    // with.
    QTest::newRow("truncated binary") << QByteArray("bplist00\xd1\x01\x02", 11);
}

void TestTheme::unusableResource()
{
    QFETCH(QByteArray, bytes);

    // A good table first, so a stale cache would show through.
    writeTheme({{QStringLiteral("middle_info_font"), fields({{"red", qint64(255)}})}}, false);
    // This lookup matters beyond its check: it makes sure a good table has been loaded before the
    // file goes bad.
    QCOMPARE(Theme::entry(QStringLiteral("middle_info_font")).red, 255.0);

    writeRaw(bytes);
    // An unreadable file means an empty table, not the last good one. The lookups below then
    // answer as they do for an absent key: a plain entry, opaque black and no stops.
    QVERIFY(Theme::table().isEmpty());
    QCOMPARE(Theme::entry(QStringLiteral("middle_info_font")), ThemeEntry());
    compareColor(Theme::color(QStringLiteral("middle_info_font")), 0, 0, 0, 1);
    QVERIFY(Theme::gradientColors(QStringLiteral("bg_gradual")).isEmpty());
}

void TestTheme::missingResource()
{
    // init() has removed the file; the checks below mean nothing if one is still there.
    QVERIFY(!QFileInfo::exists(themePath()));
    QVERIFY(Theme::table().isEmpty());
    QCOMPARE(Theme::entry(QStringLiteral("top_title_font")), ThemeEntry());
    compareColor(Theme::color(QStringLiteral("sortby_border_color")), 0, 0, 0, 1);
    QVERIFY(Theme::gradientColors(QStringLiteral("bg_gradual")).isEmpty());

    // A bundle folder that does not exist at all.
    Bundle::setFolder(m_bundle.path() + QStringLiteral("/nowhere"));
    // Nothing exists under this folder, not even Info.plist, and lookups still have to give
    // defaults.
    QVERIFY(Theme::table().isEmpty());
    QCOMPARE(Theme::entry(QStringLiteral("top_title_font")), ThemeEntry());
}

void TestTheme::rewrittenResourceIsSeen_data()
{
    QTest::addColumn<bool>("binary");
    QTest::newRow("xml") << false;
    QTest::newRow("binary") << true;
}

void TestTheme::rewrittenResourceIsSeen()
{
    QFETCH(bool, binary);
    const QString key = QStringLiteral("middle_info_font");

    // Three versions written one after the other, well within one second: the first two have
    // the same size, the third a different one.
    const QList<qint64> reds = {100, 200, 7};
    // -1 means that no version has been measured yet, which is the case only for the first value.
    qint64 firstSize = -1;
    for (const qint64 red : reds) {
        writeTheme({{key, fields({{"red", red}})}}, binary);
        if (firstSize < 0)
            firstSize = QFileInfo(themePath()).size();
        else if (red == 200)
            QCOMPARE(QFileInfo(themePath()).size(), firstSize);
        // Fails if a change is judged by size alone, or by a modification time in whole seconds:
        // 200 would then still read as 100.
        QCOMPARE(Theme::entry(key).red, double(red));
        // Asked again without a change: the same answer.
        QCOMPARE(Theme::entry(key).red, double(red));
    }
}

void TestTheme::restoredTimesStillSeen()
{
    const QString key = QStringLiteral("middle_info_font");
    // An old modification time, put back after a rewrite of the same size, hides nothing.
    writeTheme({{key, fields({{"red", qint64(111)}})}}, false);
    // An hour back, so that it clearly differs from the time a fresh write gives the file.
    const QDateTime old = QDateTime::currentDateTime().addSecs(-3600);
    {
        // ReadWrite opens the file without emptying it, and setFileTime needs it open. Leaving the
        // block closes it before the next lookup.
        QFile file(themePath());
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(old, QFileDevice::FileModificationTime));
    }
    // The time was changed after writeTheme() had ended its pass, so another pass has to end
    // before the lookup.
    nextStylingPass();
    // Loads the table while the file carries the old time, so the rewrite below competes with a
    // cached table of equal size and time.
    QCOMPARE(Theme::entry(key).red, 111.0);

    // Same size and the old modification time put back: still a different file.
    writeTheme({{key, fields({{"red", qint64(222)}})}}, false);
    {
        QFile file(themePath());
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(old, QFileDevice::FileModificationTime));
    }
    nextStylingPass();
    // 111 and 222 have the same number of digits, so path, size and modification time all match
    // the earlier file. A check based on these alone would still answer 111.
    QCOMPARE(Theme::entry(key).red, 222.0);
}

void TestTheme::replacedAndRemovedResource()
{
    const QString key = QStringLiteral("middle_info_font");
    writeTheme({{key, fields({{"red", qint64(10)}})}}, false);
    QCOMPARE(Theme::entry(key).red, 10.0);

    // Replaced by renaming another file over it, as editors and installers do.
    QSaveFile replacement(themePath());
    // QSaveFile writes to a temporary file; the theme file keeps its old contents until commit()
    // renames the new one over it.
    QVERIFY(replacement.open(QIODevice::WriteOnly));
    // writePlist writes to a path, so the new contents are made in a separate file and then copied
    // into the replacement.
    const QString staging = m_bundle.path() + QStringLiteral("/staging.plist");
    QVERIFY(TestSupport::writePlist(staging, {{key, fields({{"red", qint64(20)}})}}, false));
    QFile staged(staging);
    QVERIFY(staged.open(QIODevice::ReadOnly));
    replacement.write(staged.readAll());
    QVERIFY(replacement.commit());
    nextStylingPass();
    QCOMPARE(Theme::entry(key).red, 20.0);

    QVERIFY(QFile::remove(themePath()));
    nextStylingPass();
    // After removal the answer is the default entry, not the 20 read last.
    QCOMPARE(Theme::entry(key), ThemeEntry());

    // The file comes back after having been absent, this time in binary, so the empty result must
    // not stick either.
    writeTheme({{key, fields({{"red", qint64(30)}})}}, true);
    QCOMPARE(Theme::entry(key).red, 30.0);
}

void TestTheme::concurrentLookupsSeeWholeTables()
{
    const QString key = QStringLiteral("sortby_button_font");
    const QString stagingA = m_bundle.path() + QStringLiteral("/a.plist");
    const QString stagingB = m_bundle.path() + QStringLiteral("/b.plist");
    // Within a file red and bred are equal, 1 in the first and 2 in the second. An answer that
    // mixes them can only come from two tables. One file is XML and the other binary, so the
    // format changes with each swap too.
    QVERIFY(TestSupport::writePlist(stagingA, {{key, fields({{"red", qint64(1)}, {"bred", qint64(1)}})}}, false));
    QVERIFY(TestSupport::writePlist(stagingB, {{key, fields({{"red", qint64(2)}, {"bred", qint64(2)}})}}, true));
    // QFile::copy does not overwrite, so this relies on init() having removed the theme file.
    QVERIFY(QFile::copy(stagingA, themePath()));
    nextStylingPass();

    // These are shared by reference with the reader threads, so they have to outlive them; the
    // readers are waited for before this function returns.
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0};
    std::atomic<int> lookups{0};
    std::vector<std::unique_ptr<QThread>> readers;
    for (int i = 0; i < 3; ++i) {
        // The readers look up without pause and never end a styling pass; they run until stop is
        // set.
        readers.emplace_back(QThread::create([&]() {
            while (!stop) {
                const ThemeEntry entry = Theme::entry(key);
                // Files are swapped whole, so each answer is one of the two tables.
                if (!((entry.red == 1 && entry.backgroundRed == 1) || (entry.red == 2 && entry.backgroundRed == 2)))
                    ++torn;
                ++lookups;
            }
        }));
        readers.back()->start();
    }
    // A failed check in the loop below returns from the function at once. The guard then stops and
    // joins the readers first, because destroying a running QThread is fatal and the threads still
    // use the locals above.
    auto stopReaders = qScopeGuard([&]() {
        stop = true;
        for (auto &reader : readers)
            reader->wait();
    });
    // Even rounds install the second file and expect 2, odd rounds the first and expect 1. The
    // test starts with the first file, so round 0 and every later round bring a real change.
    for (int round = 0; round < 60; ++round) {
        const QString source = round % 2 ? stagingA : stagingB;
        const QString next = themePath() + QStringLiteral(".next");
        // A leftover from an earlier round would make QFile::copy fail.
        QFile::remove(next);
        QVERIFY(QFile::copy(source, next));
        // std::rename replaces an existing target in one step on POSIX systems, so readers find
        // either the old file or the new one. QFile::rename would refuse because the target
        // exists.
        QVERIFY(std::rename(QFile::encodeName(next).constData(),
                            QFile::encodeName(themePath()).constData()) == 0);
        nextStylingPass();
        QCOMPARE(Theme::entry(key).red, round % 2 ? 1.0 : 2.0);
    }
    // From here the readers are joined openly so that the result of wait() can be checked. stop
    // has to be set before waiting, or the threads would not finish.
    stopReaders.dismiss();
    stop = true;
    for (auto &reader : readers)
        QVERIFY(reader->wait());
    // Read after the threads have ended, so the count is final. A check inside the threads could
    // not end this test, which is why they only count.
    QCOMPARE(torn.load(), 0);
    // Without a single lookup, a torn count of zero would prove nothing.
    QVERIFY(lookups.load() > 0);
}

void TestTheme::stylingPassKeepsOneTable()
{
    const QString key = QStringLiteral("middle_info_font");
    writeTheme({{key, fields({{"red", qint64(1)}})}}, false);
    // Starts the pass's table: later lookups in this pass have to agree with it.
    QCOMPARE(Theme::entry(key).red, 1.0);

    // Changed in the middle of a pass: the pass keeps the table it started with, so what it
    // styles stays of one piece, while other threads read the file as it is now.
    QVERIFY(TestSupport::writePlist(themePath(), {{key, fields({{"red", qint64(2)}})}}, true));
    QCOMPARE(Theme::entry(key).red, 1.0);
    // A plain double is enough, because it is read only after wait() has returned and the worker
    // is finished.
    double seenByWorker = 0;
    std::unique_ptr<QThread> worker(
        QThread::create([&seenByWorker, key] { seenByWorker = Theme::entry(key).red; }));
    worker->start();
    QVERIFY(worker->wait());
    // The worker sees 2 while this thread still answers 1, so the held table belongs to the thread
    // that runs the pass.
    QCOMPARE(seenByWorker, 2.0);

    nextStylingPass();
    // Once control has been back in the event loop, this thread sees the new file as well.
    QCOMPARE(Theme::entry(key).red, 2.0);

    // Another bundle within the same pass is read at once.
    const QString other = m_bundle.path() + QStringLiteral("/other");
    QVERIFY(QDir().mkpath(other + QStringLiteral("/Contents/Resources")));
    QVERIFY(TestSupport::writePlist(other + QStringLiteral("/Contents/Resources/BrimlowUI.plist"),
                                    {{key, fields({{"red", qint64(3)}})}}, false));
    Bundle::setFolder(other);
    // No pass is ended after the folder changes, so a held table may only be used for the bundle
    // it was read from.
    QCOMPARE(Theme::entry(key).red, 3.0);
}

void TestTheme::shippedThemeHasEveryKey_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("groups");
    // Naming the row after its key makes a failure point straight at the entry concerned.
    for (const auto &[key, groups] : keyTable())
        QTest::newRow(qPrintable(key)) << key << groups;
}

void TestTheme::shippedThemeHasEveryKey()
{
    QFETCH(QString, key);
    QFETCH(QString, groups);

    TestSupport::useBuiltBundle();
    // The file is read here without going through Theme, whose fallbacks would hide a missing
    // field or a wrong kind behind a default.
    const QString path = Bundle::pathForResource(QStringLiteral("BrimlowUI"), QStringLiteral("plist"));
    QVERIFY2(!path.isEmpty(), "the bundle has no theme resource");
    // Tells a file that could not be read from one that holds an empty dictionary.
    bool readable = false;
    const QVariantMap root = PlistReader::readDictionary(path, &readable);
    QVERIFY(readable);
    // Has to precede toMap(), which turns a value of another kind into an empty map without
    // complaint.
    QVERIFY2(root.value(key).typeId() == QMetaType::QVariantMap, "entry missing or not a dictionary");
    const QVariantMap entry = root.value(key).toMap();

    if (groups.contains(QLatin1Char('C'))) {
        for (const char *field : {"red", "green", "blue"})
            QVERIFY2(isWhole(entry.value(QLatin1String(field)), 0, 255), field);
        QVERIFY(isNumber(entry.value(QStringLiteral("alpha")), 0, 1));
    }
    if (groups.contains(QLatin1Char('F'))) {
        QCOMPARE(entry.value(QStringLiteral("name")).typeId(), QMetaType::QString);
        // Tighter than the limits of 4 to 144 that lookups apply, so a shipped size never depends
        // on being corrected.
        QVERIFY(isNumber(entry.value(QStringLiteral("size")), 8, 30));
        QVERIFY(isInteger(entry.value(QStringLiteral("weight"))));
    }
    if (groups.contains(QLatin1Char('B'))) {
        for (const char *field : {"bred", "bgreen", "bblue"})
            QVERIFY2(isWhole(entry.value(QLatin1String(field)), 0, 255), field);
        QVERIFY(isNumber(entry.value(QStringLiteral("balpha")), 0, 1));
    }
    if (groups.contains(QLatin1Char('G'))) {
        const QVariantList stops = entry.value(QStringLiteral("colors")).toList();
        // Exactly three stops are required of the shipped gradients, although lookups accept other
        // numbers.
        QCOMPARE(stops.size(), 3);
        for (const QVariant &stop : stops) {
            QCOMPARE(stop.typeId(), QMetaType::QVariantMap);
            for (const char *field : {"red", "green", "blue"})
                QVERIFY2(isWhole(stop.toMap().value(QLatin1String(field)), 0, 255), field);
            // For a stop this allows just 0 or 1. A fraction such as 0.5 would be read as 0, as
            // wrongKindsFallBack_data() shows.
            QVERIFY(isWhole(stop.toMap().value(QStringLiteral("alpha")), 0, 1));
        }
        QCOMPARE(Theme::gradientColors(key).size(), 3);
    }
    // What the program reads agrees with the file.
    if (groups.contains(QLatin1Char('F')))
        QCOMPARE(Theme::entry(key).name, entry.value(QStringLiteral("name")).toString());
}

void TestTheme::shippedFontsExist()
{
    TestSupport::useBuiltBundle();
    const QStringList families = QFontDatabase::families();
    const QHash<QString, ThemeEntry> table = Theme::table();
    // An empty table would let the loop below pass without checking a single font.
    QVERIFY(!table.isEmpty());
    for (auto it = table.cbegin(); it != table.cend(); ++it) {
        if (!it.key().contains(QLatin1String("font")))
            continue;
        // Qt quietly substitutes another font for an unknown family, so a wrong name would
        // otherwise only show as different text. The result depends on the fonts available where
        // the test runs.
        QVERIFY2(families.contains(it->name),
                 qPrintable(QStringLiteral("%1 names the unknown font %2").arg(it.key(), it->name)));
    }
}

// Creates the application object that event processing and QFontDatabase need, then runs the test
// slots. The moc output is included below because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestTheme)
#include "tst_theme.moc"
