/*
 * Checks that named destinations lost when Ghostscript rewrites a PDF can be put back from the
 * source document. A source with known names is built with qpdf, run through Ghostscript once at
 * the same page size and once fitted to a smaller page, and passed to restoreNamedDestinations().
 * The results are read back in two ways: through Poppler, which resolves each name to a page and
 * coordinates, and through qpdf, which shows the objects as written. initTestCase() makes the
 * files the tests share, so it has to succeed before any of them can run.
 */
#include "engine/pdf/namedestinations.h"
#include "testsupport.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <poppler/cpp/poppler-destination.h>
#include <poppler/cpp/poppler-document.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <set>

namespace {

// Stands for a coordinate the destination leaves unchanged, which is null in the PDF array. NaN
// compares unequal even to itself, so code that meets it has to ask std::isnan() instead of
// comparing.
constexpr double unset = std::numeric_limits<double>::quiet_NaN();

// "Übersicht" in UTF-16BE: its bytes must come back as they were, and its first byte sorts last.
const std::string overviewKey("\xFE\xFF\0\xDC\0b\0e\0r\0s\0i\0c\0h\0t", 20);

// Selects which Ghostscript run a test looks at: pages kept at their size, or pages scaled down to
// fit a smaller one. It also picks the file names and is the key of the restore counts.
enum class Copy { SameSize, Fitted };

QPDFObjectHandle parse(const char *text)
{
    return QPDFObjectHandle::parse(text);
}

// Builds an explicit destination by parsing the view alone and putting the page in front, so
// "[/FitH 500]" becomes [page /FitH 500]. The page has to be an indirect object, since the array
// is meant to refer to it and not to contain it.
QPDFObjectHandle destination(QPDFObjectHandle page, const char *view)
{
    QPDFObjectHandle array = parse(view);
    array.insertItem(0, page);
    return array;
}

QPDFObjectHandle addPage(QPDF &pdf, const char *mediaBox)
{
    // The page is made indirect before anything else so that the returned handle can be used in
    // destinations as a reference to this very page.
    QPDFObjectHandle page = pdf.makeIndirectObject(parse("<< /Type /Page >>"));
    page.replaceKey("/MediaBox", parse(mediaBox));
    // The painted square covers 150 to 350 in both directions, which lies inside each of the three
    // boxes writeSource() uses.
    QPDFObjectHandle content = QPDFObjectHandle::newStream(&pdf, "0 0 1 rg 150 150 200 200 re f\n");
    page.replaceKey("/Contents", content);
    // The false appends the page at the end, so the order of the calls gives the page numbers.
    QPDFPageDocumentHelper(pdf).addPage(QPDFPageObjectHelper(page), false);
    return page;
}

// Three pages: letter size, a narrower one (centred when fitted) and one whose box does not start
// at 0 0. Named destinations in a two-leaf tree whose root also lists itself, and in /Root /Dests,
// in every form a value takes; two point at a page outside the document.
void writeSource(const QString &path)
{
    QPDF pdf;
    pdf.emptyPDF();
    const QPDFObjectHandle p1 = addPage(pdf, "[0 0 612 792]");
    const QPDFObjectHandle p2 = addPage(pdf, "[0 0 400 792]");
    const QPDFObjectHandle p3 = addPage(pdf, "[100 50 712 842]");
    // Has the type and box of a page but is not added to the page tree, so destinations pointing
    // at it have no page number. The names "stray" and "gone" use it and must not be restored.
    const QPDFObjectHandle stray = pdf.makeIndirectObject(parse("<< /Type /Page /MediaBox [0 0 612 792] >>"));

    // Keys in a name tree must be in byte order, within a leaf and from one leaf to the next, and
    // /Limits holds a leaf's first and last key. A name added here has to keep to that order, and
    // the limits have to follow if it becomes the first or last.
    QPDFObjectHandle leafA = QPDFObjectHandle::newDictionary();
    leafA.replaceKey("/Limits", parse("[(chapter.1) (figure.2)]"));
    leafA.replaceKey("/Names", QPDFObjectHandle::newArray({
                                   QPDFObjectHandle::newString("chapter.1"),
                                   destination(p1, "[/XYZ 72 700 null]"),
                                   QPDFObjectHandle::newString("chapter.2"),
                                   destination(p2, "[/XYZ null 300 null]"),
                                   QPDFObjectHandle::newString("figure.2"),
                                   pdf.makeIndirectObject(QPDFObjectHandle::newDictionary(
                                       {{"/D", destination(p2, "[/FitR 100 200 300 400]")}})),
                               }));
    // Covers three more forms: an array held as an indirect object, a page given as a zero-based
    // number, and a key that is not ASCII. In byte order "section.2" comes before "stray", then
    // "table.1", then the key starting with 0xFE.
    QPDFObjectHandle leafB = QPDFObjectHandle::newDictionary();
    leafB.replaceKey("/Limits", QPDFObjectHandle::newArray({QPDFObjectHandle::newString("section.2"),
                                                           QPDFObjectHandle::newString(overviewKey)}));
    leafB.replaceKey("/Names", QPDFObjectHandle::newArray({
                                   QPDFObjectHandle::newString("section.2"),
                                   pdf.makeIndirectObject(destination(p2, "[/FitH 500]")),
                                   QPDFObjectHandle::newString("stray"),
                                   destination(stray, "[/Fit]"),
                                   QPDFObjectHandle::newString("table.1"),
                                   parse("[0 /FitV 306]"),
                                   QPDFObjectHandle::newString(overviewKey),
                                   destination(p3, "[/XYZ 150 600 2]"),
                               }));
    // The tree must be indirect because it becomes one of its own kids below, which can only be
    // expressed as a reference. A walk that follows /Kids without remembering the nodes it has
    // visited would not end on this file.
    QPDFObjectHandle tree = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
    tree.replaceKey("/Kids", QPDFObjectHandle::newArray(
                                 {pdf.makeIndirectObject(leafA), pdf.makeIndirectObject(leafB), tree}));
    QPDFObjectHandle root = pdf.getRoot();
    root.replaceKey("/Names", QPDFObjectHandle::newDictionary({{"/Dests", tree}}));
    // The older place for named destinations is a plain dictionary, so its keys are PDF names with
    // a slash, not strings. Poppler reports them without it, which is why the tests look for
    // "intro" and "appendix".
    root.replaceKey("/Dests", QPDFObjectHandle::newDictionary({
                                  {"/intro", destination(p1, "[/Fit]")},
                                  {"/appendix", QPDFObjectHandle::newDictionary(
                                                    {{"/D", destination(p2, "[/FitBV 250]")}})},
                                  {"/gone", destination(stray, "[/XYZ 0 0 0]")},
                              }));
    QPDFWriter writer(pdf, QFile::encodeName(path).constData());
    writer.write();
}

// Rewrites `input` as a new PDF and returns true only for a normal exit with code 0 within 60
// seconds. waitForFinished() also returns false when gs could not be started, so a machine without
// Ghostscript fails here too.
bool ghostscript(const QString &input, const QString &output, Copy copy)
{
    QStringList arguments{QStringLiteral("-q"), QStringLiteral("-dSAFER"), QStringLiteral("-dBATCH"),
                          QStringLiteral("-dNOPAUSE"), QStringLiteral("-sDEVICE=pdfwrite")};
    // The -g size is in device pixels. At the 720 dpi pdfwrite uses by default, 1836 by 2376 is
    // 183.6 by 237.6 points, 0.3 times letter size. The expected fitted coordinates depend on
    // these numbers and change with them.
    if (copy == Copy::Fitted)
        arguments << QStringLiteral("-dPDFSETTINGS=/ebook") << QStringLiteral("-g1836x2376")
                  << QStringLiteral("-dPDFFitPage");
    // Ghostscript handles its arguments in order, so the output file and the switches have to come
    // before the input.
    arguments << QStringLiteral("-sOutputFile=") + output << input;
    QProcess gs;
    gs.start(QStringLiteral("gs"), arguments);
    return gs.waitForFinished(60000) && gs.exitStatus() == QProcess::NormalExit && gs.exitCode() == 0;
}

// Restores the source's names into `copy` and writes the result to `output`; -1 when libqpdf fails.
int restore(const QString &copyPath, const QString &sourcePath, const QString &output,
            const std::function<void(QPDF &)> &prepare = {})
{
    try {
        QPDF source;
        source.processFile(QFile::encodeName(sourcePath).constData());
        QPDF copy;
        copy.processFile(QFile::encodeName(copyPath).constData());
        // Runs before the restore so that a test can give the copy names of its own or take a page
        // away, and see how the restore reacts to that.
        if (prepare)
            prepare(copy);
        const int restored = restoreNamedDestinations(copy, source);
        // The output is written even when nothing was restored, so tests expecting 0 still have a
        // file to inspect. The copy on disk stays as it was, because the output goes to a
        // different path, and later tests can start from it again.
        QPDFWriter writer(copy, QFile::encodeName(output).constData());
        writer.write();
        return restored;
    } catch (const std::exception &error) {
        qWarning() << error.what();
        return -1;
    }
}

// Poppler hands over a raw pointer that the caller owns, or null when the file cannot be loaded.
// The unique_ptr takes ownership, and resolve() checks for null.
std::unique_ptr<poppler::document> openWithPoppler(const QString &path)
{
    return std::unique_ptr<poppler::document>(
        poppler::document::load_from_file(QFile::encodeName(path).toStdString()));
}

// A resolved destination: one-based page, type and coordinates in Poppler's order for the type
// (left top zoom; top; left; left bottom right top), NaN for a value left as it is.
struct Resolved
{
    int page = 0;
    int type = -1;
    QList<double> coordinates;
};

// Reads the destinations as a viewer would, keyed by the raw bytes of the name. An empty map is
// returned both for a document without names and for one that does not open.
std::map<std::string, Resolved> resolve(const QString &path)
{
    std::map<std::string, Resolved> resolved;
    const std::unique_ptr<poppler::document> document = openWithPoppler(path);
    if (!document)
        return resolved;
    for (const auto &[name, d] : document->create_destination_map()) {
        Resolved r{d.page_number(), int(d.type()), {}};
        switch (d.type()) {
        case poppler::destination::xyz:
            // An /XYZ view can leave left, top and zoom unchanged one by one, and Poppler tells
            // this through the is_change flags. Without them a null coordinate could not be told
            // from a real value.
            r.coordinates = {d.is_change_left() ? d.left() : unset, d.is_change_top() ? d.top() : unset,
                             d.is_change_zoom() ? d.zoom() : unset};
            break;
        case poppler::destination::fit_h:
        case poppler::destination::fit_b_h:
            r.coordinates = {d.top()};
            break;
        case poppler::destination::fit_v:
        case poppler::destination::fit_b_v:
            r.coordinates = {d.left()};
            break;
        case poppler::destination::fit_r:
            r.coordinates = {d.left(), d.bottom(), d.right(), d.top()};
            break;
        // The views that fit the whole page or its bounding box have no coordinates, so the list
        // stays empty.
        default:
            break;
        }
        resolved[name] = r;
    }
    return resolved;
}

std::set<std::string> keysOf(const std::map<std::string, Resolved> &resolved)
{
    std::set<std::string> keys;
    for (const auto &entry : resolved)
        keys.insert(entry.first);
    return keys;
}

// Takes the document catalog, not the tree node itself, and counts the calls
// forEachNamedDestination() makes.
int countTree(QPDFObjectHandle root)
{
    int count = 0;
    forEachNamedDestination(root, [&](QPDFObjectHandle &, int) { ++count; });
    return count;
}

} // namespace

