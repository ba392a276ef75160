/*
 * Checks the arithmetic that stacks a document's pages in one scrolling column, and the choice of
 * pages to draw or drop for a given view. Each test builds a fresh PageLayout from page sizes and
 * a width, then compares rectangles, positions or page lists with values worked out by hand. The
 * numbers rest on a 12 pixel gap at both sides, above each page and below the last. They are whole
 * pixels, so a change to the gap or the rounding shifts most of them.
 */
#include "preview/pagelayout.h"

#include <QTest>

#include <limits>

namespace {

const QSizeF letter(612, 792);

QList<QSizeF> letterPages(int count)
{
    return QList<QSizeF>(count, letter);
}

// A cropped portrait page, a portrait page turned a quarter, a landscape page.
const QList<QSizeF> mixedPages{QSizeF(300, 400), QSizeF(800, 600), QSizeF(792, 612)};

// Sets the sizes first and the width second. stacksPagesFitToWidth() also tries the other order,
// which must give the same rectangles.
PageLayout layout(const QList<QSizeF> &sizes, int width)
{
    PageLayout result;
    result.setPageSizes(sizes);
    result.setWidth(width);
    return result;
}

QList<QRect> pageRects(const PageLayout &layout)
{
    QList<QRect> rects;
    for (int index = 0; index < layout.pageCount(); ++index)
        rects.append(layout.pageRect(index));
    return rects;
}

} // namespace

class TestPageLayout : public QObject
{
    Q_OBJECT

private slots:
    void stacksPagesFitToWidth_data();
    void stacksPagesFitToWidth();
    void widthChangeKeepsThePlace_data();
    void widthChangeKeepsThePlace();
    void pageAt_data();
    void pageAt();
    void pagesToRender_data();
    void pagesToRender();
    void pagesToEvict_data();
    void pagesToEvict();
    void pagesAtTrueSizes_data();
    void pagesAtTrueSizes();
};

void TestPageLayout::stacksPagesFitToWidth_data()
{
    QTest::addColumn<QList<QSizeF>>("sizes");
    QTest::addColumn<int>("width");
    QTest::addColumn<QList<QRect>>("rects");
    QTest::addColumn<int>("contentHeight");

    const qreal nan = std::numeric_limits<qreal>::quiet_NaN();
    const qreal infinity = std::numeric_limits<qreal>::infinity();

    // An empty document has no height at all, not even that of a gap.
    QTest::newRow("no pages") << QList<QSizeF>() << 400 << QList<QRect>() << 0;
    QTest::newRow("one letter page")
        << letterPages(1) << 330 << QList<QRect>{QRect(12, 12, 306, 396)} << 420;
    // 400 wide: 533.3, 300 and 309.1 high.
    QTest::newRow("portrait, turned, landscape")
        << mixedPages << 424
        << QList<QRect>{QRect(12, 12, 400, 533), QRect(12, 557, 400, 300), QRect(12, 869, 400, 309)}
        << 1190;
    // Zero, NaN, negative and infinite sizes are each replaced by the last usable one, here 400 by
    // 200. At 200 wide every page is 100 high, so tops are 112 apart and the content ends at 460 +
    // 100 + 12 = 572.
    QTest::newRow("unusable sizes take the one before")
        << QList<QSizeF>{QSizeF(400, 200), QSizeF(0, 0), QSizeF(nan, 300), QSizeF(-50, 100),
                         QSizeF(200, infinity)}
        << 224
        << QList<QRect>{QRect(12, 12, 200, 100), QRect(12, 124, 200, 100), QRect(12, 236, 200, 100),
                        QRect(12, 348, 200, 100), QRect(12, 460, 200, 100)}
        << 572;
    QTest::newRow("unusable first page is letter")
        << QList<QSizeF>{QSizeF()} << 330 << QList<QRect>{QRect(12, 12, 306, 396)} << 420;
    // True proportions would make this page 100000 high at 100 wide. The height stops at 2000, 20
    // times the width, so one odd page cannot stretch the column without limit.
    QTest::newRow("absurdly tall page is capped")
        << QList<QSizeF>{QSizeF(10, 10000)} << 124 << QList<QRect>{QRect(12, 12, 100, 2000)} << 2024;
    // The scaled height is 0.001, which would round to nothing; one pixel is kept so that the page
    // still has a rectangle.
    QTest::newRow("absurdly wide page keeps a pixel")
        << QList<QSizeF>{QSizeF(100000, 1)} << 124 << QList<QRect>{QRect(12, 12, 100, 1)} << 25;
    // 10 less the two side gaps is negative, so the page width is held at 1. The height becomes 1
    // as well, and the second page starts at 12 + 1 + 12 = 25.
    QTest::newRow("narrower than the gaps")
        << letterPages(2) << 10 << QList<QRect>{QRect(12, 12, 1, 1), QRect(12, 25, 1, 1)} << 38;
}

