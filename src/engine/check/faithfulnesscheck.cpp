#include "engine/check/faithfulnesscheck.h"

#include "engine/check/pagesimilarity.h"
#include "engine/check/qualitybounds.h"
#include "engine/job/workerpool.h"
#include "engine/pdf/pdffile.h"
#include "engine/pdf/pdfpages.h"

#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-page.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>

#include <QCoreApplication>
#include <QFile>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <set>

namespace FaithfulnessCheck {
namespace {

// Documents up to this many pages have every page rendered; longer ones a sample plus the pages
// that look suspicious. A render costs about what Ghostscript spends on a page.
constexpr int kRenderAllUpTo = 20;
constexpr int kRenderSample = 8;
// A lossless copy's unchanged pages draw what the source's draw; the first and last page only
// guard against a resource that went missing (changed pages are all rendered).
constexpr int kLosslessSample = 2;
// Pages are compared at this resolution (the one a document is read at on screen), with the
// longest side kept within kMaxRenderSide pixels for posters.
constexpr double kCompareDpi = 72;
constexpr double kMaxRenderSide = 1200;
// Scaled copies are compared at their own 72 dpi, but never below this: under it a page of text
// is grey texture.
constexpr double kMinScaledDpi = 24;
// Source renders are kept for the next candidate up to this many bytes.
constexpr qint64 kRenderCacheBytes = qint64(256) << 20;

// Compatibility forms composed (ligatures), invisible format characters (soft hyphens) dropped,
// every dash spelled '-', whitespace kept as word breaks.
QString normalised(const QString &text)
{
    const QString composed = text.normalized(QString::NormalizationForm_KC);
    QString result;
    result.reserve(composed.size());
    for (const QChar c : composed) {
        if (c.category() == QChar::Other_Format)
            continue;
        const bool dash = c.category() == QChar::Punctuation_Dash || c == QChar(0x2212);
        result.append(dash ? QChar(u'-') : c);
    }
    return result;
}

QStringList wordsOf(const QString &text)
{
    QStringList words;
    qsizetype start = -1;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const bool space = i == text.size() || text.at(i).isSpace();
        if (space && start >= 0) {
            words.append(text.mid(start, i - start));
            start = -1;
        } else if (!space && start < 0) {
            start = i;
        }
    }
    return words;
}

// Pages a render worker is given at least, so that opening its documents is paid for, and
// render workers at most: each holds both documents and decodes their pictures, a page-size scan
// tens of MiB, so memory grows with them while two to four already give most of the speed.
constexpr int kRendersPerWorker = 3;
constexpr int kMostRenderWorkers = 4;

QString pageText(const poppler::page &page)
{
    return normalised(PdfPages::text(page));
}

// The candidate's page rendered over the same pixels as the source's render: a page scaled to fit
// another size (the fixed-size modes) is drawn larger by the same factor and its centred content
// cut out, so both renders show the same part of the page at the same size.
QImage renderMatching(const poppler::page &candidate, const QSizeF &sourceSize, double dpi,
                      const QSize &pixels)
{
    const QSizeF size = PdfPages::shownSize(candidate);
    if (sourceSize.isEmpty() || size.isEmpty())
        return QImage();
    const double scale = std::min(size.width() / sourceSize.width(), size.height() / sourceSize.height());
    const double candidateDpi = dpi / scale;
    const double left = (size.width() - sourceSize.width() * scale) / 2 * candidateDpi / 72;
    const double top = (size.height() - sourceSize.height() * scale) / 2 * candidateDpi / 72;
    return PdfPages::render(candidate, candidateDpi, QImage::Format_Grayscale8,
                            QRect(int(std::lround(left)), int(std::lround(top)), pixels.width(), pixels.height()));
}

double compareDpi(const QSizeF &shown, const Options &options)
{
    const double longest = std::max(shown.width(), shown.height());
    double dpi = kCompareDpi;
    if (options.pageScale)
        dpi = std::max(kMinScaledDpi, kCompareDpi * *options.pageScale);
    if (longest > 0)
        dpi = std::min(dpi, kMaxRenderSide * 72 / longest);
    return dpi;
}

// Pages whose copy lost most of its drawing or some of its pictures, or that turned (Ghostscript
// turns a page whose text runs sideways): worth a render.
bool looksSuspicious(const PageContent &source, const PageContent &copy)
{
    return copy.unreadable || copy.images < source.images || copy.rotation != source.rotation
        || (source.size > 2048 && copy.size * 8 < source.size);
}

struct Candidate
{
    std::unique_ptr<poppler::document> document;
    DocumentParts parts;
    std::vector<PageContent> contents;
};

} // namespace

