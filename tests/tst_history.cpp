/*
 * Checks how a history model shows, filters, extends and selects its records, using signal spies
 * to see what it announces to views. Each test builds a small model through a wrapper that keeps
 * Qt's model tester attached, then acts on it and compares rows, roles and the current row with
 * literal expectations. Appending leaves the last record current, so many tests start with the
 * last row chosen. Slots whose names end in _data feed rows to the test of the same name. AppState
 * is shared by the tests and decides whether a row may be chosen, so it is reset around each one.
 */
#include "base/appstate.h"
#include "base/bytecountformatter.h"
#include "history/historyrecord.h"
#include "history/historymodel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

namespace {

// The title is used raw in the URL too, so a percent escape in it stays an escape there.
// originalSize repeats size; a test that needs the output size sets afterSize itself.
HistoryRecordPtr record(const QString &title, qint64 size = 1000)
{
    auto info = HistoryRecordPtr::create();
    info->title = title;
    info->size = size;
    info->originalSize = size;
    info->url = QUrl(QStringLiteral("file:///tmp/") + title);
    return info;
}

// A model holding one record per title, watched by Qt's model tester for the whole test.
class CheckedModel
{
public:
    explicit CheckedModel(const QStringList &titles = {})
    {
        // Both members exist before this body runs, so the tester already watches these appends.
        // The last title ends up as the current row.
        for (const QString &title : titles)
            model.appendRecord(record(title));
    }

    HistoryModel model;
    // Must stay declared after the model: members are built in order and destroyed in reverse, so
    // the tester never outlives the model it points to. QtTest mode turns a broken model rule into
    // a failure of the running test.
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::QtTest};
};

// Returns the stored titles, not the decoded and cut text of DisplayRole, so filter results can be
// compared with the titles passed in.
QStringList shownTitles(const HistoryModel &model)
{
    QStringList titles;
    for (int row = 0; row < model.rowCount(); ++row)
        titles.append(model.recordAt(row)->title);
    return titles;
}

// Asks each row through data(), as a view would, instead of trusting currentRow(). The list form
// also exposes two rows marked at once, or none.
QList<int> currentRows(const HistoryModel &model)
{
    QList<int> rows;
    for (int row = 0; row < model.rowCount(); ++row) {
        if (model.index(row).data(HistoryModel::CurrentRole).toBool())
            rows.append(row);
    }
    return rows;
}

// The rows a dataChanged spy announced, in order.
QList<int> announcedRows(const QSignalSpy &changes)
{
    QList<int> rows;
    for (const QList<QVariant> &change : changes) {
        // dataChanged carries the top-left index, the bottom-right index and the roles. The range
        // is inclusive, so a signal from row 1 to row 3 adds 1, 2 and 3.
        const int first = change.at(0).toModelIndex().row();
        const int last = change.at(1).toModelIndex().row();
        for (int row = first; row <= last; ++row)
            rows.append(row);
    }
    return rows;
}

} // namespace

class TestHistory : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void shownTitle_data();
    void shownTitle();
    void roles();
    void thumbnailArrives();

    void filtering_data();
    void filtering();
    void filteringToTheSameRowsKeepsTheModel();

    void appendInsertsARowAndMakesItCurrent();
    void appendDropsTheKeyword();

    void choosingARow();
    void choosingIsRefusedDuringACompression();
    void rowToSelect_data();
    void rowToSelect();
    void currentRecordOutsideTheShownRows_data();
    void currentRecordOutsideTheShownRows();
};

// Qt Test calls this before each test function, and again for each data row.
void TestHistory::init()
{
    AppState::reset();
}

// A failed QCOMPARE returns from the test at once, so a test that changed AppState may not reach
// the line that puts it back. This slot still runs then.
void TestHistory::cleanup()
{
    AppState::reset();
}

