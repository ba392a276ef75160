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

QImage grey(const QImage &image)
{
    return image.format() == QImage::Format_Grayscale8 ? image
                                                       : image.convertToFormat(QImage::Format_Grayscale8);
}

} // namespace

double blockSimilarity(const QImage &a, const QImage &b)
{
    if (a.size() != b.size() || a.isNull())
        return 0;
    const QImage x = grey(a);
    const QImage y = grey(b);
    const int width = x.width();
    const int height = x.height();
    double total = 0;
    qint64 counted = 0;
    for (int top = 0; top < height; top += kBlockSide) {
        const int rows = std::min(kBlockSide, height - top);
        for (int left = 0; left < width; left += kBlockSide) {
            const int columns = std::min(kBlockSide, width - left);
            double sumX = 0, sumY = 0, sumXX = 0, sumYY = 0, sumXY = 0;
            for (int row = top; row < top + rows; ++row) {
                const uchar *lineX = x.constScanLine(row) + left;
                const uchar *lineY = y.constScanLine(row) + left;
                for (int column = 0; column < columns; ++column) {
                    const double vx = lineX[column];
                    const double vy = lineY[column];
                    sumX += vx;
                    sumY += vy;
                    sumXX += vx * vx;
                    sumYY += vy * vy;
                    sumXY += vx * vy;
                }
            }
            const double n = rows * columns;
            const double meanX = sumX / n;
            const double meanY = sumY / n;
            const double varianceX = std::max(0.0, sumXX / n - meanX * meanX);
            const double varianceY = std::max(0.0, sumYY / n - meanY * meanY);
            if (varianceX < kFlatVariance && varianceY < kFlatVariance
                && std::abs(meanX - meanY) < kSameGrey)
                continue;
            const double covariance = sumXY / n - meanX * meanY;
            const double ssim = (2 * meanX * meanY + kC1) * (2 * covariance + kC2)
                / ((meanX * meanX + meanY * meanY + kC1) * (varianceX + varianceY + kC2));
            // SSIM forgives a change of brightness (a picture gone white still scores 0.8); what
            // a reader sees lost is weighed by the grey that went with it.
            total += ssim * (1 - std::abs(meanX - meanY) / 255);
            ++counted;
        }
    }
    return counted == 0 ? 1.0 : total / double(counted);
}

} // namespace PageSimilarity