// Lets Copy be stored in a QVariant, as test data columns need. It has to stand outside any
// namespace and after the enum.
Q_DECLARE_METATYPE(Copy)

class TestNamedDestinations : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void resolvesEveryName_data();
    void resolvesEveryName();
    void restoresExactlyTheSourceNames_data();
    void restoresExactlyTheSourceNames();
    void writesOneSortedLeafPointingAtTheCopysPages_data();
    void writesOneSortedLeafPointingAtTheCopysPages();
    void replacesOnlyPoorerNames_data();
    void replacesOnlyPoorerNames();
    void differentPageCountChangesNothing();

private:
    QString copyPath(Copy copy) const;
    QString restoredPath(Copy copy) const;

    QTemporaryDir m_dir;
    QString m_source;
    // The return values of restore() from initTestCase(), kept so that
    // restoresExactlyTheSourceNames() can compare them with the number of names expected. A failed
    // restore is held as -1.
    std::map<Copy, int> m_restored;
};

QString TestNamedDestinations::copyPath(Copy copy) const
{
    return m_dir.filePath(copy == Copy::Fitted ? QStringLiteral("fitted.pdf") : QStringLiteral("same.pdf"));
}

QString TestNamedDestinations::restoredPath(Copy copy) const
{
    return m_dir.filePath(copy == Copy::Fitted ? QStringLiteral("fitted-restored.pdf")
                                               : QStringLiteral("same-restored.pdf"));
}

