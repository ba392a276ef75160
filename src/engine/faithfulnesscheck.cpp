#include "faithfulnesscheck.h"

#include "namedestinations.h"
#include "pdffile.h"

#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-image.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <QFile>
#include <QHash>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace {

using namespace FaithfulnessCheck;

// A sample costs up to about what Ghostscript spends on a page (a heavy image decodes in 0.2–0.6 s
// where Ghostscript takes 0.8 s; embedded fonts load again for every render). One sample per ten
// pages, at most four, keeps the check under a tenth of Ghostscript's time on real manuals.
int sampleCount(int pageCount)
{
    return std::clamp(pageCount / 10, 3, 4);
}

// Below this many non-space characters a page's text says too little to compare.
constexpr int kMeaningfulTextLength = 20;
// Measured on real documents: Ghostscript's faithful rewrites score 0.975 and above; text with
// every character remapped scores below 0.2, with only the letters shifted below 0.72 (dot leaders
// of a contents page survive), with half of it missing below 0.7; Ghostscript's own mangling of
// ligatures and dashes in Qt-written pages scored 0.74.
constexpr double kSimilarityThreshold = 0.85;
// The blank test renders the page's longest side this many pixels long: a short line of 12 pt text
// still leaves about ten pixels of ink, and the cost is in loading fonts and decoding images anyway.
constexpr double kRenderSide = 150;
// A pixel is ink when its grey differs this much from the page's dominant grey.
constexpr int kInkTolerance = 16;
// A page shows ink from this many ink pixels on. A blank page from a failed conversion has none.
constexpr int kMinInkPixels = 3;

bool isStopped(const std::atomic<bool> *stopRequested)
{
    return stopRequested && stopRequested->load();
}

// Compatibility forms composed (ligatures), whitespace and invisible format characters (soft
// hyphens) dropped, every dash spelled '-': what survives a faithful re-encoding of the text.
QString normalised(const QString &text)
{
    const QString composed = text.normalized(QString::NormalizationForm_KC);
    QString result;
    result.reserve(composed.size());
    for (const QChar c : composed) {
        if (c.isSpace() || c.category() == QChar::Other_Format)
            continue;
        const bool dash = c.category() == QChar::Punctuation_Dash || c == QChar(0x2212);
        result.append(dash ? QChar(u'-') : c);
    }
    return result;
}

quint32 bigramAt(const QString &text, qsizetype index)
{
    return quint32(text.at(index - 1).unicode()) << 16 | text.at(index).unicode();
}

// Dice coefficient over the multisets of character bigrams of two normalised texts. Linear, and
// tolerant of reordered lines or blocks (only the bigrams at the joins change), while a garbled
// text shares almost no bigram with the original.
double bigramDice(const QString &a, const QString &b)
{
    if (a == b)
        return 1;
    if (a.size() < 2 || b.size() < 2)
        return 0;
    QHash<quint32, int> counts;
    counts.reserve(a.size());
    for (qsizetype i = 1; i < a.size(); ++i)
        ++counts[bigramAt(a, i)];
    qsizetype shared = 0;
    for (qsizetype i = 1; i < b.size(); ++i) {
        const auto it = counts.find(bigramAt(b, i));
        if (it != counts.end() && *it > 0) {
            --*it;
            ++shared;
        }
    }
    return 2.0 * double(shared) / double(a.size() - 1 + b.size() - 1);
}

QString pageText(const poppler::page &page)
{
    const poppler::byte_array utf8 = page.text().to_utf8();
    return normalised(QString::fromUtf8(utf8.data(), qsizetype(utf8.size())));
}

// Renders the page small and in grey, and looks for pixels unlike its dominant grey. A page that
// does not render counts as showing nothing: for the source nothing is then expected of the
// candidate, and a candidate must prove its ink.
bool showsInk(const poppler::page &page)
{
    const poppler::rectf box = page.page_rect(poppler::crop_box);
    const double longest = std::max(std::abs(box.width()), std::abs(box.height()));
    if (!std::isfinite(longest) || longest <= 0)
        return false;
    const double dpi = 72.0 * kRenderSide / longest;
    poppler::page_renderer renderer;
    renderer.set_render_hint(poppler::page_renderer::antialiasing, true);
    renderer.set_render_hint(poppler::page_renderer::text_antialiasing, true);
    renderer.set_image_format(poppler::image::format_gray8);
    const poppler::image image = renderer.render_page(&page, dpi, dpi);
    if (!image.is_valid() || image.format() != poppler::image::format_gray8)
        return false;

    std::array<int, 256> histogram{};
    const auto *data = reinterpret_cast<const unsigned char *>(image.const_data());
    for (int y = 0; y < image.height(); ++y) {
        const unsigned char *row = data + qsizetype(y) * image.bytes_per_row();
        for (int x = 0; x < image.width(); ++x)
            ++histogram[row[x]];
    }
    const int dominant = int(std::max_element(histogram.begin(), histogram.end()) - histogram.begin());
    int ink = 0;
    for (int grey = 0; grey < 256; ++grey) {
        if (std::abs(grey - dominant) > kInkTolerance)
            ink += histogram[grey];
    }
    return ink >= kMinInkPixels;
}

