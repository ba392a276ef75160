#include "engine/check/pagesimilarity.h"

#include <algorithm>
#include <cmath>

namespace PageSimilarity {
namespace {

// The usual SSIM stabilisers for 8-bit values: (0.01 * 255)^2 and (0.03 * 255)^2.
constexpr double kC1 = 6.5025;
constexpr double kC2 = 58.5225;
// A block whose grey varies less than this (a standard deviation under 2 levels) is flat: paper,
// or the inside of a filled area.
constexpr double kFlatVariance = 4.0;
// Two flat blocks this close in grey are the same paper; further apart, a fill was lost or added.
constexpr double kSameGrey = 4.0;
// A block scoring this in place is taken as it is: only the others, a small share of a faithful
// page, pay for the search over moved blocks.
constexpr double kAligned = 0.98;

QImage grey(const QImage &image)
{
    return image.format() == QImage::Format_Grayscale8 ? image
                                                       : image.convertToFormat(QImage::Format_Grayscale8);
}

struct Block
{
    int left;
    int top;
    int columns;
    int rows;
};

// Sums over a block of `x` and the block of `y` moved by (dx, dy); integers, so they are exact and
// the same whichever image comes first.
struct Sums
{
    int x = 0, y = 0, xx = 0, yy = 0, xy = 0;
};

Sums sumsOf(const QImage &x, const QImage &y, const Block &block, int dx, int dy)
{
    Sums sums;
    for (int row = 0; row < block.rows; ++row) {
        const uchar *lineX = x.constScanLine(block.top + row) + block.left;
        const uchar *lineY = y.constScanLine(block.top + dy + row) + block.left + dx;
        for (int column = 0; column < block.columns; ++column) {
            const int vx = lineX[column];
            const int vy = lineY[column];
            sums.x += vx;
            sums.y += vy;
            sums.xx += vx * vx;
            sums.yy += vy * vy;
            sums.xy += vx * vy;
        }
    }
    return sums;
}

struct Statistics
{
    double meanX, meanY, varianceX, varianceY, covariance;
};

Statistics statisticsOf(const Sums &sums, const Block &block)
{
    const double n = block.rows * block.columns;
    Statistics s;
    s.meanX = sums.x / n;
    s.meanY = sums.y / n;
    s.varianceX = std::max(0.0, sums.xx / n - s.meanX * s.meanX);
    s.varianceY = std::max(0.0, sums.yy / n - s.meanY * s.meanY);
    s.covariance = sums.xy / n - s.meanX * s.meanY;
    return s;
}

bool flatAndSame(const Statistics &s)
{
    return s.varianceX < kFlatVariance && s.varianceY < kFlatVariance && std::abs(s.meanX - s.meanY) < kSameGrey;
}

double scoreOf(const Statistics &s)
{
    const double ssim = (2 * s.meanX * s.meanY + kC1) * (2 * s.covariance + kC2)
        / ((s.meanX * s.meanX + s.meanY * s.meanY + kC1) * (s.varianceX + s.varianceY + kC2));
    // SSIM forgives a change of brightness (a picture gone white still scores 0.8); what
    // a reader sees lost is weighed by the grey that went with it.
    return ssim * (1 - std::abs(s.meanX - s.meanY) / 255);
}

// The part of `block` that stays on an image of `size` when moved by (dx, dy): a picture at the
// page's edge moves partly off it.
Block onImage(const Block &block, int dx, int dy, const QSize &size)
{
    const int left = std::max(block.left, -dx);
    const int top = std::max(block.top, -dy);
    const int right = std::min(block.left + block.columns, size.width() - dx);
    const int bottom = std::min(block.top + block.rows, size.height() - dy);
    return Block{left, top, std::max(0, right - left), std::max(0, bottom - top)};
}

// The best score of `x`'s block against `y`'s moved by up to a pixel, from `inPlace`; the first
// that reaches kAligned ends the search.
double bestMoved(const QImage &x, const QImage &y, const Block &block, double inPlace)
{
    double best = inPlace;
    for (int dy = -1; dy <= 1 && best < kAligned; ++dy) {
        for (int dx = -1; dx <= 1 && best < kAligned; ++dx) {
            const Block moved = onImage(block, dx, dy, y.size());
            if ((dx == 0 && dy == 0) || moved.columns == 0 || moved.rows == 0)
                continue;
            best = std::max(best, scoreOf(statisticsOf(sumsOf(x, y, moved, dx, dy), moved)));
        }
    }
    return best;
}

// Each direction alone forgives more than a move: the source's block against the copy's moved
// ones slides off a mark the copy gained near the block's edge, the copy's against the source's
// slides off one the copy lost. A block is matched only as well as both find it, so a lost dot
// or stroke still counts as lost wherever it stood; the lower of the two directions' means would
// count only one of a loss and a gain on the same page.
double scoreWithinOnePixel(const QImage &x, const QImage &y, const Block &block, double inPlace)
{
    if (inPlace >= kAligned)
        return inPlace;
    return std::min(bestMoved(x, y, block, inPlace), bestMoved(y, x, block, inPlace));
}

} // namespace

double blockSimilarity(const QImage &a, const QImage &b, Alignment alignment)
{
    if (a.size() != b.size() || a.isNull())
        return 0;
    const QImage x = grey(a);
    const QImage y = grey(b);
    double total = 0;
    qint64 counted = 0;
    for (int top = 0; top < x.height(); top += kBlockSide) {
        for (int left = 0; left < x.width(); left += kBlockSide) {
            const Block block{left, top, std::min(kBlockSide, x.width() - left),
                              std::min(kBlockSide, x.height() - top)};
            const Statistics inPlace = statisticsOf(sumsOf(x, y, block, 0, 0), block);
            if (flatAndSame(inPlace))
                continue;
            const double score = scoreOf(inPlace);
            total += alignment == Alignment::Exact ? score : scoreWithinOnePixel(x, y, block, score);
            ++counted;
        }
    }
    return counted == 0 ? 1.0 : total / double(counted);
}

} // namespace PageSimilarity
