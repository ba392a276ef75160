/*
 * Reads page sizes, text and images from PDF documents through Poppler. The functions that take a
 * path open the document, create the page and pass it to those that work on an open page. An image
 * for a device size goes through fitted(), which turns the shown size into a resolution for
 * render(). Before that, PageContents::pageOverCap() opens the file again with libqpdf to rule out
 * a page with too much content; render() itself makes no such check.
 */
#include "engine/pdf/pdfpages.h"

#include "engine/pdf/pagecontents.h"
#include "engine/pdf/pdffile.h"

#include <poppler-document.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>

#include <cmath>
#include <limits>
#include <memory>
#include <mutex>

namespace {

// Folds unreadable, locked and pageless documents into null. pageSizes() has to tell these apart
// and so calls PdfFile::open() itself.
std::unique_ptr<poppler::document> openDocument(const QString &path, const Password &password)
{
    std::unique_ptr<poppler::document> document = PdfFile::open(path, password);
    if (!document || document->is_locked() || document->pages() <= 0)
        return nullptr;
    return document;
}

// The largest qint64 rounds up to 2^63 as a double, so the comparison must be strict for the later
// cast to stay in range. NaN and infinity fail the first test.
bool fitsWholePoints(double value)
{
    return std::isfinite(value) && value >= 0
        && value < double(std::numeric_limits<qint64>::max());
}

std::optional<PdfPages::Measure> measureOf(const poppler::document &document,
                                           const poppler::page &first)
{
    // A box may name its corners in either order, hence the absolute values. The cast cuts
    // fractions: 595.28 points become 595.
    const poppler::rectf box = first.page_rect(poppler::media_box);
    const double width = std::abs(box.width());
    const double height = std::abs(box.height());
    if (!fitsWholePoints(width) || !fitsWholePoints(height))
        return std::nullopt;
    return PdfPages::Measure{qint64(width), qint64(height), qint64(document.pages())};
}

QImage fitted(const poppler::page &page, const QSize &deviceSize)
{
    const QSizeF shown = PdfPages::shownSize(page);
    // Also keeps the divisions below from dividing by zero.
    if (deviceSize.isEmpty() || shown.isEmpty())
        return QImage();
    // The smaller ratio makes both sides fit. A page of 600 x 800 points in 1200 x 1200 pixels has
    // ratios 2 and 1.5, so it is drawn at 72 x 1.5 = 108 dpi, about 900 x 1200 pixels.
    const double scale = std::min(deviceSize.width() / shown.width(),
                                  deviceSize.height() / shown.height());
    return PdfPages::render(page, 72.0 * scale, QImage::Format_ARGB32);
}

} // namespace

namespace PdfPages {

QSizeF shownSize(const poppler::page &page)
{
    const poppler::rectf box = page.page_rect(poppler::crop_box);
    QSizeF size(std::abs(box.width()), std::abs(box.height()));
    // The crop box is given unrotated. Landscape and seascape are the two quarter turns, where a
    // box of 595 x 842 is shown as 842 x 595.
    const poppler::page::orientation_enum orientation = page.orientation();
    if (orientation == poppler::page::landscape || orientation == poppler::page::seascape)
        size.transpose();
    if (!std::isfinite(size.width()) || !std::isfinite(size.height()) || size.isEmpty())
        return QSizeF();
    return size;
}

QString text(const poppler::page &page)
{
    // Static, so that callers share one lock whatever document their page belongs to.
    static std::mutex extraction;
    poppler::byte_array utf8;
    {
        const std::lock_guard lock(extraction);
        // An empty rectangle asks for the whole page. The UTF-8 bytes are produced under the lock;
        // only the conversion to QString happens outside it.
        utf8 = page.text(poppler::rectf(), poppler::page::raw_order_layout).to_utf8();
    }
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

QImage render(const poppler::page &page, double dpi, QImage::Format format, const QRect &area)
{
    // Any format other than Format_Grayscale8 is rendered as ARGB32.
    const poppler::image::format_enum wanted =
        format == QImage::Format_Grayscale8 ? poppler::image::format_gray8 : poppler::image::format_argb32;
    poppler::page_renderer renderer;
    renderer.set_render_hint(poppler::page_renderer::antialiasing, true);
    renderer.set_render_hint(poppler::page_renderer::text_antialiasing, true);
    renderer.set_image_format(wanted);
    const poppler::image image = area.isNull()
        ? renderer.render_page(&page, dpi, dpi)
        : renderer.render_page(&page, dpi, dpi, area.x(), area.y(), area.width(), area.height());
    // The copy below reads the buffer by the wanted format's pixel layout, so an image in another
    // format is refused.
    if (!image.is_valid() || image.format() != wanted)
        return QImage();
    // The renderer owns its buffer: copy it out.
    return QImage(reinterpret_cast<const uchar *>(image.const_data()), image.width(), image.height(),
                  image.bytes_per_row(),
                  wanted == poppler::image::format_gray8 ? QImage::Format_Grayscale8 : QImage::Format_ARGB32)
        .copy();
}

std::optional<Measure> measure(const QString &path, const Password &password)
{
    const auto document = openDocument(path, password);
    if (!document)
        return std::nullopt;
    const std::unique_ptr<poppler::page> page(document->create_page(0));
    return page ? measureOf(*document, *page) : std::nullopt;
}

PageSizes pageSizes(const QString &path, const Password &password)
{
    const std::unique_ptr<poppler::document> document = PdfFile::open(path, password);
    if (!document)
        return {PageSizes::NotPdf, {}};
    // Tested before the page count, so that a document wanting a password is not reported as
    // having no pages.
    if (document->is_locked())
        return {PageSizes::Locked, {}};
    const int count = document->pages();
    if (count <= 0)
        return {PageSizes::NoPages, {}};
    PageSizes result{PageSizes::Readable, {}};
    result.sizes.reserve(count);
    for (int index = 0; index < count; ++index) {
        const std::unique_ptr<poppler::page> page(document->create_page(index));
        // A page that does not open still gets an entry, which keeps the list's indexes equal to
        // the page indexes.
        result.sizes.append(page ? shownSize(*page) : QSizeF());
    }
    return result;
}

QImage renderPage(const QString &path, int index, const QSize &deviceSize, const Password &password)
{
    if (deviceSize.isEmpty())
        return QImage();
    const auto document = openDocument(path, password);
    if (!document || index < 0 || index >= document->pages())
        return QImage();
    const std::unique_ptr<poppler::page> page(document->create_page(index));
    // The cap is checked before fitted() draws anything, because the drawing cannot be interrupted
    // once begun.
    return page && !PageContents::pageOverCap(path, index, password) ? fitted(*page, deviceSize) : QImage();
}

FirstPage readFirstPage(const QString &path, const QSize &deviceSize, const Password &password)
{
    const auto document = openDocument(path, password);
    if (!document)
        return {};
    const std::unique_ptr<poppler::page> page(document->create_page(0));
    if (!page)
        return {};
    FirstPage first{measureOf(*document, *page), QImage()};
    // A page over the cap loses only its image; the measure taken above is still returned.
    if (first.measure && !PageContents::pageOverCap(path, 0, password))
        first.image = fitted(*page, deviceSize);
    return first;
}

} // namespace PdfPages