void TestPageLayout::stacksPagesFitToWidth()
{
    QFETCH(QList<QSizeF>, sizes);
    QFETCH(int, width);
    QFETCH(QList<QRect>, rects);
    QFETCH(int, contentHeight);

    const PageLayout pages = layout(sizes, width);
    QCOMPARE(pages.pageCount(), sizes.size());
    QCOMPARE(pageRects(pages), rects);
    QCOMPARE(pages.contentHeight(), contentHeight);
    // Indexes just outside the range on either side must give a null rectangle.
    QVERIFY(pages.pageRect(-1).isNull());
    QVERIFY(pages.pageRect(int(sizes.size())).isNull());

    // The sizes and the width may come in either order.
    PageLayout widthFirst;
    widthFirst.setWidth(width);
    widthFirst.setPageSizes(sizes);
    QCOMPARE(pageRects(widthFirst), rects);
}

void TestPageLayout::pagesAtTrueSizes_data()
{
    QTest::addColumn<QSizeF>("page");
    QTest::addColumn<qreal>("reference");
    QTest::addColumn<QRect>("rect");
    // 424 wide: 400 for the page. An A4 page scaled to 30 % beside its original is drawn at 30 %
    // of its width, centred.
    QTest::newRow("a 30 % copy beside A4") << QSizeF(178.5, 252.3) << qreal(595) << QRect(152, 12, 120, 170);
    QTest::newRow("as wide as the reference") << QSizeF(595, 842) << qreal(595) << QRect(12, 12, 400, 566);
    // Never wider than the view.
    QTest::newRow("wider than the reference") << QSizeF(842, 595) << qreal(595) << QRect(12, 12, 400, 283);
    // A reference of 0 turns the comparison off, so the same small page fills the 400 pixels and
    // is 565 high.
    QTest::newRow("no reference: fit to the width") << QSizeF(178.5, 252.3) << qreal(0) << QRect(12, 12, 400, 565);
}

void TestPageLayout::pagesAtTrueSizes()
{
    QFETCH(QSizeF, page);
    QFETCH(qreal, reference);
    QFETCH(QRect, rect);
    PageLayout pages = layout({page}, 424);
    // Set after the sizes and the width, so the setter has to bring an existing layout up to date.
    pages.setReferenceWidth(reference);
    QCOMPARE(pages.pageRect(0), rect);
    // The widest page is given in the unit of the page sizes, not in pixels, and the reference has
    // no effect on it.
    QCOMPARE(pages.widestPage(), page.width());
    // QRect::bottom() is the last row inside the rectangle, top + height - 1, hence the 1 added
    // before the gap.
    QCOMPARE(pages.contentHeight(), rect.bottom() + 1 + PageLayout::Gap);
}

void TestPageLayout::widthChangeKeepsThePlace_data()
{
    QTest::addColumn<int>("oldWidth");
    QTest::addColumn<int>("newWidth");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("newPosition");

    // 50 letter pages; at 330 wide each slot (gap above and page) is 408 high, at 636 wide 804.
    QTest::newRow("top stays at the top") << 330 << 636 << 0 << 0 << 0;
    QTest::newRow("top of a page") << 330 << 636 << 408 * 3 << 3 << 804 * 3;
    // The anchor keeps a page and how far into its slot the position is, with the gap counted as
    // part of the slot. 204 of 408 is one half, which at the new width is 402 of 804.
    QTest::newRow("half into a page, wider") << 330 << 636 << 408 * 10 + 204 << 10 << 804 * 10 + 402;
    QTest::newRow("half into a page, narrower") << 636 << 330 << 804 * 10 + 402 << 10 << 408 * 10 + 204;
    // The gap scales with the slot here although it is 12 pixels at both widths: 6 / 408 * 804 =
    // 11.8, rounded to 12.
    QTest::newRow("in the gap above a page") << 330 << 636 << 408 * 7 + 6 << 7 << 804 * 7 + 12;
    QTest::newRow("last page") << 330 << 636 << 408 * 49 + 100 << 49 << 804 * 49 + 197;
}

void TestPageLayout::widthChangeKeepsThePlace()
{
    QFETCH(int, oldWidth);
    QFETCH(int, newWidth);
    QFETCH(int, position);
    QFETCH(int, page);
    QFETCH(int, newPosition);

    PageLayout pages = layout(letterPages(50), oldWidth);
    const PageLayout::Anchor anchor = pages.anchorAt(position);
    QCOMPARE(anchor.page, page);
    // An anchor has to lead back to the exact position while the width is unchanged; otherwise the
    // view would drift without any resize.
    QCOMPARE(pages.positionOf(anchor), position);

    pages.setWidth(newWidth);
    QCOMPARE(pages.positionOf(anchor), newPosition);
    QCOMPARE(pages.pageAt(newPosition), page);
    // The new layout is the one made afresh at that width.
    QCOMPARE(pageRects(pages), pageRects(layout(letterPages(50), newWidth)));
}