struct StructureCounts
{
    int outlines = 0;
    int links = 0;
};

// Resolves destinations by hand: libqpdf 11.3's outline helper walks every outline item up front
// (a quarter of the check's time on manuals) and leaves a named destination's << /D … >> wrapped.
class DestinationResolver
{
public:
    explicit DestinationResolver(QPDF &pdf)
        : m_root(pdf.getRoot())
    {
        for (QPDFObjectHandle page : pdf.getAllPages())
            m_pages.insert(page.getObjGen());
    }

    bool isPage(QPDFObjectHandle object) const
    {
        return object.isIndirect() && m_pages.count(object.getObjGen()) > 0;
    }

    // An explicit destination [page …], a named one (in /Root /Dests or the /Root /Names /Dests
    // tree), or a dictionary << /D … >>.
    bool resolves(QPDFObjectHandle destination)
    {
        if (destination.isName())
            destination = m_root.getKey("/Dests").getKey(destination.getName());
        else if (destination.isString())
            destination = named(destination.getStringValue());
        if (destination.isDictionary())
            destination = destination.getKey("/D");
        return destination.isArray() && destination.getArrayNItems() > 0
            && isPage(destination.getArrayItem(0));
    }

    bool linkResolves(QPDFObjectHandle link)
    {
        if (link.hasKey("/Dest"))
            return resolves(link.getKey("/Dest"));
        return actionResolves(link.getKey("/A"));
    }

    // An outline item counts when it leads to a page.
    bool itemResolves(QPDFObjectHandle item)
    {
        if (item.hasKey("/Dest"))
            return resolves(item.getKey("/Dest"));
        QPDFObjectHandle action = item.getKey("/A");
        return action.isDictionary() && action.getKey("/S").isNameAndEquals("/GoTo")
            && resolves(action.getKey("/D"));
    }

private:
    bool actionResolves(QPDFObjectHandle action)
    {
        if (!action.isDictionary())
            return false;
        QPDFObjectHandle type = action.getKey("/S");
        if (!type.isName())
            return false;
        if (type.getName() == "/GoTo")
            return resolves(action.getKey("/D"));
        if (type.getName() == "/URI")
            return action.getKey("/URI").isString();
        return true;
    }

    // The /Names /Dests tree read once, keys byte for byte.
    QPDFObjectHandle named(const std::string &key)
    {
        if (!m_namesRead) {
            m_namesRead = true;
            forEachNamedDestination(m_root, [this](QPDFObjectHandle &names, int index) {
                QPDFObjectHandle name = names.getArrayItem(index);
                if (name.isString())
                    m_names.emplace(name.getStringValue(), names.getArrayItem(index + 1));
            });
        }
        const auto found = m_names.find(key);
        return found == m_names.end() ? QPDFObjectHandle::newNull() : found->second;
    }

    QPDFObjectHandle m_root;
    std::set<QPDFObjGen> m_pages;
    bool m_namesRead = false;
    std::map<std::string, QPDFObjectHandle> m_names;
};

// Every item of the outline tree, depth first; a loop in a damaged tree is walked once.
int countOutlines(QPDFObjectHandle outlines, DestinationResolver &resolver)
{
    int count = 0;
    std::set<QPDFObjGen> visited;
    std::vector<QPDFObjectHandle> pending{outlines.isDictionary() ? outlines.getKey("/First")
                                                                    : QPDFObjectHandle::newNull()};
    while (!pending.empty()) {
        QPDFObjectHandle item = pending.back();
        pending.pop_back();
        if (!item.isDictionary() || (item.isIndirect() && !visited.insert(item.getObjGen()).second))
            continue;
        if (resolver.itemResolves(item))
            ++count;
        pending.push_back(item.getKey("/Next"));
        pending.push_back(item.getKey("/First"));
    }
    return count;
}

int countLinks(QPDF &pdf, DestinationResolver &resolver)
{
    int count = 0;
    for (QPDFObjectHandle page : pdf.getAllPages()) {
        QPDFObjectHandle annotations = page.getKey("/Annots");
        if (!annotations.isArray())
            continue;
        for (QPDFObjectHandle &annotation : annotations.getArrayAsVector()) {
            if (!annotation.isDictionary())
                continue;
            QPDFObjectHandle subtype = annotation.getKey("/Subtype");
            if (subtype.isName() && subtype.getName() == "/Link" && resolver.linkResolves(annotation))
                ++count;
        }
    }
    return count;
}

