/*
 * Tests the history list as the user meets it, in two ways. Selection tests show a real view over
 * three records, send it mouse and key events, and compare the rows reported by rowChosen with the
 * row left selected; the signal stands for a user's choice, so selection made by code must stay
 * silent. Most drawing tests skip the view and let the delegate paint one row into an image, whose
 * pixels are then compared with theme colours or with a thumbnail at known coordinates.
 */
#include "history/historymodel.h"
#include "ui/appimages.h"
#include "ui/historyitemdelegate.h"
#include "ui/historytableview.h"
#include "testsupport.h"
#include "ui/theme.h"

#include <QPainter>
#include <QSignalSpy>
#include <QTest>

namespace {

HistoryRecordPtr record(const QString &title)
{
    auto info = HistoryRecordPtr::create();
    info->title = title;
    info->originalSize = 1000;
    info->url = QUrl(QStringLiteral("file:///tmp/") + title);
    return info;
}

// A shown list of three records with `selected` selected, as the window does.
class ShownList
{
public:
    explicit ShownList(int selected)
    {
        // The row must exist before it can be selected, so the records and the model come first.
        for (const char *title : {"one.pdf", "two.pdf", "three.pdf"})
            model.appendRecord(record(QLatin1String(title)));
        view.setModel(&model);
        view.resize(320, 400);
        view.selectRow(selected);
        view.show();
    }

    // In viewport coordinates, which is why the mouse events are sent to the viewport and not to
    // the view.
    QPoint rowCentre(int row) const { return view.visualRect(model.index(row)).center(); }

    int selectedRow() const
    {
        // Gives -1 both for no selection and for several selected cells, so a comparison with a
        // row number also proves that nothing else is selected.
        const QModelIndexList rows = view.selectionModel()->selectedIndexes();
        return rows.size() == 1 ? rows.first().row() : -1;
    }

    // Declared before the view that uses it, so the view is destroyed first.
    HistoryModel model;
    HistoryTableView view;
};

QList<int> chosenRows(const QSignalSpy &spy)
{
    QList<int> rows;
    for (const QList<QVariant> &signal : spy)
        rows.append(signal.at(0).toInt());
    return rows;
}

// Whether some pixel of `rect` in `image` has exactly `color`: glyph stems are fully covered, so
// text drawn in a colour shows it unblended.
bool containsColor(const QImage &image, const QRect &rect, const QColor &color)
{
    // The last row and column belong to the rectangle, since QRect's bottom() and right() lie
    // inside it. Coordinates are image pixels, which match the delegate's coordinates only at a
    // ratio of 1.
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            // rgb() compares 8 bits per channel and leaves alpha out, so colours stored with
            // different precision still match.
            if (image.pixelColor(x, y).rgb() == color.rgb())
                return true;
        }
    }
    return false;
}

// One row painted by the delegate alone, at `ratio` device pixels per pixel.
QImage paintedRow(const QModelIndex &index, QStyle::State state, qreal ratio, int width = 300)
{
    const QSize size(width, HistoryItemDelegate::rowHeight);
    // The image is sized in device pixels: at a ratio of 2, a width of 300 gives 600 pixels.
    // Setting the ratio before the painter starts lets the delegate go on drawing in logical
    // coordinates.
    QImage image((QSizeF(size) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setBackground(Qt::white);
    QStyleOptionViewItem option;
    option.rect = QRect(QPoint(), size);
    option.state = state;
    HistoryItemDelegate delegate;
    delegate.paint(&painter, option, index);
    return image;
}

} // namespace

class TestHistoryView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void clickChoosesARow();
    void dragChoosesEachRowEntered();
    void keysChooseARow();
    void programmaticSelectionIsNotAChoice();

    void rowBackgroundFollowsTheSelection();
    void textStylesFollowTheSelection_data();
    void textStylesFollowTheSelection();
    void unmeasuredRecordShowsThePdfImage();
    void thumbnailIsSharpOnHighDensityScreens();
};

// Qt Test calls this once before the first test, so its setup holds for the whole run.
void TestHistoryView::initTestCase()
{
    TestSupport::useBuiltBundle();
}