void TestHistory::shownTitle_data()
{
    // The title is percent-decoded once, then cut to 8 UTF-16 units with "..." added when it was
    // longer. "Annual%20Report.pdf" decodes to 17 units and is shown as "Annual R...".
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("shown");

    const QString smiley = QString::fromUtf8("\xF0\x9F\x98\x80");
    QTest::newRow("escaped space, cut") << "Annual%20Report.pdf" << "Annual R...";
    QTest::newRow("short") << "a.pdf" << "a.pdf";
    QTest::newRow("exactly 8 units") << "abcd.pdf" << "abcd.pdf";
    // The dots are not counted in the limit, so the shown text can be longer than the title: 9
    // units become 8 plus 3.
    QTest::newRow("9 units") << "abcde.pdf" << "abcde.pd...";
    // Nine characters raw but seven once decoded, so nothing is cut: the length is measured after
    // decoding.
    QTest::newRow("8 units after decoding") << "My%20File" << "My File";
    // %25 decodes to a percent sign, giving "a%20b.pdf". A second pass would turn the new %20 into
    // a space; here it stays, and the 9 units are cut to 8.
    QTest::newRow("decoded once") << "a%2520b.pdf" << "a%20b.pd...";
    // One bad escape leaves the whole title undecoded, including the valid %20 after it.
    QTest::newRow("malformed escape shown raw") << "50%zz%20off.pdf" << "50%zz%20...";
    QTest::newRow("malformed escape, short") << "100%.pdf" << "100%.pdf";
    QTest::newRow("not UTF-8 shown raw") << "%FF.pdf" << "%FF.pdf";
    // Each of these characters takes two UTF-16 units, so four fill the limit exactly. In the next
    // row the added x is the ninth unit and is the only thing cut.
    QTest::newRow("non-BMP, 8 units") << "%F0%9F%98%80%F0%9F%98%80%F0%9F%98%80%F0%9F%98%80"
                                      << smiley.repeated(4);
    QTest::newRow("non-BMP, 9 units") << "%F0%9F%98%80%F0%9F%98%80%F0%9F%98%80%F0%9F%98%80x"
                                      << smiley.repeated(4) + "...";
}

void TestHistory::shownTitle()
{
    QFETCH(QString, title);
    QFETCH(QString, shown);

    CheckedModel checked({title});
    QCOMPARE(checked.model.index(0).data(Qt::DisplayRole).toString(), shown);
}

void TestHistory::roles()
{
    CheckedModel checked;
    HistoryModel &model = checked.model;
    auto info = record("big%20file.pdf", 1'500'000);
    // The row shows the source's size, never the output's.
    info->afterSize = 700'000;
    model.appendRecord(info);

    const QModelIndex row = model.index(0);
    // The expected text comes from the same formatter, so this checks which size is used and not
    // how it is worded.
    QCOMPARE(row.data(HistoryModel::SizeTextRole).toString(),
             ByteCountFormatter::stringFromByteCount(1'500'000));
    QCOMPARE(row.data(HistoryModel::UrlRole).toUrl(), QUrl("file:///tmp/big%20file.pdf"));
    QCOMPARE(row.data(HistoryModel::RecordRole).value<HistoryRecordPtr>(), info);
    QCOMPARE(model.recordAt(0), info);
    // The roles other code reads by number.
    QCOMPARE(int(HistoryModel::SizeTextRole), Qt::UserRole + 1);
    QCOMPARE(int(HistoryModel::UrlRole), Qt::UserRole + 2);
    QCOMPARE(int(HistoryModel::RecordRole), Qt::UserRole + 3);
}

void TestHistory::thumbnailArrives()
{
    CheckedModel checked({"one.pdf", "two.pdf", "three.pdf"});
    HistoryModel &model = checked.model;
    // Not measured yet: no image, so views draw their own placeholder.
    QVERIFY(!model.index(1).data(Qt::DecorationRole).isValid());

    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
    QImage page(96, 128, QImage::Format_ARGB32);
    page.fill(Qt::red);
    const HistoryRecordPtr second = model.recordAt(1);
    second->images = page;
    // Writing to the shared record emits nothing by itself; recordChanged is what makes the model
    // look up the row and announce it.
    model.recordChanged(second);
    QCOMPARE(announcedRows(changes), QList<int>{1});
    QCOMPARE(model.index(1).data(Qt::DecorationRole).value<QImage>(), page);

    // A record the filter hides announces nothing.
    model.searchFiles(QStringLiteral("three"));
    // The spy still holds the signal from the first half, which would make the isEmpty check fail.
    changes.clear();
    model.recordChanged(second);
    QVERIFY(changes.isEmpty());
}