void TestNamedDestinations::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_source = m_dir.filePath(QStringLiteral("source.pdf"));
    writeSource(m_source);
    // The order matters: Ghostscript needs the source, and the restore needs both the source and
    // the copy. A failed check in this function makes Qt Test skip all the test functions.
    for (Copy copy : {Copy::SameSize, Copy::Fitted}) {
        QVERIFY(ghostscript(m_source, copyPath(copy), copy));
        m_restored[copy] = restore(copyPath(copy), m_source, restoredPath(copy));
    }
}

void TestNamedDestinations::resolvesEveryName_data()
{
    QTest::addColumn<Copy>("copy");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("type");
    QTest::addColumn<QList<double>>("coordinates");

    using D = poppler::destination;
    // The name is passed with its length because overviewKey contains zero bytes; built from the
    // bare pointer, the QByteArray would end after the first two bytes and the BOM.
    const auto row = [](const char *tag, Copy copy, const std::string &name, int page, D::type_enum type,
                        QList<double> coordinates) {
        QTest::newRow(tag) << copy << QByteArray(name.data(), qsizetype(name.size())) << page << int(type)
                           << coordinates;
    };
    // Same size: Ghostscript moves the third page's box to 0 0, and its destinations with it.
    row("same xyz", Copy::SameSize, "chapter.1", 1, D::xyz, {72, 700, unset});
    row("same xyz null left", Copy::SameSize, "chapter.2", 2, D::xyz, {unset, 300, unset});
    row("same fitr in dict", Copy::SameSize, "figure.2", 2, D::fit_r, {100, 200, 300, 400});
    row("same fith indirect", Copy::SameSize, "section.2", 2, D::fit_h, {500});
    // The source gives the page as 0, counted from zero, while Poppler counts from one, so page 1
    // is expected.
    row("same fitv page number", Copy::SameSize, "table.1", 1, D::fit_v, {306});
    // The box starts at 100 50, so the source's 150 600 becomes 50 550 once the corner is at 0 0.
    // The zoom of 2 is not a position and stays.
    row("same moved box", Copy::SameSize, overviewKey, 3, D::xyz, {50, 550, 2});
    row("same dests fit", Copy::SameSize, "intro", 1, D::fit, {});
    row("same dests fitbv", Copy::SameSize, "appendix", 2, D::fit_b_v, {250});
    // Fitted into 183.6 x 237.6: scale 0.3; the narrower second page is centred, 31.8 points in.
    row("fitted xyz", Copy::Fitted, "chapter.1", 1, D::xyz, {21.6, 210, unset});
    row("fitted xyz null left", Copy::Fitted, "chapter.2", 2, D::xyz, {unset, 90, unset});
    // Left is 100 * 0.3 + 31.8 = 61.8 and right 300 * 0.3 + 31.8 = 121.8. Bottom and top are only
    // scaled, to 60 and 120, because the page fills the full height.
    row("fitted fitr in dict", Copy::Fitted, "figure.2", 2, D::fit_r, {61.8, 60, 121.8, 120});
    row("fitted fith indirect", Copy::Fitted, "section.2", 2, D::fit_h, {150});
    row("fitted fitv page number", Copy::Fitted, "table.1", 1, D::fit_v, {91.8});
    row("fitted dests fit", Copy::Fitted, "intro", 1, D::fit, {});
    // Only horizontal positions take the centring offset: 250 * 0.3 + 31.8 = 106.8.
    row("fitted dests fitbv", Copy::Fitted, "appendix", 2, D::fit_b_v, {106.8});
    // Ghostscript itself misplaces a fitted page whose box does not start at 0 0; only the page
    // can be held against it.
    row("fitted moved box", Copy::Fitted, overviewKey, 3, D::xyz, {});
}

