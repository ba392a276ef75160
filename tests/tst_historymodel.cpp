/*
 * Checks the history list's model with no view attached: which texts, images and URLs it gives for
 * a row, and which signals it sends when records are added, changed or removed. Records are built
 * by hand, with fields set directly, then given to the model or to its static text functions. Test
 * and model share each record through a pointer, so a field written here is what the model reads
 * next, while views hear of it through recordChanged. Spies are created once the starting rows are
 * in, so they count only the step under test.
 */
#include "base/bytecountformatter.h"
#include "history/historymodel.h"
#include "history/historyrecord.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

namespace {

// The title goes unchanged into both the title field and the file URL, so callers pass it as a
// percent-encoded file name. The default of 1000 bytes keeps the arithmetic easy: an output of 400
// bytes is 60.00% smaller.
HistoryRecordPtr record(const QString &title, qint64 size = 1000)
{
    auto info = HistoryRecordPtr::create();
    info->title = title;
    info->originalSize = size;
    info->url = QUrl(QStringLiteral("file:///tmp/") + title);
    return info;
}

// A model holding one record per title, watched by Qt's model tester for the whole test.
class CheckedModel
{
public:
    // The tester is already attached when this body runs, so these appends are checked as well as
    // the changes a test makes later.
    explicit CheckedModel(const QStringList &titles = {})
    {
        for (const QString &title : titles)
            model.appendRecord(record(title));
    }

    // Must stay declared before the tester, which takes its address: members are built in this
    // order and destroyed in reverse, so the tester goes while the model still exists.
    HistoryModel model;
    // In this mode a broken model rule counts as a failure of the running test, instead of just
    // being logged or aborting the program.
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::QtTest};
};

// The rows a dataChanged spy announced, in order.
QList<int> announcedRows(const QSignalSpy &changes)
{
    QList<int> rows;
    for (const QList<QVariant> &change : changes) {
        const int first = change.at(0).toModelIndex().row();
        const int last = change.at(1).toModelIndex().row();
        // Both ends of the range are included: a signal for rows 0 to 2 gives 0, 1, 2, and one
        // with equal ends gives a single row. A row announced twice is listed twice.
        for (int row = first; row <= last; ++row)
            rows.append(row);
    }
    return rows;
}

} // namespace

// Qt Test runs each private slot as a test, except those ending in _data. Such a slot fills the
// table for the test of the same name, which then runs once per table row with a fresh model. The
// pairing goes by name, so the two need not be declared side by side.
class TestHistoryModel : public QObject
{
    Q_OBJECT

private slots:
    void shownTitle_data();
    void shownTitle();
    void roles();
    void thumbnailArrives();
    void appendInsertsARow();
    void rowsOfRecords_data();
    void rowsOfRecords();
    void howKept_data();
    void howKept();
    void scaledPages_data();
    void runningRowSaysItsStage_data();
    void runningRowSaysItsStage();
    void removeTakesOutOneRow();
    void scaledPages();
};

// The expected rule is to decode the percent escapes once, then keep at most 8 UTF-16 units and
// add three dots if something was cut. Annual%20Report.pdf decodes to 17 units, so its first 8,
// "Annual R", are shown with the dots. The limit applies after decoding: My%20File has 9 units as
// written but 7 decoded, and stays whole.
void TestHistoryModel::shownTitle_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("shown");

    // One character outside the Basic Multilingual Plane, which takes two UTF-16 units in a
    // QString. Four of them fill the limit of 8 exactly, and a cut after them splits no pair.
    const QString smiley = QString::fromUtf8("\xF0\x9F\x98\x80");
    QTest::newRow("escaped space, cut") << "Annual%20Report.pdf" << "Annual R...";
    QTest::newRow("short") << "a.pdf" << "a.pdf";
    QTest::newRow("exactly 8 units") << "abcd.pdf" << "abcd.pdf";
    QTest::newRow("9 units") << "abcde.pdf" << "abcde.pd...";
    QTest::newRow("8 units after decoding") << "My%20File" << "My File";
    // %25 decodes to a percent sign, leaving a%20b.pdf. A second decoding would turn that into "a
    // b.pdf", short enough to be shown uncut.
    QTest::newRow("decoded once") << "a%2520b.pdf" << "a%20b.pd...";
    // One bad escape keeps the whole title undecoded, so the valid %20 stays as typed too. The cut
    // still applies to the raw text.
    QTest::newRow("malformed escape shown raw") << "50%zz%20off.pdf" << "50%zz%20...";
    QTest::newRow("malformed escape, short") << "100%.pdf" << "100%.pdf";
    QTest::newRow("not UTF-8 shown raw") << "%FF.pdf" << "%FF.pdf";
    QTest::newRow("non-BMP, 8 units") << "%F0%9F%98%80%F0%9F%98%80%F0%9F%98%80%F0%9F%98%80"
                                      << smiley.repeated(4);
    QTest::newRow("non-BMP, 9 units") << "%F0%9F%98%80%F0%9F%98%80%F0%9F%98%80%F0%9F%98%80x"
                                      << smiley.repeated(4) + "...";
}

