/*
 * Works out where each page sits in one vertical stack and answers questions about that geometry.
 * Every setter ends in layOut(), which rebuilds parallel lists of tops, heights, lefts and widths;
 * the queries only read them. Tops and bottoms strictly rise with the index, which is what allows
 * binary searches. To keep a reader's place, take anchorAt() before a change and pass it to
 * positionOf() afterwards.
 */
#include "preview/pagelayout.h"

#include <QSet>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

constexpr qreal kTallestAspect = 20; // keeps an absurd page from swallowing the layout
const QSizeF kFallbackPageSize(612, 792);

// layOut() divides by the width and rounds the results to int, so zero, negative, infinite and NaN
// sizes must not get through.
bool isUsable(const QSizeF &size)
{
    return std::isfinite(size.width()) && std::isfinite(size.height()) && size.width() > 0
        && size.height() > 0;
}

} // namespace

void PageLayout::setPageSizes(const QList<QSizeF> &sizes)
{
    m_sizes.clear();
    m_sizes.reserve(sizes.size());
    QSizeF previous = kFallbackPageSize;
    // Each input gives exactly one entry, so indexes stay equal to the document's page indexes.
    // Sizes 0x0, 500x700, 0x0 become 612x792, 500x700, 500x700.
    for (const QSizeF &size : sizes) {
        if (isUsable(size))
            previous = size;
        m_sizes.append(previous);
    }
    layOut();
}

void PageLayout::setWidth(int width)
{
    m_width = width;
    layOut();
}

void PageLayout::setReferenceWidth(qreal points)
{
    m_referenceWidth = std::isfinite(points) && points > 0 ? points : 0;
    layOut();
}

qreal PageLayout::widestPage() const
{
    qreal widest = 0;
    for (const QSizeF &size : m_sizes)
        widest = qMax(widest, size.width());
    return widest;
}

void PageLayout::layOut()
{
    const qsizetype count = m_sizes.size();
    m_tops.resize(count);
    m_heights.resize(count);
    m_lefts.resize(count);
    m_widths.resize(count);
    // Before a width is set this would be 0 - 24; the floor of 1 keeps the later sizes positive.
    m_pageWidth = qMax(1, m_width - 2 * Gap);
    int y = 0;
    for (qsizetype index = 0; index < count; ++index) {
        const QSizeF &size = m_sizes.at(index);
        const qreal aspect = qMin(size.height() / size.width(), kTallestAspect);
        // With width 424 and reference 800, a 600x300 page gets share 0.75 of 400: 300 wide, left
        // 62, top 12, height 150. The next page then starts at 174. A page wider than the
        // reference is capped at the full width.
        const qreal share = m_referenceWidth > 0 ? qMin(1.0, size.width() / m_referenceWidth) : 1.0;
        m_widths[index] = qMax(1, qRound(m_pageWidth * share));
        m_lefts[index] = Gap + (m_pageWidth - m_widths.at(index)) / 2;
        y += Gap;
        m_tops[index] = y;
        // Taken from the rounded width, so the drawn shape stays close to the page's own. At least
        // 1, which keeps the tops and bottoms rising.
        m_heights[index] = qMax(1, qRound(m_widths.at(index) * aspect));
        y += m_heights.at(index);
    }
    m_contentHeight = count > 0 ? y + Gap : 0;
}

QRect PageLayout::pageRect(int index) const
{
    if (index < 0 || index >= pageCount())
        return QRect();
    return QRect(m_lefts.at(index), m_tops.at(index), m_widths.at(index), m_heights.at(index));
}

int PageLayout::pageAt(int y) const
{
    if (m_tops.isEmpty())
        return -1;
    // Slots start a gap above their page.
    const auto after = std::upper_bound(m_tops.cbegin(), m_tops.cend(), y + Gap);
    // With tops 12 and 174, y = 161 searches for 173 and gives page 0, while y = 162 searches for
    // 174 and gives page 1. The clamp handles positions outside the stack.
    return qBound(0, int(after - m_tops.cbegin()) - 1, pageCount() - 1);
}

