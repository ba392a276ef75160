#pragma once

#include "engine/check/finding.h"
#include "engine/pdf/documentparts.h"
#include "engine/pdf/pagecontents.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace poppler {
class document;
class page;
}

// Whether a rewritten PDF still is the source document for a reader: the same pages, every word
// of their text still searchable, pages that look the same, and every part that is not drawn
// (form fields, tags, attachments, bookmarks, links, …) kept.
namespace FaithfulnessCheck {

// How a candidate was made, which decides what must be compared.
enum class Origin {
    Lossless,  // the source's own objects, copied and recompressed: pages whose content is
               // unchanged byte for byte need no reading
    Redrawn,   // every page drawn anew (Ghostscript): every page's text is compared
};

struct Options
{
    Origin origin = Origin::Redrawn;
    // The fixed-size modes: pages scaled to this fraction of the first page, images downsampled.
    // Compared at a resolution the copy can hold, with a lower similarity threshold.
    std::optional<double> pageScale;
    // The tool that made the candidate reported errors: render every page, not a sample.
    bool renderEveryPage = false;
    // Pages (zero-based) that draw images the copy stores anew: rendered, and held to the
    // stricter QualityBounds::kImagePageSimilarity, though their content streams are unchanged.
    std::vector<bool> imagePages = {};
    // Pages (zero-based) that draw a font program the copy stores anew (converted, merged,
    // subset): their text is compared though their content streams are unchanged, and those
    // also in `fontSamples` are rendered.
    std::vector<bool> fontPages = {};
    std::vector<bool> fontSamples = {};
    // Replaces QualityBounds::kImagePageSimilarity for those pages: a copy made to fit a size may lose more.
    std::optional<double> imagesThreshold = {};
    // Told after each page rendered: how many of the pages to render are done.
    std::function<void(int done, int total)> pageRendered = {};
};

// The source, read once per job. Its text and renders are read on demand and kept for the next
// candidate. Pages are read on several threads at once, each through a reader of its own.
class Source
{
public:
    Source();
    ~Source();
    Source(const Source &) = delete;
    Source &operator=(const Source &) = delete;

    // Reads the page tree, the parts and every page's content digest; no text, no render yet.
    // `stopRequested` may be null; once raised the reading ends with an unreadable source.
    // `path` is opened again for every reader: the job gives its descriptor's, which no name
    // swapped meanwhile can reach.
    static std::unique_ptr<Source> read(const QString &path, const std::atomic<bool> *stopRequested = nullptr);

    bool readable() const { return m_readable; } // opened, not locked, at least one page
    bool locked() const { return m_locked; }     // needs a password
    int pageCount() const { return m_pageCount; }
    const DocumentParts &parts() const { return m_parts; }
    const std::vector<PageContent> &contents() const { return m_contents; }

    // A page of the source, or null when it does not open.
    std::unique_ptr<poppler::page> page(int index) const;
    // The source opened again, for one thread: Poppler's objects are not shared between threads.
    // Null when it does not open.
    std::unique_ptr<poppler::document> openReader() const;
    // The page's text, normalised, read once (through `reader`, or the source's own document).
    QString text(int page);
    QString text(int page, const poppler::document &reader);
    // The page rendered in grey at `dpi`, kept within a memory budget for the next time the
    // same resolution is asked for.
    QImage render(int page, double dpi);
    QImage render(int page, double dpi, const poppler::document &reader);

private:
    struct CachedRender
    {
        double dpi = 0;
        QImage image;
    };

    QString m_path;
    std::unique_ptr<poppler::document> m_document;
    bool m_readable = false;
    bool m_locked = false;
    int m_pageCount = 0;
    DocumentParts m_parts;
    std::vector<PageContent> m_contents;
    // The caches below, which every reader's thread fills.
    std::mutex m_cacheMutex;
    std::vector<std::optional<QString>> m_texts;
    QHash<int, CachedRender> m_renders;
    qint64 m_renderBytes = 0;
};

// The pages rendered for a document of `pageCount` pages when not all are: first, last and evenly
// spaced ones between, at most `maxSamples` in all, ascending, no duplicates.
QList<int> samplePages(int pageCount, int maxSamples);

// The words of `text` that `copy` has fewer of, each named once, in order of first appearance.
// A word is counted among the copy's words, or, when they fall short, as often as it occurs in
// the copy's text with spaces ignored: the text extraction places word breaks differently when
// glyph spacing changes. Both texts are compared after compatibility normalisation (ligatures),
// with soft hyphens dropped and every dash spelled '-'.
QStringList missingWords(const QString &text, const QString &copy);

// Checks a candidate against the source, cheapest tests first, stopping at the first that fails.
// Pages are read and rendered on WorkerPool's threads and judged in page order, so the verdict
// and its figures are those of one thread: the first page that fails, and pagesRead,
// pagesRendered and lowestSimilarity over the pages up to it.
Finding check(Source &source, const QString &candidatePath, const Options &options,
              const std::atomic<bool> *stopRequested = nullptr);

} // namespace FaithfulnessCheck