void TestHistory::filtering_data()
{
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<QStringList>("shown");

    QTest::newRow("empty keyword shows all")
        << "" << QStringList{"annual_report.pdf", "My%20File.pdf", "Annual%20Report.pdf"};
    QTest::newRow("any case") << "REPORT" << QStringList{"annual_report.pdf", "Annual%20Report.pdf"};
    // Matching uses the stored title, where the space is still %20, so a keyword typed with a
    // space finds nothing.
    QTest::newRow("decoded text is not searched") << "my file" << QStringList{};
    QTest::newRow("escaped text is searched") << "my%20" << QStringList{"My%20File.pdf"};
    QTest::newRow("no match") << "invoice" << QStringList{};
}

void TestHistory::filtering()
{
    QFETCH(QString, keyword);
    QFETCH(QStringList, shown);

    CheckedModel checked({"annual_report.pdf", "My%20File.pdf", "Annual%20Report.pdf"});
    HistoryModel &model = checked.model;
    // Filter from a different keyword first: the result must not depend on what was shown before.
    model.searchFiles(QStringLiteral("annual"));
    // For "my%20" the wanted row was hidden by "annual", so a search within the previous result
    // would come back empty.
    model.searchFiles(keyword);
    QCOMPARE(model.keywords(), keyword);
    QCOMPARE(shownTitles(model), shown);
    QCOMPARE(model.rowCount(), shown.size());
    // The shown records are the store's own objects.
    for (int row = 0; row < model.rowCount(); ++row)
        QVERIFY(model.store().cates.contains(model.recordAt(row)));
    // Filtering hides rows but removes nothing from the store.
    QCOMPARE(model.store().cates.size(), 3);
}

void TestHistory::filteringToTheSameRowsKeepsTheModel()
{
    CheckedModel checked({"one.pdf", "two.pdf", "three.pdf"});
    HistoryModel &model = checked.model;
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);

    // Every title contains "pdf": the same rows, so views keep their selection.
    model.searchFiles(QStringLiteral("PDF"));
    QCOMPARE(resets.size(), 0);
    QCOMPARE(model.keywords(), QStringLiteral("PDF"));
    // "one.pdf" has no t, so the row set really changes and one reset is due.
    model.searchFiles(QStringLiteral("t"));
    QCOMPARE(resets.size(), 1);
    QCOMPARE(shownTitles(model), (QStringList{"two.pdf", "three.pdf"}));
}

void TestHistory::appendInsertsARowAndMakesItCurrent()
{
    CheckedModel checked;
    HistoryModel &model = checked.model;
    QCOMPARE(model.rowCount(), 0);
    // An empty model also reports row 0, so only a null currentRecord tells that nothing is
    // current.
    QCOMPARE(model.currentRow(), 0);
    QVERIFY(!model.currentRecord());

    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    const QList<HistoryRecordPtr> added{record("one.pdf"), record("two.pdf"), record("three.pdf")};
    for (const HistoryRecordPtr &info : added) {
        model.appendRecord(info);
        QCOMPARE(model.currentRecord(), info);
    }
    QCOMPARE(inserted.size(), 3);
    for (int i = 0; i < 3; ++i) {
        // rowsInserted carries the parent, the first row and the last row; equal numbers mean one
        // row was added at the end.
        QCOMPARE(inserted.at(i).at(1).toInt(), i);
        QCOMPARE(inserted.at(i).at(2).toInt(), i);
    }
    QCOMPARE(resets.size(), 0);
    // The elements are shared pointers, so this compares identity and order, not contents.
    QCOMPARE(model.store().cates, added);
    QCOMPARE(model.currentRow(), 2);
    QCOMPARE(currentRows(model), QList<int>{2});
}

void TestHistory::appendDropsTheKeyword()
{
    CheckedModel checked({"annual.pdf", "invoice.pdf", "annual-2.pdf"});
    HistoryModel &model = checked.model;
    model.searchFiles(QStringLiteral("annual"));
    QCOMPARE(model.rowCount(), 2);

    // The new record does not match the keyword, yet it must be shown and current: the window
    // measures and reports on the current row.
    const HistoryRecordPtr added = record("receipt.pdf");
    model.appendRecord(added);
    QVERIFY(model.keywords().isEmpty());
    // The two matches, the hidden invoice and the new record are all shown again, which puts the
    // new one at row 3.
    QCOMPARE(model.rowCount(), 4);
    QCOMPARE(model.currentRow(), 3);
    QCOMPARE(model.currentRecord(), added);
    QCOMPARE(currentRows(model), QList<int>{3});
}

