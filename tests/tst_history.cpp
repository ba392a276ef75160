#include "appimages.h"
#include "bytecountformatter.h"
#include "categoryinfo.h"
#include "categoryselectrow.h"
#include "categoryservice.h"
#include "historycategorycellview.h"
#include "historycatgorydd.h"
#include "historytableview.h"
#include "testsupport.h"
#include "uiinfo.h"

#include <QFontDatabase>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

namespace {

CategoryInfoPtr record(const QString &title, qint64 size = 1000)
{
    auto info = CategoryInfoPtr::create();
    info->title = title;
    info->size = size;
    info->originalSize = size;
    info->url = QUrl(QStringLiteral("file:///tmp/") + title);
    return info;
}

QList<CategoryInfoPtr> records(const QStringList &titles)
{
    QList<CategoryInfoPtr> list;
    for (const QString &title : titles) {
        list.append(record(title));
        list.last()->finder = list.size() - 1;
    }
    return list;
}

QStringList titlesOf(const QList<CategoryInfoPtr> &list)
{
    QStringList titles;
    for (const CategoryInfoPtr &info : list)
        titles.append(info->title);
    return titles;
}

// What a label shows of a theme entry.
bool sameLook(const QString &key, const QString &otherKey)
{
    const MyUI a = UIInfo::nsMyUI(key);
    const MyUI b = UIInfo::nsMyUI(otherKey);
    return a.name == b.name && a.size == b.size && UIInfo::nsColor(key) == UIInfo::nsColor(otherKey);
}

void verifyStyle(const QLabel *label, const QString &key)
{
    const MyUI entry = UIInfo::nsMyUI(key);
    QCOMPARE(label->palette().color(QPalette::WindowText), UIInfo::nsColor(key));
    QCOMPARE(label->font().pointSizeF(), entry.size);
    if (QFontDatabase::hasFamily(entry.name))
        QCOMPARE(label->font().family(), entry.name);
    QVERIFY(label->alignment().testFlag(Qt::AlignLeft));
}

// The main window's side of the list: a store, the current row and the table.
class Controller : public CategorySelectRow
{
public:
    Controller()
        : model(store.cates, [this](qint64 row) { categoryClickEvent(row); })
    {
        model.selectRow = this;
        view.setModel(&model);
        view.resize(320, 400);
    }

    void reload()
    {
        model.categories = store.cates;
        model.searchFiles(model.keywords);
        view.reloadData();
    }

    // Reloads from inside the view's own input handling, as the main window does.
    void categoryClickEvent(qint64 row)
    {
        chosen.append(row);
        current_row = row;
        reload();
        view.selectRow(int(current_row));
    }

    int selectedRow() const
    {
        const QModelIndexList rows = view.selectionModel()->selectedIndexes();
        return rows.size() == 1 ? rows.first().row() : -1;
    }

    CategoryService store;
    HistoryCatgoryDD model;
    HistoryTableView view;
    QList<qint64> chosen;
};

} // namespace

class TestHistory : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void shownTitle_data();
    void shownTitle();
    void rowStyles_data();
    void rowStyles();
    void cellImage();
    void cellSizeIsSourceSize();
    void cellOutsideShownRows();

    void filtering_data();
    void filtering();
    void reloadKeepsModelWhenCountUnchanged();

    void userClickAsksPermission();
    void userKeyAsksPermission();
    void programmaticSelectionDoesNotAsk();
    void rowPainting();
};

void TestHistory::initTestCase()
{
    TestSupport::useBuiltBundle();
}

void TestHistory::shownTitle_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("shown");

    const QString smiley = QString::fromUtf8("\xF0\x9F\x98\x80");
    QTest::newRow("escaped space, cut") << "Annual%20Report.pdf" << "Annual R...";
    QTest::newRow("short") << "a.pdf" << "a.pdf";
    QTest::newRow("exactly 8 units") << "abcd.pdf" << "abcd.pdf";
    QTest::newRow("9 units") << "abcde.pdf" << "abcde.pd...";
    QTest::newRow("8 units after decoding") << "My%20File" << "My File";
    QTest::newRow("decoded once") << "a%2520b.pdf" << "a%20b.pd...";
    QTest::newRow("malformed escape shown raw") << "50%zz%20off.pdf" << "50%zz%20...";
    QTest::newRow("malformed escape, short") << "100%.pdf" << "100%.pdf";
    QTest::newRow("not UTF-8 shown raw") << "%FF.pdf" << "%FF.pdf";
    QTest::newRow("non-BMP, 8 units") << "%F0%9F%98%80%F0%9F%98%80%F0%9F%98%80%F0%9F%98%80"
                                      << smiley.repeated(4);
    QTest::newRow("non-BMP, 9 units") << "%F0%9F%98%80%F0%9F%98%80%F0%9F%98%80%F0%9F%98%80x"
                                      << smiley.repeated(4) + "...";
}