QString Finding::description() const
{
    switch (verdict) {
    case Verdict::Faithful:
    case Verdict::Stopped:
        return QString();
    case Verdict::Unreadable:
        return QCoreApplication::translate("FaithfulnessCheck", "the copy cannot be read");
    case Verdict::PageCountDiffers:
        return QCoreApplication::translate("FaithfulnessCheck", "the copy has a different number of pages");
    case Verdict::PartsLost:
        return QCoreApplication::translate("FaithfulnessCheck", "it would lose %1").arg(joinedParts(lostParts));
    case Verdict::TextDiffers:
        return QCoreApplication::translate("FaithfulnessCheck", "the text of page %1 differs (\u201c%2\u201d is missing)")
            .arg(page + 1)
            .arg(missingWord);
    case Verdict::LooksDifferent:
        return QCoreApplication::translate("FaithfulnessCheck", "page %1 looks different").arg(page + 1);
    case Verdict::TooComplex:
        return QCoreApplication::translate("FaithfulnessCheck", "page %1 is too complex to check").arg(page + 1);
    }
    return QString();
}

Source::Source() = default;
Source::~Source() = default;

std::unique_ptr<Source> Source::read(const QString &path, const std::atomic<bool> *stopRequested)
{
    auto source = std::make_unique<Source>();
    source->m_path = path;
    try {
        source->m_document = PdfFile::open(path);
        if (!source->m_document)
            return source;
        source->m_locked = source->m_document->is_locked();
        if (source->m_locked)
            return source;
        source->m_pageCount = source->m_document->pages();
        if (source->m_pageCount <= 0)
            return source;

        QPDF pdf;
        pdf.setSuppressWarnings(true);
        pdf.processFile(QFile::encodeName(path).constData());
        source->m_parts = DocumentParts::read(pdf, stopRequested);
        source->m_contents = PageContents::read(pdf, stopRequested);
        if (int(source->m_contents.size()) != source->m_pageCount)
            return std::make_unique<Source>();
        source->m_texts.resize(size_t(source->m_pageCount));
        source->m_readable = true;
    } catch (const QPDFExc &e) {
        // Poppler opens pages that only an attachment's encryption covers (/EFF); libqpdf, which
        // every rewrite reads with, asks for its password: the file is protected, not damaged.
        if (e.getErrorCode() != qpdf_e_password)
            return std::make_unique<Source>();
        auto locked = std::make_unique<Source>();
        locked->m_locked = true;
        return locked;
    } catch (...) {
        // Damaged beyond what libqpdf reads, or stopped: nothing can be checked against it.
        return std::make_unique<Source>();
    }
    return source;
}

std::unique_ptr<poppler::page> Source::page(int index) const
{
    return std::unique_ptr<poppler::page>(m_document->create_page(index));
}

std::unique_ptr<poppler::document> Source::openReader() const
{
    std::unique_ptr<poppler::document> reader = PdfFile::open(m_path);
    if (!reader || reader->is_locked() || reader->pages() != m_pageCount)
        return nullptr;
    return reader;
}

QString Source::text(int page)
{
    return text(page, *m_document);
}

QString Source::text(int page, const poppler::document &reader)
{
    {
        const std::lock_guard lock(m_cacheMutex);
        if (const std::optional<QString> &text = m_texts.at(size_t(page)))
            return *text;
    }
    const std::unique_ptr<poppler::page> opened(reader.create_page(page));
    const QString text = opened ? pageText(*opened) : QString();
    const std::lock_guard lock(m_cacheMutex);
    m_texts[size_t(page)] = text;
    return text;
}

QImage Source::render(int page, double dpi)
{
    return render(page, dpi, *m_document);
}

QImage Source::render(int page, double dpi, const poppler::document &reader)
{
    {
        const std::lock_guard lock(m_cacheMutex);
        const auto cached = m_renders.constFind(page);
        if (cached != m_renders.cend() && cached->dpi == dpi)
            return cached->image;
    }
    const std::unique_ptr<poppler::page> opened(reader.create_page(page));
    const QImage image = opened ? PdfPages::render(*opened, dpi, QImage::Format_Grayscale8) : QImage();
    const std::lock_guard lock(m_cacheMutex);
    // A render at another resolution (another candidate's scale) gives way to this one.
    if (const auto stale = m_renders.find(page); stale != m_renders.end()) {
        m_renderBytes -= stale->image.sizeInBytes();
        m_renders.erase(stale);
    }
    if (m_renderBytes + image.sizeInBytes() <= kRenderCacheBytes) {
        m_renderBytes += image.sizeInBytes();
        m_renders.insert(page, {dpi, image});
    }
    return image;
}

