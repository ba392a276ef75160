#pragma once

#include <QList>
#include <QRect>
#include <QSizeF>

// Pages stacked top to bottom, each fit to the width less a gap on either side, with a gap above
// every page and below the last. With a reference width, pages keep their true sizes relative
// to it instead: a page that wide fills the width, a narrower one is drawn narrower, centred. Everything is in content coordinates: y = 0 is the top of the
// first gap.
class PageLayout
{
public:
    static constexpr int Gap = 12;

    // Where a content position lies within its page, to find the same place after a width change.
    struct Anchor
    {
        int page = -1;
        qreal fraction = 0; // of the page's slot: the gap above it and its height
    };

    // Sizes in points, as shown. A page without a usable size takes the size of the page before it
    // (US Letter for a first page); a page is never drawn taller than 20 times its width.
    void setPageSizes(const QList<QSizeF> &sizes);
    // The width the pages are fit into, gaps included.
    void setWidth(int width);
    // Points that fill the width (another document's widest page); 0: every page fills it.
    void setReferenceWidth(qreal points);
    // The widest page, in points; 0 without pages.
    qreal widestPage() const;

    int pageCount() const { return int(m_tops.size()); }
    int width() const { return m_width; }
    // 0 without pages.
    int contentHeight() const { return m_contentHeight; }
    // A null rectangle for an index without a page.
    QRect pageRect(int index) const;

    // The page whose slot holds y, the gap above a page belonging to it; positions above the
    // first or below the last page give that page. -1 without pages.
    int pageAt(int y) const;
    Anchor anchorAt(int y) const;
    // The content position of `anchor` in the current layout; 0 when it names no page.
    int positionOf(const Anchor &anchor) const;

    // The pages to render for a view of `height` starting at `top`: those in view from top to
    // bottom, then those within `margin` of it, nearest first, alternating below and above.
    QList<int> pagesToRender(int top, int height, int margin) const;
    // Which of the `held` pages to drop so that at most `keep` remain: those furthest from the
    // middle of the view first, never one that pagesToRender() asks for.
    QList<int> pagesToEvict(const QList<int> &held, int top, int height, int margin, int keep) const;

private:
    void layOut();
    // The first page whose bottom lies below y, or pageCount().
    int firstPageEndingAfter(int y) const;
    // The first page whose top lies at or below y, or pageCount().
    int firstPageStartingAtOrAfter(int y) const;

    QList<QSizeF> m_sizes;
    QList<int> m_tops;
    QList<int> m_heights;
    QList<int> m_lefts;
    QList<int> m_widths;
    qreal m_referenceWidth = 0;
    int m_width = 0;
    int m_pageWidth = 1;
    int m_contentHeight = 0;
};