void TestHistory::shownTitle()
{
    QFETCH(QString, title);
    QFETCH(QString, shown);

    HistoryCatgoryDD model({record(title)}, {});
    model.searchFiles(QString());
    HistoryCategoryCellView cell;
    QVERIFY(model.makeCell(0, &cell));
    QCOMPARE(cell.categoryTitle->text(), shown);
    QCOMPARE(model.data(model.index(0)).toString(), shown);
}

void TestHistory::rowStyles_data()
{
    QTest::addColumn<bool>("knowsController");
    QTest::addColumn<qint64>("currentRow");
    QTest::addColumn<int>("styledRow");

    QTest::newRow("current row 1") << true << qint64(1) << 1;
    QTest::newRow("current row 2") << true << qint64(2) << 2;
    QTest::newRow("no controller yet: row 0") << false << qint64(2) << 0;
    QTest::newRow("current row beyond the list") << true << qint64(5) << -1;
}

void TestHistory::rowStyles()
{
    QFETCH(bool, knowsController);
    QFETCH(qint64, currentRow);
    QFETCH(int, styledRow);

    // The test can only tell the styles apart if the theme does.
    QVERIFY(!sameLook("category_title_select_font", "category_title_unselect_font"));
    QVERIFY(!sameLook("category_size_text_select_font", "category_size_text_unselect_font"));

    CategorySelectRow controller;
    controller.current_row = currentRow;
    HistoryCatgoryDD model(records({"one.pdf", "two.pdf", "three.pdf"}), {});
    if (knowsController)
        model.selectRow = &controller;
    model.searchFiles(QString());

    // One cell filled for every row in turn, as the list does: no style may stick from a row before.
    HistoryCategoryCellView cell;
    for (int row : {0, 1, 2, 1, 0}) {
        QVERIFY(model.makeCell(row, &cell));
        const bool selected = row == styledRow;
        QCOMPARE(model.isCurrentRow(row), selected);
        verifyStyle(cell.categoryTitle, selected ? "category_title_select_font"
                                                 : "category_title_unselect_font");
        verifyStyle(cell.categorySize, selected ? "category_size_text_select_font"
                                                : "category_size_text_unselect_font");
    }
}

void TestHistory::cellImage()
{
    HistoryCatgoryDD model(records({"scan.pdf", "page.pdf"}), {});
    model.searchFiles(QString());
    HistoryCategoryCellView cell;
    const QSize box = cell.categoryImage->contentsRect().size();
    const qreal ratio = cell.devicePixelRatioF();

    // Not measured yet: the "PDF" image.
    QVERIFY(model.makeCell(0, &cell));
    const QImage fallback = AppImages::pixmap("PDF", box, ratio).toImage();
    QVERIFY(!fallback.isNull());
    QCOMPARE(cell.categoryImage->pixmap().toImage(), fallback);

    // A portrait first page, larger than the cell: fitted whole, aspect kept.
    QImage page(600, 800, QImage::Format_ARGB32);
    page.fill(Qt::red);
    model.filterFiles[1]->images = page;
    QVERIFY(model.makeCell(1, &cell));
    const QPixmap shown = cell.categoryImage->pixmap();
    const QSizeF fitted = QSizeF(page.size()).scaled(QSizeF(box), Qt::KeepAspectRatio);
    QCOMPARE(shown.deviceIndependentSize().toSize(), fitted.toSize());
    QCOMPARE(shown.devicePixelRatio(), ratio);
    QCOMPARE(shown.toImage().pixelColor(shown.width() / 2, shown.height() / 2), QColor(Qt::red));

    // The same cell filled for the unmeasured row again drops the page.
    QVERIFY(model.makeCell(0, &cell));
    QCOMPARE(cell.categoryImage->pixmap().toImage(), fallback);
}