// Outline items and link annotations that lead somewhere; nothing when libqpdf cannot read the file.
std::optional<StructureCounts> countStructure(const QString &path)
{
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        pdf.processFile(QFile::encodeName(path).constData());
        DestinationResolver resolver(pdf);
        StructureCounts counts;
        counts.outlines = countOutlines(pdf.getRoot().getKey("/Outlines"), resolver);
        counts.links = countLinks(pdf, resolver);
        return counts;
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace

namespace FaithfulnessCheck {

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

double textSimilarity(const QString &a, const QString &b)
{
    return bigramDice(normalised(a), normalised(b));
}

Profile readSource(const QString &path, const std::atomic<bool> *stopRequested)
{
    Profile profile;
    try {
        const auto document = PdfFile::open(path);
        if (!document)
            return profile;
        profile.locked = document->is_locked();
        profile.pageCount = profile.locked ? 0 : document->pages();
        profile.readable = !profile.locked && profile.pageCount > 0;
        if (!profile.readable)
            return profile;
        profile.sampledPages = samplePages(profile.pageCount, sampleCount(profile.pageCount));
        std::vector<std::unique_ptr<poppler::page>> pages;
        for (const int index : std::as_const(profile.sampledPages)) {
            if (isStopped(stopRequested))
                return Profile();
            pages.emplace_back(document->create_page(index));
            profile.pageTexts.append(pages.back() ? pageText(*pages.back()) : QString());
        }
        // Rendering is where the check's time goes (fonts loaded, images decoded). Pages with text
        // are vouched for by the text test, so of them only the last is rendered: a conversion
        // that blanks pages blanks them all, and a first page often carries little but a cover.
        QList<int> textPages;
        for (qsizetype i = 0; i < profile.pageTexts.size(); ++i) {
            if (profile.pageTexts.at(i).size() >= kMeaningfulTextLength)
                textPages.append(int(i));
        }
        for (qsizetype i = 0; i < qsizetype(pages.size()); ++i) {
            const bool rendered = !textPages.contains(int(i)) || i == textPages.last();
            if (rendered && isStopped(stopRequested))
                return Profile();
            profile.pageInkExpected.append(rendered && pages.at(i) && showsInk(*pages.at(i)));
        }
    } catch (...) {
        return Profile();
    }
    // An unreadable structure has nothing a candidate could lose.
    if (const std::optional<StructureCounts> counts = countStructure(path)) {
        profile.outlineCount = counts->outlines;
        profile.linkCount = counts->links;
    }
    return profile;
}

Verdict check(const Profile &source, const QString &candidatePath, const std::atomic<bool> *stopRequested)
{
    try {
        const auto document = PdfFile::open(candidatePath);
        if (!document || document->is_locked() || document->pages() <= 0)
            return Verdict::Unreadable;
        if (document->pages() != source.pageCount)
            return Verdict::PageCountDiffers;
        // Counting opens every annotation of every page, about half of a check: only worth it when
        // the source has outline items or links to lose.
        if (source.outlineCount > 0 || source.linkCount > 0) {
            const std::optional<StructureCounts> counts = countStructure(candidatePath);
            if (!counts)
                return Verdict::Unreadable;
            if (counts->outlines < source.outlineCount)
                return Verdict::OutlinesLost;
            if (counts->links < source.linkCount)
                return Verdict::LinksLost;
        }

        // All texts before any render: a garbled candidate is caught without decoding an image.
        std::vector<std::unique_ptr<poppler::page>> pages;
        for (qsizetype i = 0; i < source.sampledPages.size(); ++i) {
            if (isStopped(stopRequested))
                return Verdict::Stopped;
            pages.emplace_back(document->create_page(source.sampledPages.at(i)));
            const QString expected = source.pageTexts.value(i);
            if (expected.size() < kMeaningfulTextLength)
                continue;
            const QString actual = pages.back() ? pageText(*pages.back()) : QString();
            if (bigramDice(expected, actual) < kSimilarityThreshold)
                return Verdict::TextDiffers;
        }
        for (qsizetype i = 0; i < source.sampledPages.size(); ++i) {
            if (!source.pageInkExpected.value(i, false))
                continue;
            if (isStopped(stopRequested))
                return Verdict::Stopped;
            if (!pages.at(i) || !showsInk(*pages.at(i)))
                return Verdict::BlankPages;
        }
        return Verdict::Faithful;
    } catch (...) {
        return Verdict::Unreadable;
    }
}

} // namespace FaithfulnessCheck