void TestNamedDestinations::resolvesEveryName()
{
    QFETCH(Copy, copy);
    QFETCH(QByteArray, name);
    QFETCH(int, page);
    QFETCH(int, type);
    QFETCH(QList<double>, coordinates);

    const std::map<std::string, Resolved> resolved = resolve(restoredPath(copy));
    const auto found = resolved.find(name.toStdString());
    QVERIFY2(found != resolved.end(), name.constData());
    QCOMPARE(found->second.page, page);
    QCOMPARE(found->second.type, type);
    // An empty list means there is nothing more to compare, either because the view has no
    // coordinates or because the row checks just the page and type.
    if (coordinates.isEmpty())
        return;
    QCOMPARE(found->second.coordinates.size(), coordinates.size());
    // Less than one point of difference is accepted, which leaves room for rounding. An expected
    // NaN needs its own branch, since a difference with NaN is not less than 1 whatever the actual
    // value.
    for (qsizetype i = 0; i < coordinates.size(); ++i) {
        const double actual = found->second.coordinates[i];
        const double expected = coordinates[i];
        if (std::isnan(expected))
            QVERIFY2(std::isnan(actual), qPrintable(QStringLiteral("coordinate %1 is %2, not left as it was")
                                                        .arg(i).arg(actual)));
        else
            QVERIFY2(std::abs(actual - expected) < 1,
                     qPrintable(QStringLiteral("coordinate %1 is %2, not %3").arg(i).arg(actual).arg(expected)));
    }
}