void TestHistory::choosingARow()
{
    CheckedModel checked({"one.pdf", "two.pdf", "three.pdf"});
    HistoryModel &model = checked.model;
    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);

    QVERIFY(model.chooseRow(0));
    QCOMPARE(model.currentRow(), 0);
    QCOMPARE(model.currentRecord(), model.store().cates.at(0));
    // Only the rows whose style changes are announced, the one left and the one chosen.
    QCOMPARE(announcedRows(changes), (QList<int>{2, 0}));
    QCOMPARE(changes.first().at(2).value<QList<int>>(), QList<int>{HistoryModel::CurrentRole});
    QCOMPARE(currentRows(model), QList<int>{0});

    changes.clear();
    // Choosing the current row again succeeds but stays silent.
    QVERIFY(model.chooseRow(0));
    QVERIFY(changes.isEmpty());
}

void TestHistory::choosingIsRefusedDuringACompression()
{
    CheckedModel checked({"one.pdf", "two.pdf"});
    HistoryModel &model = checked.model;
    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);

    AppState::isScanning = true;
    QVERIFY(!model.chooseRow(0));
    // Row 1 is current from the last append, and a refused choice must leave it so.
    QCOMPARE(model.currentRow(), 1);
    QVERIFY(changes.isEmpty());

    AppState::isScanning = false;
    QVERIFY(model.chooseRow(0));
    QCOMPARE(model.currentRow(), 0);
}

void TestHistory::rowToSelect_data()
{
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<qint64>("chosen");
    // -1 stands for an empty optional.
    QTest::addColumn<int>("selected");

    QTest::newRow("empty store selects nothing") << QStringList{} << "" << qint64(3) << -1;
    QTest::newRow("current row kept") << QStringList{"a.pdf", "b.pdf", "c.pdf"} << "" << qint64(1) << 1;
    QTest::newRow("beyond the store: back to 0")
        << QStringList{"a.pdf", "b.pdf"} << "" << qint64(2) << 0;
    // Only the store's length counts, as the window has always done.
    QTest::newRow("hidden by the filter, within the store")
        << QStringList{"a.pdf", "b.pdf", "c.pdf"} << "c" << qint64(2) << 2;
}

void TestHistory::rowToSelect()
{
    QFETCH(QStringList, titles);
    QFETCH(QString, keyword);
    QFETCH(qint64, chosen);
    QFETCH(int, selected);

    CheckedModel checked(titles);
    HistoryModel &model = checked.model;
    model.searchFiles(keyword);
    // Choosing is accepted even for a row that does not exist; rowToSelect is what corrects it
    // afterwards.
    QVERIFY(model.chooseRow(chosen));
    const std::optional<int> row = model.rowToSelect();
    QCOMPARE(row.value_or(-1), selected);
    // The current row must follow the returned one: with two records and row 2 chosen, both become
    // 0. With an empty store the chosen 3 is left untouched.
    if (row)
        QCOMPARE(model.currentRow(), qint64(*row));
    else
        QCOMPARE(model.currentRow(), chosen);
}

void TestHistory::currentRecordOutsideTheShownRows_data()
{
    QTest::addColumn<qint64>("row");
    QTest::newRow("negative") << qint64(-1);
    QTest::newRow("one past the end") << qint64(2);
    QTest::newRow("far beyond") << qint64(100);
}

void TestHistory::currentRecordOutsideTheShownRows()
{
    QFETCH(qint64, row);
    CheckedModel checked({"one.pdf", "two.pdf"});
    HistoryModel &model = checked.model;
    // The row is stored without a range check, so code that uses the current record must expect
    // null.
    QVERIFY(model.chooseRow(row));
    QVERIFY(!model.currentRecord());
    QVERIFY(!model.recordAt(row));
    QVERIFY(currentRows(model).isEmpty());
}

// Runs with a QCoreApplication and needs no display; QImage works without a GUI application.
QTEST_GUILESS_MAIN(TestHistory)
#include "tst_history.moc"