void TestHistoryModel::shownTitle()
{
    QFETCH(QString, title);
    QFETCH(QString, shown);

    CheckedModel checked({title});
    QCOMPARE(checked.model.index(0).data(Qt::DisplayRole).toString(), shown);
}

void TestHistoryModel::roles()
{
    CheckedModel checked;
    HistoryModel &model = checked.model;
    auto info = record("big%20file.pdf", 1'500'000);
    // The row shows the source's size, never the output's.
    info->afterSize = 700'000;
    model.appendRecord(info);

    const QModelIndex row = model.index(0);
    QCOMPARE(row.data(HistoryModel::SizeTextRole).toString(),
             ByteCountFormatter::stringFromByteCount(1'500'000));
    // The URL keeps its escape, unlike the title shown to the user.
    QCOMPARE(row.data(HistoryModel::UrlRole).toUrl(), QUrl("file:///tmp/big%20file.pdf"));
    // Shared pointers compare by address, so this asks for the very record that was appended, not
    // one with equal fields.
    QCOMPARE(row.data(HistoryModel::RecordRole).value<HistoryRecordPtr>(), info);
    QCOMPARE(model.recordAt(0), info);
    // The roles other code reads by number.
    QCOMPARE(int(HistoryModel::SizeTextRole), Qt::UserRole + 1);
    QCOMPARE(int(HistoryModel::UrlRole), Qt::UserRole + 2);
    QCOMPARE(int(HistoryModel::RecordRole), Qt::UserRole + 3);
}

void TestHistoryModel::thumbnailArrives()
{
    CheckedModel checked({"one.pdf", "two.pdf", "three.pdf"});
    HistoryModel &model = checked.model;
    // Not measured yet: no image, so views draw their own placeholder.
    QVERIFY(!model.index(1).data(Qt::DecorationRole).isValid());

    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
    QImage page(96, 128, QImage::Format_ARGB32);
    page.fill(Qt::red);
    const HistoryRecordPtr second = model.recordAt(1);
    // The write alone sends no signal, as the record is a plain object shared with the model. The
    // call below finds its row and announces it.
    second->images = page;
    model.recordChanged(second);
    QCOMPARE(announcedRows(changes), QList<int>{1});
    QCOMPARE(model.index(1).data(Qt::DecorationRole).value<QImage>(), page);

    // A record that is not in the list announces nothing.
    changes.clear();
    model.recordChanged(record("elsewhere.pdf"));
    model.recordChanged(nullptr);
    QVERIFY(changes.isEmpty());
}

void TestHistoryModel::appendInsertsARow()
{
    CheckedModel checked;
    HistoryModel &model = checked.model;
    QCOMPARE(model.rowCount(), 0);

    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    const QList<HistoryRecordPtr> added{record("one.pdf"), record("two.pdf"), record("three.pdf")};
    for (const HistoryRecordPtr &info : added)
        model.appendRecord(info);
    QCOMPARE(inserted.size(), 3);
    for (int i = 0; i < 3; ++i) {
        // The arguments of rowsInserted are parent, first and last. Equal first and last mean one
        // row per signal, and the value i shows that each record went to the end.
        QCOMPARE(inserted.at(i).at(1).toInt(), i);
        QCOMPARE(inserted.at(i).at(2).toInt(), i);
    }
    // A reset would also show the new rows, but views drop their selection and current row on it.
    QCOMPARE(resets.size(), 0);
    QCOMPARE(model.store().records, added);
    for (int row = 0; row < added.size(); ++row)
        QCOMPARE(model.recordAt(row), added.at(row));
}

void TestHistoryModel::rowsOfRecords_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("exists");
    QTest::newRow("first") << 0 << true;
    QTest::newRow("last") << 1 << true;
    QTest::newRow("negative") << -1 << false;
    QTest::newRow("one past the end") << 2 << false;
    QTest::newRow("far beyond") << 100 << false;
}