QList<int> samplePages(int pageCount, int maxSamples)
{
    const int count = std::min(pageCount, maxSamples);
    if (count <= 0)
        return {};
    if (count == 1)
        return {0};
    // With count <= pageCount the step is at least one page, so rounding never repeats a page.
    QList<int> pages;
    pages.reserve(count);
    for (int i = 0; i < count; ++i)
        pages.append(int((qint64(i) * (pageCount - 1) + (count - 1) / 2) / (count - 1)));
    return pages;
}

QStringList missingWords(const QString &text, const QString &copy)
{
    const QStringList copyWords = wordsOf(normalised(copy));
    QHash<QString, int> available;
    available.reserve(copyWords.size());
    for (const QString &word : copyWords)
        ++available[word];
    QHash<QString, int> needed;
    const QStringList words = wordsOf(normalised(text));
    for (const QString &word : words)
        ++needed[word];

    QString joined;
    QSet<QString> fallingShort;
    for (auto word = needed.cbegin(); word != needed.cend(); ++word) {
        if (available.value(word.key()) >= word.value())
            continue;
        if (joined.isNull())
            joined = copyWords.join(QString());
        if (joined.count(word.key()) < word.value())
            fallingShort.insert(word.key());
    }
    QStringList missing;
    for (const QString &word : words) {
        if (fallingShort.remove(word))
            missing.append(word);
    }
    return missing;
}