PageLayout::Anchor PageLayout::anchorAt(int y) const
{
    const int page = pageAt(y);
    if (page < 0)
        return {};
    const int slotTop = m_tops.at(page) - Gap;
    // A page 150 high has a slot of 162, so y = 81 on page 0 is fraction 0.5; if the height
    // becomes 300, positionOf() returns 156. Outside the stack the fraction can be below 0 or
    // above 1.
    return {page, qreal(y - slotTop) / (m_heights.at(page) + Gap)};
}

int PageLayout::positionOf(const Anchor &anchor) const
{
    if (anchor.page < 0 || anchor.page >= pageCount())
        return 0;
    const int slotTop = m_tops.at(anchor.page) - Gap;
    return slotTop + qRound(anchor.fraction * (m_heights.at(anchor.page) + Gap));
}

int PageLayout::firstPageEndingAfter(int y) const
{
    const auto bottomAfter = [this, y](int index) {
        return m_tops.at(index) + m_heights.at(index) > y;
    };
    int low = 0;
    int high = pageCount();
    // Pages before `low` end at or above y, and pages from `high` on end below it; the search
    // stops when the two meet.
    while (low < high) {
        const int middle = (low + high) / 2;
        if (bottomAfter(middle))
            high = middle;
        else
            low = middle + 1;
    }
    return low;
}

int PageLayout::firstPageStartingAtOrAfter(int y) const
{
    return int(std::lower_bound(m_tops.cbegin(), m_tops.cend(), y) - m_tops.cbegin());
}

QList<int> PageLayout::pagesToRender(int top, int height, int margin) const
{
    QList<int> pages;
    if (m_tops.isEmpty() || height <= 0)
        return pages;
    const int bottom = top + height;
    // In view: pages that end below the top and start above the bottom.
    const int first = firstPageEndingAfter(top);
    const int pastLast = firstPageStartingAtOrAfter(bottom);
    for (int index = first; index < pastLast; ++index)
        pages.append(index);

    const int nearTop = top - qMax(0, margin);
    const int nearBottom = bottom + qMax(0, margin);
    // With pages 3 and 4 in view the order goes on 5, 2, 6, 1. A side that fails its test keeps
    // its index and so stays finished while the other continues.
    for (int below = pastLast, above = first - 1;;) {
        const bool belowNear = below < pageCount() && m_tops.at(below) < nearBottom;
        const bool aboveNear = above >= 0 && m_tops.at(above) + m_heights.at(above) > nearTop;
        if (!belowNear && !aboveNear)
            break;
        if (belowNear)
            pages.append(below++);
        if (aboveNear)
            pages.append(above--);
    }
    return pages;
}

QList<int> PageLayout::pagesToEvict(const QList<int> &held, int top, int height, int margin,
                                    int keep) const
{
    if (held.size() <= keep)
        return {};
    const QList<int> wantedList = pagesToRender(top, height, margin);
    const QSet<int> wanted(wantedList.cbegin(), wantedList.cend());
    const int centre = pageAt(top + height / 2);

    QList<int> candidates;
    for (const int index : held) {
        if (!wanted.contains(index))
            candidates.append(index);
    }
    // Furthest first; of two as far, the later page goes first, so the result does not depend on
    // the order of `held`.
    std::sort(candidates.begin(), candidates.end(), [centre](int a, int b) {
        const int distanceA = std::abs(a - centre);
        const int distanceB = std::abs(b - centre);
        return distanceA != distanceB ? distanceA > distanceB : a > b;
    });
    // Wanted pages win over `keep`: with 10 held, 7 of them wanted and `keep` 6, only 3 are
    // dropped and 7 remain.
    candidates.resize(qMin(candidates.size(), held.size() - keep));
    return candidates;
}
