/*
 * Measures the content streams of PDF pages through libqpdf without drawing them. The bytes of
 * each stream flow into a pipeline that counts and optionally hashes them, and that leaves libqpdf
 * early by throwing, either past a byte limit or when the stop flag is up. read() builds one
 * record per page this way, turns to the raw bytes for a page over the limit, and adds the
 * rotation and the image count. pageOverCap() answers only the question of the limit, for one page
 * of a file it opens itself.
 */
#include "engine/pdf/pagecontents.h"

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
    // Neither pointer is owned. Either may be null, which turns off the digest or the stop check.
    MeasuringPipeline(qint64 cap, QCryptographicHash *hash, const std::atomic<bool> *stopRequested)
        : Pipeline("measure", nullptr), m_cap(cap), m_hash(hash), m_stopRequested(stopRequested)
    {
    }

    void write(unsigned char const *data, size_t length) override
    {
        // Looked at for each block, so that a stop takes effect in the middle of a long stream.
        if (m_stopRequested && m_stopRequested->load())
            throw Stopped();
        m_size += qint64(length);
        // A total equal to the cap passes and one byte more throws. The block that crosses it is
        // counted but not hashed.
        if (m_size > m_cap)
            throw OverCap();
        if (m_hash)
            m_hash->addData(QByteArrayView(reinterpret_cast<const char *>(data), qsizetype(length)));
    }
    // libqpdf finishes the pipeline after each stream; doing nothing here lets one pipeline take
    // several streams in a row.
    void finish() override {}

    qint64 size() const { return m_size; }

private:
    qint64 m_cap;
    QCryptographicHash *m_hash;
    const std::atomic<bool> *m_stopRequested;
    qint64 m_size = 0;
};

int countImages(QPDFObjectHandle page)
{
    std::set<QPDFObjGen> seen;
    int direct = 0;
    // The first argument makes the walk descend into form XObjects. An image met on the page and
    // again in a form has the same object number and generation, so the set counts it once.
    QPDFPageObjectHelper(page).forEachImage(
        true, [&](QPDFObjectHandle &image, QPDFObjectHandle &, const std::string &) {
            if (!image.isIndirect())
                ++direct;
            else
                seen.insert(image.getObjGen());
        });
    return direct + int(seen.size());
}

// Viewers round /Rotate to quarter turns and ignore a value that is no integer.
int quarterTurns(QPDFObjectHandle page)
{
    QPDFObjectHandle rotate = QPDFPageObjectHelper(page).getAttribute("/Rotate", false);
    if (!rotate.isInteger())
        return 0;
    // The second remainder brings negative turns into range: -90 gives -1, then 3, and 450 gives
    // 5, then 1. An angle between quarter turns is cut toward zero, so 100 gives 1.
    return int(((rotate.getIntValue() / 90) % 4 + 4) % 4);
}

PageContent readPage(QPDFObjectHandle page, const std::atomic<bool> *stopRequested)
{
    PageContent content;
    const std::vector<QPDFObjectHandle> streams = streamsOf(page);
    QCryptographicHash hash(QCryptographicHash::Md5);
    const Decoded decoded = decode(streams, kCap, qpdf_dl_generalized, &hash, stopRequested);
    content.size = decoded.size;
    content.unreadable = decoded.unreadable;
    // The first pass stopped partway and left the hash with some of the decoded bytes, so it is
    // emptied before the raw pass, which has no cap.
    if (decoded.overCap) {
        // Too heavy to decode: the raw bytes still tell an unchanged copy from a changed one.
        hash.reset();
        content.size = decode(streams, std::numeric_limits<qint64>::max(), qpdf_dl_none, &hash, stopRequested).size;
        content.overCap = true;
    }
    content.digest = hash.result();
    // The rotation is set first, so a failure while counting images still keeps it and leaves the
    // count at 0.
    try {
        content.rotation = quarterTurns(page);
        content.images = countImages(page);
    } catch (const std::exception &) {
        // A damaged resource tree: the render comparison still sees a lost picture.
    }
    return content;
}

} // namespace

// /Contents may be one stream or an array of them. Anything else gives an empty list, and array
// items that are no streams are skipped.
std::vector<QPDFObjectHandle> streamsOf(QPDFObjectHandle page)
{
    QPDFObjectHandle contents = page.getKey("/Contents");
    if (contents.isStream())
        return {contents};
    std::vector<QPDFObjectHandle> streams;
    if (contents.isArray()) {
        for (QPDFObjectHandle &item : contents.getArrayAsVector()) {
            if (item.isStream())
                streams.push_back(item);
        }
    }
    return streams;
}

// One pipeline serves all the streams, so the cap holds for their sum: with a cap of 64 MiB, two
// streams of 40 MiB go over it during the second. The hash sees no boundary between streams, so
// the same bytes split differently give the same digest.
Decoded decode(const std::vector<QPDFObjectHandle> &streams, qint64 cap, qpdf_stream_decode_level_e level,
               QCryptographicHash *hash, const std::atomic<bool> *stopRequested)
{
    Decoded decoded;
    MeasuringPipeline pipeline(cap, hash, stopRequested);
    try {
        for (QPDFObjectHandle stream : streams) {
            // A stream that fails does not end the loop; the ones after it are still counted and
            // hashed.
            if (!stream.pipeStreamData(&pipeline, 0, level))
                decoded.unreadable = true;
        }
    } catch (const OverCap &) {
        decoded.overCap = true;
    }
    decoded.size = pipeline.size();
    return decoded;
}

bool pageOverCap(const QString &path, int index, const Password &password)
{
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        pdf.processFile(QFile::encodeName(path).constData(), password.bytes().constData());
        // Down the page tree by the subtrees' /Count: every page object resolved (getAllPages())
        // costs a second on 2,000 pages.
        QPDFObjectHandle node = pdf.getRoot().getKey("/Pages");
        // Pages still to pass before the wanted one. For index 7 and subtrees of 5 and 10 pages,
        // the first is passed, leaving 2, and the second is entered with 2.
        int remaining = index;
        // The depth limit ends the walk in a damaged tree whose /Kids lead back to an ancestor.
        for (int depth = 0; depth < 64 && node.isDictionary(); ++depth) {
            QPDFObjectHandle kids = node.getKey("/Kids");
            if (!kids.isArray())
                return remaining == 0 && decode(streamsOf(node), kCap, qpdf_dl_generalized).overCap;
            QPDFObjectHandle next = QPDFObjectHandle::newNull();
            for (int i = 0; i < kids.getArrayNItems() && next.isNull(); ++i) {
                QPDFObjectHandle kid = kids.getArrayItem(i);
                QPDFObjectHandle count = kid.getKey("/Count");
                // A kid without /Kids is a single page whatever its /Count says. A subtree whose
                // /Count is no integer counts as 0 pages and is passed over.
                const int pages = !kid.getKey("/Kids").isArray() ? 1 : count.isInteger() ? count.getIntValueAsInt() : 0;
                if (remaining < pages)
                    next = kid;
                else
                    remaining -= pages;
            }
            // Still null when no kid holds the index, which ends the loop and gives false.
            node = next;
        }
    } catch (const std::exception &) {
    }
    return false;
}

// The flag is only looked at while stream data flows, so pages without content do not notice it.
std::vector<PageContent> read(QPDF &pdf, const std::atomic<bool> *stopRequested)
{
    std::vector<PageContent> pages;
    for (QPDFObjectHandle page : pdf.getAllPages())
        pages.push_back(readPage(page, stopRequested));
    return pages;
}

} // namespace PageContents
