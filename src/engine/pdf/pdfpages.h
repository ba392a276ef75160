#pragma once

#include "base/password.h"

#include <QImage>
#include <QRect>
#include <QList>
#include <QSize>
#include <QSizeF>
#include <QString>

#include <optional>

namespace poppler {
class page;
}

// Reading PDF documents: measuring, validating and rendering pages.
// Measuring is cheap (the page tree only) and may run on the main thread;
// rendering decodes the page's images and belongs on a worker thread.
namespace PdfPages {

struct Measure
{
    qint64 width = 0;     // first page's media box, whole points, truncated
    qint64 height = 0;
    qint64 pageCount = 0;
};

// The first page's unrotated media box and the page count, or nothing when the file does not
// open as a PDF or has no page.
std::optional<Measure> measure(const QString &path, const Password &password = {});

struct PageSizes
{
    enum Status { Readable, NotPdf, Locked, NoPages };
    Status status = NotPdf;
    // Points, each page as shown: its crop box with its rotation applied. A page that does not
    // open, or whose box is degenerate, has an empty size. Empty unless Readable.
    QList<QSizeF> sizes;
};

// Every page's shown size, from the page tree only (no content is decoded); or why there is none.
PageSizes pageSizes(const QString &path, const Password &password = {});

// The page as shown: crop box, with its rotation; empty when the box is degenerate.
QSizeF shownSize(const poppler::page &page);

// The page's text in the order it is drawn, as Poppler reads it. Poppler's text extraction
// crashes when pages of different documents are read at once (seen in TextWord::addChar), so
// every reader of text in the process goes through here, one page at a time.
QString text(const poppler::page &page);

// `area` of the page (pixels at `dpi`; the whole page when null) rendered antialiased, in
// Format_ARGB32 or Format_Grayscale8; a null image when it does not render.
QImage render(const poppler::page &page, double dpi, QImage::Format format, const QRect &area = QRect());

// Each reader takes the document's password where it has one (see PdfFile::open).

// Page `index` rendered to fit `deviceSize` pixels (aspect kept); a null image on failure and for
// a page whose content decodes past PageContents::kCap.
QImage renderPage(const QString &path, int index, const QSize &deviceSize, const Password &password = {});

struct FirstPage
{
    std::optional<Measure> measure; // as measure() gives it
    QImage image;                   // as renderPage() gives it; null when not measured
};

// measure() and renderPage() of the first page, reading the file once; no image for a first
// page whose content decodes past PageContents::kCap.
FirstPage readFirstPage(const QString &path, const QSize &deviceSize, const Password &password = {});

} // namespace PdfPages