void TestNamedDestinations::restoresExactlyTheSourceNames_data()
{
    QTest::addColumn<Copy>("copy");
    QTest::newRow("same size") << Copy::SameSize;
    QTest::newRow("fitted") << Copy::Fitted;
}

void TestNamedDestinations::restoresExactlyTheSourceNames()
{
    QFETCH(Copy, copy);
    // Ghostscript drops them; nothing here would pass without the restore.
    QVERIFY(resolve(copyPath(copy)).empty());
    // Six names from the tree and two from /Dests. "stray" and "gone" are left out because their
    // page is not in the source's page tree.
    const std::set<std::string> expected{"chapter.1", "chapter.2", "figure.2", "section.2", "table.1",
                                         overviewKey, "intro", "appendix"};
    QCOMPARE(m_restored[copy], int(expected.size()));
    QCOMPARE(keysOf(resolve(restoredPath(copy))), expected);
}

void TestNamedDestinations::writesOneSortedLeafPointingAtTheCopysPages_data()
{
    // Called directly, this adds the same column and rows to the table of the current test.
    restoresExactlyTheSourceNames_data();
}

void TestNamedDestinations::writesOneSortedLeafPointingAtTheCopysPages()
{
    QFETCH(Copy, copy);
    QPDF pdf;
    pdf.processFile(QFile::encodeName(restoredPath(copy)).constData());
    QPDFObjectHandle tree = pdf.getRoot().getKey("/Names").getKey("/Dests");
    QVERIFY(tree.isDictionary());
    QVERIFY(!tree.hasKey("/Kids"));
    QPDFObjectHandle names = tree.getKey("/Names");
    // Keys and values alternate, so six names make twelve items, keys at even positions and the
    // last key at 10. The strict comparison below rules out duplicates as well as wrong order.
    QCOMPARE(names.getArrayNItems(), 12);
    for (int i = 2; i < names.getArrayNItems(); i += 2)
        QVERIFY(names.getArrayItem(i - 2).getStringValue() < names.getArrayItem(i).getStringValue());
    QCOMPARE(names.getArrayItem(10).getStringValue(), overviewKey);

    // No page of the source came along: every page object written is one of the copy's pages.
    std::set<QPDFObjGen> pages;
    for (QPDFObjectHandle page : pdf.getAllPages())
        pages.insert(page.getObjGen());
    QCOMPARE(int(pages.size()), 3);
    // A destination still referring to a source page would bring that page into the file as an
    // object outside the page tree. Comparing object ids with those of getAllPages() finds it.
    for (QPDFObjectHandle object : pdf.getAllObjects()) {
        if (object.isDictionary() && object.getKey("/Type").isNameAndEquals("/Page"))
            QVERIFY(pages.count(object.getObjGen()));
    }
}