void TestHistoryView::clickChoosesARow()
{
    ShownList list(0);
    // Row positions and mouse events need a window that is laid out and on screen.
    QVERIFY(QTest::qWaitForWindowExposed(&list.view));
    QSignalSpy chosen(&list.view, &HistoryTableView::rowChosen);

    QTest::mouseClick(list.view.viewport(), Qt::LeftButton, {}, list.rowCentre(2));
    QCOMPARE(chosenRows(chosen), QList<int>{2});
    QCOMPARE(list.selectedRow(), 2);

    // The current row again is no new choice.
    QTest::mouseClick(list.view.viewport(), Qt::LeftButton, {}, list.rowCentre(2));
    QCOMPARE(chosen.size(), 1);

    // Below the last row there is nothing to choose.
    QTest::mouseClick(list.view.viewport(), Qt::LeftButton, {},
                      list.rowCentre(2) + QPoint(0, 2 * HistoryItemDelegate::rowHeight));
    QCOMPARE(chosen.size(), 1);
}

// Row 1 starts out selected yet is reported during the drag, because the press on row 0 took the
// selection away first. The last move stays inside row 2 and so adds nothing.
void TestHistoryView::dragChoosesEachRowEntered()
{
    ShownList list(1);
    QVERIFY(QTest::qWaitForWindowExposed(&list.view));
    QSignalSpy chosen(&list.view, &HistoryTableView::rowChosen);

    QWidget *viewport = list.view.viewport();
    QTest::mousePress(viewport, Qt::LeftButton, {}, list.rowCentre(0));
    QTest::mouseMove(viewport, list.rowCentre(1));
    QTest::mouseMove(viewport, list.rowCentre(2));
    QTest::mouseMove(viewport, list.rowCentre(2) + QPoint(5, 5));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, list.rowCentre(2) + QPoint(5, 5));
    // The parentheses keep the commas in the braces from being read as separate macro arguments.
    QCOMPARE(chosenRows(chosen), (QList<int>{0, 1, 2}));
    QCOMPARE(list.selectedRow(), 2);
}

void TestHistoryView::keysChooseARow()
{
    ShownList list(1);
    QVERIFY(QTest::qWaitForWindowExposed(&list.view));
    list.view.setFocus();
    QSignalSpy chosen(&list.view, &HistoryTableView::rowChosen);

    QTest::keyClick(&list.view, Qt::Key_Down);
    QTest::keyClick(&list.view, Qt::Key_Home);
    QCOMPARE(chosenRows(chosen), (QList<int>{2, 0}));
    QCOMPARE(list.selectedRow(), 0);
    // Typing a name moves nothing.
    QTest::keyClicks(&list.view, QStringLiteral("thr"));
    QCOMPARE(chosen.size(), 2);
    QCOMPARE(list.selectedRow(), 0);
}

void TestHistoryView::programmaticSelectionIsNotAChoice()
{
    ShownList list(0);
    QVERIFY(QTest::qWaitForWindowExposed(&list.view));
    QSignalSpy chosen(&list.view, &HistoryTableView::rowChosen);

    list.view.selectRow(2);
    QCOMPARE(list.selectedRow(), 2);
    // The current row has to move along with the selection, because arrow keys start from it.
    QCOMPARE(list.view.currentIndex().row(), 2);
    // A row beyond the list leaves the selection as it was.
    list.view.selectRow(3);
    list.view.selectRow(-1);
    QCOMPARE(list.selectedRow(), 2);
    // Rows added by the model are no choice either.
    list.model.appendRecord(record("four.pdf"));
    QVERIFY(chosen.isEmpty());
}

void TestHistoryView::rowBackgroundFollowsTheSelection()
{
    ShownList list(1);
    QVERIFY(QTest::qWaitForWindowExposed(&list.view));
    const QColor selectColor = Theme::color("category_select_font");
    const QColor background = list.view.viewport()->palette().color(QPalette::Base);
    // If the two colours were equal, the comparisons below could not tell a selected row from the
    // others.
    QVERIFY(selectColor != background);

    const QImage shot = list.view.viewport()->grab().toImage();
    const auto edgePixel = [&](int row) {
        // Taken near the right edge, away from the thumbnail and the start of the text, so that
        // the pixel shows plain background. The point is then scaled, as the grabbed image may
        // hold several device pixels per logical one.
        const QPoint point(list.view.viewport()->width() - 3, list.rowCentre(row).y());
        return shot.pixelColor((QPointF(point) * shot.devicePixelRatio()).toPoint());
    };
    QCOMPARE(edgePixel(1), selectColor);
    QCOMPARE(edgePixel(0), background);
    QCOMPARE(edgePixel(2), background);
}