void TestHistory::cellSizeIsSourceSize()
{
    auto info = record("big.pdf", 1'500'000);
    info->afterSize = 700'000;
    HistoryCatgoryDD model({info}, {});
    model.searchFiles(QString());
    HistoryCategoryCellView cell;
    QVERIFY(model.makeCell(0, &cell));
    QCOMPARE(cell.categorySize->text(), ByteCountFormatter::stringFromByteCount(1'500'000));
}

void TestHistory::cellOutsideShownRows()
{
    HistoryCatgoryDD model(records({"one.pdf", "two.pdf"}), {});
    HistoryCategoryCellView cell;
    // Nothing is shown until the first filtering.
    QCOMPARE(model.rowCount(), 0);
    QVERIFY(!model.makeCell(0, &cell));

    model.searchFiles(QString());
    QVERIFY(model.makeCell(1, &cell));
    QVERIFY(!model.makeCell(2, &cell));
    QVERIFY(!model.makeCell(-1, &cell));
}

void TestHistory::filtering_data()
{
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<QStringList>("shown");

    QTest::newRow("empty keyword shows all")
        << "" << QStringList{"annual_report.pdf", "My%20File.pdf", "Annual%20Report.pdf"};
    QTest::newRow("any case") << "REPORT" << QStringList{"annual_report.pdf", "Annual%20Report.pdf"};
    QTest::newRow("decoded text is not searched") << "my file" << QStringList{};
    QTest::newRow("escaped text is searched") << "my%20" << QStringList{"My%20File.pdf"};
    QTest::newRow("no match") << "invoice" << QStringList{};
}

void TestHistory::filtering()
{
    QFETCH(QString, keyword);
    QFETCH(QStringList, shown);

    HistoryCatgoryDD model(records({"annual_report.pdf", "My%20File.pdf", "Annual%20Report.pdf"}), {});
    // Filter from a different keyword first: the result must not depend on what was shown before.
    model.searchFiles(QStringLiteral("annual"));
    model.searchFiles(keyword);
    QCOMPARE(model.keywords, keyword);
    QCOMPARE(titlesOf(model.filterFiles), shown);
    QCOMPARE(model.rowCount(), shown.size());
    // The shown records are the store's own objects.
    for (const CategoryInfoPtr &info : std::as_const(model.filterFiles))
        QVERIFY(model.categories.contains(info));
}

void TestHistory::reloadKeepsModelWhenCountUnchanged()
{
    HistoryCatgoryDD model(records({"one.pdf", "two.pdf", "three.pdf"}), {});
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);

    model.searchFiles(QString());
    QCOMPARE(resets.size(), 1);

    // Same length: every row announced as changed, no reset.
    model.categories[1]->images = QImage(4, 4, QImage::Format_ARGB32);
    model.searchFiles(QString());
    QCOMPARE(resets.size(), 1);
    QCOMPARE(changes.size(), 1);
    QCOMPARE(changes.first().at(0).toModelIndex(), model.index(0));
    QCOMPARE(changes.first().at(1).toModelIndex(), model.index(2));

    // A new record changes the length: reset.
    model.categories.append(record("four.pdf"));
    model.searchFiles(QString());
    QCOMPARE(resets.size(), 2);
    QCOMPARE(model.rowCount(), 4);
}

void TestHistory::userClickAsksPermission()
{
    Controller controller;
    controller.store.cates = records({"one.pdf", "two.pdf", "three.pdf"});
    controller.reload();
    controller.view.selectRow(0);
    controller.view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&controller.view));
    QSignalSpy resets(&controller.model, &QAbstractItemModel::modelReset);

    const QRect rowRect = controller.view.visualRect(controller.model.index(2));
    QCOMPARE(rowRect.height(), HistoryCatgoryDD::rowHeight);
    QTest::mouseClick(controller.view.viewport(), Qt::LeftButton, {}, rowRect.center());
    QCOMPARE(controller.chosen, QList<qint64>{2});
    QCOMPARE(controller.current_row, 2);
    QCOMPARE(controller.selectedRow(), 2);
    // The callback reloaded the list during the click without resetting it.
    QCOMPARE(resets.size(), 0);

    // Choosing the selected row again is still offered.
    QTest::mouseClick(controller.view.viewport(), Qt::LeftButton, {}, rowRect.center());
    QCOMPARE(controller.chosen, (QList<qint64>{2, 2}));
    QCOMPARE(controller.selectedRow(), 2);

    // Dragging offers each row entered once, the selected one included.
    const QPoint top = controller.view.visualRect(controller.model.index(0)).center();
    QTest::mousePress(controller.view.viewport(), Qt::LeftButton, {}, top);
    QTest::mouseMove(controller.view.viewport(), top + QPoint(0, HistoryCatgoryDD::rowHeight));
    QTest::mouseMove(controller.view.viewport(), rowRect.center());
    QTest::mouseMove(controller.view.viewport(), rowRect.center() + QPoint(5, 5));
    QTest::mouseRelease(controller.view.viewport(), Qt::LeftButton, {}, rowRect.center() + QPoint(5, 5));
    QCOMPARE(controller.chosen, (QList<qint64>{2, 2, 0, 1, 2}));
    QCOMPARE(controller.selectedRow(), 2);

    // Below the last row there is nothing to choose.
    QTest::mouseClick(controller.view.viewport(), Qt::LeftButton, {},
                      QPoint(rowRect.center().x(), rowRect.bottom() + 40));
    QCOMPARE(controller.chosen.size(), 5);
}