void TestNamedDestinations::replacesOnlyPoorerNames_data()
{
    QTest::addColumn<int>("treeEntries");
    QTest::addColumn<int>("destsEntries");
    QTest::addColumn<int>("restored");
    QTest::addColumn<bool>("treeReplaced");
    QTest::addColumn<bool>("destsReplaced");

    // The source has 6 usable names in its tree and 2 in /Dests, and each place is judged
    // separately. Names are replaced only where the copy has fewer: with 5 and 1 both are, giving
    // 8; with 6 and 0 just /Dests is, giving 2. Equal counts leave the copy's names alone.
    QTest::newRow("fewer in both") << 5 << 1 << 8 << true << true;
    QTest::newRow("as many in the tree") << 6 << 0 << 2 << false << true;
    QTest::newRow("more in the tree") << 7 << 1 << 2 << false << true;
    QTest::newRow("as many in dests") << 0 << 2 << 6 << true << false;
    QTest::newRow("as many in both") << 6 << 2 << 0 << false << false;
}

void TestNamedDestinations::replacesOnlyPoorerNames()
{
    QFETCH(int, treeEntries);
    QFETCH(int, destsEntries);
    QFETCH(int, restored);
    QFETCH(bool, treeReplaced);
    QFETCH(bool, destsReplaced);

    const QString output = m_dir.filePath(QStringLiteral("prepared.pdf"));
    const int result = restore(copyPath(Copy::SameSize), m_source, output, [&](QPDF &pdf) {
        QPDFObjectHandle first = pdf.getAllPages().front();
        std::vector<QPDFObjectHandle> items;
        // The names differ from the source's, so old and restored ones can be told apart. With at
        // most seven entries the number has one digit, which keeps the keys in the order a name
        // tree needs.
        for (int i = 0; i < treeEntries; ++i) {
            items.push_back(QPDFObjectHandle::newString("old." + std::to_string(i)));
            items.push_back(destination(first, "[/Fit]"));
        }
        QPDFObjectHandle root = pdf.getRoot();
        // With a count of 0 the key is left out altogether, so the restore also meets a catalog
        // that lacks it.
        if (treeEntries > 0)
            root.replaceKey("/Names", QPDFObjectHandle::newDictionary({{"/Dests",
                QPDFObjectHandle::newDictionary({{"/Names", QPDFObjectHandle::newArray(items)}})}}));
        QPDFObjectHandle dests = QPDFObjectHandle::newDictionary();
        for (int i = 0; i < destsEntries; ++i)
            dests.replaceKey("/old" + std::to_string(i), destination(first, "[/Fit]"));
        if (destsEntries > 0)
            root.replaceKey("/Dests", dests);
    });
    QCOMPARE(result, restored);

    QPDF pdf;
    pdf.processFile(QFile::encodeName(output).constData());
    QPDFObjectHandle root = pdf.getRoot();
    // Replacing means the old names go: after 5 old ones the tree holds 6, not the 11 a merge
    // would give.
    QCOMPARE(countTree(root), treeReplaced ? 6 : treeEntries);
    QCOMPARE(root.getKey("/Dests").hasKey("/intro"), destsReplaced);
    if (!destsReplaced && destsEntries > 0)
        QCOMPARE(int(root.getKey("/Dests").getKeys().size()), destsEntries);
    QCOMPARE(resolve(output).count("chapter.1"), size_t(treeReplaced));
}

// With its last page removed the copy has two pages against the source's three, so page positions
// no longer correspond. The restore is expected to report 0, which differs from the -1 of a
// failure, and to add no names.
void TestNamedDestinations::differentPageCountChangesNothing()
{
    const QString output = m_dir.filePath(QStringLiteral("shorter.pdf"));
    const int result = restore(copyPath(Copy::SameSize), m_source, output, [](QPDF &pdf) {
        QPDFPageDocumentHelper(pdf).removePage(QPDFPageObjectHelper(pdf.getAllPages().back()));
    });
    QCOMPARE(result, 0);
    QVERIFY(resolve(output).empty());
}

// No GUI is needed here, so the tests also run without a display. The moc file is included below
// because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestNamedDestinations)
#include "tst_namedestinations.moc"