void TestHistoryView::textStylesFollowTheSelection_data()
{
    QTest::addColumn<bool>("current");
    QTest::addColumn<QString>("titleKey");
    QTest::addColumn<QString>("sizeKey");

    QTest::newRow("current row") << true << "category_title_select_font"
                                 << "category_size_text_select_font";
    QTest::newRow("other row") << false << "category_title_unselect_font"
                               << "category_size_text_unselect_font";
}

void TestHistoryView::textStylesFollowTheSelection()
{
    QFETCH(bool, current);
    QFETCH(QString, titleKey);
    QFETCH(QString, sizeKey);

    HistoryModel model;
    model.appendRecord(record("one.pdf"));
    model.appendRecord(record("two.pdf"));
    // The styles go with the view's selection, which is the record the window shows.
    const QImage image =
        paintedRow(model.index(1), current ? QStyle::State_Selected : QStyle::State_None, 1.0);
    // Starts right of the image box, which spans x from 14 to 58, so a thumbnail pixel cannot pass
    // for text.
    const QRect text(70, 0, 230, HistoryItemDelegate::rowHeight);
    QVERIFY(containsColor(image, text, Theme::color(titleKey)));
    QVERIFY(containsColor(image, text, Theme::color(sizeKey)));
}

void TestHistoryView::unmeasuredRecordShowsThePdfImage()
{
    HistoryModel model;
    model.appendRecord(record("one.pdf"));
    const QImage image = paintedRow(model.index(0), QStyle::State_None, 1.0);
    QImage expected(image.size(), image.format());
    expected.fill(Qt::white);
    {
        // The block ends the painter before the image is read. Drawing over the same white makes
        // transparent parts of the picture blend as they do in the row.
        QPainter painter(&expected);
        painter.drawPixmap(14, 6, AppImages::pixmap("PDF", QSize(44, 56)));
    }
    QCOMPARE(image.copy(14, 6, 44, 56), expected.copy(14, 6, 44, 56));
}

void TestHistoryView::thumbnailIsSharpOnHighDensityScreens()
{
    // A first page of exactly the image box in device pixels, in one-pixel stripes: any scaling
    // would blur the stripes.
    QImage page(88, 112, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < page.height(); ++y) {
        // Neighbouring pixels differ both across and down, so a shift or smoothing in either
        // direction changes the result.
        for (int x = 0; x < page.width(); ++x)
            page.setPixelColor(x, y, (x + y) % 2 ? Qt::black : Qt::red);
    }
    HistoryModel model;
    model.appendRecord(record("one.pdf"));
    // Set directly, with no recordChanged: no view is attached, and the delegate asks the model
    // afresh on each paint.
    model.store().records.first()->images = page;

    // The box at 14, 6 of 44 by 56 logical pixels, doubled for a ratio of 2.
    QImage drawn = paintedRow(model.index(0), QStyle::State_None, 2.0).copy(28, 12, 88, 112);
    // The copy keeps the ratio of 2 while the page has 1, and they should be compared by pixels
    // alone.
    drawn.setDevicePixelRatio(1);
    QCOMPARE(drawn, page);

    // A larger page is fitted whole into the box, its aspect kept, centred.
    QImage large(600, 800, QImage::Format_ARGB32_Premultiplied);
    large.fill(Qt::blue);
    model.store().records.first()->images = large;
    // Height sets the scale: 112 / 800 is 0.14, smaller than 88 / 600, and 600 times 0.14 is 84.
    const QImage fitted = paintedRow(model.index(0), QStyle::State_None, 2.0);
    QCOMPARE(fitted.pixelColor(28 + 44, 12 + 56), QColor(Qt::blue));
    // 600x800 in 88x112 device pixels: 84 wide, so a 2 pixel margin each side.
    QCOMPARE(fitted.pixelColor(29, 12 + 56), QColor(Qt::white));
    // The box starts at column 28, so columns 28 and 29 are margin and the page begins at 30.
    QCOMPARE(fitted.pixelColor(30, 12 + 56), QColor(Qt::blue));
}

// Starts a full QApplication, which the widgets and pixmaps used here require.
QTEST_MAIN(TestHistoryView)
#include "tst_historyview.moc"