void TestPageLayout::pageAt_data()
{
    QTest::addColumn<QList<QSizeF>>("sizes");
    QTest::addColumn<int>("y");
    QTest::addColumn<int>("page");

    // At 424 wide the pages span 12-544, 557-856 and 869-1177; the content ends at 1190.
    QTest::newRow("no pages") << QList<QSizeF>() << 0 << -1;
    QTest::newRow("above the content") << mixedPages << -50 << 0;
    QTest::newRow("gap above the first page") << mixedPages << 0 << 0;
    QTest::newRow("first page's top") << mixedPages << 12 << 0;
    QTest::newRow("first page's last row") << mixedPages << 544 << 0;
    // A position in a gap belongs to the page below it, as it does for anchors. Past the last page
    // there is none below, so the last page is given, and positions above the content give the
    // first.
    QTest::newRow("gap after the first page") << mixedPages << 550 << 1;
    QTest::newRow("second page's top") << mixedPages << 557 << 1;
    QTest::newRow("inside the last page") << mixedPages << 1000 << 2;
    QTest::newRow("gap below the last page") << mixedPages << 1185 << 2;
    QTest::newRow("past the content") << mixedPages << 5000 << 2;
}

void TestPageLayout::pageAt()
{
    QFETCH(QList<QSizeF>, sizes);
    QFETCH(int, y);
    QFETCH(int, page);

    QCOMPARE(layout(sizes, 424).pageAt(y), page);
}

void TestPageLayout::pagesToRender_data()
{
    QTest::addColumn<int>("pageCount");
    QTest::addColumn<int>("top");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("margin");
    QTest::addColumn<QList<int>>("pages");

    // Letter pages at 330 wide: page n spans 12 + 408n to 408 + 408n.
    QTest::newRow("no pages") << 0 << 0 << 600 << 300 << QList<int>();
    // A view without height asks for nothing, even though the margin alone would reach the first
    // pages.
    QTest::newRow("no height") << 200 << 0 << 0 << 300 << QList<int>();
    QTest::newRow("start") << 200 << 0 << 600 << 300 << QList<int>{0, 1, 2};
    QTest::newRow("start, no margin") << 200 << 0 << 600 << 0 << QList<int>{0, 1};
    QTest::newRow("middle: in view, then nearest alternating")
        << 200 << 408 * 50 << 600 << 300 << QList<int>{50, 51, 52, 49};
    // The margin widens the range to 19500 up to 21900. Pages in view come first, then one below
    // and one above in turn; page 54 starts at 22044, out of range, so 47 follows 48 directly.
    QTest::newRow("wide margin") << 200 << 408 * 50 << 600 << 900 << QList<int>{50, 51, 52, 49, 53, 48, 47};
    // Page 0 ends at 408 and page 1 starts at 420, so a view from 409 to 417 touches neither. A
    // margin of 4 reaches both, and the one below is listed first.
    QTest::newRow("view inside a gap") << 200 << 409 << 8 << 0 << QList<int>();
    QTest::newRow("view inside a gap, small margin") << 200 << 409 << 8 << 4 << QList<int>{1, 0};
    // The content is 408 * 200 + 12 = 81612 high, so this is the lowest position at which a 600
    // pixel view is still filled.
    QTest::newRow("end") << 200 << 408 * 200 + 12 - 600 << 600 << 300 << QList<int>{198, 199, 197};
    QTest::newRow("one page, view taller") << 1 << 0 << 2000 << 1000 << QList<int>{0};
}

void TestPageLayout::pagesToRender()
{
    QFETCH(int, pageCount);
    QFETCH(int, top);
    QFETCH(int, height);
    QFETCH(int, margin);
    QFETCH(QList<int>, pages);

    QCOMPARE(layout(letterPages(pageCount), 330).pagesToRender(top, height, margin), pages);
}

void TestPageLayout::pagesToEvict_data()
{
    QTest::addColumn<QList<int>>("held");
    QTest::addColumn<int>("keep");
    QTest::addColumn<QList<int>>("evicted");

    // The view shows pages 50 and 51 with 52 and 49 near it; its middle is on page 50.
    QTest::newRow("within the bound") << QList<int>{0, 10, 50, 90} << 4 << QList<int>();
    QTest::newRow("furthest first, later of two as far")
        << QList<int>{0, 10, 49, 50, 51, 52, 90, 60} << 5 << QList<int>{0, 90, 10};
    QTest::newRow("order of holding does not matter")
        << QList<int>{60, 52, 90, 10, 51, 0, 50, 49} << 5 << QList<int>{0, 90, 10};
    // `keep` yields to the pages pagesToRender() would ask for: four remain although the bound is
    // 2. Dropping them would mean drawing them again at once.
    QTest::newRow("pages near the view stay beyond the bound")
        << QList<int>{49, 50, 51, 52, 0} << 2 << QList<int>{0};
    // Neither page is near the view, so both go, the further first: 53 is three pages from page 50
    // and 48 is two.
    QTest::newRow("nothing to keep") << QList<int>{48, 53} << 0 << QList<int>{53, 48};
}

void TestPageLayout::pagesToEvict()
{
    QFETCH(QList<int>, held);
    QFETCH(int, keep);
    QFETCH(QList<int>, evicted);

    const PageLayout pages = layout(letterPages(200), 330);
    QCOMPARE(pages.pagesToEvict(held, 408 * 50, 600, 300, keep), evicted);
}

// The layout works with sizes and rectangles from Qt Core alone, so no GUI application is needed.
QTEST_GUILESS_MAIN(TestPageLayout)
#include "tst_pagelayout.moc"