namespace {

// Where and why a check ended early.
struct Failure
{
    Verdict verdict;
    int page = -1;
};

// Opens the candidate with Poppler and libqpdf, and reads its parts and every page's contents.
std::optional<Failure> openCandidate(const QString &path, int pageCount, const std::atomic<bool> *stopRequested,
                                     Candidate &candidate)
{
    try {
        candidate.document = PdfFile::open(path);
        if (!candidate.document || candidate.document->is_locked() || candidate.document->pages() <= 0)
            return Failure{Verdict::Unreadable};
        if (candidate.document->pages() != pageCount)
            return Failure{Verdict::PageCountDiffers};
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        pdf.processFile(QFile::encodeName(path).constData());
        candidate.parts = DocumentParts::read(pdf, stopRequested);
        candidate.contents = PageContents::read(pdf, stopRequested);
        if (int(candidate.contents.size()) != pageCount)
            return Failure{Verdict::PageCountDiffers};
    } catch (const PageContents::Stopped &) {
        return Failure{Verdict::Stopped};
    } catch (...) {
        return Failure{Verdict::Unreadable};
    }
    return std::nullopt;
}

// Pages of a lossless copy that still hold the source's content stream need no reading: false
// for those, true for every other.
std::vector<bool> changedPages(const Source &source, const Candidate &candidate, Origin origin)
{
    std::vector<bool> changed(size_t(source.pageCount()), true);
    for (size_t page = 0; page < changed.size(); ++page) {
        const PageContent &original = source.contents().at(page);
        const PageContent &copy = candidate.contents.at(page);
        if (origin == Origin::Lossless && !original.unreadable && !copy.unreadable && original.digest == copy.digest)
            changed[page] = false;
    }
    return changed;
}

// The first changed page whose source is over the content cap: it cannot be checked.
std::optional<Failure> changedOverCap(const Source &source, const std::vector<bool> &changed)
{
    for (int page = 0; page < source.pageCount(); ++page) {
        if (changed[size_t(page)] && source.contents().at(size_t(page)).overCap)
            return Failure{Verdict::TooComplex, page};
    }
    return std::nullopt;
}

bool marked(const std::vector<bool> &pages, int page)
{
    return size_t(page) < pages.size() && pages[size_t(page)];
}

bool drawsNewImages(const Options &options, int page)
{
    return marked(options.imagePages, page);
}

// The pages whose text is compared: those whose contents changed, and those drawing a font
// program stored anew.
std::vector<bool> pagesToRead(const std::vector<bool> &changed, const Options &options)
{
    std::vector<bool> read = changed;
    for (size_t page = 0; page < read.size(); ++page)
        read[page] = read[page] || marked(options.fontPages, int(page));
    return read;
}

// One pool thread's own Poppler documents: the source's and the candidate's.
struct Readers
{
    std::unique_ptr<poppler::document> source;
    std::unique_ptr<poppler::document> candidate;
};

std::shared_ptr<Readers> openReaders(const Source &source, const QString &candidatePath)
{
    auto readers = std::make_shared<Readers>();
    try {
        readers->source = source.openReader();
        readers->candidate = PdfFile::open(candidatePath);
    } catch (...) {
        readers->source.reset();
    }
    return readers;
}

// What a worker found on one page: `unreadable` when its documents did not open or Poppler
// threw, which ends the check as libqpdf's and Poppler's throws always have.
struct PageText
{
    bool unreadable = false;
    QStringList missing;
};

PageText readText(Source &source, const Readers &readers, int page)
{
    if (!readers.source || !readers.candidate)
        return {true, {}};
    try {
        const std::unique_ptr<poppler::page> opened(readers.candidate->create_page(page));
        return {false, missingWords(source.text(page, *readers.source), opened ? pageText(*opened) : QString())};
    } catch (...) {
        return {true, {}};
    }
}

std::optional<Failure> stoppedOr(WorkerPool::Ended ended, const std::optional<Failure> &failure)
{
    return ended == WorkerPool::Ended::Stopped ? std::optional<Failure>(Failure{Verdict::Stopped}) : failure;
}

std::optional<Failure> compareText(Source &source, const QString &candidatePath, const std::vector<bool> &changed,
                                   const std::atomic<bool> *stopRequested, Finding &finding)
{
    std::vector<int> pages;
    for (int page = 0; page < source.pageCount(); ++page) {
        if (changed[size_t(page)])
            pages.push_back(page);
    }
    std::vector<PageText> texts(pages.size());
    std::optional<Failure> failure;
    const auto take = [&](int index) {
        const PageText &text = texts[size_t(index)];
        if (text.unreadable) {
            failure = Failure{Verdict::Unreadable};
            return false;
        }
        ++finding.pagesRead;
        if (!text.missing.isEmpty()) {
            finding.missingWord = text.missing.first();
            failure = Failure{Verdict::TextDiffers, pages[size_t(index)]};
        }
        return !failure;
    };
    const auto makeWorker = [&]() -> WorkerPool::Task {
        const std::shared_ptr<Readers> readers = openReaders(source, candidatePath);
        return [&, readers](int index) { texts[size_t(index)] = readText(source, *readers, pages[size_t(index)]); };
    };
    // Extraction itself runs one page at a time (PdfPages::text): more workers would only each
    // open both documents again.
    return stoppedOr(WorkerPool::run({.count = int(pages.size()), .makeWorker = makeWorker, .take = take,
                                      .maxWorkers = 1, .stopRequested = stopRequested}),
                     failure);
}

std::set<int> pagesToRender(const Source &source, const Candidate &candidate, const Options &options,
                            const std::vector<bool> &changed)
{
    const int pageCount = source.pageCount();
    const std::vector<PageContent> &sourceContents = source.contents();
    std::set<int> rendered;
    const bool everyPage = options.renderEveryPage
        || (options.origin == Origin::Redrawn && pageCount <= kRenderAllUpTo);
    for (int page = 0; page < pageCount; ++page) {
        const bool suspicious = options.origin == Origin::Lossless
            ? changed[size_t(page)]
            : looksSuspicious(sourceContents.at(size_t(page)), candidate.contents.at(size_t(page)));
        if (everyPage || suspicious || drawsNewImages(options, page) || marked(options.fontSamples, page))
            rendered.insert(page);
    }
    const int sample = options.origin == Origin::Lossless ? kLosslessSample : kRenderSample;
    for (const int page : samplePages(pageCount, sample))
        rendered.insert(page);

    // A page over the cap is never drawn: only a lossless copy that kept it byte for byte
    // gets this far with one.
    for (int page = 0; page < pageCount; ++page) {
        if (sourceContents.at(size_t(page)).overCap)
            rendered.erase(page);
    }
    return rendered;
}

double pageThreshold(const Options &options, int page)
{
    if (options.pageScale)
        return QualityBounds::kScaledPageSimilarity;
    if (drawsNewImages(options, page))
        return options.imagesThreshold.value_or(QualityBounds::kImagePageSimilarity);
    return QualityBounds::kPageSimilarity;
}

// A page drawn anew may place a picture a pixel further (Ghostscript rounds positions to its own
// grid); a lossless copy draws the source's own objects, its new images included, where they were,
// so a move there is a fault.
PageSimilarity::Alignment alignment(const Options &options)
{
    return options.origin == Origin::Redrawn ? PageSimilarity::Alignment::WithinOnePixel
                                             : PageSimilarity::Alignment::Exact;
}

// One page's renders compared by a worker.
struct PageRender
{
    enum Outcome { Compared, Blank, Unopened, Unreadable };
    Outcome outcome = Unreadable;
    double similarity = 0;
};

PageRender renderPage(Source &source, const Readers &readers, const Options &options, int page)
{
    if (!readers.source || !readers.candidate)
        return {};
    try {
        const std::unique_ptr<poppler::page> original(readers.source->create_page(page));
        const std::unique_ptr<poppler::page> copy(readers.candidate->create_page(page));
        if (!original || !copy)
            return {PageRender::Unopened};
        const QSizeF shown = PdfPages::shownSize(*original);
        const double dpi = compareDpi(shown, options);
        const QImage expected = source.render(page, dpi, *readers.source);
        if (expected.isNull())
            return {PageRender::Blank}; // nothing a reader could see either
        const QImage actual = renderMatching(*copy, shown, dpi, expected.size());
        return {PageRender::Compared, PageSimilarity::blockSimilarity(expected, actual, alignment(options))};
    } catch (...) {
        return {};
    }
}

// Takes one page's comparison, in page order; false when the check ends there.
bool takeRender(const PageRender &render, int page, int total, const Options &options, Finding &finding,
                std::optional<Failure> &failure)
{
    switch (render.outcome) {
    case PageRender::Blank:
        return true;
    case PageRender::Unopened:
        failure = Failure{Verdict::Unreadable, page};
        return false;
    case PageRender::Unreadable:
        failure = Failure{Verdict::Unreadable};
        return false;
    case PageRender::Compared:
        break;
    }
    ++finding.pagesRendered;
    finding.lowestSimilarity = std::min(finding.lowestSimilarity, render.similarity);
    if (render.similarity < pageThreshold(options, page)) {
        failure = Failure{Verdict::LooksDifferent, page};
        return false;
    }
    if (options.pageRendered)
        options.pageRendered(finding.pagesRendered, total);
    return true;
}

std::optional<Failure> compareRenders(Source &source, const QString &candidatePath, const Options &options,
                                      const std::set<int> &rendered, const std::atomic<bool> *stopRequested,
                                      Finding &finding)
{
    const std::vector<int> pages(rendered.cbegin(), rendered.cend());
    std::vector<PageRender> renders(pages.size());
    std::optional<Failure> failure;
    const auto take = [&](int index) {
        return takeRender(renders[size_t(index)], pages[size_t(index)], int(pages.size()), options, finding, failure);
    };
    const auto makeWorker = [&]() -> WorkerPool::Task {
        const std::shared_ptr<Readers> readers = openReaders(source, candidatePath);
        return [&, readers](int index) {
            renders[size_t(index)] = renderPage(source, *readers, options, pages[size_t(index)]);
        };
    };
    // Two renders a page: at most two pages a worker in flight keeps memory bounded.
    // A worker opens both documents, which costs about what a render does: each renders a few.
    return stoppedOr(WorkerPool::run({.count = int(pages.size()), .makeWorker = makeWorker, .take = take,
                                      .ahead = 2 * WorkerPool::size(),
                                      .maxWorkers = std::min(kMostRenderWorkers,
                                                             (int(pages.size()) + kRendersPerWorker - 1) / kRendersPerWorker),
                                      .stopRequested = stopRequested}),
                     failure);
}

} // namespace