void TestHistoryModel::rowsOfRecords()
{
    QFETCH(int, row);
    QFETCH(bool, exists);
    CheckedModel checked({"one.pdf", "two.pdf"});
    HistoryModel &model = checked.model;
    const HistoryRecordPtr found = model.recordAt(row);
    QCOMPARE(bool(found), exists);
    if (found)
        QCOMPARE(model.rowOf(found), row);
    // A new record with a listed title is still not found: rows are looked up by the record
    // object, so two entries for the same file stay distinct.
    QCOMPARE(model.rowOf(record("two.pdf")), -1);
    QCOMPARE(model.rowOf(nullptr), -1);
}

// A limit with a quality gives the "Fit in" part and left-out data gives the "without" part. With
// both, a comma joins them; alone, "Without" opens the line and takes a capital. The spoken text
// is compared by its ending only.
void TestHistoryModel::howKept_data()
{
    QTest::addColumn<qint64>("limit");
    QTest::addColumn<QString>("qualityUsed");
    QTest::addColumn<QString>("leftOut");
    QTest::addColumn<bool>("done");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("spokenEnd");
    const QString pieces = QStringLiteral("other applications' private data");
    const QString quality = QStringLiteral("images at 150 ppi, JPEG quality 54");
    // With neither part the line is empty and the spoken text ends at the saving: 400 of 1000
    // bytes is 60.00% smaller.
    QTest::newRow("nothing to say") << qint64(0) << QString() << QString() << true << QString()
                                    << QStringLiteral("compressed to 400 bytes, 60.00% smaller");
    // Sizes are decimal, so 600'000 bytes reads as 600 kB.
    QTest::newRow("fitted") << qint64(600'000) << quality << QString() << true
                            << QStringLiteral("Fit in 600 kB with images at 150 ppi, JPEG quality 54")
                            << QStringLiteral("60.00% smaller, with images at 150 ppi, JPEG quality 54");
    QTest::newRow("without private data") << qint64(0) << QString() << pieces << true
                                          << QStringLiteral("Without other applications' private data")
                                          << QStringLiteral("60.00% smaller, without other applications' private data");
    QTest::newRow("fitted, without private data")
        << qint64(600'000) << quality << pieces << true
        << QStringLiteral("Fit in 600 kB with images at 150 ppi, JPEG quality 54, without other applications' private data")
        << QStringLiteral("JPEG quality 54, without other applications' private data");
    // Only a kept copy has a way it was made.
    QTest::newRow("failed") << qint64(600'000) << quality << pieces << false << QString() << QString();
}

void TestHistoryModel::howKept()
{
    QFETCH(qint64, limit);
    QFETCH(QString, qualityUsed);
    QFETCH(QString, leftOut);
    QFETCH(bool, done);
    QFETCH(QString, line);
    QFETCH(QString, spokenEnd);
    const HistoryRecordPtr info = record(QStringLiteral("a.pdf"));
    info->settings.maxSize = limit;
    info->qualityUsed = qualityUsed;
    info->leftOut = leftOut;
    info->state = done ? HistoryRecord::State::Done : HistoryRecord::State::Failed;
    info->afterSize = 400;
    QCOMPARE(HistoryModel::howKeptText(*info), line);
    // The failed case gives no expected ending, so its spoken text is not compared.
    if (!spokenEnd.isEmpty())
        QVERIFY2(HistoryModel::spokenText(*info).endsWith(spokenEnd), qPrintable(HistoryModel::spokenText(*info)));
    // The tooltip carries the same line.
    CheckedModel checked;
    checked.model.appendRecord(info);
    const QString tooltip = checked.model.index(0).data(Qt::ToolTipRole).toString();
    // An empty line is contained in any tooltip, so this check bears on the cases that have a
    // line.
    QVERIFY2(tooltip.contains(line), qPrintable(tooltip));
}

// Page sizes are in points, 72 to the inch, and the line gives the scaled size in whole
// millimetres. A4 at 0.3 is 178.5 by 252.6 points; times 25.4 / 72 that is 62.97 by 89.11, shown
// as 63 × 89.
void TestHistoryModel::scaledPages_data()
{
    QTest::addColumn<Quality>("quality");
    QTest::addColumn<double>("scale");
    QTest::addColumn<QSize>("firstPage");
    QTest::addColumn<bool>("done");
    QTest::addColumn<QString>("line");
    const QSize a4(595, 842);
    QTest::newRow("A4, default scale") << Quality::Ebook << 0.3 << a4 << true
                                       << QStringLiteral("Pages scaled to 30 % (63 × 89 mm)");
    // Half of 612 by 792 is 306 by 396 points, or 107.95 by 139.7 mm, rounded to 108 × 140.
    QTest::newRow("letter, half") << Quality::Printer << 0.5 << QSize(612, 792) << true
                                  << QStringLiteral("Pages scaled to 50 % (108 × 140 mm)");
    // The scale is set here as well, but automatic quality ignores it, so there must be no line.
    QTest::newRow("automatic keeps the size") << Quality::Automatic << 0.3 << a4 << true << QString();
    QTest::newRow("no copy") << Quality::Screen << 0.3 << a4 << false << QString();
    // A default QSize is invalid, with both sides -1, so no millimetres can be worked out from it.
    QTest::newRow("not measured") << Quality::Screen << 0.3 << QSize() << true << QString();
}

void TestHistoryModel::scaledPages()
{
    QFETCH(Quality, quality);
    QFETCH(double, scale);
    QFETCH(QSize, firstPage);
    QFETCH(bool, done);
    QFETCH(QString, line);
    const HistoryRecordPtr info = record(QStringLiteral("a.pdf"));
    info->settings.quality = quality;
    info->settings.pageScale = scale;
    info->firstPageSize = firstPage;
    info->state = done ? HistoryRecord::State::Done : HistoryRecord::State::Failed;
    info->afterSize = 400;
    QCOMPARE(HistoryModel::scaledPagesText(*info), line);
    // The row's second line and its spoken text say it too.
    const QString detail = HistoryModel::detailText(*info);
    const QString spoken = HistoryModel::spokenText(*info);
    // An empty line would match any ending, so these cases look for the word "scaled" instead and
    // require it to be absent.
    if (line.isEmpty()) {
        QVERIFY2(!detail.contains(QStringLiteral("scaled")), qPrintable(detail));
        QVERIFY2(!spoken.contains(QStringLiteral("scaled")), qPrintable(spoken));
    } else {
        QVERIFY2(detail.endsWith(QStringLiteral(" · ") + line), qPrintable(detail));
        QVERIFY2(spoken.endsWith(line), qPrintable(spoken));
    }
}

// A stage text replaces the quality and state words after the size. Without one the row falls back
// to those words, although the counts 3 and 12 are set in both cases. The 1 kB is the record's
// default 1000 bytes.
void TestHistoryModel::runningRowSaysItsStage_data()
{
    QTest::addColumn<QString>("stage");
    QTest::addColumn<QString>("detail");
    QTest::newRow("counted") << "Checking pages: 3 of 12" << "1 kB · Checking pages: 3 of 12";
    QTest::newRow("not yet told") << QString() << "1 kB · automatic · compressing";
}

void TestHistoryModel::runningRowSaysItsStage()
{
    QFETCH(QString, stage);
    QFETCH(QString, detail);
    CheckedModel checked({"a.pdf"});
    const HistoryRecordPtr running = checked.model.recordAt(0);
    running->state = HistoryRecord::State::Compressing;
    running->progress = {stage, 3, 12};
    QSignalSpy changed(&checked.model, &QAbstractItemModel::dataChanged);
    checked.model.recordChanged(running);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(checked.model.index(0).data(HistoryModel::DetailTextRole).toString(), detail);
}

void TestHistoryModel::removeTakesOutOneRow()
{
    CheckedModel checked({"one.pdf", "two.pdf", "three.pdf"});
    HistoryModel &model = checked.model;
    // Holding the pointer keeps the record alive after its removal, so it can still be looked up
    // and removed a second time.
    const HistoryRecordPtr two = model.recordAt(1);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    model.removeRecord(two);
    QCOMPARE(removed.size(), 1);
    QCOMPARE(removed.at(0).at(1).toInt(), 1);
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.rowOf(two), -1);
    // The record from row 2 has moved up to row 1.
    QCOMPARE(model.recordAt(1)->title, QStringLiteral("three.pdf"));
    // A record not in the list changes nothing.
    model.removeRecord(two);
    QCOMPARE(removed.size(), 1);
    QCOMPARE(model.rowCount(), 2);
}

// Starts a QCoreApplication, with no window system. That is enough for QImage, which thumbnails
// are given as here; code needing QPixmap or widgets would require QTEST_MAIN.
QTEST_GUILESS_MAIN(TestHistoryModel)
#include "tst_historymodel.moc"