void TestHistory::userKeyAsksPermission()
{
    Controller controller;
    controller.store.cates = records({"one.pdf", "two.pdf", "three.pdf"});
    controller.reload();
    controller.view.selectRow(1);
    controller.view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&controller.view));
    controller.view.setFocus();

    QTest::keyClick(&controller.view, Qt::Key_Down);
    QCOMPARE(controller.chosen, QList<qint64>{2});
    QCOMPARE(controller.selectedRow(), 2);
    QTest::keyClick(&controller.view, Qt::Key_Home);
    QCOMPARE(controller.chosen, (QList<qint64>{2, 0}));
    QCOMPARE(controller.selectedRow(), 0);
    // Typing a name does not move the selection behind the model's back.
    QTest::keyClicks(&controller.view, QStringLiteral("thr"));
    QCOMPARE(controller.chosen.size(), 2);
    QCOMPARE(controller.selectedRow(), 0);
}

void TestHistory::programmaticSelectionDoesNotAsk()
{
    Controller controller;
    controller.store.cates = records({"one.pdf", "two.pdf", "three.pdf"});
    controller.reload();
    controller.view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&controller.view));

    controller.view.selectRow(2);
    QCOMPARE(controller.selectedRow(), 2);
    controller.view.selectRow(0);
    QCOMPARE(controller.selectedRow(), 0);
    // A row beyond the list leaves the selection as it was.
    controller.view.selectRow(3);
    QCOMPARE(controller.selectedRow(), 0);
    QVERIFY(controller.chosen.isEmpty());
}

void TestHistory::rowPainting()
{
    Controller controller;
    controller.store.cates = records({"one.pdf", "two.pdf", "three.pdf"});
    QImage page(600, 800, QImage::Format_RGB32);
    page.fill(Qt::red);
    controller.store.cates[0]->images = page;
    controller.current_row = 1;
    controller.reload();
    controller.view.selectRow(1);
    controller.view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&controller.view));

    const QColor selectColor = controller.model.tableSelectColor();
    QCOMPARE(selectColor, UIInfo::nsColor("category_select_font"));
    QCOMPARE(selectColor.alpha(), 255);
    const QColor background = controller.view.viewport()->palette().color(QPalette::Base);
    QVERIFY(selectColor != background);

    const QImage shot = controller.view.grab().toImage();
    const auto pixelAt = [&](int row, int x) {
        const QRect rect = controller.view.visualRect(controller.model.index(row));
        const QPoint point = controller.view.viewport()->mapTo(&controller.view,
                                                               QPoint(x, rect.center().y()));
        return shot.pixelColor((QPointF(point) * shot.devicePixelRatio()).toPoint());
    };
    const int edge = controller.view.viewport()->width() - 3;
    QCOMPARE(pixelAt(1, edge), selectColor);
    QCOMPARE(pixelAt(0, edge), background);
    QCOMPARE(pixelAt(2, edge), background);

    // The cell is drawn over the row: row 0 shows its first page.
    const auto *cell = controller.view.viewport()->findChild<HistoryCategoryCellView *>();
    QVERIFY(cell);
    QCOMPARE(pixelAt(0, cell->categoryImage->geometry().center().x()), QColor(Qt::red));
}

QTEST_MAIN(TestHistory)
#include "tst_history.moc"