Finding check(Source &source, const QString &candidatePath, const Options &options,
              const std::atomic<bool> *stopRequested)
{
    Finding finding;
    const auto fail = [&finding](const Failure &failure) {
        finding.verdict = failure.verdict;
        finding.page = failure.page;
        return finding;
    };
    if (!source.readable())
        return fail({Verdict::Unreadable});

    Candidate candidate;
    if (const std::optional<Failure> failure =
            openCandidate(candidatePath, source.pageCount(), stopRequested, candidate))
        return fail(*failure);

    finding.lostParts = source.parts().lostIn(candidate.parts);
    if (!finding.lostParts.isEmpty())
        return fail({Verdict::PartsLost});

    const std::vector<bool> changed = changedPages(source, candidate, options.origin);
    const std::vector<bool> read = pagesToRead(changed, options);
    if (const std::optional<Failure> failure = changedOverCap(source, read))
        return fail(*failure);

    try {
        if (const std::optional<Failure> failure = compareText(source, candidatePath, read, stopRequested, finding))
            return fail(*failure);
        const std::set<int> rendered = pagesToRender(source, candidate, options, changed);
        if (const std::optional<Failure> failure =
                compareRenders(source, candidatePath, options, rendered, stopRequested, finding))
            return fail(*failure);
    } catch (...) {
        return fail({Verdict::Unreadable});
    }
    return finding;
}

} // namespace FaithfulnessCheck
