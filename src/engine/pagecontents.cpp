/*
 * Measures what the content streams of PDF pages decode to, keeping a running size and digest
 * instead of the data. Each stream is piped into a MeasuringPipeline, which abandons the work by
 * throwing: OverCap is caught here and becomes a flag, while Stopped passes out to the caller of
 * read(). read() describes each page in full; pagesOverCap() opens a file itself and only tells
 * which pages pass kCap.
 */
#include "pagecontents.h"

#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <QCryptographicHash>
#include <QFile>

#include <limits>
#include <set>

namespace PageContents {
namespace {

// Not a std::exception, so that libqpdf's own handlers let it through.
struct OverCap
{
};

// Counts, and optionally digests, what flows through it; gives up past the cap.
class MeasuringPipeline : public Pipeline
{
public:
    MeasuringPipeline(qint64 cap, QCryptographicHash *hash, const std::atomic<bool> *stopRequested)
        : Pipeline("measure", nullptr), m_cap(cap), m_hash(hash), m_stopRequested(stopRequested)
    {
    }

    void write(unsigned char const *data, size_t length) override
    {
        if (m_stopRequested && m_stopRequested->load())
            throw Stopped();
        m_size += qint64(length);
        // Exactly the cap still passes. The chunk that goes over it is counted but not hashed.
        if (m_size > m_cap)
            throw OverCap();
        if (m_hash)
            m_hash->addData(QByteArrayView(reinterpret_cast<const char *>(data), qsizetype(length)));
    }
    // Called at the end of each stream; the count must carry over to the page's next one, so
    // nothing is reset.
    void finish() override {}

    qint64 size() const { return m_size; }

private:
    qint64 m_cap;
    QCryptographicHash *m_hash;
    const std::atomic<bool> *m_stopRequested;
    qint64 m_size = 0;
};

std::vector<QPDFObjectHandle> contentStreams(QPDFObjectHandle page)
{
    QPDFObjectHandle contents = page.getKey("/Contents");
    if (contents.isStream())
        return {contents};
    // Array items that are not streams are skipped, and a page without contents gives an empty
    // list.
    std::vector<QPDFObjectHandle> streams;
    if (contents.isArray()) {
        for (QPDFObjectHandle &item : contents.getArrayAsVector()) {
            if (item.isStream())
                streams.push_back(item);
        }
    }
    return streams;
}

int countImages(QPDFObjectHandle page)
{
    std::set<QPDFObjGen> seen;
    // Direct images have no object number to compare, so each occurrence counts: an indirect image
    // met twice and one direct image make 2.
    int direct = 0;
    QPDFPageObjectHelper(page).forEachImage(
        true, [&](QPDFObjectHandle &image, QPDFObjectHandle &, const std::string &) {
            if (!image.isIndirect())
                ++direct;
            else
                seen.insert(image.getObjGen());
        });
    return direct + int(seen.size());
}

PageContent readPage(QPDFObjectHandle page, const std::atomic<bool> *stopRequested)
{
    PageContent content;
    const std::vector<QPDFObjectHandle> streams = contentStreams(page);
    QCryptographicHash hash(QCryptographicHash::Md5);
    // One pipeline for all the streams, so the cap and the digest apply to the page as a whole.
    MeasuringPipeline decoded(kCap, &hash, stopRequested);
    try {
        for (QPDFObjectHandle stream : streams) {
            if (!stream.pipeStreamData(&decoded, 0, qpdf_dl_generalized, true))
                content.unreadable = true;
        }
        content.size = decoded.size();
    } catch (const OverCap &) {
        // Too heavy to decode: the raw bytes still tell an unchanged copy from a changed one.
        content.overCap = true;
        // The hash already holds decoded bytes, and the old pipeline's count is past its cap, so
        // both start afresh. The limit is the largest qint64 because an OverCap thrown inside this
        // handler would not be caught here. The size is then that of the raw data.
        hash.reset();
        MeasuringPipeline raw(std::numeric_limits<qint64>::max(), &hash, stopRequested);
        for (QPDFObjectHandle stream : streams)
            stream.pipeStreamData(&raw, 0, qpdf_dl_none, true);
        content.size = raw.size();
    }
    content.digest = hash.result();
    try {
        content.images = countImages(page);
    } catch (const std::exception &) {
        // A damaged resource tree: the render comparison still sees a lost picture.
    }
    return content;
}

} // namespace

QList<bool> pagesOverCap(const QString &path, int only)
{
    QList<bool> over;
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        pdf.processFile(QFile::encodeName(path).constData());
        const std::vector<QPDFObjectHandle> pages = pdf.getAllPages();
        over.reserve(qsizetype(pages.size()));
        for (int index = 0; index < int(pages.size()); ++index) {
            bool heavy = false;
            if (only < 0 || index == only) {
                // A new count for each page. Pages not asked for stay false, so indexes still
                // match: `only` = 2 in a four-page file gives four entries.
                MeasuringPipeline decoded(kCap, nullptr, nullptr);
                try {
                    for (QPDFObjectHandle stream : contentStreams(pages.at(size_t(index))))
                        stream.pipeStreamData(&decoded, 0, qpdf_dl_generalized, true);
                } catch (const OverCap &) {
                    heavy = true;
                }
            }
            over.append(heavy);
        }
    } catch (const std::exception &) {
        // Pages already measured are dropped too, so a failure never looks like a shorter
        // document.
        return {};
    }
    return over;
}

std::vector<PageContent> read(QPDF &pdf, const std::atomic<bool> *stopRequested)
{
    std::vector<PageContent> pages;
    for (QPDFObjectHandle page : pdf.getAllPages())
        pages.push_back(readPage(page, stopRequested));
    return pages;
}

} // namespace PageContents
